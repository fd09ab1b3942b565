#pragma once
// sway's IPC ($SWAYSOCK, the i3 framing): the window tree, which no Wayland
// protocol gives a client with rectangles, and commands for the bindings
// and placement only sway lets a client make at run time.
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::wayland {

struct SwayView {
    int64_t id = 0;
    qint64 pid = 0;
    QString title;
    QString appId;
    QRect rect;  // global layout pixels, top-left origin, decorations included
    bool focused = false;
    bool floating = false;
};

// Visible views on the visible workspaces, front to back: fullscreen first,
// then floating above tiling, the focused first within each.
std::optional<std::vector<SwayView>> swayViews(QString* why);
// RUN_COMMAND: true when every command of it succeeded (the errors in `why`).
bool swayRun(const QString& command, QString* why);
// SWAYSOCK is set and answers.
bool swayAvailable();

// sway's binding events on a connection of our own, read on the main thread:
// `onBinding` gets the command of every binding the user's keys run.
class SwayBindingEvents {
public:
    explicit SwayBindingEvents(std::function<void(const QString& command)> onBinding);
    ~SwayBindingEvents();
    bool ok() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The views in a get_tree reply, ordered as swayViews gives them.
std::vector<SwayView> viewsOfTree(const QByteArray& json);

}  // namespace platform::wayland
