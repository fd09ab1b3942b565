#pragma once
// Reads a movie file back through libavformat and decodes every frame, so
// tests judge the file itself and not the writer's own counters.
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

struct MovieProbe {
    bool opened = false;
    QString container;      // demuxer name
    QString codec;
    QString pixelFormat;    // what players must support: yuv420p
    QString profile;
    QSize size;
    double duration = 0;        // seconds, the track's own
    double headerDuration = 0;  // seconds, the file's, as players show it
    double lastFrameAt = 0;     // seconds, presentation time of the last frame
    int decoded = 0;        // frames the decoder gave back without error
    std::vector<double> keyframes;  // presentation times, seconds
    // With `pictures`: every decoded 4:2:0 frame turned back into RGB by the
    // limited-range BT.709 matrix the track is tagged with, independently of
    // the writer's own conversion.
    std::vector<QImage> pictures;

    static MovieProbe of(const QString& path, bool pictures = false);
};
