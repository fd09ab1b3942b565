#include "platform/wayland/portal_screenshot.h"

#include <QFile>
#include <QImageReader>
#include <QUrl>

#include "platform/queues.h"
#include "platform/wayland/portal_request.h"

namespace platform::wayland {
namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
// Long enough for a person to answer the one consent dialog.
constexpr int kResponseTimeoutMs = 120000;

}  // namespace

bool PortalScreenshot::available() { return portalVersion(kInterface) > 0; }

void PortalScreenshot::take(std::function<void(std::optional<QImage>, QString)> done) {
    QVariantMap options{{QStringLiteral("interactive"), false}};
    callPortalRequest(kInterface, QStringLiteral("Screenshot"), {QString()}, options, kResponseTimeoutMs,
                      [done = std::move(done)](PortalResponse r) {
        if (r.code != 0) {
            done(std::nullopt, portalFailureText(r, QStringLiteral("screenshot portal")));
            return;
        }
        const QUrl uri(r.results.value(QStringLiteral("uri")).toString());
        if (!uri.isLocalFile()) {
            done(std::nullopt, QStringLiteral("screenshot portal: no local file in its answer (\"%1\")").arg(uri.toString()));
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
                if (picture.isNull()) done(std::nullopt, why);
                else done(picture, QString());
            });
        });
    });
}

}  // namespace platform::wayland
