// Stills through the desktop portal on a private headless GNOME.
#include "platform/wayland/portal_screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <thread>

#include "desktop_session.h"
#include "platform/wayland/portal_request.h"
#include "support/wait.h"

using platform::wayland::PortalScreenshot;

namespace {

// While done is false, an empty picture means only that no answer has come yet.
struct Shot {
    bool done = false;
    std::optional<QImage> picture;
    QString error;
};

Shot takeShot() {
    // Shared with the callback, so an answer that comes after the wait has given up still writes
    // to a living object.
    auto shot = std::make_shared<Shot>();
    PortalScreenshot::take([shot](std::optional<QImage> p, QString e) {
        EXPECT_FALSE(shot->done) << "answered twice";
        *shot = Shot{true, std::move(p), std::move(e)};
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return shot->done; }, 60000));
    return *shot;
}

// Writes the answer straight into the permission store, in place of a person answering a dialog.
// The call blocks until the store has replied, so a consent() that follows meets the new value.
void setScreenshotPermission(const char* answer) {
    const QString ps = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
    auto m = QDBusMessage::createMethodCall(ps, "/org/freedesktop/impl/portal/PermissionStore", ps, "SetPermission");
    m << "screenshot" << true << "screenshot" << "" << QStringList{answer};
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
}

QStringList screenshotFiles() {
    // HOME is read at each call, so it is the value in force after startDesktop has adopted the
    // session's variables.
    return QDir(qEnvironmentVariable("HOME")).entryList({"Screenshot*"}, QDir::Files);
}

class PortalScreenshotOnGnome : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = testsupport::startDesktop("gnome"); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(PortalScreenshot::available());
    }
};

TEST_F(PortalScreenshotOnGnome, GivesTheWholeDesktopAndRemovesOnlyThePortalsOwnFile) {
    // The user's own file where GNOME's portal saves by default: it picks another name then.
    const QString users = qEnvironmentVariable("HOME") + "/Screenshot.png";
    // The same object writes the file now and reads it back at the end, to show that its content
    // was left alone.
    QFile f(users);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the user's own file");
    f.close();

    const Shot shot = takeShot();
    ASSERT_TRUE(shot.picture) << shot.error.toStdString();
    EXPECT_TRUE(shot.error.isEmpty());
    const QImage& p = *shot.picture;
    EXPECT_EQ(p.size(), QSize(1920, 1080));
    EXPECT_TRUE(p.format() == QImage::Format_ARGB32_Premultiplied) << p.format();
    // GNOME's dark top bar above its blue background, colours the right way round.
    const QRgb bar = p.pixel(300, 8), desk = p.pixel(960, 540);
    // The three channels add up to 765 for white, so less than 150 means a nearly black bar.
    EXPECT_LT(qRed(bar) + qGreen(bar) + qBlue(bar), 150) << std::hex << bar;
    // A grey of 100 fails, as 100 is not above 2 * 100 + 40. So does a blue background with red
    // and blue swapped.
    EXPECT_GT(qBlue(desk), 2 * qRed(desk) + 40) << std::hex << desk;

    // The exact list catches both mistakes: a portal file left behind and the user's file removed.
    EXPECT_EQ(screenshotFiles(), QStringList{"Screenshot.png"});
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the user's own file"));
}

TEST_F(PortalScreenshotOnGnome, StillsAskedForTogetherAllArriveInTurnAndLeaveNoFile) {
    auto got = std::make_shared<std::vector<int>>();
    // All three are asked for without waiting in between, so the later ones come in while the
    // first is still open. Each callback adds its own index, which records the order of the
    // answers.
    for (int i = 0; i < 3; ++i)
        PortalScreenshot::take([got, i](std::optional<QImage> p, QString e) {
            EXPECT_TRUE(p) << e.toStdString();
            got->push_back(i);
        });
    // Also one asked for off the main thread.
    std::thread([got] {
        // The main thread sits in join() meanwhile, so take has to return without the main event
        // loop running. Joining before the wait also makes this request the fourth. Its callback
        // has to run on the main thread, like the wait that reads the vector.
        PortalScreenshot::take([got](std::optional<QImage> p, QString e) {
            EXPECT_TRUE(p) << e.toStdString();
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            got->push_back(3);
        });
    }).join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return got->size() == 4; }, 60000)) << got->size();
    // Checks the order as well as the number: the answers have to come in the order of asking.
    EXPECT_EQ(*got, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(screenshotFiles().isEmpty()) << screenshotFiles().join(' ').toStdString();
}

