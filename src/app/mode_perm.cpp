#include "app/modes.h"
#include "platform/backends.h"
#include "platform/file_write.h"

namespace app {

int runPermissionReport(const QString& file) {
    const QString line = QStringLiteral("画面収録=") + (platform::screenCaptureAllowed() ? "OK" : "なし") +
                         QStringLiteral(" アクセシビリティ=") + (platform::accessibilityAllowed() ? "OK" : "なし") + "\n";
    // A failure to write is not reported; the writer never replaces a
    // device or leaves part of the line under the name.
    platform::writeFileAtomically(file, line.toUtf8());
    return 0;
}

}  // namespace app
