// The editor window and canvas without real input: sizes, exports, stored
// colours and backdrop, undo limits and what a drag repaints.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QCheckBox>
#include <QScrollArea>
#include <QSlider>
#include <QStandardPaths>
#include <functional>
#include <thread>

#include "editor/annotate.h"
#include "editor/ui/drag_out_view.h"
#include "editor_fixture.h"
#include "kit/buttons.h"
#include "kit/toast.h"
#include "platform/accent.h"
#include "platform/image.h"

namespace {

using editor::CanvasView;
using editor::EditorWindow;
using editortest::EditorFixture;
using editortest::picture;

// Pixel for pixel, whatever the formats.
bool samePixels(const QImage& a, const QImage& b) {
    // Sizes are compared first because the row loop below takes its bounds from the first picture
    // alone.
    if (a.size() != b.size()) return false;
    // A shared four-byte format lets pictures stored differently be compared as raw memory. With
    // premultiplied colour, fully transparent pixels become equal whatever colour they carried.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < x.height(); ++r)
        if (std::memcmp(x.constScanLine(r), y.constScanLine(r), size_t(x.width()) * 4) != 0) return false;
    return true;
}

// The reference picture, rendered where exports render: off the main
// thread. (On the main thread, Japanese glyphs drawn after the interface
// has drawn the same face at another weight come out a few levels apart.)
QImage renderOffMain(const QImage& base, const std::vector<Mark>& marks, const Backdrop& b, double unit) {
    // Written by the worker and read here only after join(), so it needs no lock. A failed render
    // comes back as a null image, which callers must check for before comparing.
    QImage out;
    std::thread t([&] { out = Annotate::render(base, marks, b, unit).value_or(QImage()); });
    t.join();
    return out;
}

// Raw file bytes rather than decoded pixels, so that even rewriting a file with the same picture
// would show up as a change.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// One mark each of four kinds: drawn shape, an effect on the pixels below, text with Japanese
// glyphs, and a number. Each call builds a new equal list, so a test can set the marks and later
// render its reference from a second call.
std::vector<Mark> someMarks() {
    return {
        Mark{shape::Arrow{{20, 20}, {200, 120}}, 0, 1},
        Mark{shape::Mosaic{QRectF(250, 40, 120, 90)}, 0, 1},
        Mark{shape::Text{{40, 200}, QStringLiteral("注釈 note")}, 4, 2},
        Mark{shape::Number{{300, 250}, 1}, 2, 1},
    };
}

// Base for tests of the whole window. Windows from make() report into the two members at the end,
// which add up over all the windows of one test.
class Window : public EditorFixture {
protected:
    // The base fixture installs sounds, clipboard and workspace but no screen, so one is added
    // here before a window is made. A test may replace it again, as the size rule test does.
    void SetUp() override {
        EditorFixture::SetUp();
        useFakeScreen({0, 0, 1440, 900}, 1);
    }
    // The callbacks hold a pointer to the fixture, so a window must not outlive the test body.
    // Tests keep the returned pointer in a local variable, which goes before the fixture does.
    std::unique_ptr<EditorWindow> make(const QImage& img, const QString& path, double unit = 1) {
        auto w = std::make_unique<EditorWindow>(img, path, unit);
        w->onClose = [this] { ++closes; };
        w->onSaved = [this](const QImage& p, const QString& f) { saved.emplace_back(p, f); };
        return w;
    }
    // Saves and waits for the written copy.
    QString saveAndWait(EditorWindow& w) {
        // Counted before the save starts, so the helper also works when earlier windows of the
        // same test have already saved.
        const size_t n = saved.size();
        w.save();
        EXPECT_TRUE(testsupport::waitUntil([&] { return saved.size() == n + 1; }));
        // After a timeout this returns an empty string instead of the path of an earlier save,
        // which a caller could mistake for the new one.
        return saved.size() > n ? saved.back().second : QString();
    }
    // Answers the close question with the button of that name.
    static void answer(EditorWindow& w, const char* button) {
        // A failed ASSERT leaves only this helper, not the test that called it; the test then runs
        // on with the question unanswered.
        ASSERT_TRUE(w.closeQuestion());
        // Looked up by object name, so the button's visible label plays no part.
        auto* b = w.closeQuestion()->findChild<QAbstractButton*>(button);
        ASSERT_TRUE(b) << button;
        b->click();
        testsupport::pump(20);
    }
    // Close notices since the start of the test, or since a test last set this back to 0.
    int closes = 0;
    // The picture and path of each finished save, in order of completion.
    std::vector<std::pair<QImage, QString>> saved;
};

// The rule works in points, that is pixels divided by the unit. In the first case 3000 × 2000 at
// unit 2 is 1500 × 1000 points: the width is held at 80 % of 1440 = 1152, and the height at 85 %
// of 875 = 743.75, less 92 for the bars = 651.75. In the last case 85 % of 1080 is 918, less 92 =
// 826.
TEST(EditorFrameRule, FitsThePictureToTheVisibleFrameWithinItsBounds) {
    struct Case {
        QSize picture;
        double unit;
        QSizeF visible;
        double width, canvasHeight;
    } cases[] = {
        {{3000, 2000}, 2, {1440, 875}, 1152, 651.75},  // 80 % wide; 85 % less the bars high
        {{300, 200}, 1, {1440, 875}, 640, 260},        // never below 640 × 260
        {{1000, 400}, 1, {1920, 1080}, 1000, 400},     // its own size in points when it fits
        {{1200, 9000}, 1, {1920, 1080}, 1200, 826},    // tall pictures scroll
    };
    for (const Case& c : cases) {
        // The visible frame starts at the origin here, since the checks below look at sizes and
        // not at the position.
        const auto f = editor::editorFrame(c.picture, c.unit, QRectF(QPointF(0, 0), c.visible));
        EXPECT_DOUBLE_EQ(f.width, c.width) << c.picture.width();
        EXPECT_DOUBLE_EQ(f.canvasHeight, c.canvasHeight) << c.picture.width();
        // The content is the canvas plus 92 points of bars, whichever limit decided the canvas
        // height.
        EXPECT_DOUBLE_EQ(f.contentHeight, c.canvasHeight + 92) << c.picture.width();
    }
}

// The same 3000 × 2000 case as in the rule above, now through a real window: the frame rule, the
// layout of the scroll area and the scaled copy must agree.
TEST_F(Window, OpensAtTheSizeRuleCentredWithTheCanvasScaledToTheWidth) {
    // Replaces the fixture's screen by one of scale 2 whose visible frame is 25 points shorter
    // than the full frame. Were the full 900 points used, the height would be 765 and not 744.
    auto screens = std::make_shared<platform::fake::FakeScreens>();
    platform::Screen s;
    s.frame = QRectF(0, 0, 1440, 900);
    s.visibleFrame = QRectF(0, 25, 1440, 875);
    s.scale = 2;
    screens->list = {s};
    platform::setScreenService(screens);
    auto w = make(picture(3000, 2000), home.path() + "/big.png", 2);
    EXPECT_EQ(w->size(), QSize(1152, 744));  // 743.75 points, in whole points
    EXPECT_EQ(w->windowTitle(), QStringLiteral("big"));
    // The smallest canvas of 640 × 260 plus the 92 points of bars.
    EXPECT_EQ(w->minimumSize(), QSize(640, 352));
    w->show();
    // The viewport has its final size only after the layout has run, and the canvas takes its fit
    // from it. The checks below would otherwise compare against a passing size.
    ASSERT_TRUE(testsupport::waitUntil([&] { return w->canvas()->fit() == QSizeF(w->scroll()->viewport()->size()); }));
    // Scaled to the visible width, never above its real size, centred.
    CanvasView* c = w->canvas();
    // The whole picture in the window: here its height decides.
    EXPECT_NEAR(c->viewScale(), std::min(c->fit().width() / 3000, c->fit().height() / 2000), 1e-9);
    // Proves that the height really is the tighter limit here: roughly 652 / 2000 = 0.33 against
    // 1152 / 3000 = 0.38.
    EXPECT_LT(c->fit().height() / 2000, c->fit().width() / 3000);
    EXPECT_LE(c->width(), w->scroll()->viewport()->width());
    EXPECT_LE(c->height(), w->scroll()->viewport()->height());
    // The copy for display is 1152 points × screen scale 2 = 2304 pixels wide, while the base
    // keeps its full 3000 for exports.
    EXPECT_EQ(c->showWidth(), 2304);
    EXPECT_EQ(c->shown().width(), 2304);
    EXPECT_EQ(c->base().width(), 3000);
    w->close();
}

// Three windows on one source save one after the other. Earlier copies stay in the folder, so each
// round has to find the next free name.
TEST_F(Window, SavesBesideTheSourceAsEditedCopiesNumberedOnAndNeverTouchesTheSource) {
    const QImage img = picture(400, 300);
    const QString source = writePicture("shot.png", img);
    const QByteArray original = bytesOf(source);
    const QString dir = QFileInfo(source).absolutePath();
    const QStringList expected{"shot 編集.png", "shot 編集 2.png", "shot 編集 3.png"};
    for (const QString& name : expected) {
        auto w = make(img, source);
        w->show();
        w->canvas()->setMarks(someMarks());
        // Locked with the title changed until the copy is written.
        w->save();
        // Checked before any events run, so the lock must already be in place when save() returns.
        EXPECT_TRUE(w->canvas()->locked());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("保存中…"));
        w->save();  // a second save while one runs is ignored
        const size_t n = saved.size();
        ASSERT_TRUE(testsupport::waitUntil([&] { return saved.size() == n + 1; }));
        // Waits on after the first result, so that a second save, had it been started, would have
        // time to appear as an extra entry.
        testsupport::pump(100);
        EXPECT_EQ(saved.size(), n + 1);
        EXPECT_EQ(saved.back().second, dir + "/" + name);
        EXPECT_FALSE(w->isVisible());
        // The hidden window is unlocked again, so finishing a save has to undo the lock as well as
        // close.
        EXPECT_FALSE(w->canvas()->locked());
        // The file is the rendered picture, pixel for pixel, and on the clipboard too.
        const QImage rendered = renderOffMain(img, someMarks(), Backdrop{}, 1);
        // Two null images have the same size and no rows, so samePixels would call them equal.
        // Without this check a failed render could pass the comparisons below.
        ASSERT_FALSE(rendered.isNull());
        EXPECT_TRUE(samePixels(QImage(saved.back().second), rendered));
        EXPECT_TRUE(samePixels(saved.back().first, rendered));
        EXPECT_TRUE(samePixels(QImage::fromData(clipboard->pngBytes), rendered));
    }
    // One notice per round: a save that succeeds closes its window exactly once.
    EXPECT_EQ(closes, 3);
    EXPECT_EQ(bytesOf(source), original);
}

