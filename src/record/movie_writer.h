#pragma once
// Writes captured screen frames into one MP4 file with a single H.264 track.
// The file is fragmented every 2 s, so what was written stays playable if the
// process dies. When writing fails part way (the disk is full), the file is
// cut back to its last whole fragment and kept (keptPart()) when one was
// written; otherwise a movie that is not completed is removed again. When the
// file's folder disappears while recording, the movie is written out again
// into the folder made anew, else into the fallback folder (path() says where).
// append and finish run on one serial queue, never concurrently.
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "record/encoder_settings.h"
#include "record/media_time.h"

namespace record {

// The encoding library's own error, passed on unchanged.
struct MovieError {
    int code = 0;  // AVERROR value
    QString message;
};

class MovieWriter {
public:
    enum class Status { writing = 1, completed = 2, failed = 3, cancelled = 4 };

    // Creates the file at `path` (which must not exist yet) for a track of
    // `width` × `height` rounded down to even.
    static std::variant<std::unique_ptr<MovieWriter>, MovieError> create(const QString& path, int width, int height);
    static std::variant<std::unique_ptr<MovieWriter>, MovieError> create(const QString& path, const EncoderSettings& settings);
    // An unfinished writer cancels: its file is removed.
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // The pixel size to capture at for `width` × `height`: never enlarged,
    // long side at most 4096, short side at most 2304, both even.
    static QSize fit(int width, int height);

    // Offers one 32-bit BGRA frame (QImage::Format_ARGB32, _Premultiplied or
    // RGB32) at the track's size; other sizes are scaled. Dropped silently
    // before a failed start, after a failure, when not strictly later than
    // the last accepted frame (or within the track's 1/90000 s of it), or
    // when refused.
    void append(const QImage& buffer, MediaTime time);
    // Closes the file; the movie lasts until `end` when that is later than one
    // frame period after the last frame. `done(true)` exactly when a complete
    // file now exists; called once, before finish returns.
    void finish(std::optional<MediaTime> end, const std::function<void(bool)>& done);

    bool failed() const { return status_ == Status::failed; }
    // Failed, but the whole fragments written before the failure stay in the file.
    bool keptPart() const { return kept_; }
    // errno of the write that failed (ENOSPC for a full disk); 0 without one.
    int writeError() const { return writeError_; }
    // Where the movie goes when its own folder is gone and cannot be made again.
    void setFallbackFolder(const QString& folder) { fallbackFolder_ = folder; }
    Status status() const { return status_; }
    int64_t frames() const { return frames_; }
    QSize size() const { return settings_.size; }
    const QString& path() const { return path_; }

private:
    struct Codec;
    MovieWriter(QString path, EncoderSettings settings, std::unique_ptr<Codec> codec);
    bool start();
    bool encode(const QImage& buffer, int64_t pts);
    bool scale(const QImage& buffer, int source);
    bool send(int64_t pts);
    bool drain();
    bool write(int64_t nextPts);
    void abandon();
    void keepWhatPlays();
    bool stillThere();

    QString path_;
    EncoderSettings settings_;
    std::unique_ptr<Codec> codec_;
    Status status_ = Status::writing;
    bool started_ = false;
    bool closed_ = false;
    int64_t frames_ = 0;
    MediaTime startTime_;
    MediaTime lastTime_;
    int64_t lastTicks_ = 0;
    int64_t nextKeyTicks_ = 0;
    bool kept_ = false;
    int writeError_ = 0;
    QString fallbackFolder_;
};

}  // namespace record
