// The recogniser is loaded on the first request and its models freed when
// unused; every request must read the same whatever was loaded before it.
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <thread>
#include <vector>

#include "output/ocr.h"
#include "screen_text.h"
#include "support/wait.h"

namespace {

using namespace screen_text;

bool mapped(const char* library) {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// A fresh process: nothing of the recogniser is loaded before its first
// request, which loads it and reads.
TEST(OcrEngineDeathTest, LoadedByTheFirstRequestAndReads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QImage img = render({360, 50}, {{"Settings", {12, 32}}});
    EXPECT_EXIT(
        {
            const bool before = mapped("libtesseract") || OCR::loadedEngines() > 0;
            const bool read = OCR::read(img) == "Settings";
            std::exit(!before && read && mapped("libtesseract") && OCR::loadedEngines() > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OcrEngineTest, ReadsTheSameAfterItsModelsWereFreed) {
    const QImage lines = render({420, 70}, {{"日本語の文章", {12, 24}}, {"Stop recording", {12, 56}}}, 14);
    const QString first = OCR::read(lines);
    EXPECT_EQ(first, "日本語の文章\nStop recording");
    EXPECT_GT(OCR::loadedEngines(), 0);
    OCR::release();
    EXPECT_EQ(OCR::loadedEngines(), 0);
    OCR::release();  // nothing left to free
    EXPECT_EQ(OCR::read(lines), first);
    EXPECT_GT(OCR::loadedEngines(), 0);
}

TEST(OcrEngineTest, UnusedModelsAreFreedAfterTheIdleLimitAndLoadAgain) {
    const QImage img = render({360, 50}, {{"Recording", {12, 32}}});
    OCR::setIdleRelease(std::chrono::milliseconds(50));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(OCR::read(img), "Recording") << round;
        EXPECT_TRUE(testsupport::waitUntil([] { return OCR::loadedEngines() == 0; }, 30000)) << round;
    }
    // Engines in use are never freed: several requests at once all read.
    std::vector<std::jthread> readers;
    std::atomic<int> right{0};
    for (int i = 0; i < 4; ++i) readers.emplace_back([&] { right += OCR::read(img) == "Recording"; });
    readers.clear();
    EXPECT_EQ(right, 4);
    OCR::setIdleRelease(std::chrono::minutes(1));
    EXPECT_TRUE(OCR::unavailable().isEmpty()) << OCR::unavailable().toStdString();
}

}  // namespace
