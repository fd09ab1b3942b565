#pragma once
// One call to a desktop portal method that answers through a Request object.
// The Response is matched to our own request path (our unique name and a
// fresh handle_token), subscribed before the call and taken only from the
// portal's own connection; a Response sent by anyone else is ignored.
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

namespace platform::wayland {

inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

struct PortalResponse {
    // The portal's own code: 0 done, 1 cancelled by the user (or consent
    // refused), 2 ended otherwise. -1 when no Response came (`error` says why).
    int code = -1;
    QVariantMap results;
    QString error;
};

// Calls `interface`.`method`(args..., options + handle_token) on the portal.
// `done` runs once, on the main thread: with the Response, or with an error
// when the call fails or no Response arrives within `responseTimeoutMs`
// (then the Request is closed, so a late dialog goes away).
void callPortalRequest(const QString& interface, const QString& method, const QVariantList& args,
                       QVariantMap options, int responseTimeoutMs, std::function<void(PortalResponse)> done);

// The caller runs on the application's main thread (where our bus objects live).
bool onMainThread();

// A fresh token for handle_token or session_handle_token: unique in this process.
QString portalToken();
// The object path the portal gives a request or session with `token` of ours.
QString portalObjectPath(const QString& kind, const QString& token);

// The "version" property of a portal interface, read with a bounded wait; 0
// when the interface is not offered (or the portal does not answer).
uint portalVersion(const QString& interface, int timeoutMs = 5000);
// A numeric D-Bus property of any service, read with a bounded wait; 0 when none.
uint busPropertyUInt(const QString& service, const QString& path, const QString& interface, const QString& property,
                     int timeoutMs = 5000);
// A handle in a portal's results: an object path, or a string on older portals.
QString portalHandle(const QVariant& v);

// Text for a Response that was no success, in the user's language.
QString portalFailureText(const PortalResponse& r, const QString& what);

}  // namespace platform::wayland
