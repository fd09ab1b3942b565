#include "record/ffmpeg/ffmpeg_movie.h"

#include "record/pixel_convert.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace record {

namespace {

// 90 kHz holds every common frame period exactly and is what players expect.
constexpr int32_t trackScale = 90000;

MovieError errorOf(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return {code, QString::fromUtf8(text)};
}

// QImage's 32-bit formats are B, G, R, A in memory on little-endian hosts.
std::optional<AVPixelFormat> pixelFormatOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32: return AV_PIX_FMT_BGRA;
    default: return std::nullopt;
    }
}

// The file's descriptor behind the muxer: we open it ourselves, so that it
// is created new (never an existing file, never through a link), and can
// cut a failed movie back to what plays.
struct Output {
    int fd = -1;
    int error = 0;  // errno of the first failed write
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int writeOut(void* opaque, const uint8_t* buf, int size) {
#else
int writeOut(void* opaque, uint8_t* buf, int size) {
#endif
    auto* out = static_cast<Output*>(opaque);
    for (int left = size; left > 0;) {
        const ssize_t n = ::write(out->fd, buf, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (!out->error) out->error = errno;
            return AVERROR(errno);
        }
        buf += n;
        left -= int(n);
    }
    return size;
}

int64_t seekOut(void* opaque, int64_t offset, int whence) {
    auto* out = static_cast<Output*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(out->fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(out->fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

uint64_t bigEndian(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// The length of the file's whole fragments: the header boxes, then each
// fragment's moof and its mdat, both complete. 0 when not even the first
// fragment is whole.
int64_t playableLength(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    const int64_t size = st.st_size;
    int64_t at = 0, playable = 0;
    bool header = false, fragment = false;
    while (at + 8 <= size) {
        uint8_t head[16];
        if (::pread(fd, head, sizeof head, off_t(at)) < 8) break;
        int64_t length = int64_t(bigEndian(head, 4));
        if (length == 1) {
            if (at + 16 > size) break;
            length = int64_t(bigEndian(head + 8, 8));
        }
        if (length < 8 || at + length > size) break;  // cut short, or up to the end of the file
        const QByteArray type(reinterpret_cast<const char*>(head + 4), 4);
        if (type == "moov") header = true;
        else if (type == "moof") fragment = header;
        else if (type == "mdat" && fragment) playable = at + length, fragment = false;
        at += length;
    }
    return playable;
}

// Copies what `fd` holds into a new file at `path`.
bool copyInto(int fd, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int to = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (to < 0) return false;
    char buffer[256 * 1024];
    bool ok = true;
    for (off_t at = 0; ok;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n == 0) break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        Output out{to};
        ok = writeOut(&out, reinterpret_cast<uint8_t*>(buffer), int(n)) == int(n);
        at += n;
    }
    ok = ::fsync(to) == 0 && ok;
    ok = ::close(to) == 0 && ok;
    if (!ok) ::unlink(name.constData());
    return ok;
}

}  // namespace

struct FfmpegMovieWriter::Codec {
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // The newest packet waits until the next one (or the end time) gives its duration.
    AVPacket* held = nullptr;
    bool holding = false;
    bool firstFragmentOut = false;

    Output out;

    // Flushes what the muxer still buffers; false when anything failed to reach the file.
    bool flush() {
        if (!format || !format->pb) return out.error == 0;
        avio_flush(format->pb);
        return format->pb->error >= 0 && out.error == 0;
    }
    void closeOutput() {
        if (format && format->pb) {
            av_freep(&format->pb->buffer);
            avio_context_free(&format->pb);
        }
        if (out.fd >= 0) ::close(out.fd);
        out.fd = -1;
    }
    ~Codec() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_packet_free(&held);
        avcodec_free_context(&encoder);
        closeOutput();
        if (format) avformat_free_context(format);
    }
};

std::variant<std::unique_ptr<MovieWriter>, MovieError> FfmpegMovieWriter::create(const QString& path, const EncoderSettings& s) {
    // The application writes no log; the libraries' errors come back as values.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    const QByteArray file = QFile::encodeName(path);
    auto c = std::make_unique<Codec>();
    if (int rc = avformat_alloc_output_context2(&c->format, nullptr, "mp4", file.constData()); rc < 0) return errorOf(rc);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return errorOf(AVERROR_ENCODER_NOT_FOUND);
    c->encoder = avcodec_alloc_context3(h264);
    c->frame = av_frame_alloc();
    c->packet = av_packet_alloc();
    c->held = av_packet_alloc();
    if (!c->encoder || !c->frame || !c->packet || !c->held) return errorOf(AVERROR(ENOMEM));

    AVCodecContext* e = c->encoder;
    e->width = s.size.width();
    e->height = s.size.height();
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->time_base = {1, trackScale};
    e->framerate = {s.frameRate, 1};
    e->bit_rate = s.bitRate;
    e->max_b_frames = 0;
    // Keyframes are forced by time at each fragment start; this is only a backstop.
    e->gop_size = s.frameRate * 10;
    e->colorspace = AVCOL_SPC_BT709;
    e->color_primaries = AVCOL_PRI_BT709;
    e->color_trc = AVCOL_TRC_BT709;
    e->color_range = AVCOL_RANGE_MPEG;
    if (c->format->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", s.preset.toUtf8().constData(), 0);
    av_dict_set(&options, "x264-params", s.x264Params.toUtf8().constData(), 0);
    av_dict_set(&options, "forced-idr", "1", 0);
    const int opened = avcodec_open2(e, h264, &options);
    av_dict_free(&options);
    if (opened < 0) return errorOf(opened);

    AVStream* stream = avformat_new_stream(c->format, nullptr);
    if (!stream) return errorOf(AVERROR(ENOMEM));
    stream->time_base = e->time_base;
    if (int rc = avcodec_parameters_from_context(stream->codecpar, e); rc < 0) return errorOf(rc);

    c->frame->format = e->pix_fmt;
    c->frame->width = e->width;
    c->frame->height = e->height;
    if (int rc = av_frame_get_buffer(c->frame, 0); rc < 0) return errorOf(rc);

    // Last, so that every earlier failure leaves nothing on disk. A new file
    // only: never truncate someone else's, never follow a link to elsewhere.
    // Read too: a failed movie is cut back by what it holds.
    c->out.fd = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (c->out.fd < 0) return errorOf(AVERROR(errno));
    constexpr int ioSize = 64 * 1024;
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(ioSize));
    c->format->pb = ioBuffer ? avio_alloc_context(ioBuffer, ioSize, 1, &c->out, nullptr, writeOut, seekOut) : nullptr;
    if (!c->format->pb) {
        av_free(ioBuffer);
        ::unlink(file.constData());
        return errorOf(AVERROR(ENOMEM));
    }
    c->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return std::unique_ptr<MovieWriter>(new FfmpegMovieWriter(path, s, std::move(c)));
}

FfmpegMovieWriter::FfmpegMovieWriter(QString path, EncoderSettings settings, std::unique_ptr<Codec> codec)
    : path_(std::move(path)), settings_(std::move(settings)), codec_(std::move(codec)) {}

FfmpegMovieWriter::~FfmpegMovieWriter() {
    if (!closed_) abandon();
    codec_.reset();
    // The encoder's threads leave tens of MB free in their arenas; a
    // recording is over, so they go back now.
    malloc_trim(0);
}

bool FfmpegMovieWriter::start() {
    AVDictionary* options = nullptr;
    // Fragments that each begin with a keyframe, written as the movie goes.
    av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    // Keyframes come every fragmentSeconds; the fragment after the lone first
    // picture is one frame short of that, so the muxer's minimum is set lower.
    av_dict_set_int(&options, "min_frag_duration", int64_t(settings_.fragmentSeconds * 1e6 / 2), 0);
    // Each finished fragment goes to disk at once instead of waiting in the I/O buffer.
    codec_->format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    const int rc = avformat_write_header(codec_->format, &options);
    av_dict_free(&options);
    return rc >= 0;
}

void FfmpegMovieWriter::append(const QImage& buffer, MediaTime time) {
    if (closed_ || status_ != Status::writing || !time.valid()) return;
    if (!started_) {
        if (!start()) {
            status_ = Status::failed;
            return keepWhatPlays();
        }
        startTime_ = time;
        started_ = true;
    }
    if (lastTime_.valid() && time <= lastTime_) return;
    const int64_t pts = ticksBetween(startTime_, time, trackScale);
    // Before the movie's start, or closer to the last frame than the track can tell apart.
    if (pts < 0 || (frames_ > 0 && pts <= lastTicks_)) return;
    const bool encoded = encode(buffer, pts);
    if (status_ == Status::failed) return keepWhatPlays();
    if (!encoded) return;
    ++frames_;
    lastTime_ = time;
    lastTicks_ = pts;
}

bool FfmpegMovieWriter::encode(const QImage& buffer, int64_t pts) {
    const auto source = pixelFormatOf(buffer.format());
    if (!source || buffer.isNull()) return false;
    Codec& c = *codec_;
    if (av_frame_make_writable(c.frame) < 0) return false;
    if (buffer.size() == settings_.size && *source == AV_PIX_FMT_BGRA) {
        bgraToI420(buffer.constBits(), int(buffer.bytesPerLine()), buffer.width(), buffer.height(),
                   {c.frame->data[0], c.frame->data[1], c.frame->data[2], c.frame->linesize[0], c.frame->linesize[1],
                    c.frame->linesize[2]});
    } else if (!scale(buffer, *source)) {
        return false;
    }
    // EAGAIN: the encoder is not ready and the frame would have to wait; any
    // other error refuses this frame alone.
    if (!send(pts)) return false;
    if (!drain()) status_ = Status::failed;
    return true;
}

// Frames of another size than the track's go through the scaler.
bool FfmpegMovieWriter::scale(const QImage& buffer, int source) {
    Codec& c = *codec_;
    SwsContext* scaler = sws_getCachedContext(c.scaler, buffer.width(), buffer.height(), AVPixelFormat(source),
                                              c.frame->width, c.frame->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                              nullptr, nullptr, nullptr);
    if (!scaler) return false;
    if (scaler != c.scaler) {
        // Full-range RGB to limited-range BT.709, as the track is tagged.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        c.scaler = scaler;
    }
    const uint8_t* planes[1] = {buffer.constBits()};
    const int strides[1] = {int(buffer.bytesPerLine())};
    sws_scale(scaler, planes, strides, 0, buffer.height(), c.frame->data, c.frame->linesize);
    return true;
}

bool FfmpegMovieWriter::send(int64_t pts) {
    Codec& c = *codec_;
    c.frame->pts = pts;
    const bool key = pts >= nextKeyTicks_;
    c.frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(c.encoder, c.frame) < 0) return false;
    if (key) nextKeyTicks_ = pts + int64_t(settings_.fragmentSeconds * trackScale);
    return true;
}

bool FfmpegMovieWriter::drain() {
    Codec& c = *codec_;
    for (;;) {
        const int rc = avcodec_receive_packet(c.encoder, c.packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0 || !write(c.packet->pts)) return false;
        av_packet_move_ref(c.held, c.packet);
        c.holding = true;
    }
}

bool FfmpegMovieWriter::write(int64_t nextPts) {
    Codec& c = *codec_;
    if (!c.holding) return true;
    c.holding = false;
    c.held->duration = nextPts - c.held->pts;
    c.held->stream_index = 0;
    av_packet_rescale_ts(c.held, c.encoder->time_base, c.format->streams[0]->time_base);
    if (av_interleaved_write_frame(c.format, c.held) < 0 || c.format->pb->error < 0) return false;
    // The first picture goes out as a fragment of its own at once, so a
    // recording killed in its first two seconds still leaves a movie that
    // plays; the fragments after it follow the keyframes every 2 s.
    if (!c.firstFragmentOut) {
        c.firstFragmentOut = true;
        if (av_write_frame(c.format, nullptr) < 0 || c.format->pb->error < 0) return false;
    }
    return true;
}

void FfmpegMovieWriter::finish(std::optional<MediaTime> end, const std::function<void(bool)>& done) {
    if (closed_) {
        if (done) done(false);
        return;
    }
    if (!started_ || frames_ == 0 || status_ != Status::writing) {
        abandon();
        if (done) done(false);
        return;
    }
    closed_ = true;
    MediaTime endTime = lastTime_ + MediaTime::make(1, settings_.frameRate);
    if (end && end->valid()) endTime = MediaTime::maximum(*end, endTime);
    const int64_t endTicks = ticksBetween(startTime_, endTime, trackScale);
    Codec& c = *codec_;
    // The last sample's own duration already reaches the end, but some
    // demuxers take the previous frame period instead; showing the last
    // picture once more just before the end makes every player agree.
    const int64_t period = trackScale / settings_.frameRate;
    bool ok = endTicks - lastTicks_ <= period || (send(endTicks - period) && drain());
    ok = ok && avcodec_send_frame(c.encoder, nullptr) >= 0 && drain() && write(endTicks) &&
              av_write_trailer(c.format) >= 0 && c.flush() && ::fsync(c.out.fd) == 0;
    if (!ok) {
        status_ = Status::failed;
        closed_ = false;
        keepWhatPlays();
        if (done) done(false);
        return;
    }
    ok = stillThere();
    codec_->closeOutput();
    codec_.reset();
    status_ = ok ? Status::completed : Status::failed;
    if (done) done(ok);
}

void FfmpegMovieWriter::keepWhatPlays() {
    if (closed_ || !codec_) return;
    closed_ = true;
    Codec& c = *codec_;
    c.flush();
    if (!writeError_) writeError_ = c.out.error;
    // The fragments before the failure are whole and play; the one being
    // written is cut off, and goes.
    const int64_t playable = frames_ > 0 ? playableLength(c.out.fd) : 0;
    kept_ = playable > 0 && ::ftruncate(c.out.fd, off_t(playable)) == 0 && stillThere();
    c.closeOutput();
    codec_.reset();
    if (!kept_) QFile::remove(path_);
}

bool FfmpegMovieWriter::stillThere() {
    // The folder may have been removed (or the file moved) while recording:
    // the movie then lives only in our descriptor, and is put back in the
    // folder made again, else in the fallback folder.
    const int fd = codec_->out.fd;
    struct stat open {}, named {};
    const QByteArray name = QFile::encodeName(path_);
    if (::fstat(fd, &open) == 0 && ::lstat(name.constData(), &named) == 0 && open.st_dev == named.st_dev &&
        open.st_ino == named.st_ino)
        return true;
    const QFileInfo info(path_);
    QStringList folders{info.path()};
    if (!fallbackFolder_.isEmpty() && QDir::cleanPath(fallbackFolder_) != QDir::cleanPath(info.path()))
        folders << fallbackFolder_;
    for (const QString& folder : folders) {
        if (!QDir().mkpath(folder)) continue;
        const QString base = QDir(folder).filePath(info.completeBaseName());
        for (int n = 1; n < 100; ++n) {
            const QString path = n == 1 ? base + ".mp4" : base + " " + QString::number(n) + ".mp4";
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) continue;
            if (!copyInto(fd, path)) break;
            path_ = path;
            return true;
        }
    }
    return false;
}

void FfmpegMovieWriter::abandon() {
    closed_ = true;
    codec_.reset();
    if (status_ == Status::writing) status_ = Status::cancelled;
    if (!kept_) QFile::remove(path_);
}

}  // namespace record

extern "C" __attribute__((visibility("default"))) const record::MovieEngineTable* kirune_movie_engine() {
    static const record::MovieEngineTable table{.create = record::FfmpegMovieWriter::create, .read = record::decodeMovie};
    return &table;
}
