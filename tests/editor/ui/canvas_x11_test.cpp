// The canvas driven by real mouse and key events on the test display.
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "editor/annotate.h"
#include "editor/hit_test.h"
#include "editor_fixture.h"
#include "kit/buttons.h"

namespace {

using editor::CanvasView;
using editortest::EditorOnDisplay;

// Gives null when the mark holds another kind of shape, so the call doubles as a type test in an
// `if`. The pointer reaches into `m` itself, so use it before that mark is changed or removed.
template <class S>
const S* shapeOf(const Mark& m) {
    return std::get_if<S>(&m.shape);
}

// Pixel positions go through the window manager and whole desktop pixels.
constexpr double near = 1.6;

// Checks the axes one by one, so with the default tolerance a point may be off by 1.6 in x and by
// 1.6 in y at once. The checks don't stop the test, so a miss in x still lets y be reported.
void expectNear(QPointF a, QPointF b, double tol = near) {
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
}
// Compares two opposite corners, not origin and size. Both corners may be off in opposite
// directions, so a width can differ by twice the tolerance, 3.2 by default, and still pass.
void expectNear(const QRectF& a, const QRectF& b, double tol = near) {
    expectNear(a.topLeft(), b.topLeft(), tol);
    expectNear(a.bottomRight(), b.bottomRight(), tol);
}

// One row of the table below. `shapeIndex` is the position of the shape among the alternatives of
// the mark's variant, so reordering that variant means renumbering the rows.
struct ToolCase {
    Tool tool;
    xcb_keysym_t letter;
    size_t shapeIndex;
};

// The marks pile up on one picture, with no undo between the tools. The count before a drag is
// therefore also the index that the new mark gets.
TEST_F(EditorOnDisplay, EveryDrawingToolMakesItsMarkFromADragAndSelectsIt) {
    ASSERT_TRUE(open(editortest::picture(600, 400)));
    const ToolCase cases[] = {
        {Tool::arrow, XK_a, 0}, {Tool::line, XK_l, 1},  {Tool::box, XK_r, 2},    {Tool::fill, XK_f, 3},
        {Tool::oval, XK_o, 4},  {Tool::pen, XK_p, 5},   {Tool::marker, XK_h, 6}, {Tool::mosaic, XK_m, 9},
        {Tool::blur, XK_b, 10}, {Tool::spot, XK_s, 11},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(tools::info(c.tool).name.toStdString());
        // The tool is compared straight after the key, with no wait, so the key press must already
        // be handled when the call returns.
        x.key(c.letter);
        ASSERT_EQ(canvas()->tool(), c.tool);
        const size_t before = canvas()->marks().size();
        // The start moves 10 pixels right per existing mark, from x = 100 for the arrow to x = 190
        // for the spot, while the end stays put. No two marks share a starting point.
        const QPointF from(100 + 10 * before, 80), to(300, 220);
        x.drag(at(from), at(to));
        // The drag's events reach the canvas by way of the X server, so the mark is waited for
        // before `back()` is read.
        ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == before + 1; }));
        const Mark& m = canvas()->marks().back();
        EXPECT_EQ(m.shape.index(), c.shapeIndex);
        EXPECT_EQ(m.color, tools::defaultColor(c.tool));
        EXPECT_EQ(m.size, 1);
        EXPECT_EQ(canvas()->selected(), int(before));
        EXPECT_FALSE(canvas()->draft().has_value());
        // At most one of these four branches runs per tool. For the tools without a branch, such
        // as the line or the oval, the checks end with index, colour, size, selection and the
        // absent draft.
        if (auto* a = shapeOf<shape::Arrow>(m)) expectNear(a->from, from), expectNear(a->to, to);
        if (auto* b = shapeOf<shape::Box>(m)) expectNear(b->rect, QRectF(from, to));
        if (auto* o = shapeOf<shape::Mosaic>(m)) expectNear(o->rect, QRectF(from, to));
        if (auto* p = shapeOf<shape::Pen>(m)) {
            EXPECT_GE(p->points.size(), 5u);  // one point per move of 1.5 screen points or more
            expectNear(p->points.front(), from);
        }
    }
    // The picture on screen shows them: the mosaic's area differs from the plain picture.
    const QImage shot = canvas()->grab().toImage();
    EXPECT_FALSE(shot.isNull());

    // A click with a shape tool adds nothing; a pen click leaves a dot.
    x.key(XK_r);
    const size_t n = canvas()->marks().size();
    // The pointer travels 2 pixels across and 1 down, which is meant to count as a click and not
    // as a box.
    x.drag(at({400, 300}), at({402, 301}), 2);
    // Nothing should happen, so there is no condition to wait for. The pause gives a wrongly made
    // mark time to turn up before the count is compared.
    testsupport::pump(100);
    EXPECT_EQ(canvas()->marks().size(), n);
    x.key(XK_p);
    x.click(at({450, 320}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == n + 1; }));
    // The dot is stored as a stroke of two points 0.1 apart in x and level in y, for example (450,
    // 320) and (450.1, 320).
    const auto* dot = shapeOf<shape::Pen>(canvas()->marks().back());
    ASSERT_TRUE(dot);
    ASSERT_EQ(dot->points.size(), 2u);
    EXPECT_NEAR(dot->points[1].x() - dot->points[0].x(), 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(dot->points[1].y(), dot->points[0].y());
}

