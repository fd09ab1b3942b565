/*
 * Checks the generated app icon and the menu image by sampling single pixels, then checks the
 * iconset as files on disk. The image tests call AppIcon directly in the test process. The iconset
 * tests write below a QTemporaryDir, which removes the whole tree when the test ends. The last
 * test starts the built program as a child process, so its argument handling and exit codes are
 * covered together with the files it leaves.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/modes.h"
#include "platform/image.h"
#include "shortcuts/app_icon.h"

namespace {
// Bytes that cannot be decoded become a null QImage, whose size is 0x0, so a size assertion fails
// instead of an empty result being dereferenced.
QImage decoded(const QByteArray& bytes) {
    auto img = platform::image::decodeUpright(bytes);
    return img ? *img : QImage();
}

// Kept in the order QStringList::sort gives, by character code: "128" comes before "16" because
// '2' is below '6', and ".png" before "@2x" because '.' is below '@'. A new name must go in at its
// sorted place or the list comparison fails.
const QStringList kIconsetFiles = {
    "icon_128x128.png", "icon_128x128@2x.png", "icon_16x16.png",   "icon_16x16@2x.png",   "icon_256x256.png",
    "icon_256x256@2x.png", "icon_32x32.png", "icon_32x32@2x.png", "icon_512x512.png", "icon_512x512@2x.png"};
}  // namespace

TEST(AppIcon, IsOpaqueInTheMiddleAndTransparentAtTheCorners) {
    const auto bytes = AppIcon::png(64);
    ASSERT_TRUE(bytes);
    const QImage img = decoded(*bytes);
    ASSERT_EQ(img.size(), QSize(64, 64));
    EXPECT_GT(img.pixelColor(32, 32).alphaF(), 0.9);
    for (QPoint c : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
        EXPECT_EQ(img.pixelColor(c).alpha(), 0) << c.x() << "," << c.y();
}

TEST(AppIcon, CastsItsSoftShadowDownwards) {
    const QImage img = decoded(*AppIcon::png(512));
    // The square spans rows 45 to 457; the shadow falls 5 pixels down.
    EXPECT_GT(img.pixelColor(256, 462).alpha(), 20);
    // Row 40 is 5 pixels above the square's top at 45 and row 462 is 5 below its bottom at 457.
    // The distances match, so only a downward offset makes the lower pixel clearly more opaque.
    EXPECT_GT(img.pixelColor(256, 462).alpha(), img.pixelColor(256, 40).alpha() + 10);
    EXPECT_LT(img.pixelColor(256, 462).red(), 40);  // black shadow, not the icon's paper
}

TEST(AppIcon, CubeFacesShareTheBlocksEdges) {
    const auto faces = AppIcon::cubeFaces(50, 30, 17);
    EXPECT_EQ(faces[0][0], QPointF(50, 30));
    EXPECT_EQ(faces[0][2], faces[1][1]);  // the top's front vertex is the left face's top right
    EXPECT_EQ(faces[2][2], QPointF(50, 64));
    const QRectF all = faces[0].boundingRect() | faces[1].boundingRect() | faces[2].boundingRect();
    // From the arguments 50, 30 and 17: x runs from 50 - 17 = 33 to 50 + 17 = 67, y from 30 to 30
    // + 2 * 17 = 64, hence 34 by 34.
    EXPECT_EQ(all, QRectF(33, 30, 34, 34));
}

TEST(MenuImage, IsAnEighteenPointTemplateWithAModerateInkArea) {
    const AppIcon::MenuImage m = AppIcon::menuImage();
    EXPECT_TRUE(m.isTemplate);
    EXPECT_EQ(m.size, QSizeF(18, 18));
    EXPECT_EQ(m.description, "きるねショット");
    const QImage img = m.image(2);
    ASSERT_EQ(img.size(), QSize(36, 36));
    int inked = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x) inked += img.pixelColor(x, y).alphaF() > 0.5;
    // Of 36 * 36 = 1296 pixels, roughly 12 to 69 percent must be more than half opaque, so both a
    // blank and a nearly filled image fail.
    EXPECT_GE(inked, 151);
    EXPECT_LE(inked, 899);
    // The cut lines are transparent inside the solid block.
    EXPECT_LT(img.pixelColor(18, 20).alpha(), 128);
    EXPECT_GT(img.pixelColor(12, 20).alpha(), 200);  // the solid left face beside it
}

TEST(MenuImage, TakesTheInkThatReadsOnThePanel) {
    EXPECT_EQ(AppIcon::menuInk(QColor(30, 30, 30)), QColor(Qt::white));
    EXPECT_EQ(AppIcon::menuInk(QColor(240, 240, 240)), QColor(Qt::black));
    const QImage white = AppIcon::menuImage().image(2, Qt::white);
    EXPECT_EQ(white.pixelColor(2, 3), QColor(Qt::white));  // a bracket corner
    const QIcon icon = AppIcon::menuImage().icon(Qt::white);
    EXPECT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(22, 22)));
}

TEST(Iconset, WritesTenFilesIntoANewNestedFolder) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/a/b/icons.iconset";
    ASSERT_TRUE(AppIcon::writeIconset(dir));
    QStringList names = QDir(dir).entryList(QDir::Files);
    names.sort();
    EXPECT_EQ(names, kIconsetFiles);
    for (const QString& name : names) {
        const int n = name.section('_', 1).section('x', 0, 0).toInt();
        const QImage img(dir + "/" + name);
        const int px = name.contains("@2x") ? 2 * n : n;
        EXPECT_EQ(img.size(), QSize(px, px)) << qPrintable(name);
    }
    EXPECT_EQ(QImage(dir + "/icon_512x512@2x.png").width(), 1024);
    EXPECT_TRUE(AppIcon::writeIconset(dir));  // an existing folder is fine
}

TEST(Iconset, AFolderThatCannotBeMadeIsReported) {
    QTemporaryDir tmp;
    // A regular file stands where a parent folder is needed, so making the folder fails even for
    // root, which a missing write permission would not ensure.
    QFile blocker(tmp.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString why;
    EXPECT_FALSE(AppIcon::writeIconset(blocker.fileName() + "/icons", &why));
    EXPECT_TRUE(why.contains("icon_16x16.png")) << qPrintable(why);
    EXPECT_NE(app::runIcons(blocker.fileName() + "/icons"), 0);
}

TEST(IconsMode, RunsWithoutADisplayAndExitsZero) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/set";
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    proc.setProcessEnvironment(env);
    proc.start(KIRUNE_SHOT, {"--icons", dir});
    // False on a timeout and also when the program could not be started, so the exit checks below
    // run only for a process that has ended.
    ASSERT_TRUE(proc.waitForFinished(60000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().constData();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 10);

    QProcess bad;
    bad.setProcessEnvironment(env);
    // Relies on the first run: icon_16x16.png now exists as a file, so no folder can be made below
    // it.
    bad.start(KIRUNE_SHOT, {"--icons", tmp.path() + "/set/icon_16x16.png/sub"});
    ASSERT_TRUE(bad.waitForFinished(60000));
    EXPECT_NE(bad.exitCode(), 0);
    EXPECT_FALSE(bad.readAllStandardError().isEmpty());
}
