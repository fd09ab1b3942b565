/*
 * Checks how the words of a script's command line become a request, how a request survives the
 * trip through a map to a running copy, and what the built program prints and returns for them.
 * Two tables drive the parser: one pairs words with the request they must give, the other pairs
 * mistakes with a piece of the reason. The parser hands back either a request or a text, so each
 * test first checks which of the two it holds. The last tests start the real binary and look at
 * its exit status, standard output and standard error.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "app/script_request.h"

using app::ScriptRequest;
using app::Verb;

namespace {

// Builds an expected request from the defaults plus what the setter changes. The setter may be
// left out; calling an empty std::function would throw, hence the check.
ScriptRequest req(Verb verb, std::function<void(ScriptRequest&)> set = {}) {
    ScriptRequest r;
    r.verb = verb;
    if (set) set(r);
    return r;
}

// The name becomes the last part of the test's name, so it must be unique in its table and hold
// only letters, digits and underscores.
struct Good {
    const char* name;
    QStringList words;
    ScriptRequest want;
};

class ScriptWords : public testing::TestWithParam<Good> {};

TEST_P(ScriptWords, ReadAsTheRequest) {
    const auto got = app::parseRequest(GetParam().words, "/home/u/work");
    // The streamed text is evaluated only when the assertion fails. On success the variant holds
    // no QString and std::get would throw.
    ASSERT_TRUE(std::holds_alternative<ScriptRequest>(got)) << std::get<QString>(got).toStdString();
    // Whole requests are compared, so an option that was not given must also still have its
    // default.
    EXPECT_TRUE(std::get<ScriptRequest>(got) == GetParam().want);
}

// Relative paths are resolved against the folder passed to parseRequest and tidied:
// "shots/../f.png" from /home/u/work becomes /home/u/work/f.png. A lone "-" is kept as it is and
// not turned into a path. Of two contrary flags the later one holds, and after "--" a word with a
// leading dash is a file name. Regions may start at negative coordinates and may have a space
// after a comma.
INSTANTIATE_TEST_SUITE_P(
    Requests, ScriptWords,
    testing::Values(
        Good{"bare", {"screen"}, req(Verb::screen)},
        Good{"relativeOutputIsTheCallers", {"screen", "-o", "shots/../f.png"},
             req(Verb::screen, [](auto& r) { r.output = "/home/u/work/f.png"; })},
        Good{"absoluteOutput", {"area", "--output=/tmp/a b.png"}, req(Verb::area, [](auto& r) { r.output = "/tmp/a b.png"; })},
        Good{"standardOutput", {"window", "-o", "-"}, req(Verb::window, [](auto& r) { r.output = "-"; })},
        Good{"flags", {"area", "--no-clipboard", "--no-preview"}, req(Verb::area, [](auto& r) {
                 r.clipboard = false;
                 r.preview = false;
             })},
        Good{"clipboardAgainWins", {"text", "--no-clipboard", "--clipboard"}, req(Verb::text)},
        Good{"delay", {"screen", "--delay", "2.5"}, req(Verb::screen, [](auto& r) { r.delay = 2.5; })},
        Good{"shortDelay", {"record", "-d", "3"}, req(Verb::record, [](auto& r) { r.delay = 3; })},
        Good{"screenNumber", {"screen", "--screen", "2"}, req(Verb::screen, [](auto& r) { r.screen = "2"; })},
        Good{"screenName", {"scroll", "--screen=HDMI-1"}, req(Verb::scroll, [](auto& r) { r.screen = "HDMI-1"; })},
        Good{"pointer", {"record", "--pointer"}, req(Verb::record, [](auto& r) { r.pointer = true; })},
        Good{"region", {"screen", "--region", "-1920,0,640, 480"},
             req(Verb::screen, [](auto& r) { r.region = QRect(-1920, 0, 640, 480); })},
        Good{"annotateFile", {"annotate", "pics/a.png"}, req(Verb::annotate, [](auto& r) { r.file = "/home/u/work/pics/a.png"; })},
        Good{"annotateFileAfterDashes", {"annotate", "--", "-odd.png"},
             req(Verb::annotate, [](auto& r) { r.file = "/home/u/work/-odd.png"; })},
        Good{"annotateNewest", {"annotate"}, req(Verb::annotate)}),
    [](const auto& info) { return std::string(info.param.name); });

// The last field is only a part of the expected reason, so the rest of the wording can change
// without breaking the table.
struct Bad {
    const char* name;
    QStringList words;
    const char* says;
};

class ScriptMistakes : public testing::TestWithParam<Bad> {};

TEST_P(ScriptMistakes, AreRefusedWithAReason) {
    const auto got = app::parseRequest(GetParam().words, "/tmp");
    ASSERT_TRUE(std::holds_alternative<QString>(got));
    EXPECT_TRUE(std::get<QString>(got).contains(GetParam().says)) << std::get<QString>(got).toStdString();
}

// "inf" must give the same range message as -1, so being readable as a number is not enough for a
// delay. A region needs four numbers and a real area: "1,2,3" is one short, and "0,0,0,10" has no
// width. Some options are known words but refused for the verb, such as --region with window.
INSTANTIATE_TEST_SUITE_P(
    Requests, ScriptMistakes,
    testing::Values(Bad{"unknownVerb", {"shot"}, "unknown command \"shot\""},
                    Bad{"unknownOption", {"screen", "--bogus"}, "unknown option \"--bogus\""},
                    Bad{"missingValue", {"screen", "-o"}, "-o needs a value"},
                    Bad{"emptyOutput", {"screen", "-o", ""}, "needs a file"},
                    Bad{"delayNotANumber", {"screen", "--delay", "soon"}, "\"soon\""},
                    Bad{"negativeDelay", {"screen", "--delay", "-1"}, "from 0"},
                    Bad{"endlessDelay", {"screen", "--delay", "inf"}, "from 0"},
                    Bad{"regionShort", {"screen", "--region", "1,2,3"}, "X,Y,W,H"},
                    Bad{"regionEmpty", {"area", "--region", "0,0,0,10"}, "X,Y,W,H"},
                    Bad{"twoPlaces", {"area", "--pointer", "--screen", "1"}, "only one of"},
                    Bad{"movieToStandardOutput", {"record", "-o", "-"}, "standard output"},
                    Bad{"windowHasNoRegion", {"window", "--region", "1,1,5,5"}, "does not apply to window"},
                    Bad{"textHasNoPreview", {"text", "--no-preview"}, "does not apply to text"},
                    Bad{"annotateTakesOneFile", {"annotate", "a.png", "b.png"}, "unexpected argument \"b.png\""},
                    Bad{"strayWord", {"screen", "now"}, "unexpected argument \"now\""},
                    Bad{"flagWithValue", {"screen", "--pointer=yes"}, "does not apply"}),
    [](const auto& info) { return std::string(info.param.name); });

// The map form is what one process hands to another, so reading it must repeat the parser's checks
// and not rely on the sender having made them.
TEST(ScriptBusForm, CarriesEveryOptionAndRefusesPathsRelativeToTheCopy) {
    const ScriptRequest full = req(Verb::record, [](auto& r) {
        r.output = "/tmp/m.mp4";
        r.clipboard = false;
        r.preview = false;
        r.delay = 1.5;
        r.region = QRect(-10, 20, 300, 400);
    });
    EXPECT_TRUE(app::fromMap("record", app::toMap(full)) == full);
    const ScriptRequest named = req(Verb::annotate, [](auto& r) { r.file = "/p/a.png"; });
    EXPECT_TRUE(app::fromMap("annotate", app::toMap(named)) == named);
    // An empty map is a valid request with all the defaults, so a sender may leave out what it
    // does not set.
    EXPECT_TRUE(app::fromMap("screen", {}) == req(Verb::screen));

    EXPECT_FALSE(app::fromMap("screen", {{"output", "f.png"}})) << "relative to which folder?";
    EXPECT_FALSE(app::fromMap("annotate", {{"file", "a.png"}}));
    EXPECT_FALSE(app::fromMap("screen", {{"delay", -2.0}}));
    EXPECT_FALSE(app::fromMap("screen", {{"region", "1,2"}}));
    // The verb travels beside the map as plain text, so an unknown one has to be refused here too.
    EXPECT_FALSE(app::fromMap("shutdown", {}));
}

// The program itself, without a display: mistakes never get as far as one.
TEST(ScriptCommandLine, MistakesExitTwoWithTheReasonAndTheUsage) {
    for (const QStringList& args : {QStringList{"bogus"}, QStringList{"screen", "--delay", "x"},
                                    QStringList{"record", "-o", "-"}, QStringList{"area", "--region", "5"}}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        p.start(KIRUNE_SHOT_BIN, args);
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // A capture without a display also ends with 2, so the usage text below is what shows that
        // the words themselves were refused.
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(err.startsWith("kirune-shot: ")) << err.toStdString();
        EXPECT_TRUE(err.contains("Usage: kirune-shot")) << err.toStdString();
        // Standard output may be a picture's destination, so the reason and usage must stay out of
        // it.
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

TEST(ScriptCommandLine, HelpListsEveryVerbAndVersionNamesTheProgram) {
    QProcess p;
    p.start(KIRUNE_SHOT_BIN, {"--help"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    // The newline, two spaces and the space after the verb pin it to the start of its own help
    // line. Otherwise "screen" would be found inside "--screen".
    for (const char* verb : {"screen", "area", "window", "scroll", "text", "record", "annotate"})
        EXPECT_TRUE(help.contains(QStringLiteral("\n  %1 ").arg(verb))) << verb;
    for (const char* mode : {"--selftest", "--perm", "--icons", "--extratest", "--render", "--probe", "--version"})
        EXPECT_TRUE(help.contains(mode)) << mode;
    // The same QProcess is started again, which works only because the first run has finished.
    p.start(KIRUNE_SHOT_BIN, {"--version"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // Anchored at both ends, so the version must be the only thing printed.
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QRegularExpression("^kirune-shot \\d+\\.\\d+\\.\\d+\n$")));
}

TEST(ScriptCommandLine, WithoutADisplayACaptureFailsWithTheReason) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    // A Wayland display would also do for a capture, so both variables have to go for there to be
    // none.
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(KIRUNE_SHOT_BIN, {"screen", "-o", "/tmp/never.png"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("no display"));
}

}  // namespace