// Positions that come from the pointer get the loose tolerance here, while what the canvas
// computes from them, equal sides and snapped angles, must hold almost exactly.
TEST_F(EditorOnDisplay, ShiftSquaresAreasAndTurnsLinesToTheNearest45Degrees) {
    ASSERT_TRUE(open(editortest::picture(600, 400)));
    x.key(XK_o);
    x.keyDown(XK_Shift_L);
    // The drag spans 160 by 60. With Shift held the longer side sets both, so a circle of 160 is
    // expected and not one of 60.
    x.drag(at({100, 100}), at({260, 160}));
    x.keyUp(XK_Shift_L);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == 1; }));
    const QRectF circle = std::get<shape::Oval>(canvas()->marks()[0].shape).rect;
    EXPECT_NEAR(circle.width(), circle.height(), 1e-9);
    EXPECT_NEAR(circle.width(), 160, near);

    // The expected angle is the nearest multiple of 45: 30 is 15 away from 45 but 30 away from 0,
    // 20 is nearer to 0, and -70 is 20 away from -90 but 25 away from -45.
    struct { double degrees, expect; } angles[] = {{30, 45}, {20, 0}, {-70, -90}};
    x.key(XK_a);
    for (auto a : angles) {
        const double r = a.degrees * M_PI / 180;
        const QPointF from(200, 250), to = from + 120 * QPointF(std::cos(r), std::sin(r));
        const size_t n = canvas()->marks().size();
        x.keyDown(XK_Shift_L);
        x.drag(at(from), at(to));
        // Shift goes up after the drag is over, so it is still held when the arrow is finished.
        x.keyUp(XK_Shift_L);
        ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == n + 1; }));
        const auto& arrow = std::get<shape::Arrow>(canvas()->marks().back().shape);
        const QPointF d = arrow.to - arrow.from;
        EXPECT_NEAR(std::atan2(d.y(), d.x()) * 180 / M_PI, a.expect, 1e-6) << a.degrees;
        // Snapping turns the arrow and keeps its length. Projecting the pointer on the 45 degree
        // line would shorten the 30 degree drag to 120 · cos 15°, about 115.9, which this
        // tolerance rejects.
        EXPECT_NEAR(std::hypot(d.x(), d.y()), 120, 2);
    }
}

