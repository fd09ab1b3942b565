/*
 * Sends synthetic mouse events to a DragImageView and checks whether a press ends as a click or
 * becomes a drag, and what the drag carries. A subclass overrides drag() to store the data, so no
 * drag loop runs and later moves and the release still reach the view. One parameterised test runs
 * a table of gestures; two plain tests cover the right button and the exported data.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>

#include "kit/drag_image_view.h"

namespace {

// Records drags instead of running them (a real drag blocks until a drop).
class RecordingView : public kit::DragImageView {
public:
    std::vector<std::unique_ptr<QMimeData>> drags;
    QPoint hotSpot;

protected:
    void drag(QMimeData* data, const QPixmap&, QPoint spot) override {
        // The override must take ownership, or the data would leak; with a real drag, QDrag owns
        // it.
        drags.emplace_back(data);
        hotSpot = spot;
    }
};

struct Gesture {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<QPointF> moves;  // after a press at (20, 20)
    bool withFile;
    int clicks;
    int drags;
};

class DragImageViewTest : public ::testing::TestWithParam<Gesture> {
protected:
    void SetUp() override {
        window.resize(240, 200);
        view = new RecordingView;
        view->setParent(&window);
        view->setGeometry(10, 10, 220, 138);
        view->onClick = [this] { ++clicks; };
    }
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        // The same point is given relative to the view, the window and the screen. `button` is the
        // one that caused the event and `held` those down after it: a move has no causing button,
        // a release nothing held.
        QMouseEvent e(type, at, view->mapTo(&window, at), view->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    }
    QWidget window;
    RecordingView* view = nullptr;
    int clicks = 0;
};

// In a straight line from (20, 20), (23.9, 20) is 3.9 away and (20, 24) exactly 4, both still
// clicks; (24, 23) is 5 away and drags.
TEST_P(DragImageViewTest, PressWithinFourPointsClicksBeyondItDrags) {
    const Gesture& g = GetParam();
    if (g.withFile) view->fileURL = QStringLiteral("/tmp/スクショ 1.png");
    send(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    for (QPointF p : g.moves) send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, g.moves.empty() ? QPointF(20, 20) : g.moves.back(), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, g.clicks);
    EXPECT_EQ(int(view->drags.size()), g.drags);
    EXPECT_FALSE(view->downAt.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, DragImageViewTest,
    ::testing::Values(Gesture{"stillClick", {}, true, 1, 0},
                      Gesture{"jitterWithinFour", {{22, 21}, {23.9, 20}, {20, 24}}, true, 1, 0},
                      Gesture{"beyondFour", {{22, 22}, {24, 23}}, true, 0, 1},
                      // One drag per press, however far the pointer goes on.
                      Gesture{"longDrag", {{30, 20}, {60, 40}, {120, 90}}, true, 0, 1},
                      // Without a file there is nothing to drag; the press still ends as a click.
                      Gesture{"noFile", {{60, 60}}, false, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// TEST_F runs this without a parameter, so GetParam() must not be called here.
TEST_F(DragImageViewTest, OtherButtonsNeitherClickNorDrag) {
    view->fileURL = QStringLiteral("/tmp/a.png");
    send(QEvent::MouseButtonPress, {20, 20}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, {60, 60}, Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {60, 60}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(view->drags.empty());
}

TEST_F(DragImageViewTest, DraggedFileTravelsAsUriListAndCopyInstruction) {
    view->fileURL = QStringLiteral("/tmp/スクショ 1.png");
    send(QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {40, 30}, Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(view->drags.size(), 1u);
    const QMimeData& d = *view->drags.front();
    ASSERT_EQ(d.urls().size(), 1);
    EXPECT_EQ(d.urls().front().toLocalFile(), QStringLiteral("/tmp/スクショ 1.png"));
    EXPECT_TRUE(d.hasFormat("text/uri-list"));
    // Each of the four kana is three UTF-8 bytes, percent-encoded, and the space becomes %20. No
    // newline follows the address.
    EXPECT_EQ(d.data("x-special/gnome-copied-files"), QByteArray("copy\nfile:///tmp/%E3%82%B9%E3%82%AF%E3%82%B7%E3%83%A7%201.png"));
    // The hot spot is where the press landed, not (40, 30), where the drag began.
    EXPECT_EQ(view->hotSpot, QPoint(20, 30));
}

}  // namespace
