#pragma once
// Pixels of a drawable (the root window or a window's Composite pixmap),
// through MIT-SHM when the server offers it. The picture is made directly
// over the shared segment, which returns to a small pool when the last
// copy of the picture goes away: no copy of the pixels is made. Where the
// server can draw into shared pixmaps with RENDER, depth-24 pixels are
// copied into the segment as opaque 32-bit ones in the server's own pass,
// so that no pass over them is left to do here.
#include <QImage>
#include <QRect>
#include <memory>
#include <optional>

#include "platform/x11/connection.h"

namespace platform::x11 {

class Grabber {
public:
    // `keep`: how many free segments wait for reuse (a stream keeps one per
    // frame it may have in flight, so that no segment is made per frame).
    explicit Grabber(const Connection& connection, size_t keep = 4);
    ~Grabber();
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    // `rect` in the drawable's pixels. Depth 24 gives Format_RGB32 (opaque),
    // depth 32 Format_ARGB32_Premultiplied. None when the server refuses.
    std::optional<QImage> grab(xcb_drawable_t drawable, const QRect& rect, int depth);
    bool usesShm() const { return pool_ != nullptr; }

    struct Pool;

private:
    bool renderInto(xcb_drawable_t drawable, const QRect& rect, uint32_t seg);
    std::optional<QImage> grabPlain(xcb_drawable_t drawable, const QRect& rect, int depth);
    const Connection& c_;
    std::shared_ptr<Pool> pool_;
    uint32_t opaqueFormat_ = 0;  // RENDER's 32-bit ARGB format; 0: grabbed with GetImage
    uint32_t depth24Format_ = 0;
};

// Sets the padding byte of depth-24 pixels, which the server leaves undefined.
void makeOpaque(uint32_t* pixels, size_t count);

}  // namespace platform::x11
