/*
 * Receives the video frames of a PipeWire node and keeps the newest picture and pointer for
 * readers on other threads. connect() starts the loop thread and offers formats; the format
 * callback settles the layout and asks for buffers and metadata; the process callback then copies
 * the newest buffer into a QImage, stores it under `mutex`, raises the serial and wakes the
 * waiters in nextFrame() and waitForChange(). A DMA-BUF that cannot be read makes the stream
 * negotiate again for shared memory. The first reason for an end is the one kept, and close()
 * stops the loop thread before it destroys the PipeWire objects.
 */
#include "platform/wayland/pipewire_stream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/stream_thread.h"
#include "platform/wayland/dmabuf_frame.h"

namespace platform::wayland {

QImage imageFromVideoFrame(const uchar* pixels, QSize size, int stride, VideoLayout layout) {
    // Four bytes a pixel in each of the layouts; a shorter stride would make rows overlap.
    if (!pixels || size.isEmpty() || stride < size.width() * 4) return {};
    const bool bgr = layout == VideoLayout::bgrx || layout == VideoLayout::bgra;
    const bool opaque = layout == VideoLayout::bgrx || layout == VideoLayout::rgbx;
    // B,G,R,A in memory is Qt's ARGB32 on a little-endian machine; R,G,B,A is RGBA8888.
    const QImage::Format wrapped = bgr ? (opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32)
                                       : (opaque ? QImage::Format_RGBX8888 : QImage::Format_RGBA8888);
    const QImage view(pixels, size.width(), size.height(), stride, wrapped);
    // None of the four wrapped formats is the premultiplied one, so this makes new pixels. The
    // result therefore stays valid once the source buffer is given back or unmapped.
    QImage out = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Qt masks the padding byte of RGB32 but takes RGBX8888's as it comes.
    if (layout == VideoLayout::rgbx) {
        // A padding byte of 0 would leave the pixel transparent: 0x00336699 becomes 0xff336699.
        for (int y = 0; y < out.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) row[x] |= 0xff000000u;
        }
    }
    return out;
}

// Without a layout picture() drops the frames instead of misreading their bytes.
std::optional<VideoLayout> videoLayoutOf(uint32_t format) {
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx: return VideoLayout::bgrx;
    case SPA_VIDEO_FORMAT_BGRA: return VideoLayout::bgra;
    case SPA_VIDEO_FORMAT_RGBx: return VideoLayout::rgbx;
    case SPA_VIDEO_FORMAT_RGBA: return VideoLayout::rgba;
    default: return std::nullopt;
    }
}

namespace {

// Shared by all streams of the process: pw_init runs with the first connect() alone.
std::once_flag pwInit;

constexpr uint64_t kLinearModifier = 0;  // DRM_FORMAT_MOD_LINEAR
// Room for a pointer image of up to 256 × 256 in the cursor metadata.
constexpr int cursorMetaSize(int w, int h) { return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + w * h * 4; }

// One EnumFormat: the layouts we read, any size; with `modifier` a linear
// DMA-BUF (which the producer fixates, as the DMA-BUF negotiation asks),
// without it shared memory.
const spa_pod* buildFormat(spa_pod_builder* b, bool modifier, double maxFps) {
    spa_rectangle defSize = SPA_RECTANGLE(1920, 1080), minSize = SPA_RECTANGLE(1, 1), maxSize = SPA_RECTANGLE(16384, 16384);
    // No wish (0 or less) gives 60. Otherwise the rate is rounded and kept within 1 to 1000: 29.97
    // becomes 30, and 0.4 rounds to 0 and is raised to 1.
    const int fps = maxFps > 0 ? std::clamp(int(std::lround(maxFps)), 1, 1000) : 60;
    spa_fraction zero = SPA_FRACTION(0, 1), maxRate = SPA_FRACTION(1000, 1), oneRate = SPA_FRACTION(1, 1),
                 defRate = SPA_FRACTION(uint32_t(fps), 1);
    spa_pod_frame f[2];
    spa_pod_builder_push_object(b, &f[0], SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), 0);
    spa_pod_builder_add(b, SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);
    // An enum choice starts with its default, so BGRx stands twice: five values for four layouts.
    spa_pod_builder_add(b, SPA_FORMAT_VIDEO_format,
                        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA), 0);
    if (modifier) {
        // Mandatory keeps a producer that knows no modifiers from matching this offer; it then
        // takes the one without a modifier.
        spa_pod_builder_prop(b, SPA_FORMAT_VIDEO_modifier, SPA_POD_PROP_FLAG_MANDATORY | SPA_POD_PROP_FLAG_DONT_FIXATE);
        spa_pod_builder_push_choice(b, &f[1], SPA_CHOICE_Enum, 0);
        // The first value is the default; linear is the only layout a CPU reads.
        spa_pod_builder_long(b, int64_t(kLinearModifier));
        spa_pod_builder_long(b, int64_t(kLinearModifier));
        spa_pod_builder_pop(b, &f[1]);
    }
    spa_pod_builder_add(b, SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defSize, &minSize, &maxSize), 0);
    // A rate of 0/1 means a variable rate, which suits a desktop that sends frames as the screen
    // changes.
    spa_pod_builder_add(b, SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&zero, &zero, &maxRate), 0);
    // The producer's pace: a desktop that sends fewer frames does less work for them.
    spa_pod_builder_add(b, SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_CHOICE_RANGE_Fraction(&defRate, &oneRate, &maxRate), 0);
    // The pod lies in the builder's buffer, so that buffer must live until the call that takes the
    // pod has returned.
    return static_cast<const spa_pod*>(spa_pod_builder_pop(b, &f[0]));
}

}  // namespace

