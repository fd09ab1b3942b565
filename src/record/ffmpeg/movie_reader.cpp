/*
 * Reads a movie back into RGB pictures with their times in seconds, stopping at maxFrames. The
 * video stream's packets go to the decoder one by one, and the receive lambda collects whatever
 * frames come out; a last empty send brings out those still inside. A movie that cannot be opened
 * or decoded returns before opened is set.
 */
#include "record/ffmpeg/ffmpeg_movie.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace record {

DecodedMovie decodeMovie(const QString& path, int maxFrames) {
    DecodedMovie m;
    AVFormatContext* format = nullptr;
    // On failure avformat_open_input frees the context itself, so nothing is left to close.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return m;
    const int index = avformat_find_stream_info(format, nullptr) < 0
                          ? -1
                          : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&format);
        return m;
    }
    const AVStream* stream = format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* ctx = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!ctx || avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || avcodec_open2(ctx, decoder, nullptr) < 0) {
        avcodec_free_context(&ctx);
        avformat_close_input(&format);
        return m;
    }
    m.opened = true;
    m.codec = avcodec_get_name(stream->codecpar->codec_id);
    m.size = QSize(stream->codecpar->width, stream->codecpar->height);
    // Counted in time_base units: 180000 at 1/90000 gives 2 seconds.
    if (stream->duration != AV_NOPTS_VALUE) m.duration = stream->duration * av_q2d(stream->time_base);

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    int64_t first = AV_NOPTS_VALUE;
    // A packet may yield no frame or several, so this loops until the decoder wants more input,
    // ends or fails.
    const auto receive = [&] {
        while (int(m.frames.size()) < maxFrames && avcodec_receive_frame(ctx, frame) >= 0) {
            QImage out(frame->width, frame->height, QImage::Format_RGB32);
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr,
                                          nullptr);
            if (scaler && !out.isNull()) {
                // The track is tagged limited-range BT.709; decode it as such.
                const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
                // The 0 after the first table marks the source as limited range, the 1 after the
                // second makes the RGB full range.
                sws_setColorspaceDetails(scaler, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
                uint8_t* planes[1] = {out.bits()};
                const int strides[1] = {int(out.bytesPerLine())};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                const int64_t pts = frame->best_effort_timestamp;
                // Times count from the first frame kept: with a first pts of 3000, one at 6000 in
                // 1/90000 units lands at about 0.033 s.
                if (first == AV_NOPTS_VALUE) first = pts;
                m.frames.push_back(out);
                m.times.push_back((pts - first) * av_q2d(stream->time_base));
            }
            av_frame_unref(frame);
        }
    };
    while (int(m.frames.size()) < maxFrames && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(ctx, packet) >= 0) receive();
        av_packet_unref(packet);
    }
    // A null packet starts draining; without it, frames the decoder holds back for reordering or
    // threading would be lost.
    avcodec_send_packet(ctx, nullptr);
    receive();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return m;
}

}  // namespace record
