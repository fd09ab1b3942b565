#pragma once
// A private headless sway for one test program: started by scripts/wayland-session.sh on first
// use, stopped when the program ends. Its WAYLAND_DISPLAY, XDG_RUNTIME_DIR and SWAYSOCK are set in
// this process, so the code under test connects to it; Qt itself stays on its own platform.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

namespace testsupport {

class WaylandSession {
public:
    // The session, started once per process; nullptr and the reason (with the desktop's log)
    // when it cannot start on this machine.
    // `bare`: the compositor alone, no session bus or portals. The first call decides for the process.
    static WaylandSession* sway(QString* why, bool bare = true);
    ~WaylandSession();

    // The environment of a client of the session (QT_QPA_PLATFORM=wayland included).
    const QProcessEnvironment& environment() const { return env_; }
    QString runtimeDir() const { return env_.value("XDG_RUNTIME_DIR"); }

    // Runs a program in the session and waits for it: its exit code, or -1 when it could not
    // start, crashed or outlived `timeoutMs`. Standard output into `out`, standard error into `err`.
    int run(const QString& program, const QStringList& args, QByteArray* out = nullptr,
            const QByteArray& input = {}, int timeoutMs = 20000, QByteArray* err = nullptr) const;

    // support/wayland/wl_window in the session, once it has painted its first frame (its
    // standard output stays readable for the input it reports); nullptr when it did not show.
    // `more`: further arguments ("animate X Y W H").
    std::unique_ptr<QProcess> startWindow(const QString& title, const QString& size = "640x480",
                                          const QStringList& more = {}) const;
    // support/wayland/wl_pointer with these arguments; true when it exits 0.
    bool pointer(const QStringList& args) const;

private:
    WaylandSession() = default;
    QString dir_;
    QProcessEnvironment env_;
};

}  // namespace testsupport
