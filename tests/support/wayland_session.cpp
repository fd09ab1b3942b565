/*
 * Starts one headless sway desktop for the whole test process and runs programs inside it. The
 * first successful call to sway() launches the session script, reads the variables it exports and
 * keeps the session in a static that later calls share. Processes started through run(),
 * startWindow() and pointer() get that session's environment, so they need a session first. The
 * desktop is stopped and its folder removed when the static is destroyed at exit.
 */
#include "support/wayland_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>

#ifndef KIRUNE_SOURCE_DIR
#error "KIRUNE_SOURCE_DIR names the source tree (tests/CMakeLists.txt)"
#endif

namespace testsupport {

namespace {

QString script() { return QStringLiteral(KIRUNE_SOURCE_DIR "/scripts/wayland-session.sh"); }

std::unique_ptr<WaylandSession>& current() {
    static std::unique_ptr<WaylandSession> session;
    return session;
}

}  // namespace

WaylandSession* WaylandSession::sway(QString* why, bool bare) {
    // A failed start is remembered: later calls give the same reason at once instead of waiting up
    // to 90 seconds again. Since an existing session is returned as it is, bare counts only in the
    // call that starts it.
    static QString failure;
    if (current()) return current().get();
    if (!failure.isEmpty()) {
        *why = failure;
        return nullptr;
    }
    for (const char* tool : {"sway", "unshare"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            *why = failure = QStringLiteral("%1 is not installed").arg(tool);
            return nullptr;
        }
    QByteArray dir = QDir::tempPath().toLocal8Bit() + "/kirune-wayland-XXXXXX";
    // mkdtemp replaces the XXXXXX inside dir itself, so from here on dir holds the real path.
    if (!mkdtemp(dir.data())) {
        *why = failure = QStringLiteral("no temporary folder");
        return nullptr;
    }
    QProcess start;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SESSION_DIR", QString::fromLocal8Bit(dir));
    env.insert("SESSION_BARE", bare ? "1" : "0");
    env.insert("SESSION_POINTER", QStringLiteral(KIRUNE_WL_POINTER));
    env.insert("SESSION_OWNER", QString::number(QCoreApplication::applicationPid()));
    start.setProcessEnvironment(env);
    start.start("bash", {script(), "start", "sway"});
    if (!start.waitForFinished(90000) || start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
        start.kill();
        start.waitForFinished(2000);
        *why = failure = QStringLiteral("%1 start sway failed: %2")
                             .arg(script(), QString::fromLocal8Bit(start.readAllStandardError()).trimmed());
        QProcess::execute("bash", {script(), "stop"});
        return nullptr;
    }
    std::unique_ptr<WaylandSession> s(new WaylandSession);
    s->dir_ = QString::fromLocal8Bit(dir);
    s->env_ = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY, programs of the session cannot end up on an X display the test itself uses.
    s->env_.remove("DISPLAY");
    for (const QString& line : QString::fromLocal8Bit(start.readAllStandardOutput()).split('\n')) {
        if (!line.startsWith("export ")) continue;
        // "export A=1 B=x=y" gives A as "1" and B as "x=y": only the first equals sign splits, and
        // a piece without a name is dropped. Values cannot contain spaces.
        for (const QString& pair : line.mid(7).split(' ', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0) s->env_.insert(pair.left(eq), pair.mid(eq + 1));
        }
    }
    // The test process itself also needs these to connect to the desktop, not just its children.
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SWAYSOCK"})
        qputenv(name, s->env_.value(name).toLocal8Bit());
    current() = std::move(s);
    return current().get();
}

WaylandSession::~WaylandSession() {
    // At exit Qt may be gone: a plain shell call.
    const QByteArray command = "SESSION_DIR='" + dir_.toLocal8Bit() + "' bash '" + script().toLocal8Bit() +
                               "' stop >/dev/null 2>&1; rm -rf '" + dir_.toLocal8Bit() + "'";
    [[maybe_unused]] int status = std::system(command.constData());
}

int WaylandSession::run(const QString& program, const QStringList& args, QByteArray* out, const QByteArray& input,
                        int timeoutMs, QByteArray* err) const {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(program, args);
    if (!p.waitForStarted(10000)) return -1;
    if (!input.isEmpty()) p.write(input);
    // Closed even without input, so a program that reads to the end of its input does not wait
    // forever.
    p.closeWriteChannel();
    const bool finished = p.waitForFinished(timeoutMs);
    if (!finished) {
        p.kill();
        p.waitForFinished(2000);
    }
    if (out) *out = p.readAllStandardOutput();
    if (err) *err = p.readAllStandardError();
    // -1 stands for no start, a timeout or a crash; output gathered until then is still handed
    // over in the last two cases.
    if (!finished || p.exitStatus() != QProcess::NormalExit) return -1;
    return p.exitCode();
}

std::unique_ptr<QProcess> WaylandSession::startWindow(const QString& title, const QString& size,
                                                      const QStringList& more) const {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = env_;
    env.insert("QT_QPA_PLATFORM", "wayland");
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QStringLiteral(KIRUNE_WL_WINDOW), QStringList{title, size} + more);
    if (!p->waitForStarted(10000)) return nullptr;
    QByteArray seen;
    // Output is collected because the word may arrive split over two reads. The 20 seconds apply
    // to each wait, and whatever is read here does not reach the caller.
    while (!seen.contains("shown ")) {
        if (!p->waitForReadyRead(20000)) {
            p->kill();
            p->waitForFinished(2000);
            return nullptr;
        }
        seen += p->readAllStandardOutput();
    }
    return p;
}

bool WaylandSession::pointer(const QStringList& args) const {
    return run(QStringLiteral(KIRUNE_WL_POINTER), args) == 0;
}

}  // namespace testsupport
