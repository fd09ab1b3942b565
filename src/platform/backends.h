#pragma once
// The one place that picks the platform's backends.
#include <QString>
#include <memory>

namespace platform {

class SettingsStore;

// Whether the session's screen is a Wayland compositor's.
bool waylandSession();

// Makes the next QGuiApplication use the desktop's own window system (X11 or Wayland),
// for modes that must capture the real screen whatever the environment says.
void selectDesktopPlatform();

// Whether the window system the next QGuiApplication opens answers; false
// with `why` set when it would not (Qt ends the process where it cannot
// connect). Platforms other than X11 are left to Qt.
bool desktopReachable(QString* why);

// Installs the desktop's real backends (X11 or Wayland). Needs a
// QGuiApplication on the xcb or wayland platform; returns false with `why`
// set when there is none.
bool installDesktopBackends(QString* why);

// The backends that need no display, for drawing our panels into a picture
// (the --render mode): Qt's own screens and clipboard, panels drawn as over
// a compositing desktop, `settings` as the store, the desktop's key
// preferences and the launch-at-login entry under `configDir`.
void installPictureBackends(std::shared_ptr<SettingsStore> settings, const QString& configDir);

// Permission answers that need no application object (the --perm mode).
bool screenCaptureAllowed();
bool accessibilityAllowed();
// On Wayland, the desktop and the path each service takes; empty on X11.
QString screenCapturePath();

}  // namespace platform
