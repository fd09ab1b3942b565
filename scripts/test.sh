#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the whole suite
# on a private Xvfb (1920x1080x24) with openbox, stopped at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/install-deps.sh"
"$here/build.sh"
build="${BUILD_DIR:-$here/../build}"
. "$here/xdisplay.sh"
start_display
trap stop_display EXIT
echo "Test display: DISPLAY=$DISPLAY"
export QT_QPA_PLATFORM=xcb
# A session bus for the tests that talk D-Bus; ended with the suite.
eval "$(dbus-launch --sh-syntax)"
trap 'stop_display; kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true' EXIT
cd "$build"
# Computations first, side by side; then the tests that drive the display,
# one at a time on a quiet machine, so that load cannot starve their input.
status=0
ctest --output-on-failure -j"$(nproc)" --timeout 600 -LE x11 "$@" || status=$?
ctest --output-on-failure --timeout 600 -L x11 "$@" || status=$?
exit $status
