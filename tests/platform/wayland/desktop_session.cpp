/*
 * Brings up a headless desktop through a shell script and puts the variables the script prints
 * into this process's own environment. One static record keeps the kind first asked for, the
 * reason of a failure and the temporary folder, so a later call only repeats the first outcome.
 * startDesktop looks for the needed programs, runs the script at most twice and hands its output
 * to adopt. The record's destructor runs the script's stop command at normal exit. Whatever reads
 * the session's variables has to come after startDesktop has returned an empty string.
 */
#include "desktop_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace testsupport {
namespace {

const QString kScript = QStringLiteral(KIRUNE_SOURCE_DIR "/scripts/wayland-session.sh");

struct Session {
    QString kind;
    QString why;
    std::unique_ptr<QTemporaryDir> dir;
    bool running = false;

    // This body runs before the members are destroyed, so the temporary folder is still on disk
    // while the script stops the desktop.
    ~Session() { stop(); }
    void stop() {
        if (!running) return;
        // Cleared first, so a stop after a failed attempt is not repeated by the destructor.
        running = false;
        // At exit the application object is gone: a plain child process.
        const QByteArray cmd = "SESSION_DIR='" + dir->path().toLocal8Bit() + "' bash '" + kScript.toLocal8Bit() + "' stop";
        if (std::system(cmd.constData()) != 0) std::fprintf(stderr, "the headless desktop did not stop cleanly\n");
    }
    QProcessEnvironment scriptEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SESSION_DIR"), dir->path());
        env.insert(QStringLiteral("SESSION_OWNER"), QString::number(QCoreApplication::applicationPid()));
        return env;
    }
};

Session& session() {
    static Session s;
    return s;
}

// The script prints lines "export A=1 B=2" and "unset C".
void adopt(const QString& printed) {
    for (const QString& line : printed.split('\n', Qt::SkipEmptyParts)) {
        QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        const QString verb = words.takeFirst();
        for (const QString& w : words) {
            if (verb == "unset") unsetenv(qPrintable(w));
            // The first '=' divides name from value: A=x=y sets A to "x=y". A word without '=' or
            // starting with it is skipped, as eq is then -1 or 0.
            const int eq = w.indexOf('=');
            if (verb == "export" && eq > 0) setenv(qPrintable(w.left(eq)), qPrintable(w.mid(eq + 1)), 1);
        }
    }
}

QString missingProgram(const QString& kind) {
    // Any kind other than "gnome" and "sway" gets the KDE list here.
    const QStringList needed = kind == "gnome"  ? QStringList{"gnome-shell", "dbus-daemon", "pipewire", "wireplumber"}
                               : kind == "sway" ? QStringList{"sway", "dbus-daemon", "pipewire", "wireplumber"}
                                                : QStringList{"kwin_wayland", "dbus-daemon", "pipewire", "wireplumber"};
    for (const QString& p : needed)
        if (QStandardPaths::findExecutable(p).isEmpty()) return p;
    QStringList files{"/usr/libexec/xdg-desktop-portal"};
    // KDE's portal is a Qt 5 program: without Qt 5's Wayland plugin it aborts.
    if (kind == "kde")
        files << "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde" << "/usr/bin/kglobalaccel5"
              << "/usr/lib/x86_64-linux-gnu/qt5/plugins/platforms/libqwayland-generic.so";
    for (const QString& f : files)
        if (!QFile::exists(f)) return f;
    return {};
}

}  // namespace

QString startDesktop(const QString& kind) {
    Session& s = session();
    // An empty why means the desktop runs. After "kde", a call for "gnome" is refused, since the
    // environment of this process can follow one desktop only.
    if (!s.kind.isEmpty()) return s.kind == kind ? s.why : QStringLiteral("this process already runs a %1 desktop").arg(s.kind);
    s.kind = kind;
    if (const QString missing = missingProgram(kind); !missing.isEmpty())
        return s.why = QStringLiteral("headless %1 desktop: %2 is not installed").arg(kind, missing);
    s.dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kirune-wl-XXXXXX"));
    // On a loaded machine a desktop now and then misses one of the script's
    // deadlines: a second try, and the reasons of both when that fails too.
    QStringList failures;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QProcess start;
        start.setProcessEnvironment(s.scriptEnvironment());
        start.start(QStringLiteral("bash"), {kScript, QStringLiteral("start"), kind});
        const bool finished = start.waitForFinished(120000);
        s.running = true;  // whatever happened, stop what may have started
        if (finished && start.exitCode() == 0) {
            adopt(QString::fromLocal8Bit(start.readAllStandardOutput()));
            return {};
        }
        if (!finished) start.kill();
        // Only the last 1500 characters are kept, the end of the output being nearest to the
        // failure.
        failures << QString::fromLocal8Bit(start.readAllStandardError()).right(1500);
        // Stops the remains of this attempt before the next one starts in the same folder.
        s.stop();
    }
    return s.why = QStringLiteral("headless %1 desktop did not start: %2").arg(kind, failures.join("\n--- second try:\n"));
}

QString desktopDir() { return session().dir ? session().dir->path() : QString(); }

}  // namespace testsupport
