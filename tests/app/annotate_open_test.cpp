// Opening pictures for annotation: which file, upright, one editor per
// file, the chooser, pins, and pictures that are not what they claim.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QImageWriter>
#include <QTemporaryDir>

#include "app/annotate_open.h"
#include "editor/ui/canvas_view.h"
#include "editor/ui/editor_window.h"
#include "kit/toast.h"
#include "output/pin_panel.h"
#include "output/pin_view.h"
#include "output/save_folder.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/fake_workspace.h"
#include "platform/workspace.h"
#include "support/wait.h"

namespace {

using app::AnnotateOpen;

// A flat blue picture, 30 in the red channel, so the one red pixel stands out in a lossless file.
// It is too small to outlast JPEG compression, for which the rotation test paints a larger block.
QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 120, 200));
    img.setPixel(0, 0, qRgb(255, 0, 0));  // marks the stored top-left corner
    return img;
}

// A file that cannot be opened reads as empty here, without failing the test.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// ASSERT_TRUE returns only from this helper, which has to be void for it; the calling test is
// marked failed but runs on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Opened for reading and writing because setFileTime() needs an open file and a write-only open
// would empty it. Call it after the contents are written, since a later write renews the time.
void setTime(const QString& path, const QDateTime& t) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

// A PNG whose header claims `w` × `h` pixels, with one tiny data chunk.
QByteArray pngHeader(uint32_t w, uint32_t h) {
    // One PNG chunk: the length of the data alone, the four-letter type, the data, then a CRC over
    // type and data but not over the length.
    auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray c;
        const uint32_t n = uint32_t(data.size());
        c.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        QByteArray body = QByteArray(type, 4) + data;
        c += body;
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
        c.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
        return c;
    };
    QByteArray ihdr;
    // Numbers are stored with the highest byte first: 30000 is 0x7530 and becomes the bytes 00 00
    // 75 30.
    for (uint32_t v : {w, h}) ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    // Eight bits for each of four channels, so a claimed 30000 × 30000 would need 3.6 GB once
    // decoded, although the file itself stays tiny.
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    const QByteArray idat = QByteArray::fromHex("789c030000000001");  // an empty zlib stream
    // The signature and the checksums are right, so the header is well formed and its claimed size
    // is what a reader meets first.
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", {});
}

// A drawing of 2 KB whose every level draws the one below ten times: its
// cost has nothing to do with its size, as with any drawing.
QByteArray slowDrawing() {
    QByteArray svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                     "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4000\" height=\"4000\">\n<defs>\n"
                     "<g id=\"l0\"><rect width=\"4000\" height=\"4000\" fill=\"#d59a4d\" opacity=\"0.5\"/></g>\n";
    // Ten levels of ten references each make 10^10 rectangles from one, so a reader that really
    // rendered this would not come back in any useful time.
    for (int level = 1; level <= 10; ++level) {
        svg += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < 10; ++i) svg += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        svg += "</g>\n";
    }
    return svg + "</defs>\n<use xlink:href=\"#l10\"/>\n</svg>\n";
}

