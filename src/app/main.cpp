#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "app/app.h"
#include "app/command_line.h"
#include "app/modes.h"
#include "platform/backends.h"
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
    case app::Mode::application:
        break;
    }

    platform::preferPortalDialogs();
    QApplication application(argc, argv);
    platform::installStandardTranslations(application);
    application.setApplicationName("kirune-shot");
    application.setApplicationDisplayName("きるねショット");
    application.setQuitOnLastWindowClosed(false);
    QString why;
    if (!platform::installDesktopBackends(&why)) {
        std::fprintf(stderr, "kirune-shot: %s\n", qPrintable(why));
        return 1;
    }
    app::App controller;
    application.exec();
    return 0;
}
