/*
 * Opens a movie, copies what its headers claim into a MovieProbe, then reads and decodes the
 * packets to find out what is really in it. Packets give the keyframe times and the last
 * presentation time, while decoded frames give the count and, on request, the RGB pictures. Times
 * taken from packets are relative to the first packet.
 */
#include "movie_probe.h"

#include <QFile>
#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Converts by plain arithmetic, with one chroma sample serving a 2 × 2 block of pixels. A format
// other than planar 4:2:0 gives a null image, which the caller still stores.
QImage toRgb(const AVFrame& f) {
    QImage out(f.width, f.height, QImage::Format_RGB32);
    if (f.format != AV_PIX_FMT_YUV420P) return {};
    const auto clamp = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* Y = f.data[0] + ptrdiff_t(y) * f.linesize[0];
        const uint8_t* U = f.data[1] + ptrdiff_t(y / 2) * f.linesize[1];
        const uint8_t* V = f.data[2] + ptrdiff_t(y / 2) * f.linesize[2];
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < f.width; ++x) {
            // Limited range puts black at 16 and white at 235, so luma is stretched by 255/219 =
            // 1.164384, and chroma is centred on 128.
            const double l = 1.164384 * (Y[x] - 16), u = U[x / 2] - 128, v = V[x / 2] - 128;
            // Y 63, U 102, V 240 give l = 54.7, u = -26, v = 112 and so the red (255, 1, 0); the
            // clamp catches the 255.5 that rounds up to 256.
            row[x] = qRgb(clamp(l + 1.792741 * v), clamp(l - 0.213249 * u - 0.532909 * v), clamp(l + 2.112402 * u));
        }
    }
    return out;
}

}  // namespace

MovieProbe MovieProbe::of(const QString& path, bool pictures) {
    MovieProbe p;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return p;
    // Exactly one stream is demanded: a file with a second track comes back as a default probe
    // with opened false.
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1) {
        avformat_close_input(&format);
        return p;
    }
    const AVStream* stream = format->streams[0];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(ctx, stream->codecpar);
    p.opened = avcodec_open2(ctx, decoder, nullptr) >= 0;
    p.container = format->iformat->name;
    p.codec = avcodec_get_name(stream->codecpar->codec_id);
    if (format->duration != AV_NOPTS_VALUE) p.headerDuration = format->duration / double(AV_TIME_BASE);
    p.pixelFormat = av_get_pix_fmt_name(AVPixelFormat(stream->codecpar->format));
    if (const char* profile = avcodec_profile_name(stream->codecpar->codec_id, stream->codecpar->profile)) p.profile = profile;
    p.size = QSize(stream->codecpar->width, stream->codecpar->height);

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t first = AV_NOPTS_VALUE, last = 0;
    const auto receive = [&] {
        while (avcodec_receive_frame(ctx, frame) >= 0) {
            // A frame of a size other than the header's is not counted, so a wrong picture size
            // shows up as missing frames.
            if (frame->width == p.size.width() && frame->height == p.size.height()) ++p.decoded;
            if (pictures) p.pictures.push_back(toRgb(*frame));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (first == AV_NOPTS_VALUE) first = packet->pts;
        // Packets arrive in decoding order, which can differ from display order, so the latest
        // time is a maximum and not simply the last one read.
        last = std::max(last, packet->pts);
        if (packet->flags & AV_PKT_FLAG_KEY) p.keyframes.push_back((packet->pts - first) * av_q2d(stream->time_base));
        if (avcodec_send_packet(ctx, packet) >= 0) receive();
        av_packet_unref(packet);
    }
    // Without this flush the frames still inside the decoder would be missing from the count and
    // the pictures.
    avcodec_send_packet(ctx, nullptr);
    receive();
    if (first != AV_NOPTS_VALUE) p.lastFrameAt = (last - first) * av_q2d(stream->time_base);
    if (stream->duration != AV_NOPTS_VALUE) p.duration = stream->duration * av_q2d(stream->time_base);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return p;
}