// Marks are drawn in colour, which gray and indexed pictures cannot hold as they are, so the
// export has to convert them without losing colour, alpha or size.
TEST_F(Window, PicturesOfEveryStoredFormatSaveWithTheirMarks) {
    const QImage rgb = picture(240, 160);
    QImage translucent = rgb.convertToFormat(QImage::Format_ARGB32);
    // A single see-through pixel, well away from the fill that the test adds, so its alpha must
    // come through the export unchanged.
    translucent.setPixelColor(5, 5, QColor(10, 20, 30, 40));
    const struct {
        const char* name;
        QImage image;
    } cases[] = {
        {"gray", rgb.convertToFormat(QImage::Format_Grayscale8)},
        {"indexed", rgb.convertToFormat(QImage::Format_Indexed8)},
        {"deep", rgb.convertToFormat(QImage::Format_RGBA64)},
        {"translucent", translucent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = writePicture(QString::fromLatin1(c.name) + ".png", c.image);
        // Read back from the file so that the window gets the format the PNG reader yields, which
        // may differ from the one written.
        const QImage loaded(source);
        auto w = make(loaded, source);
        w->show();
        w->canvas()->setMarks({Mark{shape::Fill{QRectF(100, 60, 40, 30)}, 4, 1}});
        const QString written = saveAndWait(*w);
        const QImage out(written);
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(out.size(), QSize(240, 160));
        // (120, 75) is the middle of the fill, which spans 100 to 140 across and 60 to 90 down, so
        // no edge smoothing affects the colour.
        EXPECT_EQ(out.pixelColor(120, 75).rgb(), QColor(10, 132, 255).rgb());  // the blue fill
        // Compared with the loaded picture rather than a fixed number, so the same line serves the
        // opaque formats and the translucent one.
        EXPECT_EQ(out.pixelColor(5, 5).alpha(), loaded.pixelColor(5, 5).alpha());
    }
}

// Covers the order of fallbacks: beside the source, then the save folder, then an alert with the
// window left open for another try.
TEST_F(Window, SavesIntoTheSaveFolderWhenTheSourceFolderIsGoneAndAlertsWhenNothingCanBeWritten) {
    const QImage img = picture(300, 200);
    const QString source = writePicture("gone.png", img);
    auto w = make(img, source);
    w->show();
    QDir(QFileInfo(source).absolutePath()).removeRecursively();  // the stick was pulled
    const QString written = saveAndWait(*w);
    EXPECT_EQ(written, SaveFolder::url() + "/gone 編集.png");
    EXPECT_TRUE(QFileInfo::exists(written));

    // Neither folder can be made: the save folder's parent is a file.
    auto w2 = make(img, source);
    w2->show();
    // An ordinary file in place of the Pictures folder makes creating any folder below that path
    // fail, whatever rights the test runs with.
    QDir(home.path() + "/Pictures").removeRecursively();
    QFile blocker(home.path() + "/Pictures");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w2->save();
    QMessageBox* alert = nullptr;
    // The alert appears some time after save() returns. The condition also stores the pointer,
    // which the checks below use.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (alert = w2->findChild<QMessageBox*>("saveAlert")) != nullptr; }));
    EXPECT_EQ(alert->text(), QStringLiteral("保存できませんでした"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("保存できませんでした（保存先に書き込めません）"));
    EXPECT_TRUE(w2->isVisible());
    EXPECT_FALSE(w2->canvas()->locked());
    // Still the one entry from the first window: a failed save must not report a written copy.
    EXPECT_EQ(saved.size(), 1u);
    alert->close();

    // A picture that cannot be made says so.
    w2->finishSave(std::nullopt, std::nullopt);
    // Goes through all the alerts and matches by text, because the one closed above may still be a
    // child of the window and would be found first by name.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (auto* a : w2->findChildren<QMessageBox*>("saveAlert"))
            if (a->informativeText() == QStringLiteral("画像を作れませんでした（大きすぎる可能性があります）")) return true;
        return false;
    }));
    w2->close();
}

