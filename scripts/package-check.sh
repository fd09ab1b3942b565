#!/usr/bin/env bash
# Builds the Debian package, installs it with apt, starts the installed
# application on a private display, and removes the package again.
# Changes the machine's installed packages: run it on a test machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/kirune-shot_*.deb | head -1)
echo "Package: $deb"
dpkg-deb -f "$deb" Depends
sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >/dev/null
trap '$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y kirune-shot >/dev/null 2>&1 || true' EXIT
out=$(mktemp -d)
/usr/bin/kirune-shot --selftest "$out" | tail -1
. "$root/scripts/xdisplay.sh"
start_display
home=$(mktemp -d)
HOME=$home XDG_CONFIG_HOME=$home/.config /usr/bin/kirune-shot &
app=$!
for _ in $(seq 30); do
  kill -0 $app 2>/dev/null || break
  sleep 0.1
done
kill -0 $app 2>/dev/null && echo "installed application running (pid $app)" || { echo "installed application exited" >&2; exit 1; }
kill $app; wait $app 2>/dev/null || true
stop_display
$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y kirune-shot >/dev/null
trap - EXIT
for f in /usr/bin/kirune-shot /usr/share/applications/kirune-shot.desktop /usr/share/icons/hicolor/16x16/apps/kirune-shot.png; do
  [ ! -e "$f" ] || { echo "left behind after removal: $f" >&2; exit 1; }
done
echo "package installed, started and removed cleanly"
