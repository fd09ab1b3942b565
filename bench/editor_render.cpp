// Render and repaint times of the annotation renderer on a 4K picture with
// forty marks: export with and without the backdrop, and one canvas repaint
// into a 1600-point-wide view with a warm hide cache.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "editor/annotate.h"
#include "editor/hide_cache.h"

namespace {

// Something like a screenshot: soft gradients, text-like stripes, fine detail.
QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(236, 240, 245));
    g.setColorAt(1, QColor(200, 210, 225));
    p.fillRect(img.rect(), g);
    for (int y = 40; y < h; y += 36)
        for (int x = 60; x < w - 400; x += 420) p.fillRect(x, y, 160 + (x * 7 + y) % 220, 14, QColor(60, 70, 90));
    return img;
}

std::vector<Mark> fortyMarks() {
    std::vector<Mark> m;
    for (int i = 0; i < 4; ++i) m.push_back({shape::Blur{QRectF(100 + 900 * i, 200, 700, 320)}, 0, i % 3});
    for (int i = 0; i < 4; ++i) m.push_back({shape::Mosaic{QRectF(100 + 900 * i, 700, 700, 320)}, 0, i % 3});
    m.push_back({shape::Spot{QRectF(200, 1200, 1200, 600)}});
    m.push_back({shape::Spot{QRectF(1000, 1400, 1200, 500)}});
    for (int i = 0; i < 5; ++i) m.push_back({shape::Text{QPointF(300 + 600 * i, 1100), "注釈のテキスト Text"}, i, i % 3});
    for (int i = 0; i < 5; ++i) m.push_back({shape::Number{QPointF(250 + 700 * i, 1950), i + 8}, i, i % 3});
    for (int i = 0; i < 7; ++i) m.push_back({shape::Arrow{QPointF(400 + 480 * i, 1700), QPointF(700 + 480 * i, 1300)}, i});
    for (int i = 0; i < 3; ++i) m.push_back({shape::Line{QPointF(100, 2050 - 30 * i), QPointF(3700, 2050 - 30 * i)}, i});
    for (int i = 0; i < 3; ++i) m.push_back({shape::Box{QRectF(2400 + 120 * i, 1200 + 80 * i, 900, 500)}, i});
    m.push_back({shape::Fill{QRectF(3300, 100, 400, 60)}, 6});
    for (int i = 0; i < 2; ++i) m.push_back({shape::Oval{QRectF(2500 + 300 * i, 1500, 500, 300)}, 3 + i});
    for (int i = 0; i < 4; ++i) {
        std::vector<QPointF> pts;
        for (int k = 0; k < 120; ++k) pts.emplace_back(300 + 28 * k, 1500 + 40 * i + 30 * std::sin(k * 0.3 + i));
        m.push_back({i % 2 ? Shape{shape::Marker{pts}} : Shape{shape::Pen{pts}}, 2 + i % 2, 1});
    }
    return m;
}

// Best and median of `runs` timings, in milliseconds: the best shows the
// code, the median what a busy machine makes of it.
struct Timing {
    double best, median;
};

Timing timed(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const double unit = 2;
    const QImage base = picture(3840, 2160);
    const std::vector<Mark> marks = fortyMarks();
    std::printf("picture %dx%d, %zu marks, unit %.0f\n", base.width(), base.height(), marks.size(), unit);

    const Backdrop on{true, 48, 1, true, true};
    for (const Backdrop& b : {Backdrop{}, on}) {
        const Timing t = timed(7, [&] { Annotate::render(base, marks, b, unit); });
        std::printf("render, backdrop %-3s: best %.1f ms, median %.1f ms (aim 250)\n", b.on ? "on" : "off", t.best, t.median);
    }

    // The canvas: a view 1600 points wide, the picture shown from a copy
    // reduced to twice the view width, hide pictures from the full base.
    const double viewScale = 1600.0 / Annotate::layout(base, on, unit).size.width();
    const QImage shown = base.scaledToWidth(3200, Qt::SmoothTransformation);
    for (const Backdrop& b : {Backdrop{}, on}) {
        const QSizeF size = Annotate::layout(base, b, unit).size * viewScale;
        QImage view(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        HideCache cache;
        auto paint = [&] {
            view.fill(Qt::white);
            QPainter p(&view);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.scale(viewScale, viewScale);
            Annotate::drawScene(base, shown, marks, b, unit, p, &cache, viewScale);
        };
        QElapsedTimer cold;
        cold.start();
        paint();
        const double coldMs = cold.nsecsElapsed() / 1e6;
        const Timing warm = timed(21, paint);
        std::printf("drawScene %dx%d, backdrop %-3s: warm best %.1f ms, median %.1f ms (aim 16); cold %.1f ms; cache %.1f MiB\n",
                    view.width(), view.height(), b.on ? "on" : "off", warm.best, warm.median, coldMs,
                    cache.byteCount() / 1048576.0);
    }
    return 0;
}
