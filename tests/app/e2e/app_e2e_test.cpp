// The tray application as a user meets it: the real program on the test
// display, driven by XTest key presses and clicks.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

#include "app/e2e/notifier_host.h"
#include "app/e2e/running_app.h"
#include "app/grapheme.h"
#include "shortcuts/shortcuts.h"
#include "support/wait.h"

namespace e2e {
namespace {

// X keysyms for tapKeysym(). The commands' own keys go through press(), which sends key codes with
// modifiers.
constexpr uint32_t kSpace = 0x20, kEscape = 0xff1b, kDown = 0xff54, kReturn = 0xff0d;

// Whether the process has `library` mapped: the recogniser and the encoder
// are loaded by their first command, never by the launch.
bool mapped(qint64 pid, const char* library) {
    // The kernel lists each mapped file with its path, so part of a name such as "libavcodec"
    // matches whatever version is installed. A list that cannot be opened counts as not mapped.
    QFile maps(QString("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// Runs each test against a separate process: input goes in through `desk`, and results are read
// from outside, as windows, saved files and the clipboard. Since nothing is shared with the
// program, the checks poll until a result appears. Windows are told apart mostly by size and place
// on the 1920 by 1080 display, so a change of layout in the program may need a change in these
// helpers.
class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves the test's body out, but TearDown still runs, so it has to cope with a
        // program that was never started.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X display";
        desk.moveTo({960, 900});
    }
    void TearDown() override {
        app.stop();
        // Only the tray test starts this process; for the others there is nothing to end.
        if (tray.state() != QProcess::NotRunning) {
            tray.terminate();
            tray.waitForFinished(5000);
        }
    }

    // The default key of command `id`.
    void press(uint32_t id) {
        // Identifiers start at 1 and the table at 0, so command 7 is entry 6; at() throws for an
        // identifier outside it. The default is used and not combo(), so this process's own
        // settings play no part.
        const auto& key = Shortcuts::actions().at(id - 1).def;
        desk.tap(uint16_t(key.code), key.mods);
    }
    // With `notThis`, an overlay counts only if its window is another one. That tells a
    // replacement from the overlay that was already open.
    bool waitOverlay(std::optional<xcb_window_t> notThis = std::nullopt) {
        return testsupport::waitUntil([&] {
            auto o = app.overlay();
            return o && (!notThis || o->id != *notThis);
        });
    }
    int overlays() const {
        int n = 0;
        // An overlay covers the whole display; each window of exactly that size adds 1.
        for (const XWindow& w : app.viewableWindows()) n += w.rect == QRect(0, 0, 1920, 1080);
        return n;
    }
    // The preview panel: 240 points wide, at the lower left.
    std::optional<XWindow> preview() const {
        for (const XWindow& w : app.viewableWindows())
            if (w.rect.width() == 240 && w.rect.left() < 100 && w.rect.bottom() > 700) return w;
        return std::nullopt;
    }
    std::optional<QString> waitToast(const QRegularExpression& title, int timeoutMs = 20000) {
        std::optional<QString> seen;
        testsupport::waitUntil(
            [&] {
                auto t = app.toast();
                // The title is kept at the moment it matches, because the toast may be gone before
                // the caller looks.
                if (t && title.match(t->title).hasMatch()) seen = t->title;
                return seen.has_value();
            },
            timeoutMs);
        return seen;
    }
    // A window of this test process showing `text` in large type on white.
    std::unique_ptr<QLabel> showText(const QString& text, const QRect& rect) {
        auto label = std::make_unique<QLabel>(text);
        // Without a frame the given rectangle is exactly the visible area, so tests can drag and
        // click by its coordinates.
        label->setWindowFlag(Qt::FramelessWindowHint);
        label->setStyleSheet("background: white; color: black; font-size: 34px; padding: 24px;");
        label->setGeometry(rect);
        label->show();
        // isVisible() is true right after show(); only the exposed state tells that the X server
        // has the window on screen. The caller must keep the returned pointer, as the window goes
        // away with it.
        EXPECT_TRUE(testsupport::waitUntil([&] { return label->isVisible() && label->windowHandle()->isExposed(); }));
        testsupport::pump(300);
        return label;
    }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    RunningApp app;
    Desk desk;
    QProcess tray;
};

TEST_F(EndToEnd, AreaShortcutTwiceOpensOneOverlayAndADragSavesCopiesAndPreviews) {
    auto content = showText("範囲を選ぶ", QRect(250, 150, 500, 400));
    ASSERT_TRUE(app.start());
    press(1);
    press(1);
    ASSERT_TRUE(waitOverlay());
    // Leaves a second overlay time to open; counted at once, it could be missed.
    testsupport::pump(500);
    EXPECT_EQ(overlays(), 1) << "the second press is ignored";

    desk.moveTo({300, 200});
    desk.drag({300, 200}, {700, 500});
    // The picture is the dragged area of the window below the overlay.
    const QImage shown = desk.grab().copy(300, 200, 400, 300);
    const auto file = app.waitForSaved("スクショ ");
    ASSERT_TRUE(file);
    EXPECT_TRUE(QRegularExpression(R"(/スクショ \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.png$)").match(*file).hasMatch()) << file->toStdString();
    const QImage picture(*file);
    // The drag spans 700 - 300 = 400 by 500 - 200 = 300. One pixel either way is allowed for how
    // the end points are counted.
    EXPECT_NEAR(picture.width(), 400, 1);
    EXPECT_NEAR(picture.height(), 300, 1);
    EXPECT_EQ(picture.pixelColor(10, 10), shown.pixelColor(10, 10));
    // The clipboard belongs to another process and may be filled after the file appears, hence the
    // polling and the test for missing data.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const QMimeData* d = QGuiApplication::clipboard()->mimeData();
        return d && d->data("image/png") == bytes(*file);
    })) << "the clipboard holds the file's bytes";
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview().has_value(); }));
    keepShot(desk.grab(), "area-preview");
    EXPECT_FALSE(app.overlay());
}

