#pragma once
// The one place that picks the platform's backends.
#include <QString>

namespace platform {

// Installs the desktop's real backends (X11). Needs a QGuiApplication on
// the xcb platform; returns false with `why` set when there is none.
bool installDesktopBackends(QString* why);

// Permission answers that need no application object (the --perm mode).
bool screenCaptureAllowed();
bool accessibilityAllowed();

}  // namespace platform
