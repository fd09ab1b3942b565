#pragma once
// Writes captured screen frames into one MP4 file with a single H.264 track.
// The file is fragmented every 2 s, so what was written stays playable if the
// process dies. When writing fails part way (the disk is full), the file is
// cut back to its last whole fragment and kept (keptPart()) when one was
// written; otherwise a movie that is not completed is removed again. When the
// file's folder disappears while recording, the movie is written out again
// into the folder made anew, else into the fallback folder (path() says where).
// append and finish run on one serial queue, never concurrently. The encoder
// itself is a separately loaded part (platform/module.h), loaded by the
// first create.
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
    // Loads the encoder's part ahead of the first create (which otherwise
    // loads it): it blocks for tens of ms, so off the main thread.
    static void preload();
    // An unfinished writer cancels: its file is removed.
    virtual ~MovieWriter() = default;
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
    virtual void append(const QImage& buffer, MediaTime time) = 0;
    // Closes the file; the movie lasts until `end` when that is later than one
    // frame period after the last frame. `done(true)` exactly when a complete
    // file now exists; called once, before finish returns.
    virtual void finish(std::optional<MediaTime> end, const std::function<void(bool)>& done) = 0;

    virtual bool failed() const = 0;
    // Failed, but the whole fragments written before the failure stay in the file.
    virtual bool keptPart() const = 0;
    // errno of the write that failed (ENOSPC for a full disk); 0 without one.
    virtual int writeError() const = 0;
    // Where the movie goes when its own folder is gone and cannot be made again.
    virtual void setFallbackFolder(const QString& folder) = 0;
    virtual Status status() const = 0;
    virtual int64_t frames() const = 0;
    virtual QSize size() const = 0;
    virtual const QString& path() const = 0;

protected:
    MovieWriter() = default;
};

}  // namespace record
