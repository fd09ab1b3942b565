#pragma once
// Pixels of a drawable (the root window or a window's Composite pixmap),
// through MIT-SHM when the server offers it.
#include <QImage>
#include <QRect>
#include <mutex>
#include <optional>

#include "platform/x11/connection.h"

namespace platform::x11 {

class Grabber {
public:
    explicit Grabber(const Connection& connection);
    ~Grabber();
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    // `rect` in the drawable's pixels. Depth 24 gives Format_RGB32 (opaque),
    // depth 32 Format_ARGB32_Premultiplied. None when the server refuses.
    std::optional<QImage> grab(xcb_drawable_t drawable, const QRect& rect, int depth);
    bool usesShm() const { return shm_; }

private:
    bool ensureSegment(size_t bytes);
    void releaseSegment();

    const Connection& c_;
    std::mutex mutex_;
    bool shm_ = false;
    uint32_t seg_ = 0;
    int shmId_ = -1;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace platform::x11
