#pragma once
// The real X11 backends with counted sounds, and the waits the picker tests share.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <memory>

#include "capture/overlay_window.h"
#include "platform/backends.h"
#include "platform/desktop.h"
#include "platform/fake/fake_services.h"
#include "support/wait.h"
#include "x_driver.h"

struct MoveCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::MouseMove;
        return false;
    }
};

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X test display";
        ASSERT_TRUE(platform::installDesktopBackends(&why)) << why.toStdString();
        sounds = std::make_shared<platform::fake::FakeSounds>();
        platform::setSounds(sounds);
        // Start from a quiet pointer away from every test window.
        input.moveTo({1700, 1000});
        qApp->installEventFilter(&moves_);
    }
    void TearDown() override { qApp->removeEventFilter(&moves_); }

    // The overlays are on screen and the first one has the keyboard.
    bool overlaysReady(const std::vector<capture::OverlayWindow*>& windows) const {
        if (windows.empty()) return false;
        for (capture::OverlayWindow* w : windows)
            if (!w->windowHandle() || !w->windowHandle()->isExposed()) return false;
        return input.inputFocus() == xcb_window_t(windows.front()->winId()) &&
               QGuiApplication::focusWindow() == windows.front()->windowHandle();
    }

    // Qt merges queued moves and drops one to where it last saw the pointer,
    // so arrive from a step away and let each step be seen.
    void pointAt(QPoint desktop) {
        for (QPoint p : {desktop + QPoint(3, 3), desktop}) {
            const int before = moves_.count;
            input.moveTo(p);
            EXPECT_TRUE(testsupport::waitUntil([&] { return moves_.count > before; }));
        }
    }

    std::shared_ptr<platform::fake::FakeSounds> sounds;
    xdriver::Input input;

private:
    MoveCounter moves_;
};
