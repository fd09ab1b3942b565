// wl_window TITLE [WIDTHxHEIGHT]: a Wayland client window for the tests (QT_QPA_PLATFORM=wayland,
// app id "kirune-test-window"). It paints patternPixel (every pixel different, so a shifted,
// flipped or byte-swapped picture shows) and reports its input on standard output, one line each:
// "shown", "move X Y", "press X Y", "release X Y", "wheel DX DY" (window coordinates, angle deltas).
// `wl_window TITLE WxH animate X Y W H`: the square at X,Y (window coordinates) shows the pattern
// moved on by 4 pixels at every frame the compositor asks for, and nothing else of the window changes.
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <cstdio>

#include "wl_pattern.h"

namespace {

class PatternWindow : public QWidget {
public:
    // Repainted as fast as the compositor shows frames (Qt paces updates by frame callbacks).
    void animate(QRect square) {
        square_ = square;
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            ++tick_;
            update(square_);
        });
        timer->start(16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (pattern_.size() != size()) pattern_ = testsupport::patternImage(size());
        QPainter p(this);
        p.drawImage(0, 0, pattern_);
        if (!square_.isEmpty()) {
            // Detail on the move, as a scrolled page gives an encoder; the border tells the square apart.
            const int shift = int(tick_ * 4 % 512);
            p.drawImage(square_.topLeft(), pattern_, square_.translated(shift, 0).intersected(pattern_.rect()));
            p.setPen(QPen(Qt::magenta, 4));
            p.drawRect(square_.adjusted(2, 2, -2, -2));
        }
        if (!shown_) {
            shown_ = true;
            say("shown", 0, 0);
        }
    }
    // The first position over the window comes as an enter, not a move.
    void enterEvent(QEnterEvent* e) override { say("move", e->position().x(), e->position().y()); }
    void mouseMoveEvent(QMouseEvent* e) override { say("move", e->position().x(), e->position().y()); }
    void mousePressEvent(QMouseEvent* e) override { say("press", e->position().x(), e->position().y()); }
    void mouseReleaseEvent(QMouseEvent* e) override { say("release", e->position().x(), e->position().y()); }
    void wheelEvent(QWheelEvent* e) override { say("wheel", e->angleDelta().x(), e->angleDelta().y()); }

private:
    static void say(const char* what, double a, double b) {
        std::printf("%s %g %g\n", what, a, b);
        std::fflush(stdout);
    }
    QImage pattern_;
    bool shown_ = false;
    QRect square_;
    long tick_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName("kirune-test-window");
    PatternWindow w;
    w.setMouseTracking(true);
    w.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("kirune test window"));
    int width = 640, height = 480;
    if (argc > 2) std::sscanf(argv[2], "%dx%d", &width, &height);
    w.resize(width, height);
    if (argc > 7 && QByteArrayView(argv[3]) == "animate")
        w.animate(QRect(atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), atoi(argv[7])));
    w.show();
    return app.exec();
}
