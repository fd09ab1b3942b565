// A real Qt scroll area with a classic scroll bar, drawn offscreen at
// successive scroll positions as a capture would see it: the joined picture
// is the document itself, with no piece of the bar in it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

#include "scroll/auto_stitcher.h"
#include "scroll/stitch_cases.h"
#include "scroll/stitcher.h"

using namespace scroll;

namespace {

QString longText(int paragraphs) {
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
    Document(Qt::Orientation orientation, QSize view) {
        EXPECT_TRUE(style) << "the Fusion style is built into Qt";
        area.setStyle(style.get());
        area.verticalScrollBar()->setStyle(style.get());
        area.horizontalScrollBar()->setStyle(style.get());
        area.setFrameShape(QFrame::NoFrame);
        const bool vertical = orientation == Qt::Vertical;
        area.setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        area.setHorizontalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(vertical);
        label->setText(vertical ? longText(60) : longText(8).replace("<p>", "<p style=\"white-space:pre\">"));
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
        area.ensurePolished();
        area.show();
    }
    QScrollBar* bar(Qt::Orientation o) { return o == Qt::Vertical ? area.verticalScrollBar() : area.horizontalScrollBar(); }
    QImage shot() { return area.grab().toImage(); }
};

}  // namespace

TEST(ScrollArea, VerticalDocumentJoinsWithoutItsScrollBar) {
    Document doc(Qt::Vertical, QSize(640, 480));
    QScrollBar* bar = doc.bar(Qt::Vertical);
    ASSERT_GT(bar->maximum(), 3000);
    const int barWidth = doc.area.width() - doc.area.viewport()->width();
    ASSERT_GT(barWidth, 8);
    ASSERT_EQ(doc.label->width(), doc.area.viewport()->width());

    Stitcher s(160'000'000, false);
    const std::vector<int> values{0, 90, 230, 380, 520, 700, 860, 1010, 1200, 1330};
    int previous = values.front();
    for (int v : values) {
        bar->setValue(v);
        const StepResult r = s.add(doc.shot());
        EXPECT_EQ(r, v == values.front() ? StepResult::first() : StepResult::added(v - previous)) << v << ": " << toString(r);
        previous = v;
    }
    EXPECT_EQ(s.band(), barWidth);
    const auto joined = s.compose();
    ASSERT_TRUE(joined);
    const int rows = doc.area.height() + values.back() - values.front();
    const QImage page = doc.label->grab(QRect(0, values.front(), doc.area.viewport()->width(), rows)).toImage();
    EXPECT_EQ(joined->size(), page.size());
    EXPECT_TRUE(samePixels(*joined, page));
}

TEST(ScrollArea, SidewaysDocumentJoinsWithoutItsScrollBar) {
    Document doc(Qt::Horizontal, QSize(640, 360));
    QScrollBar* bar = doc.bar(Qt::Horizontal);
    ASSERT_GT(bar->maximum(), 2000);
    const int barHeight = doc.area.height() - doc.area.viewport()->height();
    ASSERT_GT(barHeight, 8);
    ASSERT_EQ(doc.label->height(), doc.area.viewport()->height());

    AutoStitcher a;
    a.force(ScrollAxis::horizontal);
    const std::vector<int> values{0, 120, 260, 420, 600, 750, 930};
    int previous = values.front();
    for (int v : values) {
        bar->setValue(v);
        const StepResult r = a.add(doc.shot());
        EXPECT_EQ(r, v == values.front() ? StepResult::first() : StepResult::added(v - previous)) << v << ": " << toString(r);
        previous = v;
    }
    const auto joined = a.compose();
    ASSERT_TRUE(joined);
    const int columns = doc.area.width() + values.back() - values.front();
    const QImage page = doc.label->grab(QRect(values.front(), 0, columns, doc.area.viewport()->height())).toImage();
    EXPECT_EQ(joined->size(), page.size());
    EXPECT_TRUE(samePixels(*joined, page));
}