TEST_F(EndToEnd, SpaceHandsOverToTheWindowPickerAndAClickSavesTheWindow) {
    auto target = showText("ウィンドウ", QRect(500, 300, 600, 400));
    ASSERT_TRUE(app.start());
    press(1);
    ASSERT_TRUE(waitOverlay());
    keepShot(desk.grab(), "area-overlay");
    // Noted before Space is pressed, because both pickers' overlays look alike to app.overlay()
    // and only the window id tells them apart.
    const xcb_window_t areaOverlay = app.overlay()->id;
    desk.tapKeysym(kSpace);
    ASSERT_TRUE(waitOverlay(areaOverlay)) << "the window picker opens in place of the area overlay";
    // Two moves inside the target, so the picker sees the pointer in motion before the click at
    // its centre.
    desk.moveTo({790, 490});
    desk.moveTo({800, 500});
    testsupport::pump(300);
    keepShot(desk.grab(), "window-picker");
    desk.click({800, 500});
    const auto file = app.waitForSaved("ウィンドウ ");
    ASSERT_TRUE(file);
    const QImage picture(*file);
    // A lower bound, so a picture that takes in something around the window passes too.
    EXPECT_GE(picture.width(), 600);
    EXPECT_GE(picture.height(), 400);
    EXPECT_TRUE(app.saved().filter("スクショ").isEmpty());
}

TEST_F(EndToEnd, FullScreenShortcutSavesTheWholeScreen) {
    ASSERT_TRUE(app.start());
    press(2);
    const auto file = app.waitForSaved("スクショ ");
    ASSERT_TRUE(file);
    EXPECT_EQ(QImage(*file).size(), QSize(1920, 1080));
}

