/*
 * Runs the app's self-test within the test process and checks its exit status, its report on
 * standard output and the pictures it leaves on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "app/modes.h"
#include "scroll/stitch_cases.h"

TEST(SelfTestMode, ReportsEveryCaseAndWritesBothPicturesOfEach) {
    QTemporaryDir dir;
    const QString out = dir.filePath("nested/out");  // created on the way
    testing::internal::CaptureStdout();
    const int status = app::runSelfTest(out);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << report;
    // The cases come from the same list the stitcher tests use, so a new case is checked here
    // without a change.
    for (const auto& c : scroll::stitchCases()) {
        EXPECT_NE(report.find("OK   " + c.name + " |"), std::string::npos) << c.name;
        const QString base = QDir(out).filePath(QString::fromStdString(c.name));
        const QImage result(base + "_結果.png"), expected(base + "_正解.png");
        EXPECT_FALSE(result.isNull()) << c.name;
        EXPECT_FALSE(expected.isNull()) << c.name;
    }
}

TEST(SelfTestMode, WithoutADirectoryWritesNoPictures) {
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    // Inside an empty directory, a picture written to a relative path would show up in the check
    // below.
    QDir::setCurrent(dir.path());
    testing::internal::CaptureStdout();
    EXPECT_EQ(app::runSelfTest(std::nullopt), 0);
    testing::internal::GetCapturedStdout();
    QDir::setCurrent(before);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}