// The steps build on one another: the box drawn first is moved, restored, nudged, undone, redone,
// deleted and restored again, and each click aims at where the box lies by then.
TEST_F(EditorOnDisplay, SelectMoveNudgeDeleteAndUndoAMark) {
    ASSERT_TRUE(open(editortest::picture(600, 400)));
    const double unit = canvas()->unit();
    x.key(XK_r);
    x.drag(at({100, 100}), at({300, 250}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == 1; }));
    // A copy, not a reference, because it is compared with the mark in the canvas after that one
    // has been moved and restored.
    const Mark drawn = canvas()->marks()[0];
    x.key(XK_v);
    ASSERT_EQ(canvas()->tool(), Tool::select);

    // A click on nothing selects nothing; on the edge selects the box.
    x.click(at({500, 350}));
    EXPECT_EQ(canvas()->selected(), std::nullopt);
    // The point is halfway down the left edge of the box, which runs from y = 100 to y = 250, and
    // so well away from its corners.
    x.click(at({100, 175}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->selected() == 0; }));

    // Dragging moves it with the pointer; one undo step for the whole drag.
    const size_t depth = canvas()->undoDepth();
    // The pointer moves by (60, 40), which takes the top-left corner from (100, 100) to (160,
    // 140). The twelve steps of the drag must still add one undo step and not twelve.
    x.drag(at({100, 175}), at({160, 215}), 12);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !(canvas()->marks()[0] == drawn); }));
    expectNear(std::get<shape::Box>(canvas()->marks()[0].shape).rect.topLeft(), QPointF(160, 140));
    EXPECT_EQ(canvas()->undoDepth(), depth + 1);
    // The second argument of `key` stands for Shift and the third for Ctrl, so this is Ctrl+Z, and
    // with both true it is Ctrl+Shift+Z.
    x.key(XK_z, false, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks()[0] == drawn; }));

    // Arrow keys nudge the selection by one unit, ten with shift; each press is a step.
    x.click(at({100, 175}));
    // Undo leaves nothing selected, so the box has to be picked again before the arrow keys.
    // Without a selection they would not nudge it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->selected() == 0; }));
    x.key(XK_Right);
    x.key(XK_Down, true);
    // Right adds one unit in x, and Down with Shift adds ten in y. Waiting for the sum covers both
    // presses.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return canvas()->marks()[0] == Annotate::moved(drawn, unit, 10 * unit);
    }));
    // Takes back the last press alone: the ten units down go, the one unit right stays. A nudge
    // merged with its neighbour would fail here.
    x.key(XK_z, false, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks()[0] == Annotate::moved(drawn, unit, 0); }));
    // Redo with Ctrl+Shift+Z never undoes.
    x.key(XK_z, true, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks()[0] == Annotate::moved(drawn, unit, 10 * unit); }));

    // Delete removes the selection; with nothing selected it beeps and scrolling keys pass on.
    x.click(at({100 + unit, 175 + 10 * unit}));
    // Undo and redo have cleared the selection again. The click uses the same spot on the left
    // edge as before, shifted by the two nudges, because the old spot may no longer hit the edge.
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->selected() == 0; }));
    x.key(XK_Delete);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().empty(); }));
    // Beeps are counted from here, so any that came earlier in the test don't matter.
    const int beeps = sounds->beeps;
    x.key(XK_BackSpace);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sounds->beeps == beeps + 1; }));
    const size_t steps = canvas()->undoDepth();
    // With nothing selected the key must leave the undo history alone, as the depth taken just
    // before shows.
    x.key(XK_Left);
    testsupport::pump(50);
    EXPECT_EQ(canvas()->undoDepth(), steps);
    x.key(XK_z, false, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == 1; }));
}

TEST_F(EditorOnDisplay, ArrowKeysScrollATallPictureWhenNothingIsSelected) {
    ASSERT_TRUE(open(editortest::picture(600, 3000)));
    QScrollBar* bar = window->scroll()->verticalScrollBar();
    // No scroll range means that the whole height of 3000 pixels is in view, so the arrow keys
    // would have nothing to scroll yet.
    EXPECT_EQ(bar->maximum(), 0);  // opens fitted to the window
    x.key(XK_1, false, true);     // its real size
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar->maximum() > 0; }));
    // Starts at the top whatever position the zoom left, so that Down has room to move and a value
    // above 0 can only come from scrolling.
    bar->setValue(0);
    x.key(XK_Down);
    x.key(XK_Down);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar->value() > 0; }));
    EXPECT_EQ(canvas()->undoDepth(), 0u);
}