// Gives each test an empty home of its own and fake sounds, clipboard, workspace and screens in
// place of the desktop's. The opener's three callbacks read and write the members here, so a test
// sets busy or answer beforehand and looks at previews or asked afterwards.
class Opening : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before SaveFolder::url() below, so that the folder lies inside the temporary home
        // and not in the user's own.
        SaveFolder::setHomeForTesting(home.path());
        platform::setSounds(sounds);
        platform::setClipboard(std::make_shared<platform::fake::FakeClipboard>());
        platform::setWorkspace(workspace);
        // The scale of 2.0 is the one the tests expect back as the canvas unit and as the
        // preview's scale.
        screens->list = {platform::fake::makeScreen({0, 0, 1440, 900}, 2.0, 1)};
        screens->pointer = {700, 400};
        platform::setScreenService(screens);
        folder = SaveFolder::url();
        // The save folder does not exist by itself in a fresh home; put() needs it.
        QDir().mkpath(folder);
    }
    void TearDown() override {
        for (const auto& e : opener.editors()) e->close();
        // A closed editor leaves the list only later, through the event loop, so events run here
        // while the opener and the fakes still exist.
        testsupport::pump(20);
    }
    QString put(const QString& name, const QImage& img = picture(64, 48), const char* format = "png") {
        const QString path = folder + "/" + name;
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_TRUE(img.save(path, format)) << name.toStdString();
        return path;
    }

    QTemporaryDir home;
    QString folder;
    std::shared_ptr<platform::fake::FakeSounds> sounds = std::make_shared<platform::fake::FakeSounds>();
    std::shared_ptr<platform::fake::FakeWorkspace> workspace = std::make_shared<platform::fake::FakeWorkspace>();
    std::shared_ptr<platform::fake::FakeScreens> screens = std::make_shared<platform::fake::FakeScreens>();
    bool busy = false;
    std::vector<std::tuple<QImage, QString, double>> previews;
    std::vector<std::pair<QString, QString>> asked;  // (folder, message)
    std::optional<QString> answer;
    // Declared last, so it is built after the members its callbacks use and destroyed before them.
    AnnotateOpen opener{{
        .busy = [this] { return busy; },
        .showPreview = [this](const QImage& i, const QString& f, double s) { previews.emplace_back(i, f, s); },
        .choose =
            [this](const QString& f, const QString& m, std::function<void(std::optional<QString>)> done) {
                asked.emplace_back(f, m);
                done(answer);
            },
    }};
};

TEST_F(Opening, TheNewestPictureWinsMoviesHiddenFilesAndOtherTypesNeverDo) {
    // Far enough back that the largest age below, 99 seconds, still lies in the past.
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-1000);
    struct Entry {
        const char* name;
        int age;  // seconds after t0
    };
    // In the first case the movie is newer and still loses. In the second, endings count in any
    // letter case, so B.PNG at 10 beats c.Jpeg at 5. In the third, the hidden file at 90 and the
    // text at 99 are passed over, and a.png at 20 beats the scan at 10.
    struct Case {
        std::vector<Entry> entries;
        std::optional<QString> expect;
    } cases[] = {
        {{{"old.png", 0}, {"newer.mp4", 50}}, "old.png"},
        {{{"a.png", 0}, {"B.PNG", 10}, {"c.Jpeg", 5}}, "B.PNG"},
        {{{"a.png", 20}, {".hidden.png", 90}, {"notes.txt", 99}, {"scan.tiff", 10}}, "a.png"},
        {{{"clip.mp4", 0}}, std::nullopt},
        {{}, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A folder per case, so files of one case cannot win in the next.
        const QString dir = home.path() + "/case" + QString::number(++n);
        QDir().mkpath(dir);
        for (const Entry& e : c.entries) {
            const QString path = dir + "/" + e.name;
            // One letter is no picture at all: latestImage() goes by name and time and does not
            // look at the contents.
            writeBytes(path, "x");
            setTime(path, t0.addSecs(e.age));
        }
        const auto got = app::latestImage(dir);
        if (c.expect) EXPECT_EQ(got, dir + "/" + *c.expect) << n;
        else EXPECT_EQ(got, std::nullopt) << n;
    }
    // A folder that does not exist gives no picture, just like an empty one.
    EXPECT_EQ(app::latestImage(home.path() + "/missing"), std::nullopt);
}

