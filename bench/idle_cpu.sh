#!/usr/bin/env bash
# Processor share of idle screens, measured from outside: each screen runs in
# bench_idle_screens (offscreen unless QT_QPA_PLATFORM says otherwise, pinned to
# cores 2-7) against the stand-in back office; after it is ready, utime+stime
# of /proc/<pid>/stat over WINDOW seconds. RUNS runs per screen; the median.
#   Usage: bench/idle_cpu.sh [SCREEN…]   (default: bare restaurant retail retail-cart)
#   Env: WINDOW (20), RUNS (3), BUILD (build tree, default ../build beside this script),
#        CORES (taskset list for the screen, default 2-7; one core, e.g. 4, for a steadier figure)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
window=${WINDOW:-20}
runs=${RUNS:-3}
cores=${CORES:-2-7}
screens=("$@")
[ ${#screens[@]} -gt 0 ] || screens=(bare restaurant retail retail-cart)

tmp=$(mktemp -d)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port)
peer=$(free_port)
"$build/tools/quillfern-backoffice" --port "$port" >"$tmp/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

for screen in "${screens[@]}"; do
    shares=()
    for run in $(seq "$runs"); do
        mkdir -p "$tmp/$screen-$run/config" "$tmp/$screen-$run/data"
        out="$tmp/$screen-$run/out"
        XDG_CONFIG_HOME="$tmp/$screen-$run/config" XDG_DATA_HOME="$tmp/$screen-$run/data" \
            POS_API_BASE_URL="http://127.0.0.1:$port/api" POS_PEER_BROADCAST="127.0.0.1:$peer" \
            POS_GEOCODE_URL="http://127.0.0.1:$port" QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
            QT_LOGGING_RULES='qt.qpa.*=false' \
            taskset -c "$cores" "$build/bench/bench_idle_screens" "$screen" $((window + 30)) >"$out" 2>"$out.err" &
        pid=$!
        for _ in $(seq 1200); do
            grep -q '^ready' "$out" 2>/dev/null && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if ! grep -q '^ready' "$out"; then
            echo "$screen: did not get ready" >&2
            cat "$out.err" >&2
            exit 1
        fi
        a=$(ticks "$pid")
        sleep "$window"
        b=$(ticks "$pid")
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        shares+=("$(awk -v a="$a" -v b="$b" -v hz="$hz" -v w="$window" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / w }')")
    done
    median=$(printf '%s\n' "${shares[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    printf '%-12s median %5.2f %% of a core over %d s (runs: %s)\n' "$screen" "$median" "$window" "${shares[*]}"
done