// The callbacks get this struct as their data pointer, so it must stay at its address until the
// loop thread has stopped. The handles are made in connect() and released in close().
struct PipeWireStream::Private {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    // PipeWire links the hooks into its listener lists, so they must live as long as the core and
    // the stream do.
    spa_hook streamListener{};
    spa_hook coreListener{};

    // Lets one close() at a time tear down the handles. It is separate from `mutex` because
    // close() holds it while waiting for the loop thread, whose callbacks may need `mutex` to
    // finish.
    std::mutex closing;
    // Written before the loop thread starts and only read afterwards, hence without a lock.
    PipeWireStream::Options options;

    // Only on the PipeWire thread.
    bool dmaBufRefused = false;  // a DMA-BUF could not be read: shared memory only from now on

    // Below: shared with the PipeWire thread, under `mutex`.
    mutable std::mutex mutex;
    // Notified after a new picture, a pointer change or the end of the stream.
    mutable std::condition_variable changed;
    QSize size;
    std::optional<VideoLayout> layout;
    bool dmaBuf = false;
    // How long nextFrame() waits for a newer picture before it settles for the one it has, in
    // milliseconds. A highest rate of 60/1 gives 2000 × 1 / 60 = 33; 10/1 gives 200, cut to 100;
    // without a highest rate the value stays as it was.
    int settleMs = 50;
    QImage latest;
    // Counts the stored pictures, 0 before the first. Readers compare it with the value they last
    // saw to tell whether a picture is new.
    uint64_t serial = 0;
    int64_t latestNs = 0;
    StreamCursor cursor;
    uint64_t cursorSerial = 0;
    int64_t cursorNs = 0;
    // Set by the first successful nextFrame(); until then a stored picture is returned without
    // waiting.
    bool handedOut = false;
    bool ended = false;
    QString endReason;

    // Asks the producer again for the formats we take now.
    void offerFormats() {
        uint8_t buffer[2048];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[2];
        uint32_t n = 0;
        // Once a DMA-BUF was refused it is no longer offered, or the producer could choose it
        // again.
        if (options.dmaBuf && !dmaBufRefused) params[n++] = buildFormat(&b, true, options.maxFps);
        params[n++] = buildFormat(&b, false, options.maxFps);
        pw_stream_update_params(stream, params, n);
    }

    // Called from the callbacks and from close(), so it may run on several threads. Only the first
    // call has an effect; later ones, such as the disconnect that follows an error, leave the
    // reason alone.
    void end(const QString& why) {
        {
            std::lock_guard l(mutex);
            if (ended) return;
            ended = true;
            endReason = why;
        }
        changed.notify_all();
    }