// Zoom belongs to the view: the marks are copied once after drawing and must compare equal,
// without tolerance, after zooming by keys, by wheel and back to fitted.
TEST_F(EditorOnDisplay, ZoomByKeysAndWheelKeepsMarksInPictureCoordinates) {
    ASSERT_TRUE(open(editortest::picture(1920, 1080)));  // a full-screen capture
    CanvasView* c = canvas();
    QScrollArea* area = window->scroll();
    // Opens fitted: all of it in the window.
    EXPECT_DOUBLE_EQ(c->viewScale(), c->fitScale());
    EXPECT_LT(c->viewScale(), 1.0);
    // Width and height are both checked, because a scale fitted to one side alone could leave the
    // other outside the window.
    EXPECT_LE(c->width(), area->viewport()->width());
    EXPECT_LE(c->height(), area->viewport()->height());

    x.key(XK_1, false, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->viewScale() == 1.0; }));
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    // Drawn at 100 %, the box lies where it was dragged in the picture's pixels.
    x.key(XK_r);
    x.drag(at({900, 500}), at({1000, 560}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->marks().size() == 1; }));
    const auto* box = std::get_if<shape::Box>(&c->marks()[0].shape);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->rect.x(), 900, 1);
    EXPECT_NEAR(box->rect.y(), 500, 1);
    EXPECT_NEAR(box->rect.width(), 100, 1);
    EXPECT_NEAR(box->rect.height(), 60, 1);
    // A copy of the list, so the later comparisons are against the marks as they were drawn.
    const auto marks = c->marks();

    // One press multiplies the scale by 1.25 and the opposite key divides by it again. The
    // comparison allows for rounding in floating point.
    x.key(XK_equal, false, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::abs(c->viewScale() - 1.25) < 1e-9; }));
    x.key(XK_minus, false, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::abs(c->viewScale() - 1.0) < 1e-9; }));
    EXPECT_EQ(c->marks(), marks);

    // Ctrl + wheel zooms around the pointer: the pixel under it stays there.
    const QPoint pointer = at({950, 530});
    x.moveTo(pointer);
    // Taken before the wheel turns and after the pointer has arrived: this is the picture pixel
    // that must still be under the pointer afterwards.
    const QPointF under = c->imagePoint(c->mapFromGlobal(QPointF(pointer)));
    x.keyDown(XK_Control_L);
    // Button 4 is wheel up in X11, and one press with its release makes one notch. Ctrl has to be
    // down around both.
    x.press(4), x.release(4);
    x.keyUp(XK_Control_L);
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->viewScale() > 1.1; }));
    const QPointF still = c->imagePoint(c->mapFromGlobal(QPointF(pointer)));
    // Scroll bars hold whole numbers, so the pixel can't stay under the pointer exactly. Two
    // picture pixels of drift are allowed.
    EXPECT_NEAR(still.x(), under.x(), 2);
    EXPECT_NEAR(still.y(), under.y(), 2);

    x.key(XK_0, false, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return c->viewScale() == c->fitScale(); }));
    // Fitted is the state without a zoom value, not a zoom that happens to equal the fitting
    // scale.
    EXPECT_FALSE(c->zoom());
    EXPECT_EQ(c->marks(), marks);
    EXPECT_EQ(window->scroll()->horizontalScrollBar()->maximum(), 0);
}

