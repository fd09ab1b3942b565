#!/bin/bash
# A private headless Wayland desktop for the tests (as root, without a seat, logind or a
# systemd user session, Debian 12).
#
#   wayland-session.sh start [sway|gnome|kde] start it and print the environment a test process needs
#   wayland-session.sh env                  print that environment again
#   wayland-session.sh stop                 stop everything it started
#
# SESSION_DIR (default ${TMPDIR:-/tmp}/kirune-wayland-session) holds rt/ (XDG_RUNTIME_DIR), home/,
# logs/ and portals/; SESSION_N names the socket wl-test-<n> (default 5). SESSION_BARE=1 starts the
# compositor alone (sway): no session bus, PipeWire or portals, for tests of the compositor's own
# protocols. SESSION_OWNER=<pid>: the session ends by itself once that process is gone. SESSION_POINTER names the tests' wl_pointer: on sway it holds a pointer on the seat for
# the session's life (a seat without one offers clients no pointer, and loses a new device's first
# events). No X display is used.
set -u
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SESSION_DIR=${SESSION_DIR:-${TMPDIR:-/tmp}/kirune-wayland-session}
N=${SESSION_N:-5}
BARE=${SESSION_BARE:-0}
RT=$SESSION_DIR/rt
LOG=$SESSION_DIR/logs
SOCK=wl-test-$N
# A ScreenCast restore token seeded into GNOME's permission store (x-d-p 1.16 wants a UUID), so
# the first ScreenCast needs no dialog, as after a person's one consent.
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

