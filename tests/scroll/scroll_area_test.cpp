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

struct AreaCase {
    Qt::Orientation orientation;
    int scale;
};

class ScrollArea : public ::testing::TestWithParam<AreaCase> {};

}  // namespace

TEST_P(ScrollArea, DocumentJoinsWithoutItsScrollBar) {
    const auto [orientation, scale] = GetParam();
    const bool vertical = orientation == Qt::Vertical;
    Document doc(orientation, vertical ? QSize(640, 480) : QSize(640, 360));
    QScrollBar* bar = doc.bar(orientation);
    ASSERT_GT(bar->maximum(), 1500);
    const int barExtent = vertical ? doc.area.width() - doc.area.viewport()->width()
                                   : doc.area.height() - doc.area.viewport()->height();
    ASSERT_GT(barExtent, 8);
    if (vertical) ASSERT_EQ(doc.label->width(), doc.area.viewport()->width());
    else ASSERT_EQ(doc.label->height(), doc.area.viewport()->height());

    AutoStitcher a;
    a.force(vertical ? ScrollAxis::vertical : ScrollAxis::horizontal);
    const std::vector<int> values{0, 90, 230, 380, 520, 700, 860, 1010, 1200, 1330};
    int previous = values.front();
    for (int v : values) {
        bar->setValue(v);
        const StepResult r = a.add(doc.shot(scale));
        const StepResult want = v == values.front() ? StepResult::first() : StepResult::added((v - previous) * scale);
        EXPECT_EQ(r, want) << v << ": " << toString(r);
        previous = v;
    }
    const auto joined = a.compose();
    ASSERT_TRUE(joined);
    const int along = (vertical ? doc.area.height() : doc.area.width()) + values.back() - values.front();
    const QImage page = doc.page(orientation, values.front(), along, scale);
    EXPECT_EQ(joined->size(), page.size());  // the bar's band, and nothing else, left out
    EXPECT_TRUE(samePixels(*joined, page));
}

INSTANTIATE_TEST_SUITE_P(Classic, ScrollArea,
                         ::testing::Values(AreaCase{Qt::Vertical, 1}, AreaCase{Qt::Vertical, 2},
                                           AreaCase{Qt::Horizontal, 1}, AreaCase{Qt::Horizontal, 2}),
                         [](const auto& info) {
                             return std::string(info.param.orientation == Qt::Vertical ? "vertical" : "sideways") +
                                    "_at_" + std::to_string(info.param.scale) + "x";
                         });
