#pragma once
// How a movie's one H.264 track is encoded. One value feeds both the writer
// and the benchmark's command-line comparison, so the two cannot drift.
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace record {

struct EncoderSettings {
    QSize size;             // even, at least 2 × 2
    int64_t bitRate = 0;    // average, bits per second
    int frameRate = 30;     // expected from the source
    double fragmentSeconds = 2;
    // "superfast" measured best in bench/movie_writer.cpp: on screen content
    // it matches "veryfast" in luma PSNR at the same bit rate for about a
    // sixth less CPU, and leaves over a third of two cores free at
    // 1920 × 1080, 30 fps; "ultrafast" needs a quarter more bits.
    QString preset = "superfast";
    // A live source: no B-frames and no lookahead, so that no frame waits for
    // later ones. Frame threads rather than slices: same CPU time per frame,
    // better use of two cores, and append returns before the frame is done.
    QString x264Params = "bframes=0:rc-lookahead=0:sync-lookahead=0";

    // The track for a requested pixel size: sides rounded down to even (at
    // least 2), 4 bits per pixel per second but no less than 2 Mbit/s.
    static EncoderSettings forSize(int width, int height);

    // The same encoder for ffmpeg(1), reading raw BGRA frames from stdin.
    QStringList commandLine(const QString& outputPath) const;
};

}  // namespace record
