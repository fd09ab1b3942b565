/*
 * Decodes the first stream of a movie with libavcodec, converts each frame to RGB with swscale and
 * hands it to the caller's function before decoding the next. Packets are read in file order, and
 * one lambda takes out whatever frames are ready, both after each packet and once more at the end.
 */
#include "movie_frames.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

bool eachMovieFrame(const QString& path, const std::function<void(const QImage& rgb, double seconds)>& visit) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < 1) {
        avformat_close_input(&format);
        return false;
    }
    const AVStream* stream = format->streams[0];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(ctx, stream->codecpar);
    // Without a decoder for the codec this fails too; the read loop is then skipped and the
    // cleanup below still runs.
    bool ok = avcodec_open2(ctx, decoder, nullptr) >= 0;
    SwsContext* sws = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t first = AV_NOPTS_VALUE;
    const auto receive = [&] {
        // One packet may yield no frame or several, so this runs until the decoder wants more
        // input or is drained.
        while (avcodec_receive_frame(ctx, frame) >= 0) {
            // swscale's vector code writes whole blocks: rows padded to 64 pixels, cut after.
            QImage rgb((frame->width + 63) / 64 * 64, frame->height, QImage::Format_RGB32);
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            // As the track is tagged (ours: limited-range BT.709); an untagged one has swscale's
            // default, BT.601, the matrix it was most likely converted with.
            const int space = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_ITU601 : int(frame->colorspace);
            const int full = frame->color_range == AVCOL_RANGE_JPEG;
            sws_setColorspaceDetails(sws, sws_getCoefficients(space), full, sws_getCoefficients(SWS_CS_ITU709), 1, 0,
                                     1 << 16, 1 << 16);
            uint8_t* planes[1] = {rgb.bits()};
            const int strides[1] = {int(rgb.bytesPerLine())};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
            const int64_t pts = frame->best_effort_timestamp;
            // Times count from the first frame: at a time base of 1/90000, stamps 3000 and 6000
            // give 0 and 0.033 seconds.
            if (first == AV_NOPTS_VALUE) first = pts;
            visit(rgb.width() == frame->width ? rgb : rgb.copy(0, 0, frame->width, frame->height),
                  (pts - first) * av_q2d(stream->time_base));
            av_frame_unref(frame);
        }
    };
    while (ok && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == 0 && avcodec_send_packet(ctx, packet) >= 0) receive();
        av_packet_unref(packet);
    }
    // A null packet starts draining; without it, frames the decoder still holds back for
    // reordering would be lost.
    avcodec_send_packet(ctx, nullptr);
    receive();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return ok;
}
