#!/bin/bash
# wayland-session.sh: a private headless Wayland desktop for tests, as root, without a seat,
# logind or a systemd user session (Debian 12).
#
#   wayland-session.sh start [sway|gnome|kde]   start compositor, D-Bus, PipeWire, WirePlumber, portals;
#                                       print the environment to use (default: sway)
#   wayland-session.sh env                      print that environment again
#   wayland-session.sh stop                     stop everything this script started (by PID / session id)
#
# Settings (environment): SESSION_DIR (default ${TMPDIR:-/tmp}/wayland-test-session), SESSION_N (the n in
# WAYLAND_DISPLAY=wl-test-<n>, default 5), SESSION_OWNER (a process id: the session stops when that
# process ends, so a test that crashes leaves no desktop behind).
# Everything lives under SESSION_DIR: rt/ (XDG_RUNTIME_DIR, 0700), home/, logs/, portals/.
# No X display is used (Xwayland is off in all three).
set -u
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SESSION_DIR=${SESSION_DIR:-${TMPDIR:-/tmp}/wayland-test-session}
N=${SESSION_N:-5}
RT=$SESSION_DIR/rt
LOG=$SESSION_DIR/logs
SOCK=wl-test-$N
# A restore token the script writes into the permission store, so ScreenCast Start needs no dialog
# (x-d-p 1.16 insists on a UUID).
TOKEN=c1c1c1c1-0000-4000-8000-000000000001

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
die() { echo "wayland-session.sh: $*" >&2; exit 1; }

wait_for() {  # wait_for SECONDS DESCRIPTION COMMAND...
    local limit=$1 what=$2; shift 2
    local end=$(( $(now_ms) + limit * 1000 ))
    until "$@" >/dev/null 2>&1; do
        [ "$(now_ms)" -gt "$end" ] && { echo "wayland-session.sh: timed out waiting for $what" >&2; return 1; }
        sleep 0.02
    done
}
has_name() { gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
                 -m org.freedesktop.DBus.NameHasOwner "$1" | grep -q true; }

print_env() {
    cat "$SESSION_DIR/env"
}

write_env() {  # the variables every process of the session gets (and tests should use)
    local kind=$1
    {
        echo "export XDG_RUNTIME_DIR=$RT"
        echo "export WAYLAND_DISPLAY=$SOCK"
        echo "export DBUS_SESSION_BUS_ADDRESS=unix:path=$RT/bus"
        echo "export XDG_SESSION_TYPE=wayland"
        echo "export QT_QPA_PLATFORM=wayland"
        echo "export HOME=$SESSION_DIR/home"
        echo "export XDG_CONFIG_HOME=$SESSION_DIR/home/.config"
        echo "export XDG_DATA_HOME=$SESSION_DIR/home/.local/share"
        echo "export XDG_CACHE_HOME=$SESSION_DIR/home/.cache"
        echo "export XDG_DESKTOP_PORTAL_DIR=$SESSION_DIR/portals"
        echo "export NO_AT_BRIDGE=1 GTK_A11Y=none"
        echo "export PORTAL_SCREENCAST_RESTORE_TOKEN=$TOKEN"
        echo "unset DISPLAY"
        case $kind in
            sway)  echo "export XDG_CURRENT_DESKTOP=sway"
                   echo "export SWAYSOCK=$RT/sway-ipc.sock" ;;
            gnome) echo "export XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=memory"
                   echo "export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$RT/system_bus" ;;
            kde)   echo "export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5"
                   echo "export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$RT/system_bus" ;;
        esac
    } > "$SESSION_DIR/env"
}

# Escape through org.gnome.Mutter.RemoteDesktop; its session lives only as long as the
# connection that made it, hence one process for all the calls.
leave_overview() {
    /usr/bin/python3 - <<'PY'
import time, gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
RD = "org.gnome.Mutter.RemoteDesktop"
def call(path, iface, method, sig=None, args=None, reply=None):
    return bus.call_sync(RD, path, iface, method, GLib.Variant(sig, args) if sig else None,
                         GLib.VariantType(reply) if reply else None, 0, 5000, None)
s = call("/org/gnome/Mutter/RemoteDesktop", RD, "CreateSession", reply="(o)").unpack()[0]
call(s, RD + ".Session", "Start")
time.sleep(0.3)
for down in (True, False):
    call(s, RD + ".Session", "NotifyKeyboardKeysym", "(ub)", (0xff1b, down))
time.sleep(0.3)
call(s, RD + ".Session", "Stop")
PY
}

