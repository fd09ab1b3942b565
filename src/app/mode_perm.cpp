#include <QCoreApplication>
#include <memory>

#include "app/modes.h"
#include "platform/backends.h"
#include "platform/file_write.h"

namespace app {

int runPermissionReport(const QString& file) {
    // The desktop's portals answer on the session bus, which wants an application object.
    static int argc = 1;
    static char name[] = "kirune-shot";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    QString line = QStringLiteral("画面収録=") + (platform::screenCaptureAllowed() ? "OK" : "なし") +
                         QStringLiteral(" アクセシビリティ=") + (platform::accessibilityAllowed() ? "OK" : "なし") + "\n";
    // On Wayland the grant is the desktop's: say which way each service goes.
    if (const QString path = platform::screenCapturePath(); !path.isEmpty()) line += path + "\n";
    // A failure to write is not reported; the writer never replaces a
    // device or leaves part of the line under the name.
    platform::writeFileAtomically(file, line.toUtf8());
    return 0;
}

}  // namespace app
