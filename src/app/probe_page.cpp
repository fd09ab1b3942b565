/*
 * Builds the trial page and draws the picture that a flawless capture of it should give. The items
 * are laid out once from a fixed seed when the content widget is made, and one paint routine then
 * serves both the window and the off-screen picture, so the two can be compared pixel by pixel.
 * The window stacks a fixed bar, a scroll area and a second fixed bar. The picture takes its width
 * from the scroll area's viewport, so the window must be laid out before its size is asked for.
 */
#include "app/probe_page.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <vector>

namespace app {
namespace {

// Items pick from this table by random index, so adding, removing or reordering words changes the
// whole generated page.
const char* const words[] = {"スクロール", "画面", "撮影", "継ぎ目", "ページ", "見出し", "東京", "大阪", "札幌", "福岡",
                             "capture",   "scroll", "window", "stitch", "pixel", "frame", "row", "column", "text", "wheel"};

// One thing on the page: a line of text or a picture, at a place fixed
// along the page and a fraction of the width across it.
struct Item {
    int y = 0, height = 0;
    double left = 0, right = 0;  // fractions of the width
    QString text;                // empty for a picture
    // Text uses only `a`, as its pen; a picture runs from `a` to `b`.
    QColor a, b;
    int seed = 0;
};

class Content final : public QWidget {
public:
    // The seed is a constant, so every run gets the same page. `at` walks down from 14 and stops
    // 40 short of the end; a picture placed last can still reach past the page and is cut there.
    explicit Content(int length) {
        setFixedHeight(length);
        setAttribute(Qt::WA_OpaquePaintEvent);
        QRandomGenerator rng(20261218);
        int at = 14, n = 0;
        while (at < length - 40) {
            Item it;
            it.y = at;
            if (rng.bounded(5) == 0) {
                // A picture: a gradient with shapes on it, different every time.
                it.height = 60 + int(rng.bounded(110));
                it.left = 0.04;
                it.right = 0.5 + rng.bounded(40) / 100.0;
                it.a = QColor::fromHsv(int(rng.bounded(360)), 150, 230);
                it.b = QColor::fromHsv(int(rng.bounded(360)), 200, 140);
                // Kept so that each repaint can draw the same shapes again.
                it.seed = int(rng.bounded(1 << 30));
                at += it.height + 14;
            } else {
                it.height = 22;
                it.left = 0.03 + rng.bounded(5) / 100.0;
                // The running number keeps any two lines different even when they draw the same
                // words.
                it.text = QString::number(++n) + ".";
                const int count = 3 + int(rng.bounded(8));
                for (int k = 0; k < count; ++k) it.text += " " + QString::fromUtf8(words[rng.bounded(int(std::size(words)))]);
                it.a = QColor::fromHsv(int(rng.bounded(360)), 120, 60 + int(rng.bounded(60)));
                at += it.height + int(rng.bounded(8));
            }
            items_.push_back(it);
        }
    }
    // Set by the first paint event, however small its area, and never cleared.
    bool painted = false;

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        paint(p, e->rect());
        painted = true;
    }

public:
    // The same pixels wherever the page is drawn and whatever part is asked for.
    void paint(QPainter& p, const QRect& part) const {
        // The widget is marked opaque, so Qt clears nothing beforehand and this fill must cover
        // all of `part`.
        p.fillRect(part, QColor(250, 250, 246));
        QFont f("DejaVu Sans");
        f.setPixelSize(15);
        p.setFont(f);
        const int w = width();
        for (const Item& it : items_) {
            // Four points of slack keep glyphs that reach a little outside their line. An item
            // ending at 36 is skipped when `part` starts at 41 but drawn when it starts at 40.
            if (it.y + it.height < part.top() - 4 || it.y > part.bottom() + 4) continue;
            // At a width of 760, a picture from 0.04 to 0.5 spans x = 30 to 380.
            const int x0 = int(it.left * w), x1 = int(it.right * w);
            if (it.text.isEmpty()) {
                const QRect r(x0, it.y, x1 - x0, it.height);
                QLinearGradient g(r.topLeft(), r.bottomRight());
                g.setColorAt(0, it.a);
                g.setColorAt(1, it.b);
                p.fillRect(r, g);
                // A fresh generator from the stored seed, so the shapes do not depend on earlier
                // paints or on which items were skipped.
                QRandomGenerator rng(quint32(it.seed));
                p.setPen(Qt::NoPen);
                for (int k = 0; k < 4; ++k) {
                    p.setBrush(QColor::fromHsv(int(rng.bounded(360)), 220, 200));
                    // Shapes are 12 to 41 across; the `max` below keeps the random bound positive
                    // when a picture is narrower than its shape.
                    const int s = 12 + int(rng.bounded(30));
                    p.drawEllipse(QRect(r.x() + int(rng.bounded(std::max(1, r.width() - s))),
                                        r.y() + int(rng.bounded(std::max(1, r.height() - s))), s, s));
                }
                p.setBrush(Qt::NoBrush);
            } else {
                p.setPen(it.a);
                // `drawText` takes the baseline, here 16 below the top of the 22-high line.
                p.drawText(x0, it.y + 16, it.text);
            }
        }
    }

private:
    std::vector<Item> items_;
};

// A fixed bar: a colour, a title and a mark in one corner.
class Bar final : public QWidget {
public:
    Bar(QString title, QColor colour, int height) : title_(std::move(title)), colour_(colour) {
        setFixedHeight(height);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), colour_);
        p.fillRect(QRect(0, 0, 40, 6), QColor(255, 220, 0));
        QFont f("DejaVu Sans");
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, title_);
    }