TEST_F(EndToEnd, AnnotateShortcutOpensTheNewestPictureInTheEditor) {
    auto content = showText("注釈をつける画面", QRect(200, 200, 900, 400));
    ASSERT_TRUE(app.start());
    press(2);
    const auto file = app.waitForSaved("スクショ ");
    ASSERT_TRUE(file);
    press(7);
    // Removes only the last suffix. The time in the name has dots, "03.04.05.png", and baseName()
    // would already cut at the first, leaving "03".
    const QString name = QFileInfo(*file).completeBaseName();
    std::optional<XWindow> editor;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Menus and panels that bypass the window manager are passed over; the editor is an
        // ordinary window.
        for (const XWindow& w : app.viewableWindows())
            if (!w.overrideRedirect && w.title.startsWith(name)) editor = w;
        return editor.has_value();
    })) << "an editor window titled after the picture";
    testsupport::pump(800);
    keepShot(desk.grab(), "annotate-editor");
}

TEST_F(EndToEnd, TextShortcutCopiesJapaneseAndEnglishAndCountsWhatItCopied) {
    auto text = showText("きるねショットで文字を読む\nHello, screen text 2026", QRect(200, 200, 900, 200));
    ASSERT_TRUE(app.start());
    // Checked before the command and again after it: together the two show that the recogniser is
    // loaded by its first use.
    EXPECT_FALSE(mapped(app.pid(), "libtesseract"));
    press(5);
    ASSERT_TRUE(waitOverlay());
    desk.drag({205, 205}, {1095, 395});
    // The first use also loads the recogniser, so it gets 60 seconds instead of the usual 20.
    const auto copied = waitToast(QRegularExpression("^\\d+文字をコピー"), 60000);
    ASSERT_TRUE(copied);
    keepShot(desk.grab(), "text-copied");
    QString clip;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clip = QGuiApplication::clipboard()->text();
        return !clip.isEmpty();
    }));
    // Short pieces of both languages are enough; comparing the whole text would make the test
    // depend on perfect recognition.
    EXPECT_TRUE(clip.contains("Hello")) << clip.toStdString();
    EXPECT_TRUE(clip.contains("文字")) << clip.toStdString();
    // The count is compared with what was really copied, not with the text shown, so a misread
    // character does not matter. It counts characters as a reader sees them: a letter with a
    // combining mark is one.
    EXPECT_TRUE(copied->startsWith(QString::number(app::graphemeCount(clip)) + "文字をコピー"))
        << copied->toStdString() << " for " << clip.toStdString();
    EXPECT_TRUE(mapped(app.pid(), "libtesseract"));
}

TEST_F(EndToEnd, TextShortcutOverNoTextSaysSoAndLeavesTheClipboard) {
    auto blank = showText("", QRect(1200, 500, 400, 300));
    QGuiApplication::clipboard()->setText("前のまま");
    ASSERT_TRUE(app.start());
    press(5);
    ASSERT_TRUE(waitOverlay());
    desk.drag({1250, 550}, {1550, 750});
    ASSERT_TRUE(waitToast(QRegularExpression("^文字なし"), 60000));
    testsupport::pump(300);
    // Any program that writes the X clipboard becomes its owner. Still owning it shows that the
    // app wrote nothing, not even the same text.
    EXPECT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "前のまま");
}

TEST_F(EndToEnd, EveryCommandIsRefusedWhileAnOverlayIsOpenAndTheNextOneWorks) {
    ASSERT_TRUE(app.start());
    press(1);
    ASSERT_TRUE(waitOverlay());
    const xcb_window_t first = app.overlay()->id;
    for (uint32_t id = 1; id <= 7; ++id) press(id);
    testsupport::pump(1000);
    EXPECT_EQ(overlays(), 1);
    // The same id shows that the overlay stayed open all along and was not closed and opened anew
    // by one of the seven keys.
    EXPECT_EQ(app.overlay()->id, first);
    EXPECT_TRUE(app.saved().isEmpty());
    desk.tapKeysym(kEscape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !app.overlay(); }));
    press(2);
    EXPECT_TRUE(app.waitForSaved("スクショ "));
}

TEST_F(EndToEnd, ASecondStartSaysSoAndExitsLeavingTheFirstItsKeys) {
    ASSERT_TRUE(app.start());
    const auto [status, out] = app.startAgain();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(out.contains("すでに動いています")) << out.toStdString();
    EXPECT_TRUE(app.running());
    EXPECT_TRUE(desk.keyHeld(20, 0x0300)) << "the first copy still holds its keys";
    press(2);
    EXPECT_TRUE(app.waitForSaved("スクショ "));
}

