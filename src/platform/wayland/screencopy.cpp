/*
 * Copies a Wayland output, or a part of it, into a QImage through the wlr-screencopy protocol.
 * grab() and copyWhenDamaged() both lead to capture(), which requests a frame on an event queue of
 * its own, waits for the buffer's description, takes a matching shared buffer from the pool and
 * then asks for the copy. The finished picture reads that buffer in place and returns it to the
 * pool when its last copy goes. Queue and frame belong to one capture; the connection and the pool
 * are shared, the pool's list under poolMutex_.
 */
#include "platform/wayland/screencopy.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/wayland/shm_picture.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace platform::wayland {

namespace {

void setWhy(QString* why, const QString& text) {
    if (why) *why = text;
}

// A copy normally takes one frame of the output; this bounds a compositor that never answers.
constexpr auto kGrabTimeout = std::chrono::seconds(5);

// What the compositor has said about one frame so far. It lives on capture()'s stack while the
// listener writes to it, so the frame proxy must be destroyed before capture() returns; finish()
// does that.
struct Frame {
    uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool haveShm = false;
    bool described = false;  // every buffer kind has been offered: copy may be asked
    uint32_t flags = 0;
    bool ready = false;
    bool failed = false;
    uint32_t managerVersion = 1;
    QRect damaged;  // buffer coordinates

    static Frame* of(void* data) { return static_cast<Frame*>(data); }
    static void buffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
                       uint32_t stride) {
        Frame* f = of(data);
        // The first readable format wins; later offers do not overwrite it.
        if (!f->haveShm && shmFormatSupported(format)) {
            f->haveShm = true;
            f->format = format;
            f->width = int(width);
            f->height = int(height);
            f->stride = int(stride);
        }
        if (f->managerVersion < 3) f->described = true;  // before version 3 one buffer event is all
    }
    static void flagsEvent(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) { of(data)->flags = flags; }
    static void readyEvent(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) { of(data)->ready = true; }
    static void failedEvent(void* data, zwlr_screencopy_frame_v1*) { of(data)->failed = true; }
    static void damage(void* data, zwlr_screencopy_frame_v1*, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        // Several events add up to one bounding rectangle: 10x10 at 0,0 and 10x10 at 90,90 become
        // 100x100 at 0,0.
        of(data)->damaged |= QRect(int(x), int(y), int(w), int(h));
    }
    // GPU buffers are not used here, but the entry must exist: libwayland aborts on an event whose
    // listener is null.
    static void dmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
    static void bufferDone(void* data, zwlr_screencopy_frame_v1*) { of(data)->described = true; }
    static constexpr zwlr_screencopy_frame_v1_listener listener{buffer,  flagsEvent, readyEvent, failedEvent,
                                                                damage, dmabuf,     bufferDone};
};

}  // namespace

// One piece of shared memory, seen by us through `data` and by the compositor through `buffer`.
// The proxies need the connection and are destroyed by hand; the memory goes with the last
// reference, which may be a picture that outlives the Screencopy.
struct Screencopy::Buffer {
    int fd = -1;
    uchar* data = nullptr;
    size_t size = 0;
    wl_shm_pool* pool = nullptr;
    wl_buffer* buffer = nullptr;
    uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    // Set under poolMutex_, but cleared without it by whichever thread drops the last picture,
    // hence atomic.
    std::atomic<bool> busy{false};

    bool fits(uint32_t f, int w, int h, int s) const { return format == f && width == w && height == h && stride == s; }
    void destroyProxies() {
        if (buffer) wl_buffer_destroy(buffer);
        if (pool) wl_shm_pool_destroy(pool);
        buffer = nullptr;
        pool = nullptr;
    }
    // Also cleans up after a takeBuffer() that gave up half way: fd stays negative and data null
    // until their steps succeed.
    ~Buffer() {
        if (data) munmap(data, size);
        if (fd >= 0) close(fd);
    }
};

std::shared_ptr<Screencopy> Screencopy::connect(QString* why) {
    auto client = WlClient::connect(why);
    if (!client) return nullptr;
    if (!client->version(zwlr_screencopy_manager_v1_interface.name)) {
        setWhy(why, QStringLiteral("the compositor offers no screen copy (zwlr_screencopy_manager_v1)"));
        return nullptr;
    }
    if (!client->shm()) {
        setWhy(why, QStringLiteral("the compositor offers no shared memory (wl_shm)"));
        return nullptr;
    }
    std::shared_ptr<Screencopy> s(new Screencopy);
    s->client_ = std::move(client);
    s->manager_ = static_cast<zwlr_screencopy_manager_v1*>(
        s->client_->bind(&zwlr_screencopy_manager_v1_interface, 3, nullptr));
    return s;
}

