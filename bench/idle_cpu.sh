#!/usr/bin/env bash
# Processor share of idle screens of the running application, measured from
# outside: the application itself (build/src/app/quillfern-pos, pinned to
# CORES) against the stand-in back office, on a private X display (Xvfb when
# installed, so painting and flushing to the display count; offscreen
# otherwise), with a plain Qt window as large as the application's
# (bench_idle_screens bare) beside it on screen in the same run as the anchor. Once a screen has settled, utime+stime of
# /proc/<pid>/stat of both over WINDOW seconds. RUNS runs per screen; the median.
#   Screens: restaurant, retail (the sign-in screen in that skin); board (the
#   restaurant home on the table board of the sample shop; also the
#   live-tables requests in the window); retail-cart (the retail home on its
#   sale tab, cart empty).
#   The signed-in screens start from a stored session, as a till that was
#   left signed in does.
#   order and history (the restaurant home's POS and Sales History tabs,
#   reached by a click on the bottom bar once the board has settled; needs
#   xdotool and Xvfb). A 1 ms sleeper (bench_idle_screens sleeper) runs beside
#   on the same cores: its own share and how long the machine stood still
#   within the window (it overslept by over 2 ms) are printed too, and the
#   requests each screen made in the window (live-tables, pos-data, sales-history).
#   Usage: bench/idle_cpu.sh [SCREEN…]   (default: restaurant retail board retail-cart)
#   A large floor: SHOP=/tmp/floor.json after bench/big_floor.py /tmp/floor.json 100 70
#   (also for the history: the sample shop's orders in the kitchen turn ready
#   30 s after the stand-in starts, and the alert over the home takes the click);
#   a long day: BACKOFFICE_ARGS="--history-bills 5000".
#   Env: WINDOW (20), RUNS (3), BUILD (build tree, default ../build beside this script),
#        APP (the application, default quillfern-pos of the build tree, e.g. a saved copy to compare),
#        SHOP (a shop file for the stand-in), BACKOFFICE_ARGS (more options of the stand-in),
#        CORES (taskset list, default 2-7; one core, e.g. 4, for a steadier figure),
#        XDISPLAY (an X display number to use, default the first free from 100),
#        PORT and PEER_PORT (loopback ports for the stand-in and the peer broadcast, default free ones),
#        PERF_OUT (a folder: the application's window is recorded there by `perf record -g`,
#        SCREEN-RUN.data, for `perf report -i`, PERF_HZ samples a second, 499, PERF_ARGS more options,
#        -g; the recording's own
#        cost counts in the share)
#   Run: ninja -C build quillfern-pos quillfern-backoffice bench_idle_screens && bench/idle_cpu.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
window=${WINDOW:-20}
runs=${RUNS:-3}
cores=${CORES:-2-7}
app=${APP:-$build/src/app/quillfern-pos}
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
shop=()
[ -n "${SHOP:-}" ] && shop=(--shop "$SHOP")
# shellcheck disable=SC2086
"$build/tools/quillfern-backoffice" --port "$port" "${shop[@]}" ${BACKOFFICE_ARGS:-} >"$tmp/server.log" 2>&1 &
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
    # The application on the left half, the bare window on the right: both on screen.
    Xvfb "$display" -screen 0 2560x800x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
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
    board | order | history)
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

# Waits until the request WHAT reached the stand-in more than SINCE times.
asked_since() {
    local pid=$1 what=$2 since=$3
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || return 1
        [ "$(requests "$what")" -gt "$since" ] && return 0
        sleep 0.1
    done
    return 1
}

# A click on tab INDEX of the restaurant home's bottom bar (three equal items
# along the foot of the application's largest window).
tab() {
    local pid=$1 index=$2 win w h best=0 geometry click=
    for win in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        geometry=$(xdotool getwindowgeometry --shell "$win")
        w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
        h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
        [ $((w * h)) -gt "$best" ] || continue
        best=$((w * h))
        click="$win $w $h"
    done
    [ "$best" -gt 0 ] || return 1
    read -r win w h <<<"$click"
    xdotool mousemove --window "$win" $((w * (2 * index + 1) / 6)) $((h - 24)) click 1
    xdotool mousemove --window "$win" $((w / 2)) $((h / 3))
}

# Clicks tab INDEX until the request WHAT follows (up to three times).
open_tab() {
    local pid=$1 index=$2 what=$3 then
    then=$(requests "$what")
    for _ in 1 2 3; do
        tab "$pid" "$index" || return 1
        for _ in $(seq 100); do
            [ "$(requests "$what")" -gt "$then" ] && return 0
            sleep 0.1
        done
    done
    return 1
}

