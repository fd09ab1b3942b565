// The real program on a private headless GNOME: its keys written into
// GNOME's own custom shortcuts, the command such a key runs giving the
// portal's own picture of the screen, our preview left out of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "app/e2e/notifier_host.h"
#include "app/wayland/wayland_app.h"
#include "platform/wayland/desktop_session.h"
#include "platform/wayland/portal_screenshot.h"
#include "support/wait.h"

namespace {

using testsupport::waitUntil;

std::optional<QImage> portalPicture() {
    auto result = std::make_shared<std::optional<std::optional<QImage>>>();
    platform::wayland::PortalScreenshot::take([result](std::optional<QImage> img, QString) { *result = img; });
    if (!waitUntil([&] { return result->has_value(); }, 60000)) return std::nullopt;
    return **result;
}

// GNOME's custom shortcuts in the key-file settings backend: binding → command.
std::map<QString, QString> customShortcuts(const QString& keyfile) {
    std::map<QString, QString> out;
    QFile f(keyfile);
    if (!f.open(QIODevice::ReadOnly)) return out;
    QString binding, command;
    auto flush = [&] {
        if (!binding.isEmpty()) out[binding] = command;
        binding.clear();
        command.clear();
    };
    // Values are GVariant text: a quoted string.
    auto unquote = [](QString v) {
        v = v.trimmed();
        if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"')) v = v.mid(1, v.size() - 2);
        return v.replace("\\'", "'");
    };
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.startsWith('[')) {
            flush();
            continue;
        }
        if (line.startsWith("binding=")) binding = unquote(line.mid(8));
        if (line.startsWith("command=")) command = unquote(line.mid(8));
    }
    flush();
    return out;
}

TEST(OnGnome, TheKeysGoIntoGnomesShortcutsAndTheirCommandSavesThePortalsPicture) {
    if (const QString why = testsupport::startDesktop("gnome"); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    // A tray host on the session's bus, as GNOME's AppIndicator extension offers.
    e2e::NotifierHost tray;
    ASSERT_TRUE(tray.publish());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GSETTINGS_BACKEND", "keyfile");
    wl::App app(env, {{"desktopShortcutsConsent", true}});
    ASSERT_TRUE(app.start());

    const QString keyfile = app.home() + "/config/glib-2.0/settings/keyfile";
    std::map<QString, QString> keys;
    ASSERT_TRUE(waitUntil([&] {
        keys = customShortcuts(keyfile);
        return keys.size() >= 7;
    })) << "GNOME's shortcuts hold " << keys.size() << " of ours";
    ASSERT_TRUE(keys.count("<Ctrl><Shift>3")) << "no full-screen key";
    const QString command = keys["<Ctrl><Shift>3"];

    const auto before = portalPicture();
    ASSERT_TRUE(before) << "the portal gave no picture";
    // What GNOME runs on the key.
    QProcess key;
    key.setProcessEnvironment(env);
    key.start("sh", {"-c", command});
    ASSERT_TRUE(key.waitForFinished(20000));
    EXPECT_EQ(key.exitCode(), 0) << command.toStdString();
    const auto file = app.waitForSaved("スクショ ");
    ASSERT_TRUE(file) << "no picture after the key's command";
    QString why;
    EXPECT_TRUE(wl::samePixels(QImage(*file), *before, &why)) << why.toStdString();

    // With the preview up, a second picture by the bus command: the preview is
    // not in it. (Below the top bar, whose clock may have turned meanwhile.)
    testsupport::pump(500);
    ASSERT_TRUE(app.call("CaptureScreen"));
    const auto second = app.waitForSaved("スクショ ", 2);
    ASSERT_TRUE(second);
    const int bar = 40;
    const QImage got(*second);
    EXPECT_TRUE(wl::samePixels(got.copy(0, bar, got.width(), got.height() - bar),
                               before->copy(0, bar, before->width(), before->height() - bar), &why))
        << why.toStdString();
    EXPECT_TRUE(QDir(env.value("HOME")).entryList({"Screenshot*"}, QDir::Files).isEmpty())
        << "the portal's files are left behind";
}

}  // namespace
