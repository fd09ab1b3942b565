// Still captures through wlr-screencopy on a private headless sway, against grim's picture of
// the same screen.
#include "platform/wayland/screencopy.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <future>

#include "support/wait.h"
#include "support/wayland/wl_pattern.h"
#include "support/sway_test.h"

using platform::wayland::OutputInfo;
using platform::wayland::Screencopy;

namespace {

// Grabs of a headless sway output are compared pixel by pixel with grim's picture of it, both
// first brought to RGB32 so that an alpha channel cannot make equal colours differ. The fixture
// opens one connection per test, and its grab() runs each capture on another thread and records
// the reason when no picture comes. Tests that need known content call showPattern(), which waits
// until the pattern is really seen in a capture. Tests that change the outputs wait until
// outputs() reports the new layout before they capture.
QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// grim's picture of an output, or of a region in layout coordinates.
QImage grim(const testsupport::WaylandSession& session, const QString& output, QRect region = {}) {
    // The directory and the file go when this function returns; QImage has read all pixels into
    // memory by then.
    QTemporaryDir dir;
    const QString file = dir.filePath("grim.png");
    QStringList args;
    // A region goes to grim by layout coordinates alone and `output` is then unused: QRect(100,
    // 50, 300, 200) becomes "100,50 300x200".
    if (region.isEmpty())
        args << "-o" << output;
    else
        args << "-g" << QStringLiteral("%1,%2 %3x%4").arg(region.x()).arg(region.y()).arg(region.width()).arg(region.height());
    QByteArray err;
    // On failure the null image returned makes difference() report a size mismatch against a real
    // picture.
    if (session.run("grim", args << file, nullptr, {}, 20000, &err) != 0) {
        ADD_FAILURE() << "grim failed: " << err.toStdString();
        return {};
    }
    return rgb(QImage(file));
}

// Where the first pixel differs, for a readable failure.
std::string difference(const QImage& a, const QImage& b) {
    // Equal sizes are needed below, where a's bounds serve for both images.
    if (a.size() != b.size())
        return QStringLiteral("size %1x%2 against %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height()).toStdString();
    // Row by row, so the position named is the topmost difference and the leftmost in its row.
    // Colours print in hex, alpha first.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("first difference at %1,%2: %3 against %4")
                    .arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16).toStdString();
    return "equal";
}

class ScreencopyTest : public testsupport::SwayTest {
protected:
    void SetUp() override {
        SwayTest::SetUp();
        // A skip in the base SetUp() only leaves that function, so without this check the
        // connection would still be tried.
        if (IsSkipped()) return;
        QString why;
        copy_ = Screencopy::connect(&why);
        ASSERT_TRUE(copy_) << why.toStdString();
    }

    // An empty region means the whole output. A failed grab marks the test failed even inside a
    // waitUntil() poll, and a later success does not undo that.
    std::optional<QImage> grab(const QString& output, QRect region = {}, bool cursor = false) {
        // Grabs run off the GUI thread in the product; so they do here.
        return std::async(std::launch::async, [&] {
                   // The get() below waits for the thread, so everything captured by reference
                   // outlives its use.
                   QString why;
                   auto image = copy_->grab(output, region, cursor, &why);
                   if (!image) ADD_FAILURE() << "grab failed: " << why.toStdString();
                   return image;
               }).get();
    }

    // A window painting the test pattern over the whole of HEADLESS-1 (one tiled window, no borders).
    void showPattern() {
        window_ = session_->startWindow("pattern");
        // A failed ASSERT leaves only this function, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(window_) << "the test window did not show";
        const bool painted = testsupport::waitUntil([&] {
            auto image = grab("HEADLESS-1");
            // One point near the top left and one near the bottom right: a window that does not
            // yet fill the output fails the second.
            return image && image->pixel(1, 1) == testsupport::patternPixel(1, 1) &&
                   image->pixel(1900, 1000) == testsupport::patternPixel(1900, 1000);
        });
        ASSERT_TRUE(painted) << "the pattern never covered the output";
    }

    void TearDown() override {
        if (window_) {
            window_->kill();
            window_->waitForFinished(5000);
        }
        // A failed ASSERT can leave a test with the output still turned or scaled, so it is put
        // back here too.
        if (session_) {
            session_->run("swaymsg", {"output HEADLESS-1 transform normal scale 1"});
        }
    }