    // Answers a format in one of three ways. A modifier left open is fixed to linear, and the
    // callback runs again with the outcome; a modifier other than linear leads back to shared
    // memory; any other format is stored and answered with the buffers and metadata we want.
    static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
        auto* d = static_cast<Private*>(data);
        // A null param means the format was cleared: the last size and layout stay in place until
        // the next one comes.
        if (!param || id != SPA_PARAM_Format) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        const spa_pod_prop* modifier = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_modifier);
        if (modifier && (modifier->flags & SPA_POD_PROP_FLAG_DONT_FIXATE)) {
            // The producer leaves the choice to us: linear, the only one offered.
            uint8_t buffer[2048];
            spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
            spa_pod_frame f;
            spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
            spa_pod_builder_add(&b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                                SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(info.format),
                                SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&info.size), SPA_FORMAT_VIDEO_framerate,
                                SPA_POD_Fraction(&info.framerate), 0);
            // One plain value without the don't-fixate flag, so that the next format arrives with
            // its modifier settled. The shared memory offer goes along as the fallback.
            spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_modifier, SPA_POD_PROP_FLAG_MANDATORY);
            spa_pod_builder_long(&b, int64_t(kLinearModifier));
            const spa_pod* params[2] = {static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &f)),
                                        buildFormat(&b, false, d->options.maxFps)};
            pw_stream_update_params(d->stream, params, 2);
            return;
        }
        // The property's presence decides, not its value: linear is 0, which is also what
        // info.modifier holds when the format has none.
        const bool dmaBuf = modifier != nullptr;
        if (dmaBuf && info.modifier != kLinearModifier) {
            // A layout that only a GPU reads: shared memory instead.
            d->dmaBufRefused = true;
            d->offerFormats();
            return;
        }
        {
            // nextFrame() and the getters read these fields on other threads, while this runs on
            // the loop thread.
            std::lock_guard l(d->mutex);
            d->size = QSize(int(info.size.width), int(info.size.height));
            d->layout = videoLayoutOf(info.format);
            d->dmaBuf = dmaBuf;
            // Two frame intervals of the producer's highest rate, within reason.
            if (info.max_framerate.num > 0)
                d->settleMs = std::clamp(int(2000 * info.max_framerate.denom / info.max_framerate.num), 20, 100);
        }
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[4];
        uint32_t n = 0;
        // A few buffers, not the producer's sixteen: mutter's first frame came
        // in 100-170 ms instead of 240-330 (bench/wayland_still.cpp).
        const int memory = dmaBuf ? (1 << SPA_DATA_DmaBuf) : ((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr));
        // Four buffers are preferred, two to sixteen accepted. The type mask names only the memory
        // just negotiated, so a shared memory format cannot be answered with DMA-BUFs.
        params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
            SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 16),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(memory)));
        // The header carries the corrupted flag that picture() checks before it reads any pixels.
        params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
            SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        // The crop tells which part of the buffer holds the picture when it is not the whole
        // frame.
        params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
            SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
        // The metadata must have room for the bitmap itself: a 64 × 64 pointer takes 16384 bytes
        // of pixels beside the two headers, a 256 × 256 one 262144.
        if (d->options.cursorMeta)
            params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
                SPA_PARAM_META_size, SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(64, 64), cursorMetaSize(1, 1), cursorMetaSize(256, 256))));
        pw_stream_update_params(d->stream, params, n);
    }

    // Error and disconnect both end the stream, which releases waiting readers at once instead of
    // at their timeout. The other states need no action.
    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
        auto* d = static_cast<Private*>(data);
        if (state == PW_STREAM_STATE_ERROR)
            d->end(QStringLiteral("the screen stream failed: %1").arg(QString::fromUtf8(error ? error : "unknown error")));
        else if (state == PW_STREAM_STATE_UNCONNECTED)
            d->end(QStringLiteral("the screen stream ended"));
    }

    static void onCoreError(void* data, uint32_t id, int, int res, const char* message) {
        // Errors of single objects are passed over here; the stream reports its own through its
        // state. Only an error of the connection itself ends everything. The result is a negative
        // errno, hence the sign change for strerror.
        if (id != PW_ID_CORE) return;
        static_cast<Private*>(data)->end(
            QStringLiteral("PipeWire: %1 (%2)").arg(QString::fromUtf8(message ? message : ""), QString::fromUtf8(strerror(-res))));
    }

    // Drains the queue, converts at most one picture and publishes it together with any pointer
    // change. Runs on the loop thread.
    static void onProcess(void* data) {
        auto* d = static_cast<Private*>(data);
        pw_buffer* newest = nullptr;
        bool moved = false;
        // Only the newest waiting frame matters, but every buffer's pointer does.
        while (pw_buffer* b = pw_stream_dequeue_buffer(d->stream)) {
            // Read before the buffer goes back: a frame that is skipped may be the only one to
            // carry a new pointer shape.
            moved |= d->readCursor(b->buffer);
            // Older frames return at once so that the producer keeps buffers to fill. With three
            // waiting, two go back here and the third after its picture is copied.
            if (newest) pw_stream_queue_buffer(d->stream, newest);
            newest = b;
        }
        if (!newest && !moved) return;
        // Copied before the buffer is requeued, since the producer may then overwrite it. The lock
        // is not held during the conversion, so readers need not wait for it.
        QImage picture = newest ? d->picture(newest->buffer) : QImage();
        if (newest) pw_stream_queue_buffer(d->stream, newest);
        // An unreadable frame leaves the previous picture and its serial untouched.
        if (picture.isNull() && !moved) return;
        {
            std::lock_guard l(d->mutex);
            const int64_t now = monotonicNs();
            if (!picture.isNull()) {
                d->latest = std::move(picture);
                d->latestNs = now;
                ++d->serial;
            }
            if (moved) d->cursorNs = now;
        }
        d->changed.notify_all();
    }

    // Takes a buffer's cursor metadata; true when the pointer changed.
    bool readCursor(spa_buffer* buffer) {
        if (!options.cursorMeta || !buffer) return false;
        spa_meta* m = spa_buffer_find_meta(buffer, SPA_META_Cursor);
        if (!m || !m->data) return false;
        std::lock_guard l(mutex);
        StreamCursor before = cursor;
        if (!applyCursorMeta(m->data, m->size, cursor)) return false;
        // cacheKey() tells whether it is the same image, not whether the pixels are equal: a newly
        // made bitmap counts as a change even if it looks alike.
        if (before.visible == cursor.visible && before.position == cursor.position && before.hotspot == cursor.hotspot &&
            before.bitmap.cacheKey() == cursor.bitmap.cacheKey())
            return false;
        // Raised for real changes alone, so metadata repeated without change does not wake a
        // reader that follows the pointer.
        ++cursorSerial;
        return true;
    }

    // The picture in a buffer; null for an empty, corrupted or unreadable one.
    QImage picture(spa_buffer* buffer) {
        if (!buffer || buffer->n_datas < 1) return {};
        const spa_data& sd = buffer->datas[0];
        // A buffer that carries only the pointer has no pixels.
        if (!sd.chunk || sd.chunk->size == 0 || (sd.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return {};
        if (auto* h = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header))))
            if (h->flags & SPA_META_HEADER_FLAG_CORRUPTED) return {};
        // Taken as copies so that the lock is free again below: dmaBufPicture() may call end(),
        // which locks the same non-recursive mutex.
        QSize frame;
        std::optional<VideoLayout> layout;
        {
            std::lock_guard l(mutex);
            frame = size;
            layout = this->layout;
        }
        if (!layout || frame.isEmpty()) return {};
        // Comes before the check of sd.data because this path maps the descriptor itself.
        if (sd.type == SPA_DATA_DmaBuf) return dmaBufPicture(sd, frame, *layout);
        if (!sd.data) return {};
        // Without a positive stride the rows are taken as tightly packed.
        const int stride = sd.chunk->stride > 0 ? sd.chunk->stride : frame.width() * 4;
        // The last row needs no padding: 100 × 50 at a stride of 512 takes 512 × 49 + 400 = 25488
        // bytes. Both the chunk and the room behind its offset must hold that much, or the frame
        // is dropped.
        const uint64_t needed = uint64_t(stride) * (frame.height() - 1) + uint64_t(frame.width()) * 4;
        if (uint64_t(sd.chunk->offset) + needed > sd.maxsize || sd.chunk->size < needed) return {};
        const uchar* pixels = static_cast<const uchar*>(sd.data) + sd.chunk->offset;
        QRect crop(QPoint(0, 0), frame);
        if (auto* r = static_cast<spa_meta_region*>(spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)))) {
            // A crop counts only when it lies wholly inside the frame; that keeps the shifted
            // address within the bytes checked above. Otherwise the whole frame is used.
            const QRect c(r->region.position.x, r->region.position.y, int(r->region.size.width), int(r->region.size.height));
            if (!c.isEmpty() && crop.contains(c)) crop = c;
        }
        // The stride stays that of the full frame. At 7680 a crop from (10, 5) starts 5 × 7680 +
        // 10 × 4 = 38440 bytes in.
        return imageFromVideoFrame(pixels + crop.y() * stride + crop.x() * 4, crop.size(), stride, *layout);
    }

    QImage dmaBufPicture(const spa_data& sd, QSize frame, VideoLayout layout) {
        // A DMA-BUF that arrives after the refusal ends the stream rather than starting another
        // round of offers.
        if (dmaBufRefused) {
            end(QStringLiteral("the desktop gives the screen only in GPU buffers that cannot be read here"));
            return {};
        }
        DmaBufPlane plane{int(sd.fd), sd.mapoffset, sd.maxsize, sd.chunk->offset,
                          sd.chunk->stride > 0 ? sd.chunk->stride : frame.width() * 4};
        QString why;
        QImage out = imageFromDmaBuf(plane, frame, layout, &why);
        // This frame is lost; readers keep the last picture, if there is one, until shared memory
        // frames arrive.
        if (out.isNull()) {
            // Not readable on this machine: the producer is asked for shared memory.
            dmaBufRefused = true;
            offerFormats();
        }
        return out;
    }
};

