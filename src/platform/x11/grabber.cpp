#include "platform/x11/grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstring>

namespace platform::x11 {

Grabber::Grabber(const Connection& connection) : c_(connection) {
    if (!c_.ok()) return;
    auto cookie = xcb_shm_query_version(c_.get());
    Reply<xcb_shm_query_version_reply_t> r(xcb_shm_query_version_reply(c_.get(), cookie, nullptr));
    shm_ = r != nullptr;
}

Grabber::~Grabber() { releaseSegment(); }

bool Grabber::ensureSegment(size_t bytes) {
    if (data_ && size_ >= bytes) return true;
    releaseSegment();
    const size_t size = std::max(bytes, size_t(1920) * 1080 * 4);
    shmId_ = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmId_ < 0) return false;
    void* p = shmat(shmId_, nullptr, 0);
    if (p == reinterpret_cast<void*>(-1)) {
        shmctl(shmId_, IPC_RMID, nullptr);
        shmId_ = -1;
        return false;
    }
    data_ = static_cast<uint8_t*>(p);
    seg_ = xcb_generate_id(c_.get());
    Reply<xcb_generic_error_t> err(xcb_request_check(c_.get(), xcb_shm_attach_checked(c_.get(), seg_, shmId_, 0)));
    // Marked for removal now: it goes away with the last detach, even if we crash.
    shmctl(shmId_, IPC_RMID, nullptr);
    if (err) {
        shmdt(data_);
        data_ = nullptr;
        shmId_ = -1;
        return false;
    }
    size_ = size;
    return true;
}

void Grabber::releaseSegment() {
    if (!data_) return;
    xcb_shm_detach(c_.get(), seg_);
    xcb_flush(c_.get());
    shmdt(data_);
    data_ = nullptr;
    size_ = 0;
    shmId_ = -1;
}

namespace {

QImage toImage(const uint8_t* src, int w, int h, int depth) {
    const bool alpha = depth == 32;
    QImage img(w, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (img.isNull()) return img;
    const size_t rowBytes = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(img.scanLine(y));
        std::memcpy(dst, src + y * rowBytes, rowBytes);
        // The server leaves the padding byte of depth-24 pixels undefined.
        if (!alpha)
            for (int x = 0; x < w; ++x) dst[x] |= 0xff000000u;
    }
    return img;
}

}  // namespace

std::optional<QImage> Grabber::grab(xcb_drawable_t drawable, const QRect& rect, int depth) {
    if (!c_.ok() || rect.isEmpty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    const size_t bytes = size_t(rect.width()) * rect.height() * 4;
    if (shm_ && ensureSegment(bytes)) {
        auto cookie = xcb_shm_get_image(c_.get(), drawable, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                                        uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0);
        Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(c_.get(), cookie, nullptr));
        if (!r) return std::nullopt;
        return toImage(data_, rect.width(), rect.height(), depth);
    }
    auto cookie = xcb_get_image(c_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()), int16_t(rect.y()),
                                uint16_t(rect.width()), uint16_t(rect.height()), ~0u);
    Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(c_.get(), cookie, nullptr));
    if (!r || size_t(xcb_get_image_data_length(r.get())) < bytes) return std::nullopt;
    return toImage(xcb_get_image_data(r.get()), rect.width(), rect.height(), depth);
}

}  // namespace platform::x11