TEST_F(EndToEnd, ACommandSentOverTheSessionBusRuns) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    ASSERT_TRUE(app.start());
    QDBusInterface commands("com.kirune.shot", "/com/kirune/shot", "com.kirune.shot.Commands");
    ASSERT_TRUE(commands.isValid()) << commands.lastError().message().toStdString();
    const QDBusMessage reply = commands.call("CaptureScreen");
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    // An accepted call only means that the command has begun. The file is awaited before
    // CaptureArea is sent, since a command is refused while a still is in flight.
    EXPECT_TRUE(app.waitForSaved("スクショ "));
    const QDBusMessage area = commands.call("CaptureArea");
    EXPECT_NE(area.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(waitOverlay());
    desk.tapKeysym(kEscape);
}

TEST_F(EndToEnd, WithoutATrayTheUserIsToldOnceAndTheKeysWork) {
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitToast(QRegularExpression("^トレイがありません")));
    testsupport::pump(400);  // faded in
    keepShot(desk.grab(), "no-tray-toast");
    press(2);
    EXPECT_TRUE(app.waitForSaved("スクショ "));
}

TEST_F(EndToEnd, TrayMenuOpensFromTheIconAndItsFirstItemOpensTheAreaOverlay) {
    const QString trayer = QStandardPaths::findExecutable("trayer");
    if (trayer.isEmpty()) GTEST_SKIP() << "no XEmbed tray program installed";
    tray.start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28"});
    ASSERT_TRUE(tray.waitForStarted());
    Desk probe;
    const xcb_atom_t selection = [&] {
        // 19 is the length of the atom's name. The 0 has the server create the atom if the tray
        // has not done so yet, so both sides get the same one. xcb replies are allocated with
        // malloc, hence the free().
        auto* r = xcb_intern_atom_reply(probe.connection(), xcb_intern_atom(probe.connection(), 0, 19, "_NET_SYSTEM_TRAY_S0"), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    }();
    // A tray announces itself by owning this selection. The app is started only afterwards, so
    // that it finds a tray at launch.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* r = xcb_get_selection_owner_reply(probe.connection(), xcb_get_selection_owner(probe.connection(), selection), nullptr);
        const bool owned = r && r->owner != XCB_NONE;
        std::free(r);
        return owned;
    })) << "the tray took its selection";

    ASSERT_TRUE(app.start());
    std::optional<XWindow> icon;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The tray strip is 28 high at the top edge, so a window of at most 48 by 48 that begins
        // above y 40 is taken for the icon.
        for (const XWindow& w : app.viewableWindows())
            if (w.rect.width() <= 48 && w.rect.height() <= 48 && w.rect.top() < 40) icon = w;
        return icon.has_value();
    })) << "the icon sits in the tray";
    desk.click(icon->rect.center());
    std::optional<XWindow> menu;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const XWindow& w : app.viewableWindows())
            if (w.overrideRedirect && w.rect.height() > 200) menu = w;
        return menu.has_value();
    })) << "a click opens the menu";
    // A margin of 40 around the menu, cut to the display, since QImage::copy would fill anything
    // beyond it with blank pixels.
    keepShot(desk.grab().copy(menu->rect.adjusted(-40, -40, 40, 40) & QRect(0, 0, 1920, 1080)), "tray-menu");
    // In a menu just opened nothing is selected, so Down goes to the first item and Return starts
    // it.
    desk.tapKeysym(kDown);
    desk.tapKeysym(kReturn);
    EXPECT_TRUE(waitOverlay()) << "範囲 opens the area overlay";
    desk.tapKeysym(kEscape);
}