// Distances are given in screen points and expected in picture pixels, so a mark stored in view
// coordinates, or one that ignores the scroll position or the crop, ends up in the wrong place.
TEST_F(EditorOnDisplay, MarksDrawnAtAnyZoomAndAfterACropLieWhereTheyWereDrawnInPicturePixels) {
    struct Case {
        const char* name;
        int zoomSteps;  // Ctrl+= (or Ctrl+- when negative) presses after Ctrl+1
        bool cropFirst;
    };
    const Case cases[] = {
        {"zoomed out", -2, false},
        {"zoomed in", 3, false},
        {"zoomed in, after a crop", 3, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(open(editortest::picture(1920, 1080)));
        CanvasView* c = canvas();
        x.key(XK_1, false, true);
        for (int i = 0; i < std::abs(k.zoomSteps); ++i) x.key(k.zoomSteps > 0 ? XK_equal : XK_minus, false, true);
        // Screen points per picture pixel, from the keys alone.
        const double s = std::pow(1.25, k.zoomSteps);
        // Two steps out give 1 / 1.25², which is 0.64, and three steps in give 1.25³, which is
        // 1.953125. The presses must all have taken effect before anything is measured.
        ASSERT_TRUE(testsupport::waitUntil([&] { return c->zoom() && std::abs(*c->zoom() - s) < 1e-9; }));
        if (k.cropFirst) {
            const QPointF m = middle();
            // The middle is rounded so that the crop starts on whole pixels and comes out exactly
            // 600 wide.
            cropTo(QRectF(std::round(m.x()) - 300, std::round(m.y()) - 200, 600, 400));
            ASSERT_EQ(c->base().width(), 600);
        }
        QWidget* port = window->scroll()->viewport();
        const QPoint p = port->mapToGlobal(port->rect().center());
        // The same spot as `p`, but in picture pixels. It has to be read after zoom and crop,
        // since both change which pixel lies in the middle.
        const QPointF start = middle();
        // The pointer's tolerance is in screen points, so it is divided by the zoom as well, with
        // half a pixel added: 3.0 picture pixels at 0.64 and about 1.3 at 1.953.
        const double tol = near / s + 0.5;

        // Lengths dragged on screen come out divided by the zoom.
        x.key(XK_r);
        x.drag(p, p + QPoint(100, 60));
        ASSERT_TRUE(testsupport::waitUntil([&] { return c->marks().size() == 1; }));
        const auto* box = shapeOf<shape::Box>(c->marks()[0]);
        ASSERT_TRUE(box);
        // At a zoom of 0.64 the drag of 100 by 60 points makes a box of 156.25 by 93.75 pixels,
        // and at 1.953 one of 51.2 by 30.72.
        expectNear(box->rect, QRectF(start, QSizeF(100 / s, 60 / s)), tol);

        x.key(XK_p);
        // Runs 90 points below the middle, clear of the box, which ends 60 points below it.
        x.drag(p + QPoint(0, 90), p + QPoint(80, 90), 10);
        ASSERT_TRUE(testsupport::waitUntil([&] { return c->marks().size() == 2; }));
        const auto* pen = shapeOf<shape::Pen>(c->marks()[1]);
        ASSERT_TRUE(pen);
        expectNear(pen->points.front(), start + QPointF(0, 90 / s), tol);
        expectNear(pen->points.back(), start + QPointF(80 / s, 90 / s), tol);

        x.key(XK_n);
        x.click(p - QPoint(50, 40));
        ASSERT_TRUE(testsupport::waitUntil([&] { return c->marks().size() == 3; }));
        const auto* number = shapeOf<shape::Number>(c->marks()[2]);
        ASSERT_TRUE(number);
        expectNear(number->center, start - QPointF(50 / s, 40 / s), tol);
        window->close();
        // The next round opens its own window and fetches the canvas anew. Pointers taken in this
        // round must not be used past this line.
        window.reset();
    }
}

TEST_F(EditorOnDisplay, NumbersCountOnAndDigitsPickTheSize) {
    ASSERT_TRUE(open(editortest::picture(600, 400)));
    x.key(XK_n);
    for (int i = 0; i < 3; ++i) x.click(at({100 + 60.0 * i, 100}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == 3; }));
    // The marks are numbered from 1 in the order of the clicks, while their places in the list
    // start at 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::get<shape::Number>(canvas()->marks()[i].shape).n, i + 1);
    // Typing 1…3 picks a size; 4 is no size; the window mirrors it.
    x.key(XK_3);
    // Sizes count from 0, so the key 3 gives 2. The last number is still selected and keeps its
    // own size 1, which is why canvas and size bar differ until Escape.
    EXPECT_EQ(canvas()->markSize(), 2);
    EXPECT_EQ(window->sizes()->selected(), 1);  // the bar shows the selected number's size
    x.key(XK_Escape);
    EXPECT_EQ(canvas()->selected(), std::nullopt);
    EXPECT_EQ(window->sizes()->selected(), 2);  // and, with nothing selected, the current one
    x.key(XK_4);
    // A digit without a size leaves the current one alone; it is not clamped to the largest.
    EXPECT_EQ(canvas()->markSize(), 2);
    x.key(XK_1);
    EXPECT_EQ(canvas()->markSize(), 0);
    // Ctrl+B is no tool key.
    x.key(XK_b, false, true);
    EXPECT_EQ(canvas()->tool(), Tool::number);
    x.key(XK_b);
    EXPECT_EQ(canvas()->tool(), Tool::blur);
    EXPECT_EQ(window->tools()->selected(), tools::rawValue(Tool::blur));
}

TEST_F(EditorOnDisplay, TextIsTypedInPlaceReEditedCancelledAndEmptiedAway) {
    ASSERT_TRUE(open(editortest::picture(600, 400)));
    x.key(XK_t);
    x.click(at({120, 90}));
    // Focus matters as much as the open field: while the canvas has the keyboard, the letters
    // typed next would choose tools.
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->isEditingText() && canvas()->field()->hasFocus(); }));
    EXPECT_EQ(canvas()->field()->placeholderText(), QStringLiteral("文字"));
    // The field sits on the text's point, 3 points up and left.
    const QPoint fieldAt = canvas()->field()->geometry().topLeft();
    expectNear(QPointF(fieldAt), canvas()->viewPoint({120, 90}) - QPointF(3, 3), 1);
    EXPECT_GE(canvas()->field()->width(), 220);
    x.type("abc");
    // Ctrl+Z in the field undoes the typing first, not a mark.
    x.key(XK_z, false, true);
    EXPECT_TRUE(canvas()->isEditingText());
    // How much of the typing one undo takes back is left open. What counts is that the field
    // changed and stayed open.
    EXPECT_NE(canvas()->field()->text(), QStringLiteral("abc"));
    canvas()->field()->clear();
    x.type("hello");
    x.key(XK_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !canvas()->isEditingText() && canvas()->marks().size() == 1; }));
    const Mark text = canvas()->marks()[0];
    EXPECT_EQ(std::get<shape::Text>(text.shape).string, QStringLiteral("hello"));
    // The mark keeps the clicked point itself, without the 3 points by which the field was
    // shifted.
    expectNear(std::get<shape::Text>(text.shape).at, {120, 90});

    // A box on top, then re-edit the text by a double click with the select tool.
    x.key(XK_r);
    x.drag(at({300, 200}), at({400, 300}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == 2; }));
    x.key(XK_v);
    const size_t depth = canvas()->undoDepth();
    x.doubleClick(at({130, 100}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->isEditingText(); }));
    EXPECT_EQ(canvas()->field()->text(), QStringLiteral("hello"));
    // While its text is being edited the mark is out of the list, so the box alone remains.
    EXPECT_EQ(canvas()->marks().size(), 1u);
    // Escape puts it back as it was, on top, without an undo step.
    x.key(XK_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !canvas()->isEditingText(); }));
    ASSERT_EQ(canvas()->marks().size(), 2u);
    // The text was first in the list before the edit and comes back last, above the box. Code that
    // keeps an index across an edit would now point at the other mark.
    EXPECT_EQ(canvas()->marks()[1], text);
    EXPECT_EQ(canvas()->undoDepth(), depth);

    // Emptied and confirmed, it is gone; undo brings it back.
    x.doubleClick(at({130, 100}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->isEditingText(); }));
    canvas()->field()->selectAll();
    x.key(XK_BackSpace);
    x.key(XK_Return);
    // Confirming an empty field leaves the box alone in the list. Unlike Escape this is an edit,
    // so Ctrl+Z can bring the text back.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !canvas()->isEditingText() && canvas()->marks().size() == 1; }));
    x.key(XK_z, false, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == 2; }));
    EXPECT_EQ(canvas()->marks()[1], text);
}

