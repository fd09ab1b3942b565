#pragma once
// The desktop's workspace: opening files, showing them in the file manager,
// finding another installed application and handing it a file, and the
// live state of the mouse buttons that floating panels poll, and keeping
// floating windows on every virtual desktop.
#include <QString>
#include <functional>
#include <memory>

class QWindow;
#include <optional>

namespace platform {

// Pages of the desktop's own settings that our alerts point the user to.
enum class SettingsPage { screenCapture, keyboard };

class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens `path` with the user's default application for its type.
    // `done` (on the main thread, may be empty) learns whether anything did.
    virtual void open(const QString& path, std::function<void(bool opened)> done = {}) = 0;
    // Shows `path` selected in the file manager; where none answers, opens
    // its folder with the default application. `done` (on the main thread,
    // may be empty) learns whether anything showed it.
    virtual void reveal(const QString& path, std::function<void(bool shown)> done) = 0;
    // The installed application known by `identifier` (a reverse-DNS name);
    // its location, to pass to openWith. None when it is not installed.
    virtual std::optional<QString> application(const QString& identifier) const = 0;
    // Hands `path` to `application` without bringing that application forward.
    // False when it could not be started.
    virtual bool openWith(const QString& path, const QString& application) = 0;
    // Whether any mouse button is held down, wherever the pointer is.
    virtual bool mouseButtonsDown() const = 0;
    // Keeps a top-level window on every virtual desktop. Call before it is first shown.
    virtual void showOnEveryDesktop(QWindow* window) = 0;
    // Opens the desktop's settings at `page` (its privacy or keyboard page);
    // false, and nothing opened, on a desktop that has no such page.
    virtual bool openSettings(SettingsPage page) = 0;
};

Workspace& workspace();
void setWorkspace(std::shared_ptr<Workspace> service);

}  // namespace platform
