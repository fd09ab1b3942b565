/*
 * Runs the real program with --extratest in a temporary home and judges it by its exit status, its
 * printed lines and the files on disk. runExtraTest() carries out one run, and snapshot() digests
 * a folder before and after it, so that a changed, added or removed file shows. One test expects
 * all checks to pass; the other blocks one output and expects that check alone to fail.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

struct Outcome {
    int status;
    QStringList lines;
};

Outcome runExtraTest(const QString& home, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("HOME", home);
    // Set as well as HOME, because a value inherited from the caller would take precedence and
    // lead the run to the real settings.
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    p.setProcessEnvironment(env);
    p.start(KIRUNE_SHOT_BIN, QStringList{"--extratest"} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)};
}

// Every file under `dir` with a digest of its bytes.
QMap<QString, QByteArray> snapshot(const QString& dir) {
    QMap<QString, QByteArray> files;
    // Hidden is needed to get into .config, where the settings lie; without it both snapshots
    // would miss them and compare equal.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files.insert(path, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

}  // namespace

TEST(ExtraTest, EveryCheckPassesWritesItsSamplesAndLeavesTheUsersSettingsAlone) {
    QTemporaryDir home, out;
    // The user's own stores, as the application leaves them.
    QDir().mkpath(home.path() + "/.config/kirune/preferences");
    for (const char* name : {"kirune/kirune-shot.settings", "kirune/preferences/com.apple.symbolichotkeys.json"}) {
        QFile f(home.path() + "/.config/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("the user's own ") + name);
    }
    const auto before = snapshot(home.path());
    const Outcome r = runExtraTest(home.path(), {out.path()});
    EXPECT_EQ(r.status, 0) << r.lines.join('\n').toStdString();
    ASSERT_GE(r.lines.size(), 7);
    // The last line is not held to "OK": of 7 lines, the loop checks 0 to 5.
    for (int i = 0; i + 1 < r.lines.size(); ++i) EXPECT_TRUE(r.lines[i].startsWith("OK")) << r.lines[i].toStdString();
    for (const char* file : {"editor_marks.png", "editor_backdrop.png", "editor_crop.png", "recording.mp4"})
        EXPECT_TRUE(QFile::exists(out.path() + "/" + file)) << file;
    EXPECT_EQ(snapshot(home.path()), before) << "the user's settings changed";
}

TEST(ExtraTest, AFailingCheckIsNamedAndFailsTheRun) {
    QTemporaryDir home, out;
    // A folder where the movie should go: the recording check cannot write it.
    ASSERT_TRUE(QDir().mkpath(out.path() + "/recording.mp4"));
    const Outcome r = runExtraTest(home.path(), {out.path()});
    EXPECT_EQ(r.status, 1);
    const QStringList failed = r.lines.filter(QRegularExpression("^NG"));
    // Exactly one, so the blocked movie must not drag other checks down with it.
    ASSERT_EQ(failed.size(), 1) << r.lines.join('\n').toStdString();
    EXPECT_TRUE(failed[0].contains("record.movie")) << failed[0].toStdString();
}
