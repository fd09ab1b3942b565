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
    QRectF frame;           // global points, decorations included
    bool onScreen = true;
    QString title;
};

struct ShareableContent {
    std::vector<CaptureDisplay> displays;
    std::vector<CaptureApplication> applications;
    std::vector<CaptureWindow> windows;  // front-most first
};

struct ContentFilter {
    enum class Kind { display, window };
    Kind kind = Kind::display;
    uint32_t displayID = 0;
    std::vector<qint64> excludedProcessIDs;
    std::vector<uint32_t> exceptingWindows;
    uint32_t windowID = 0;
    QRectF contentRect;          // window filters: the content in points
    double pointPixelScale = 1;  // window filters: pixels per point

    static ContentFilter display(const CaptureDisplay& d, std::vector<qint64> excludingApps,
                                 std::vector<uint32_t> exceptingWindows = {});
};

enum class CaptureResolution { automatic, best, nominal };
enum class PixelFormat { automatic, bgra32 };

struct StreamConfiguration {
    QRectF sourceRect;  // points, display's own top-left coordinates; empty = whole display
    int width = 0;      // output pixels
    int height = 0;
    bool showsCursor = true;
    bool scalesToFit = false;
    CaptureResolution captureResolution = CaptureResolution::automatic;
    bool ignoreShadowsSingleWindow = false;
    double minimumFrameInterval = 0;  // seconds
    PixelFormat pixelFormat = PixelFormat::automatic;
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
    virtual void shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                                  std::function<void(std::optional<ShareableContent>, std::optional<CaptureError>)> done) = 0;
    // A filter for one window, independent of what lies above or below it.
    virtual ContentFilter windowFilter(const CaptureWindow& window) = 0;
    virtual void screenshot(const ContentFilter& filter, const StreamConfiguration& config,
                            std::function<void(std::optional<QImage>, std::optional<CaptureError>)> done) = 0;
    virtual std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& config) = 0;
};

CaptureService& captureService();
void setCaptureService(std::shared_ptr<CaptureService> service);

}  // namespace platform
