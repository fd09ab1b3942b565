// A long page of text and pictures between a fixed header and footer (for a
// sideways page: a fixed left and right bar) that scrolls on wheel clicks by
// a set distance, at once or animated, as applications do in their own ways.
//
//   scroll_page_window --rect X,Y,W,H [--length N] [--per-click N]
//                      [--animate MS] [--drop-every N] [--horizontal]
//                      [--header N] [--footer N] [--seed N] [--dump FILE]
//                      [--pixels]
//
// --dump writes the whole page as a capture that joined it all would show:
// the header once, all of the content, the footer once. --pixels: smooth
// scrolling input (a touchpad's, pixel deltas) moves the page by exactly its
// pixels, as toolkits' scroll areas do, and every such event prints
// "wheel D at N" (D forward, N the offset after it). Prints "ready" once the
// window is on screen and "offset N" whenever the page has moved.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>
#include <cstdio>

namespace {

// Lines pick their words by index, so adding or reordering entries changes the page that a given
// seed draws.
const char* words[] = {"scroll", "capture", "kirune", "page", "window", "stitch", "seam", "header", "footer", "pixel",
                       "frame",  "wheel",   "click",  "glide", "pilot", "length", "row",  "column", "picture", "text",
                       "東京",   "大阪",    "横浜",   "名古屋", "札幌",  "福岡",   "神戸", "京都",   "川崎",   "さいたま"};

// Content along the scroll axis; for a sideways page it is drawn upright and
// the lines run down, so the whole page stays readable when turned.
QImage makeContent(int across, int length, bool horizontal, quint32 seed) {
    QImage img = horizontal ? QImage(length, across, QImage::Format_RGB32) : QImage(across, length, QImage::Format_RGB32);
    img.fill(QColor(250, 250, 246));
    QPainter p(&img);
    // Every random choice below comes from this one generator, so the same seed and sizes give the
    // same page from run to run. An extra draw anywhere changes what follows it.
    QRandomGenerator rng(seed);
    QFont f("DejaVu Sans");
    f.setPixelSize(15);
    p.setFont(f);
    const int lineH = 22;
    int at = 10;
    int n = 0;
    // An item may start up to 11 pixels before the end; whatever reaches past the image is
    // clipped, so the content can end in a cut picture or line.
    while (at < length - 10) {
        if (rng.bounded(5) == 0) {
            // A picture: a gradient with a few shapes, different every time.
            const int h = 60 + int(rng.bounded(120));
            const int w = across / 2 + int(rng.bounded(across / 3));
            // Held inside the page: at 100 across, w can reach 50 + 32 = 82 and is cut to 60,
            // leaving 20 pixels free on both sides of an upright page.
            QRect r = horizontal ? QRect(at, 12, h, std::min(w, across - 24)) : QRect(20, at, std::min(w, across - 40), h);
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, QColor::fromHsv(int(rng.bounded(360)), 150, 230));
            g.setColorAt(1, QColor::fromHsv(int(rng.bounded(360)), 200, 140));
            p.fillRect(r, g);
            for (int k = 0; k < 4; ++k) {
                p.setBrush(QColor::fromHsv(int(rng.bounded(360)), 220, 200));
                p.setPen(Qt::NoPen);
                const int s = 12 + int(rng.bounded(30));
                // bounded needs a limit above zero. A shape can be 41 pixels wide, more than a
                // picture on a very narrow page, and then max gives the limit 1 and so the offset
                // 0.
                p.drawEllipse(QRect(r.x() + int(rng.bounded(std::max(1, r.width() - s))),
                                    r.y() + int(rng.bounded(std::max(1, r.height() - s))), s, s));
            }
            at += h + 12;
            continue;
        }
        // Pictures have left the loop body by now, so only text lines are numbered, and a lost or
        // doubled line shows as a break in the count.
        QString line = QString::number(++n) + ".";
        const int count = 3 + int(rng.bounded(9));
        for (int k = 0; k < count; ++k) line += " " + QString::fromUtf8(words[rng.bounded(int(std::size(words)))]);
        p.setPen(QColor::fromHsv(int(rng.bounded(360)), 120, 60 + int(rng.bounded(60))));
        if (horizontal) {
            // Translation and rotation add up in the painter; without save and restore the next
            // item would be placed from this line's turned axes.
            p.save();
            p.translate(at + 16, 12);
            p.rotate(90);
            p.drawText(0, 0, line);
            p.restore();
        } else {
            p.drawText(20 + int(rng.bounded(30)), at + 16, line);
        }
        at += lineH + int(rng.bounded(6));
    }
    return img;
}

