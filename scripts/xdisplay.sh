# Sourced by run.sh and test.sh: a private Xvfb with a window manager.
# start_display sets DISPLAY, XVFB_PID and WM_PID; stop_display ends both by pid.

free_display() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  echo "$n"
}

wait_for() { # seconds, command...
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

start_display() {
  local n; n=$(free_display)
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -br \
    +extension Composite +extension RANDR +extension XTEST +extension XInputExtension \
    +extension MIT-SHM >"${XLOG:-/dev/null}" 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  if ! wait_for 30 xdpyinfo; then
    echo "Xvfb did not start on $DISPLAY" >&2
    return 1
  fi
  openbox --sm-disable >/dev/null 2>&1 &
  WM_PID=$!
  wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || true
}

stop_display() {
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && wait "$XVFB_PID" 2>/dev/null || true
}
