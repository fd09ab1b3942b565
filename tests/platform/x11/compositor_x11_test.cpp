// The compositing manager as the X server tells of it: a stand-in takes and
// gives up the _NET_WM_CM_S<screen> selection the way a real one does.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/x11/compositor_x11.h"
#include "platform/x11/connection.h"
#include "support/wait.h"

namespace {

// Owns the selection while it lives; its window going away ends the ownership.
class StandInCompositor {
public:
    StandInCompositor() {
        window_ = xcb_generate_id(c_.get());
        xcb_create_window(c_.get(), XCB_COPY_FROM_PARENT, window_, c_.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(c_.screenNumber());
        xcb_set_selection_owner(c_.get(), window_, c_.atom(name.constData()), XCB_CURRENT_TIME);
        // A round trip: the server has handled the request when this returns.
        free(xcb_get_input_focus_reply(c_.get(), xcb_get_input_focus(c_.get()), nullptr));
    }
    ~StandInCompositor() { quit(); }
    void quit() {
        if (!window_) return;
        xcb_destroy_window(c_.get(), window_);
        xcb_flush(c_.get());
        window_ = 0;
    }

private:
    platform::x11::Connection c_;
    xcb_window_t window_ = 0;
};

class X11CompositorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the test display";
    }
};

TEST_F(X11CompositorTest, FollowsACompositorStartingAndQuitting) {
    platform::x11::X11Compositor service;
    ASSERT_FALSE(service.active()) << "the test display runs no compositing manager";
    std::vector<bool> told;
    QObject::connect(&service, &platform::Compositor::changed, [&](bool active) { told.push_back(active); });

    auto standIn = std::make_unique<StandInCompositor>();
    EXPECT_TRUE(testsupport::waitUntil([&] { return service.active(); }));
    standIn->quit();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !service.active(); }));
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(X11CompositorTest, SeesACompositorThatRanBeforeIt) {
    StandInCompositor standIn;
    platform::x11::X11Compositor service;
    EXPECT_TRUE(service.active());
}

}  // namespace
