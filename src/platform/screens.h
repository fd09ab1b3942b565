#pragma once
// The screens of the desktop, in global coordinates (see geometry.h).
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

struct Screen {
    // The display identifier the capture service knows the screen by;
    // none when the desktop gave no identifier.
    std::optional<uint32_t> number;
    QRectF frame;          // points, global coordinates
    QRectF visibleFrame;   // without panels and docks
    double scale = 1.0;    // pixels per point
    QRect pixelGeometry;   // the screen in the X server's pixels (top-left origin)
    QString name;

    bool operator==(const Screen&) const = default;
};

class ScreenService {
public:
    virtual ~ScreenService() = default;
    // In the desktop's order; the primary screen first.
    virtual std::vector<Screen> screens() const = 0;
    virtual Screen mainScreen() const = 0;
    virtual QPointF pointerLocation() const = 0;  // global coordinates
    // The primary screen in desktop coordinates, for geometry.h.
    virtual QRectF primaryDesktopRect() const = 0;
};

ScreenService& screenService();
void setScreenService(std::shared_ptr<ScreenService> service);

// The first screen whose frame contains `point`, else the main screen.
Screen screenAt(QPointF point);
// The screen under the pointer, else the main screen.
Screen screenUnderPointer();

}  // namespace platform
