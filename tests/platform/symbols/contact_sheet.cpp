// Draws every symbol at 14 and 28 points, 2×, in the accent colour on white
// and in white on dark grey, plus 14 points at 1× enlarged 3× with no
// smoothing, so the glyphs can be judged by eye.
// Usage: symbols_contact_sheet [out.png]   (default /tmp/symbols-sheet.png)
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

#include "platform/symbols.h"

namespace symbols = platform::symbols;

int main(int argc, char** argv) {
    // Has to come before the application object, which picks its platform plugin when constructed.
    // A platform already chosen is kept; otherwise no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? argv[1] : "/tmp/symbols-sheet.png";

    const QStringList names = symbols::names();
    const int columns = 6, cellW = 250, cellH = 96;
    // Rounds up so that a partly filled last row counts: 13 names would give (13 + 5) / 6 = 3
    // rows.
    const int rows = (names.size() + columns - 1) / columns;
    const QColor accent = QColor::fromRgb(213, 154, 77);
    struct Panel {
        QColor back, tint, label;
    } panels[] = {{Qt::white, accent, Qt::darkGray}, {QColor(44, 44, 46), Qt::white, Qt::lightGray}};

    // The two panels are stacked, hence the doubled height. With 3 rows the sheet would be 1500 by
    // 576 pixels.
    QImage sheet(columns * cellW, rows * cellH * 2, QImage::Format_RGB32);
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    for (int k = 0; k < 2; ++k) {
        const Panel& panel = panels[k];
        // A new QImage holds undefined pixels, so the fills of the two panels together have to
        // cover the whole sheet.
        p.fillRect(0, k * rows * cellH, sheet.width(), rows * cellH, panel.back);
        for (int i = 0; i < names.size(); ++i) {
            QPoint at((i % columns) * cellW, k * rows * cellH + (i / columns) * cellH);
            auto put = [&](double size, double scale, int x, int zoom) {
                QImage img = symbols::image(names[i], size, symbols::Weight::semibold, panel.tint, scale);
                // With the ratio left at 2, the painter would draw the image at half its pixel
                // size.
                img.setDevicePixelRatio(1);
                img = img.scaled(img.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
                // Centres the image in a band 68 pixels high that starts 4 below the cell's top.
                // An image 34 high lands at 4 + 17 = 21, one 68 high at 4.
                p.drawImage(at + QPoint(x, 4 + (68 - img.height()) / 2), img);
            };
            put(14, 2, 6, 1);
            put(28, 2, 46, 1);
            put(14, 1, 120, 3);
            p.setPen(panel.label);
            p.drawText(QRect(at.x() + 4, at.y() + 74, cellW - 8, 18), Qt::AlignLeft, names[i]);
        }
    }
    // Painting has to be finished before the image is saved.
    p.end();
    if (!sheet.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s: %lld symbols\n", qPrintable(out), static_cast<long long>(names.size()));
    return 0;
}
