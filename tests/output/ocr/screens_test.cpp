// Whole screens as they come: dark themes, panels of another colour inside
// a light page, terminals and tables with one-character cells. Each line
// must come back whole, with exactly its spaces.
#include <gtest/gtest.h>

#include "output/ocr.h"
#include "screen_text.h"

namespace {

using namespace screen_text;

// Lines of a terminal: every character on a grid of whole cells, as a
// terminal draws them, wide (CJK) characters taking two cells.
struct Terminal {
    QFont font;
    int cell, lineHeight, ascent;
    explicit Terminal(int pixels, const char* family = "DejaVu Sans Mono") : font(screenFont(pixels, family)) {
        const QFontMetrics m(font);
        cell = m.horizontalAdvance('M');
        lineHeight = m.height() + 2;
        ascent = m.ascent();
    }
    QImage render(const QStringList& lines, const Theme& theme, QSize size = {}) const {
        int columns = 0;
        for (const QString& l : lines) columns = std::max(columns, cellsOf(l));
        if (size.isEmpty()) size = {(columns + 4) * cell, (int(lines.size()) + 2) * lineHeight};
        QImage img(size, QImage::Format_RGB32);
        img.fill(theme.background);
        QPainter p(&img);
        p.setFont(font);
        p.setPen(theme.text);
        for (int row = 0; row < lines.size(); ++row) {
            int column = 2;
            for (const QChar c : lines[row]) {
                p.drawText(column * cell, (row + 1) * lineHeight + ascent, QString(c));
                column += wide(c) ? 2 : 1;
            }
        }
        return img;
    }
    static bool wide(QChar c) { return c.unicode() >= 0x2E80; }
    static int cellsOf(const QString& s) {
        int n = 0;
        for (const QChar c : s) n += wide(c) ? 2 : 1;
        return n;
    }
};

QStringList linesOf(const QString& text) { return text.split('\n'); }

// Every line with exactly its spaces, its lone characters kept; the
// recogniser may misread a letter of a line (a "0" with a dot in it as a
// "6"), never more.
void expectSpacedAsShown(const QString& got, const QStringList& want) {
    EXPECT_EQ(wordLengths(got), wordLengths(want.join('\n'))) << got.toStdString();
    const QStringList lines = linesOf(got);
    for (int i = 0; i < std::min(lines.size(), want.size()); ++i)
        EXPECT_LE(substitutions(QString(lines[i]).remove(' '), QString(want[i]).remove(' ')), 1) << lines[i].toStdString();
}

TEST(OcrScreenTest, OneDarkLineAtTheTopOfALargeDarkPicture) {
    const QString line = "ダークテーマの設定を保存しました (Settings saved)";
    for (int pixels : {11, 13, 16}) {
        const QImage img = render({800, 600}, {{line, {16, 12 + pixels}}}, pixels, dark);
        EXPECT_EQ(OCR::read(img), line) << pixels << " px";
    }
}

// The last lines of a page above a screenful of blank background: the
// blank rows must not decide how the band is read.
TEST(OcrScreenTest, DarkPageWithBlankSpaceBelowItsLastLines) {
    const QStringList lines = {"保存先フォルダを選択してください", "Choose where screenshots are saved",
                               "ファイル名の形式: 2024-05-01_1200.png", "Press Shift+4 to capture an area"};
    for (const Theme& theme : {dark, Theme{"dim", QColor(45, 45, 48), QColor(190, 190, 190)}, light}) {
        std::vector<Text> texts;
        for (int i = 0; i < lines.size(); ++i) texts.push_back({lines[i], {24, 40 + i * 26}});
        const QImage img = render({900, 1000}, texts, 13, theme);
        EXPECT_EQ(linesOf(OCR::read(img)), lines) << theme.name;
    }
}

// A light application window: a dark menu bar, a dark sidebar beside the
// light content, a selected row in blue, a shaded code line, a blue status
// bar. Each region is read the right way up.
TEST(OcrScreenTest, PanelsOfAnotherColourInsideALightPage) {
    QImage img(900, 420, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QFont font = screenFont(13);
    const QColor ink(30, 30, 30), paper(240, 240, 240);
    {
        QPainter p(&img);
        p.fillRect(0, 0, 900, 30, QColor(43, 43, 43));         // menu bar
        p.fillRect(0, 30, 220, 360, QColor(37, 37, 38));       // sidebar
        p.fillRect(220, 120, 680, 26, QColor(53, 116, 240));   // selected row
        p.fillRect(240, 200, 640, 26, QColor(246, 248, 250));  // shaded code line
        p.fillRect(240, 256, 640, 26, QColor(246, 248, 250));
        p.fillRect(0, 390, 900, 30, QColor(0, 122, 204));      // status bar
    }
    draw(img, {{"ファイル", {12, 20}}, {"編集", {120, 20}}, {"表示", {220, 20}}, {"ヘルプ", {320, 20}}}, font, paper);
    draw(img, {{"ダウンロード", {16, 60}}, {"Documents", {16, 88}}}, font, QColor(204, 204, 204));
    draw(img, {{"今日の予定を確認する", {240, 60}}, {"report-2024.pdf", {240, 100}}, {"notes.txt", {240, 172}}}, font, ink);
    draw(img, {{"スクリーンショット 1.png", {240, 138}}}, font, Qt::white);
    draw(img, {{"$ sudo apt install tesseract-ocr", {252, 218}}, {"次のコマンドで言語を追加します", {252, 246}},
               {"$ apt-get install -y xvfb", {252, 274}}},
         font, ink);
    draw(img, {{"Ln 12, Col 5", {12, 410}}, {"UTF-8", {820, 410}}}, font, Qt::white);
    const QStringList want = {"ファイル", "編集", "表示", "ヘルプ", "ダウンロード", "今日の予定を確認する", "Documents",
                              "report-2024.pdf", "スクリーンショット 1.png", "notes.txt", "$ sudo apt install tesseract-ocr",
                              "次のコマンドで言語を追加します", "$ apt-get install -y xvfb", "Ln 12, Col 5", "UTF-8"};
    EXPECT_EQ(linesOf(OCR::read(img)), want);
}

// A listing with one-digit link counts and columns aligned by runs of
// spaces: each line as the terminal shows it.
TEST(OcrScreenTest, TerminalListingKeepsLoneDigitsAndItsSpaces) {
    const QStringList lines = {
        "drwxr-xr-x  2 root root 4096 Dec 18 21:49 bin",
        "-rw-r--r--  1 root root  220 Dec  1 09:05 .bashrc",
        "-rwxr-xr-x  1 kirune users 8 Jan  3 12:00 run.sh",
        "drwx------  5 kirune users 4096 Feb 29 23:59 .cache",
    };
    for (const Theme& theme : {light, dark})
        for (int pixels : {12, 13, 16}) {
            const QImage img = Terminal(pixels).render(lines, theme);
            SCOPED_TRACE(QString("%1 %2 px").arg(theme.name).arg(pixels).toStdString());
            expectSpacedAsShown(OCR::read(img), lines);
        }
}

// In a monospace run a narrow glyph leaves blank room in its cell; only a
// whole empty cell is a space.
TEST(OcrScreenTest, MonospaceWordsKeepTheirLettersTogether) {
    const QStringList lines = {"ls --all --color=auto /root", "Last login: 21:49 on pts/3", "grep -rn bar ./src"};
    for (const Theme& theme : {light, dark}) {
        SCOPED_TRACE(theme.name);
        expectSpacedAsShown(OCR::read(Terminal(13).render(lines, theme)), lines);
    }
    // A Japanese manual page in a terminal.
    const QStringList manual = {"-a, --all  ドットで始まる項目も表示する", "-l  詳細な形式で表示する", "--color=auto  色を付けて表示する"};
    expectSpacedAsShown(OCR::read(Terminal(14, "Noto Sans Mono CJK JP").render(manual, dark)), manual);
}

TEST(OcrScreenTest, TableCellsOfOneCharacter) {
    const QStringList rows[] = {{"ユーザー", "u"}, {"追加", "+"}, {"削除", "-"}, {"等しい", "="}, {"Group", "g"}};
    for (const Theme& theme : {light, dark}) {
        std::vector<Text> texts;
        QStringList want;
        for (int i = 0; i < int(std::size(rows)); ++i) {
            texts.push_back({rows[i][0], {20, 30 + i * 28}});
            texts.push_back({rows[i][1], {240, 30 + i * 28}});
            want << rows[i];
        }
        EXPECT_EQ(linesOf(OCR::read(render({400, 180}, texts, 14, theme))), want) << theme.name;
    }
}

}  // namespace
