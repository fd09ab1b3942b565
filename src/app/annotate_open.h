#pragma once
// Opening pictures for annotation and the windows that come of it: the
// annotate command (the newest picture of the save folder, else a chooser),
// one editor per file, pins, and the save folder in the file manager. The
// controller holds one of these with its editors and pins; every notice
// from an editor or pin refers back to it weakly.
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace output {
class PinPanel;
}
namespace editor {
class EditorWindow;
}

namespace app {

// The newest picture (png, jpg, jpeg, webp, heic, heif, tiff, tif, any case,
// of the types an installed reader can open) directly in
// `folder` by modification time; the first listed wins a tie. Movies and
// hidden files never count.
std::optional<QString> latestImage(const QString& folder);
// Every such picture, newest first (ties in the listing's order).
std::vector<QString> newestImages(const QString& folder);

// The file's first picture turned upright by its orientation tag, at full
// size; none when it is not a regular file, not a raster picture by its
// content (whatever its name), or larger than maxOpenPixels (refused from
// its header, before anything is decoded).
std::optional<QImage> loadUpright(const QString& path);
// Room for the longest scroll capture we make, and refusal of pictures that
// would take gigabytes once decoded.
inline constexpr int64_t maxOpenPixels = 200'000'000;

class AnnotateOpen : public QObject {
    Q_OBJECT
public:
    // Asks the user for a picture starting in `folder` with `message`, without
    // blocking; `done` gets the chosen file or none.
    using Chooser = std::function<void(const QString& folder, const QString& message,
                                       std::function<void(std::optional<QString>)> done)>;

    struct Hooks {
        std::function<bool()> busy;  // a capture, scroll session or recording runs
        // An edited copy was saved: show it in the preview panel.
        std::function<void(const QImage&, const QString&, double)> showPreview;
        Chooser choose;  // none: the desktop's file dialog
    };

    explicit AnnotateOpen(Hooks hooks, QObject* parent = nullptr);
    ~AnnotateOpen() override;

    void openAnnotate();
    void openImageInEditor(const QString& file);
    editor::EditorWindow* openEditor(const QImage& picture, const QString& file, double scale);
    void pinImage(const QImage& picture, double scale);
    void openFolder();

    const std::vector<std::shared_ptr<editor::EditorWindow>>& editors() const { return editors_; }
    const std::vector<std::shared_ptr<output::PinPanel>>& pins() const { return pins_; }

    // The desktop's file dialog (non-blocking) for the picture types we open.
    static void fileDialog(const QString& folder, const QString& message,
                           std::function<void(std::optional<QString>)> done);

private:
    // False, without a word to the user, when the file does not read as a picture.
    bool openIfReadable(const QString& file);
    Hooks hooks_;
    std::vector<std::shared_ptr<editor::EditorWindow>> editors_;
    std::vector<std::shared_ptr<output::PinPanel>> pins_;
};

}  // namespace app
