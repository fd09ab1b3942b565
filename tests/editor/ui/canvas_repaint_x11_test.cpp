// What the X server shows of the editor after a crop: the pixels on screen,
// not a fresh render, so that a part left unpainted shows as it would to
// the user.
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <array>
#include <cmath>

#include "editor_fixture.h"

namespace {

using editor::CanvasView;
using editortest::EditorOnDisplay;

// Bands of saturated colours, none of them near the grey around the canvas.
QImage bands(int w, int h) {
    static constexpr std::array<QRgb, 6> colors = {0xffe02020, 0xff20c020, 0xff2040e0,
                                                   0xffe0d020, 0xffd020d0, 0xff20d0d0};
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = colors[size_t((x / 40 + y / 40) % int(colors.size()))];
    }
    return img;
}

bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
           std::abs(qBlue(a) - qBlue(b)) <= 12;
}

class CropOnScreen : public EditorOnDisplay {
protected:
    // The editor's visible area as the X server holds it, in device pixels.
    QImage onScreen() const {
        QWidget* port = window->scroll()->viewport();
        const double dpr = window->devicePixelRatioF();
        const QRect area(port->mapTo(window.get(), QPoint(0, 0)) * dpr, port->size() * dpr);
        return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage().copy(area).convertToFormat(
            QImage::Format_RGB32);
    }
    // Where the canvas (picture and margin) lies in the visible area, in device pixels.
    QRectF canvasArea() const {
        CanvasView* c = canvas();
        const double pad = c->padPx();
        const QRectF view(c->viewPoint(QPointF(-pad, -pad)),
                          c->viewPoint(QPointF(c->base().width() + pad, c->base().height() + pad)));
        const double dpr = window->devicePixelRatioF();
        const QRectF in = view.translated(c->mapTo(window->scroll()->viewport(), QPoint(0, 0)));
        return QRectF(in.topLeft() * dpr, in.size() * dpr);
    }
    // The first pixel outside the canvas that is not the grey below it, as text; empty when none.
    // `last` keeps the grab it looked at.
    QString stray(QImage* last) const {
        const QImage shot = onScreen();
        *last = shot;
        const QRgb grey = window->scroll()->palette().color(window->scroll()->backgroundRole()).rgb();
        // Two pixels of the canvas's antialiased edge are left out.
        const QRectF inside = canvasArea().adjusted(-2, -2, 2, 2);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (!inside.contains(QPointF(x + 0.5, y + 0.5)) && !near(shot.pixel(x, y), grey))
                    return QStringLiteral("(%1, %2) is #%3 outside the canvas at (%4, %5) %6 × %7")
                        .arg(x)
                        .arg(y)
                        .arg(shot.pixel(x, y) & 0xffffff, 6, 16, QChar('0'))
                        .arg(inside.x())
                        .arg(inside.y())
                        .arg(inside.width())
                        .arg(inside.height());
        return {};
    }
    // Waits until nothing but grey shows outside the canvas; the grab stays in
    // the temporary folder for a look when it never does.
    void expectOnlyGreyOutside(const QString& step) {
        QImage last;
        QString found;
        const bool clean = testsupport::waitUntil([&] { return (found = stray(&last)).isEmpty(); }, 5000);
        if (!clean) {
            const QString file = QDir::tempPath() + "/editor-after-crop-" + step + ".png";
            last.save(file);
            ADD_FAILURE() << qPrintable(step) << ": " << qPrintable(found) << " (screen in " << qPrintable(file) << ")";
        }
    }
    void arrange(const QString& setting) {
        QScrollArea* area = window->scroll();
        if (setting == "real-size-scrolled") {
            x.key(XK_1, false, true);
            ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->zoom().has_value(); }));
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        } else if (setting == "zoomed-in") {
            for (int i = 0; i < 4; ++i) x.key(XK_equal, false, true);
            ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->viewScale() > 1.5; }));
        } else if (setting == "maximised") {
            const int w = window->width();
            window->showMaximized();
            ASSERT_TRUE(testsupport::waitUntil([&] { return window->width() > w; }));
        } else if (setting == "with-backdrop") {
            Backdrop b = canvas()->backdrop();
            b.on = true;
            canvas()->setBackdrop(b);
        }
    }
};

TEST_F(CropOnScreen, OnlyTheGreyShowsBesideASmallerCanvasAfterACropAndAcrossItsUndo) {
    // How the window is shown when the crop is made.
    for (const char* setting : {"fitted", "real-size-scrolled", "zoomed-in", "maximised", "with-backdrop"}) {
        SCOPED_TRACE(setting);
        const QString name = QString::fromLatin1(setting);
        ASSERT_TRUE(open(bands(1920, 1080)));
        // Fitted, a 16:9 picture leaves grey on both sides: the check sees the grey it expects.
        expectOnlyGreyOutside(name + "-opened");
        arrange(name);
        expectOnlyGreyOutside(name + "-before");
        // A small part round the middle of what is in view.
        const QPointF m = middle();
        cropTo(QRectF(std::round(m.x()) - 120, std::round(m.y()) - 70, 240, 140));
        ASSERT_EQ(canvas()->base().width(), 240);
        expectOnlyGreyOutside(name + "-cropped");
        x.key(XK_z, false, true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->base().width() == 1920; }));
        expectOnlyGreyOutside(name + "-undone");
        x.key(XK_z, true, true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->base().width() == 240; }));
        expectOnlyGreyOutside(name + "-redone");
        // Zoom changes after the crop.
        x.key(XK_1, false, true);
        expectOnlyGreyOutside(name + "-real-size");
        x.key(XK_minus, false, true);
        expectOnlyGreyOutside(name + "-zoomed-out");
        x.key(XK_0, false, true);
        expectOnlyGreyOutside(name + "-fitted-again");
        window->close();
        window.reset();
    }
}

}  // namespace
