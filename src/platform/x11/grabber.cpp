/*
 * Grabs a rectangle of a drawable into a QImage by the cheapest way the server allows. The
 * constructor settles what is possible: no pool means plain GetImage, a pool means shared memory,
 * and a pool with both RENDER formats means the server can also make depth-24 pixels opaque
 * itself. grab() takes a segment from the pool and builds the picture over it; the picture's
 * cleanup gives the segment back through a Lease. The Lease shares ownership of the pool, so
 * pictures may outlive the Grabber, whose destructor closes the pool to stop further use of the
 * connection.
 */
#include "platform/x11/grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/render.h>
#include <xcb/shm.h>

#include <cstring>
#include <mutex>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform::x11 {

// Four pixels at a time with SSE2, the rest singly: of 10 pixels, two rounds take 8 and the last
// loop 2. The loads and stores are the unaligned kind, so the pointer needs no 16-byte alignment.
void makeOpaque(uint32_t* p, size_t n) {
    size_t i = 0;
#ifdef __SSE2__
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_or_si128(v, alpha));
    }
#endif
    for (; i < n; ++i) p[i] |= 0xff000000u;
}

// One shared block: the server's id for it, our own mapping, and the bytes allocated, which may be
// more than the picture over it uses.
struct Segment {
    uint32_t seg = 0;
    uint8_t* data = nullptr;
    size_t size = 0;
};

// Shared segments attached to the server. Pictures made over a segment
// hold the pool, so the pool outlives the grabber while pictures live.
struct Grabber::Pool : std::enable_shared_from_this<Pool> {
    xcb_connection_t* conn;
    std::mutex mutex;
    std::vector<Segment> free;
    // Set when the Grabber goes. From then on `conn` must not be used, and returned segments are
    // unmapped rather than kept.
    bool closed = false;
    size_t keep;

    Pool(xcb_connection_t* c, size_t k) : conn(c), keep(k) {}
    ~Pool() {
        for (Segment& s : free) destroy(s);
    }

    // Takes the first free segment that is large enough, so a small picture may sit in a large
    // one. Creating a new one waits for the server, and is done after the lock is dropped so that
    // pictures can be returned meanwhile.
    std::optional<Segment> acquire(size_t bytes) {
        {
            std::lock_guard lock(mutex);
            for (size_t i = 0; i < free.size(); ++i)
                if (free[i].size >= bytes) {
                    Segment s = free[i];
                    free.erase(free.begin() + i);
                    return s;
                }
        }
        return create(bytes);
    }

    std::optional<Segment> create(size_t bytes) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return std::nullopt;
        void* p = shmat(id, nullptr, 0);
        if (p == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return std::nullopt;
        }
        Segment s{xcb_generate_id(conn), static_cast<uint8_t*>(p), bytes};
        // The checked request waits for the server's answer, so the segment is marked for removal
        // only once the server has attached it or refused.
        Reply<xcb_generic_error_t> err(xcb_request_check(conn, xcb_shm_attach_checked(conn, s.seg, id, 0)));
        // Marked for removal at once: it goes away with the last detach, even after a crash.
        shmctl(id, IPC_RMID, nullptr);
        if (err) {
            shmdt(p);
            return std::nullopt;
        }
        return s;
    }

    // Runs on whichever thread drops the last copy of a picture, hence the lock.
    void release(Segment s) {
        std::lock_guard lock(mutex);
        if (!closed && free.size() < keep) {
            free.push_back(s);
            return;
        }
        destroy(s);
    }

    // Takes no lock itself: release() and ~Grabber already hold it, and ~Pool runs when nobody
    // else has the pool.
    void destroy(Segment& s) {
        if (!closed) {
            xcb_shm_detach(conn, s.seg);
            xcb_flush(conn);
        }
        shmdt(s.data);
    }
};

namespace {

struct Lease {
    std::shared_ptr<Grabber::Pool> pool;
    Segment segment;
};

// QImage calls this when its last copy goes. The lease is deleted after release() has returned,
// because it may hold the last reference to the pool and so to the mutex used there.
void returnLease(void* info) {
    auto* lease = static_cast<Lease*>(info);
    lease->pool->release(lease->segment);
    delete lease;
}

QImage::Format formatFor(int depth) { return depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32; }

}  // namespace

Grabber::Grabber(const Connection& connection, size_t keep) : c_(connection) {
    if (!c_.ok()) return;
    Reply<xcb_shm_query_version_reply_t> r(xcb_shm_query_version_reply(c_.get(), xcb_shm_query_version(c_.get()), nullptr));
    if (!r) return;
    pool_ = std::make_shared<Pool>(c_.get(), keep);
    // Returning here leaves the format ids at 0 but keeps the pool, so grab() still uses shared
    // memory with GetImage.
    if (!r->shared_pixmaps || r->pixmap_format != XCB_IMAGE_FORMAT_Z_PIXMAP || !c_.hasExtension("RENDER")) return;
    Reply<xcb_render_query_version_reply_t> v(
        xcb_render_query_version_reply(c_.get(), xcb_render_query_version(c_.get(), 0, 11), nullptr));
    Reply<xcb_render_query_pict_formats_reply_t> f(
        xcb_render_query_pict_formats_reply(c_.get(), xcb_render_query_pict_formats(c_.get()), nullptr));
    if (!v || !f) return;
    uint32_t argb = 0, xrgb = 0;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(f.get()); it.rem; xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& i = *it.data;
        // Only formats with 8 bits each of red, green and blue at bits 16, 8 and 0 match the
        // layout of QImage's 32-bit formats.
        if (i.type != XCB_RENDER_PICT_TYPE_DIRECT || i.direct.red_shift != 16 || i.direct.green_shift != 8 ||
            i.direct.blue_shift != 0 || i.direct.red_mask != 0xff || i.direct.green_mask != 0xff || i.direct.blue_mask != 0xff)
            continue;
        if (i.depth == 32 && i.direct.alpha_shift == 24 && i.direct.alpha_mask == 0xff) argb = i.id;
        if (i.depth == 24 && i.direct.alpha_mask == 0) xrgb = i.id;
    }
    // Only where the picture's words are the ones GetImage would give (0xAARRGGBB in the host's order).
    if (argb && xrgb && xcb_get_setup(c_.get())->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) {
        opaqueFormat_ = argb;
        depth24Format_ = xrgb;
    }
}