TEST_F(EndToEnd, WhereTheDesktopHostsStatusNotifiersTheIconRegistersThereAndOpensTheMenu) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    NotifierHost host;
    // The host is on the bus before the app starts, so the app finds it at launch.
    ASSERT_TRUE(host.publish());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !host.items().isEmpty(); })) << "the item registered with the host";
    // The host's click: Activate at the pointer opens our menu there.
    const QString service = host.items().first();
    // An entry may carry a path after the bus name: ":1.42/StatusNotifierItem" gives ":1.42". One
    // without a slash is used whole.
    QDBusInterface item(service.section('/', 0, 0), "/StatusNotifierItem", "org.kde.StatusNotifierItem");
    ASSERT_TRUE(item.isValid()) << item.lastError().message().toStdString();
    EXPECT_EQ(item.property("Status").toString(), "Active") << "shown";
    desk.moveTo({1800, 20});
    // The reply is not waited for, so a menu that held it back until closed could not stall the
    // test.
    item.asyncCall("Activate", 1800, 20);
    std::optional<XWindow> menu;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        for (const XWindow& w : app.viewableWindows())
            if (w.overrideRedirect && w.rect.height() > 200) menu = w;
        return menu.has_value();
    })) << "Activate opens the menu";
    desk.tapKeysym(kEscape);
    // The app ends before the host withdraws, so it does not see its host disappear.
    app.stop();
    host.withdraw();
}

// A tall page of numbered, coloured rows in a window of this test process.
class Page : public QScrollArea {
public:
    Page() {
        auto* content = new QWidget;
        content->setFixedSize(560, 6000);
        // The page paints its content through this filter, which spares a widget class of its own.
        // The content is narrower than the 600 wide view and far taller, so it scrolls vertically
        // only.
        content->installEventFilter(this);
        setWidget(content);
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(300, 150, 600, 700);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        auto* w = static_cast<QWidget*>(o);
        QPainter p(w);
        for (int y = 0; y < w->height(); y += 40) {
            const int i = y / 40;
            // Neighbouring rows lie 37 degrees of hue apart, and as 37 and 360 share no factor, no
            // hue returns within the page's 6000 / 40 = 150 rows. With the number in each row,
            // every part of the page looks different, so joined frames can be matched.
            p.fillRect(0, y, w->width(), 40, QColor::fromHsv((i * 37) % 360, 90, 250));
            p.setPen(Qt::black);
            p.setFont(QFont("DejaVu Sans", 16));
            p.drawText(16, y + 28, QString("行 %1 — scroll capture row %1").arg(i));
        }
        return true;
    }
};

TEST_F(EndToEnd, ScrollShortcutStartsASessionThatTheShortcutFinishesAndSaves) {
    Page page;
    page.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }));
    testsupport::pump(300);
    ASSERT_TRUE(app.start());
    press(3);
    ASSERT_TRUE(waitOverlay());
    desk.drag({320, 200}, {880, 600});
    std::optional<XWindow> bar;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The point (600, 400) is the centre of the dragged area; leaving out windows that contain
        // it drops those lying over the area.
        for (const XWindow& w : app.viewableWindows())
            if (w.rect.height() < 80 && w.rect.width() > 120 && !w.rect.contains(QPoint(600, 400))) bar = w;
        return bar.has_value();
    })) << "the session's bar is shown";
    keepShot(desk.grab(), "scroll-direction");
    // The bar reads "向き" then the vertical choice.
    desk.click({bar->rect.left() + 75, bar->rect.center().y()});
    testsupport::pump(500);
    keepShot(desk.grab(), "scroll-vertical");
    desk.moveTo({600, 400});
    // Button 5 is one notch of the wheel downwards in X. The pause after each lets the page
    // repaint and the session take a frame.
    for (int i = 0; i < 12; ++i) {
        desk.click({600, 400}, 5);
        testsupport::pump(150);
    }
    keepShot(desk.grab(), "scroll-running");
    // Nothing else starts while the session runs, the recording toggle included.
    for (uint32_t id : {1u, 2u, 4u, 5u, 6u}) press(id);
    // Key 3 is not among those pressed, as it would end the session.
    testsupport::pump(800);
    EXPECT_FALSE(app.overlay());
    EXPECT_TRUE(app.saved().isEmpty());
    press(3);  // the shortcut again finishes the session
    const auto file = app.waitForSaved("スクロール ");
    ASSERT_TRUE(file);
    const QImage picture(*file);
    EXPECT_NEAR(picture.width(), 560, 2);
    // The drag was 400 high, so more than 600 can only come from rows that scrolling brought in.
    EXPECT_GT(picture.height(), 600) << "longer than the dragged area";
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview().has_value(); }));
}

