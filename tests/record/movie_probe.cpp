#include "movie_probe.h"

#include <QFile>
#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

MovieProbe MovieProbe::of(const QString& path) {
    MovieProbe p;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return p;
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
            if (frame->width == p.size.width() && frame->height == p.size.height()) ++p.decoded;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (first == AV_NOPTS_VALUE) first = packet->pts;
        last = std::max(last, packet->pts);
        if (packet->flags & AV_PKT_FLAG_KEY) p.keyframes.push_back((packet->pts - first) * av_q2d(stream->time_base));
        if (avcodec_send_packet(ctx, packet) >= 0) receive();
        av_packet_unref(packet);
    }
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
