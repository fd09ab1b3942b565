#include "app/annotate_open.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <algorithm>

#include "editor/ui/editor_window.h"
#include "kit/toast.h"
#include "output/pin_panel.h"
#include "output/save_folder.h"
#include "platform/desktop.h"
#include "platform/queues.h"
#include "platform/screens.h"
#include "platform/workspace.h"

namespace app {

namespace {

// The picture types we save or a camera or scanner writes, as far as a
// reader for them is installed: a file offered but unreadable would only beep.
const QStringList& pictureTypes() {
    static const QStringList types = [] {
        const QList<QByteArray> readable = QImageReader::supportedImageFormats();
        QStringList t;
        for (const char* type : {"png", "jpg", "jpeg", "webp", "heic", "heif", "tiff", "tif"})
            if (readable.contains(QByteArray(type))) t << QString::fromLatin1(type);
        return t;
    }();
    return types;
}

QString chooserFilter() {
    QStringList patterns;
    for (const QString& t : pictureTypes()) patterns << "*." + t << "*." + t.toUpper();
    return QStringLiteral("画像 (%1)").arg(patterns.join(' '));
}

}  // namespace

std::optional<QString> latestImage(const QString& folder) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return std::nullopt;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    std::optional<QFileInfo> best;
    QDateTime bestTime;
    for (const QFileInfo& e : entries) {
        if (!pictureTypes().contains(e.suffix().toLower())) continue;
        const QDateTime t = e.lastModified();
        // A missing date counts as the distant past; a tie keeps the earlier entry.
        if (!best || (t.isValid() && (!bestTime.isValid() || t > bestTime))) {
            best = e;
            bestTime = t;
        }
    }
    if (!best) return std::nullopt;
    return best->absoluteFilePath();
}

std::optional<QImage> loadUpright(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);  // the orientation tag, when there is one
    if (!reader.canRead()) return std::nullopt;
    const QSize size = reader.size();
    if (size.isValid()) {
        const int64_t pixels = int64_t(size.width()) * size.height();
        if (pixels > maxOpenPixels) return std::nullopt;
        // Qt's own guard refuses a quarter of a gigabyte; our long scroll
        // captures are larger and must open again.
        const int needMB = int(pixels * 4 / (1024 * 1024)) + 1;
        if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < needMB)
            QImageReader::setAllocationLimit(needMB);
    }
    QImage img = reader.read();
    if (img.isNull()) return std::nullopt;
    return img;
}

AnnotateOpen::AnnotateOpen(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {}

AnnotateOpen::~AnnotateOpen() = default;

void AnnotateOpen::openAnnotate() {
    if (hooks_.busy && hooks_.busy()) return platform::sounds().beep();
    std::optional<QString> file = latestImage(SaveFolder::url());
    if (!file) file = latestImage(SaveFolder::standard());
    if (file) return openImageInEditor(*file);
    QPointer<AnnotateOpen> self(this);
    auto done = [self](std::optional<QString> chosen) {
        if (self && chosen) self->openImageInEditor(*chosen);
    };
    const Chooser& choose = hooks_.choose ? hooks_.choose : Chooser(&AnnotateOpen::fileDialog);
    // A folder not made yet would send the desktop's chooser to its recent
    // files: it starts at the nearest folder that exists.
    QString start = QDir::cleanPath(SaveFolder::url());
    while (!QFileInfo(start).isDir() && start != QFileInfo(start).path()) start = QFileInfo(start).path();
    choose(start, QStringLiteral("書き込む画像を選んでください"), done);
}

void AnnotateOpen::fileDialog(const QString& folder, const QString& message,
                              std::function<void(std::optional<QString>)> done) {
    auto* dialog = new QFileDialog(nullptr, message, folder, chooserFilter());
    dialog->setObjectName(QStringLiteral("annotateChooser"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::LookIn, message);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& f) {
        *answered = true;
        done(f);
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
        if (!*answered) done(std::nullopt);
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void AnnotateOpen::openImageInEditor(const QString& file) {
    // One file under two names (a link, "..") is still one file.
    auto same = [](const QString& p) {
        const QFileInfo info(p);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    };
    const QString path = QFileInfo(file).absoluteFilePath();
    for (const auto& e : editors_)
        if (same(e->url()) == same(path)) {
            e->show();
            return;
        }
    const std::optional<QImage> picture = loadUpright(path);
    if (!picture) return platform::sounds().beep();
    const auto screens = platform::screenService().screens();
    const double scale = screens.empty() ? 2.0 : platform::screenService().mainScreen().scale;
    openEditor(*picture, path, scale);
}

editor::EditorWindow* AnnotateOpen::openEditor(const QImage& picture, const QString& file, double scale) {
    std::shared_ptr<editor::EditorWindow> w(new editor::EditorWindow(picture, file, scale),
                                            [](editor::EditorWindow* p) { p->deleteLater(); });
    QPointer<AnnotateOpen> self(this);
    editor::EditorWindow* raw = w.get();
    w->onClose = [self, raw] {
        // On the next turn: the window is still inside its own close.
        platform::onMain([self, raw] {
            if (!self) return;
            auto& list = self->editors_;
            list.erase(std::remove_if(list.begin(), list.end(), [raw](const auto& e) { return e.get() == raw; }),
                       list.end());
        });
    };
    w->onSaved = [self, scale](const QImage& edited, const QString& written) {
        if (!self) return;
        platform::sounds().playSuccess();
        if (self->hooks_.showPreview) self->hooks_.showPreview(edited, written, scale);
    };
    w->onPin = [self, scale](const QImage& pinned) {
        if (self) self->pinImage(pinned, scale);
    };
    editors_.push_back(w);
    w->show();
    return raw;
}

void AnnotateOpen::pinImage(const QImage& picture, double scale) {
    QPointer<AnnotateOpen> self(this);
    auto pin = output::makePin(picture, scale, [self](output::PinPanel* closed) {
        if (!self) return;
        auto& list = self->pins_;
        list.erase(std::remove_if(list.begin(), list.end(), [closed](const auto& p) { return p.get() == closed; }),
                   list.end());
    });
    pins_.push_back(pin);
    pin->show();
    pin->raise();
}

void AnnotateOpen::openFolder() {
    const QString folder = SaveFolder::url();
    QDir().mkpath(folder);  // a failure shows in the file manager
    platform::workspace().open(folder, [](bool opened) {
        if (!opened) Toast::show(QStringLiteral("フォルダを開けるアプリが見つかりません"), QStringLiteral("exclamationmark.circle"));
    });
}

}  // namespace app