// A type is offered only where a reader for it is installed: a newer file
// no reader opens would hide every older picture behind a beep.
TEST_F(Opening, TheNewestPictureIsOneThatOpensTiffAndWebpIncluded) {
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-1000);
    const auto readable = QImageReader::supportedImageFormats();
    // Without these readers the first three cases would take the fallback branch and prove nothing
    // about TIFF and WebP.
    ASSERT_TRUE(readable.contains("tiff") && readable.contains("webp")) << "the image format plugins are missing";
    struct Case { const char* newest; const char* format; } cases[] = {
        {"scan.tiff", "tiff"}, {"scan.TIF", "tiff"}, {"web.webp", "webp"}, {"phone.heic", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString dir = home.path() + "/types" + QString::number(++n);
        QDir().mkpath(dir);
        ASSERT_TRUE(picture(30, 20).save(dir + "/old.png"));
        setTime(dir + "/old.png", t0);
        const QString newest = dir + "/" + c.newest;
        if (c.format) ASSERT_TRUE(picture(30, 20).save(newest, c.format)) << c.newest;
        else writeBytes(newest, "....ftypheic");
        setTime(newest, t0.addSecs(100));
        // The expected result depends on the installed readers: where none handles heic,
        // phone.heic must lose to old.png although it is 100 seconds newer.
        const bool opens = readable.contains(QFileInfo(newest).suffix().toLower().toLatin1());
        EXPECT_EQ(app::latestImage(dir), opens ? newest : dir + "/old.png") << c.newest;
        // Being offered is not enough; the file that was picked has to load as well.
        if (opens) EXPECT_TRUE(app::loadUpright(newest)) << c.newest;
    }
}

TEST_F(Opening, ARotatedJpegOpensUprightAndAPlainPictureAsStored) {
    // Not square, so a quarter turn shows in the size alone.
    QImage stored = picture(80, 40);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) stored.setPixel(x, y, qRgb(255, 0, 0));  // survives the compression
    const QString path = folder + "/phone.jpg";
    QImageWriter writer(path, "jpeg");
    // If the writer ignored the transformation, the file would carry no orientation and the test
    // would check nothing.
    ASSERT_TRUE(writer.supportsOption(QImageIOHandler::ImageTransformation));
    writer.setTransformation(QImageIOHandler::TransformationRotate90);  // orientation tag 6
    writer.setQuality(100);
    ASSERT_TRUE(writer.write(stored));
    const auto upright = app::loadUpright(path);
    ASSERT_TRUE(upright);
    // The turn takes a stored pixel (x, y) to (39 - y, x), so 80 × 40 becomes 40 × 80 and the red
    // block covers x 28 to 39 and y 0 to 11. Upright (36, 3) is the stored (3, 3), red; upright
    // (3, 3) is the stored (3, 36), blue. The bounds 200 and 100 leave room for what JPEG changes.
    EXPECT_EQ(upright->size(), QSize(40, 80));
    // A quarter turn clockwise takes the stored top-left corner to the top right.
    EXPECT_GT(qRed(upright->pixel(36, 3)), 200);
    EXPECT_LT(qRed(upright->pixel(3, 3)), 100);

    const auto plain = app::loadUpright(put("plain.png", stored));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), QSize(80, 40));
    // PNG loses nothing, so here the colour must match exactly.
    EXPECT_EQ(plain->pixel(0, 0), stored.pixel(0, 0));
}

TEST_F(Opening, ALongScrollCaptureOpensAgainThoughItExceedsTheDecodersDefaultBound) {
    // 1200 × 60000: 288 MB decoded, more than the image reader allows by default.
    QImage tall(1200, 60000, QImage::Format_RGB32);
    // An image that cannot get its memory comes back null, and the test should stop there.
    ASSERT_FALSE(tall.isNull());
    tall.fill(QColor(250, 250, 245));
    // Close to the last row, so a picture that was cut off or only partly decoded would be
    // noticed.
    tall.setPixel(5, 59990, qRgb(10, 20, 30));
    const QString path = put("スクロール long.png", tall);
    // Frees the 288 MB before the loader needs as much again.
    tall = QImage();
    const auto loaded = app::loadUpright(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(1200, 60000));
    EXPECT_EQ(loaded->pixel(5, 59990), qRgb(10, 20, 30));
}

