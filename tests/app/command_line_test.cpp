/*
 * Checks how the program's arguments are read, first in process through `app::choose` and then by
 * running the built binary. The first part is a table in which each row gives an argument list
 * with the mode and argument it must yield. The second part starts the binary with a controlled
 * environment, with or without a display, and looks at its exit code, its output and the files it
 * leaves. Each run gets its own process, so the tests share no state beyond the environment they
 * inherit.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/command_line.h"

using app::Choice;
using app::Mode;

// `name` becomes the end of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores. An empty `argument` means that the mode got none, which differs
// from a default path filled in.
struct ChoiceCase {
    const char* name;
    QStringList args;
    Mode mode;
    std::optional<QString> argument;
};

class CommandLineChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CommandLineChoice, PicksTheFirstOptionOfTheTable) {
    const auto& c = GetParam();
    // The second parameter is the folder for default outputs: a bare `--render` gives "/tmp/" +
    // "render.png".
    const Choice got = app::choose(c.args, "/tmp/");
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_EQ(got.argument, c.argument);
}

// Rank in the table decides, not the order typed: `--perm f --selftest` is a self-test and `--help
// --render` a render. `--extratest` looks at the last argument and takes it only if it comes later
// and is no option, so `--extratest x --verbose` yields none. A plain word makes a script only
// when it directly follows the program's name.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineChoice,
    ::testing::Values(
        ChoiceCase{"none", {"kirune-shot"}, Mode::application, std::nullopt},
        ChoiceCase{"unknownIgnored", {"kirune-shot", "--bogus", "x"}, Mode::application, std::nullopt},
        ChoiceCase{"caseSensitive", {"kirune-shot", "--SELFTEST"}, Mode::application, std::nullopt},
        ChoiceCase{"selftestTakesWhateverFollows", {"kirune-shot", "--selftest", "--perm", "x"}, Mode::selftest, "--perm"},
        ChoiceCase{"selftestAlone", {"kirune-shot", "--selftest"}, Mode::selftest, std::nullopt},
        ChoiceCase{"selftestWinsWhenLater", {"kirune-shot", "--perm", "f", "--selftest"}, Mode::selftest, std::nullopt},
        ChoiceCase{"permFile", {"kirune-shot", "--perm", "/tmp/p.txt"}, Mode::perm, "/tmp/p.txt"},
        ChoiceCase{"permMissingArgument", {"kirune-shot", "--perm"}, Mode::perm, std::nullopt},
        ChoiceCase{"firstOccurrenceCounts", {"kirune-shot", "--icons", "a", "--icons", "b"}, Mode::icons, "a"},
        ChoiceCase{"extratestLastArgument", {"kirune-shot", "--extratest", "/tmp/out"}, Mode::extratest, "/tmp/out"},
        ChoiceCase{"extratestDirBeforeMeansNone", {"kirune-shot", "/tmp/out", "--extratest"}, Mode::extratest, std::nullopt},
        ChoiceCase{"extratestLastIsAnOption", {"kirune-shot", "--extratest", "x", "--verbose"}, Mode::extratest, std::nullopt},
        ChoiceCase{"renderBeforeProbe", {"kirune-shot", "--render", "out.png", "--probe"}, Mode::render, "out.png"},
        ChoiceCase{"renderDefault", {"kirune-shot", "--render"}, Mode::render, "/tmp/render.png"},
        ChoiceCase{"probeDefault", {"kirune-shot", "--probe"}, Mode::probe, "/tmp/probe.png"},
        ChoiceCase{"help", {"kirune-shot", "--help"}, Mode::help, std::nullopt},
        ChoiceCase{"helpAfterAVerb", {"kirune-shot", "screen", "-h"}, Mode::help, std::nullopt},
        ChoiceCase{"version", {"kirune-shot", "--version"}, Mode::version, std::nullopt},
        ChoiceCase{"selfCheckBeforeHelp", {"kirune-shot", "--help", "--render"}, Mode::render, "/tmp/render.png"},
        ChoiceCase{"verbFirst", {"kirune-shot", "screen", "-o", "x.png"}, Mode::script, std::nullopt},
        ChoiceCase{"unknownWordFirstIsAScript", {"kirune-shot", "shot"}, Mode::script, std::nullopt},
        ChoiceCase{"verbNotFirstIsIgnored", {"kirune-shot", "--bogus", "screen"}, Mode::application, std::nullopt},
        // Element 0 takes part in the search too.
        ChoiceCase{"programPathCounts", {"--probe"}, Mode::probe, "/tmp/probe.png"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct Outcome {
    int status;
    QString out;
    QString err;
};

// `QT_QPA_PLATFORM` is removed in both cases, so the binary chooses its platform itself and does
// not inherit the one set for the tests. An empty `cwd` leaves the working directory as it is.
Outcome runBinary(const QStringList& args, bool withDisplay, const QString& cwd = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!withDisplay) env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.start(KIRUNE_SHOT_BIN, args);
    // `EXPECT` and not `ASSERT`, because the fatal form returns without a value and works only in
    // void functions. The limit is two minutes.
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// A missing file reads as empty text. The callers compare with a full line, so a report that was
// never written still fails the test.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

}  // namespace

TEST(PermissionReport, WithoutADisplayBothAreMissing) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/perm.txt";
    const Outcome r = runBinary({"--perm", file}, false);
    // Missing permissions are a result and not an error: the answer is in the file, and the exit
    // code stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readAll(file), "画面収録=なし アクセシビリティ=なし\n");
    // Moved into place whole: no temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"perm.txt"});
}

TEST(PermissionReport, OnTheTestDisplayBothAreGranted) {
    if (!qEnvironmentVariableIsSet("DISPLAY")) GTEST_SKIP() << "needs the test display";
    QTemporaryDir dir;
    const QString file = dir.path() + "/perm.txt";
    EXPECT_EQ(runBinary({"--perm", file}, true).status, 0);
    EXPECT_EQ(readAll(file), "画面収録=OK アクセシビリティ=OK\n");
}

TEST(PermissionReport, AnUnwritableFileIsNotReported) {
    QTemporaryDir dir;
    // The temporary folder is new and has no such subfolders. The exit code is 0 all the same, so
    // a caller has to look for the file to learn whether a report was written.
    EXPECT_EQ(runBinary({"--perm", dir.path() + "/no/such/dir/perm.txt"}, false).status, 0);
}

TEST(CommandLine, AMissingArgumentGivesAMessageAndAFailure) {
    for (const char* option : {"--perm", "--icons"}) {
        const Outcome r = runBinary({option}, false);
        EXPECT_NE(r.status, 0) << option;
        // The message has to name the option, so that the user sees which one lacks its argument.
        EXPECT_TRUE(r.err.contains(option)) << r.err.toStdString();
    }
}

TEST(CommandLine, SelftestTakesTheNextArgumentAsItsDirectory) {
    // `--perm x` after `--selftest` is the self-test's directory, so no report is written.
    QTemporaryDir cwd;
    // The relative name `x` resolves against the temporary working directory, so a report written
    // by mistake would turn up there and be found.
    runBinary({"--selftest", "--perm", "x"}, false, cwd.path());
    EXPECT_FALSE(QFile::exists(cwd.path() + "/x"));
}

TEST(CommandLine, TheApplicationWithoutADisplaySaysSoAndFailsEachTime) {
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/runtime");
    // The XDG rules want the runtime folder open to its owner alone, hence the mode 0700.
    QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* display : {"", ":9999", "unix:9999.0"}) {
        // Both starts share one home and runtime folder. Anything the first failed start left
        // behind would be met by the second, which must still complain about the display and not
        // say that the program is already running.
        for (int start = 0; start < 2; ++start) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
            // The empty string stands for no `DISPLAY` at all, as the variable was removed just
            // above. The other two name a display that is not expected to exist.
            if (*display) env.insert("DISPLAY", display);
            env.insert("HOME", home.path());
            env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
            env.insert("XDG_CONFIG_HOME", home.path() + "/config");
            p.setProcessEnvironment(env);
            p.start(KIRUNE_SHOT_BIN, QStringList{});
            ASSERT_TRUE(p.waitForFinished(60000)) << display;
            const QString err = QString::fromUtf8(p.readAllStandardError());
            // An abort inside Qt would also end the process, but not as a normal exit. The exit
            // code means something only once this holds.
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << display << err.toStdString();
            EXPECT_EQ(p.exitCode(), 1) << display << err.toStdString();
            EXPECT_TRUE(err.contains("display")) << err.toStdString();
            EXPECT_FALSE(QString::fromUtf8(p.readAllStandardOutput()).contains("すでに動いています")) << display;
        }
    }
}