private:
    QString title_;
    QColor colour_;
};

}  // namespace

ProbePage::ProbePage(int length) : style_(QStyleFactory::create("Fusion")) {
    setWindowTitle(QStringLiteral("試し撮り"));
    // Owners hold the page as a plain member or local, so closing the window must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    head_ = new Bar(QStringLiteral("試し撮りのページ — 自動でスクロールします"), QColor(40, 70, 120), header);
    foot_ = new Bar(QStringLiteral("きるねショット — 1 / 1"), QColor(90, 40, 90), footer);
    content_ = new Content(length);
    area_ = new QScrollArea;
    // A classic bar that stays beside the page, whatever the desktop's style.
    if (style_) {
        // `setStyle` neither takes ownership nor reaches child widgets: `style_` keeps the style
        // alive, and the scroll bar needs its own call.
        area_->setStyle(style_.get());
        area_->verticalScrollBar()->setStyle(style_.get());
    }
    area_->setFrameShape(QFrame::NoFrame);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the viewport's width while its fixed height keeps it scrolling.
    area_->setWidgetResizable(true);
    area_->setWidget(content_);
    stack->addWidget(head_);
    stack->addWidget(area_, 1);
    stack->addWidget(foot_);
}

ProbePage::~ProbePage() = default;

bool ProbePage::painted() const { return static_cast<Content*>(content_)->painted; }

QSize ProbePage::expectedSize() const {
    return {area_->viewport()->width(), header + content_->height() + footer};
}

// Painting is in points on an image sized in pixels: a page of length 2400 is 44 + 2400 + 30 =
// 2474 points high, or 4948 pixels at scale 2.
QImage ProbePage::whole(double scale) const {
    const QSize s = expectedSize();
    QImage img((QSizeF(s) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::white);
    QPainter p(&img);
    // The bar spans the window, scroll bar included, so the region cuts it at the viewport's width
    // while its title stays centred on the full bar.
    head_->render(&p, QPoint(0, 0), QRegion(0, 0, s.width(), header), QWidget::DrawChildren);
    p.save();
    p.translate(0, header);
    // Cuts long lines and a last picture that overruns the page, as the widget's own edges do on
    // screen.
    p.setClipRect(QRect(0, 0, s.width(), content_->height()));
    static_cast<Content*>(content_)->paint(p, content_->rect());
    p.restore();
    foot_->render(&p, QPoint(0, header + content_->height()), QRegion(0, 0, s.width(), footer), QWidget::DrawChildren);
    p.end();
    img.setDevicePixelRatio(1);
    return img;
}

}  // namespace app
