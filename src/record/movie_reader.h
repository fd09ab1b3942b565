#pragma once
// Reads a movie back through the demuxer and decoder every player uses, so
// a check judges the file on disk rather than the writer's own counters.
#include <QImage>
#include <QString>
#include <vector>

namespace record {

struct DecodedMovie {
    bool opened = false;
    QString codec;
    QSize size;
    double duration = 0;          // seconds, the track's own
    std::vector<QImage> frames;   // RGB32, in presentation order
    std::vector<double> times;    // seconds from the first frame
};

// Decodes at most `maxFrames` frames; none opened when the file is no movie.
DecodedMovie readMovie(const QString& path, int maxFrames = 10000);

}  // namespace record
