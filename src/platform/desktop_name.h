#pragma once
// Which desktop we run on, in the words our texts use for it.
#include <QString>
#include <optional>

namespace platform {

// The desktop's own name ("GNOME", "KDE") for the desktops whose
// screenshot shortcuts and settings we know, from XDG_CURRENT_DESKTOP's
// colon-separated list; none for any other.
std::optional<QString> desktopName(const QString& currentDesktop);
std::optional<QString> desktopName();

// "GNOME 標準", "KDE 標準", else "デスクトップ標準": what the desktop's own
// screenshot keys are called in our switch, its tool tip and our question.
QString desktopStandard(const std::optional<QString>& name);
QString desktopStandard();

// The permission alert's text when the screen cannot be read. X11 has no
// per-application grant: where the desktop offers a session that allows
// capture (its X11 session at the login screen), the text names it.
QString screenCaptureRefused(const std::optional<QString>& name);

}  // namespace platform
