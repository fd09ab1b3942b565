#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

// Runs without a display and draws every panel into one picture.
TEST(RenderMode, WritesOnePictureOfThePanelsAndSaysWhere) {
    QTemporaryDir dir;
    const QString file = dir.filePath("panels.png");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("HOME", dir.path());
    p.setProcessEnvironment(env);
    p.start(KIRUNE_SHOT_BIN, {"--render", file});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "OK " + file + "\n");
    QImage picture;
    ASSERT_TRUE(picture.load(file));
    EXPECT_GT(picture.width(), 400);
    EXPECT_GT(picture.height(), 800);
    // Dark appearance: the sheet's corner is the dark desktop colour.
    EXPECT_LT(qGray(picture.pixel(2, 2)), 40);
}

TEST(RenderMode, AnUnwritablePathFails) {
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(KIRUNE_SHOT_BIN, {"--render", dir.filePath("no/such/folder/x.png")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}
