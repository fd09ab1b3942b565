/*
 * Fetches the cursor the X server is showing and sorts it into hand, other or unknown. current()
 * takes name and pixels from one XFixes reply, tries shapeByName first, and turns to shapeByImage
 * only when the name is empty. The constructor settles ok_ once; while it is false, current()
 * answers unknown without a request.
 */
#include "platform/x11/pointer_shape_x11.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/x11/connection.h"

namespace platform::x11 {

std::optional<PointerShape> shapeByName(const QByteArray& name) {
    if (name.isEmpty()) return std::nullopt;
    static const std::array<const char*, 7> hands = {"hand", "hand1", "hand2", "pointer", "pointing_hand",
                                                     "e29285e634086352946a0e7090d73106",
                                                     "9d800788f1b08800ae810202380a0822"};
    for (const char* h : hands)
        if (name == h) return PointerShape::hand;
    // A name that is set but not listed is final: current() then never looks at the picture.
    return PointerShape::other;
}

PointerShape shapeByImage(const QImage& image, QPoint hotspot) {
    if (image.isNull()) return PointerShape::other;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The drawing without its soft shadow.
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Alpha below 160 of 255 does not widen the box, so a faint shadow cannot shift the
            // proportions measured below.
            if ((row[x] >> 24) < 160) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return PointerShape::other;
    const double w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w < 6 || h < 6) return PointerShape::other;
    // For a box 20 wide and 24 high at (0,0), the hot spot needs y up to 7 and x from 4 to 15:
    // (8,1) is a hand, while (0,0) fails inward and (10,12) fails nearTop.
    const bool nearTop = hotspot.y() - y0 <= 0.3 * h;
    const bool inward = hotspot.x() - x0 >= 0.2 * w && x1 - hotspot.x() >= 0.2 * w;
    return nearTop && inward ? PointerShape::hand : PointerShape::other;
}

X11PointerShapes::X11PointerShapes() : conn_(std::make_unique<Connection>()) {
    if (!conn_->ok()) return;
    // GetCursorImageAndName came with version 2.
    auto cookie = xcb_xfixes_query_version(conn_->get(), 4, 0);
    Reply<xcb_xfixes_query_version_reply_t> r(xcb_xfixes_query_version_reply(conn_->get(), cookie, nullptr));
    // A failed query leaves a null reply, and so ok_ false.
    ok_ = r && r->major_version >= 2;
}

X11PointerShapes::~X11PointerShapes() = default;

PointerShape X11PointerShapes::current() {
    if (!ok_) return PointerShape::unknown;
    xcb_connection_t* c = conn_->get();
    Reply<xcb_xfixes_get_cursor_image_and_name_reply_t> r(
        xcb_xfixes_get_cursor_image_and_name_reply(c, xcb_xfixes_get_cursor_image_and_name(c), nullptr));
    if (!r) return PointerShape::unknown;
    const QByteArray name(xcb_xfixes_get_cursor_image_and_name_name(r.get()),
                          xcb_xfixes_get_cursor_image_and_name_name_length(r.get()));
    if (auto byName = shapeByName(name)) return *byName;
    const int n = xcb_xfixes_get_cursor_image_and_name_cursor_image_length(r.get());
    // n counts 32-bit pixels; a shorter list would let the row copies below read past the reply.
    if (r->width == 0 || r->height == 0 || n < int(r->width) * r->height) return PointerShape::other;
    QImage img(r->width, r->height, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return PointerShape::unknown;
    const uint32_t* px = xcb_xfixes_get_cursor_image_and_name_cursor_image(r.get());
    for (int y = 0; y < img.height(); ++y) std::memcpy(img.scanLine(y), px + size_t(y) * r->width, size_t(r->width) * 4);
    return shapeByImage(img, QPoint(r->xhot, r->yhot));
}

}  // namespace platform::x11