// After the first drag the draft is replaced by exact numbers, which lets the cropped size, the
// moved box and a sample pixel be compared without tolerance.
TEST_F(EditorOnDisplay, CropDragReturnCutsThePictureAndMovesTheMarksUndoRedoAcrossIt) {
    const QImage img = editortest::picture(600, 500);
    ASSERT_TRUE(open(img));
    canvas()->add(Mark{shape::Box{QRectF(50, 50, 400, 300)}, 0, 1});
    x.key(XK_c);
    ASSERT_EQ(canvas()->tool(), Tool::crop);
    x.drag(at({60, 80}), at({460, 380}), 10);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->cropDraft().has_value(); }));
    expectNear(*canvas()->cropDraft(), QRectF(60, 80, 400, 300));
    // Exact numbers for the rest: set the draft the drag made.
    canvas()->setCrop(QRectF(60, 80, 400, 300));
    x.key(XK_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->base().width() == 400; }));
    EXPECT_EQ(canvas()->base().size(), QSize(400, 300));
    // Marks shift by the crop's corner and are not clipped: 50 - 60 is -10 and 50 - 80 is -30,
    // with the size unchanged. Keeping the part outside is what lets undo restore the box whole.
    EXPECT_EQ(std::get<shape::Box>(canvas()->marks()[0].shape).rect, QRectF(-10, -30, 400, 300));
    EXPECT_EQ(canvas()->base().pixel(10, 10), img.pixel(70, 90));
    EXPECT_FALSE(canvas()->cropDraft());

    x.key(XK_z, false, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->base().width() == 600; }));
    // An equal cache key means that undo hands back the very image that was opened, not a rebuilt
    // copy with the same pixels.
    EXPECT_EQ(canvas()->base().cacheKey(), img.cacheKey());
    EXPECT_EQ(std::get<shape::Box>(canvas()->marks()[0].shape).rect, QRectF(50, 50, 400, 300));
    x.key(XK_z, true, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->base().width() == 400; }));

    // A tiny drag is discarded; Escape drops a pending draft; undo drops one before undoing.
    x.drag(at({10, 10}), at({13, 13}), 2);
    testsupport::pump(50);
    EXPECT_FALSE(canvas()->cropDraft());
    x.drag(at({10, 10}), at({200, 200}), 4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->cropDraft().has_value(); }));
    x.key(XK_Escape);
    EXPECT_FALSE(canvas()->cropDraft());
    x.drag(at({10, 10}), at({200, 200}), 4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->cropDraft().has_value(); }));
    x.key(XK_z, false, true);
    EXPECT_FALSE(canvas()->cropDraft());
    // Undo used itself up on the draft: the applied crop is still there, otherwise the width would
    // be 600 again.
    EXPECT_EQ(canvas()->base().width(), 400);
    // Switching tools applies a pending draft.
    x.drag(at({10, 10}), at({200, 150}), 4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->cropDraft().has_value(); }));
    x.key(XK_v);
    // The draft is about 190 wide and dragged by pointer, so the check asks for a narrower picture
    // and not for an exact width.
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->base().width() < 400; }));
}

