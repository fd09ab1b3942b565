#pragma once
// Pixels of a drawable (the root window or a window's Composite pixmap),
// through MIT-SHM when the server offers it. The picture is made directly
// over the shared segment, which returns to a small pool when the last
// copy of the picture goes away: no copy of the pixels is made.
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
    std::optional<QImage> grabPlain(xcb_drawable_t drawable, const QRect& rect, int depth);
    const Connection& c_;
    std::shared_ptr<Pool> pool_;
};

// Sets the padding byte of depth-24 pixels, which the server leaves undefined.
void makeOpaque(uint32_t* pixels, size_t count);

}  // namespace platform::x11
