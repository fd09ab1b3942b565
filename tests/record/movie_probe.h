#pragma once
// Reads a movie file back through libavformat and decodes every frame, so
// tests judge the file itself and not the writer's own counters.
#include <QSize>
#include <QString>
#include <vector>

struct MovieProbe {
    bool opened = false;
    QString container;      // demuxer name
    QString codec;
    QSize size;
    double duration = 0;    // seconds, from the end of the last sample
    double headerDuration = 0;  // seconds, as players show it before reading the samples
    int decoded = 0;        // frames the decoder gave back without error
    std::vector<double> keyframes;  // presentation times, seconds

    static MovieProbe of(const QString& path);
};
