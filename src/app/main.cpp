#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <variant>

#include "app/app.h"
#include "app/command_bus.h"
#include "app/command_line.h"
#include "app/modes.h"
#include "app/quit_signals.h"
#include "app/script_bus.h"
#include "app/script_run.h"
#include "app/single_instance.h"
#include "platform/backends.h"
#include "platform/memory.h"
#include "platform/standard_dialogs.h"

namespace {

// Arguments whose bytes do not survive decoding (not valid in the locale's
// encoding): used as a path they would name another file, so they are refused.
QStringList& undecodable() {
    static QStringList list;
    return list;
}

QStringList rawArguments(int argc, char** argv) {
    QStringList list;
    for (int i = 0; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (QFile::encodeName(a) != QByteArray(argv[i])) undecodable() << a;
        list << a;
    }
    return list;
}

int missingArgument(const char* option, const char* what) {
    std::fprintf(stderr, "kirune-shot: %s needs %s after it.\n", option, what);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    app::setArgs(rawArguments(argc, argv));
    const app::Choice choice = app::choose(app::args(), QDir::tempPath() + "/");
    if (choice.mode != app::Mode::application && choice.argument && undecodable().contains(*choice.argument)) {
        std::fprintf(stderr, "kirune-shot: the path after the option is not valid text in this locale's encoding; "
                             "give it in UTF-8.\n");
        return 2;
    }
    switch (choice.mode) {
    case app::Mode::selftest:
        return app::runSelfTest(choice.argument);
    case app::Mode::perm:
        if (!choice.argument) return missingArgument("--perm", "the file to write");
        return app::runPermissionReport(*choice.argument);
    case app::Mode::icons:
        if (!choice.argument) return missingArgument("--icons", "a directory");
        return app::runIcons(*choice.argument);
    case app::Mode::extratest:
        return app::runExtraTest(choice.argument);
    case app::Mode::render:
        return app::runRender(*choice.argument);
    case app::Mode::probe:
        return app::runProbe(*choice.argument);
    case app::Mode::help:
        std::fputs(qPrintable(app::usageText()), stdout);
        return 0;
    case app::Mode::version:
        std::fputs(qPrintable(app::versionText()), stdout);
        return 0;
    case app::Mode::script:
    case app::Mode::application:
        break;
    }

    std::optional<app::ScriptRequest> request;
    if (choice.mode == app::Mode::script) {
        const QStringList words = app::args().mid(1);
        for (const QString& w : words)
            if (undecodable().contains(w)) {
                std::fprintf(stderr, "kirune-shot: \"%s\" is not valid text in this locale's encoding; give it in "
                                     "UTF-8.\n", qPrintable(w));
                return 2;
            }
        auto parsed = app::parseRequest(words, QDir::currentPath());
        if (auto* why = std::get_if<QString>(&parsed)) {
            std::fprintf(stderr, "kirune-shot: %s\n\n%s", qPrintable(*why), qPrintable(app::usageText()));
            return 2;
        }
        request = std::get<app::ScriptRequest>(parsed);
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            std::fprintf(stderr, "kirune-shot: no display to capture (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
            return 2;
        }
    }
    // A picture written into a pipe whose reader has gone must fail that
    // write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    app::SingleInstance instance(app::sessionKey());
    bool askCopy = false;
    if (request) {
        if (auto refused = app::refuseScript(*request)) return *refused;
        if (!app::startedAfresh() && instance.heldByAnother()) {
            // The tray copy runs: asked without opening a display, a
            // script's capture costs little more than the copy's own work.
            std::optional<int> answered;
            {
                QCoreApplication client(argc, argv);
                answered = app::askRunningCopy(*request);
            }
            if (answered) return *answered;
            // It did not answer after all. The session bus cannot be set up
            // a second time in one process: carried out by a fresh one.
            return app::startAfresh(argv);
        }
        // A copy started by a toggle verb holds no lock but may hold the bus name.
        askCopy = !app::startedAfresh() && (request->verb == app::Verb::record || request->verb == app::Verb::scroll);
    }

    // Before the display is opened: a second start costs next to nothing.
    if (!request && !instance.acquire()) {
        std::printf("きるねショットはすでに動いています。\n");
        return 0;
    }

    // A Wayland session's screen is Wayland's, whatever Qt would try first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && platform::waylandSession()) platform::selectDesktopPlatform();
    if (QString why; !platform::desktopReachable(&why)) {
        std::fprintf(stderr, "kirune-shot: %s.\n", qPrintable(why));
        return 1;
    }
    platform::mapLargeBuffers();
    platform::preferPortalDialogs();
    QApplication application(argc, argv);
    platform::installStandardTranslations(application);
    application.setApplicationName("kirune-shot");
    application.setApplicationDisplayName("きるねショット");
    application.setQuitOnLastWindowClosed(false);
    if (request) {
        if (askCopy)
            if (auto answered = app::askRunningCopy(*request)) return *answered;
        return app::runScriptHere(*request);
    }
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::fprintf(stderr, "kirune-shot: %s\n", qPrintable(why));
        return 1;
    }
    auto controller = app::App::create();
    controller->applicationDidFinishLaunching();
    // Offered once the launch is over: a name on the bus means a copy that takes commands.
    app::CommandBus bus(controller);
    if (QString busWhy; !bus.publish(&busWhy))
        std::fprintf(stderr, "kirune-shot: commands are not on the session bus (%s).\n", qPrintable(busWhy));
    app::ScriptBus scripts(controller);
    if (QString busWhy; !scripts.publish(&busWhy))
        std::fprintf(stderr, "kirune-shot: %s.\n", qPrintable(busWhy));
    app::quitOnSignals([weak = std::weak_ptr<app::App>(controller)] {
        if (auto c = weak.lock()) c->quit();
    });
    application.exec();
    return 0;
}
