#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>

#include "output/ocr_ink.h"
#include "output/ocr_lines.h"

namespace {

using OCR::Break;

QImage page(QSize size, int pixels, int lines, int step, QColor background = Qt::white, QColor text = QColor(30, 30, 30)) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(background);
    QPainter p(&img);
    QFont font("Noto Sans CJK JP");
    font.setPixelSize(pixels);
    p.setFont(font);
    p.setPen(text);
    for (int i = 0; i < lines; ++i) p.drawText(10, 2 * pixels + i * step, i % 2 ? "Type the new name 入力" : "ゲームの設定 (Settings) jpg");
    return img;
}

// The rows of text a line covers: every one must sit in a single band.
void expectNoLineCut(const OCR::Ink& ink, const std::vector<QRect>& bands) {
    for (size_t i = 1; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].top(), bands[i - 1].bottom() + 1) << "bands leave no rows out between them";
        EXPECT_FALSE(ink.textRow(bands[i].top()) && ink.textRow(bands[i].top() - 1)) << "cut at row " << bands[i].top();
    }
}

TEST(OcrInkTest, BandsAreCutAtBlankRowsOnly) {
    for (QColor bg : {QColor(Qt::white), QColor(32, 33, 36)}) {
        QImage img = page({700, 900}, 13, 30, 26, bg, bg.lightness() > 128 ? QColor(30, 30, 30) : QColor(220, 220, 220));
        const OCR::Ink ink(img);
        const auto bands = ink.bands(100);
        ASSERT_GE(bands.size(), 6u);
        for (const QRect& b : bands) EXPECT_GE(b.height(), 100);
        expectNoLineCut(ink, bands);
    }
}

// A scroll bar, a table's vertical rules and a sidebar's edge run through
// every row; they must not hide the blank rows between the lines.
TEST(OcrInkTest, VerticalRulesDoNotJoinTheBands) {
    QImage img = page({700, 900}, 13, 30, 26);
    {
        QPainter p(&img);
        p.fillRect(680, 0, 12, 900, QColor(200, 200, 200));  // scroll bar
        p.fillRect(330, 0, 1, 900, Qt::black);               // table rule
        p.fillRect(0, 0, 4, 900, QColor(40, 40, 40));        // sidebar edge
    }
    const OCR::Ink ink(img);
    const auto bands = ink.bands(100);
    EXPECT_GE(bands.size(), 6u);
    expectNoLineCut(ink, bands);
}

TEST(OcrInkTest, BlankPictureHasNoBands) {
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(QColor(120, 160, 200));
    EXPECT_TRUE(OCR::Ink(img).bands(50).empty());
}

TEST(OcrInkTest, TextHeightFollowsThePixelSize) {
    for (int pixels : {10, 12, 16, 24}) {
        // Two columns whose lines are offset: measured per strip, they do
        // not merge into one tall line.
        QImage img = page({1200, 400}, pixels, 6, 3 * pixels);
        {
            QPainter p(&img);
            QFont font("Noto Sans CJK JP");
            font.setPixelSize(pixels);
            p.setFont(font);
            for (int i = 0; i < 6; ++i) p.drawText(700, 2 * pixels + i * 3 * pixels + pixels, "右の段 column");
        }
        const OCR::Ink ink(img);
        EXPECT_NEAR(ink.textHeight(img.rect()), pixels * 1.1, pixels * 0.25) << pixels << " px";
    }
}

int darkest(const QImage& gray, const QRect& area) {
    int least = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) least = std::min(least, int(gray.pixelColor(x, y).value()));
    return least;
}

// A dark sidebar beside a light page, a blue selected row across the page
// and a table rule through both: each region comes out as dark text on
// white, the rule and the blank rows as white.
TEST(OcrInkTest, EachRegionIsTurnedIntoDarkTextOnWhite) {
    QImage img(600, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QFont font("Noto Sans CJK JP");
    font.setPixelSize(14);
    {
        QPainter p(&img);
        p.fillRect(0, 0, 200, 200, QColor(37, 37, 38));
        p.fillRect(200, 60, 400, 26, QColor(53, 116, 240));
        p.fillRect(420, 0, 1, 200, QColor(120, 120, 120));
        p.setFont(font);
        p.setPen(QColor(204, 204, 204));
        p.drawText(16, 30, "ダウンロード");
        p.setPen(QColor(30, 30, 30));
        p.drawText(220, 30, "Documents 一覧");
        p.setPen(Qt::white);
        p.drawText(220, 78, "selected 選択");
    }
    const OCR::Ink ink(img);
    const QImage& page = ink.page();
    const QRect sidebarText(16, 16, 90, 18), pageText(220, 16, 110, 18), selectedText(220, 64, 100, 18);
    for (const QRect& text : {sidebarText, pageText, selectedText}) {
        EXPECT_LT(darkest(page, text), 100) << text.x() << "," << text.y();
        // The ground just right of the text.
        EXPECT_EQ(darkest(page, QRect(text.right() + 30, text.top(), 20, text.height()) & QRect(0, 0, 420, 200)), 255) << text.x() << "," << text.y();
    }
    EXPECT_GE(darkest(page, QRect(420, 16, 1, 70)), 240) << "the rule";
    EXPECT_EQ(darkest(page, QRect(0, 120, 600, 80)), 255) << "blank rows";
}

TEST(OcrLinesTest, WhatGoesBetweenTwoSymbols) {
    struct Case {
        const char* left;
        const char* right;
        double gap;  // character widths
        bool wordBreak;
        Break want;
    };
    const Case cases[] = {
        {"と", "2", 0.19, true, Break::None},     // the recogniser's space, not the picture's
        {"は", "3", 0.31, false, Break::Space},   // the picture's space, not the recogniser's
        {"語", "日", 0.9, true, Break::None},     // never between two CJK characters
        {"す", "。", 0.5, true, Break::None},
        {"（", "M", 0.5, true, Break::None},      // full-width brackets hold their own space
        {"5", ".", 0.05, false, Break::None},
        {".", "p", 0.3, false, Break::Space},    // "5. preinst" although the recogniser joined it
        {"f", "i", 0.2, true, Break::Space},     // too close to call: the recogniser decides
        {"f", "i", 0.2, false, Break::None},
        {"u", "m", 0.15, true, Break::None},     // letters of one word, however it was read
        {"名", "S", 2.6, false, Break::Column},  // two cells of a table
        {"e", "x", 2.4, false, Break::Space},    // a wide space is still a space
    };
    const double em = 12;
    for (const Case& c : cases)
        EXPECT_EQ(OCR::breakBetween(QString::fromUtf8(c.left), QString::fromUtf8(c.right), c.gap * em, em, c.wordBreak), c.want)
            << c.left << "|" << c.right << " gap " << c.gap;
}

}  // namespace
