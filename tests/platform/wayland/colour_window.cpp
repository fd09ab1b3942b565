// A full-screen window in four pure colours (red, green / blue, white) for
// captures on a Wayland desktop to be checked against. Prints "shown" once
// it has been painted, and "wheel AX AY PX PY" (angle and pixel deltas) for
// every wheel event it takes.
#include <QApplication>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>
#include <cstdio>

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

private:
    bool said_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Quadrants w;
    w.setWindowFlag(Qt::FramelessWindowHint);
    w.showFullScreen();
    return app.exec();
}