write_env() {
    local kind=$1
    {
        echo "export XDG_RUNTIME_DIR=$RT"
        echo "export WAYLAND_DISPLAY=$SOCK"
        [ "$BARE" = 1 ] || echo "export DBUS_SESSION_BUS_ADDRESS=unix:path=$RT/bus"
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

# GNOME starts in the overview, which takes the pointer: leave it with Escape, typed through
# Mutter's own RemoteDesktop interface (no portal, no dialog).
gnome_escape() {
    local rd=org.gnome.Mutter.RemoteDesktop s
    s=$(gdbus call --session -d $rd -o /org/gnome/Mutter/RemoteDesktop -m $rd.CreateSession) || return 1
    s=$(echo "$s" | sed -n "s/^(objectpath '\(.*\)',)$/\1/p")
    gdbus call --session -d $rd -o "$s" -m $rd.Session.Start > /dev/null || return 1
    sleep 0.3
    gdbus call --session -d $rd -o "$s" -m $rd.Session.NotifyKeyboardKeysym 0xff1b true > /dev/null
    gdbus call --session -d $rd -o "$s" -m $rd.Session.NotifyKeyboardKeysym 0xff1b false > /dev/null
    sleep 0.3
    gdbus call --session -d $rd -o "$s" -m $rd.Session.Stop > /dev/null 2>&1 || true
}

# The session leader: it runs under setsid, so every process it starts (and every service the
# private dbus-daemon activates) carries its session id; `stop` ends exactly those.
run() {
    local kind=$1
    . "$SESSION_DIR/env"
    cd "$SESSION_DIR"
    if [ "$kind" != sway ]; then  # gnome-shell and KDE's pieces want a system bus: a private one
        sed "s#@RT@#$RT#" > "$RT/system.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=@RT@/system_bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/><allow user="*"/></policy></busconfig>
CONF
        dbus-daemon --config-file="$RT/system.conf" --nofork > "$LOG/system-bus.log" 2>&1 &
    fi
    if [ "$BARE" != 1 ]; then
        dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork > "$LOG/session-bus.log" 2>&1 &
        wait_for 5 "session bus" test -S "$RT/bus" || return 1
        pipewire > "$LOG/pipewire.log" 2>&1 &
        wait_for 5 pipewire test -S "$RT/pipewire-0" || return 1
        wireplumber > "$LOG/wireplumber.log" 2>&1 &
    fi

    case $kind in
    sway)
        cat > "$SESSION_DIR/sway.conf" <<CONF
xwayland disable
output HEADLESS-1 mode 1920x1080@30Hz position 0 0 bg #336699 solid_color
default_border none
CONF
        # sway refuses to run as real root (it checks that setuid(0) fails); in a user namespace
        # without a mapping for uid 0 that check passes and files stay root's.
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
            unshare -U sway -c "$SESSION_DIR/sway.conf" > "$LOG/compositor.log" 2>&1 &
        # sway names its socket itself (wayland-1 in a fresh runtime folder): link ours to it
        wait_for 10 "sway socket" test -S "$RT/wayland-1" || return 1
        ln -sf wayland-1 "$RT/$SOCK"
        # sway opens its IPC socket where SWAYSOCK (set above) says
        wait_for 10 "sway IPC socket" test -S "$SWAYSOCK" || return 1
        mkdir -p "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr"
        if [ -n "${SESSION_POINTER:-}" ]; then
            "$SESSION_POINTER" hold > "$LOG/pointer.log" 2>&1 &
            wait_for 10 "the held pointer" sh -c "swaymsg -t get_inputs | grep -q '\"type\": \"pointer\"'" || return 1
        fi
        printf '[screencast]\noutput_name=HEADLESS-1\nmax_fps=30\nchooser_type=none\n' \
            > "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr/config"
        ;;
    gnome)
        gnome-shell --headless --wayland --no-x11 --wayland-display="$SOCK" \
            --virtual-monitor 1920x1080 > "$LOG/compositor.log" 2>&1 &
        wait_for 30 "gnome-shell" has_name org.gnome.Shell.Screenshot || return 1
        gnome_escape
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

    if [ "$BARE" != 1 ]; then
        /usr/libexec/xdg-desktop-portal > "$LOG/xdg-desktop-portal.log" 2>&1 &
        local impl=org.freedesktop.impl.portal.desktop.$kind
        [ "$kind" = sway ] && impl=org.freedesktop.impl.portal.desktop.wlr
        wait_for 30 "xdg-desktop-portal" has_name org.freedesktop.portal.Desktop || return 1
        wait_for 30 "$impl" has_name "$impl" || return 1
        # What a person grants once: screenshots without a dialog, and on GNOME a ScreenCast
        # restore token for the one monitor.
        local ps=org.freedesktop.impl.portal.PermissionStore
        gdbus call --session -d $ps -o /org/freedesktop/impl/portal/PermissionStore -m $ps.SetPermission \
            screenshot true screenshot '' "['yes']" > /dev/null
        [ "$kind" = gnome ] && gdbus call --session -d $ps -o /org/freedesktop/impl/portal/PermissionStore \
            -m $ps.Set screencast true $TOKEN "{'': ['yes']}" \
            "<('GNOME', uint32 1, <(int64 0, int64 0, [(uint32 0, uint32 1, <'MetaVendor:MetaVirtualMonitor:0x00'>)])>)>" > /dev/null
        [ "$kind" = kde ] && gdbus call --session -d $ps -o /org/freedesktop/impl/portal/PermissionStore \
            -m $ps.Set screencast true $TOKEN "{'': ['yes']}" \
            "<('KDE', uint32 1, <[byte 0,0,0,2,0,0,0,14,0,0x6f,0,0x75,0,0x74,0,0x70,0,0x75,0,0x74,0,0x73,0,0,0,9,0,0,0,0,1,0,0,0,10,0,0,0,0,6,0,0x30,0,0x78,0,0x30,0,0,0,14,0,0x77,0,0x69,0,0x6e,0,0x64,0,0x6f,0,0x77,0,0x73,0,0,0,11,0,0,0,0,0]>)>" > /dev/null
    fi
    touch "$SESSION_DIR/ready"
    if [ -n "${SESSION_OWNER:-}" ]; then
        # A test program that dies without stopping its desktop takes the desktop with it.
        while kill -0 "$SESSION_OWNER" 2>/dev/null; do sleep 0.5; done
        kill $(jobs -p) 2>/dev/null
        wait
        rm -rf "$SESSION_DIR"
    else
        wait   # the leader lives as long as the session
    fi
}

