#pragma once
// An editor window on a fake screen with fake sounds, clipboard and
// workspace; settings and the save folder in a private home. The display
// tests add real input through the X server (XTest).
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <X11/keysym.h>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "editor/ui/canvas_view.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/segments.h"
#include "output/save_folder.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/fake_workspace.h"
#include "platform/screens.h"
#include "platform/settings_store.h"
#include "platform/workspace.h"
#include "platform/x11/screens_qt.h"
#include "support/wait.h"

namespace editortest {

// A picture with something to see in every corner, and noise that mosaic
// and blur visibly change.
inline QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = qRgb((x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1), ((x / 7 + y / 5) % 2) * 200 + 30);
    }
    return img;
}

// Real pointer and keys through the X server.
class XInput {
public:
    XInput() : conn_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        syms_ = xcb_key_symbols_alloc(conn_);
    }
    ~XInput() {
        release(1);
        for (xcb_keysym_t k : {XK_Shift_L, XK_Control_L}) keyUp(k);
        xcb_key_symbols_free(syms_);
        xcb_disconnect(conn_);
    }
    void moveTo(QPoint p) { fake(XCB_MOTION_NOTIFY, 0, p); }
    void press(int button = 1) { fake(XCB_BUTTON_PRESS, uint8_t(button)); }
    void release(int button = 1) { fake(XCB_BUTTON_RELEASE, uint8_t(button)); }
    void click(QPoint p, int button = 1) {
        moveTo(p);
        press(button);
        release(button);
    }
    void doubleClick(QPoint p) {
        moveTo(p);
        press(), release(), press(), release();
    }
    // Press at `from`, `steps` moves in a straight line, release at `to`.
    void drag(QPoint from, QPoint to, int steps = 8) {
        moveTo(from);
        press();
        for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * i / steps);
        release();
    }
    void keyDown(xcb_keysym_t sym) { fake(XCB_KEY_PRESS, code(sym)); }
    void keyUp(xcb_keysym_t sym) { fake(XCB_KEY_RELEASE, code(sym)); }
    // `sym` with Shift and/or Control held.
    void key(xcb_keysym_t sym, bool shift = false, bool control = false) {
        if (control) keyDown(XK_Control_L);
        if (shift) keyDown(XK_Shift_L);
        keyDown(sym);
        keyUp(sym);
        if (shift) keyUp(XK_Shift_L);
        if (control) keyUp(XK_Control_L);
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) key(xcb_keysym_t(*c));
    }
    xcb_window_t focus() {
        auto* r = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
        const xcb_window_t w = r ? r->focus : 0;
        std::free(r);
        return w;
    }

private:
    xcb_keycode_t code(xcb_keysym_t sym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms_, sym);
        const xcb_keycode_t c = codes ? codes[0] : 0;
        std::free(codes);
        return c;
    }
    void fake(uint8_t type, uint8_t detail, QPoint p = {}) {
        if (type != XCB_MOTION_NOTIFY && detail == 0) return;
        xcb_test_fake_input(conn_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                            int16_t(p.x()), int16_t(p.y()), 0);
        xcb_flush(conn_);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        testsupport::pump(15);
    }
    xcb_connection_t* conn_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* syms_ = nullptr;
};

// Fakes for everything but the screens; a private home for the save
// folder; each case starts with an empty settings store (the test runner).
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SaveFolder::setHomeForTesting(home.path());
        sounds = std::make_shared<platform::fake::FakeSounds>();
        platform::setSounds(sounds);
        clipboard = std::make_shared<platform::fake::FakeClipboard>();
        platform::setClipboard(clipboard);
        workspace = std::make_shared<platform::fake::FakeWorkspace>();
        platform::setWorkspace(workspace);
    }
    void useFakeScreen(QRectF frame, double scale) {
        auto screens = std::make_shared<platform::fake::FakeScreens>();
        screens->list = {platform::fake::makeScreen(frame, scale, 1)};
        screens->pointer = frame.center();
        platform::setScreenService(screens);
    }
    // A picture file in its own folder of the private home.
    QString writePicture(const QString& name, const QImage& img, const char* format = "png") {
        const QString dir = home.path() + "/shots";
        QDir().mkpath(dir);
        const QString path = dir + "/" + name;
        EXPECT_TRUE(img.save(path, format));
        return path;
    }

    QTemporaryDir home;
    std::shared_ptr<platform::fake::FakeSounds> sounds;
    std::shared_ptr<platform::fake::FakeClipboard> clipboard;
    std::shared_ptr<platform::fake::FakeWorkspace> workspace;
};

// The editor on the real test display, with real input.
class EditorOnDisplay : public EditorFixture {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X test display";
        EditorFixture::SetUp();
        platform::setScreenService(std::make_shared<platform::x11::QtScreenService>());
    }
    void TearDown() override {
        if (window) window->close();
        window.reset();
        testsupport::pump(50);
    }
    // Opens `img` (unit 1) in a shown, focused editor window.
    bool open(const QImage& img, double unit = 1.0, const QString& name = "shot.png") {
        const QString path = writePicture(name, img);
        window = std::make_unique<editor::EditorWindow>(img, path, unit);
        window->show();
        return testsupport::waitUntil([&] {
            return window->isActiveWindow() && x.focus() == xcb_window_t(window->winId()) && canvas()->hasFocus() &&
                   canvas()->isVisible() && canvas()->visibleRegion().boundingRect().width() > 100;
        });
    }
    editor::CanvasView* canvas() const { return window->canvas(); }
    // Where picture pixel `p` is on the desktop.
    QPoint at(QPointF p) const { return canvas()->mapToGlobal(canvas()->viewPoint(p)).toPoint(); }
    // A crop draft dragged with the crop tool round the middle of `rect`
    // (picture pixels, which may reach beyond the view), set to exactly
    // `rect` and applied with Return.
    void cropTo(QRectF rect) {
        const QSize before = canvas()->base().size();
        x.key(XK_c);
        x.drag(at(rect.center() - QPointF(20, 20)), at(rect.center() + QPointF(20, 20)), 6);
        ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->cropDraft().has_value(); }));
        canvas()->setCrop(rect);  // exact numbers for what follows
        x.key(XK_Return);
        ASSERT_TRUE(testsupport::waitUntil([&] { return canvas()->base().size() != before; }));
    }
    // The picture point at the middle of the visible area.
    QPointF middle() const {
        QWidget* port = window->scroll()->viewport();
        return canvas()->imagePoint(canvas()->mapFrom(port, port->rect().center()));
    }
    // The segment's centre on the desktop.
    QPoint segment(editor::Segments* s, int i) const { return s->mapToGlobal(s->segmentRect(i).center()); }

    XInput x;
    std::unique_ptr<editor::EditorWindow> window;
};

}  // namespace editortest
