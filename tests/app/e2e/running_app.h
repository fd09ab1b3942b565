#pragma once
// The real kirune-shot started on the test display with a home, settings,
// runtime folder and save folder of its own, and what the X server and the
// file system show of it. The test drives it only as a user would: XTest
// keys and clicks (and, for the bus test, the session bus).
#include <sys/types.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <vector>

namespace e2e {

// A top-level window of some client as the server has it.
struct XWindow {
    xcb_window_t id = 0;
    QRect rect;  // root coordinates
    bool viewable = false;
    bool overrideRedirect = false;
    QString title;  // as the window manager shows it: "<title> — きるねショット"
};

// The top-level windows of process `pid` (by _NET_WM_PID), mapped or not.
std::vector<XWindow> windowsOf(qint64 pid);

class RunningApp {
public:
    RunningApp();
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    // Starts the program and waits until its launch is over (needs the session bus).
    bool start();
    // A second start in the same environment: exit status and standard output.
    std::pair<int, QString> startAgain();
    void stop();
    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }
    QProcess& process() { return process_; }

    QString saveDir() const { return home_.path() + "/save"; }
    QStringList saved() const;  // file names, sorted
    // Waits for a file whose name starts with `prefix` and whose writing is done.
    std::optional<QString> waitForSaved(const QString& prefix, int count = 1, int timeoutMs = 15000) const;
    QProcessEnvironment environment() const { return env_; }

    // The program's windows (by _NET_WM_PID), top-level and mapped or not.
    std::vector<XWindow> windows() const;
    std::vector<XWindow> viewableWindows() const;
    // A viewable window of ours covering the whole 1920 × 1080 screen (an overlay).
    std::optional<XWindow> overlay() const;
    std::optional<XWindow> toast() const;

private:
    QTemporaryDir home_;
    QProcessEnvironment env_;
    QProcess process_;
};

// The test display: input through XTest, keys by the model's key codes.
class Desk {
public:
    Desk();
    ~Desk();
    // Holds the modifiers of a hot-key mask, taps the key, lets go.
    void tap(uint16_t code, uint32_t mods = 0);
    void tapKeysym(uint32_t keysym);
    void moveTo(QPoint p);
    void click(QPoint p, int button = 1);
    void drag(QPoint a, QPoint b);
    // Whether any client holds a grab of `code` with `mods` on the root.
    bool keyHeld(uint16_t code, uint32_t mods);
    // The whole screen now.
    QImage grab() const;
    xcb_connection_t* connection() const { return conn_; }

private:
    void sync() const;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
};

// Saves `picture` as "<name>.png" in $KIRUNE_E2E_SHOTS when that is set:
// the screenshots of each command's windows mid-way.
void keepShot(const QImage& picture, const QString& name);

}  // namespace e2e
