#include "app/annotate_open.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <unistd.h>

#include <algorithm>

#include "editor/ui/editor_window.h"
#include "kit/toast.h"
#include "output/pin_panel.h"
#include "output/save_folder.h"
#include "platform/desktop.h"
#include "platform/file_read.h"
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

// Formats as the image reader names them by content.
const QList<QByteArray>& rasterFormats() {
    static const QList<QByteArray> formats{"png", "jpeg", "jpg", "tiff", "tif", "heic", "heif", "webp", "bmp", "gif"};
    return formats;
}

QString chooserFilter() {
    QStringList patterns;
    for (const QString& t : pictureTypes()) patterns << "*." + t << "*." + t.toUpper();
    return QStringLiteral("画像 (%1)").arg(patterns.join(' '));
}

}  // namespace

std::vector<QString> newestImages(const QString& folder) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return {};
    struct Entry {
        QString path;
        QDateTime time;
    };
    std::vector<Entry> found;
    for (const QFileInfo& e : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort))
        if (pictureTypes().contains(e.suffix().toLower())) found.push_back({e.absoluteFilePath(), e.lastModified()});
    // A missing date counts as the distant past; a tie keeps the listing's order.
    std::stable_sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        return a.time.isValid() && (!b.time.isValid() || a.time > b.time);
    });
    std::vector<QString> paths;
    for (Entry& e : found) paths.push_back(std::move(e.path));
    return paths;
}

std::optional<QString> latestImage(const QString& folder) {
    const std::vector<QString> all = newestImages(folder);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::optional<QImage> loadUpright(const QString& path) {
    // A pipe or a device under a picture's name would block the main thread.
    const int fd = platform::openRegularFile(path);
    if (fd < 0) return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // By content, whatever the name says, and raster formats only: their
    // cost follows from the size in the header. A drawing format (an SVG
    // named .png) computes its picture, and may compute for minutes.
    const QByteArray format = QImageReader::imageFormat(&file);
    if (!rasterFormats().contains(format)) return std::nullopt;
    file.seek(0);
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);  // the orientation tag, when there is one
    if (!reader.canRead()) return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    const int64_t pixels = int64_t(size.width()) * size.height();
    if (pixels > maxOpenPixels) return std::nullopt;
    // Qt's own guard refuses a quarter of a gigabyte; our long scroll
    // captures are larger and must open again.
    const int needMB = int(pixels * 4 / (1024 * 1024)) + 1;
    if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < needMB)
        QImageReader::setAllocationLimit(needMB);
    QImage img = reader.read();
    if (img.isNull()) return std::nullopt;
    return img;
}

AnnotateOpen::AnnotateOpen(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {}

AnnotateOpen::~AnnotateOpen() = default;

void AnnotateOpen::openAnnotate() {
    if (hooks_.busy && hooks_.busy()) return platform::sounds().beep();
    // The newest picture that reads: a broken or empty newest file does not hide the older ones.
    const QString chosen = SaveFolder::url(), standard = SaveFolder::standard();
    for (const QString& folder : chosen == standard ? QStringList{chosen} : QStringList{chosen, standard}) {
        for (const QString& file : newestImages(folder))
            if (openIfReadable(file)) return;
    }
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
    if (!openIfReadable(file)) platform::sounds().beep();
}

bool AnnotateOpen::openIfReadable(const QString& file) {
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
            return true;
        }
    const std::optional<QImage> picture = loadUpright(path);
    if (!picture) return false;
    const auto screens = platform::screenService().screens();
    const double scale = screens.empty() ? 2.0 : platform::screenService().mainScreen().scale;
    openEditor(*picture, path, scale);
    return true;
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
