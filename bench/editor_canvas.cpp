// The editor's canvas on the X display with real input: milliseconds from
// opening a 3840 × 2160 picture until the canvas has painted its first
// frame, and from each mouse movement of a recorded drag (a mosaic box,
// then an arrow, each moved across the picture in 120 steps) until the
// canvas has painted it. Beside them, the same drags painting the whole
// canvas on every movement (what repainting without damage areas costs).
//   bench_editor_canvas [unit]        pixels per point of the picture, default 2
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/annotate_open.h"
#include "editor/hit_test.h"
#include "editor/ui/canvas_view.h"
#include "editor/ui/editor_window.h"
#include "platform/backends.h"

namespace {

QElapsedTimer clock_;
double now() { return clock_.nsecsElapsed() / 1e6; }

// Times the canvas: when a movement reached it and when its paint ended.
struct CanvasClock : QObject {
    double moveAt = -1, paintedAt = -1;
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* canvas = qobject_cast<editor::CanvasView*>(o);
        if (!canvas) return false;
        if (e->type() == QEvent::MouseMove) moveAt = now();
        if (e->type() == QEvent::Paint) {
            static_cast<QObject*>(canvas)->event(e);  // paint here, to see when it ends
            paintedAt = now();
            ++paints;
            return true;
        }
        return false;
    }
};

class Pointer {
public:
    Pointer() : conn_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    ~Pointer() { xcb_disconnect(conn_); }
    void move(QPoint p) { fake(XCB_MOTION_NOTIFY, 0, p); }
    void press() { fake(XCB_BUTTON_PRESS, 1); }
    void release() { fake(XCB_BUTTON_RELEASE, 1); }

private:
    void fake(uint8_t type, uint8_t detail, QPoint p = {}) {
        xcb_test_fake_input(conn_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                            int16_t(p.x()), int16_t(p.y()), 0);
        xcb_flush(conn_);
    }
    xcb_connection_t* conn_;
    xcb_window_t root_;
};

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void report(const char* label, std::vector<double> ms) {
    if (ms.empty()) return (void)std::printf("%-44s no frames\n", label);
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %6.2f ms   longest %6.2f ms   (%zu moves)\n", label, ms[ms.size() / 2], ms.back(),
                ms.size());
}

// A screenshot-like 4K picture: text-like stripes, blocks and a gradient.
QImage fourK() {
    QImage img(3840, 2160, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 3840, 2160);
    g.setColorAt(0, QColor(240, 240, 236));
    g.setColorAt(1, QColor(70, 110, 190));
    p.fillRect(img.rect(), g);
    for (int y = 120; y < 2100; y += 44)
        for (int x = 80; x < 3700; x += 260) p.fillRect(x, y, 180 + (x * 7 + y) % 60, 18, QColor(40, 45, 50));
    return img;
}

// Drags the mark at `grab` (picture pixels) by `offset` in 120 movements,
// one at a time, each waited for until painted. `whole`: every movement
// also repaints the whole canvas.
std::vector<double> drag(Pointer& pointer, editor::CanvasView* canvas, CanvasClock& clock, QPointF grab,
                         QPointF offset, bool whole) {
    auto global = [&](QPointF p) { return canvas->mapToGlobal(canvas->viewPoint(p)).toPoint(); };
    std::vector<double> out;
    pointer.move(global(grab));
    waitFor([] { return false; }, 60);
    pointer.press();
    waitFor([] { return false; }, 60);
    for (int i = 1; i <= 120; ++i) {
        clock.moveAt = -1;
        const int paintsBefore = clock.paints;
        pointer.move(global(grab + offset * (i / 120.0)));
        if (!waitFor([&] { return clock.moveAt >= 0; })) continue;
        if (whole) canvas->update();
        if (!waitFor([&] { return clock.paints > paintsBefore && clock.paintedAt >= clock.moveAt; })) continue;
        out.push_back(clock.paintedAt - clock.moveAt);
    }
    pointer.release();
    waitFor([] { return false; }, 100);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const double unit = argc > 1 ? std::atof(argv[1]) : 2.0;
    clock_.start();
    QTemporaryDir dir;
    const QString file = dir.path() + "/4k.png";
    fourK().save(file);

    CanvasClock clock;
    application.installEventFilter(&clock);
    app::AnnotateOpen opener({});
    std::vector<double> open;
    for (int run = 0; run < 5; ++run) {
        const int paints = clock.paints;
        const double t0 = now();
        // As openImageInEditor does, with the scale asked for instead of the screen's.
        const auto picture = app::loadUpright(file);
        if (!picture) return 1;
        opener.openEditor(*picture, file, unit);
        waitFor([&] { return clock.paints > paints; });
        open.push_back(clock.paintedAt - t0);
        if (run < 4) {
            opener.editors().front()->close();
            waitFor([&] { return opener.editors().empty(); });
        }
    }
    std::sort(open.begin(), open.end());
    editor::EditorWindow* w = opener.editors().front().get();
    editor::CanvasView* canvas = w->canvas();
    std::printf("picture 3840 x 2160 at %g pixels per point; canvas %d x %d points, view scale %.3f\n", unit,
                canvas->width(), canvas->height(), canvas->viewScale());
    std::printf("%-44s median %6.2f ms   longest %6.2f ms   (5 runs; aim 150 ms)\n",
                "open the file until the first frame", open[2], open.back());

    Pointer pointer;
    waitFor([] { return false; }, 300);
    const QRectF box(300, 300, 700, 450);
    const QPointF tail(600, 1300), tip(1300, 1700);
    auto reset = [&] {
        canvas->setMarks({Mark{shape::Mosaic{box}, 0, 1}, Mark{shape::Arrow{tail, tip}, 0, 1}});
        w->choose(Tool::select);
        waitFor([] { return false; }, 100);
    };
    const QPointF across(2300, 900);
    for (int pass = 0; pass < 3; ++pass) {
        const bool whole = pass == 2, backdrop = pass == 1;
        Backdrop b = canvas->backdrop();
        b.on = backdrop;
        canvas->setBackdrop(b);
        reset();
        const auto mosaic = drag(pointer, canvas, clock, box.center(), across, whole);
        const QPointF onShaft = tail + (tip - tail) * 0.3;
        const auto arrow = drag(pointer, canvas, clock, onShaft, across * 0.8, whole);
        std::vector<double> both = mosaic;
        both.insert(both.end(), arrow.begin(), arrow.end());
        std::printf("%s\n", whole      ? "whole canvas painted on each movement (for comparison):"
                           : backdrop ? "the same with the backdrop on (margin, rounded corners, shadow):"
                                      : "our canvas, painting only what changed (aim: median 8 ms, longest 16 ms):");
        report("  mosaic box dragged, movement to frame", mosaic);
        report("  arrow dragged, movement to frame", arrow);
        report("  both", both);
        if (pass == 0 && (canvas->marks().size() != 2 ||
                       std::get<shape::Mosaic>(canvas->marks()[0].shape).rect.topLeft() == box.topLeft()))
            std::printf("  (the drag did not move the marks: the pointer missed them)\n");
    }
    w->close();
    return 0;
}
