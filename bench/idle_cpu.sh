#!/usr/bin/env bash
# Processor share of idle screens of the running application, measured from
# outside: the application itself (build/src/app/quillfern-pos, pinned to
# CORES) against the stand-in back office, on a private X display (Xvfb when
# installed, so painting and flushing to the display count; offscreen
# otherwise), with an empty Qt window (bench_idle_screens bare) beside it in
# the same run as the anchor. Once a screen has settled, utime+stime of
# /proc/<pid>/stat of both over WINDOW seconds. RUNS runs per screen; the median.
#   Screens: restaurant, retail (the sign-in screen in that skin); board (the
#   restaurant home on the table board of the sample shop; also the
#   live-tables requests in the window); retail-cart (the retail home on its
#   sale tab, cart empty).
#   The signed-in screens start from a stored session, as a till that was
#   left signed in does.
#   Usage: bench/idle_cpu.sh [SCREEN…]   (default: restaurant retail board retail-cart)
#   Env: WINDOW (20), RUNS (3), BUILD (build tree, default ../build beside this script),
#        CORES (taskset list, default 2-7; one core, e.g. 4, for a steadier figure),
#        XDISPLAY (an X display number to use, default the first free from 100),
#        PORT and PEER_PORT (loopback ports for the stand-in and the peer broadcast, default free ones)
#   Run: ninja -C build quillfern-pos quillfern-backoffice bench_idle_screens && bench/idle_cpu.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
window=${WINDOW:-20}
runs=${RUNS:-3}
cores=${CORES:-2-7}
screens=("$@")
[ ${#screens[@]} -gt 0 ] || screens=(restaurant retail board retail-cart)

tmp=$(mktemp -d)
server_pid=
xvfb_pid=
cleanup() {
    for p in $(jobs -p); do kill "$p" 2>/dev/null || true; done
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=${PORT:-$(free_port)}
peer=${PEER_PORT:-$(free_port)}
"$build/tools/quillfern-backoffice" --port "$port" >"$tmp/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

platform=offscreen
if command -v Xvfb >/dev/null; then
    for n in ${XDISPLAY:-$(seq 100 199)}; do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }
    done
    Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X${display#:}" ] && break
        sleep 0.1
    done
    platform=xcb
    export DISPLAY=$display
fi
echo "display: $platform; stand-in on 127.0.0.1:$port"

# A session token of the stand-in for an account.
token() {
    curl -s -X POST "http://127.0.0.1:$port/api/login" --data "email=$1&password=demo1234" |
        python3 -c 'import sys, json; print(json.load(sys.stdin)["data"]["token"])'
}

# The preference store a screen starts from.
prefs() {
    case "$1" in
    restaurant) echo '{"login_skin":"restaurant"}' ;;
    retail) echo '{"login_skin":"retail"}' ;;
    board)
        printf '{"auth_token":"%s","user_name":"Ravi Kumar","account_email":"restaurant@demo.test","user_role":"admin","restaurant_mode":1}' \
            "$(token restaurant@demo.test)"
        ;;
    retail-cart)
        printf '{"auth_token":"%s","user_name":"Anita Shah","account_email":"retail@demo.test","user_role":"admin","restaurant_mode":0}' \
            "$(token retail@demo.test)"
        ;;
    *) return 1 ;;
    esac
}

requests() { grep -c "$1" "$tmp/server.log" || true; }

# Waits until the screen is up: its first loads reached the stand-in, then 3 s for entrances
# (6 s for a signed-in home, past the receipt-font warm-up it runs 3 s after it shows).
settle() {
    local screen=$1 pid=$2 since=$3
    local what=
    case "$screen" in
    board) what='GET /api/res/live-tables' ;;
    retail-cart) what='GET /api/pos/data' ;;
    esac
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || return 1
        [ -z "$what" ] && break
        [ "$(requests "$what")" -gt "$since" ] && break
        sleep 0.1
    done
    if [ -n "$what" ]; then sleep 6; else sleep 3; fi
    kill -0 "$pid" 2>/dev/null
}

hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
share() { awk -v a="$1" -v b="$2" -v hz="$hz" -v w="$window" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / w }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for screen in "${screens[@]}"; do
    shares=()
    anchors=()
    asked=()
    for run in $(seq "$runs"); do
        home="$tmp/$screen-$run"
        support="$home/data/Quillfern-POS"
        mkdir -p "$home/config" "$support"
        prefs "$screen" >"$support/preferences.json" || {
            echo "unknown screen $screen" >&2
            exit 2
        }
        case "$screen" in
        board) since=$(requests 'GET /api/res/live-tables') ;;
        retail-cart) since=$(requests 'GET /api/pos/data') ;;
        *) since=0 ;;
        esac
        # The anchor first: the application's window opens over it. It is
        # killed, so its temporary folder goes with this script's.
        env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" TMPDIR="$home" QT_QPA_PLATFORM=$platform \
            QT_LOGGING_RULES='qt.qpa.*=false' \
            taskset -c "$cores" "$build/bench/bench_idle_screens" bare $((window + 120)) >"$home/bare" 2>&1 &
        bare=$!
        env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
            POS_API_BASE_URL="http://127.0.0.1:$port/api" POS_PEER_BROADCAST="127.0.0.1:$peer" \
            POS_GEOCODE_URL="http://127.0.0.1:$port" QT_QPA_PLATFORM=$platform QT_LOGGING_RULES='qt.qpa.*=false' \
            taskset -c "$cores" "$build/src/app/quillfern-pos" >"$home/out" 2>&1 &
        pid=$!
        for _ in $(seq 300); do
            grep -q '^ready' "$home/bare" && break
            sleep 0.1
        done
        if ! settle "$screen" "$pid" "$since" || ! grep -q '^ready' "$home/bare"; then
            echo "$screen: did not get ready" >&2
            tail -5 "$home/out" >&2
            exit 1
        fi
        a=$(ticks "$pid")
        b=$(ticks "$bare")
        r=$(requests 'GET /api/res/live-tables')
        sleep "$window"
        shares+=("$(share "$a" "$(ticks "$pid")")")
        anchors+=("$(share "$b" "$(ticks "$bare")")")
        asked+=("$(($(requests 'GET /api/res/live-tables') - r))")
        kill "$pid" "$bare" 2>/dev/null || true
        wait "$pid" "$bare" 2>/dev/null || true
    done
    extra=
    [ "$screen" = board ] && extra=" | live-tables requests: ${asked[*]}"
    printf '%-12s median %5.2f %% of a core over %d s (runs: %s) | bare window %5.2f %%%s\n' "$screen" \
        "$(median "${shares[@]}")" "$window" "${shares[*]}" "$(median "${anchors[@]}")" "$extra"
done
