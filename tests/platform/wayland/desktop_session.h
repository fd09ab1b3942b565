#pragma once
// A private headless Wayland desktop (scripts/wayland-session.sh) for this
// test process: started once, its environment (the session bus above all)
// put into ours before anything connects, stopped at exit.
#include <QString>

namespace testsupport {

// Empty when the desktop `kind` ("gnome", "sway", "kde") runs; else why it
// cannot start here (for GTEST_SKIP). The first call decides for the process.
QString startDesktop(const QString& kind);
// The folder the session lives in (its home is SESSION_DIR/home).
QString desktopDir();

}  // namespace testsupport