QImage makeBar(int w, int h, const QString& title, QColor color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    p.setPen(Qt::white);
    QFont f("DejaVu Sans");
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, title);
    // The sideways bars have an empty title, so this patch is the only detail on them.
    p.fillRect(QRect(0, 0, std::min(w, 40), std::min(h, 8)), QColor(255, 220, 0));
    return img;
}

class Page : public QWidget {
public:
    Page(QSize size, int length, bool horizontal, int header, int footer, quint32 seed)
        : horizontal_(horizontal), header_(header), footer_(footer) {
        const int across = horizontal ? size.height() : size.width();
        content_ = makeContent(across, length, horizontal, seed);
        if (horizontal) {
            head_ = makeBar(header, size.height(), "", QColor(40, 70, 120));
            foot_ = makeBar(footer, size.height(), "", QColor(90, 40, 90));
        } else {
            head_ = makeBar(size.width(), header, "テストページ — header", QColor(40, 70, 120));
            foot_ = makeBar(size.width(), footer, "footer — 1 / 1", QColor(90, 40, 90));
        }
        // The stretch of content visible between the bars. By default 500 - 48 - 36 = 416, so the
        // page can move 3000 - 416 = 2584 pixels; content shorter than the view gives 0 and stays
        // put.
        view_ = (horizontal ? size.width() : size.height()) - header - footer;
        max_ = std::max(0, length - view_);
        anim_.setInterval(1000 / 120);
        QObject::connect(&anim_, &QTimer::timeout, this, [this] { step(); });
    }

    int perClick = 40;
    int animateMs = 0;
    int dropEvery = 0;
    bool pixels = false;

    // Uses the same three images as paintEvent but no scroll position, so the result is the same
    // wherever the page stands.
    QImage whole() const {
        const int len = horizontal_ ? content_.width() : content_.height();
        const QSize s = horizontal_ ? QSize(header_ + len + footer_, content_.height()) : QSize(content_.width(), header_ + len + footer_);
        QImage img(s, QImage::Format_RGB32);
        QPainter p(&img);
        p.drawImage(0, 0, head_);
        if (horizontal_) {
            p.drawImage(header_, 0, content_);
            p.drawImage(header_ + len, 0, foot_);
        } else {
            p.drawImage(0, header_, content_);
            p.drawImage(0, header_ + len, foot_);
        }
        return img;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Rounded exactly as in moved(), so the offset printed is the one painted.
        const int o = int(std::lround(shown_));
        if (horizontal_) {
            p.drawImage(QPoint(header_, 0), content_, QRect(o, 0, view_, content_.height()));
            p.drawImage(0, 0, head_);
            p.drawImage(width() - footer_, 0, foot_);
        } else {
            p.drawImage(QPoint(0, header_), content_, QRect(0, o, content_.width(), view_));
            p.drawImage(0, 0, head_);
            p.drawImage(0, height() - footer_, foot_);
        }
    }