// Whether an MP4 file was completed: its index ("moov") was written.
bool movieComplete(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.size() > 1000 && f.readAll().contains("moov");
}

// Adds the steps that both recording tests share, up to a recording that has run for a while.
// Command 6 is a toggle: the key that starts it here also ends it, so a test must not press it in
// between.
class Recording : public EndToEnd {
protected:
    // Starts a recording of (400, 300)-(1000, 700) with the shortcut.
    void startRecording() {
        // An ASSERT in this helper ends only the helper; the calling test then goes on to its own
        // checks.
        ASSERT_TRUE(app.start());
        EXPECT_FALSE(mapped(app.pid(), "libavcodec"));
        press(6);
        ASSERT_TRUE(waitOverlay());
        desk.drag({400, 300}, {1000, 700});
        ASSERT_TRUE(testsupport::waitUntil([&] { return !app.overlay() && recordingPanel().has_value(); }))
            << "the recording panel is shown";
        // Lets the recording run for a second and a half, so that the movie has frames.
        testsupport::pump(1500);
    }
    // The small panel with the time and the stop button, below the area.
    std::optional<XWindow> recordingPanel() const {
        // The dragged area ends at y 700, so a low window that begins beneath it is the panel.
        for (const XWindow& w : app.viewableWindows())
            if (w.rect.height() < 80 && w.rect.top() > 700) return w;
        return std::nullopt;
    }
};

TEST_F(Recording, TheShortcutStartsAndStopsARecordingThatLandsWithItsLocationOnTheClipboard) {
    auto content = showText("録画中の画面", QRect(380, 280, 640, 440));
    startRecording();
    keepShot(desk.grab(), "recording");
    // Nothing else starts while it runs, the scroll toggle included.
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u}) press(id);
    testsupport::pump(800);
    EXPECT_FALSE(app.overlay());
    // Unlike a scroll session, a recording has its file in the folder from early on, so the count
    // is 1 here and not 0.
    EXPECT_EQ(app.saved().size(), 1) << "only the movie being written";

    press(6);
    const auto file = app.waitForSaved("録画 ");
    ASSERT_TRUE(file);
    EXPECT_TRUE(QRegularExpression(R"(/録画 \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.mp4$)").match(*file).hasMatch())
        << file->toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // value(0) gives an empty address for an empty list, where first() must not be called.
        const QMimeData* d = QGuiApplication::clipboard()->mimeData();
        return d && d->hasUrls() && d->urls().value(0).toLocalFile() == *file;
    })) << "the movie's location is on the clipboard";
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    // The form file managers read: the action on the first line, then the encoded address, in
    // which the space of the file name becomes %20.
    EXPECT_EQ(d->data("x-special/gnome-copied-files"), "copy\n" + QUrl::fromLocalFile(*file).toEncoded());
    EXPECT_TRUE(movieComplete(*file));
    EXPECT_TRUE(mapped(app.pid(), "libavcodec"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview().has_value(); })) << "the preview shows its first frame";
    keepShot(desk.grab(), "recording-preview");
}

TEST_F(Recording, QuittingDuringARecordingCompletesTheMovieFirst) {
    startRecording();
    app.process().terminate();  // as the session's end or the menu's 終了 does
    // The process needs time to finish the movie after the signal, so the wait is long.
    ASSERT_TRUE(app.process().waitForFinished(20000));
    // A process ended by the signal itself would count as crashed; a normal exit with code 0 shows
    // that the program handled it and left by its own path.
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    // The process is gone, so nothing can be added any more and the folder is read once without
    // polling.
    const QStringList movies = QDir(app.saveDir()).entryList({"録画 *.mp4"});
    ASSERT_EQ(movies.size(), 1);
    EXPECT_TRUE(movieComplete(app.saveDir() + "/" + movies[0]));
}

}  // namespace
}  // namespace e2e
