#pragma once
// A window server whose window list the test writes, and which records
// what the pickers ask of it.
#include <vector>

#include "platform/window_server.h"

class FakeWindowServer final : public platform::WindowServer {
public:
    std::vector<platform::WindowDescription> list;
    std::optional<platform::RunningApplication> front = platform::RunningApplication{4242, 77};
    std::vector<platform::RunningApplication> activated;
    int holds = 0;

    std::vector<platform::WindowDescription> onScreenWindows() override { return list; }
    std::optional<platform::RunningApplication> frontmostApplication() override { return front; }
    void activate(const platform::RunningApplication& app) override { activated.push_back(app); }
    std::optional<QImage> screenPicture(const platform::Screen&) override { return std::nullopt; }
    std::shared_ptr<void> holdInput(QWindow*) override {
        ++holds;
        return nullptr;
    }
};