// The unit of 2 goes into the PNG as its resolution, 2 × 72 = 144 dots per inch, so that programs
// pasting it can show it at its size in points.
TEST_F(Window, CopyPutsThePngOnTheClipboardAt144DpiForScale2AndShowsAToast) {
    const QImage img = picture(320, 240);
    auto w = make(img, writePicture("c.png", img), 2);
    w->show();
    w->canvas()->setMarks(someMarks());
    // Ctrl+C on the canvas is the copy action.
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    // sendEvent delivers the key directly to the canvas, so the test depends neither on focus nor
    // on a real keyboard. The clipboard is filled later, hence the wait that follows.
    QCoreApplication::sendEvent(w->canvas(), &copy);
    ASSERT_TRUE(testsupport::waitUntil([&] { return clipboard->writes == 1; }));
    const QImage decoded = QImage::fromData(clipboard->pngBytes, "PNG");
    EXPECT_TRUE(samePixels(decoded, renderOffMain(img, someMarks(), Backdrop{}, 2)));
    // Qt keeps whole dots per metre: 144 / 0.0254 = 5669.3 is stored as 5669 and reads back as
    // 143.99. The tolerance covers that rounding.
    EXPECT_NEAR(decoded.dotsPerMeterX() * 0.0254, 144, 0.1);
    EXPECT_NEAR(decoded.dotsPerMeterY() * 0.0254, 144, 0.1);
    ASSERT_NE(Toast::panel(), nullptr);
    w->close();
}

