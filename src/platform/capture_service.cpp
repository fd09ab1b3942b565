/*
 * Builds capture windows and content filters from plain descriptions, and fits finished stills to
 * the size asked for. The service itself is installed once through setCaptureService() and reached
 * through captureService().
 */
#include "platform/capture_service.h"

#include <cstdlib>

#include "platform/installed.h"
#include "platform/screens.h"
#include "platform/window_server.h"

namespace platform {

CaptureWindow captureWindowOf(const WindowDescription& d) {
    CaptureWindow w;
    // Fields missing from the description become 0 or empty, so a window ID of 0 means that no
    // number was given.
    w.windowID = d.number.value_or(0);
    w.processID = d.ownerPID.value_or(0);
    w.frame = d.bounds.value_or(QRectF());
    w.title = d.name.value_or(QString());
    return w;
}

ContentFilter windowFilterOf(const CaptureWindow& window) {
    ContentFilter f;
    f.kind = ContentFilter::Kind::window;
    f.windowID = window.windowID;
    f.contentRect = window.frame;
    f.pointPixelScale = screenAt(window.frame.center()).scale;
    return f;
}

QImage fitToSize(const QImage& img, int w, int h) {
    // A zero in just one dimension also returns the picture unchanged.
    if (w <= 0 || h <= 0 || (img.width() == w && img.height() == h)) return img;
    // A 1921 x 1080 picture asked for at 1920 x 1080 loses its last column and stays sharp.
    if (std::abs(img.width() - w) <= 1 && std::abs(img.height() - h) <= 1) return img.copy(0, 0, w, h);
    return img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

ContentFilter ContentFilter::display(const CaptureDisplay& d, std::vector<qint64> excludingApps,
                                     std::vector<uint32_t> exceptingWindows) {
    ContentFilter f;
    f.kind = Kind::display;
    f.displayID = d.displayID;
    f.excludedProcessIDs = std::move(excludingApps);
    f.exceptingWindows = std::move(exceptingWindows);
    return f;
}

CaptureService& captureService() { return Installed<CaptureService>::get("screen capture"); }
void setCaptureService(std::shared_ptr<CaptureService> service) { Installed<CaptureService>::set(std::move(service)); }

}  // namespace platform