    std::shared_ptr<Screencopy> copy_;
    std::unique_ptr<QProcess> window_;
};

TEST_F(ScreencopyTest, LayoutNamesTheHeadlessOutput) {
    const std::vector<OutputInfo> outputs = copy_->outputs();
    ASSERT_GE(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].name, "HEADLESS-1");
    // `logical` is the place in the layout, `pixels` the size of the upright picture; they agree
    // in size at scale 1.
    EXPECT_EQ(outputs[0].logical, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(outputs[0].pixels, QSize(1920, 1080));
    EXPECT_EQ(outputs[0].scale, 1);
    EXPECT_EQ(outputs[0].transform, 0);
}

TEST_F(ScreencopyTest, WholeOutputAndRegionsEqualGrimPixelForPixel) {
    ASSERT_NO_FATAL_FAILURE(showPattern());
    const auto whole = grab("HEADLESS-1");
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->format() == QImage::Format_RGB32 || whole->format() == QImage::Format_ARGB32);
    // The pattern tells every position: nothing shifted, flipped or swapped.
    for (QPoint p : {QPoint(0, 0), QPoint(1919, 0), QPoint(0, 1079), QPoint(1919, 1079), QPoint(777, 333)})
        EXPECT_EQ(whole->pixel(p), testsupport::patternPixel(p.x(), p.y())) << p.x() << "," << p.y();
    EXPECT_EQ(difference(rgb(*whole), grim(*session_, "HEADLESS-1")), "equal");

    // A region inside, the first and the last pixel, and one that ends exactly at the right and
    // bottom edges: 1537 + 383 = 1920 and 3 + 1077 = 1080.
    for (QRect r : {QRect(100, 50, 300, 200), QRect(0, 0, 1, 1), QRect(1919, 1079, 1, 1), QRect(1537, 3, 383, 1077)}) {
        const auto part = grab("HEADLESS-1", r);
        ASSERT_TRUE(part);
        EXPECT_EQ(difference(rgb(*part), grim(*session_, "HEADLESS-1", r)), "equal")
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        // With the output at 0,0 and scale 1, layout coordinates are also picture coordinates, so
        // `r` cuts the same part from the whole.
        EXPECT_EQ(difference(rgb(*part), rgb(whole->copy(r))), "equal");
    }
    // Only the part inside the output is taken.
    const auto clipped = grab("HEADLESS-1", QRect(1800, 1000, 400, 400));
    ASSERT_TRUE(clipped);
    // From 1800,1000 there are 1920 - 1800 = 120 columns and 1080 - 1000 = 80 rows left.
    EXPECT_EQ(difference(rgb(*clipped), rgb(whole->copy(1800, 1000, 120, 80))), "equal");
}

TEST_F(ScreencopyTest, TurnedAndScaledOutputsEqualGrim) {
    ASSERT_NO_FATAL_FAILURE(showPattern());
    struct Case {
        const char* setting;
        QSize pixels;
        QRect logical;
    };
    // Quarter turns swap width and height in both sizes; scale 2 halves only the logical one.
    const Case cases[] = {
        {"transform 90", {1080, 1920}, {0, 0, 1080, 1920}},
        {"transform 180", {1920, 1080}, {0, 0, 1920, 1080}},
        {"transform 270", {1080, 1920}, {0, 0, 1080, 1920}},
        {"transform flipped", {1920, 1080}, {0, 0, 1920, 1080}},
        {"transform flipped-90", {1080, 1920}, {0, 0, 1080, 1920}},
        {"transform normal scale 2", {1920, 1080}, {0, 0, 960, 540}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_EQ(session_->run("swaymsg", {QStringLiteral("output HEADLESS-1 %1").arg(c.setting)}), 0);
        // The new layout may reach our connection after swaymsg has returned, so a grab made at
        // once could still go by the old one.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto o = copy_->outputs();
            return o[0].pixels == c.pixels && o[0].logical == c.logical;
        })) << "the layout did not follow the output";
        // The window is laid out again for the new size: compare once grim and we agree on a
        // settled screen (two grims in a row equal).
        QImage theirs;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            theirs = grim(*session_, "HEADLESS-1");
            return theirs == grim(*session_, "HEADLESS-1");
        }));
        const auto ours = grab("HEADLESS-1");
        ASSERT_TRUE(ours);
        EXPECT_EQ(difference(rgb(*ours), theirs), "equal");
        // The region is in logical units. At scale 2 it starts at 960 / 4 = 240 and 540 / 3 = 180.
        const QRect part(c.logical.width() / 4, c.logical.height() / 3, 200, 150);
        const auto region = grab("HEADLESS-1", part);
        ASSERT_TRUE(region);
        EXPECT_EQ(difference(rgb(*region), grim(*session_, "HEADLESS-1", part)), "equal");
        const int scale = c.pixels.width() / c.logical.width();
        // The picture has `scale` pixels per logical unit each way, so at scale 2 the region is
        // 400x300 pixels from 480,360.
        EXPECT_EQ(difference(rgb(*region), rgb(ours->copy(QRect(part.topLeft() * scale, part.size() * scale)))), "equal");
        session_->run("swaymsg", {"output HEADLESS-1 transform normal scale 1"});
    }
}