// Colours are stored under one key per tool, so the tools must not overwrite each other, and a
// window made later has to start from what an earlier one stored.
TEST_F(Window, EachToolKeepsItsColourAcrossWindowsThroughTheStore) {
    const QImage img = picture(300, 200);
    const QString path = writePicture("k.png", img);
    auto w = make(img, path);
    w->choose(Tool::marker);
    EXPECT_EQ(w->canvas()->color(), 2);  // yellow before anything was chosen
    EXPECT_EQ(w->colors()->selected(), 2);
    // Stands in for a click: the row's selection is set first and then pickColor() is called,
    // which takes the colour from it.
    w->colors()->setSelected(0);
    w->pickColor();
    EXPECT_EQ(platform::settings().value("editor.color.7").toInt(), 0);
    w->choose(Tool::pen);
    EXPECT_EQ(w->canvas()->color(), 0);
    w->colors()->setSelected(3);
    w->pickColor();
    // Going back to the marker shows that the pen's colour 3 went to the pen alone.
    w->choose(Tool::marker);
    EXPECT_EQ(w->canvas()->color(), 0);
    auto other = make(img, path);
    other->choose(Tool::marker);
    EXPECT_EQ(other->canvas()->color(), 0);
    other->choose(Tool::pen);
    EXPECT_EQ(other->canvas()->color(), 3);
    // A stored colour beyond the palette is clamped; the select tool keeps the colour.
    platform::settings().setValue("editor.color.2", 42);
    other->choose(Tool::line);
    // The palette has seven colours, 0 to 6, so the stored 42 comes out as 6 instead of indexing
    // past the end.
    EXPECT_EQ(other->canvas()->color(), 6);
    other->choose(Tool::select);
    EXPECT_EQ(other->canvas()->color(), 6);
}

// The on/off state is stored too, but a new window ignores it and takes over only the other
// settings.
TEST_F(Window, ANewWindowStartsWithoutBackdropButWithTheStoredSettingsAndThePopoverStoresChanges) {
    Backdrop{true, 30, 3, false, false}.store();
    const QImage img = picture(600, 400);
    auto w = make(img, writePicture("b.png", img));
    // Stored as on just above, yet off here; pad 30 and style 3 are kept.
    EXPECT_EQ(w->canvas()->backdrop(), (Backdrop{false, 30, 3, false, false}));
    w->show();
    w->showBackdrop();
    ASSERT_TRUE(w->popover());
    EXPECT_EQ(w->popover()->size(), QSize(260, 168));
    auto* slider = w->popover()->findChild<QSlider*>("bgPad");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->minimum(), 8);
    EXPECT_EQ(slider->maximum(), 140);
    EXPECT_EQ(slider->value(), 30);
    // Moving the pad turns the backdrop on and stores the value; the canvas shrinks to the width.
    slider->setValue(48);
    // The slider moved from 30 to 48, which also switched the backdrop on. The style, rounding and
    // shadow must stay as they were.
    EXPECT_EQ(w->canvas()->backdrop(), (Backdrop{true, 48, 3, false, false}));
    EXPECT_EQ(platform::settings().value("editor.bg.pad").toDouble(), 48);
    EXPECT_EQ(w->bgButton()->palette().color(QPalette::ButtonText), platform::accent());
    EXPECT_LE(w->canvas()->width(), w->scroll()->viewport()->width());
    const QSizeF fit = w->canvas()->fit();
    const QSize pic = w->canvas()->base().size();
    // The margin counts on both sides: 2 × 48 = 96 is added to the picture's width and height
    // before the tighter of the two ratios is taken.
    EXPECT_NEAR(w->canvas()->viewScale(), std::min(fit.width() / (pic.width() + 96), fit.height() / (pic.height() + 96)), 1e-9);
    // Round and shadow leave on/off alone; the switch turns it off.
    auto* round = w->popover()->findChild<QCheckBox*>("bgRound");
    // Rounding was stored as off, so one click turns it on.
    round->click();
    EXPECT_TRUE(w->canvas()->backdrop().round);
    EXPECT_TRUE(w->canvas()->backdrop().on);
    auto* toggle = w->popover()->findChild<QAbstractButton*>("bgToggle");
    toggle->click();
    EXPECT_FALSE(w->canvas()->backdrop().on);
    EXPECT_NE(w->bgButton()->palette().color(QPalette::ButtonText), platform::accent());
    // The sum of the steps: pad 48 from the slider, rounding from the check box, off from the
    // switch, with style 3 and no shadow untouched.
    EXPECT_EQ(Backdrop::load(), (Backdrop{false, 48, 3, true, false}));
    // The button again closes it.
    w->showBackdrop();
    // Closing may destroy the popover or just hide it, and either counts as closed.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !w->popover() || !w->popover()->isVisible(); }));
    w->close();
}

// The position of a segment is the raw value of its tool, and the selection handlers rely on that.
// The loop therefore looks segments up by raw value and not by the order of the list.
TEST_F(Window, BarsShowEveryToolWithNameAndKeyAndRedoFollowsTheCanvas) {
    const QImage img = picture(300, 200);
    auto w = make(img, writePicture("t.png", img));
    ASSERT_EQ(w->tools()->count(), 14);
    for (Tool t : tools::allCases()) {
        const ToolInfo info = tools::info(t);
        EXPECT_EQ(w->tools()->segment(tools::rawValue(t)).tip, info.name + "（" + info.key.toUpper() + "）");
    }
    // The loop builds its expected text from the same table as the bar, so a wrong entry there
    // would go unnoticed. These literal texts pin a few entries down.
    EXPECT_EQ(w->tools()->segment(1).tip, QStringLiteral("矢印（A）"));
    EXPECT_EQ(w->sizes()->segment(0).tip, QStringLiteral("細い（1）"));
    EXPECT_EQ(w->colors()->count(), 7);
    EXPECT_EQ(w->colors()->segment(6).tip, QStringLiteral("白"));
    EXPECT_EQ(w->tools()->selected(), tools::rawValue(Tool::arrow));
    EXPECT_EQ(w->sizes()->selected(), 1);
    EXPECT_TRUE(w->saveButton()->prominent());

    // Undo stays enabled even with an empty history, where using it beeps; redo is enabled only
    // while there is something to redo.
    EXPECT_TRUE(w->undoButton()->isEnabled());
    EXPECT_FALSE(w->redoButton()->isEnabled());
    w->undoMark();
    EXPECT_EQ(sounds->beeps, 1);  // nothing to undo
    w->canvas()->add(Mark{shape::Box{QRectF(10, 10, 50, 50)}, 0, 1});
    w->undoMark();
    EXPECT_TRUE(w->redoButton()->isEnabled());
    w->redoMark();
    EXPECT_FALSE(w->redoButton()->isEnabled());
    EXPECT_TRUE(w->undoButton()->isEnabled());
}