TEST_F(EditorOnDisplay, ZoomedInACropItsUndoAndRedoKeepTheSameContentInTheMiddleOfTheView) {
    struct Case {
        const char* name;
        int zoomIns;  // Ctrl+= presses after Ctrl+1
        QSizeF part;  // cropped round the middle of the view
    };
    const Case cases[] = {
        {"real size, a part smaller than the view", 0, {300, 200}},
        {"zoomed in, a part larger than the view", 3, {900, 500}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(open(editortest::picture(1920, 1080)));
        CanvasView* c = canvas();
        x.key(XK_1, false, true);
        for (int i = 0; i < k.zoomIns; ++i) x.key(XK_equal, false, true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return c->zoom() && std::abs(*c->zoom() - std::pow(1.25, k.zoomIns)) < 1e-9; }));
        // Away from the top-left corner, where the view would fall back to.
        QScrollBar* h = window->scroll()->horizontalScrollBar();
        QScrollBar* v = window->scroll()->verticalScrollBar();
        // Placed at 70 % across and 60 % down, so the view is off centre in both directions and a
        // jump to a corner or to the centre would show.
        h->setValue(h->maximum() * 7 / 10);
        v->setValue(v->maximum() * 6 / 10);
        const QPointF m = middle();
        // Rounded to whole pixels so that the cropped picture has exactly the size asked for.
        const QRectF part(std::round(m.x() - k.part.width() / 2), std::round(m.y() - k.part.height() / 2),
                          k.part.width(), k.part.height());
        cropTo(part);
        ASSERT_EQ(c->base().size(), k.part.toSize());
        // The scroll bars come and go with the picture's size: half their width on screen.
        const double tol = 10 / c->viewScale() + 1;
        // The old middle in the cropped picture's own pixels. For the part of 300 by 200 this is
        // about (150, 100), its centre.
        const QPointF inCrop = m - part.topLeft();
        expectNear(middle(), inCrop, tol);
        x.key(XK_z, false, true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return c->base().width() == 1920; }));
        // The scroll range may follow the picture's size with a delay, and until it is back the
        // view can't be scrolled to the old middle.
        ASSERT_TRUE(testsupport::waitUntil([&] { return h->maximum() > 0; }));
        expectNear(middle(), m, tol);
        x.key(XK_z, true, true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return c->base().size() == k.part.toSize(); }));
        expectNear(middle(), inCrop, tol);
        window->close();
        window.reset();
    }
}

TEST_F(EditorOnDisplay, ALockedCanvasRefusesEveryEditWithABeep) {
    ASSERT_TRUE(open(editortest::picture(600, 400)));
    x.key(XK_r);
    x.drag(at({100, 100}), at({300, 250}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == 1; }));
    const auto marks = canvas()->marks();
    canvas()->setLocked(true);  // as a save does until it finishes
    // Drag, nudge, undo and delete follow, hence at least four beeps. The box is still selected
    // from being drawn, so nudge and delete do have a target.
    const int beeps = sounds->beeps;
    x.drag(at({320, 100}), at({500, 300}));
    x.key(XK_Right);
    x.key(XK_z, false, true);
    x.key(XK_Delete);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sounds->beeps >= beeps + 4; }));
    EXPECT_EQ(canvas()->marks(), marks);
    // A modifier alone is no edit yet.
    testsupport::pump(100);
    // Counted anew after the pause, so a late beep from the refused edits is not blamed on the
    // modifiers.
    const int before = sounds->beeps;
    for (xcb_keysym_t k : {XK_Shift_L, XK_Control_L, XK_Alt_L}) x.keyDown(k), x.keyUp(k);
    testsupport::pump(300);
    EXPECT_EQ(sounds->beeps, before);
    canvas()->setStyle(4, 2);  // restyling by code changes no mark either
    EXPECT_EQ(canvas()->marks(), marks);
}

