/*
 * Drives a PreviewPanel inside one process against a fake screen service and a fake workspace, and
 * checks its placement, contents, actions and lifetime. Tests set the fakes first, call show()
 * with a picture, an optional file path and a scale, then act on the panel and read back what the
 * fakes recorded. Closing makes panel() null at once, while the old widget lives until its
 * deferred delete is delivered, so lifetime checks flush those deletes by hand. Closing by pointer
 * runs on a timer, so those tests pump the event loop instead of expecting an immediate answer.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>

#include "kit/drag_image_view.h"
#include "kit/toast.h"
#include "output/preview_panel.h"
#include "platform/geometry.h"
#include "platform/x11/workspace_xdg.h"
#include "preview_fixture.h"
#include "support/screen_layouts.h"
#include "support/wait.h"

namespace {

using previewtest::picture;
using previewtest::symbols;

// Path of the desktop entry that the fake workspace returns for the tray application; the same
// text shows up in the expected hand-over of the action table.
const QString tray = QStringLiteral("/apps/com.kirune.tray.desktop");

class PreviewPanelTest : public previewtest::PreviewFixture {
protected:
    // Runs before the member panel is destroyed and also after tests that already closed it, so
    // close() has to tolerate having nothing to close.
    void TearDown() override { preview.close(); }
    // Deletes panels that close() handed to the event loop.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Sends press, move and release straight to the thumbnail, without a real pointer. Each event
    // carries the position in widget, window and global coordinates, so code reading any of the
    // three sees the same spot. The move names no changed button but lists the left one as held;
    // the release names the left button and lists none as held, as Qt reports a real click.
    void clickThumbnail(QPointF at, QPointF releaseAt) {
        kit::DragImageView* t = preview.thumbnail();
        QMouseEvent press(QEvent::MouseButtonPress, at, t->mapTo(t->window(), at), t->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(t, &press);
        QMouseEvent move(QEvent::MouseMove, releaseAt, t->mapTo(t->window(), releaseAt), t->mapToGlobal(releaseAt),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(t, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, releaseAt, t->mapTo(t->window(), releaseAt),
                            t->mapToGlobal(releaseAt), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(t, &release);
    }
    // The short interval lets a 400 ms pump cover about six periods (400 / 60), so the pointer
    // tests stay quick.
    output::PreviewPanel preview{std::chrono::milliseconds(60)};
};

// Expected values come from the visible frame, not the full screen: x is 1440 + 20 = 1460 and y is
// 30 + 20 = 50. Measured from the screen's own edge, y would be 20 and the panel would cover part
// of the 30-point strip.
TEST_F(PreviewPanelTest, SitsTwentyPointsInFromTheVisibleFramesBottomLeftCorner) {
    // Two screens; the pointer is on the second, whose visible frame starts above a 30-point panel.
    platform::Screen second = platform::fake::makeScreen({1440, 0, 1920, 1080}, 1.0, 2);
    second.visibleFrame = QRectF(1440, 30, 1920, 1050);
    screens->list.push_back(second);
    screens->pointer = {2000, 500};
    preview.show(picture(1440, 900), QStringLiteral("/s/a.png"), 2.0);
    // Widget geometry counts y downwards from the top, while the screen service counts it upwards
    // from the bottom. The conversion needs the primary screen's desktop rectangle even though the
    // panel is on the second screen.
    const QRectF global = platform::toGlobal(QRectF(preview.panel()->geometry()), screens->primaryDesktopRect());
    EXPECT_EQ(global, QRectF(1460, 50, 240, 194));
    EXPECT_TRUE(preview.panel()->isVisible());
}

// Takes the panel and fakes from PreviewPanelTest and adds one screen layout as the parameter, so
// the same check runs on each arrangement.
class PreviewOnLayouts : public PreviewPanelTest, public ::testing::WithParamInterface<testsupport::ScreenLayout> {};

// The pointer on the second screen: the panel sits on that screen's desktop
// rect, its bottom-left 20 points in from the screen's bottom-left corner.
TEST_P(PreviewOnLayouts, SitsOnTheScreenUnderThePointer) {
    const testsupport::ScreenLayout& l = GetParam();
    screens->list = l.screens();
    // The pointer is given in the service's upward coordinates, while the expectation below uses
    // secondDesktop, the same screen in Qt's downward coordinates.
    screens->pointer = l.second.center();
    preview.show(picture(1440, 900), QStringLiteral("/s/a.png"), 2.0);
    const QRect at = preview.panel()->geometry();
    EXPECT_EQ(at.size(), QSize(240, 194));
    // Adds y and height because QRect::bottom() is one less than the real edge, whereas
    // QRectF::bottomLeft() is the edge itself. The offset is -20 in y since up is negative here.
    EXPECT_EQ(QPointF(at.x(), at.y() + at.height()), l.secondDesktop.bottomLeft() + QPointF(20, -20));
}

// Names each instance after its layout, so a failure tells which arrangement broke.
INSTANTIATE_TEST_SUITE_P(Layouts, PreviewOnLayouts, ::testing::ValuesIn(testsupport::screenLayouts()),
                         testsupport::layoutName);

// Checks the focus rules at three levels: the window refuses focus, showing it does not activate
// it, and its buttons do not take focus when pressed. Losing one of them could pull the keyboard
// away from the application the user is working in.
TEST_F(PreviewPanelTest, NeverTakesTheFocus) {
    preview.show(picture(100, 100), QStringLiteral("/s/a.png"), 1.0);
    QWidget* p = preview.panel();
    EXPECT_TRUE(p->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(p->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(p->testAttribute(Qt::WA_ShowWithoutActivating));
    for (kit::SymbolButton* b : preview.buttons()) EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->symbol().toStdString();
}

// Covers the three shapes a picture can have: one that fits, one too tall and one too flat. The
// panel is 56 points taller than its thumbnail: 138 + 56 = 194 for the first and 280 + 56 = 336
// for the tall one.
TEST_F(PreviewPanelTest, ThumbnailShowsThePictureWithItsPixelSize) {
    preview.show(picture(1440, 900), QStringLiteral("/s/a.png"), 2.0);
    kit::DragImageView* t = preview.thumbnail();
    // The width is fixed at 220, and the height follows the picture: 220 × 900 / 1440 = 137.5,
    // rounded to 138.
    EXPECT_EQ(t->geometry(), QRect(10, 10, 220, 138));
    // The tip counts pixels, so the scale of 2.0 does not halve the numbers.
    EXPECT_EQ(t->toolTip(), QStringLiteral("1440 × 900"));
    EXPECT_EQ(t->fileURL, QStringLiteral("/s/a.png"));
    // The box already has the picture's shape, so filling it distorts nothing noticeable.
    EXPECT_FALSE(t->proportional());
    EXPECT_EQ(t->cursor().shape(), Qt::OpenHandCursor);

    preview.show(picture(200, 5000), QStringLiteral("/s/tall.png"), 2.0);
    // At full width this picture would be 5500 points high, so the thumbnail stops at 280 and the
    // image is cropped to that shape: 200 × 280 / 220 = 254.5, cut to 254. The tip below still
    // gives the uncropped size.
    EXPECT_EQ(preview.thumbnail()->image().size(), QSize(200, 254));
    EXPECT_EQ(preview.thumbnail()->toolTip(), QStringLiteral("200 × 5000"));
    EXPECT_EQ(preview.panel()->size(), QSize(240, 336));

    preview.show(picture(3000, 100), QStringLiteral("/s/wide.png"), 2.0);
    // Scaled to 220 wide, this picture would be about 7 points high. The box is held at 40
    // instead, and the image keeps its proportions inside it rather than being stretched.
    EXPECT_TRUE(preview.thumbnail()->proportional());
    EXPECT_EQ(preview.thumbnail()->geometry(), QRect(10, 10, 220, 40));
}

// One row of buttons to expect. The extension of `file` decides between picture and movie, and
// `symbols` lists the icons in the order buttons() returns them.
struct ButtonCase {
    const char* name;
    const char* file;
    bool trayInstalled;
    QStringList symbols;
};

class PreviewButtons : public PreviewPanelTest, public ::testing::WithParamInterface<ButtonCase> {};

// Replaces the fixture's fake workspace with the real one, so the tray button depends on a desktop
// entry actually found on disk.
TEST_P(PreviewButtons, RowDependsOnTheFileKindAndTheTrayApplication) {
    // The real lookup over desktop entries, in folders of the test's own.
    QTemporaryDir data, dirs;
    // Kept to be put back at the end, since the environment belongs to the whole process and later
    // tests read it too.
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    // Points at an empty folder, so an application installed on the machine cannot add a tray
    // button to the cases without one.
    qputenv("XDG_DATA_DIRS", dirs.path().toUtf8());
    platform::setWorkspace(std::make_shared<platform::x11::XdgWorkspace>());
    if (GetParam().trayInstalled) {
        QDir().mkpath(data.path() + "/applications");
        QFile f(data.path() + "/applications/com.kirune.tray.desktop");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A minimal launchable entry: without Type=Application or a command the lookup would treat
        // the tray as not installed.
        f.write("[Desktop Entry]\nType=Application\nName=Tray\nExec=/bin/true %f\n");
    }
    preview.show(picture(400, 300), QString::fromLatin1(GetParam().file), 2.0);
    QList<kit::SymbolButton*> buttons = preview.buttons();
    EXPECT_EQ(symbols(buttons), GetParam().symbols);
    // Only the first button (edit or play) is prominent. The row is filled:
    // equal buttons, equal gaps, no more than a pixel or two left at its ends.
    ASSERT_FALSE(buttons.isEmpty());
    // The symbols were compared in the order of the list; from here on only positions matter, so
    // the buttons are put in order from left to right.
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->prominent(), i == 0) << i;
        EXPECT_EQ(buttons[i]->width(), buttons[0]->width()) << i;
        // QRect::right() is x + width - 1, hence the extra 1. A button at 0 with width 49 has
        // right() 48, and with the next one at 57 the gap is 57 - 48 - 1 = 8.
        if (i > 0) EXPECT_EQ(buttons[i]->x() - buttons[i - 1]->geometry().right() - 1, 8) << i;
    }
    // The row is 220 wide. Four buttons share 220 - 3 × 8 = 196, which is 49 each with nothing
    // over. Five share 188, which is 37 each with 3 left, split as 1 and 2 between the ends.
    const int before = buttons.front()->x(), after = 220 - buttons.back()->geometry().right() - 1;
    EXPECT_GE(before, 0);
    EXPECT_GE(after, 0);
    // Dividing among n buttons leaves at most n - 1 pixels; more would mean the buttons could have
    // been wider.
    EXPECT_LE(before + after, int(buttons.size()) - 1);
    EXPECT_LE(std::abs(before - after), 1);
    qputenv("XDG_DATA_HOME", home);
    qunsetenv("XDG_DATA_DIRS");
}

// Both file kinds with and without the tray. A movie has play in place of edit and has no pin
// button; the tray button comes just before the folder.
INSTANTIATE_TEST_SUITE_P(
    Files, PreviewButtons,
    ::testing::Values(ButtonCase{"pictureWithoutTray", "/s/a.png", false, {"pencil.tip", "pin", "folder", "xmark"}},
                      ButtonCase{"movieWithoutTray", "/s/a.mp4", false, {"play.fill", "folder", "xmark"}},
                      ButtonCase{"pictureWithTray", "/s/a.png", true,
                                 {"pencil.tip", "pin", "tray.and.arrow.down", "folder", "xmark"}},
                      ButtonCase{"movieWithTray", "/s/a.mp4", true, {"play.fill", "tray.and.arrow.down", "folder", "xmark"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewPanelTest, ButtonsCarryTheirTips) {
    // Registered before show(), so the row read below includes the tray button.
    workspace->applications.insert("com.kirune.tray", tray);
    preview.show(picture(400, 300), QStringLiteral("/s/a.png"), 2.0);
    QStringList tips;
    for (kit::SymbolButton* b : preview.buttons()) {
        tips << b->toolTip();
        // The buttons show just an icon, so the tip text also has to serve as the name a screen
        // reader speaks.
        EXPECT_EQ(b->accessibleName(), b->toolTip());
    }
    EXPECT_EQ(tips, (QStringList{"編集（矢印・四角・文字・ペン・番号・モザイク・切り抜き・背景など）", "画面に浮かべる",
                                 "トレイへ", "ファイルマネージャで表示", "閉じる"}));
    // Showing a movie in the same panel object must rebuild the row; a kept picture button would
    // still carry the edit tip.
    preview.show(picture(400, 300), QStringLiteral("/s/a.mp4"), 2.0);
    EXPECT_EQ(preview.buttons().front()->toolTip(), QStringLiteral("再生"));
}

// One action with its inputs and all its expected effects. `action` is a member pointer, so one
// test body can call any of the panel's methods. `closes` tells whether panel() is null
// afterwards; the lists and counters state what must have reached the fake workspace and the
// callbacks, including nothing at all.
struct ActionCase {
    const char* name;
    void (output::PreviewPanel::*action)();
    bool withUrl;
    bool withImage;
    bool withTray;
    bool closes;
    QStringList opened, revealed, handed;
    int edits, pins;
};

class PreviewActions : public PreviewPanelTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(PreviewActions, DoWhatTheirInputsAllow) {
    const ActionCase& c = GetParam();
    if (c.withTray) workspace->applications.insert("com.kirune.tray", tray);
    int edits = 0, pins = 0;
    // The callbacks check the values as well as counting, so an edit or pin that loses the
    // picture, path or scale fails here. A scale of 1.5 differs from the 1.0 and 2.0 used
    // elsewhere, so a fixed value would be noticed.
    preview.onEdit = [&](const QImage& img, const QString& url, double scale) {
        ++edits;
        EXPECT_EQ(img.size(), QSize(400, 300));
        EXPECT_EQ(url, QStringLiteral("/s/a.png"));
        EXPECT_EQ(scale, 1.5);
    };
    preview.onPin = [&](const QImage& img, double scale) {
        ++pins;
        EXPECT_EQ(img.size(), QSize(400, 300));
        EXPECT_EQ(scale, 1.5);
    };
    // A missing picture is a null QImage and a missing file is an empty optional; show() has to
    // accept both.
    preview.show(c.withImage ? picture(400, 300) : QImage(),
                 c.withUrl ? std::optional<QString>("/s/a.png") : std::nullopt, 1.5);
    (preview.*c.action)();
    EXPECT_EQ(preview.panel() == nullptr, c.closes);
    EXPECT_EQ(workspace->opened, c.opened);
    EXPECT_EQ(workspace->revealed, c.revealed);
    QStringList handed;
    // Joins each pair into one string so it can be compared with the table and read in a failure
    // message.
    for (const auto& [file, app] : workspace->handed) handed << file + " → " + app;
    EXPECT_EQ(handed, c.handed);
    EXPECT_EQ(edits, c.edits);
    EXPECT_EQ(pins, c.pins);
}

const QStringList none;
const QStringList file{"/s/a.png"};

// Edit needs both a file and a picture, and pin needs a picture; when something is missing they
// leave the panel open and call nothing. Opening, handing to the tray and revealing close the
// panel even when there is no file or no tray to act on, and then nothing is recorded.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewActions,
    ::testing::Values(
        ActionCase{"openFile", &output::PreviewPanel::openFile, true, true, false, true, file, none, none, 0, 0},
        ActionCase{"openFileWithoutUrl", &output::PreviewPanel::openFile, false, true, false, true, none, none, none, 0, 0},
        ActionCase{"edit", &output::PreviewPanel::edit, true, true, false, true, none, none, none, 1, 0},
        ActionCase{"editWithoutUrlStays", &output::PreviewPanel::edit, false, true, false, false, none, none, none, 0, 0},
        ActionCase{"editWithoutImageStays", &output::PreviewPanel::edit, true, false, false, false, none, none, none, 0, 0},
        ActionCase{"pin", &output::PreviewPanel::pin, true, true, false, true, none, none, none, 0, 1},
        ActionCase{"pinWithoutImageStays", &output::PreviewPanel::pin, true, false, false, false, none, none, none, 0, 0},
        ActionCase{"toTray", &output::PreviewPanel::toTray, true, true, true, true, none, none,
                   {"/s/a.png → /apps/com.kirune.tray.desktop"}, 0, 0},
        ActionCase{"toTrayWithoutTray", &output::PreviewPanel::toTray, true, true, false, true, none, none, none, 0, 0},
        ActionCase{"toTrayWithoutUrl", &output::PreviewPanel::toTray, false, true, true, true, none, none, none, 0, 0},
        ActionCase{"reveal", &output::PreviewPanel::reveal, true, true, false, true, none, file, none, 0, 0},
        ActionCase{"revealWithoutUrl", &output::PreviewPanel::reveal, false, true, false, true, none, none, none, 0, 0},
        ActionCase{"close", &output::PreviewPanel::close, true, true, false, true, none, none, none, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewPanelTest, PressingAButtonRunsItsActionAndTheButtonsGoWithThePanel) {
    preview.show(picture(400, 300), QStringLiteral("/s/a.png"), 2.0);
    QPointer<QWidget> panel = preview.panel();
    // With no tray registered the row is edit, pin, folder, close, so index 2 is the folder
    // button.
    QPointer<kit::SymbolButton> reveal = preview.buttons()[2];
    reveal->click();
    EXPECT_EQ(workspace->revealed, QStringList{"/s/a.png"});
    // The panel is hidden but not yet deleted. The click comes from one of its own children, and
    // deleting the panel inside that click would destroy the button while its signal is still
    // being delivered.
    EXPECT_FALSE(panel->isVisible());
    flushDeletes();
    EXPECT_TRUE(panel.isNull());
    // The button belongs to the panel, so it must go with it; the guarded pointers turn null when
    // the objects are destroyed.
    EXPECT_TRUE(reveal.isNull());
}

// Runs the success first and the failure second, so the toast is shown to come from the failed
// answer and not from revealing as such.
TEST_F(PreviewPanelTest, RevealingWhereNothingShowsAFolderSaysSo) {
    for (bool canReveal : {true, false}) {
        workspace->canReveal = canReveal;
        preview.show(picture(400, 300), QStringLiteral("/s/a.png"), 2.0);
        preview.reveal();
        QWidget* toast = Toast::panel();
        EXPECT_EQ(toast != nullptr, !canReveal);
        if (toast) {
            QStringList texts;
            // Collects the text of all labels in the toast, so the check does not depend on which
            // one holds the message.
            for (auto* l : toast->findChildren<QLabel*>()) texts << l->text();
            EXPECT_TRUE(texts.contains("フォルダを開けるアプリが見つかりません")) << texts.join("|").toStdString();
            // The toast is reached through a static function and outlives the panel, so it is
            // closed and deleted here before another test can see it.
            toast->close();
            flushDeletes();
        }
    }
}

// The same pair of answers for opening, with its own message, and with a file name outside ASCII.
TEST_F(PreviewPanelTest, OpeningWhereNoApplicationTakesTheFileSaysSo) {
    for (bool canOpen : {true, false}) {
        workspace->canOpen = canOpen;
        preview.show(picture(400, 300), QStringLiteral("/s/録画.mp4"), 2.0);
        preview.openFile();
        QWidget* toast = Toast::panel();
        EXPECT_EQ(toast != nullptr, !canOpen);
        if (toast) {
            QStringList texts;
            for (auto* l : toast->findChildren<QLabel*>()) texts << l->text();
            EXPECT_TRUE(texts.contains("開けるアプリが見つかりません")) << texts.join("|").toStdString();
            toast->close();
            flushDeletes();
        }
    }
}

TEST_F(PreviewPanelTest, ClickOnTheThumbnailOpensTheFileAndCloses) {
    preview.show(picture(400, 300), QStringLiteral("/s/a.png"), 2.0);
    // √(3² + 2²) is about 3.6, so the move in between must not turn the click into a drag, which
    // would leave the file unopened.
    clickThumbnail({50, 50}, {53, 52});  // 3.6 points: still a click
    EXPECT_EQ(workspace->opened, QStringList{"/s/a.png"});
    EXPECT_EQ(preview.panel(), nullptr);
}

TEST_F(PreviewPanelTest, StaysWhileThePointerRestsOnItAndClosesOnceItLeft) {
    preview.show(picture(400, 300), QStringLiteral("/s/a.png"), 2.0);
    // Converted because the fake pointer is compared in the service's upward coordinates; the raw
    // widget geometry would place the pointer elsewhere.
    const QRectF frame = platform::toGlobal(QRectF(preview.panel()->geometry()), screens->primaryDesktopRect());
    screens->pointer = frame.center();
    testsupport::pump(400);  // several ticks
    ASSERT_NE(preview.panel(), nullptr);

    // Off the panel with a button held (a drag under way): still kept.
    screens->pointer = {1000, 700};
    // The held button alone keeps the panel here, as the pointer is already away. Without this
    // rule, dragging the thumbnail to another window would close the preview in the middle of the
    // drag.
    workspace->buttonsDown = true;
    testsupport::pump(400);
    ASSERT_NE(preview.panel(), nullptr);

    workspace->buttonsDown = false;
    // With the button up and the pointer away, the next check closes the panel. It happens on a
    // timer, so the test waits for it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return preview.panel() == nullptr; }));
}

TEST_F(PreviewPanelTest, SecondShowReplacesTheFirstAtOnce) {
    preview.show(picture(400, 300), QStringLiteral("/s/a.png"), 2.0);
    QPointer<QWidget> first = preview.panel();
    preview.show(picture(300, 400), QStringLiteral("/s/b.mp4"), 1.0);
    EXPECT_FALSE(first->isVisible());
    // The first widget still exists at this point, so the new one cannot have been given the same
    // address and the comparison is reliable.
    EXPECT_NE(preview.panel(), first.data());
    EXPECT_EQ(preview.url(), QStringLiteral("/s/b.mp4"));
    EXPECT_EQ(preview.scale(), 1.0);
    EXPECT_EQ(symbols(preview.buttons()).front(), QStringLiteral("play.fill"));
    // Delivering the old panel's delete must remove that widget alone and leave its successor on
    // screen.
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(preview.panel()->isVisible());
}

// Closes before the first show and twice after one. The fixture's TearDown relies on this, since
// many tests have closed the panel by then.
TEST_F(PreviewPanelTest, ClosingWithoutAPreviewDoesNothing) {
    preview.close();
    EXPECT_EQ(preview.panel(), nullptr);
    preview.show(picture(10, 10), std::nullopt, 2.0);
    preview.close();
    preview.close();
    EXPECT_EQ(preview.panel(), nullptr);
}

}  // namespace
