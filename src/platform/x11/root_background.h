#pragma once
// What the root window itself shows, beneath every window: the wallpaper
// the desktop drew there. A capture needs it where our own windows lie over
// the bare desktop, since the screen's pixels there are ours.
#include <QImage>
#include <QRect>
#include <optional>

#include "platform/x11/connection.h"
#include "platform/x11/grabber.h"

namespace platform::x11 {

// `rect` in root pixels. The wallpaper pixmap the desktop announces
// (_XROOTPMAP_ID, ESETROOT_PMAP_ID) when there is one; otherwise the root's
// own background (a colour or a tiled bitmap) as the server paints it into
// a window of ours that is redirected off the screen and never shown. None
// when neither can be had (another client redirects every window itself).
std::optional<QImage> rootBackground(const Connection& c, Grabber& grabber, const QRect& rect);

}  // namespace platform::x11