namespace {

// PipeWire keeps the pointer to this table, so it must outlive each stream. Callbacks not set here
// stay null and are not called.
const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = &PipeWireStream::Private::onStateChanged;
    e.param_changed = &PipeWireStream::Private::onParamChanged;
    e.process = &PipeWireStream::Private::onProcess;
    return e;
}();

const pw_core_events kCoreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = &PipeWireStream::Private::onCoreError;
    return e;
}();

}  // namespace

PipeWireStream::PipeWireStream() : d(std::make_unique<Private>()) {}

// The loop thread is stopped before Private goes, so no callback can reach freed memory.
PipeWireStream::~PipeWireStream() { close(); }

// Without options only shared memory is offered.
std::shared_ptr<PipeWireStream> PipeWireStream::connect(int fd, uint32_t node, QString* why) {
    Options plain;
    plain.dmaBuf = false;
    return connect(fd, node, plain, why);
}

// Takes over the fd whatever the outcome. A failure returns null, and dropping the half-built
// stream runs close(), which frees what was made so far. Success means only that the connection
// was asked for: format and frames follow later on the loop thread.
std::shared_ptr<PipeWireStream> PipeWireStream::connect(int fd, uint32_t node, const Options& options, QString* why) {
    std::call_once(pwInit, [] { pw_init(nullptr, nullptr); });
    std::shared_ptr<PipeWireStream> s(new PipeWireStream);
    Private* d = s->d.get();
    d->options = options;
    auto fail = [&](const QString& text) {
        if (why) *why = text;
        return nullptr;
    };
    d->loop = pw_thread_loop_new("kirune-screen", nullptr);
    if (!d->loop) {
        // No core has taken the fd yet, so it is closed here.
        if (fd >= 0) ::close(fd);
        return fail(QStringLiteral("PipeWire: cannot make its thread"));
    }
    d->context = pw_context_new(pw_thread_loop_get_loop(d->loop), nullptr, 0);
    if (!d->context || pw_thread_loop_start(d->loop) < 0) {
        if (fd >= 0) ::close(fd);
        return fail(QStringLiteral("PipeWire: cannot start"));
    }
    // The loop thread is running now, so PipeWire is called under its lock. Each return below
    // unlocks first, because close() stops that thread, which must not be done with the lock held.
    pw_thread_loop_lock(d->loop);
    // The core owns the fd from here on, also when it fails.
    d->core = pw_context_connect_fd(d->context, fd, nullptr, 0);
    if (!d->core) {
        pw_thread_loop_unlock(d->loop);
        return fail(QStringLiteral("PipeWire: cannot connect to the desktop's stream (%1)").arg(strerror(errno)));
    }
    pw_core_add_listener(d->core, &d->coreListener, &kCoreEvents, d);
    d->stream = pw_stream_new(d->core, "kirune-shot screen",
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!d->stream) {
        pw_thread_loop_unlock(d->loop);
        return fail(QStringLiteral("PipeWire: cannot make a stream"));
    }
    // Attached before the stream connects, so that the first state and format callbacks are not
    // missed.
    pw_stream_add_listener(d->stream, &d->streamListener, &kStreamEvents, d);
    uint8_t buffer[2048];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    // DMA-BUF first where it is offered, shared memory as the fallback; a
    // format without a modifier makes a producer give plain memory.
    const spa_pod* params[2];
    uint32_t n = 0;
    if (options.dmaBuf) params[n++] = buildFormat(&b, true, options.maxFps);
    params[n++] = buildFormat(&b, false, options.maxFps);
    // Mapping by PipeWire is what fills the sd.data that picture() reads for shared memory.
    const int rc = pw_stream_connect(d->stream, PW_DIRECTION_INPUT, node,
                                     pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, n);
    pw_thread_loop_unlock(d->loop);
    if (rc < 0) return fail(QStringLiteral("PipeWire: cannot connect to the screen stream (%1)").arg(strerror(-rc)));
    return s;
}