// (Headless sway 1.7 cannot disable an output, so removal is not tried here.)
TEST_F(ScreencopyTest, OutputsAddedAndMovedAreFollowed) {
    const size_t before = copy_->outputs().size();
    ASSERT_EQ(session_->run("swaymsg", {"create_output"}), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return copy_->outputs().size() == before + 1; }));
    const QString added = copy_->outputs().back().name;
    EXPECT_TRUE(added.startsWith("HEADLESS-")) << added.toStdString();
    // An origin other than 0,0 makes layout coordinates differ from the output's own, which the
    // region check below relies on.
    ASSERT_EQ(session_->run("swaymsg", {QStringLiteral("output %1 mode 800x600 position 1920 200").arg(added)}), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto o = copy_->outputs();
        return o.back().logical == QRect(1920, 200, 800, 600) && o.back().pixels == QSize(800, 600);
    }));
    const auto picture = grab(added);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(800, 600));
    EXPECT_EQ(difference(rgb(*picture), grim(*session_, added)), "equal");
    // A region in layout coordinates lands on the second output's own pixels.
    const QRect part(2000, 300, 100, 50);
    const auto region = grab(added, part);
    ASSERT_TRUE(region);
    // 2000,300 in the layout is 80,100 in this output's picture.
    EXPECT_EQ(difference(rgb(*region), rgb(picture->copy(part.translated(-1920, -200)))), "equal");
}

TEST_F(ScreencopyTest, RefusesUnknownOutputsAndRegionsOutside) {
    QString why;
    // Called directly, since the fixture's grab() would record the expected refusal as a failure.
    EXPECT_FALSE(copy_->grab("NOWHERE-7", {}, false, &why));
    EXPECT_TRUE(why.contains("NOWHERE-7")) << why.toStdString();
    // Otherwise the first refusal's text would satisfy the check for the second.
    why.clear();
    EXPECT_FALSE(copy_->grab("HEADLESS-1", QRect(5000, 5000, 10, 10), false, &why));
    EXPECT_FALSE(why.isEmpty());
    // The connection still serves after refusals.
    EXPECT_TRUE(grab("HEADLESS-1"));
}

TEST_F(ScreencopyTest, WithoutACompositorConnectingSaysWhy) {
    const QByteArray real = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "kirune-no-such-display");
    QString why;
    // EXPECT and not ASSERT, so that the real display name is put back below even when this fails.
    EXPECT_FALSE(Screencopy::connect(&why));
    EXPECT_TRUE(why.contains("kirune-no-such-display")) << why.toStdString();
    qputenv("WAYLAND_DISPLAY", real);
}

TEST_F(ScreencopyTest, APictureKeptStaysUnchangedByLaterGrabs) {
    ASSERT_NO_FATAL_FAILURE(showPattern());
    const auto kept = grab("HEADLESS-1");
    ASSERT_TRUE(kept);
    // copy() duplicates the pixels. Plain assignment would share them with `kept`, and a change to
    // them would show in both.
    const QImage before = kept->copy();
    window_->kill();
    window_->waitForFinished(5000);
    window_.reset();
    // The background shows again; grabs meanwhile must not write into the kept picture.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto now = grab("HEADLESS-1");
        return now && now->pixel(960, 540) == qRgb(0x33, 0x66, 0x99);
    }));
    EXPECT_EQ(difference(*kept, before), "equal");
}

TEST_F(ScreencopyTest, GrabsFromSeveralThreadsAtOnceAllSucceed) {
    ASSERT_NO_FATAL_FAILURE(showPattern());
    const QImage reference = rgb(*grab("HEADLESS-1"));
    std::vector<std::future<std::optional<QImage>>> grabs;
    // Odd turns take a region, even ones the whole output: i = 3 asks for 640x480 at 30,20. `i` is
    // captured by value because the loop moves on while the threads run.
    for (int i = 0; i < 6; ++i)
        grabs.push_back(std::async(std::launch::async, [&, i] {
            QString why;
            return copy_->grab("HEADLESS-1", i % 2 ? QRect(10 * i, 20, 640, 480) : QRect(), false, &why);
        }));
    for (int i = 0; i < 6; ++i) {
        auto image = grabs[i].get();
        // Leaving early is possible here: the futures from std::async wait for their threads when
        // destroyed, so none outlives the fixture.
        ASSERT_TRUE(image) << i;
        const QImage expected = i % 2 ? reference.copy(10 * i, 20, 640, 480) : reference;
        EXPECT_EQ(difference(rgb(*image), expected), "equal") << i;
    }
}

}  // namespace
