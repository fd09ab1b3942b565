/*
 * Sends key strokes to Mutter by blocking D-Bus calls on the session bus. The constructor creates
 * a remote desktop session and starts it, key() talks to that session's object path, and the
 * destructor stops it. The path doubles as the sign of success: it stays empty when creating or
 * starting fails, and then key() returns false and the destructor calls nothing.
 */
#include "mutter_input.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <cstdio>

namespace testsupport {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");

QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, path, interface, method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
}

bool done(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    std::fprintf(stderr, "Mutter RemoteDesktop: %s\n", qPrintable(reply.errorMessage()));
    return false;
}

}  // namespace

MutterInput::MutterInput() {
    const QDBusMessage r = call(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), kService, QStringLiteral("CreateSession"));
    if (!done(r) || r.arguments().isEmpty()) return;
    const QString path = r.arguments().first().value<QDBusObjectPath>().path();
    if (done(call(path, kService + ".Session", QStringLiteral("Start")))) session_ = path;
}

MutterInput::~MutterInput() {
    if (ok()) call(session_, kService + ".Session", QStringLiteral("Stop"));
}

bool MutterInput::key(unsigned keysym) {
    const QString s = kService + ".Session";
    // The pair goes out as D-Bus types u and b; the release is sent only once the press was
    // answered.
    return ok() && done(call(session_, s, QStringLiteral("NotifyKeyboardKeysym"), {keysym, true})) &&
           done(call(session_, s, QStringLiteral("NotifyKeyboardKeysym"), {keysym, false}));
}

}  // namespace testsupport