// A drag view that records the drag instead of running it.
class RecordingDragOut : public editor::DragOutView {
public:
    QList<QUrl> urls;
    Qt::DropActions actions;
    int drags = 0;

protected:
    // Takes ownership of the data, so it must delete it. The addresses are copied out first
    // because they would be gone with it.
    void drag(QMimeData* data, const QPixmap&) override {
        ++drags;
        urls = data->urls();
        delete data;
    }
};

// Follows a dragged copy through its whole life: made when the drag starts, readable by the user
// alone, kept for a while after the window closes, then removed.
TEST_F(Window, DraggingOutWritesAPrivateTemporaryCopyRemovedAfterTheWindowCloses) {
    const QImage img = picture(300, 200);
    auto w = make(img, writePicture("d.png", img));
    w->canvas()->setMarks(someMarks());
    RecordingDragOut view;
    // The view asks for its file through this callback. It refers to the window by reference, so
    // the window has to exist for as long as the view can start a drag.
    view.provide = [&] { return w->tempFile(); };
    auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButtons held) {
        QMouseEvent e(type, p, p, view.mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &e);
    };
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    // From (10, 10) to (12, 12) is about 2.8 points, just under the threshold. The move to (14,
    // 13) below is exactly 5 points from the press.
    send(QEvent::MouseMove, {12, 12}, Qt::LeftButton);  // under 3 points: nothing yet
    EXPECT_EQ(view.drags, 0);
    // No file yet: the picture is rendered and written when a drag really begins, not on every
    // press.
    EXPECT_FALSE(w->dragFile());
    send(QEvent::MouseMove, {14, 13}, Qt::LeftButton);
    ASSERT_EQ(view.drags, 1);
    const QString file = EditorWindow::tempFolder() + "/d 編集.png";
    ASSERT_EQ(view.urls, QList<QUrl>{QUrl::fromLocalFile(file)});
    EXPECT_EQ(w->dragFile(), file);
    EXPECT_TRUE(samePixels(QImage(file), *Annotate::render(img, someMarks(), Backdrop{}, 1)));
    // Only we may read it.
    const auto everyone = QFile::Permissions(0x7077);  // owner, group and others
    // Qt also reports what the current user may do, in bits of their own. The mask drops those, so
    // that the comparison is exact for owner, group and others.
    EXPECT_EQ(QFileInfo(file).permissions() & everyone, QFile::ReadOwner | QFile::WriteOwner);
    // The folder needs the execute right for its owner as well, since without it the files inside
    // could not be opened.
    EXPECT_EQ(QFileInfo(EditorWindow::tempFolder()).permissions() & everyone,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // In a folder of this user's own, not one name in the shared temporary folder.
    EXPECT_FALSE(EditorWindow::tempFolder().startsWith(QDir::tempPath() + "/きるねショット"));
    EXPECT_TRUE(EditorWindow::tempFolder().startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/"));

    w->show();
    w->close();
    // The marks were never saved, and a copy dragged out does not count as saving, so the window
    // asks first.
    answer(*w, "discardButton");
    EXPECT_EQ(closes, 1);
    w->close();
    EXPECT_EQ(closes, 1);  // closing twice tells once
    testsupport::pump(500);
    EXPECT_TRUE(QFileInfo::exists(file));  // still there for the receiving application
    // The copy goes by itself after a delay, so this wait gets a much longer limit of its own.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(file); }, 10000));
}

// The delayed removal depends on a running event loop. When the loop ends first, the file has to
// be removed on the way out or it would stay behind.
TEST_F(Window, ADraggedOutCopyGoesWhenTheApplicationQuitsBeforeItsTime) {
    const QImage img = picture(120, 80);
    auto w = make(img, writePicture("q.png", img));
    const auto file = w->tempFile();
    ASSERT_TRUE(file);
    w->show();
    // Nothing was changed, so the window closes without a question and the delay for the copy
    // begins.
    w->close();
    ASSERT_TRUE(QFileInfo::exists(*file));
    // The application's loop ends at once, well within the time the copy is kept for.
    QTimer::singleShot(0, qApp, [] { qApp->quit(); });
    qApp->exec();
    // Checked without waiting: the removal must be complete by the time exec() returns, because no
    // later event would do it.
    EXPECT_FALSE(QFileInfo::exists(*file));
}

// What counts as unsaved is the state of the picture and not whether anything was ever done: a
// mark that was undone does not ask, while a crop or text still in progress does.
TEST_F(Window, ClosingWithUnsavedChangesAsksAndKeepsTheWindowUntilAnswered) {
    const QImage img = picture(300, 200);
    const QString source = writePicture("c.png", img);
    const QString edited = QFileInfo(source).absolutePath() + "/c 編集.png";
    struct Case {
        const char* name;
        std::function<void(CanvasView&)> edit;
        bool asks;
    } cases[] = {
        {"nothing done", [](CanvasView&) {}, false},
        {"marks", [](CanvasView& c) { c.setMarks(someMarks()); }, true},
        {"a mark undone again", [](CanvasView& c) { c.add(someMarks()[0]); c.undo(); }, false},
        {"a crop", [](CanvasView& c) { c.setCrop(QRectF(10, 10, 100, 80)); c.applyCrop(); }, true},
        {"a crop still drafted", [](CanvasView& c) { c.setCrop(QRectF(10, 10, 100, 80)); }, true},
        {"text being typed", [](CanvasView& c) { c.beginText({40, 40}, Mark{shape::Text{{40, 40}, {}}, 0, 1}, "メモ"); }, true},
    };
    for (const auto& c : cases) {
        // The counter belongs to the fixture and would otherwise carry over from the case before.
        closes = 0;
        auto w = make(img, source);
        w->show();
        c.edit(*w->canvas());
        EXPECT_EQ(w->unsaved(), c.asks) << c.name;
        w->close();
        if (!c.asks) {
            EXPECT_EQ(closes, 1) << c.name;
            EXPECT_FALSE(w->closeQuestion()) << c.name;
            continue;
        }
        ASSERT_TRUE(w->closeQuestion()) << c.name;
        EXPECT_EQ(static_cast<QMessageBox*>(w->closeQuestion())->text(), QStringLiteral("変更を保存しますか？"));
        EXPECT_EQ(closes, 0) << c.name;
        EXPECT_TRUE(w->isVisible()) << c.name;
        w->close();  // the window manager's button again: still the one question
        // A second close request must reuse the open question. Stacked boxes could give
        // contradictory answers.
        EXPECT_EQ(w->findChildren<QMessageBox*>().size(), 1u) << c.name;
        answer(*w, "cancelButton");
        EXPECT_EQ(closes, 0) << c.name;
        EXPECT_TRUE(w->isVisible()) << c.name;
        // Cancelling has to clear the question, or the next close would find the old one and not
        // ask again.
        EXPECT_FALSE(w->closeQuestion()) << c.name;
        w->close();
        answer(*w, "discardButton");
        EXPECT_EQ(closes, 1) << c.name;
        EXPECT_FALSE(w->isVisible()) << c.name;
        // Discarding writes nothing, so no edited copy may lie beside the source after any of the
        // cases.
        EXPECT_FALSE(QFileInfo::exists(edited)) << c.name;
    }
}

// Saving from the question takes the same path as the save button: the window closes only once the
// copy is written, so a failure leaves both window and marks in place.
TEST_F(Window, SavingFromTheCloseQuestionWritesTheCopyAndClosesAndAFailedSaveKeepsTheWindow) {
    const QImage img = picture(300, 200);
    const QString source = writePicture("q.png", img);
    auto w = make(img, source);
    w->show();
    w->canvas()->setMarks(someMarks());
    w->close();
    answer(*w, "saveButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return saved.size() == 1; }));
    EXPECT_EQ(saved[0].second, QFileInfo(source).absolutePath() + "/q 編集.png");
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->closeQuestion());  // a saved window closes without asking

    // Nowhere to write: the alert tells why and the marks stay.
    closes = 0;
    auto v = make(img, source);
    v->show();
    v->canvas()->setMarks(someMarks());
    // Takes away both places a copy could go, the source's folder and the save folder, in the same
    // way as the test of the save alert.
    QDir(QFileInfo(source).absolutePath()).removeRecursively();
    QDir(home.path() + "/Pictures").removeRecursively();
    QFile blocker(home.path() + "/Pictures");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    v->close();
    answer(*v, "saveButton");
    ASSERT_TRUE(testsupport::waitUntil([&] { return v->findChild<QMessageBox*>("saveAlert") != nullptr; }));
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(closes, 0);
    // The changes still count as unsaved, so closing again would ask again rather than drop them.
    EXPECT_TRUE(v->unsaved());
}

// The rendered picture is handed to the owner through onPin after pinImage() has returned, hence
// the wait. The size of 100 × 80 shows that the drafted crop was applied and not ignored.
TEST_F(Window, PinRendersThePictureForTheOwner) {
    const QImage img = picture(300, 200);
    auto w = make(img, writePicture("p.png", img));
    std::optional<QImage> pinned;
    w->onPin = [&](const QImage& p) { pinned = p; };
    w->canvas()->setMarks(someMarks());
    w->canvas()->setTool(Tool::crop);
    w->canvas()->setCrop(QRectF(10, 10, 100, 80));
    w->pinImage();  // a pending crop is applied first
    ASSERT_TRUE(testsupport::waitUntil([&] { return pinned.has_value(); }));
    EXPECT_EQ(pinned->size(), QSize(100, 80));
}

// ---- the canvas alone ----

class Canvas : public EditorFixture {};

// Each change stores a snapshot, and beyond 200 the oldest ones are dropped. After 250 marks, 200
// undos therefore lead back to 50 marks and not to none.
TEST_F(Canvas, KeepsTwoHundredUndoStepsAndANewChangeDropsTheRedoHistory) {
    CanvasView c(picture(300, 200), 1, 640);
    for (int i = 0; i < 250; ++i) c.add(Mark{shape::Number{{10.0 + i, 10}, i + 1}, 0, 1});
    EXPECT_EQ(c.undoDepth(), 200u);
    for (int i = 0; i < 200; ++i) c.undo();
    EXPECT_EQ(sounds->beeps, 0);
    EXPECT_EQ(c.marks().size(), 50u);
    c.undo();
    // The history is used up: the extra undo beeps and changes nothing.
    EXPECT_EQ(sounds->beeps, 1);
    EXPECT_EQ(c.marks().size(), 50u);
    c.redo();
    EXPECT_EQ(c.marks().size(), 51u);
    // After 200 undos and one redo the split is 1 to undo and 199 to redo.
    EXPECT_EQ(c.undoDepth() + c.redoDepth(), 200u);  // undo and redo only move snapshots
    c.add(Mark{shape::Box{QRectF(1, 1, 5, 5)}, 0, 1});
    EXPECT_FALSE(c.canRedo());
    c.redo();
    // The new box emptied the redo history, so this redo can only beep, the second beep of the
    // test.
    EXPECT_EQ(sounds->beeps, 2);
}

// A crop moves the marks along with the picture's new corner, and undo has to bring back both
// together.
TEST_F(Canvas, CropOf600x500To400x300MovesMarksAndIgnoresWholeOrTinyDrafts) {
    const QImage img = picture(600, 500);
    CanvasView c(img, 1, 640);
    c.setMarks({Mark{shape::Box{QRectF(50, 50, 400, 300)}, 0, 1}});
    // One draft covers the whole picture and the other is only 3 pixels wide. Both are dropped
    // without an undo step, so an accidental crop leaves no trace in the history.
    for (QRectF noop : {QRectF(0, 0, 600, 500), QRectF(10, 10, 3, 200)}) {
        c.setCrop(noop);
        c.applyCrop();
        EXPECT_EQ(c.base().size(), QSize(600, 500));
        EXPECT_EQ(c.undoDepth(), 0u);
        EXPECT_FALSE(c.cropDraft());
    }
    c.setCrop(QRectF(60, 80, 400, 300));
    c.applyCrop();
    EXPECT_EQ(c.base().size(), QSize(400, 300));
    // Marks shift by the crop's corner: 50 - 60 = -10 and 50 - 80 = -30. They may lie outside the
    // picture and keep their full size, so nothing of them is lost.
    EXPECT_EQ(c.marks()[0], (Mark{shape::Box{QRectF(-10, -30, 400, 300)}, 0, 1}));
    // Pixel (10, 10) of the crop was at (10 + 60, 10 + 80) = (70, 90) before.
    EXPECT_EQ(c.base().pixel(10, 10), img.pixel(70, 90));
    EXPECT_EQ(c.cache().generation(), 1);  // hide pictures of the old base are never reused
    c.undo();
    EXPECT_EQ(c.base().size(), QSize(600, 500));
    EXPECT_EQ(c.marks()[0], (Mark{shape::Box{QRectF(50, 50, 400, 300)}, 0, 1}));
    c.redo();
    EXPECT_EQ(c.base().width(), 400);
}

TEST_F(Canvas, ShrinksTheShownCopyToTwiceTheViewWidth) {
    const QImage big = picture(3000, 2000);
    EXPECT_EQ(CanvasView::shrink(big, 1200)->size(), QSize(1200, 800));
    // An equal cache key means the same shared pixels: a picture already small enough is neither
    // enlarged nor copied.
    EXPECT_EQ(CanvasView::shrink(big, 4000)->cacheKey(), big.cacheKey());
    // In proportion the height would be 1 × 100 / 5000 = 0.02 and round to nothing, so it is held
    // at 1 pixel.
    EXPECT_EQ(CanvasView::shrink(picture(5000, 1), 100)->size(), QSize(100, 1));
}

TEST_F(Canvas, EditsDuplicateNumberAndRestyleOnlyWhatTheRulesSay) {
    CanvasView c(picture(400, 300), 2, 640);
    c.setMarks({Mark{shape::Number{{50, 50}, 5}, 0, 1}});
    EXPECT_EQ(c.nextNumber(), 6);
    c.duplicateSelected();
    EXPECT_EQ(sounds->beeps, 1);  // nothing selected
    c.setTool(Tool::select);
    c.setSelected(0);
    c.duplicateSelected();
    ASSERT_EQ(c.marks().size(), 2u);
    // The copy is moved 32 pixels right and down, at unit 2, so it does not hide the first mark,
    // and it takes the next number, 6, instead of repeating 5.
    EXPECT_EQ(c.marks()[1], (Mark{shape::Number{{82, 82}, 6}, 0, 1}));
    // The copy becomes the selection, which the colour change below then applies to.
    EXPECT_EQ(c.selected(), 1);
    // With the select tool a colour changes the selection (one step); otherwise only later marks.
    c.setStyle(3, std::nullopt);
    EXPECT_EQ(c.marks()[1].color, 3);
    c.undo();
    EXPECT_EQ(c.marks()[1].color, 0);
    c.setTool(Tool::arrow);
    c.setSelected(1);
    c.setStyle(4, 2);
    // Mark 1 is selected, but the arrow tool is active, so the style goes to the marks drawn later
    // and this one stays as it was.
    EXPECT_EQ(c.marks()[1].color, 0);
    EXPECT_EQ(c.color(), 4);
    EXPECT_EQ(c.markSize(), 2);
}

// viewPoint() and imagePoint() must undo each other exactly, or marks would land beside the
// pointer.
TEST_F(Canvas, LayoutCentresThePictureAndMapsPointsBothWays) {
    CanvasView c(picture(600, 400), 1, 640);
    c.setFit({700, 500});
    EXPECT_DOUBLE_EQ(c.viewScale(), 1.0001);  // never larger than its real size
    EXPECT_EQ(c.size(), QSize(700, 500));
    // The origin is in whole points: (700 - 600.06) / 2 = 49.97 becomes 50, and the height
    // likewise gives 50.
    EXPECT_EQ(c.origin(), QPointF(std::round((700 - 600 * 1.0001) / 2), std::round((500 - 400 * 1.0001) / 2)));
    c.setFit({640, 500});
    c.setBackdrop(Backdrop{true, 48, 0, true, true});
    // 600 + 2 × 48 = 696 across. The height, 400 + 96 = 496, would still fit into 500 at a larger
    // scale, so the width decides.
    EXPECT_DOUBLE_EQ(c.viewScale(), 640.0 / 696);  // the margin shrinks it to the width
    for (QPointF p : {QPointF(0, 0), QPointF(123.5, 77.25), QPointF(600, 400)}) {
        const QPointF back = c.imagePoint(c.viewPoint(p));
        EXPECT_NEAR(back.x(), p.x(), 1e-9);
        EXPECT_NEAR(back.y(), p.y(), 1e-9);
    }
    // Outside the margin the point is held at its edge.
    EXPECT_EQ(c.imagePoint({-500, -500}), QPointF(-48, -48));
}

// The field is a widget laid over the canvas, so its font and position have to be set anew at each
// change of scale; otherwise the text would jump when typing ends.
TEST_F(Canvas, TheTextFieldKeepsTheSizeTheTextWillHaveWhenTheScaleChangesWhileTyping) {
    CanvasView c(picture(1600, 1000), 1, 800);
    c.setFit({800, 500});
    c.setTool(Tool::text);
    c.setStyle(std::nullopt, 2);
    c.beginText({400, 300}, Mark{shape::Text{{400, 300}, QString()}, 0, 2});
    ASSERT_TRUE(c.isEditingText());
    // The size in picture pixels. It does not depend on the view, so it is taken once and
    // multiplied by the current scale in the loop.
    const double fs = Annotate::fontSize(c.fieldMark(), c.unit());
    // Fitted (a half), at real size, zoomed in, and with the margin that shrinks it again.
    const std::function<void()> changes[] = {
        [] {},
        [&] { c.setZoom(1.0); },
        [&] { c.setZoom(3.0); },
        [&] {
            // Back to fitting, now with a margin of 140 on every side: 800 / 1880 = 0.43 across
            // but 500 / 1280 = 0.39 down, so the height decides.
            c.setZoom(std::nullopt);
            c.setBackdrop(Backdrop{true, 140, 0, true, true});
        },
    };
    for (const auto& change : changes) {
        change();
        // Very small text is typed at no less than 12 pixels so that it stays readable, even where
        // the finished text will be smaller.
        EXPECT_EQ(c.field()->font().pixelSize(), std::lround(std::max(fs * c.viewScale(), 12.0))) << c.viewScale();
        const QPointF v = c.viewPoint({400, 300});
        // The field starts 3 points left of and above the text's own point, rounded down to whole
        // points.
        EXPECT_EQ(c.field()->pos(), QPoint(int(std::floor(v.x() - 3)), int(std::floor(v.y() - 3)))) << c.viewScale();
    }
}

// Paint events the canvas receives while a mark is dragged.
struct PaintSpy : QObject {
    std::vector<QRect> rects;
    // Returning false passes the event on, so the canvas still paints as usual while the spy only
    // takes notes.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};

// Guards the cost of a drag on large pictures: each step should repaint the old and new place of
// the mark, not the canvas.
TEST_F(Canvas, DraggingAMarkRepaintsOnlyWhereItWasAndIs) {
    QImage img = picture(1600, 1000);
    CanvasView c(img, 1, 1600);
    c.setFit({1600, 1000});
    c.setMarks({Mark{shape::Box{QRectF(100, 100, 80, 60)}, 0, 1}, Mark{shape::Arrow{{900, 700}, {1200, 900}}, 1, 1}});
    c.setTool(Tool::select);
    c.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return c.isVisible(); }));
    // Lets the first full paint finish before the spy is installed, since it would cover the whole
    // canvas.
    testsupport::pump(100);
    PaintSpy spy;
    c.installEventFilter(&spy);
    auto send = [&](QEvent::Type type, QPointF p) {
        QMouseEvent e(type, c.viewPoint(p), c.viewPoint(p), c.mapToGlobal(c.viewPoint(p)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&c, &e);
    };
    // (100, 130) lies on the left edge of the box, halfway down, so the press takes hold of the
    // box itself.
    send(QEvent::MouseButtonPress, {100, 130});
    ASSERT_EQ(c.selected(), 0);
    testsupport::pump(50);
    // The press selects the box and may cause a repaint of its own, which is not part of the drag.
    spy.rects.clear();
    for (int i = 1; i <= 10; ++i) {
        send(QEvent::MouseMove, {100.0 + 5 * i, 130});
        // Paints are delivered after each step. Without this Qt could merge all ten moves into a
        // single paint.
        QCoreApplication::processEvents();
    }
    send(QEvent::MouseButtonRelease, {150, 130});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !spy.rects.empty(); }));
    testsupport::pump(50);
    QRect all;
    // Joins the paints into one bounding rectangle. The box sweeps from 100 to 230 across and 100
    // to 160 down, about 7,800 square points plus its surroundings, far below the limit of
    // 160,000.
    for (const QRect& r : spy.rects) all |= r;
    // The box moved 50 pixels: its neighbourhood, far from the whole canvas or the arrow.
    EXPECT_LT(all.width() * all.height(), c.width() * c.height() / 10);
    // The arrow did not move, so none of its area may be painted again.
    EXPECT_FALSE(all.intersects(QRectF(c.viewPoint({900, 700}), c.viewPoint({1200, 900})).toRect()));
}

}  // namespace