// The first call returns a stored picture at once. Later calls wait briefly for a newer one and
// then repeat the last, since a still screen may send nothing. Only when there is no picture at
// all is the whole timeout used.
std::optional<QImage> PipeWireStream::nextFrame(int timeoutMs, QString* why) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    std::unique_lock l(d->mutex);
    const uint64_t start = d->serial;
    auto fresh = [&] { return d->serial > start || d->ended; };
    // The frames before the first call were all made after the stream was
    // asked for: the newest of them is fresh enough.
    if (d->handedOut || d->latest.isNull()) {
        // The short wait keeps to the caller's limit: with a timeout of 20 ms and settleMs at 50
        // it ends after 20.
        const auto settle = std::min(deadline, clock::now() + std::chrono::milliseconds(d->settleMs));
        d->changed.wait_until(l, settle, fresh);
        if (!d->ended && d->serial == start && d->latest.isNull()) d->changed.wait_until(l, deadline, fresh);
    }
    // The end takes precedence: a picture still stored is not returned.
    if (d->ended) {
        if (why) *why = d->endReason;
        return std::nullopt;
    }
    if (d->latest.isNull()) {
        if (why) *why = QStringLiteral("no frame from the screen stream within %1 ms").arg(timeoutMs);
        return std::nullopt;
    }
    d->handedOut = true;
    return d->latest;
}

