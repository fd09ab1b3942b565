#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>
#include <thread>

#include "output/ocr.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct Text {
    QString text;
    QPoint at;  // baseline start, pixels
};

// Dark screen text on white in Noto Sans CJK JP at `pixelSize`.
QImage render(QSize size, const std::vector<Text>& texts, int pixelSize = 16) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont font("Noto Sans CJK JP");
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    for (const auto& t : texts) p.drawText(t.at, t.text);
    return img;
}

TEST(OcrReadTest, JapaneseLineAboveEnglishLineInThatOrder) {
    const QImage img = render({420, 90}, {{"日本語の文章を読み取ります", {12, 32}}, {"Copy the text to the clipboard", {12, 70}}});
    EXPECT_EQ(OCR::read(img), "日本語の文章を読み取ります\nCopy the text to the clipboard");
}

TEST(OcrReadTest, TwoCellsSideBySideAreTwoLinesLeftFirst) {
    const QImage img = render({640, 60}, {{"ファイル名", {12, 36}}, {"Size 24 KB", {430, 36}}});
    EXPECT_EQ(OCR::read(img), "ファイル名\nSize 24 KB");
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

// A fresh process, so that no engine loaded earlier can answer.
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