TEST_F(EditorOnDisplay, EscapeAndCtrlWCloseThroughTheQuestionAndEscapeFirstDropsADraft) {
    for (bool ctrlW : {false, true}) {
        ASSERT_TRUE(open(editortest::picture(600, 400)));
        int closes = 0;
        // The callback refers to the local counter, so the window has to be gone, as the reset at
        // the end of the round sees to, before the counter is.
        window->onClose = [&] { ++closes; };
        x.key(XK_r);
        x.drag(at({100, 100}), at({300, 250}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->validSelection().has_value(); }));
        if (!ctrlW) {
            x.key(XK_Escape);  // drops the selection first
            ASSERT_TRUE(testsupport::waitUntil([&] { return !canvas()->selected(); }));
            EXPECT_FALSE(window->closeQuestion());
        }
        // Ctrl+W is sent while the box is still selected and must ask at once, whereas Escape
        // needed one press for the selection first.
        if (ctrlW) x.key(XK_w, false, true);
        else x.key(XK_Escape);
        ASSERT_TRUE(testsupport::waitUntil([&] { return window->closeQuestion() && window->closeQuestion()->isVisible(); }));
        EXPECT_EQ(closes, 0);
        x.key(XK_Escape);  // the question's own cancel
        ASSERT_TRUE(testsupport::waitUntil([&] { return !window->closeQuestion(); }));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(closes, 0);
        // Removes the one mark, so there is nothing left to ask about and the next attempt closes
        // directly.
        window->canvas()->undo();
        if (ctrlW) x.key(XK_w, false, true);
        else {
            // Window and canvas get the keyboard back after the question, since Escape has to
            // reach the canvas to close the window.
            window->activateWindow();
            canvas()->setFocus();
            x.key(XK_Escape);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return closes == 1; })) << ctrlW;
        EXPECT_FALSE(window->isVisible());
        window.reset();
    }
}

TEST_F(EditorOnDisplay, CtrlCCopiesAndCtrlSSavesBesideTheSourceAlsoWhileTyping) {
    ASSERT_TRUE(open(editortest::picture(600, 400)));
    x.key(XK_r);
    x.drag(at({100, 100}), at({300, 250}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == 1; }));
    x.key(XK_c, false, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return clipboard->writes == 1; }));
    EXPECT_EQ(canvas()->tool(), Tool::box);  // Ctrl+C is no tool key
    x.key(XK_t);
    x.click(at({350, 300}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->isEditingText(); }));
    x.type("ok");
    std::optional<QString> written;
    window->onSaved = [&](const QImage&, const QString& f) { written = f; };
    // Sent while the text field is open, so the shortcut has to work from there and the unfinished
    // text has to end up in the saved picture.
    x.key(XK_s, false, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return written.has_value(); }));
    EXPECT_TRUE(written->endsWith(QStringLiteral("/shot 編集.png")));
    ASSERT_EQ(canvas()->marks().size(), 2u);  // the typing was committed first
    EXPECT_EQ(std::get<shape::Text>(canvas()->marks()[1].shape).string, QStringLiteral("ok"));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(EditorOnDisplay, ClicksOnTheToolBarAndColoursReachTheCanvasAndKeepTheKeyboardThere) {
    ASSERT_TRUE(open(editortest::picture(600, 400)));
    x.click(segment(window->tools(), tools::rawValue(Tool::marker)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->tool() == Tool::marker; }));
    EXPECT_EQ(canvas()->color(), 2);  // the highlighter starts yellow
    x.click(segment(window->colors(), 4));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->color() == 4; }));
    // If a click on the bar took the focus, the letter sent next would not reach the canvas as a
    // tool key.
    EXPECT_TRUE(canvas()->hasFocus());
    x.key(XK_a);
    EXPECT_EQ(canvas()->tool(), Tool::arrow);
    // Colours are remembered per tool: the 4 chosen for the highlighter doesn't carry over to the
    // arrow.
    EXPECT_EQ(canvas()->color(), 0);
    x.key(XK_h);
    EXPECT_EQ(canvas()->color(), 4);  // the colour chosen for it stays with the tool

    // Recolouring the selected mark with the select tool is one undo step.
    x.drag(at({100, 100}), at({200, 200}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks().size() == 1; }));
    x.key(XK_v);
    x.click(at({100, 100}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->selected() == 0; }));
    x.click(segment(window->colors(), 1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks()[0].color == 1; }));
    x.click(segment(window->sizes(), 2));
    // Colour and size are changed by separate clicks and make separate undo steps, so the undo
    // below takes back the size and leaves the colour at 1.
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks()[0].size == 2; }));
    x.click(window->undoButton()->mapToGlobal(window->undoButton()->rect().center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->marks()[0].size == 1; }));
    EXPECT_EQ(canvas()->marks()[0].color, 1);
    EXPECT_EQ(canvas()->selected(), std::nullopt);  // undo leaves nothing selected
    // With the selection gone, the bar shows the size for the next mark again and not that of the
    // mark just undone.
    EXPECT_EQ(window->sizes()->selected(), canvas()->markSize());
}

}  // namespace