# Waits until the screen is up: its first loads reached the stand-in, then 3 s for entrances
# (6 s for a signed-in home, past the receipt-font warm-up it runs 3 s after it shows).
settle() {
    local screen=$1 pid=$2 since=$3
    local what=
    case "$screen" in
    board | order | history) what='GET /api/res/live-tables' ;;
    retail-cart) what='GET /api/pos/data' ;;
    esac
    if [ -n "$what" ]; then
        asked_since "$pid" "$what" "$since" || return 1
        sleep 6
    else
        sleep 3
    fi
    case "$screen" in
    order)
        open_tab "$pid" 1 'GET /api/res/pos-data' || return 1
        sleep 6
        ;;
    history)
        open_tab "$pid" 2 'GET /api/res/sales-history' || return 1
        sleep 6
        ;;
    esac
    kill -0 "$pid" 2>/dev/null
}

# Seconds the machine stood still between A and B (uptime seconds) by the sleeper's lines in FILE.
stood_still() {
    awk -v a="$2" -v b="$3" '$1 == "still" { f = $2 > a ? $2 : a; t = $3 < b ? $3 : b; if (t > f) s += t - f }
        END { printf "%.0f", 1000 * s }' "$1"
}
uptime_s() { cut -d' ' -f1 /proc/uptime; }

hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
share() { awk -v a="$1" -v b="$2" -v hz="$hz" -v w="$window" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / w }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for screen in "${screens[@]}"; do
    shares=()
    anchors=()
    sleepers=()
    still=()
    asked=()
    for run in $(seq "$runs"); do
        home="$tmp/$screen-$run"
        support="$home/data/Quillfern-POS"
        mkdir -p "$home/config" "$support"
        prefs "$screen" >"$support/preferences.json" || {
            echo "unknown screen $screen" >&2
            exit 2
        }
        echo '{"x":0,"y":0,"width":1280,"height":800,"maximized":false}' >"$support/window.json"
        bare_at=()
        [ "$platform" = xcb ] && bare_at=(-geometry 1280x800+1280+0)
        case "$screen" in
        board | order | history) since=$(requests 'GET /api/res/live-tables') ;;
        retail-cart) since=$(requests 'GET /api/pos/data') ;;
        *) since=0 ;;
        esac
        # The anchors first, beside the application's window. They are killed, so their temporary folder goes with this script's.
        env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" TMPDIR="$home" QT_QPA_PLATFORM=$platform \
            QT_LOGGING_RULES='qt.qpa.*=false' \
            taskset -c "$cores" "$build/bench/bench_idle_screens" bare $((window + 120)) "${bare_at[@]}" >"$home/bare" 2>&1 &
        bare=$!
        taskset -c "$cores" "$build/bench/bench_idle_screens" sleeper 0 >"$home/sleeper" 2>&1 &
        sleeper=$!
        env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
            POS_API_BASE_URL="http://127.0.0.1:$port/api" POS_PEER_BROADCAST="127.0.0.1:$peer" \
            POS_GEOCODE_URL="http://127.0.0.1:$port" QT_QPA_PLATFORM=$platform QT_LOGGING_RULES='qt.qpa.*=false' \
            taskset -c "$cores" "$app" >"$home/out" 2>&1 &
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
        c=$(ticks "$sleeper")
        r=()
        for what in live-tables pos-data sales-history; do r+=("$(requests "GET /api/res/$what")"); done
        from=$(uptime_s)
        if [ -n "${PERF_OUT:-}" ]; then
            mkdir -p "$PERF_OUT"
            perf record -q -F "${PERF_HZ:-499}" ${PERF_ARGS:--g} -p "$pid" -o "$PERF_OUT/$screen-$run.data" -- sleep "$window" >/dev/null 2>&1 ||
                sleep "$window"
        else
            sleep "$window"
        fi
        to=$(uptime_s)
        shares+=("$(share "$a" "$(ticks "$pid")")")
        anchors+=("$(share "$b" "$(ticks "$bare")")")
        sleepers+=("$(share "$c" "$(ticks "$sleeper")")")
        still+=("$(stood_still "$home/sleeper" "$from" "$to")")
        i=0
        n=()
        for what in live-tables pos-data sales-history; do
            n+=("$(($(requests "GET /api/res/$what") - r[i]))")
            i=$((i + 1))
        done
        asked+=("$(IFS=/; echo "${n[*]}")")
        kill "$pid" "$bare" "$sleeper" 2>/dev/null || true
        wait "$pid" "$bare" "$sleeper" 2>/dev/null || true
    done
    printf '%-12s median %5.2f %% of a core over %d s (runs: %s) | bare window %5.2f %% | 1 ms sleeper %5.2f %%, machine stood still %s ms | requests live-tables/pos-data/sales-history: %s\n' \
        "$screen" "$(median "${shares[@]}")" "$window" "${shares[*]}" "$(median "${anchors[@]}")" \
        "$(median "${sleepers[@]}")" "${still[*]}" "${asked[*]}"
done