TEST_F(Opening, AnnotateOpensTheNewestPictureOnceAndBringsItsEditorBack) {
    put("older.png");
    const QString newest = put("newest.png", picture(120, 90));
    // Both files are written within moments of each other, so the order is made plain by hand.
    setTime(folder + "/older.png", QDateTime::currentDateTime().addSecs(-100));
    opener.openAnnotate();
    ASSERT_EQ(opener.editors().size(), 1u);
    // Owned by the opener's list, so the pointer holds only until the closed editor leaves that
    // list.
    editor::EditorWindow* w = opener.editors().front().get();
    EXPECT_EQ(w->url(), newest);
    EXPECT_EQ(w->canvas()->unit(), 2.0);  // the main screen's scale
    EXPECT_EQ(w->canvas()->base().size(), QSize(120, 90));
    opener.openImageInEditor(newest);
    // Another spelling of the same path, going up and back down: editors are matched by the file
    // and not by the text of its path.
    opener.openImageInEditor(folder + "/../" + QFileInfo(folder).fileName() + "/newest.png");  // the same file
    opener.openAnnotate();
    EXPECT_EQ(opener.editors().size(), 1u);
    EXPECT_TRUE(asked.empty());

    // While a capture runs the command beeps and opens nothing.
    w->close();
    // Waits for the editor to go; otherwise the empty list checked below could not tell a refused
    // command from an open window.
    ASSERT_TRUE(testsupport::waitUntil([&] { return opener.editors().empty(); }));
    busy = true;
    opener.openAnnotate();
    // Exactly one, which also shows that none of the openings above beeped.
    EXPECT_EQ(sounds->beeps, 1);
    EXPECT_TRUE(opener.editors().empty());
}

TEST_F(Opening, WithoutPicturesTheChooserAsksInTheSaveFolder) {
    // put() writes PNG data whatever the ending, so this is a real picture under a movie's name,
    // and the name rules it out.
    put("clip.mp4");  // not a picture, whatever its contents
    opener.openAnnotate();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, SaveFolder::url());
    EXPECT_EQ(asked[0].second, QStringLiteral("書き込む画像を選んでください"));
    EXPECT_TRUE(opener.editors().empty());  // cancelled: nothing

    const QString elsewhere = home.path() + "/elsewhere.png";
    ASSERT_TRUE(picture(50, 50).save(elsewhere));
    answer = elsewhere;
    opener.openAnnotate();
    ASSERT_EQ(opener.editors().size(), 1u);
    // The chosen file lies outside the save folder and opens all the same.
    EXPECT_EQ(opener.editors().front()->url(), elsewhere);

    // A save folder not made yet: the chooser starts at the nearest one that exists.
    asked.clear();
    answer.reset();
    // Only the home is made, not the save folder within it, so the chooser has to climb to the
    // home. The member folder still names the old place.
    SaveFolder::setHomeForTesting(home.path() + "/fresh");
    QDir().mkpath(home.path() + "/fresh");
    opener.openAnnotate();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, home.path() + "/fresh");
}

TEST_F(Opening, TheDesktopChooserStartsInTheFolderWithTheMessageAndCancelGivesNothing) {
    std::vector<std::optional<QString>> answers;
    // Calls the real dialog directly, past the fixture's choose callback. It returns while the
    // dialog is open and hands over the answer later.
    AnnotateOpen::fileDialog(folder, QStringLiteral("書き込む画像を選んでください"),
                             [&](std::optional<QString> f) { answers.push_back(f); });
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "annotateChooser") dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(folder).absolutePath());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("書き込む画像を選んでください"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->reject();
    // Cancelling must answer too, once and with no file; a caller that heard nothing could not
    // tell a cancel from a dialog still open.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], std::nullopt);
}

