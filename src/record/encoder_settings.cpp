/*
 * Turns a requested pixel size into encoder settings and renders such settings as ffmpeg
 * arguments, so size, bit rate, preset and fragment length come from the same fields in both uses.
 */
#include "record/encoder_settings.h"

#include <algorithm>

namespace record {

namespace {
// Clearing the lowest bit turns 1081 into 1080; 1, 0 and negative sides end up as 2. The 4:2:0
// chroma planes need even sides.
int evenAtLeastTwo(int side) { return std::max(2, side & ~1); }
}  // namespace

EncoderSettings EncoderSettings::forSize(int width, int height) {
    EncoderSettings s;
    s.size = QSize(evenAtLeastTwo(width), evenAtLeastTwo(height));
    // Widened to 64 bits before multiplying. 1920 × 1080 gives 8,294,400; 640 × 480 gives
    // 1,228,800 and is raised to the floor.
    s.bitRate = std::max<int64_t>(2'000'000, int64_t(4) * s.size.width() * s.size.height());
    return s;
}

QStringList EncoderSettings::commandLine(const QString& outputPath) const {
    const QString sz = QString("%1x%2").arg(size.width()).arg(size.height());
    const QString fragUs = QString::number(qint64(fragmentSeconds * 1e6));
    return {"-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pix_fmt", "bgra", "-s", sz, "-framerate", QString::number(frameRate), "-i", "-",
            "-vf", "scale=out_color_matrix=bt709:out_range=tv:flags=fast_bilinear,format=yuv420p",
            "-c:v", "libx264", "-preset", preset, "-x264-params", x264Params, "-b:v", QString::number(bitRate),
            "-g", QString::number(frameRate * 10), "-forced-idr", "1",
            "-force_key_frames", QString("expr:gte(t,n_forced*%1)").arg(fragmentSeconds),
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
            "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-min_frag_duration", fragUs,
            "-f", "mp4", outputPath};
}

}  // namespace record