// The body runs before client_ is released, so the proxies still have their connection. Pictures
// in use keep their memory through their own references.
Screencopy::~Screencopy() {
    std::lock_guard lock(poolMutex_);
    for (auto& b : pool_) b->destroyProxies();
    pool_.clear();
    if (manager_) zwlr_screencopy_manager_v1_destroy(manager_);
}

std::vector<OutputInfo> Screencopy::outputs() const { return client_->outputs(); }

// Returns a buffer already marked busy, reused when one fits and new otherwise. One pass over the
// pool both finds it and thins out the rest.
std::shared_ptr<Screencopy::Buffer> Screencopy::takeBuffer(uint32_t format, int width, int height, int stride,
                                                           QString* why) {
    std::lock_guard lock(poolMutex_);
    std::shared_ptr<Buffer> found;
    int spare = 0;
    // Free buffers of another size go; two spare ones of this size stay for the next grabs.
    std::erase_if(pool_, [&](const std::shared_ptr<Buffer>& b) {
        // A picture or a copy under way still uses this memory.
        if (b->busy) return false;
        // Of four free buffers that fit, the first is taken, the next two stay as spares and the
        // fourth is destroyed.
        if (b->fits(format, width, height, stride) && (!found || spare < 2)) {
            if (!found) found = b;
            else ++spare;
            return false;
        }
        b->destroyProxies();
        return true;
    });
    if (found) {
        // Marked before the lock is released, or a second grab could take the same buffer.
        found->busy = true;
        return found;
    }
    auto b = std::make_shared<Buffer>();
    b->format = format;
    b->width = width;
    b->height = height;
    b->stride = stride;
    b->size = size_t(stride) * size_t(height);
    b->fd = memfd_create("kirune-screencopy", MFD_CLOEXEC);
    // A new memfd has length 0; without ftruncate() the first access to the mapping would crash.
    if (b->fd < 0 || ftruncate(b->fd, off_t(b->size)) < 0) {
        setWhy(why, QStringLiteral("no shared memory for the picture: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return nullptr;
    }
    void* mapped = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd, 0);
    if (mapped == MAP_FAILED) {
        setWhy(why, QStringLiteral("no shared memory for the picture: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return nullptr;
    }
    b->data = static_cast<uchar*>(mapped);
    b->pool = wl_shm_create_pool(client_->shm(), b->fd, int32_t(b->size));
    b->buffer = wl_shm_pool_create_buffer(b->pool, 0, width, height, stride, format);
    b->busy = true;
    // Only a complete buffer joins the pool; the error returns above leave the freeing to its
    // destructor.
    pool_.push_back(b);
    return b;
}

std::optional<QImage> Screencopy::grab(const QString& output, QRect region, bool cursor, QString* why) {
    auto copied = capture(output, {region, cursor}, why);
    if (!copied) return std::nullopt;
    return std::move(copied->image);
}

// Blocks while the screen stays still and `waiting` answers true. The function is passed on by
// pointer, which holds because capture() does not keep it past its return.
std::optional<Screencopy::Damaged> Screencopy::copyWhenDamaged(const QString& output, bool cursor,
                                                               const std::function<bool()>& waiting, QString* why) {
    return capture(output, {QRect(), cursor, true, &waiting}, why);
}

std::optional<Screencopy::Damaged> Screencopy::capture(const QString& output, const Request& request, QString* why) {
    const QRect region = request.region;
    const bool cursor = request.cursor;
    auto deadline = WlClient::Clock::now() + kGrabTimeout;
    wl_display* display = client_->display();
    // A queue of its own lets captures on several threads share the connection while each handles
    // its own frame's events.
    wl_event_queue* queue = wl_display_create_queue(display);
    // The frame inherits its queue from the proxy that creates it. Moving it to the queue
    // afterwards would be too late for events that had already arrived on the old one.
    auto* manager = static_cast<zwlr_screencopy_manager_v1*>(wl_proxy_create_wrapper(manager_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(manager), queue);

    Frame state;
    // Decides which event completes the description: the buffer event before version 3, bufferDone
    // from then on.
    state.managerVersion = zwlr_screencopy_manager_v1_get_version(manager_);
    zwlr_screencopy_frame_v1* frame = nullptr;
    int transform = 0;
    bool outside = false;
    QRect crop;  // in the whole output's picture, when the region is cut out here
    const bool found = client_->withOutput(output, [&](wl_output* o, const OutputInfo& info) {
        transform = info.transform;
        // From layout coordinates to the output's own: with the output at x 1920, a region at x
        // 2000 starts at 80.
        const QRect local = region.intersected(info.logical).translated(-info.logical.topLeft());
        // An empty region means the whole output, so only a region that was given can miss it.
        if (!region.isEmpty() && local.isEmpty()) {
            outside = true;
            return;
        }
        // sway 1.7 copies the wrong part of an output turned by a quarter (90 or 270) for a
        // region: there the whole output is copied and the region cut out of it.
        const bool quarter = transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270;
        if (region.isEmpty() || quarter) {
            if (!region.isEmpty()) {
                const double sx = double(info.pixels.width()) / info.logical.width();
                const double sy = double(info.pixels.height()) / info.logical.height();
                // At 1440 pixels for 960 layout units the scale is 1.5, and x 100 becomes 150.
                // Each axis has its own factor.
                crop = QRect(qRound(local.x() * sx), qRound(local.y() * sy), qRound(local.width() * sx),
                             qRound(local.height() * sy));
            }
            frame = zwlr_screencopy_manager_v1_capture_output(manager, cursor, o);
            return;
        }
        frame = zwlr_screencopy_manager_v1_capture_output_region(manager, cursor, o, local.x(), local.y(),
                                                                 local.width(), local.height());
    });
    // The frame has its queue by now. The wrapper is tied to that queue too and must go before it.
    wl_proxy_wrapper_destroy(manager);

    std::optional<Damaged> result;
    std::shared_ptr<Buffer> buffer;
    // Each return below goes through here, so the frame is destroyed before its queue on success
    // and failure alike.
    auto finish = [&] {
        if (frame) zwlr_screencopy_frame_v1_destroy(frame);
        // Nothing of ours is left on the queue: the frame was its only object.
        wl_display_flush(display);
        wl_event_queue_destroy(queue);
        // With no result there is no picture to hand the buffer back later.
        if (buffer && !result) buffer->busy = false;
        return result;
    };
    if (!found) {
        setWhy(why, QStringLiteral("there is no output named \"%1\"").arg(output));
        return finish();
    }
    if (outside) {
        setWhy(why, QStringLiteral("the region lies outside the output \"%1\"").arg(output));
        return finish();
    }
    zwlr_screencopy_frame_v1_add_listener(frame, &Frame::listener, &state);
    if (!client_->dispatchUntil(queue, deadline, [&] { return state.described || state.failed; }, why))
        return finish();
    if (state.failed) {
        setWhy(why, QStringLiteral("the compositor refused to copy the output \"%1\"").arg(output));
        return finish();
    }
    if (!state.haveShm) {
        setWhy(why, QStringLiteral("the compositor offers the output \"%1\" in no pixel format we read").arg(output));
        return finish();
    }
    // Four bytes a pixel: a width of 1920 needs a stride of at least 7680, or reading a row would
    // run past its end.
    if (state.stride < state.width * 4 || state.width <= 0 || state.height <= 0) {
        setWhy(why, QStringLiteral("the compositor described an impossible buffer"));
        return finish();
    }
    buffer = takeBuffer(state.format, state.width, state.height, state.stride, why);
    if (!buffer) return finish();
    if (request.withDamage) {
        zwlr_screencopy_frame_v1_copy_with_damage(frame, buffer->buffer);
        // A still screen keeps the copy pending for as long as it stays still.
        for (;;) {
            // Running out of time is normal here, so that text stays out of `why` unless the
            // connection is gone.
            QString late;
            // Short waits let `waiting` be asked about ten times a second; the 5 second limit does
            // not apply to this copy.
            deadline = WlClient::Clock::now() + std::chrono::milliseconds(100);
            if (client_->dispatchUntil(queue, deadline, [&] { return state.ready || state.failed; }, &late)) break;
            if (!client_->alive()) {
                setWhy(why, late);
                return finish();
            }
            // Being told to stop gives no result and sets no reason here, unlike a failure.
            if (!(*request.waiting)()) return finish();
        }
    } else {
        zwlr_screencopy_frame_v1_copy(frame, buffer->buffer);
        // Still the deadline set on entry: description and copy share the 5 seconds.
        if (!client_->dispatchUntil(queue, deadline, [&] { return state.ready || state.failed; }, why))
            return finish();
    }
    if (state.failed) {
        setWhy(why, QStringLiteral("the compositor failed to copy the output \"%1\"").arg(output));
        return finish();
    }

    // The picture reads the shared buffer in place; its last copy hands the buffer back.
    auto* keep = new std::shared_ptr<Buffer>(buffer);
    const bool yInvert = state.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    QImage picture = shmPicture(
        buffer->data, buffer->width, buffer->height, buffer->stride, buffer->format,
        yInvert, transform,
        [](void* info) {
            auto* held = static_cast<std::shared_ptr<Buffer>*>(info);
            (*held)->busy = false;
            // After busy is cleared, since this may be the last reference and free the Buffer
            // itself.
            delete held;
        },
        keep);
    // Damage refers to the whole output's picture, so its size is taken before the crop.
    const QRect damage = damageInPicture(state.damaged, picture.size(), yInvert, transform);
    // copy() makes a picture with pixels of its own; dropping the full one then hands the shared
    // buffer back at once.
    if (!crop.isEmpty()) picture = picture.copy(crop);
    result = Damaged{std::move(picture), damage};
    buffer.reset();  // the picture (or its converted copy) owns the buffer now
    return finish();
}

}  // namespace platform::wayland
