#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the whole suite
# on a private Xvfb (1920x1080x24) with openbox, stopped at the end.
# Then the computation tests (and the display tests marked SANITIZE) again,
# built in a second tree with AddressSanitizer and UndefinedBehaviorSanitizer
# (SANITIZE_BUILD_DIR, default: the build folder's name + "-asan"); any
# report fails the run. KIRUNE_NO_SANITIZE=1 skips that for quick local runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/install-deps.sh"
"$here/build.sh"
build=$(cd "${BUILD_DIR:-$here/../build}" && pwd)
sanitize=$([ "${KIRUNE_NO_SANITIZE:-}" = 1 ] && echo no || echo yes)
asan="${SANITIZE_BUILD_DIR:-$build-asan}"
if [ "$sanitize" = yes ]; then
  BUILD_DIR="$asan" BUILD_TYPE=Sanitize CMAKE_ARGS="-DKIRUNE_SANITIZE=ON ${CMAKE_ARGS:-}" "$here/build.sh"
fi
. "$here/xdisplay.sh"
start_display
trap stop_display EXIT
echo "Test display: DISPLAY=$DISPLAY"
export QT_QPA_PLATFORM=xcb
# A session bus for the tests that talk D-Bus; ended with the suite.
eval "$(dbus-launch --sh-syntax)"
trap 'stop_display; kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true' EXIT
# Computations first, side by side; then the tests that drive the display,
# one at a time on a quiet machine, so that load cannot starve their input.
run_suite() {
  local status=0
  (cd "$1" && ctest --output-on-failure -j"$(nproc)" --timeout 600 -LE x11 "${@:2}") || status=$?
  (cd "$1" && ctest --output-on-failure --timeout 600 -L x11 "${@:2}") || status=$?
  return $status
}
status=0
run_suite "$build" "$@" || status=$?
if [ "$sanitize" = yes ]; then
  echo "The same under AddressSanitizer and UndefinedBehaviorSanitizer ($asan)"
  supp="$here/../tests/sanitizer"
  # Leaks are reported (tests/sanitizer/lsan.supp lists the libraries' own).
  # A size that cannot be allocated gives null, as the C library does: the
  # editor's render refuses such sizes and its tests ask for one.
  export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
  run_suite "$asan" "$@" || status=$?
fi
exit $status
