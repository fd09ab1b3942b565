// Exports of the editor window: saving beside the source, copying,
// pinning and the temporary file for dragging out.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QMessageBox>
#include <unistd.h>

#include "editor/annotate.h"
#include "editor/ui/canvas_view.h"
#include "editor/ui/editor_window.h"
#include "output/save_folder.h"
#include "kit/toast.h"
#include "platform/desktop.h"
#include "platform/queues.h"

namespace editor {

namespace {

// name + " 編集.png", then " 編集 2.png", " 編集 3.png", … in `folder`,
// never replacing a file (also one that appears while we write).
std::optional<QString> writeEdited(const QString& folder, const QString& name, const QByteArray& data) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return std::nullopt;
    QString candidate = dir.filePath(name + QStringLiteral(" 編集.png"));
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = dir.filePath(name + QStringLiteral(" 編集 ") + QString::number(n) + QStringLiteral(".png"));
    QFile file(candidate);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return std::nullopt;
    if (file.write(data) != data.size() || !file.flush()) {
        file.close();
        file.remove();
        return std::nullopt;
    }
    file.close();
    return candidate;
}

}  // namespace

void EditorWindow::flushCanvas() {
    canvas_->commitText();
    canvas_->applyCrop();
}

void EditorWindow::renderInBackground(bool png,
                                      std::function<void(std::optional<QImage>, std::optional<QByteArray>)> done) {
    flushCanvas();
    // Copies: the canvas may change (or go) while the render runs.
    const QImage base = canvas_->base();
    const std::vector<Mark> marks = canvas_->marks();
    const Backdrop backdrop = canvas_->backdrop();
    const double unit = canvas_->unit();
    QPointer<EditorWindow> self(this);
    platform::runInBackground(platform::QueuePriority::userInitiated, [=] {
        std::optional<QImage> picture = Annotate::render(base, marks, backdrop, unit);
        std::optional<QByteArray> data;
        if (png && picture) data = Annotate::png(*picture, unit);
        platform::onMain([self, done, picture, data] {
            if (self) done(picture, data);
        });
    });
}

void EditorWindow::copyImage() {
    renderInBackground(true, [](std::optional<QImage>, std::optional<QByteArray> data) {
        if (!data) return platform::sounds().beep();
        platform::clipboard().setPng(*data);
        Toast::show(QStringLiteral("コピーしました"), QStringLiteral("doc.on.doc"));
    });
}

void EditorWindow::pinImage() {
    QPointer<EditorWindow> self(this);
    renderInBackground(false, [self](std::optional<QImage> picture, std::optional<QByteArray>) {
        if (!picture) return platform::sounds().beep();
        if (self && self->onPin) self->onPin(*picture);
    });
}

void EditorWindow::save() {
    flushCanvas();
    if (saving_) return;
    saving_ = true;
    canvas_->setLocked(true);
    setWindowTitle(QStringLiteral("保存中…"));
    // Called only while the window lives.
    renderInBackground(true, [this](std::optional<QImage> picture, std::optional<QByteArray> data) {
        // No data counts as no picture.
        finishSave(data ? picture : std::nullopt, data);
    });
}

void EditorWindow::finishSave(const std::optional<QImage>& picture, const std::optional<QByteArray>& data) {
    saving_ = false;
    canvas_->setLocked(false);
    setWindowTitle(baseName());
    if (!picture || !data) return failAlert(QStringLiteral("画像を作れませんでした（大きすぎる可能性があります）"));
    const QString name = baseName();
    std::optional<QString> written = writeEdited(QFileInfo(url_).absolutePath(), name, *data);
    if (!written) {
        const QString folder = output::saveDir();
        QDir().mkpath(folder);
        written = writeEdited(folder, name, *data);
    }
    if (!written) return failAlert(QStringLiteral("保存できませんでした（保存先に書き込めません）"));
    platform::clipboard().setPng(*data);
    keptBase_ = canvas_->base();
    keptMarks_ = canvas_->marks();
    if (isVisible()) close();
    if (onSaved) onSaved(*picture, *written);
}

void EditorWindow::failAlert(const QString& detail) {
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), QStringLiteral("保存できませんでした"),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("saveAlert"));
    box->setInformativeText(detail);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QString EditorWindow::tempFolder() {
    // The user's own runtime folder ($XDG_RUNTIME_DIR, else one Qt makes
    // for this user alone): one fixed name in the shared temporary folder
    // would be taken by the first user of the machine for everyone.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString base = runtime.isEmpty() ? QDir::tempPath() + QStringLiteral("/kirune-") + QString::number(getuid()) : runtime;
    return QDir(base).filePath(QStringLiteral("きるねショット"));
}

std::optional<QString> EditorWindow::tempFile() {
    flushCanvas();
    const std::optional<QImage> picture = Annotate::render(canvas_->base(), canvas_->marks(), canvas_->backdrop(),
                                                           canvas_->unit());
    if (!picture) return std::nullopt;
    const std::optional<QByteArray> data = Annotate::png(*picture, canvas_->unit());
    if (!data) return std::nullopt;
    // Our own folder, readable by us alone: the temporary folder is shared
    // with every user, so a folder or link someone else put there is refused.
    const QString folder = tempFolder();
    QDir().mkpath(folder);
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || info.ownerId() != uint(getuid())) return std::nullopt;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = QDir(folder).filePath(baseName() + QStringLiteral(" 編集.png"));
    QFile::remove(path);  // replaces an earlier drag's file (or whatever sits under that name)
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return std::nullopt;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(*data) != data->size() || !file.flush()) {
        file.close();
        file.remove();
        return std::nullopt;
    }
    file.close();
    dragFile_ = path;
    return path;
}

}  // namespace editor
