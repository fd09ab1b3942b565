#include "platform/standard_dialogs.h"

// GIO names a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

namespace {

// How long the start may wait for the portal to answer.
constexpr int kPortalTimeoutMs = 700;

// Whether the desktop portal offers a file chooser: its interface answers
// for its version. Asked with GIO: Qt's bus wants the application object.
bool portalHasFileChooser() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", "org.freedesktop.portal.FileChooser", "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, nullptr);
    const bool ok = reply != nullptr;
    if (reply) g_variant_unref(reply);
    g_object_unref(bus);
    return ok;
}

}  // namespace

bool preferPortalDialogs() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME")) return false;
    const QString plugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqxdgdesktopportal.so");
    if (!QFileInfo::exists(plugin)) return false;
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") || !portalHasFileChooser()) return false;
    qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
    return true;
}

QTranslator* installStandardTranslations(QCoreApplication& app) {
    auto* qt = new QTranslator(&app);
    if (!qt->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return nullptr;
    }
    QCoreApplication::installTranslator(qt);
    return qt;
}

}  // namespace platform
