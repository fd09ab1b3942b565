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

}  // namespace screen_text