start() {
    local kind=${1:-sway}
    case $kind in sway|gnome|kde) ;; *) die "unknown kind $kind (sway, gnome, kde)";; esac
    [ "$kind" != sway ] && BARE=0  # GNOME's shell and KWin live on the session bus
    [ -e "$SESSION_DIR/leader.pid" ] && die "a session is running (wayland-session.sh stop first)"
    local t0; t0=$(now_ms)
    rm -rf "$RT" "$LOG" "$SESSION_DIR/home" "$SESSION_DIR/portals" "$SESSION_DIR/ready"
    mkdir -p "$RT" "$LOG" "$SESSION_DIR/home/.config" "$SESSION_DIR/home/.local/share" "$SESSION_DIR/portals"
    chmod 700 "$RT"
    # Only this desktop's portal backends: x-d-p 1.16 otherwise activates any installed one. It
    # exports Screenshot only when some backend also offers Access: gtk does.
    case $kind in
        sway)  cp /usr/share/xdg-desktop-portal/portals/{wlr,gtk}.portal "$SESSION_DIR/portals/" 2>/dev/null ;;
        gnome) cp /usr/share/xdg-desktop-portal/portals/{gnome,gtk,gnome-shell}.portal "$SESSION_DIR/portals/" 2>/dev/null ;;
        kde)   cp /usr/share/xdg-desktop-portal/portals/kde.portal "$SESSION_DIR/portals/" 2>/dev/null ;;
    esac
    write_env "$kind"
    SESSION_BARE=$BARE SESSION_POINTER=${SESSION_POINTER:-} SESSION_OWNER=${SESSION_OWNER:-} setsid "$HERE/wayland-session.sh" _run "$kind" > "$LOG/leader.log" 2>&1 < /dev/null &
    echo $! > "$SESSION_DIR/leader.pid"
    local end=$(( $(now_ms) + 60000 ))
    until [ -e "$SESSION_DIR/ready" ]; do
        if ! kill -0 "$(cat "$SESSION_DIR/leader.pid")" 2>/dev/null || [ "$(now_ms)" -gt "$end" ]; then
            echo "wayland-session.sh: start failed; see $LOG" >&2
            cat "$LOG/leader.log" "$LOG/compositor.log" >&2 2>/dev/null
            stop; return 1
        fi
        sleep 0.02
    done
    echo "# session $kind ready in $(( $(now_ms) - t0 )) ms" >&2
    cat "$SESSION_DIR/env"
}

stop() {
    [ -e "$SESSION_DIR/leader.pid" ] || { echo "wayland-session.sh: no session" >&2; return 0; }
    local sid; sid=$(cat "$SESSION_DIR/leader.pid")
    # every live process whose session id is the leader's: what it started and what D-Bus activated
    pids() { ps -eo pid=,sid=,stat= | awk -v s="$sid" '$2 == s && $3 !~ /^Z/ { print $1 }'; }
    local p
    p=$(pids); [ -n "$p" ] && kill $p 2>/dev/null
    for _ in $(seq 100); do [ -z "$(pids)" ] && break; sleep 0.05; done
    p=$(pids); [ -n "$p" ] && { echo "wayland-session.sh: SIGKILL $p" >&2; kill -9 $p 2>/dev/null; }
    rm -f "$SESSION_DIR/leader.pid" "$SESSION_DIR/ready"
    rm -rf "$RT"
}

case ${1:-} in
    start) shift; start "$@" ;;
    stop) stop ;;
    env) cat "$SESSION_DIR/env" ;;
    _run) run "$2" ;;
    *) echo "usage: wayland-session.sh start [sway|gnome|kde] | env | stop" >&2; exit 2 ;;
esac
