/*
 * Turns captured pictures into a fragmented MP4. Each append goes through encode, send, drain and
 * write; finish flushes the encoder and writes the trailer. A failure while writing ends in
 * keepWhatPlays, which cuts the file back to its whole fragments or removes it. Once closed_ is
 * set, append does nothing and finish reports false.
 */
#pragma once
// The movie writer behind record::MovieWriter, built into the separately
// loaded part with FFmpeg's muxer and libx264.
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "record/movie_engine.h"

namespace record {

class FfmpegMovieWriter final : public MovieWriter {
public:
    static std::variant<std::unique_ptr<MovieWriter>, MovieError> create(const QString& path, const EncoderSettings& settings);
    ~FfmpegMovieWriter() override;

    void append(const QImage& buffer, MediaTime time) override;
    void finish(std::optional<MediaTime> end, const std::function<void(bool)>& done) override;

    bool failed() const override { return status_ == Status::failed; }
    bool keptPart() const override { return kept_; }
    int writeError() const override { return writeError_; }
    void setFallbackFolder(const QString& folder) override { fallbackFolder_ = folder; }
    Status status() const override { return status_; }
    int64_t frames() const override { return frames_; }
    QSize size() const override { return settings_.size; }
    const QString& path() const override { return path_; }

private:
    struct Codec;
    FfmpegMovieWriter(QString path, EncoderSettings settings, std::unique_ptr<Codec> codec);
    bool start();
    bool encode(const QImage& buffer, int64_t pts);
    bool scale(const QImage& buffer, int source);
    bool send(int64_t pts);
    bool drain();
    // Writes the held packet, not the newest, because its duration is nextPts minus its own pts:
    // held at 0 with 3000 next, it lasts 3000 ticks.
    bool write(int64_t nextPts);
    void abandon();
    void keepWhatPlays();
    // Needs codec_'s descriptor still open, and may change path_ to the place of a new copy.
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
    // Starting at 0 forces the first frame to be a keyframe; with 2-second fragments that sets the
    // next at 180000.
    int64_t nextKeyTicks_ = 0;
    bool kept_ = false;
    int writeError_ = 0;
    QString fallbackFolder_;
};

DecodedMovie decodeMovie(const QString& path, int maxFrames);

}  // namespace record
