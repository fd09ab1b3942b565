// A full-screen window in four pure colours (red, green / blue, white) for
// captures on a Wayland desktop to be checked against. Prints "shown" once
// it has been painted, and "wheel AX AY PX PY" (angle and pixel deltas) for
// every wheel event it takes. With --animate, a grey band across the middle of
// the screen changes its shade on every frame, so that a cast has news to send.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

class Quadrants : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int w = width() / 2, h = height() / 2;
        p.fillRect(0, 0, w, h, Qt::red);
        p.fillRect(w, 0, width() - w, h, Qt::green);
        p.fillRect(0, h, w, height() - h, Qt::blue);
        p.fillRect(w, h, width() - w, height() - h, Qt::white);
        if (animate) p.fillRect(0, h - 20, width(), 40, QColor(tick_ % 200 + 20, tick_ % 200 + 20, tick_ % 200 + 20));
        if (!said_) {
            said_ = true;
            std::printf("shown\n");
            std::fflush(stdout);
        }
    }

    void wheelEvent(QWheelEvent* e) override {
        std::printf("wheel %d %d %d %d\n", e->angleDelta().x(), e->angleDelta().y(), e->pixelDelta().x(),
                    e->pixelDelta().y());
        std::fflush(stdout);
    }

public:
    bool animate = false;
    void step() {
        ++tick_;
        update();
    }

private:
    bool said_ = false;
    int tick_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Quadrants w;
    w.animate = argc > 1 && std::strcmp(argv[1], "--animate") == 0;
    QTimer timer;
    if (w.animate) {
        QObject::connect(&timer, &QTimer::timeout, &w, &Quadrants::step);
        timer.start(16);
    }
    w.setWindowFlag(Qt::FramelessWindowHint);
    w.showFullScreen();
    return app.exec();
}
