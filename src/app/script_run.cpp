#include "app/script_run.h"

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QLockFile>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>

#include "app/app.h"
#include "app/command_bus.h"
#include "app/quit_signals.h"
#include "app/script_bus.h"
#include "platform/backends.h"

namespace app {

namespace {

// How often the process looks whether the windows it showed are all gone.
constexpr int kLingerPollMs = 200;

void report(const ScriptRequest& request, const ScriptResult& r) {
    if (r.status == ScriptResult::failed) {
        std::fprintf(stderr, "kirune-shot: %s\n", qPrintable(r.text));
        return;
    }
    if (r.status != ScriptResult::ok) return;
    QString out;
    if (!r.path.isEmpty()) out = r.path;
    else if (request.verb == Verb::text) out = r.text;
    if (out.isEmpty()) return;
    std::fputs(out.toLocal8Bit().constData(), stdout);
    if (!out.endsWith('\n')) std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

std::optional<int> askRunningCopy(const ScriptRequest& request) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(busName)) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(busName, scriptPath, scriptInterface,
                                                       request.pictureToStdout() ? "RunToStream" : "Run");
    call << verbName(request.verb) << toMap(request);
    if (request.pictureToStdout()) call << QVariant::fromValue(QDBusUnixFileDescriptor(STDOUT_FILENO));
    // The reply comes when the capture is over: after the user's drag, or when a recording is stopped.
    const QDBusMessage reply = bus.call(call, QDBus::Block, INT_MAX);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // The copy ended meanwhile: carry it out here instead.
        if (reply.errorName() == "org.freedesktop.DBus.Error.ServiceUnknown") return std::nullopt;
        std::fprintf(stderr, "kirune-shot: the running copy refused the command: %s\n", qPrintable(reply.errorMessage()));
        return 2;
    }
    const QVariantList args = reply.arguments();
    ScriptResult r;
    r.status = ScriptResult::Status(args.value(0).toInt());
    r.path = args.value(1).toString();
    r.text = args.value(2).toString();
    report(request, r);
    return int(r.status);
}

// Ends when the result is in and every window the command opened (the
// preview, an editor, a toast) has closed.
int runScriptHere(const ScriptRequest& request) {
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::fprintf(stderr, "kirune-shot: %s\n", qPrintable(why));
        return 2;
    }
    auto controller = App::create();
    controller->launchWithoutTray();
    // A toggle started here is finished by the next start of the same verb.
    std::unique_ptr<CommandBus> commands;
    std::unique_ptr<ScriptBus> scripts;
    if (request.verb == Verb::record || request.verb == Verb::scroll) {
        commands = std::make_unique<CommandBus>(controller);
        scripts = std::make_unique<ScriptBus>(controller);
        if (commands->publish(nullptr)) scripts->publish(nullptr);
    }
    int status = -1;
    app::quitOnSignals([weak = std::weak_ptr<App>(controller), &status] {
        // As a running copy does when its caller goes: a recording is
        // completed and reported, a picker cancelled.
        if (auto c = weak.lock(); c && c->scriptRunning()) return c->abandonScript();
        if (status < 0) status = 1;
        qApp->quit();
    });
    QTimer linger;
    auto endWhenAllClosed = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) return;
        qApp->quit();
    };
    QObject::connect(&linger, &QTimer::timeout, endWhenAllClosed);
    const int stream = request.pictureToStdout() ? ::dup(STDOUT_FILENO) : -1;
    controller->runScript(
        request,
        [&](const ScriptResult& r) {
            report(request, r);
            status = int(r.status);
            // Looked at once the answer's own turn is over: what it shows is up by then.
            QTimer::singleShot(0, endWhenAllClosed);
            linger.start(kLingerPollMs);
        },
        stream);
    qApp->exec();
    return status < 0 ? 1 : status;
}

namespace {
constexpr const char* kAfresh = "KIRUNE_SHOT_AFRESH";
// Read once, and kept from the programs we start (the sound player).
const bool afresh = [] {
    const bool set = qEnvironmentVariableIsSet(kAfresh);
    qunsetenv(kAfresh);
    return set;
}();
}  // namespace

bool startedAfresh() { return afresh; }

int startAfresh(char** argv) {
    qputenv(kAfresh, "1");
    ::execv("/proc/self/exe", argv);
    std::fprintf(stderr, "kirune-shot: could not start again: %s\n", std::strerror(errno));
    return 2;
}

std::optional<int> refuseScript(const ScriptRequest& request) {
    if (request.pictureToStdout() && ::isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "kirune-shot: standard output is a terminal; send it into a file or a pipe\n");
        return 2;
    }
    return std::nullopt;
}

}  // namespace app
