#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tray application.
# Without a display it starts a private Xvfb with openbox and says where.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/install-deps.sh"
"$here/build.sh" --target kirune-shot
bin="${BUILD_DIR:-$here/../build}/src/app/kirune-shot"
if [ -z "${DISPLAY:-}" ]; then
  . "$here/xdisplay.sh"
  start_display
  # A tray on the private display, so the tray icon and its menu can be seen.
  trayer --edge top --align right --widthtype request --height 28 --transparent false --tint 0x282830 >/dev/null 2>&1 &
  TRAY_PID=$!
  trap 'kill $TRAY_PID 2>/dev/null; stop_display' EXIT
  echo "No display found: started a private Xvfb on DISPLAY=$DISPLAY (screenshot: ffmpeg -f x11grab -video_size 1920x1080 -i $DISPLAY -frames:v 1 shot.png)"
fi
"$bin" "$@"
