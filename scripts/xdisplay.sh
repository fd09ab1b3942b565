# Sourced by run.sh and test.sh: a private Xvfb with a window manager.
# start_display sets DISPLAY, XVFB_PID and WM_PID; stop_display ends both by pid.
# XVFB_SCREEN (default 1920x1080x24) sizes the screen, e.g. 3840x2160x24 for 4K figures.

wait_for() { # seconds, command...
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

start_display() {
  # The server picks a free display number itself and writes it to fd 3 once
  # it accepts connections: no guessing from lock files, and no chance of
  # talking to another suite's server that took the same number.
  local number; number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1920x1080x24}" -nolisten tcp -br \
    +extension Composite +extension RANDR +extension XTEST +extension XInputExtension \
    +extension MIT-SHM 3>"$number" >"${XLOG:-/dev/null}" 2>&1 &
  XVFB_PID=$!
  if ! wait_for 30 sh -c "grep -qx '[0-9][0-9]*' '$number' || ! kill -0 $XVFB_PID"; then
    echo "Xvfb did not start" >&2
    rm -f "$number"
    return 1
  fi
  local n; n=$(head -n 1 "$number")
  rm -f "$number"
  if ! grep -qx '[0-9][0-9]*' <<<"$n"; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
  openbox --sm-disable >/dev/null 2>&1 &
  WM_PID=$!
  wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || true
}

stop_display() {
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && wait "$XVFB_PID" 2>/dev/null || true
}