    void mousePressEvent(QMouseEvent* e) override { if (getenv("PAGE_DEBUG")) fprintf(stderr, "press %d\n", int(e->button())); }
    void wheelEvent(QWheelEvent* e) override {
        if (getenv("PAGE_DEBUG")) fprintf(stderr, "wheel %d %d\n", e->angleDelta().x(), e->angleDelta().y());
        if (pixels && !e->pixelDelta().isNull()) {
            // Down and right go towards the end: a negative delta moves forward.
            const int d = -(horizontal_ && e->pixelDelta().x() ? e->pixelDelta().x() : e->pixelDelta().y());
            target_ = std::clamp(target_ + d, 0.0, double(max_));
            shown_ = target_;
            e->accept();
            moved();
            std::printf("wheel %d at %d\n", d, int(std::lround(shown_)));
            std::fflush(stdout);
            return;
        }
        // The start and end of a smooth stream carry no distance.
        if (pixels && e->angleDelta().isNull()) return;
        // One click is 120 eighths of a degree; down and right go towards the end.
        int delta = horizontal_ && e->angleDelta().x() ? e->angleDelta().x() : e->angleDelta().y();
        eighths_ += delta;
        const int clicks = eighths_ / 120;
        eighths_ -= clicks * 120;
        for (int i = 0; i < std::abs(clicks); ++i) {
            if (dropEvery > 0 && ++seen_ % dropEvery == 0) continue;
            target_ = std::clamp(target_ + (clicks < 0 ? perClick : -perClick), 0.0, double(max_));
        }
        e->accept();
        if (animateMs <= 0) {
            shown_ = target_;
            moved();
        } else {
            from_ = shown_;
            since_.start();
            if (!anim_.isActive()) anim_.start();
        }
    }

private:
    void step() {
        // The position follows the clock and not the number of ticks, so a late tick makes a
        // larger step but the glide still ends on time. From 0 to 40 in 100 ms, a tick at 25 ms
        // shows 10.
        const double f = std::min(1.0, since_.elapsed() / double(animateMs));
        shown_ = from_ + (target_ - from_) * f;
        if (f >= 1) anim_.stop();
        moved();
    }
    void moved() {
        const int o = int(std::lround(shown_));
        // Steps of less than a pixel and clicks against either end print nothing.
        if (o == lastPrinted_) return;
        lastPrinted_ = o;
        // repaint draws before it returns, so the new offset is announced after the page was
        // painted; update would only queue the painting. The flush matters when stdout is a pipe,
        // where the line would otherwise wait in the buffer.
        repaint();
        std::printf("offset %d\n", o);
        std::fflush(stdout);
    }

    bool horizontal_;
    int header_, footer_;
    QImage content_, head_, foot_;
    int view_ = 0, max_ = 0;
    // Clicks move target_, shown_ follows it, and from_ is where the current glide began. Since
    // clicks add to target_, quick ones add up while the page still lags behind.
    double target_ = 0, shown_ = 0, from_ = 0;
    int eighths_ = 0, seen_ = 0, lastPrinted_ = 0;
    QTimer anim_;
    QElapsedTimer since_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The Wayland app id, by which a test's desktop places the window.
    QGuiApplication::setDesktopFileName("kirune-scroll-page");
    QCommandLineParser cl;
    cl.addOptions({{"rect", "X,Y,W,H in desktop pixels (Qt takes --geometry itself)", "rect", "100,100,600,500"},
                   {"length", "content length along the scroll axis", "px", "3000"},
                   {"per-click", "pixels one wheel click scrolls", "px", "40"},
                   {"animate", "milliseconds one click animates over", "ms", "0"},
                   {"drop-every", "ignore every Nth click", "n", "0"},
                   {"horizontal", "the page scrolls sideways"},
                   {"header", "fixed header (left bar) size", "px", "48"},
                   {"footer", "fixed footer (right bar) size", "px", "36"},
                   {"seed", "content seed", "n", "1"},
                   {"dump", "write the whole page as PNG", "file"},
                   {"pixels", "smooth scrolling moves the page by its exact pixels"}});
    cl.process(app);
    const QStringList g = cl.value("rect").split(',');
    if (g.size() != 4) return 2;
    const QRect rect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
    Page page(rect.size(), cl.value("length").toInt(), cl.isSet("horizontal"), cl.value("header").toInt(),
              cl.value("footer").toInt(), cl.value("seed").toUInt());
    page.perClick = cl.value("per-click").toInt();
    page.animateMs = cl.value("animate").toInt();
    page.dropEvery = cl.value("drop-every").toInt();
    page.pixels = cl.isSet("pixels");
    if (cl.isSet("dump") && !page.whole().save(cl.value("dump"), "PNG")) return 3;
    page.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    page.setGeometry(rect);
    page.show();
    QTimer::singleShot(0, &page, [&page] {
        page.repaint();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
