// The live scroll-capture trial run as a user runs it, on the test display:
// the mode's own page window, the real capture and posted scrolling.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Outcome {
    int status = -1;
    QStringList lines;
};

// Runs the program as a child process with --probe placed before the given arguments and collects
// its exit status and output lines. With display false, DISPLAY is dropped from the child's
// environment only, so the test process keeps its own. QT_QPA_PLATFORM goes in both cases, so a
// platform forced on the test run does not reach the child.
Outcome runProbe(const QStringList& args, bool display) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!display) env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(KIRUNE_SHOT_BIN, QStringList{"--probe"} + args);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns an Outcome. The limit is 280 seconds.
    EXPECT_TRUE(p.waitForFinished(280000));
    // Empty parts are dropped, so the final newline adds no line and the tests can count exactly.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)};
}

// "繋いだ画像 W × H px、期待した大きさ W' × H' px" as two sizes.
std::optional<std::pair<QSize, QSize>> sizes(const QString& verdict) {
    static const QRegularExpression re(QStringLiteral("繋いだ画像 (\\d+) × (\\d+) px、期待した大きさ (\\d+) × (\\d+) px"));
    // The pattern is not anchored, so the sizes are found in the middle of a longer verdict.
    const auto m = re.match(verdict);
    if (!m.hasMatch()) return std::nullopt;
    return std::pair{QSize(m.captured(1).toInt(), m.captured(2).toInt()), QSize(m.captured(3).toInt(), m.captured(4).toInt())};
}

}  // namespace

TEST(ProbeMode, JoinsItsOwnPageWholeAndGivesTheSizeAgainstTheExpectedOne) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test display";
    QTemporaryDir dir;
    const QString file = dir.filePath("probe.png");
    const Outcome r = runProbe({file}, true);
    ASSERT_EQ(r.lines.size(), 2) << r.lines.join('\n').toStdString();
    EXPECT_EQ(r.lines[0], QStringLiteral("画面収録の許可： あり"));
    const QString& verdict = r.lines[1];
    EXPECT_EQ(r.status, 0) << verdict.toStdString();
    EXPECT_TRUE(verdict.startsWith(QStringLiteral("判定： 合格"))) << verdict.toStdString();
    const auto s = sizes(verdict);
    ASSERT_TRUE(s) << verdict.toStdString();
    EXPECT_EQ(s->first, s->second);
    // Longer than the screen: it scrolled, and the joined picture is on disk as said.
    EXPECT_GT(s->first.height(), 1080);
    // Equal sizes alone would also pass for a picture of the right height with wrongly joined
    // content.
    EXPECT_TRUE(verdict.contains(QStringLiteral("内容も一致"))) << verdict.toStdString();
    EXPECT_TRUE(verdict.endsWith(" → " + file)) << verdict.toStdString();
    QImage joined;
    ASSERT_TRUE(joined.load(file));
    EXPECT_EQ(joined.size(), s->first);
}

TEST(ProbeMode, APictureThatCannotBeWrittenFailsTheRun) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test display";
    QTemporaryDir dir;
    const Outcome r = runProbe({dir.filePath("no/such/folder/probe.png")}, true);
    // Status 1 is a failed trial, as against 2 when there is no display.
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 2) << r.lines.join('\n').toStdString();
    EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("判定： 不合格"))) << r.lines[1].toStdString();
    EXPECT_TRUE(r.lines[1].contains(QStringLiteral("書き出せません"))) << r.lines[1].toStdString();
}

TEST(ProbeMode, WithoutADisplayItSaysSoAndOpensNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath("probe.png");
    const Outcome r = runProbe({file}, false);
    EXPECT_EQ(r.status, 2);
    // The whole list is compared, so a verdict line after the permission line would fail here.
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("画面収録の許可： なし")});
    EXPECT_FALSE(QFile::exists(file));
}
