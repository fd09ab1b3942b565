/*
 * Repaints the parts of a grab that left-out applications' windows cover. LeftOut::leaves decides
 * which windows go, coveredBy joins their shapes into one region, and paintUnder fills that region
 * from the pixmaps of the windows that stay. Both functions work in root pixels, and paintUnder
 * relies on the stack running bottom to top so that higher windows overwrite lower ones.
 */
#include "platform/x11/window_cover.h"

#include <xcb/composite.h>
#include <xcb/shape.h>

#include <QPainter>
#include <algorithm>

namespace platform::x11 {
namespace {

// The window's bounding shape in root pixels; its rectangle when unshaped.
QRegion boundingShape(const Connection& c, const StackWindow& w) {
    auto cookie = xcb_shape_get_rectangles(c.get(), w.id, XCB_SHAPE_SK_BOUNDING);
    Reply<xcb_shape_get_rectangles_reply_t> r(xcb_shape_get_rectangles_reply(c.get(), cookie, nullptr));
    if (!r) return QRegion(w.rect);
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r.get());
    const int n = xcb_shape_get_rectangles_rectangles_length(r.get());
    QRegion shape;
    for (int i = 0; i < n; ++i) shape += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    // Relative to the window's origin; top-level windows of ours have no border.
    return shape.translated(w.rect.topLeft()).intersected(w.rect);
}

std::optional<QImage> pixmapOf(const Connection& c, Grabber& grabber, xcb_window_t w, const QRect& rect, int depth) {
    xcb_pixmap_t pm = xcb_generate_id(c.get());
    // Checked, so that a window unmapped or destroyed since the stack was read gives nullopt here
    // instead of a later error event on the connection.
    Reply<xcb_generic_error_t> err(xcb_request_check(c.get(), xcb_composite_name_window_pixmap_checked(c.get(), w, pm)));
    if (err) return std::nullopt;
    auto img = grabber.grab(pm, rect, depth);
    xcb_free_pixmap(c.get(), pm);
    return img;
}

}  // namespace

bool LeftOut::leaves(const StackWindow& w) const {
    // A window of unknown pid (0) is never left out. An exception may name either the top-level
    // window or the client inside it.
    if (!w.pid || std::find(pids.begin(), pids.end(), w.pid) == pids.end()) return false;
    return std::find(excepting.begin(), excepting.end(), w.id) == excepting.end() &&
           std::find(excepting.begin(), excepting.end(), w.client) == excepting.end();
}

QRegion coveredBy(const Connection& c, const std::vector<StackWindow>& stack, const LeftOut& out, const QRect& area) {
    QRegion covered;
    for (const StackWindow& w : stack)
        if (w.viewable && w.inputOutput && w.rect.intersects(area) && out.leaves(w))
            covered += boundingShape(c, w).intersected(area);
    return covered;
}

void paintUnder(const Connection& c, Grabber& grabber, const std::vector<StackWindow>& stack, const LeftOut& out,
                const QRegion& covered, QImage& image, QPoint origin) {
    if (covered.isEmpty()) return;
    QPainter p(&image);
    // Must precede the clip, which is also given in root pixels: with origin (100, 50), root point
    // (120, 80) lands on image pixel (20, 30).
    p.translate(-origin);
    p.setClipRegion(covered);
    const QRect bounds = covered.boundingRect();
    p.fillRect(bounds, Qt::black);
    for (const StackWindow& w : stack) {
        if (!w.viewable || !w.inputOutput || out.leaves(w)) continue;
        const QRect part = w.rect.intersected(bounds);
        if (part.isEmpty()) continue;
        // The pixmap counts from the window's own corner: for a window at (300, 200), a part at
        // (320, 210) is read from (20, 10). A failed read leaves what was painted beneath.
        if (auto pixels = pixmapOf(c, grabber, w.id, part.translated(-w.rect.topLeft()), w.depth))
            p.drawImage(part.topLeft(), *pixels);
    }
}

}  // namespace platform::x11
