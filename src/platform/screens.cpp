/*
 * Picks a screen by point or pointer, asking the installed service anew on each call.
 */
#include "platform/screens.h"

#include "platform/geometry.h"
#include "platform/installed.h"

namespace platform {

ScreenService& screenService() { return Installed<ScreenService>::get("screens"); }
void setScreenService(std::shared_ptr<ScreenService> service) { Installed<ScreenService>::set(std::move(service)); }

Screen screenAt(QPointF point) {
    for (const Screen& s : screenService().screens())
        if (screenHolds(s.frame, point)) return s;
    // Reached when the point lies in a gap between frames or no screens are listed.
    return screenService().mainScreen();
}

Screen screenUnderPointer() { return screenAt(screenService().pointerLocation()); }

}  // namespace platform