TEST_F(PortalScreenshotOnGnome, RefusedConsentIsAnErrorNamingThePermission) {
    // consent() has three outcomes: true, false, and no value when nothing has been decided.
    EXPECT_EQ(PortalScreenshot::consent(), std::optional<bool>(true));
    setScreenshotPermission("no");
    EXPECT_EQ(PortalScreenshot::consent(), std::optional<bool>(false));
    const Shot shot = takeShot();
    // Consent is given back before the checks, so that a failing one does not leave the desktop
    // refusing.
    setScreenshotPermission("yes");
    EXPECT_FALSE(shot.picture);
    EXPECT_TRUE(shot.error.contains("permission") || shot.error.contains("consent")) << shot.error.toStdString();
    EXPECT_TRUE(screenshotFiles().isEmpty());
    EXPECT_EQ(PortalScreenshot::consent(), std::optional<bool>(true));
    // The next one, with consent, works again.
    const Shot again = takeShot();
    EXPECT_TRUE(again.picture) << again.error.toStdString();
}

TEST_F(PortalScreenshotOnGnome, AResponseFromAnotherConnectionIsIgnored) {
    // Another client of the bus answers on our request path first, naming a
    // file of its choice for us to read and remove.
    const QString victim = qEnvironmentVariable("HOME") + "/keep-me.png";
    // A real picture, so that reading it would succeed and a wrongly accepted answer would not go
    // unnoticed as a broken file.
    QImage(4, 4, QImage::Format_RGB32).save(victim);
    // A second connection has its own unique name on the bus, so its messages carry a different
    // sender from the portal's.
    QDBusConnection rogue = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "rogue");
    ASSERT_TRUE(rogue.isConnected());

    // Chosen here and passed as handle_token, so that the test can work out the request's object
    // path by itself.
    const QString token = platform::wayland::portalToken();
    auto got = std::make_shared<std::optional<platform::wayland::PortalResponse>>();
    platform::wayland::callPortalRequest("org.freedesktop.portal.Screenshot", "Screenshot", {QString()},
                                         {{"interactive", false}, {"handle_token", token}}, 60000,
                                         [got](platform::wayland::PortalResponse r) { *got = r; });
    const QString path = platform::wayland::portalObjectPath("request", token);
    // The portal's response carries an unsigned code and a map of results. The code has to be 0u,
    // since a plain 0 would go out as a signed integer and give the signal another signature.
    const QVariantList args{0u, QVariantMap{{"uri", QUrl::fromLocalFile(victim).toString()}}};
    // Broadcast, and sent to us alone.
    QDBusMessage broadcast = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
    broadcast.setArguments(args);
    // A signal with a destination is delivered to that connection directly, so it takes another
    // route than the broadcast, which goes by match rules.
    QDBusMessage targeted = QDBusMessage::createTargetedSignal(QDBusConnection::sessionBus().baseService(), path,
                                                               "org.freedesktop.portal.Request", "Response");
    targeted.setArguments(args);
    ASSERT_TRUE(rogue.send(broadcast));
    ASSERT_TRUE(rogue.send(targeted));

    ASSERT_TRUE(testsupport::waitUntil([&] { return got->has_value(); }, 60000));
    // Code 0 alone would also fit the forged answer. Together with a different uri it shows that
    // the wait went on to the portal's own response.
    EXPECT_EQ((*got)->code, 0) << (*got)->error.toStdString();
    const QString uri = (*got)->results.value("uri").toString();
    EXPECT_NE(uri.toStdString(), QUrl::fromLocalFile(victim).toString().toStdString());
    EXPECT_TRUE(uri.startsWith("file://")) << uri.toStdString();
    // This test made the request below PortalScreenshot, so it has to remove the saved picture
    // itself.
    QFile::remove(QUrl(uri).toLocalFile());
    EXPECT_TRUE(QFile::exists(victim));
}

// Deletes the stored entry, which is not the same as storing "no": consent() then has to be
// nullopt, not false. The entry stays deleted on this desktop afterwards.
TEST_F(PortalScreenshotOnGnome, ConsentNeverAskedIsNeitherGrantedNorRefused) {
    const QString ps = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
    auto m = QDBusMessage::createMethodCall(ps, "/org/freedesktop/impl/portal/PermissionStore", ps, "Delete");
    m << "screenshot" << "screenshot";
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    EXPECT_EQ(PortalScreenshot::consent(), std::nullopt);
}

}  // namespace
