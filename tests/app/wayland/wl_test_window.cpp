// A plain Wayland client window of fixed size and a pattern of its own, for
// window picking: `wl_test_window APP_ID WIDTH HEIGHT`.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class Pattern final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (int y = 0; y < height(); y += 20)
            for (int x = 0; x < width(); x += 20)
                p.fillRect(x, y, 20, 20, QColor::fromHsv((x * 7 + y * 3) % 360, 200, 80 + (x + y) % 160));
        p.setPen(Qt::white);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    // Qt gives the desktop file name to the compositor as the app id.
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    Pattern w;
    w.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    w.setFixedSize(atoi(argv[2]), atoi(argv[3]));
    w.show();
    return app.exec();
}