// Wraps the segment in a 32-bit pixmap and has the server copy the rectangle to its corner. The
// source format has no alpha, which RENDER reads as fully opaque, so the padding byte arrives as
// 0xff.
bool Grabber::renderInto(xcb_drawable_t drawable, const QRect& rect, uint32_t seg) {
    xcb_connection_t* c = c_.get();
    const xcb_pixmap_t pm = xcb_generate_id(c);
    xcb_shm_create_pixmap(c, pm, c_.root(), uint16_t(rect.width()), uint16_t(rect.height()), 32, seg, 0);
    const xcb_render_picture_t dst = xcb_generate_id(c), src = xcb_generate_id(c);
    xcb_render_create_picture(c, dst, pm, opaqueFormat_, 0, nullptr);
    // The root's picture shows the windows on it, as GetImage does.
    const uint32_t inferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    xcb_render_create_picture(c, src, drawable, depth24Format_, XCB_RENDER_CP_SUBWINDOW_MODE, &inferiors);
    // If creating the pixmap or a picture failed, this request names something that does not exist
    // and fails too, so checking it alone covers them.
    const auto done = xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, src, XCB_NONE, dst, int16_t(rect.x()),
                                                   int16_t(rect.y()), 0, 0, 0, 0, uint16_t(rect.width()), uint16_t(rect.height()));
    xcb_render_free_picture(c, src);
    xcb_render_free_picture(c, dst);
    xcb_free_pixmap(c, pm);
    // Checked: the answer also says the server has finished writing the segment.
    Reply<xcb_generic_error_t> err(xcb_request_check(c, done));
    return !err;
}

Grabber::~Grabber() {
    if (!pool_) return;
    // Pictures still alive keep their memory; their segments are only unmapped later.
    std::lock_guard lock(pool_->mutex);
    // The free segments go before `closed` is set, since destroy() tells the server to detach only
    // while the pool is open.
    for (Segment& s : pool_->free) pool_->destroy(s);
    pool_->free.clear();
    pool_->closed = true;
}

std::optional<QImage> Grabber::grab(xcb_drawable_t drawable, const QRect& rect, int depth) {
    if (!c_.ok() || rect.isEmpty()) return std::nullopt;
    if (!pool_) return grabPlain(drawable, rect, depth);
    // Four bytes a pixel at both depths: 1920 x 1080 takes 8294400 bytes.
    const size_t bytes = size_t(rect.width()) * rect.height() * 4;
    auto segment = pool_->acquire(bytes);
    if (!segment) return grabPlain(drawable, rect, depth);
    // Outside the root GetImage fails where RENDER would clip: its answer stands there.
    const xcb_screen_t* screen = c_.screen();
    const bool onRoot = drawable == c_.root();
    if (depth == 24 && opaqueFormat_ &&
        (!onRoot || QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels).contains(rect)) &&
        renderInto(drawable, rect, segment->seg)) {
        auto* lease = new Lease{pool_, *segment};
        return QImage(segment->data, rect.width(), rect.height(), rect.width() * 4, formatFor(depth), returnLease, lease);
    }
    // Also reached when renderInto() failed; the same segment is then filled by GetImage.
    auto cookie = xcb_shm_get_image(c_.get(), drawable, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                                    uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->seg, 0);
    Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(c_.get(), cookie, nullptr));
    if (!r) {
        // No picture owns the segment yet, so it must be given back by hand.
        pool_->release(*segment);
        return std::nullopt;
    }
    if (depth != 32) makeOpaque(reinterpret_cast<uint32_t*>(segment->data), bytes / 4);
    auto* lease = new Lease{pool_, *segment};
    return QImage(segment->data, rect.width(), rect.height(), rect.width() * 4, formatFor(depth), returnLease, lease);
}

std::optional<QImage> Grabber::grabPlain(xcb_drawable_t drawable, const QRect& rect, int depth) {
    auto cookie = xcb_get_image(c_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()), int16_t(rect.y()),
                                uint16_t(rect.width()), uint16_t(rect.height()), ~0u);
    Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(c_.get(), cookie, nullptr));
    const size_t bytes = size_t(rect.width()) * rect.height() * 4;
    // A reply shorter than four bytes a pixel is refused, since the copy below would read past its
    // end. Rows of 32-bit pixels have no padding on either side, so one memcpy does for the whole
    // picture.
    if (!r || size_t(xcb_get_image_data_length(r.get())) < bytes) return std::nullopt;
    QImage img(rect.width(), rect.height(), formatFor(depth));
    if (img.isNull()) return std::nullopt;
    std::memcpy(img.bits(), xcb_get_image_data(r.get()), bytes);
    if (depth != 32) makeOpaque(reinterpret_cast<uint32_t*>(img.bits()), bytes / 4);
    return img;
}

}  // namespace platform::x11
