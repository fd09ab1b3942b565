#pragma once
// A fixture for tests on the private headless sway: the test skips, with the reason printed,
// where the desktop cannot start on this machine.
#include <gtest/gtest.h>

#include "support/wayland_session.h"

namespace testsupport {

class SwayTest : public ::testing::Test {
protected:
    // Derived fixtures call this first and return when IsSkipped().
    void SetUp() override {
        QString why;
        session_ = WaylandSession::sway(&why);
        if (!session_) GTEST_SKIP() << "no headless sway: " << why.toStdString();
    }

    WaylandSession* session_ = nullptr;
};

}  // namespace testsupport