TEST_F(Opening, ASavedCopyPlaysTheSoundAndGoesToThePreviewAtTheSameScale) {
    const QString source = put("shot.png", picture(200, 100));
    opener.openImageInEditor(source);
    ASSERT_EQ(opener.editors().size(), 1u);
    // Gives the saved copy something the source does not have.
    opener.editors().front()->canvas()->add(Mark{shape::Box{QRectF(10, 10, 50, 40)}, 0, 1});
    opener.editors().front()->save();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !previews.empty(); }));
    EXPECT_EQ(sounds->successes, 1);
    // The copy goes beside the source under the name with an addition, so the source file is not
    // overwritten.
    EXPECT_EQ(std::get<1>(previews[0]), folder + "/shot 編集.png");
    EXPECT_EQ(std::get<2>(previews[0]), 2.0);
    // The size is in pixels and is not halved by the scale of 2.
    EXPECT_EQ(std::get<0>(previews[0]).size(), QSize(200, 100));
    // The saved window closed and left the list.
    ASSERT_TRUE(testsupport::waitUntil([&] { return opener.editors().empty(); }));
}

TEST_F(Opening, PinsStayListedUntilTheyCloseAndTheFolderIsMadeBeforeItOpens) {
    opener.pinImage(picture(100, 80), 2);
    ASSERT_EQ(opener.pins().size(), 1u);
    opener.pins().front()->view()->onClose();  // as Escape or the pin's menu does
    // The list is empty as soon as onClose returns, without waiting for events as editors do.
    EXPECT_TRUE(opener.pins().empty());
    SaveFolder::setHomeForTesting(home.path() + "/fresh");
    opener.openFolder();
    // The new home has no save folder yet, so openFolder() must have made it.
    EXPECT_TRUE(QFileInfo(SaveFolder::url()).isDir());
    EXPECT_EQ(workspace->opened, QStringList{SaveFolder::url()});
    EXPECT_FALSE(Toast::panel());
    // Nothing on this desktop opens a folder: said, not left at nothing.
    workspace->canOpen = false;
    opener.openFolder();
    ASSERT_TRUE(Toast::panel());
    EXPECT_EQ(Toast::panel()->findChild<QLabel*>("toastText")->text(), "フォルダを開けるアプリが見つかりません");
    // The toast panel is shared by the whole program; left open, it would break the check for no
    // toast in a later run of such a test.
    Toast::panel()->close();
}

TEST_F(Opening, PicturesThatAreNotWhatTheyClaimAreRefusedWithABeepAndLeftUnchanged) {
    QByteArray good;
    {
        // Noise hardly compresses, so half of the file ends in the middle of the pixel data, after
        // a header that is still whole. A flat picture would be so small that the cut could fall
        // elsewhere.
        QImage noise(300, 300, QImage::Format_RGB32);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x) noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 256, (x ^ y) % 256, (x * y) % 256));
        QBuffer b(&good);
        b.open(QIODevice::WriteOnly);
        noise.save(&b, "png");
    }
    // All but one must be refused: words, nothing at all, a picture cut halfway, a header that
    // claims far too much, and two drawings, one costly by its nesting and one by its size.
    // liar.jpg is the counter-example that has to open.
    const struct {
        const char* name;
        QByteArray bytes;
    } bad[] = {
        {"notes.png", "these are words, not pixels\n"},
        {"empty.png", ""},
        {"cut.png", good.left(good.size() / 2)},
        {"huge.png", pngHeader(30000, 30000)},
        {"liar.jpg", good},  // a PNG under another name opens: the contents decide
        {"drawing.png", slowDrawing()},  // drawings are not opened, whatever their name
        {"vast drawing.png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"14000\" height=\"14000\">"
                             "<circle cx=\"7000\" cy=\"7000\" r=\"6000\" fill=\"red\"/></svg>"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        const QString path = folder + "/" + b.name;
        writeBytes(path, b.bytes);
        const int beeps = sounds->beeps;
        // Counted anew for each file, because the editor of liar.jpg stays open during the cases
        // after it.
        const size_t open = opener.editors().size();
        opener.openImageInEditor(path);
        if (QByteArray(b.name) == "liar.jpg") {
            EXPECT_EQ(opener.editors().size(), open + 1);
        } else {
            EXPECT_EQ(sounds->beeps, beeps + 1);
            EXPECT_EQ(opener.editors().size(), open);
        }
        // Holds for the opened file as well: neither refusing nor opening may write to it.
        EXPECT_EQ(bytesOf(path), b.bytes);
    }
}

