#pragma once
// The screen-capture service: shareable content, content filters, stream
// configurations, one-shot screenshots and frame streams. Every callback
// runs on the main thread; stream samples run on the queue given.
#include <QImage>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class SerialQueue;

struct CaptureError {
    QString domain;
    int code = 0;
    QString message;
};

struct CaptureDisplay {
    uint32_t displayID = 0;
    QRectF frame;  // global points
};

struct CaptureApplication {
    qint64 processID = 0;
    QString name;
};

struct CaptureWindow {
    uint32_t windowID = 0;  // the top-level (frame) window
    qint64 processID = 0;
    QRectF frame;           // global points (y up), decorations included
    QString title;
};

struct ShareableContent {
    std::vector<CaptureDisplay> displays;
    std::vector<CaptureApplication> applications;
    // The windows on screen, front-most first: the window server's own list
    // (WindowServer::onScreenWindows), in the same coordinates.
    std::vector<CaptureWindow> windows;
};

struct ContentFilter {
    enum class Kind { display, window };
    Kind kind = Kind::display;
    uint32_t displayID = 0;
    // Display filters: these applications' windows are left out (what they
    // cover shows as it lies below them), except the windows named here.
    std::vector<qint64> excludedProcessIDs;
    std::vector<uint32_t> exceptingWindows;
    uint32_t windowID = 0;
    QRectF contentRect;          // window filters: the content in points
    double pointPixelScale = 1;  // window filters: pixels per point

    static ContentFilter display(const CaptureDisplay& d, std::vector<qint64> excludingApps,
                                 std::vector<uint32_t> exceptingWindows = {});
};

enum class PixelFormat { automatic, bgra32 };

// What a screenshot or a stream delivers. A window filter's pixels are the
// window's own (no shadow, nothing above it) at its screen's full resolution.
struct StreamConfiguration {
    QRectF sourceRect;  // points, display's own top-left coordinates; empty = whole display
    // Output pixels; 0 = the source at the display's scale. Another size is
    // the source scaled to fill it.
    int width = 0;
    int height = 0;
    bool showsCursor = true;  // the pointer drawn where it lies over the source
    PixelFormat pixelFormat = PixelFormat::automatic;  // pictures are 32-bit BGRA either way
    // Streams only.
    double minimumFrameInterval = 0;  // seconds
    int queueDepth = 3;
};

enum class FrameStatus { complete, idle, blank, suspended, started, stopped };

struct StreamSample {
    QImage image;              // 32-bit BGRA (QImage::Format_ARGB32 byte order on little-endian)
    int64_t timeNs = 0;        // presentation time on the host's monotonic clock
    FrameStatus status = FrameStatus::complete;
};

// Frames of one filter at one configuration, delivered while started.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // Samples run on `queue`; returns false when the output cannot be added.
    virtual bool addOutput(std::function<void(const StreamSample&)> handler, SerialQueue* queue) = 0;
    virtual void start(std::function<void(std::optional<CaptureError>)> done) = 0;
    virtual void stop(std::function<void(std::optional<CaptureError>)> done) = 0;
    // Called (on the main thread) when the stream stops by itself with an error.
    std::function<void(const CaptureError&)> onStopWithError;
};

class CaptureService {
public:
    virtual ~CaptureService() = default;
    // Permission granted; never prompts.
    virtual bool preflight() = 0;
    // Asks the desktop to prompt for the permission; the result is not reported.
    virtual void requestAccess() = 0;
    // Whether makeStream can give frames here at all.
    virtual bool streams() const { return true; }
    // Why not, naming what the desktop lacks; empty when it can.
    virtual QString streamsMissing() const { return {}; }
    // Why no capture is possible at all, naming what the desktop lacks; empty when it is.
    virtual QString unavailableReason() const { return {}; }
    virtual void shareableContent(bool excludeDesktopWindows,
                                  std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) = 0;
    // The displays and applications without the windows: all a display filter
    // needs, where listing the windows costs (on X11 a round trip a window).
    virtual void shareableDisplays(std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) {
        shareableContent(false, std::move(done));
    }
    // A filter for one window, independent of what lies above or below it.
    virtual ContentFilter windowFilter(const CaptureWindow& window) = 0;
    virtual void screenshot(const ContentFilter& filter, const StreamConfiguration& config,
                            std::function<void(std::optional<QImage>, std::optional<CaptureError>)> done) = 0;
    virtual std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& config) = 0;
};

struct WindowDescription;

// A window of the window server's list as the capture service offers it.
CaptureWindow captureWindowOf(const WindowDescription& d);
// A filter for one window on the screen under its centre, at that screen's scale.
ContentFilter windowFilterOf(const CaptureWindow& window);

// A still at the configuration's size: the same within a pixel is a rounding
// difference of the caller's (cut or padded, never resampled); any other size
// is the source scaled to fill it; 0 keeps the source's.
QImage fitToSize(const QImage& img, int width, int height);

CaptureService& captureService();
void setCaptureService(std::shared_ptr<CaptureService> service);

}  // namespace platform
