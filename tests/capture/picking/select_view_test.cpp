// The area picker's view: its geometry, its key and mouse rules and its drawing.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QCoreApplication>

#include "capture/select_view.h"
#include "platform/accent.h"
#include "platform/desktop.h"
#include "platform/fake/fake_services.h"

namespace {

// Checks the area picker's view at three levels: static functions that compute the selection and
// the label's place, render(), which draws the overlay into an image, and live views fed with key
// and mouse events. Selections and test points have y upwards, while widgets and images count
// downwards, so the helpers flip y with this one size. A view or layer of another height would
// make them miss. Events are delivered synchronously, so the counters filled by the callbacks can
// be read straight after sending.
const QSizeF kView(400, 300);

TEST(SelectViewGeometry, SelectionSpansBothPointsAndGrowsOutwardToWholePoints) {
    // Rounding outward keeps each touched point inside: 10.6 to 30.1 becomes 10 to 31, so the
    // width is 21 and not 20. Two equal points give an empty rectangle, which differs from the
    // none given when a point is missing.
    struct Case {
        QPointF a, b;
        QRectF expected;
    } cases[] = {
        {{10, 20}, {30, 60}, {10, 20, 20, 40}},
        {{30, 60}, {10, 20}, {10, 20, 20, 40}},          // dragged towards the origin
        {{10.6, 20.2}, {30.1, 59.5}, {10, 20, 21, 40}},  // floor of the minimum, ceiling of the maximum
        {{5, 5}, {5, 5}, {5, 5, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(capture::SelectView::selectionOf(c.a, c.b), c.expected);
    EXPECT_FALSE(capture::SelectView::selectionOf(QPointF(1, 1), std::nullopt));
    EXPECT_FALSE(capture::SelectView::selectionOf(std::nullopt, QPointF(1, 1)));
}

TEST(SelectViewGeometry, LabelGoesBelowTheSelectionUnlessThatIsUnderFourPoints) {
    const QSizeF text(60, 15);
    // The label needs its height of 15 and a gap of 10 below the selection. At 28.5 that leaves
    // 3.5, less than 4, so it moves inside by 6 on both axes: x = 50 + 6 and y = 28.5 + 6.
    struct Case {
        double selectionY;
        QPointF origin;
    } cases[] = {
        {100, {50, 75}},         // 100 - 15 - 10
        {29, {50, 4}},           // exactly 4: still below
        {28.5, {56, 34.5}},      // 3.5: inside the bottom-left corner
        {0, {56, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selectionY);
        EXPECT_EQ(capture::SelectView::labelOrigin(QRectF(50, c.selectionY, 200, 100), text), c.origin);
    }
    EXPECT_EQ(capture::SelectView::labelText(QRectF(0, 0, 120, 45)), QString::fromUtf8("120 × 45"));
}

// The pixel of a layer drawn at scale 1 that holds the view's y-up point (x, y).
QRgb pixelAt(const QImage& layer, double x, double y) { return layer.pixel(int(x), int(kView.height() - y - 1)); }
int alphaAt(const QImage& layer, double x, double y) { return qAlpha(pixelAt(layer, x, y)); }

TEST(SelectViewDrawing, DimsOutsideClearsTheSelectionAndOutlinesItInTheAccent) {
    const QRectF sel(100, 100, 200, 100);
    const QImage layer = capture::SelectView::render(kView, sel);
    // Outside the selection lies black at 28 percent, an alpha of about 71.
    EXPECT_EQ(alphaAt(layer, 20, 20), qRound(0.28 * 255));
    EXPECT_EQ(qRed(layer.pixel(20, 20)), 0);
    EXPECT_EQ(alphaAt(layer, 200, 150), 0);
    // The selection spans x 100 to 300 and y 100 to 200. It is cut out completely, not just dimmed
    // less.
    EXPECT_EQ(alphaAt(layer, 101, 198), 0);  // the selection's corners are clear too
    // The outline lies in the two points just outside the selection.
    for (QPointF p : {QPointF(200, 200), QPointF(200, 201), QPointF(98, 150), QPointF(301, 150)})
        EXPECT_EQ(pixelAt(layer, p.x(), p.y()), platform::accent().rgba()) << p.x() << "," << p.y();
    // One point past the two-point outline the dimming is back, on the top side and on the left.
    // So the line is neither thicker nor blurred.
    EXPECT_EQ(alphaAt(layer, 200, 202), qRound(0.28 * 255));
    EXPECT_EQ(alphaAt(layer, 97, 150), qRound(0.28 * 255));

    const QImage plain = capture::SelectView::render(kView, std::nullopt);
    // The same point was clear with a selection; without one the dimming covers the whole view.
    EXPECT_EQ(alphaAt(plain, 200, 150), qRound(0.28 * 255));
}

TEST(SelectViewDrawing, LabelIsDrawnBelowOrInsideNearTheScreenBottom) {
    const QFontMetricsF fm(capture::SelectView::labelFont());
    // Measured from the label's own font, as its height depends on the fonts installed.
    const double th = fm.height();
    const int labelAlpha = qRound(0.7 * 255);
    // Below the selection the label lies over the dimming.
    const int overDim = qRound((0.7 + 0.28 * 0.3) * 255);
    struct Case {
        const char* name;
        // With the lower edge at y = 2 there is no room beneath, whatever the font's height, so
        // the label has to go inside.
        QRectF sel;
        bool inside;
    } cases[] = {{"far from the bottom", {100, 100, 200, 100}, false}, {"near the bottom", {100, 2, 200, 100}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage layer = capture::SelectView::render(kView, c.sel);
        // A point of the label's background left of the text, half way up.
        const double x = c.sel.x() + 3;
        const double yBelow = c.sel.y() - th - 10 + (th + 6) / 2;
        // The label's box is the text's height plus 6, so half of that above its lower edge is the
        // middle.
        const double yInside = c.sel.y() + 6 + (th + 6) / 2;
        if (c.inside) {
            EXPECT_EQ(alphaAt(layer, x + 6, yInside), labelAlpha);
            EXPECT_EQ(alphaAt(layer, x + 6, c.sel.y() + 6 + th + 6 + 3), 0);  // above the label: clear
        } else {
            EXPECT_NEAR(alphaAt(layer, x, yBelow), overDim, 1);
            EXPECT_EQ(alphaAt(layer, x + 6, c.sel.y() + 6 + (th + 6) / 2), 0);  // nothing inside
        }
    }
    // White text inside the label's box.
    const QImage layer = capture::SelectView::render(kView, QRectF(100, 100, 200, 100));
    // White is counted over the first 100 columns of the selection, where the label starts. A
    // small minimum is enough, since the number of pixels depends on the font.
    int white = 0;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 100; x < 200; ++x) white += qRed(layer.pixel(x, y)) > 200 && qGreen(layer.pixel(x, y)) > 200;
    EXPECT_GT(white, 10);
}

// What a view reported. `last` alone cannot tell a cancel from no report at all, as both leave it
// empty; the counters can.
struct Counts {
    int done = 0, cancels = 0, spaces = 0, enters = 0;
    std::optional<QRectF> last;
};

void wire(capture::SelectView& v, Counts& c) {
    // One callback carries both outcomes, a rectangle or none for a cancel, and they are counted
    // apart. The counts are held by reference and must outlive the view.
    v.onDone = [&c](std::optional<QRectF> r) {
        r ? ++c.done : ++c.cancels;
        c.last = r;
    };
    v.onSpace = [&c] { ++c.spaces; };
    v.onEnter = [&c] { ++c.enters; };
}

// Widget coordinates are y down: (x, y) in the view is (x, height - y) in the widget.
void mouse(capture::SelectView& v, QEvent::Type t, QPointF viewPoint, Qt::MouseButton b = Qt::LeftButton) {
    const QPointF w(viewPoint.x(), kView.height() - viewPoint.y());
    // The set of buttons held is the state after the event, so a release has none left.
    QMouseEvent e(t, w, w, b, t == QEvent::MouseButtonRelease ? Qt::NoButton : b, Qt::NoModifier);
    QCoreApplication::sendEvent(&v, &e);
}

void key(capture::SelectView& v, int k, bool repeat = false) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(&v, &e);
}

TEST(SelectViewInput, KeysActOnlyBeforeADragAndNeverOnARepeat) {
    struct Case {
        int key;
        bool repeat, dragging;
        int spaces, enters, cancels;
    } cases[] = {
        {Qt::Key_Return, false, false, 0, 1, 0}, {Qt::Key_Enter, false, false, 0, 1, 0},
        {Qt::Key_Return, true, false, 0, 0, 0},  {Qt::Key_Enter, true, false, 0, 0, 0},
        {Qt::Key_Return, false, true, 0, 0, 0},  {Qt::Key_Space, false, false, 1, 0, 0},
        {Qt::Key_Space, false, true, 0, 0, 0},   {Qt::Key_Escape, false, false, 0, 0, 1},
        {Qt::Key_Escape, false, true, 0, 0, 1},  {Qt::Key_A, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " repeat " << c.repeat << " dragging " << c.dragging);
        capture::SelectView v(kView);
        Counts n;
        wire(v, n);
        // A press without a move already counts as dragging. From then on Space and Return do
        // nothing, but Escape still cancels.
        if (c.dragging) mouse(v, QEvent::MouseButtonPress, {10, 10});
        key(v, c.key, c.repeat);
        EXPECT_EQ(n.spaces, c.spaces);
        EXPECT_EQ(n.enters, c.enters);
        EXPECT_EQ(n.cancels, c.cancels);
        EXPECT_EQ(n.done, 0);
    }
}

// The overlay holds the keyboard, so the command keys arrive here.
TEST(SelectViewInput, ACommandKeyBeepsAndAModifierOrAPlainKeyDoesNot) {
    auto sounds = std::make_shared<platform::fake::FakeSounds>();
    platform::setSounds(sounds);
    // A modifier pressed alone reports itself among the modifiers too, so the view has to look at
    // the key as well: Ctrl alone is not a command. A held command would otherwise beep with each
    // repeat.
    struct Case { const char* name; int key; Qt::KeyboardModifiers mods; bool repeat; int beeps; } cases[] = {
        {"the annotate key", Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier, false, 1},
        {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier, false, 1},
        {"held down", Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier, true, 0},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, false, 0},
        {"Ctrl alone", Qt::Key_Control, Qt::ControlModifier, false, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, false, 0},
    };
    for (const Case& c : cases) {
        capture::SelectView v(kView);
        // All cases share one fake, so the count starts again for each.
        sounds->beeps = 0;
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods, QString(), c.repeat);
        QCoreApplication::sendEvent(&v, &e);
        EXPECT_EQ(sounds->beeps, c.beeps) << c.name;
    }
    platform::setSounds(nullptr);
}

TEST(SelectViewInput, KeysWithoutTheirCallbackAreIgnored) {
    capture::SelectView v(kView);
    Counts n;
    // onSpace and onEnter stay empty. Calling an empty std::function throws, so the view must test
    // them before use.
    v.onDone = [&n](std::optional<QRectF>) { ++n.done; };
    key(v, Qt::Key_Space);
    key(v, Qt::Key_Return);
    EXPECT_EQ(n.done, 0);
}

TEST(SelectViewInput, DragIsClampedToTheViewAndReportedOnlyFromEightByEight) {
    // Both sides need at least 8, so 7 × 40 is refused as 40 × 7 is. A drag to (900, 700) is cut
    // to (400, 300), which leaves 50 × 50 from (350, 250). Rounded outward, 398.5 reaches 399 and
    // 1.5 reaches 1, a size of 49 × 249.
    struct Case {
        QPointF from, to;
        std::optional<QRectF> reported;
    } cases[] = {
        {{100, 100}, {107, 140}, std::nullopt},                 // 7 × 40
        {{100, 100}, {140, 107}, std::nullopt},                 // 40 × 7
        {{100, 100}, {108, 108}, QRectF(100, 100, 8, 8)},
        {{350, 250}, {900, 700}, QRectF(350, 250, 50, 50)},     // past the top-right corner
        {{50, 40}, {-300, -90}, QRectF(0, 0, 50, 40)},          // past the bottom-left corner
        {{350, 250}, {399.2, 0.5}, QRectF(350, 0, 50, 250)},    // the last pixel stands for the edge
        {{350, 250}, {398.5, 1.5}, QRectF(350, 1, 49, 249)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x() << "," << c.to.y());
        capture::SelectView v(kView);
        Counts n;
        wire(v, n);
        mouse(v, QEvent::MouseButtonPress, c.from);
        mouse(v, QEvent::MouseMove, c.to);
        EXPECT_TRUE(v.dragging());
        mouse(v, QEvent::MouseButtonRelease, c.to);
        EXPECT_FALSE(v.dragging());
        // The release clears the selection whether or not it was large enough, so the view is
        // ready for the next drag.
        EXPECT_FALSE(v.current);
        EXPECT_EQ(n.last, c.reported);
        EXPECT_EQ(n.done, c.reported ? 1 : 0);
    }
}

TEST(SelectViewInput, RightClickCancelsAndAMoveWithoutAPressDoesNotDrag) {
    capture::SelectView v(kView);
    Counts n;
    wire(v, n);
    mouse(v, QEvent::MouseMove, {50, 50}, Qt::NoButton);
    EXPECT_FALSE(v.dragging());
    mouse(v, QEvent::MouseButtonPress, {50, 50}, Qt::RightButton);
    EXPECT_EQ(n.cancels, 1);
    // The right press cancels without starting a drag of its own.
    EXPECT_FALSE(v.dragging());
}

}  // namespace