TEST_F(Opening, APipeOrADeviceUnderAPicturesNameIsRefusedWithoutWaiting) {
    // Opened for reading as a file, a pipe without a writer would block the main thread for good.
    const QString pipe = folder + "/pipe.png";
    // Nothing ever writes to this pipe, so a plain open for reading would wait for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString device = folder + "/device.png";
    // This one opens at once but has no end: reading it whole would never finish.
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    for (const QString& path : {pipe, device}) {
        const int beeps = sounds->beeps;
        opener.openImageInEditor(path);
        EXPECT_EQ(sounds->beeps, beeps + 1) << path.toStdString();
        EXPECT_TRUE(opener.editors().empty());
        // The loader refuses by itself, so callers that do not come through the opener are covered
        // too.
        EXPECT_EQ(app::loadUpright(path), std::nullopt);
    }
    // Nor do they stand in the way of a real picture beside them.
    const QString real = put("real.png", picture(70, 50));
    // Made older than the pipe, so the pipe would be the first choice by time and must be passed
    // over.
    setTime(real, QDateTime::currentDateTime().addSecs(-100));
    opener.openAnnotate();
    ASSERT_EQ(opener.editors().size(), 1u);
    EXPECT_EQ(opener.editors().front()->url(), real);
}

TEST_F(Opening, AnnotateTakesTheNewestPictureThatReads) {
    const QString older = put("older.png", picture(90, 60));
    setTime(older, QDateTime::currentDateTime().addSecs(-300));
    const QString middle = folder + "/cut.png";
    // The PNG signature and the start of a header, broken off there: it looks like a picture from
    // its first bytes but cannot be read.
    writeBytes(middle, QByteArray::fromHex("89504e470d0a1a0a0000000d4948"));
    setTime(middle, QDateTime::currentDateTime().addSecs(-200));
    writeBytes(folder + "/empty.png", "");  // the newest: a capture the disk had no room for
    opener.openAnnotate();
    ASSERT_EQ(opener.editors().size(), 1u);
    // Tried from the newest: the empty file, then the cut one 200 seconds old, then this one at
    // 300, the first that reads.
    EXPECT_EQ(opener.editors().front()->url(), older);
    // Unreadable files are passed over silently here; the beep is for a file that was asked for by
    // name, as in the tests above.
    EXPECT_EQ(sounds->beeps, 0);
    EXPECT_TRUE(asked.empty());
}

TEST_F(Opening, OnlyUnreadablePicturesLeaveTheChoiceToTheUser) {
    writeBytes(folder + "/empty.png", "");
    opener.openAnnotate();
    EXPECT_TRUE(opener.editors().empty());
    // With no readable picture left, the command acts as in an empty folder and asks; the
    // cancelled answer then opens nothing.
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(Opening, ANameAShellWouldReadIsJustAName) {
    // A shell would run the touch, split the name at the spaces and expand the star. Used as a
    // plain name it must come through whole in the title, in the copy's name and on disk.
    const QString name = QStringLiteral("a $(touch pwned); `id` 'q' \"d\" & | * ?.png");
    const QString source = put(name, picture(90, 60));
    const QByteArray before = bytesOf(source);
    opener.openImageInEditor(source);
    ASSERT_EQ(opener.editors().size(), 1u);
    // The title is the file name without its ending.
    EXPECT_EQ(opener.editors().front()->windowTitle(), QStringLiteral("a $(touch pwned); `id` 'q' \"d\" & | * ?"));
    opener.editors().front()->save();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !previews.empty(); }));
    EXPECT_EQ(std::get<1>(previews[0]), folder + "/a $(touch pwned); `id` 'q' \"d\" & | * ? 編集.png");
    EXPECT_EQ(bytesOf(source), before);
    // Looked for in both places where such a command could have left its file: the save folder and
    // the test's working directory.
    EXPECT_FALSE(QFileInfo::exists(folder + "/pwned"));
    EXPECT_FALSE(QFileInfo::exists("pwned"));
}

}  // namespace
