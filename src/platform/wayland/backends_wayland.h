#pragma once
// The backends of a Wayland session, each desktop through its best path.
#include <QString>

namespace platform::wayland {

// Needs a QGuiApplication on the wayland platform. False, with `why`, only
// when the session itself cannot be used; a desktop that offers no way to
// the screen still starts, and its capture service says what is missing.
bool installBackends(QString* why);

// What --perm and --probe report: the path each service takes.
struct Paths {
    QString desktop;
    QString stills;   // empty: none
    QString stream;   // what recording and scroll capture read; empty: none
    QString keys;
    QString clipboard;
    QString consent;  // the desktop's consent to our stills, where it keeps one
    QString framesConsent;  // the same for recordings, where the cast keeps it
    QString missing;  // what the desktop lacks, when stills is empty
};
Paths choosePaths();
// Whether the desktop takes scrolling posted by us (--perm).
bool postedScrollingAvailable();

}  // namespace platform::wayland