# ---- the session leader: runs under setsid, so every process it starts (and every service
# the private dbus-daemon activates) carries its session id; `stop` ends exactly those.
run() {
    local kind=$1
    . "$SESSION_DIR/env"
    cd "$SESSION_DIR"
    local t0; t0=$(now_ms)
    mark() { echo "$(( $(now_ms) - t0 )) ms $*" >> "$LOG/timeline"; }

    if [ "$kind" != sway ]; then  # gnome-shell (and KDE bits) want a system bus: a private one
        sed "s#@RT@#$RT#" > "$RT/system.conf" <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=@RT@/system_bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/><allow user="*"/></policy></busconfig>
EOF
        dbus-daemon --config-file="$RT/system.conf" --nofork > "$LOG/system-bus.log" 2>&1 &
    fi
    dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork > "$LOG/session-bus.log" 2>&1 &
    wait_for 5 "session bus" test -S "$RT/bus" || return 1
    mark dbus
    pipewire > "$LOG/pipewire.log" 2>&1 &
    wait_for 5 pipewire test -S "$RT/pipewire-0" || return 1
    wireplumber > "$LOG/wireplumber.log" 2>&1 &
    mark pipewire

    case $kind in
    sway)
        cat > "$SESSION_DIR/sway.conf" <<EOF
xwayland disable
output HEADLESS-1 mode 1920x1080@30Hz position 0 0 bg #336699 solid_color
default_border none
EOF
        # sway refuses to run as real root (it checks that setuid(0) fails); in a user namespace
        # without a mapping for uid 0 that check passes and files stay root's.
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
            unshare -U sway -c "$SESSION_DIR/sway.conf" > "$LOG/compositor.log" 2>&1 &
        # sway picks wayland-1 itself (it skips wayland-0); give it our name with a symlink
        wait_for 10 "sway socket" test -S "$RT/wayland-1" || return 1
        ln -sf wayland-1 "$RT/$SOCK"
        ln -sf "$(cd "$RT" && ls sway-ipc.*.sock | head -1)" "$RT/sway-ipc.sock"
        mkdir -p "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr"
        printf '[screencast]\noutput_name=HEADLESS-1\nmax_fps=30\nchooser_type=none\n' \
            > "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr/config"
        ;;
    gnome)
        gnome-shell --headless --wayland --no-x11 --wayland-display="$SOCK" \
            --virtual-monitor 1920x1080 > "$LOG/compositor.log" 2>&1 &
        wait_for 30 "gnome-shell" has_name org.gnome.Shell.Screenshot || return 1
        # GNOME starts in the overview, which takes the pointer: leave it with Escape, typed
        # through Mutter's own RemoteDesktop API (no portal, no dialog).
        leave_overview > /dev/null 2>&1
        ;;
    kde)
        # kwin_wayland carries file capability cap_sys_resource, which this container's bounding
        # set lacks (exec fails with EPERM): run a copy without file capabilities.
        mkdir -p "$SESSION_DIR/bin" "$HOME/Pictures"   # the KDE Screenshot portal saves there
        cp /usr/bin/kwin_wayland "$SESSION_DIR/bin/kwin_wayland"
        KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
            "$SESSION_DIR/bin/kwin_wayland" --virtual --width 1920 --height 1080 --socket "$SOCK" \
            --no-lockscreen > "$LOG/compositor.log" 2>&1 &
        wait_for 30 "kwin" has_name org.kde.KWin || return 1
        ;;
    esac
    wait_for 30 "compositor socket" test -S "$RT/$SOCK" || return 1
    mark compositor

    /usr/libexec/xdg-desktop-portal -v > "$LOG/xdg-desktop-portal.log" 2>&1 &
    local impl=org.freedesktop.impl.portal.desktop.$kind
    [ "$kind" = sway ] && impl=org.freedesktop.impl.portal.desktop.wlr
    wait_for 30 "xdg-desktop-portal" has_name org.freedesktop.portal.Desktop || return 1
    wait_for 30 "$impl" has_name "$impl" || return 1
    mark portals

    # Permissions a person would grant once: non-interactive screenshots (GNOME and KDE ask
    # through an Access dialog otherwise) and a ScreenCast restore token for the one monitor.
    local ps=org.freedesktop.impl.portal.PermissionStore
    gdbus call --session -d $ps -o /org/freedesktop/impl/portal/PermissionStore -m $ps.SetPermission \
        screenshot true screenshot '' "['yes']" > /dev/null
    case $kind in
    gnome) gdbus call --session -d $ps -o /org/freedesktop/impl/portal/PermissionStore -m $ps.Set \
        screencast true $TOKEN "{'': ['yes']}" \
        "<('GNOME', uint32 1, <(int64 0, int64 0, [(uint32 0, uint32 1, <'MetaVendor:MetaVirtualMonitor:0x00'>)])>)>" > /dev/null ;;
    kde) gdbus call --session -d $ps -o /org/freedesktop/impl/portal/PermissionStore -m $ps.Set \
        screencast true $TOKEN "{'': ['yes']}" \
        "<('KDE', uint32 1, <[byte 0,0,0,2,0,0,0,14,0,0x6f,0,0x75,0,0x74,0,0x70,0,0x75,0,0x74,0,0x73,0,0,0,9,0,0,0,0,1,0,0,0,10,0,0,0,0,6,0,0x30,0,0x78,0,0x30,0,0,0,14,0,0x77,0,0x69,0,0x6e,0,0x64,0,0x6f,0,0x77,0,0x73,0,0,0,11,0,0,0,0,0]>)>" > /dev/null ;;
    esac
    mark ready
    touch "$SESSION_DIR/ready"
    wait   # the leader lives as long as the session
}

