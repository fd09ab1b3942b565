#include "platform/wayland/portal_screenshot.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QImageReader>
#include <QUrl>
#include <deque>

#include "platform/queues.h"
#include "platform/wayland/portal_request.h"

namespace platform::wayland {
namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
// Long enough for a person to answer the one consent dialog.
constexpr int kResponseTimeoutMs = 120000;

}  // namespace

bool PortalScreenshot::available() { return portalVersion(kInterface) > 0; }

std::optional<bool> PortalScreenshot::consent() {
    const QString store = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
    QDBusMessage m = QDBusMessage::createMethodCall(store, QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"), store,
                                                    QStringLiteral("Lookup"));
    m << QStringLiteral("screenshot") << QStringLiteral("screenshot");
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return std::nullopt;
    // a{sas}: programs outside a sandbox are the empty application id.
    QMap<QString, QStringList> permissions;
    r.arguments().first().value<QDBusArgument>() >> permissions;
    const auto it = permissions.constFind(QString());
    if (it == permissions.constEnd() || it->isEmpty()) return std::nullopt;
    return it->first() == QLatin1String("yes");
}

namespace {

using Done = std::function<void(std::optional<QImage>, QString)>;

// One request at a time: KDE's portal names its files by the second, so a
// second still within the same second would overwrite the first, or lose
// its file to the first one's removal. Main thread only.
std::deque<Done>& waiting() {
    static std::deque<Done> q;
    return q;
}

void takeNext();

void finish(const Done& done, std::optional<QImage> picture, const QString& why) {
    waiting().pop_front();
    if (!waiting().empty()) takeNext();
    done(std::move(picture), why);
}

void takeNext() {
    QVariantMap options{{QStringLiteral("interactive"), false}};
    callPortalRequest(kInterface, QStringLiteral("Screenshot"), {QString()}, options, kResponseTimeoutMs, [](PortalResponse r) {
        const Done done = waiting().front();
        if (r.code != 0) {
            finish(done, std::nullopt, portalFailureText(r, QStringLiteral("screenshot portal")));
            return;
        }
        const QUrl uri(r.results.value(QStringLiteral("uri")).toString());
        if (!uri.isLocalFile()) {
            finish(done, std::nullopt, QStringLiteral("screenshot portal: no local file in its answer (\"%1\")").arg(uri.toString()));
            return;
        }
        // Decoding a full desktop takes tens of milliseconds: off the main thread.
        runInBackground(QueuePriority::userInitiated, [path = uri.toLocalFile(), done] {
            QImageReader reader(path);
            reader.setAutoTransform(false);
            // Opaque either way; the premultiplied form is what every capture gives.
            QImage picture = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QString why = picture.isNull()
                                    ? QStringLiteral("screenshot portal: cannot read %1: %2").arg(path, reader.errorString())
                                    : QString();
            QFile::remove(path);
            onMain([done, picture, why] {
                if (picture.isNull()) finish(done, std::nullopt, why);
                else finish(done, picture, QString());
            });
        });
    });
}

}  // namespace

void PortalScreenshot::take(Done done) {
    if (!onMainThread()) {
        onMain([done = std::move(done)]() mutable { take(std::move(done)); });
        return;
    }
    waiting().push_back(std::move(done));
    if (waiting().size() == 1) takeNext();
}

}  // namespace platform::wayland
