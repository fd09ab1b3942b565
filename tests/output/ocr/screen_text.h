#pragma once
// Pictures of screen text drawn in the tests, in the fonts and colours of
// real desktops.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <ostream>
#include <vector>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace screen_text {

struct Text {
    QString text;
    QPoint at;  // baseline start, pixels
};

struct Theme {
    const char* name;
    QColor background, text;
};
inline const Theme light{"light", QColor(255, 255, 255), QColor(30, 30, 30)};
inline const Theme dark{"dark", QColor(32, 33, 36), QColor(222, 222, 222)};

inline QFont screenFont(int pixelSize, const char* family = "Noto Sans CJK JP") {
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

inline void draw(QImage& img, const std::vector<Text>& texts, const QFont& font, QColor color) {
    QPainter p(&img);
    p.setFont(font);
    p.setPen(color);
    for (const auto& t : texts) p.drawText(t.at, t.text);
}

// Screen text in Noto Sans CJK JP at `pixelSize`.
inline QImage render(QSize size, const std::vector<Text>& texts, int pixelSize = 16, const Theme& theme = light) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(theme.background);
    draw(img, texts, screenFont(pixelSize), theme.text);
    return img;
}

// Cells of one table row, each `cellWidth` character widths apart, with a
// margin of one character width around them.
inline QImage renderRow(const QStringList& cells, int pixelSize, const Theme& theme, int cellWidth = 14) {
    const QFontMetrics m(screenFont(pixelSize));
    const int width = pixelSize * (2 + cellWidth * int(cells.size() - 1)) + m.horizontalAdvance(cells.back());
    std::vector<Text> texts;
    for (int i = 0; i < cells.size(); ++i) texts.push_back({cells[i], {pixelSize + i * cellWidth * pixelSize, pixelSize + m.ascent()}});
    return render({width, m.height() + 2 * pixelSize}, texts, pixelSize, theme);
}

// Each line's words by length: a space lost, added or moved changes them,
// a letter the recogniser misread does not.
inline std::vector<std::vector<qsizetype>> wordLengths(const QString& text) {
    std::vector<std::vector<qsizetype>> lines;
    for (const QString& line : text.split('\n')) {
        lines.emplace_back();
        for (const QString& word : line.split(' ')) lines.back().push_back(word.size());
    }
    return lines;
}

inline int substitutions(const QString& a, const QString& b) {
    if (a.size() != b.size()) return int(std::max(a.size(), b.size()));
    int n = 0;
    for (qsizetype i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

}  // namespace screen_text
