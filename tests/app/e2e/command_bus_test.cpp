// The commands' name on the session bus, when another program has it first.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include "app/command_bus.h"
#include "support/wait.h"

namespace {

// Two connections in one process play the two programs: each has its own unique name on the bus,
// which baseService() returns and the owner checks compare.
TEST(CommandBus, TheNameComesToUsOnceTheProgramHoldingItLetsGo) {
    QDBusConnection ours = QDBusConnection::sessionBus();
    if (!ours.isConnected()) GTEST_SKIP() << "no session bus";
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "another-program");
    ASSERT_TRUE(other.isConnected());
    ASSERT_TRUE(other.registerService(app::busName));

    app::CommandBus bus({});
    QString why;
    // A failed publish still leaves the request for the name standing, as the change of owner
    // below shows without a second call.
    EXPECT_FALSE(bus.publish(&why));
    EXPECT_TRUE(why.contains(app::busName)) << why.toStdString();
    auto owner = [&] { return ours.interface()->serviceOwner(app::busName).value(); };
    EXPECT_EQ(owner(), other.baseService());

    ASSERT_TRUE(other.unregisterService(app::busName));
    EXPECT_TRUE(testsupport::waitUntil([&] { return owner() == ours.baseService(); }));
    // And the commands answer under it.
    const QDBusPendingCall call = other.asyncCall(QDBusMessage::createMethodCall(
        app::busName, app::busPath, "com.kirune.shot.Commands", "CaptureArea"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return call.isFinished(); }));
    EXPECT_FALSE(call.isError()) << call.error().message().toStdString();

    // The session connection is shared by the whole process and would carry the object and name
    // into later tests.
    ours.unregisterObject(app::busPath);
    ours.interface()->unregisterService(app::busName);
    QDBusConnection::disconnectFromBus("another-program");
}

}  // namespace
