#pragma once
// The screens as Qt sees them on the xcb platform, converted to global coordinates.
#include "platform/screens.h"

namespace platform::x11 {

class QtScreenService final : public ScreenService {
public:
    std::vector<Screen> screens() const override;
    Screen mainScreen() const override;
    QPointF pointerLocation() const override;
    QRectF primaryDesktopRect() const override;
};

// A stable identifier for a screen name (the RandR output name); never 0.
uint32_t displayNumber(const QString& screenName);

// X server pixels to global points and back, through the screen that holds them.
QRectF pixelsToGlobal(const std::vector<Screen>& screens, const QRect& pixels);

}  // namespace platform::x11
