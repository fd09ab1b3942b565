/*
 * Finds a colour for the panel's ink from two sources in turn and hands it to a callback. The tray
 * manager's colours are read first, over Qt's own X connection with blocking requests; when they
 * yield nothing, the settings portal is asked over D-Bus without waiting. Each path through ink
 * ends in one call of done, with no colour when neither source gives one.
 */
#include "platform/x11/panel_look_x11.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

#include "platform/queues.h"
#include "platform/x11/connection.h"

namespace platform::x11 {

std::optional<QColor> trayForeground(const std::vector<uint32_t>& colors) {
    if (colors.size() < 3) return std::nullopt;
    // Each channel is 16 bits wide and keeps its high byte: 0xFFFF becomes 255, 0x8080 becomes
    // 128. Entries after the third are not looked at.
    return QColor::fromRgb(int(colors[0] >> 8) & 0xFF, int(colors[1] >> 8) & 0xFF, int(colors[2] >> 8) & 0xFF);
}

std::optional<QColor> inkForScheme(uint32_t scheme) {
    if (scheme == 1) return QColor(Qt::white);
    if (scheme == 2) return QColor(Qt::black);
    return std::nullopt;
}

namespace {

std::optional<QColor> xembedInk() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return std::nullopt;
    xcb_connection_t* c = x11->connection();
    const int screen = 0;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    auto atom = [c](const QByteArray& n) {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(n.size()), n.constData()), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(name)), nullptr));
    // No owner of the selection means that no XEmbed tray is running on this screen.
    if (!owner || owner->owner == XCB_NONE) return std::nullopt;
    // The length counts 32-bit units, so 12 covers all the channels; the value length further down
    // is in bytes, hence the division by 4.
    Reply<xcb_get_property_reply_t> colors(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner->owner, atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 0, 12), nullptr));
    // A missing property comes back with format 0 and stops here, before the cast to 32-bit
    // values. One of another type carries no value, so trayForeground gets an empty list and
    // returns none.
    if (!colors || colors->format != 32) return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(colors.get()));
    return trayForeground(std::vector<uint32_t>(v, v + xcb_get_property_value_length(colors.get()) / 4));
}

}  // namespace

void X11PanelLook::ink(std::function<void(std::optional<QColor>)> done) {
    if (auto fg = xembedInk()) {
        onMain([done, fg] { done(fg); });
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        onMain([done] { done(std::nullopt); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                       "org.freedesktop.portal.Settings", "Read");
    call << QString("org.freedesktop.appearance") << QString("color-scheme");
    // Asynchronous: a portal that is still starting must not hold up the tray icon.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), qApp);
    // After 2000 ms without an answer the call finishes with an error, so done still runs. The
    // watcher is released with deleteLater because this code runs inside its own signal.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [watcher, done] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) return done(std::nullopt);
        QVariant v = reply.value().variant();
        // Read wraps the value in one more variant.
        if (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
        bool ok = false;
        const uint32_t scheme = v.toUInt(&ok);
        done(ok ? inkForScheme(scheme) : std::nullopt);
    });
}

}  // namespace platform::x11
