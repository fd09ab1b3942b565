/*
 * Takes the pointer's place and picture from a single XFixes reply, so the two belong together.
 * initCursorImages() has to succeed on a connection before cursorShot() is used on it.
 */
#include "platform/x11/cursor_x11.h"

#include <xcb/xfixes.h>

#include <cstring>

namespace platform::x11 {

bool initCursorImages(const Connection& c) {
    if (!c.ok()) return false;
    auto cookie = xcb_xfixes_query_version(c.get(), 4, 0);
    Reply<xcb_xfixes_query_version_reply_t> r(xcb_xfixes_query_version_reply(c.get(), cookie, nullptr));
    return r && r->major_version >= 1;
}

std::optional<CursorShot> cursorShot(const Connection& c, const std::optional<CursorShot>& reuse) {
    Reply<xcb_xfixes_get_cursor_image_reply_t> r(
        xcb_xfixes_get_cursor_image_reply(c.get(), xcb_xfixes_get_cursor_image(c.get()), nullptr));
    if (!r) return std::nullopt;
    CursorShot shot;
    shot.position = QPoint(r->x, r->y);
    shot.hotspot = QPoint(r->xhot, r->yhot);
    shot.serial = r->cursor_serial;
    // Only the picture is reused; position and hot spot are already fresh. A hidden pointer's null
    // image carries over too.
    if (reuse && reuse->serial == shot.serial) {
        shot.image = reuse->image;
        return shot;
    }
    const int n = xcb_xfixes_get_cursor_image_cursor_image_length(r.get());
    // With no pixels, or fewer than width times height, the caller still gets the position, with a
    // null image.
    if (r->width == 0 || r->height == 0 || n < int(r->width) * r->height) return shot;
    QImage img(r->width, r->height, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return shot;
    const uint32_t* px = xcb_xfixes_get_cursor_image_cursor_image(r.get());
    for (int y = 0; y < img.height(); ++y) std::memcpy(img.scanLine(y), px + size_t(y) * r->width, size_t(r->width) * 4);
    // A pointer made invisible (typing, a player's full screen) is all clear.
    bool visible = false;
    // Alpha is the top byte; one pixel with any alpha ends the search.
    for (int i = 0; i < n && !visible; ++i) visible = (px[i] >> 24) != 0;
    if (visible) shot.image = img;
    return shot;
}

}  // namespace platform::x11
