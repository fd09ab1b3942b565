#include "platform/x11/root_background.h"

#include <xcb/composite.h>

#include <QPainter>

namespace platform::x11 {
namespace {

std::optional<QImage> announcedWallpaper(const Connection& c, Grabber& grabber, const QRect& rect) {
    // Both asked at once: one round trip when neither is set, as on a bare desktop.
    xcb_get_property_cookie_t asked[2];
    const char* names[] = {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"};
    for (int i = 0; i < 2; ++i) asked[i] = xcb_get_property(c.get(), 0, c.root(), c.atom(names[i]), XCB_ATOM_PIXMAP, 0, 1);
    std::optional<uint32_t> ids[2];
    for (int i = 0; i < 2; ++i) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c.get(), asked[i], nullptr));
        if (r && r->format == 32 && r->type == XCB_ATOM_PIXMAP && xcb_get_property_value_length(r.get()) >= 4)
            ids[i] = *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    }
    for (const auto& id : ids) {
        if (!id || !*id) continue;
        // A stale id (its owner gone) names no drawable, or by now another
        // client's window: neither is a wallpaper.
        auto attributes = xcb_get_window_attributes(c.get(), *id);
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c.get(), xcb_get_geometry(c.get(), *id), nullptr));
        Reply<xcb_get_window_attributes_reply_t> window(xcb_get_window_attributes_reply(c.get(), attributes, nullptr));
        if (window || !g || g->width == 0 || g->height == 0 || (g->depth != 24 && g->depth != 32)) continue;
        const QRect whole(0, 0, g->width, g->height);
        if (whole.contains(rect)) {
            if (auto img = grabber.grab(*id, rect, g->depth)) return img;
            continue;
        }
        // Smaller than the screen: the server tiles it from the root's origin.
        auto tile = grabber.grab(*id, whole, g->depth);
        if (!tile) continue;
        QImage out(rect.size(), QImage::Format_RGB32);
        QPainter p(&out);
        p.setBrushOrigin(-rect.topLeft());
        p.fillRect(out.rect(), QBrush(*tile));
        p.end();
        return out;
    }
    return std::nullopt;
}

// A window whose background is its parent's shows the root's background,
// tiled from the root's origin. Redirected by hand it never reaches the
// screen, while the server still paints it into the window's own pixmap.
std::optional<QImage> paintedBackground(const Connection& c, Grabber& grabber, const QRect& rect) {
    xcb_connection_t* x = c.get();
    const xcb_window_t w = xcb_generate_id(x);
    const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    // Sent together and checked once the grab has answered: one round trip
    // for the lot instead of one a step.
    const auto made = xcb_create_window_checked(x, XCB_COPY_FROM_PARENT, w, c.root(), int16_t(rect.x()), int16_t(rect.y()),
                                                uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                                XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    const auto redirected = xcb_composite_redirect_window_checked(x, w, XCB_COMPOSITE_REDIRECT_MANUAL);
    // Mapping paints the background before the server answers anything after it.
    xcb_map_window(x, w);
    const xcb_pixmap_t pm = xcb_generate_id(x);
    const auto named = xcb_composite_name_window_pixmap_checked(x, w, pm);
    const auto fine = [x](xcb_void_cookie_t cookie) { return !Reply<xcb_generic_error_t>(xcb_request_check(x, cookie)); };
    // Each checked in turn (after the first, without a wait); only what was
    // made is freed, so no error lands among the connection's events.
    const bool window = fine(made), asRedirected = fine(redirected), pixmap = fine(named) && asRedirected && window;
    std::optional<QImage> out;
    if (pixmap) {
        out = grabber.grab(pm, QRect(QPoint(0, 0), rect.size()), c.screen()->root_depth);
        xcb_free_pixmap(x, pm);
    }
    if (window) xcb_destroy_window(x, w);
    xcb_flush(x);
    return out;
}

}  // namespace

std::optional<QImage> rootBackground(const Connection& c, Grabber& grabber, const QRect& rect) {
    if (!c.ok() || rect.isEmpty()) return std::nullopt;
    if (auto img = announcedWallpaper(c, grabber, rect)) return img;
    return paintedBackground(c, grabber, rect);
}

}  // namespace platform::x11
