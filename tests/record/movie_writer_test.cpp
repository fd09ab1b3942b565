/*
 * Drives a movie writer through creation, appended frames and finish, and judges the resulting
 * files by reading them back with MovieProbe. The fixture supplies a temporary folder, a make()
 * that turns a failed creation into a test failure and a null pointer, and a finish() that folds
 * the callback into a number. Appended times are rationals on any clock, while the movie's own
 * time starts at its first accepted frame. The last test looks at the encoder settings alone and
 * writes no file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "movie_probe.h"
#include "record/movie_writer.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

// A screen-like frame: a flat background with a block that moves per frame.
QImage frame(QSize size, int i) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(QColor(236, 236, 236));
    QPainter p(&img);
    // The block moves 7 pixels per frame and wraps at the width. The max keeps the modulus from
    // being zero, and the + 1 keeps the block at least one pixel wide and high: at 2 × 2 it is 1 ×
    // 1.
    p.fillRect(QRect((i * 7) % std::max(1, size.width()), size.height() / 3, size.width() / 5 + 1, size.height() / 4 + 1),
               QColor(40, 90, 200));
    return img;
}

// The track and the file agree on the length, and a picture is shown until
// its last frame period even by a player that ignores the last sample's duration.
void expectLasts(const MovieProbe& movie, double seconds, double tolerance) {
    EXPECT_NEAR(movie.duration, seconds, tolerance);
    EXPECT_NEAR(movie.headerDuration, seconds, tolerance);
    // For a movie of 2.0 s the last picture has to start at about 1.967 s.
    EXPECT_NEAR(movie.lastFrameAt, seconds - 1.0 / 30, tolerance);
}

record::MediaTime at(int64_t value, int32_t scale) { return record::MediaTime::make(value, scale); }

class MovieWriterTest : public ::testing::Test {
protected:
    // The folder goes with the fixture, after the writers local to a test body have been
    // destroyed.
    QTemporaryDir dir;
    QString path(const QString& name = "movie.mp4") const { return dir.filePath(name); }

    std::unique_ptr<record::MovieWriter> make(int width, int height, const QString& name = "movie.mp4") {
        auto made = record::MovieWriter::create(path(name), width, height);
        if (auto* error = std::get_if<record::MovieError>(&made)) ADD_FAILURE() << error->message.toStdString();
        // Alternative 0 is the writer, 1 the error. Callers have to check for null before they use
        // the result.
        return made.index() == 0 ? std::move(std::get<0>(made)) : nullptr;
    }

    // finish() and what it reported; -1 when done was never called.
    static int finish(record::MovieWriter& w, std::optional<record::MediaTime> end) {
        int result = -1, calls = 0;
        // The lambda refers to locals of this function and the count is checked straight after, so
        // the callback has to run before finish() returns.
        w.finish(end, [&](bool ok) { result = ok, ++calls; });
        EXPECT_EQ(calls, 1);
        return result;
    }
};

TEST_F(MovieWriterTest, OddSizeGivesEvenTrackAndEndTimeExtendsTheMovie) {
    auto w = make(641, 361);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->size(), QSize(640, 360));
    // The clock starts at 1000/30, not zero, and the 45 frames cover 1.5 s. The end time 1060/30
    // then makes the movie 60/30 = 2.0 s long.
    for (int i = 0; i < 45; ++i) w->append(frame({640, 360}, i), at(1000 + i, 30));
    EXPECT_EQ(w->frames(), 45);
    EXPECT_EQ(finish(*w, at(1060, 30)), 1);
    EXPECT_EQ(w->status(), record::MovieWriter::Status::completed);

    const auto movie = MovieProbe::of(path());
    ASSERT_TRUE(movie.opened);
    EXPECT_EQ(movie.container.contains("mp4"), true) << movie.container.toStdString();
    EXPECT_EQ(movie.codec, "h264");
    EXPECT_EQ(movie.pixelFormat, "yuv420p");
    EXPECT_TRUE(movie.profile == "High" || movie.profile == "Main") << movie.profile.toStdString();
    EXPECT_EQ(movie.size, QSize(640, 360));
    // The count may exceed 45: the last appended frame is at 44/30 = 1.467 s, but a picture has to
    // start near 1.967 s, so the writer adds to what it was given.
    EXPECT_GE(movie.decoded, 45);
    expectLasts(movie, 2.0, 0.05);
}

TEST_F(MovieWriterTest, WithoutEndTimeTheMovieLastsOneFramePastTheLast) {
    auto w = make(320, 240);
    ASSERT_TRUE(w);
    for (int i = 0; i < 30; ++i) w->append(frame(w->size(), i), at(i, 30));
    EXPECT_EQ(finish(*w, std::nullopt), 1);
    const auto movie = MovieProbe::of(path());
    EXPECT_EQ(movie.decoded, 30);
    // The last frame starts at 29/30 and gets one frame period of 1/30, which makes 1.0 s.
    expectLasts(movie, 1.0, 0.01);
}

TEST_F(MovieWriterTest, EndTimeBeforeTheLastFrameIsIgnored) {
    auto w = make(320, 240);
    ASSERT_TRUE(w);
    for (int i = 0; i < 30; ++i) w->append(frame(w->size(), i), at(i, 30));
    // 10/30 lies before the last frame at 29/30. Were it obeyed, the movie would end after a third
    // of a second.
    EXPECT_EQ(finish(*w, at(10, 30)), 1);
    expectLasts(MovieProbe::of(path()), 1.0, 0.01);
}

TEST_F(MovieWriterTest, OnlyStrictlyLaterFramesAreCounted) {
    auto w = make(320, 240);
    ASSERT_TRUE(w);
    const QImage img = frame(w->size(), 0);
    struct Offer {
        record::MediaTime time;
        QImage buffer;
        int64_t framesAfter;
    };
    // The rows share one writer, so their order matters: each time is judged against the last
    // accepted one. 66'667'667 ns is 6000.09 track ticks and rounds to 6000, the same tick as
    // 2/30, while 6001 is a new one. The refused rows at 4/30 and 5/30 do not stop the last row
    // from being counted.
    const Offer offers[] = {
        {at(1, 30), img, 1},
        {at(2, 30), img, 2},
        {at(2, 30), img, 2},                                         // equal
        {at(1, 30), img, 2},                                         // earlier
        {at(120, 1800), img, 2},                                     // equal in another timescale
        {record::MediaTime::fromNanoseconds(66'667'667), img, 2},            // 1 µs later: below the track's 1/90000 s
        {at(6001, 90000), img, 3},                                   // one track tick later
        {at(4, 30), QImage(), 3},                                    // no pixels: refused
        {at(5, 30), img.convertToFormat(QImage::Format_RGB888), 3},  // not 32-bit BGRA: refused
        {record::MediaTime::invalid(), img, 3},
        {at(6, 30), img, 4},
    };
    for (const auto& o : offers) {
        w->append(o.buffer, o.time);
        EXPECT_EQ(w->frames(), o.framesAfter) << o.time.value << "/" << o.time.timescale;
    }
    EXPECT_EQ(finish(*w, std::nullopt), 1);
    const auto movie = MovieProbe::of(path());
    EXPECT_EQ(movie.decoded, 4);
    expectLasts(movie, 6.0 / 30, 0.002);  // from 1/30 to 7/30
}

TEST_F(MovieWriterTest, WriterWithoutFramesReportsFalseAndLeavesNoFile) {
    auto w = make(640, 360);
    ASSERT_TRUE(w);
    // Result 0 means that the callback reported false. Having had no frames is not an error, so
    // failed() stays false even though no movie results.
    EXPECT_EQ(finish(*w, at(60, 30)), 0);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(w->failed());
    EXPECT_EQ(finish(*w, std::nullopt), 0);  // a second finish only reports
}

TEST_F(MovieWriterTest, AbandonedWriterRemovesItsFile) {
    {
        auto w = make(320, 240);
        ASSERT_TRUE(w);
        for (int i = 0; i < 5; ++i) w->append(frame(w->size(), i), at(i, 30));
        // Shows that the file is there during the writing; otherwise its absence after the block
        // would prove nothing. Leaving the block destroys the writer without a finish().
        EXPECT_TRUE(QFile::exists(path()));
    }
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(MovieWriterTest, CreationFailsWithTheLibraryErrorAndTouchesNothing) {
    QFile existing(path("taken.mp4"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    struct Case {
        QString path;
        int code;
    };
    // A link under the movie's name is never followed, wherever it leads.
    QDir().mkpath(dir.filePath("outside"));
    // Opening through this link would create new.mp4 in the other folder, which the emptiness
    // check at the end would notice. The second link leads to the file whose content is compared.
    ASSERT_TRUE(QFile::link(dir.filePath("outside/new.mp4"), path("dangling.mp4")));
    ASSERT_TRUE(QFile::link(path("taken.mp4"), path("to a file.mp4")));
    // FFmpeg reports system errors as negated errno values, which AVERROR builds. A missing parent
    // folder has to be reported and not created.
    const Case cases[] = {
        {dir.filePath("missing/folder/movie.mp4"), AVERROR(ENOENT)},
        {path("taken.mp4"), AVERROR(EEXIST)},
        {path("dangling.mp4"), AVERROR(EEXIST)},
        {path("to a file.mp4"), AVERROR(EEXIST)},
    };
    for (const auto& c : cases) {
        auto made = record::MovieWriter::create(c.path, 640, 360);
        ASSERT_EQ(made.index(), 1u) << c.path.toStdString();
        EXPECT_EQ(std::get<record::MovieError>(made).code, c.code);
        EXPECT_FALSE(std::get<record::MovieError>(made).message.isEmpty());
    }
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "keep me");
    EXPECT_FALSE(QDir(dir.filePath("missing")).exists());
    EXPECT_TRUE(QDir(dir.filePath("outside")).isEmpty());
}

TEST_F(MovieWriterTest, FitKeepsAspectWithinLimitsAndEvenSides) {
    struct Case {
        QSize in, out;
    };
    // 5120 × 2880 shrinks by 0.8 to a width of 4096. 2000 × 6000 shrinks to a height of 4096,
    // where the width of 1365.3 goes down to the even 1364. A side of 1 rounds down to 0, so
    // callers can get an empty size.
    const Case cases[] = {
        {{3000, 2000}, {3000, 2000}}, {{5120, 2880}, {4096, 2304}}, {{1001, 601}, {1000, 600}},
        {{1, 1}, {0, 0}},             {{2000, 6000}, {1364, 4096}}, {{8192, 2000}, {4096, 1000}},
        {{0, 0}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(record::MovieWriter::fit(c.in.width(), c.in.height()), c.out) << c.in.width() << "x" << c.in.height();
}

TEST_F(MovieWriterTest, TinyFitStillWritesAPlayableTwoByTwoMovie) {
    // fit() answers 0 × 0 here; it is the creation of the writer that raises both sides to 2.
    const QSize fitted = record::MovieWriter::fit(1, 1);
    auto w = make(fitted.width(), fitted.height());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->size(), QSize(2, 2));
    for (int i = 0; i < 3; ++i) w->append(frame({2, 2}, i), at(i, 30));
    EXPECT_EQ(finish(*w, std::nullopt), 1);
    const auto movie = MovieProbe::of(path());
    EXPECT_EQ(movie.size, QSize(2, 2));
    EXPECT_EQ(movie.decoded, 3);
}

TEST_F(MovieWriterTest, FramesOfAnotherSizeAreScaledToTheTrack) {
    auto w = make(320, 240);
    ASSERT_TRUE(w);
    // An odd-sized frame that is larger than the track, followed by one that fits exactly: both
    // have to end up in the same movie.
    w->append(frame({641, 479}, 0), at(0, 30));
    w->append(frame({320, 240}, 1), at(1, 30));
    EXPECT_EQ(finish(*w, std::nullopt), 1);
    EXPECT_EQ(MovieProbe::of(path()).decoded, 2);
}

// Four blocks of primaries and a secondary: a swap of U and V, or of red and
// blue in the input, moves every one of them far off.
TEST_F(MovieWriterTest, DecodedFramesShowTheSourceColours) {
    const QColor blocks[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(30, 60, 220), QColor(240, 210, 20)};
    const auto picture = [&](QSize size) {
        QImage img(size, QImage::Format_RGB32);
        QPainter p(&img);
        // i % 2 picks the column and i / 2 the row, so the four colours fill the quarters from top
        // left to bottom right.
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRect(i % 2 * size.width() / 2, i / 2 * size.height() / 2, size.width() / 2, size.height() / 2),
                       blocks[i]);
        return img;
    };
    // The track's own size takes our conversion, another size the scaler.
    for (QSize source : {QSize(320, 240), QSize(480, 360)}) {
        SCOPED_TRACE(source.width());
        auto w = make(320, 240, QString("colours %1.mp4").arg(source.width()));
        ASSERT_TRUE(w);
        for (int i = 0; i < 3; ++i) w->append(picture(source), at(i, 30));
        ASSERT_EQ(finish(*w, std::nullopt), 1);
        const auto movie = MovieProbe::of(path(QString("colours %1.mp4").arg(source.width())), true);
        ASSERT_EQ(movie.pictures.size(), 3u);
        const QImage& back = movie.pictures.back();
        ASSERT_EQ(back.size(), QSize(320, 240));
        for (int i = 0; i < 4; ++i) {
            // Samples the centre of each quarter; block 3 is read at (240, 180). There, neither
            // shared chroma nor scaling mixes in a neighbouring colour.
            const QColor got = back.pixelColor(80 + i % 2 * 160, 60 + i / 2 * 120);
            SCOPED_TRACE(blocks[i].name().toStdString() + " came back as " + got.name().toStdString());
            // Encoding is lossy and both conversions round, so the channels need some slack;
            // swapped channels would miss by far more than 12.
            EXPECT_NEAR(got.red(), blocks[i].red(), 12);
            EXPECT_NEAR(got.green(), blocks[i].green(), 12);
            EXPECT_NEAR(got.blue(), blocks[i].blue(), 12);
        }
    }
}

// Keyframes and fragments follow the clock, not the frame count, since an idle
// screen sends fewer frames.
TEST_F(MovieWriterTest, KeyframeEveryTwoSecondsAtAnyFrameRate) {
    auto w = make(320, 240);
    ASSERT_TRUE(w);
    for (int i = 0; i < 50; ++i) w->append(frame(w->size(), i), at(i, 10));
    EXPECT_EQ(finish(*w, std::nullopt), 1);
    const auto movie = MovieProbe::of(path());
    // At 10 frames a second the keyframes are frames 0, 20 and 40. A rule of one per 60 frames
    // would leave just the first.
    EXPECT_EQ(movie.keyframes, (std::vector<double>{0.0, 2.0, 4.0}));
}

TEST_F(MovieWriterTest, WrittenFragmentsStayPlayableBeforeFinish) {
    auto w = make(320, 240);
    ASSERT_TRUE(w);
    // 100 frames last 3.3 s, so the keyframe at 2.0 s, frame 60, has closed the fragment before
    // it.
    for (int i = 0; i < 100; ++i) w->append(frame(w->size(), i), at(i, 30));
    // As if the process died now: a copy of what is on disk.
    ASSERT_TRUE(QFile::copy(path(), path("crashed.mp4")));
    const auto partial = MovieProbe::of(path("crashed.mp4"));
    EXPECT_TRUE(partial.opened);
    EXPECT_GE(partial.decoded, 60);  // at least the first two-second fragment
    EXPECT_EQ(finish(*w, std::nullopt), 1);
    EXPECT_EQ(MovieProbe::of(path()).decoded, 100);
}

// Killed in its first second: what is on disk already plays.
TEST_F(MovieWriterTest, AMovieKilledBeforeItsSecondFragmentStillPlays) {
    auto w = make(320, 240);
    ASSERT_TRUE(w);
    // 20 frames are 0.67 s, well short of the two-second keyframe, so something has to reach the
    // disk earlier than that.
    for (int i = 0; i < 20; ++i) w->append(frame(w->size(), i), at(i, 30));
    ASSERT_TRUE(QFile::copy(path(), path("killed.mp4")));
    const auto partial = MovieProbe::of(path("killed.mp4"));
    EXPECT_TRUE(partial.opened);
    EXPECT_GE(partial.decoded, 1);
    EXPECT_EQ(finish(*w, std::nullopt), 1);
    const auto movie = MovieProbe::of(path());
    EXPECT_EQ(movie.decoded, 20);
}

TEST(EncoderSettingsTest, EvenSidesAndBitRateWithItsFloor) {
    struct Case {
        QSize in, size;
        int64_t bitRate;
    };
    // The rate is four bits per pixel of the evened size: 1920 × 1080 × 4 = 8'294'400. 640 × 360
    // would give 921'600 and is lifted to the floor of 2'000'000. Zero and negative sides become
    // 2.
    const Case cases[] = {
        {{641, 361}, {640, 360}, 2'000'000},
        {{1920, 1080}, {1920, 1080}, 8'294'400},
        {{4097, 2305}, {4096, 2304}, 37'748'736},
        {{0, -3}, {2, 2}, 2'000'000},
    };
    for (const auto& c : cases) {
        const auto s = record::EncoderSettings::forSize(c.in.width(), c.in.height());
        EXPECT_EQ(s.size, c.size);
        EXPECT_EQ(s.bitRate, c.bitRate);
        EXPECT_EQ(s.frameRate, 30);
    }
}

}  // namespace
