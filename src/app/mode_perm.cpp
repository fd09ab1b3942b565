#include <QSaveFile>

#include "app/modes.h"
#include "platform/backends.h"

namespace app {

int runPermissionReport(const QString& file) {
    const QString line = QStringLiteral("画面収録=") + (platform::screenCaptureAllowed() ? "OK" : "なし") +
                         QStringLiteral(" アクセシビリティ=") + (platform::accessibilityAllowed() ? "OK" : "なし") + "\n";
    // Written to a temporary file and moved into place; a failure is not reported.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(line.toUtf8());
        out.commit();
    }
    return 0;
}

}  // namespace app
