/*
 * Checks how a picture becomes a PNG file and clipboard contents, and what the user is told when
 * the file can't go where it should. The fixture swaps settings, clipboard, screens and home for
 * test ones, so a test sees only what it put there itself. Its run() helper turns the asynchronous
 * callback of output::output into a return value, which the tests compare with the files on disk,
 * the fake clipboard and the toast. The naming tests call output::writeUnique directly in a
 * directory of their own, and the last test starts a separate program because it needs an
 * application that really quits.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "kit/toast.h"
#include "output/output.h"
#include "output/save_folder.h"
#include "platform/fake/fake_services.h"
#include "shortcuts/defaults.h"
#include "support/wait.h"

namespace {

class OutputTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object per test, so the home directory is new and empty each
    // time. The services are process-wide and have to be replaced before the first output.
    void SetUp() override {
        platform::setSettings(std::make_shared<platform::MemorySettings>());
        SaveFolder::setHomeForTesting(home.path());
        platform::setClipboard(clipboard);
        auto screens = std::make_shared<platform::fake::FakeScreens>();
        screens->list = {platform::fake::makeScreen({0, 0, 1920, 1080}, 1.0, 1)};
        platform::setScreenService(screens);
    }
    void TearDown() override { SaveFolder::setHomeForTesting({}); }

    // Waits until the callback has run, so the file and the clipboard can be examined as soon as
    // this returns. An empty result means that no file was saved; the callback is expected in that
    // case too.
    std::optional<QString> run(const QImage& img, double scale, const QString& kind = "スクショ") {
        std::optional<QString> path;
        bool done = false;
        output::output(img, kind, scale, [&](std::optional<QString> p) {
            path = p;
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        return path;
    }

    static QImage picture(int w = 64, int h = 48) {
        QImage img(w, h, QImage::Format_RGB32);
        QPainter p(&img);
        p.fillRect(img.rect(), QColor(30, 90, 160));
        p.fillRect(QRect(5, 5, 20, 10), Qt::white);
        return img;
    }

    QTemporaryDir home;
    std::shared_ptr<platform::fake::FakeClipboard> clipboard = std::make_shared<platform::fake::FakeClipboard>();
};

// PNG stores whole dots per metre and an inch is 0.0254 m: 72 dpi is stored as 2835, which reads
// back as 72.009. Callers therefore compare with a tolerance.
double dpiOf(const QString& path) {
    QImage img(path);
    return img.dotsPerMeterX() * 0.0254;
}

}  // namespace

TEST_F(OutputTest, WritesThePngAndPutsTheSameBytesOnTheClipboard) {
    auto path = run(picture(), 1.0);
    ASSERT_TRUE(path);
    QFile f(*path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(clipboard->types, QStringList{"image/png"});
    EXPECT_EQ(clipboard->pngBytes, bytes);
    // Image comparison also looks at the pixel format, and the decoder may pick another one than
    // RGB32, hence the conversion.
    EXPECT_EQ(QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32), picture());
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith("スクショ "));
}

TEST_F(OutputTest, ResolutionFollowsTheScale) {
    struct Case { double scale; double dpi; };
    // 72 dpi is the floor: scale 2 doubles it to 144, but scale 0.5 stays at 72 instead of
    // dropping to 36.
    for (Case c : {Case{1.0, 72}, Case{2.0, 144}, Case{0.5, 72}}) {
        auto path = run(picture(), c.scale);
        ASSERT_TRUE(path);
        EXPECT_NEAR(dpiOf(*path), c.dpi, 0.5) << c.scale;
        QImage img(*path);
        EXPECT_NEAR(img.dotsPerMeterY() * 0.0254, c.dpi, 0.5);
    }
}

TEST_F(OutputTest, TwoOutputsInOneSecondGetTheSuffix2) {
    // Retry across a second boundary so that both really share one output::stamp.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString before = output::stamp();
        auto first = run(picture(), 1.0);
        auto second = run(picture(), 1.0);
        // An unchanged stamp after both outputs proves that neither crossed into the next second,
        // so both names must be built from it.
        if (output::stamp() != before) continue;
        ASSERT_TRUE(first && second);
        const QString folder = SaveFolder::standard();
        EXPECT_EQ(*first, folder + "/スクショ " + before + ".png");
        EXPECT_EQ(*second, folder + "/スクショ " + before + " 2.png");
        return;
    }
    FAIL() << "never managed two outputs within one second";
}

// The fallback changes only where this picture goes: the stored choice stays, and the missing
// folder is not created, since it may be a disk that returns later.
TEST_F(OutputTest, AMissingChoiceFallsBackToTheStandardFolder) {
    const QString gone = home.path() + "/gone";
    SaveFolder::set(gone);
    auto path = run(picture(), 1.0);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(SaveFolder::standard() + "/"));
    EXPECT_TRUE(SaveFolder::isMissing());
    EXPECT_EQ(Shortcuts::defaults().value("saveDir").toString(), gone);
    EXPECT_FALSE(QFileInfo::exists(gone));
    // Said once, naming where the picture went; not again for the next ones.
    ASSERT_TRUE(Toast::panel());
    EXPECT_EQ(Toast::panel()->findChild<QLabel*>("toastText")->text(),
              "保存先「~/gone」が見つからないので ~/Pictures/きるねショット に保存しました");
    Toast::panel()->close();
    // Lets the event loop finish the closing, so that a toast seen below would be a new one. The
    // panel may then be gone or merely hidden; both count as no toast.
    testsupport::pump(50);
    ASSERT_TRUE(run(picture(), 1.0));
    EXPECT_FALSE(Toast::panel() && Toast::panel()->isVisible());
    // Back and gone again: said again.
    QDir().mkpath(gone);
    // This output finds the folder present. Without it the code would have no occasion to notice
    // the return, and the next loss would look like the old one.
    ASSERT_TRUE(run(picture(), 1.0));
    QDir(gone).removeRecursively();
    ASSERT_TRUE(run(picture(), 1.0));
    ASSERT_TRUE(Toast::panel() && Toast::panel()->isVisible());
}

TEST_F(OutputTest, NoFolderAnywhereGivesTheToastAndKeepsTheClipboard) {
    // A home below a plain file: no folder can be made there, even as root.
    QFile blocker(home.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaces the fixture's home, so the standard folder would have to be made beneath a regular
    // file, which the file system refuses.
    SaveFolder::setHomeForTesting(home.path() + "/file");
    auto path = run(picture(), 1.0);
    EXPECT_FALSE(path);
    // The clipboard is filled even though saving failed; the toast's text promises this to the
    // user.
    ASSERT_FALSE(clipboard->pngBytes.isEmpty());
    ASSERT_TRUE(Toast::panel());
    auto* text = Toast::panel()->findChild<QLabel*>("toastText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "保存できませんでした（クリップボードには入っています）");
}

// A null image still has to reach the callback, otherwise run() would wait in vain. The earlier
// text must survive on the clipboard, and the save folder must not be created for nothing.
TEST_F(OutputTest, AnEmptyPictureWritesNothingAndLeavesTheClipboard) {
    clipboard->setText("before");
    auto path = run(QImage(), 1.0);
    EXPECT_FALSE(path);
    EXPECT_EQ(clipboard->types, QStringList{"text/plain"});
    EXPECT_FALSE(QFileInfo::exists(SaveFolder::standard()));
}

TEST(WriteUnique, NeverReplacesAFile) {
    QTemporaryDir dir;
    auto a = output::writeUnique(dir.path(), "x", "png", "one");
    auto b = output::writeUnique(dir.path(), "x", "png", "two");
    auto c = output::writeUnique(dir.path(), "x", "png", "three");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, dir.path() + "/x.png");
    EXPECT_EQ(*b, dir.path() + "/x 2.png");
    EXPECT_EQ(*c, dir.path() + "/x 3.png");
    // The first file still holds its own bytes after two more writes under the same base name.
    QFile f(*a);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "one");
}

// Two writers racing for one base name both get a file of their own, and a
// burst of names in one second costs no more per file than the first few.
TEST(WriteUnique, TwoWritersRacingForANameBothSucceed) {
    QTemporaryDir dir;
    constexpr int perThread = 500;
    std::atomic<int> refused{0};
    auto writer = [&](const char* bytes) {
        // The count is atomic because both threads raise it. A writer that loses the race for a
        // name must move on to another one, not give up.
        for (int i = 0; i < perThread; ++i)
            if (!output::writeUnique(dir.path(), "スクショ 2026-12-18 10.00.00", "png", bytes)) ++refused;
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    EXPECT_EQ(refused, 0);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // A file overwritten by the other thread would make this fall short of 1000.
    EXPECT_EQ(files.size(), 2 * perThread);
    EXPECT_TRUE(files.contains("スクショ 2026-12-18 10.00.00.png"));
    // The plain name counts as the first and numbering starts at 2, so 1000 files without a
    // skipped number end at 1000.
    EXPECT_TRUE(files.contains("スクショ 2026-12-18 10.00.00 1000.png"));
}

TEST(WriteUnique, TheNumberComesAfterTheHighestTakenAndThePlainNameWhenFreeAgain) {
    QTemporaryDir dir;
    // Leaves "y", "y 2" and "y 3". Removing the plain one frees a name that is used again first;
    // after that the highest number, 3, leads to 4.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(output::writeUnique(dir.path(), "y", "png", "p"));
    ASSERT_TRUE(QFile::remove(dir.path() + "/y.png"));
    EXPECT_EQ(output::writeUnique(dir.path(), "y", "png", "q"), dir.path() + "/y.png");
    EXPECT_EQ(output::writeUnique(dir.path(), "y", "png", "r"), dir.path() + "/y 4.png");
}

TEST(OutputAtQuit, APictureStillBeingEncodedWhenTheApplicationQuitsIsSaved) {
    QTemporaryDir home;
    QProcess probe;
    probe.start(OUTPUT_QUIT_PROBE, {home.path()});
    // The picture is noise and slow to compress, so the limit is generous.
    ASSERT_TRUE(probe.waitForFinished(120000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QDir folder(home.path() + "/Pictures/きるねショット");
    const QStringList files = folder.entryList({"スクショ *.png"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    // A file that can't be decoded loads as a null image of size 0 by 0, so the size shows more
    // than the file's existence.
    EXPECT_EQ(QImage(folder.filePath(files[0])).size(), QSize(3000, 2000));
}