// Returns the current state after a timeout too, so the caller compares serials to see what
// changed. With `cursor` false a pointer change does not end the wait but is still part of the
// result. Unlike nextFrame(), it hands over the last picture after the end as well.
PipeWireStream::State PipeWireStream::waitForChange(uint64_t frameSerial, uint64_t cursorSerial, bool cursor,
                                                   int timeoutMs) const {
    std::unique_lock l(d->mutex);
    d->changed.wait_for(l, std::chrono::milliseconds(std::max(0, timeoutMs)), [&] {
        return d->ended || d->serial > frameSerial || (cursor && d->cursorSerial > cursorSerial);
    });
    // Read under one lock, so picture, serial and time belong together. The QImage copy shares its
    // pixels, which stay as they are because onProcess() replaces `latest` instead of drawing into
    // it.
    return {d->latest, d->serial, d->latestNs, d->cursor, d->cursorSerial, d->cursorNs, d->ended, d->endReason};
}

// False until a format is settled, and again after a change to shared memory.
bool PipeWireStream::dmaBuf() const {
    std::lock_guard l(d->mutex);
    return d->dmaBuf;
}

// Empty until the first format is settled.
QSize PipeWireStream::size() const {
    std::lock_guard l(d->mutex);
    return d->size;
}

uint64_t PipeWireStream::frameCount() const {
    std::lock_guard l(d->mutex);
    return d->serial;
}

// May be called repeatedly and from several threads, but not from a PipeWire callback: it would
// wait for its own thread.
void PipeWireStream::close() {
    // Comes first so that waiting readers wake before the teardown; an earlier reason is kept.
    d->end(QStringLiteral("the screen stream was closed"));
    std::lock_guard l(d->closing);
    if (!d->loop) return;
    // Waits for the loop thread to finish, after which no callback runs and the handles can go
    // without the loop's lock. They go in reverse order of making, as each depends on the one made
    // before it.
    pw_thread_loop_stop(d->loop);
    if (d->stream) pw_stream_destroy(d->stream);
    if (d->core) pw_core_disconnect(d->core);
    if (d->context) pw_context_destroy(d->context);
    pw_thread_loop_destroy(d->loop);
    // Cleared so that the next call, such as the destructor's, returns at the check above.
    d->stream = nullptr;
    d->core = nullptr;
    d->context = nullptr;
    d->loop = nullptr;
}

}  // namespace platform::wayland