start() {
    local kind=${1:-sway}
    case $kind in sway|gnome|kde) ;; *) die "unknown kind $kind (sway, gnome, kde)";; esac
    [ -e "$SESSION_DIR/leader.pid" ] && die "a session is running (wayland-session.sh stop first)"
    local t0; t0=$(now_ms)
    rm -rf "$RT" "$LOG" "$SESSION_DIR/home" "$SESSION_DIR/portals" "$SESSION_DIR/ready"
    mkdir -p "$RT" "$LOG" "$SESSION_DIR/home/.config" "$SESSION_DIR/home/.local/share" "$SESSION_DIR/portals"
    chmod 700 "$RT"
    # Only this desktop's portal backends: x-d-p 1.16 otherwise falls back to any installed
    # backend (kde for GlobalShortcuts, gnome for RemoteDesktop) and activates it on a foreign desktop.
    case $kind in
        # x-d-p 1.16 exports Screenshot only when some backend also offers Access: gtk does.
        sway)  cp /usr/share/xdg-desktop-portal/portals/{wlr,gtk}.portal "$SESSION_DIR/portals/" ;;
        gnome) cp /usr/share/xdg-desktop-portal/portals/{gnome,gtk,gnome-shell}.portal "$SESSION_DIR/portals/" ;;
        kde)   cp /usr/share/xdg-desktop-portal/portals/kde.portal "$SESSION_DIR/portals/" ;;
    esac
    write_env "$kind"
    echo "$kind" > "$SESSION_DIR/kind"
    setsid "$HERE/wayland-session.sh" _run "$kind" > "$LOG/leader.log" 2>&1 < /dev/null &
    echo $! > "$SESSION_DIR/leader.pid"
    if [ -n "${SESSION_OWNER:-}" ]; then
        # Outside the session's own id, or `stop` would end this watcher halfway.
        SESSION_DIR=$SESSION_DIR setsid bash -c 'while kill -0 "$1" 2>/dev/null && [ -e "$SESSION_DIR/leader.pid" ]; do
            sleep 0.5; done; "$2" stop' _ "$SESSION_OWNER" "$HERE/wayland-session.sh" > /dev/null 2>&1 < /dev/null &
    fi
    local end=$(( $(now_ms) + 60000 ))
    until [ -e "$SESSION_DIR/ready" ]; do
        if ! kill -0 "$(cat "$SESSION_DIR/leader.pid")" 2>/dev/null || [ "$(now_ms)" -gt "$end" ]; then
            echo "wayland-session.sh: start failed; see $LOG" >&2; cat "$LOG/leader.log" >&2; stop; return 1
        fi
        sleep 0.02
    done
    echo "# session $kind ready in $(( $(now_ms) - t0 )) ms (timeline: $LOG/timeline)" >&2
    print_env
}

stop() {
    local t0; t0=$(now_ms)
    [ -e "$SESSION_DIR/leader.pid" ] || { echo "wayland-session.sh: no session" >&2; return 0; }
    local sid; sid=$(cat "$SESSION_DIR/leader.pid")
    # every process whose session id is the leader's: what it started and what D-Bus activated
    # (zombies are left out: they have ended, and this container's init reaps them late)
    pids() { ps -eo pid=,sid=,stat= | awk -v s="$sid" '$2 == s && $3 !~ /^Z/ { print $1 }'; }
    local p
    p=$(pids); [ -n "$p" ] && kill $p 2>/dev/null
    for _ in $(seq 100); do [ -z "$(pids)" ] && break; sleep 0.05; done
    p=$(pids); [ -n "$p" ] && { echo "wayland-session.sh: SIGKILL $p" >&2; kill -9 $p 2>/dev/null; }
    rm -f "$SESSION_DIR/leader.pid" "$SESSION_DIR/ready"
    rm -rf "$RT"
    echo "# session stopped in $(( $(now_ms) - t0 )) ms" >&2
}

case ${1:-} in
    start) shift; start "$@" ;;
    stop) stop ;;
    env) print_env ;;
    _run) run "$2" ;;
    *) echo "usage: wayland-session.sh start [sway|gnome|kde] | env | stop" >&2; exit 2 ;;
esac
