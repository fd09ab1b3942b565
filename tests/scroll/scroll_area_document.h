#pragma once
// A long document in a frameless Qt scroll area with a classic (Fusion)
// scroll bar, for tests of joining a real application's page.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace scrolltest {

inline QString longText(int paragraphs) {
    static const char* words[] = {"capture", "scroll", "window", "picture", "joined", "page",   "bar",
                                  "thumb",   "button", "pixel",  "frame",   "row",    "column", "edge",
                                  "content", "moves",  "stays",  "the",     "of",     "and",    "a"};
    QString html;
    uint32_t seed = 7;
    for (int p = 0; p < paragraphs; ++p) {
        html += p % 5 == 0 ? QString("<h3>Section %1</h3>").arg(p / 5 + 1) : QString();
        html += "<p>";
        const int count = 30 + int(seed % 50);
        for (int w = 0; w < count; ++w) {
            seed = seed * 1103515245u + 12345u;
            html += QString::fromLatin1(words[(seed >> 16) % (sizeof words / sizeof *words)]) + ' ';
        }
        html += "</p>";
    }
    return html;
}

// A frameless scroll area in the classic style over one long label, with the
// bar for `orientation` always shown and the other never.
struct Document {
    std::unique_ptr<QStyle> style{QStyleFactory::create("Fusion")};
    QScrollArea area;
    QLabel* label = new QLabel;

    // The label fills the view across and is as long as its text along the
    // scroll direction.
    // `at`: shown there on the display, in desktop pixels, out of the window
    // manager's hands; else wherever the platform puts it.
    // `rightToLeft` puts a vertical bar at the left edge.
    Document(Qt::Orientation orientation, QSize view, std::optional<QPoint> at = std::nullopt, bool rightToLeft = false) {
        EXPECT_TRUE(style) << "the Fusion style is built into Qt";
        area.setStyle(style.get());
        area.verticalScrollBar()->setStyle(style.get());
        area.horizontalScrollBar()->setStyle(style.get());
        area.setFrameShape(QFrame::NoFrame);
        if (rightToLeft) area.setLayoutDirection(Qt::RightToLeft);
        const bool vertical = orientation == Qt::Vertical;
        area.setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        area.setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(vertical);
        label->setText(vertical ? longText(60) : longText(12).replace("<p>", "<p style=\"white-space:pre\">"));
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, QColor(30, 30, 34));
        label->setPalette(pal);
        label->setMargin(12);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const int bar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area.verticalScrollBar());
        if (vertical) label->setFixedSize(view.width() - bar, label->heightForWidth(view.width() - bar));
        else label->setFixedSize(label->sizeHint().width(), view.height() - bar);
        area.setWidget(label);
        area.resize(view);
        if (at) {
            area.setWindowFlags(Qt::ToolTip | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
            area.setAttribute(Qt::WA_ShowWithoutActivating);
            area.move(*at);
        }
        area.ensurePolished();
        area.show();
    }
    QScrollBar* bar(Qt::Orientation o) { return o == Qt::Vertical ? area.verticalScrollBar() : area.horizontalScrollBar(); }
    // The scroll area as a capture at `scale` pixels a point sees it.
    QImage shot(int scale) {
        QImage img(area.size() * scale, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::transparent);
        area.render(&img);
        return img;
    }
    // The document itself from `from` on, `length` points along the scroll direction.
    QImage page(Qt::Orientation o, int from, int length, int scale) {
        const QRect part = o == Qt::Vertical ? QRect(0, from, label->width(), length)
                                             : QRect(from, 0, length, label->height());
        QImage img(part.size() * scale, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::transparent);
        label->render(&img, QPoint(), QRegion(part));
        return img;
    }
};

}  // namespace scrolltest
