/*
 * Paints a made-up desktop and runs other programs against it, so that each contender in a process
 * captures the same pixels. Desktop draws its windows through one helper that lays the frame and
 * hands the inner area to a drawing callback, with a photo generated once per widget. A benchmark
 * first puts the widget up with coverScreen, which returns after a wait for exposure and a
 * settling pause, then collects times from timePeer and reduces them with median. Positions are
 * fixed for a 1920 × 1080 screen; only the wallpaper follows the widget's size.
 */
#pragma once
// What the whole-process capture benchmarks share: a busy desktop to
// capture, and a program timed from its start to its exit.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "support/wait.h"

namespace bench {

// A desktop of the kind people capture: wallpaper, an editor, a page with
// Japanese text and a photo, a terminal.
class Desktop : public QWidget {
protected:
    // Painted back to front: the browser covers the editor's right edge, and the terminal covers
    // the browser's lower left corner.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(38, 70, 120));
        sky.setColorAt(1, QColor(170, 110, 150));
        p.fillRect(rect(), sky);
        window(p, QRect(60, 60, 820, 620), "main.cpp — エディタ", QColor(250, 250, 250), [&](QPainter& q, QRect r) {
            q.setFont(QFont("DejaVu Sans Mono", 11));
            const char* code[] = {"#include <QApplication>", "", "int main(int argc, char** argv) {",
                                  "    QApplication app(argc, argv);", "    auto shot = capture(region);",
                                  "    if (!shot) return fail(\"保存できませんでした\");", "    return app.exec();", "}"};
            // 34 lines cycle through the 8 strings, each fifth one green. The last baseline is 22
            // + 33 × 17 = 583, inside the 590 pixels below the title bar.
            for (int i = 0; i < 34; ++i) {
                q.setPen(i % 5 == 0 ? QColor(0, 110, 0) : QColor(30, 30, 40));
                q.drawText(r.left() + 12, r.top() + 22 + i * 17, QString::number(i + 1).rightJustified(3) + "  " + code[i % 8]);
            }
        });
        window(p, QRect(700, 160, 1000, 760), "ブラウザ — きるねショットの使い方", Qt::white, [&](QPainter& q, QRect r) {
            q.setFont(QFont("Noto Sans CJK JP", 18, QFont::Bold));
            q.setPen(QColor(20, 20, 20));
            q.drawText(r.left() + 24, r.top() + 40, "画面の一部を保存する");
            q.setFont(QFont("Noto Sans CJK JP", 12));
            const QString para = "範囲を選んでドラッグすると、その部分が PNG として保存され、クリップボードにも入ります。"
                                 "The capture lands in the save folder with a time stamp in its name.";
            q.drawText(QRect(r.left() + 24, r.top() + 60, r.width() - 48, 200), Qt::TextWordWrap, para + para);
            // The target has the photo's own size, so at a scale of 1 the grain isn't smoothed by
            // resampling.
            q.drawImage(QRect(r.left() + 24, r.top() + 280, 560, 360), photo_);
            q.drawText(QRect(r.left() + 610, r.top() + 280, r.width() - 640, 360), Qt::TextWordWrap, para + para + para);
        });
        window(p, QRect(120, 720, 900, 300), "端末", QColor(28, 28, 32), [&](QPainter& q, QRect r) {
            q.setFont(QFont("DejaVu Sans Mono", 11));
            q.setPen(QColor(200, 220, 200));
            for (int i = 0; i < 14; ++i)
                q.drawText(r.left() + 10, r.top() + 20 + i * 17,
                           QString("user@host:~/src$ ls -la build/bench/bench_%1  %2 bytes").arg(i).arg(40960 + i * 137));
        });
    }

private:
    // `content` gets the frame less its 30-pixel title bar: a frame of (60, 60, 820, 620) gives
    // (60, 90, 820, 590). No clip is set, so it has to stay inside by itself. The save and restore
    // around it keep its font and pen from the next window.
    template <class F>
    void window(QPainter& p, QRect frame, const QString& title, QColor fill, F content) {
        // The shadow goes first; the frame then hides all but 6 pixels at the right and bottom.
        p.fillRect(frame.adjusted(6, 6, 6, 6), QColor(0, 0, 0, 60));
        p.fillRect(frame, fill);
        p.fillRect(QRect(frame.topLeft(), QSize(frame.width(), 30)), QColor(225, 225, 228));
        p.setPen(QColor(40, 40, 40));
        p.setFont(QFont("Noto Sans CJK JP", 10));
        p.drawText(QRect(frame.left(), frame.top(), frame.width(), 30), Qt::AlignCenter, title);
        p.save();
        content(p, frame.adjusted(0, 30, 0, 0));
        p.restore();
    }
    static QImage makePhoto() {
        // Smooth shapes with sensor-like grain: what photos cost an encoder.
        QImage img(560, 360, QImage::Format_RGB32);
        QPainter p(&img);
        QRadialGradient sun(380, 120, 260);
        sun.setColorAt(0, QColor(255, 220, 150));
        sun.setColorAt(1, QColor(60, 110, 160));
        p.fillRect(img.rect(), sun);
        p.setBrush(QColor(40, 90, 50));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(-100, 220, 800, 300));
        // Painting ends before the pixels are written directly through scanLine.
        p.end();
        auto* rng = QRandomGenerator::global();
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                // From -4 to 4, one value for all three channels, so the grain alters brightness
                // and hardly hue. The clamp matters at the ends: 255 + 4 would wrap to 3 in qRgb
                // and leave a dark speck.
                const int n = int(rng->bounded(9)) - 4;
                const QRgb c = row[x];
                row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255), std::clamp(qBlue(c) + n, 0, 255));
            }
        }
        return img;
    }
    // Made once, so a repaint between captures shows the same grain. The global generator is
    // seeded differently in each process, so file sizes may differ slightly from one launch of the
    // benchmark to the next.
    QImage photo_ = makePhoto();
};

// Takes a copy, so the caller's order survives the sort. An even count gives the upper of the
// middle two: 1, 2, 3, 4 yields 3. Empty gives 0.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A peer started as the user's key binding would start it: process start to exit.
inline std::pair<double, qint64> timePeer(const QString& program, const QStringList& args, const QString& out,
                                          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    // Removes the previous run's file, so its size can't be reported for a run that wrote nothing;
    // that run reports 0 bytes.
    QFile::remove(out);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // Blocks without running our event loop, so our own windows don't repaint during the peer's
    // time.
    p.waitForFinished(20000);
    const double ms = t.nsecsElapsed() / 1e6;
    // A nonzero exit code turns the time into -1, which callers must check before using it.
    return {p.exitCode() == 0 ? ms : -1, QFileInfo(out).size()};
}

// Shows `desktop` over the whole 1920 × 1080 screen and waits until it is drawn.
inline void coverScreen(QWidget& desktop) {
    // Both flags are set before the show, since changing them on a visible widget hides it.
    // Bypassing the window manager keeps it from placing or decorating the window.
    desktop.setWindowFlag(Qt::FramelessWindowHint);
    desktop.setWindowFlag(Qt::X11BypassWindowManagerHint);
    desktop.setGeometry(0, 0, 1920, 1080);
    desktop.show();
    // The handle is null until the native window exists, hence the test before isExposed. Exposure
    // comes before the drawing has reached the screen, which the pause allows for.
    testsupport::waitUntil([&] { return desktop.windowHandle() && desktop.windowHandle()->isExposed(); });
    testsupport::pump(500);
}

}  // namespace bench
