#include <gtest/gtest.h>

#include <QPainter>
#include <thread>

#include "output/ocr.h"
#include "screen_text.h"

namespace {

using namespace screen_text;

// Lines kept whole and spaces exactly as rendered, over the sizes of
// screen text and both themes. Before the spaces were measured on the
// picture, "5. preinst" came out as "5.preinst" / "スクリプトの実行" (two
// lines), and "こうすると2秒毎更新" as "こうすると 2 秒毎更新".
TEST(OcrReadTest, LinesStayWholeWithTheSpacesThePictureShows) {
    const QStringList cases[] = {
        {"5. preinst スクリプトの実行"},
        {"1.3.4. MC のコマンドライントリック"},
        {"こうすると2秒毎更新"},
        {"git commit -m \"fix the build\""},  // a code line with its spaces
        {"ファイル名", "Size 24 KB"},          // two cells of a table row
        {"設定を開く", "ショートカットを変更"},
    };
    for (const Theme& theme : {light, dark})
        for (int pixels : {11, 12, 14, 16})
            for (const QStringList& cells : cases) {
                const QString want = cells.join('\n');
                const QString got = OCR::read(renderRow(cells, pixels, theme));
                SCOPED_TRACE(QString("%1 px %2: %3").arg(pixels).arg(theme.name).arg(want).toStdString());
                EXPECT_EQ(wordLengths(got), wordLengths(want)) << got.toStdString();
                // The recogniser may misread a letter (a quote as a curly
                // one), never more than one a line.
                EXPECT_LE(substitutions(QString(got).remove(' '), QString(want).remove(' ')), int(cells.size()))
                    << got.toStdString();
            }
}

TEST(OcrReadTest, JapaneseLineAboveEnglishLineInThatOrder) {
    const QImage img = render({420, 90}, {{"日本語の文章を読み取ります", {12, 32}}, {"Copy the text to the clipboard", {12, 70}}});
    EXPECT_EQ(OCR::read(img), "日本語の文章を読み取ります\nCopy the text to the clipboard");
}

// 13 px, as on a screen at 1×; both lines come back wrong unless enlarged.
TEST(OcrReadTest, SmallScreenTextIsReadExactly) {
    for (const QString line : {"アプリケーションを終了", "File name: report-2024.pdf"})
        EXPECT_EQ(OCR::read(render({220, 26}, {{line, {6, 18}}}, 13)), line);
}

TEST(OcrReadTest, BlankOrEmptyPictureGivesEmptyString) {
    QImage white(300, 120, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(OCR::read(white), "");
    EXPECT_EQ(OCR::read(QImage()), "");
    QImage black(300, 120, QImage::Format_RGB32);
    black.fill(QColor(20, 20, 20));
    EXPECT_EQ(OCR::read(black), "");
}

// A screen of text in two columns with a scroll bar down its right edge: it
// is cut into many bands, which must come back in reading order and with
// the same text whether one engine reads them or several at once.
TEST(OcrReadTest, BandsReadInParallelGiveTheTextOfOneEngine) {
    const QString left[] = {"設定を開く", "Open the settings", "録画を停止する", "Stop recording"};
    const QString right[] = {"保存先フォルダ", "Save folder", "表示オプション", "Show options"};
    std::vector<Text> texts;
    QStringList want;
    for (int row = 0; row < 24; ++row) {
        texts.push_back({left[row % 4], {20, 30 + row * 28}});
        texts.push_back({right[row % 4], {420, 30 + row * 28}});
        want << left[row % 4] << right[row % 4];
    }
    QImage img = render({800, 700}, texts, 14);
    QPainter(&img).fillRect(784, 0, 8, 700, QColor(190, 190, 190));
    const QString one = OCR::read(img, {.engines = 1});
    EXPECT_EQ(OCR::read(img, {.engines = 4}), one);
    EXPECT_EQ(OCR::read(img, {.engines = 3, .bandRows = 60}), OCR::read(img, {.engines = 1, .bandRows = 60}));
    EXPECT_EQ(one, want.join('\n'));
}

TEST(OcrReadTest, ConcurrentRequestsEachGetTheirOwnText) {
    OCR::warmUp();
    const QImage a = render({360, 50}, {{"Settings", {12, 32}}});
    const QImage b = render({360, 50}, {{"Recording", {12, 32}}});
    QString ra, rb;
    std::thread t([&] { ra = OCR::read(a); });
    rb = OCR::read(b);
    t.join();
    EXPECT_EQ(ra, "Settings");
    EXPECT_EQ(rb, "Recording");
}

// Fresh processes, so that no engine loaded earlier can answer.
TEST(OcrReadDeathTest, TwoFirstRequestsAtOnceBothGetTheirText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QImage a = render({360, 50}, {{"Settings", {12, 32}}});
    const QImage b = render({360, 50}, {{"Recording", {12, 32}}});
    const auto both = [&] {
        QString ra;
        std::thread t([&] { ra = OCR::read(a); });
        const QString rb = OCR::read(b);
        t.join();
        return ra == "Settings" && rb == "Recording";
    };
    EXPECT_EXIT(std::exit(both() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(OcrReadDeathTest, MissingModelsGiveEmptyString) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QImage img = render({360, 50}, {{"Settings", {12, 32}}});
    EXPECT_EXIT(
        {
            qputenv("TESSDATA_PREFIX", "/nonexistent/tessdata");
            std::exit(OCR::read(img).isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
