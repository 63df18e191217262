#!/usr/bin/env python3
"""How long the interface thread stops listening when a waiter switches the
restaurant home's tabs, measured from outside as a window manager sees it.

The application (build/src/app/quillfern-pos, pinned to CORES) runs at
1280x800 on the left half of a 2560x800 Xvfb against the stand-in serving a large floor (bench/big_floor.py:
TABLES dine-in tables, ORDERS open orders; pinned to SERVER_CORES), signed in
to the restaurant home from a stored session. xdotool taps the bottom bar:
POS, then Tables ROUNDS times, 2.5 s apart. bench_ping_probe (on PROBE_CPU)
sends a _NET_WM_PING every 5 ms throughout, to the application and to a bare
Qt window (bench_idle_screens bare: a plain QWidget as large as the
application's, on CORES too, on screen beside it). Then, on the order screen,
it taps the dish search and types KEYS letters 1.5 s apart: the first is the
first dish-search key of the session.

It prints the worst ping delay within 1 s of each tap beside the bare window's
in the same second, both raw, and the application's less the bare window's:
the first open of the order screen, each return to it, each switch to the
board, the first key and the later ones.

  Run: ninja -C build quillfern-pos quillfern-backoffice bench_ping_probe bench_idle_screens &&
       bench/tab_switch_ping.py [ROUNDS] [KEYS]      (defaults 20, 6)
  Env: BUILD, APP (as bench/sales_ping.py), CORES (6,7), BARE_CORES (CORES), SERVER_CORES (4,5), PROBE_CPU (1),
       DRIVER_CPU (0), TABLES (100), ORDERS (70), XVFB_DISPLAY, SHOTS (a folder: a picture of the
       screen after the first open and before the first key), KEEP (set: the run's folder, with the
       application's log, is kept). Needs Xvfb and xdotool.
"""
import bisect
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from sales_ping import free_port, start_signed_in, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("BUILD", os.path.join(HERE, "..", "build"))
CORES = os.environ.get("CORES", "6,7")
BARE_CORES = os.environ.get("BARE_CORES", CORES)
SERVER_CORES = os.environ.get("SERVER_CORES", "4,5")
PROBE_CPU = os.environ.get("PROBE_CPU", "1")
DRIVER_CPU = int(os.environ.get("DRIVER_CPU", "0"))
TABLES = os.environ.get("TABLES", "100")
ORDERS = os.environ.get("ORDERS", "70")
SHOTS = os.environ.get("SHOTS")
ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 20
KEYS = int(sys.argv[2]) if len(sys.argv) > 2 else 6
APART_S = 2.5
WINDOW_S = 1.0

# The bottom bar's tabs and the order screen's dish search at 1280x800.
TABLES_TAB = (213, 766)
POS_TAB = (640, 766)
SEARCH = (300, 206)


def main():
    os.sched_setaffinity(0, {DRIVER_CPU})
    tmp = tempfile.mkdtemp()
    procs = []
    try:
        shop = os.path.join(tmp, "floor.json")
        subprocess.run([sys.executable, os.path.join(HERE, "big_floor.py"), shop, TABLES, ORDERS], check=True)
        port, peer = free_port(), free_port()
        server_log = open(os.path.join(tmp, "server.log"), "w")
        procs.append(subprocess.Popen(["taskset", "-c", SERVER_CORES, os.path.join(BUILD, "tools/quillfern-backoffice"),
                                       "--port", str(port), "--shop", shop],
                                      stdout=server_log, stderr=subprocess.STDOUT))

        env, app, _ = start_signed_in(tmp, procs, port, peer, "restaurant@demo.test", "Ravi Kumar", "manager",
                                      1, CORES)

        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True, text=True).stdout

        def window_of(pid):
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                                 capture_output=True, text=True).stdout.split()
            return out[0] if out else None

        wait_until(lambda: window_of(app.pid), 60, "the application's window")
        wait_until(lambda: "/api/res/live-tables" in open(os.path.join(tmp, "server.log")).read(), 60,
                   "the table board")
        time.sleep(8)

        bare = subprocess.Popen(["taskset", "-c", BARE_CORES, os.path.join(BUILD, "bench/bench_idle_screens"), "bare",
                                 str(int(ROUNDS * 2 * APART_S + KEYS * 2 + 120))], env=env, stdout=subprocess.PIPE,
                                text=True)
        procs.append(bare)
        bare.stdout.readline()  # "ready PID"
        wait_until(lambda: window_of(bare.pid), 30, "the bare window")
        xdotool("windowmove", window_of(bare.pid), "1280", "0")
        xdotool("windowraise", window_of(app.pid))

        outs = {}
        for name, win in (("app", window_of(app.pid)), ("bare", window_of(bare.pid))):
            outs[name] = open(os.path.join(tmp, f"{name}.txt"), "w")
            probe = subprocess.Popen(["taskset", "-c", PROBE_CPU, os.path.join(BUILD, "bench/bench_ping_probe"),
                                      win], env=env, stdout=outs[name])
            procs.append(probe)
            outs[name + "_probe"] = probe
        time.sleep(1)

        def click(at):
            xdotool("mousemove", str(at[0]), str(at[1]), "click", "1")

        def shot(name):
            if SHOTS:
                subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name)], env=env)

        taps = []  # (what, time)
        for r in range(ROUNDS):
            taps.append(("first open" if r == 0 else "return to POS", time.monotonic()))
            click(POS_TAB)
            time.sleep(APART_S)
            if r == 0:
                shot("pos.png")
            taps.append(("to Tables", time.monotonic()))
            click(TABLES_TAB)
            time.sleep(APART_S)
        click(POS_TAB)
        time.sleep(APART_S)
        click(SEARCH)
        time.sleep(1.0)
        shot("search.png")
        for k in range(KEYS):
            taps.append(("first key" if k == 0 else "later key", time.monotonic()))
            xdotool("key", "pbcdaneiou"[k % 10])
            time.sleep(1.5)
        for name in ("app", "bare"):
            outs[name + "_probe"].terminate()
            outs[name + "_probe"].wait(10)
            outs[name].close()

        def read_probe(name):
            pings = sorted((float(a), float(b)) for kind, a, b in (line.split() for line in open(os.path.join(tmp, name)))
                           if kind == "ping")
            return pings, [p[0] for p in pings]

        pings, sent = read_probe("app.txt")
        bare_pings, bare_sent = read_probe("bare.txt")

        def worst(ps, times, t):
            part = ps[bisect.bisect_left(times, t):bisect.bisect_right(times, t + WINDOW_S)]
            return max((d for _, d in part), default=None)

        print(f"{ROUNDS} rounds POS/Tables, {KEYS} search keys; {TABLES} tables, {ORDERS} open orders; application "
              f"and bare window on {CORES}; worst ping within {WINDOW_S:.0f} s of each tap, both raw, the same run")
        print("what               app raw   bare raw app - bare")
        by_kind = {}

        def cell(x):
            return f"{x:10.1f}" if x is not None else "         -"

        for what, t in taps:
            raw, braw = worst(pings, sent, t), worst(bare_pings, bare_sent, t)
            diff = raw - braw if raw is not None and braw is not None else None
            print(f"{what:15s} {cell(raw)} {cell(braw)} {cell(diff)}")
            by_kind.setdefault(what, []).append((raw, braw, diff))
        print("min / median / max (application raw | bare window raw | application less bare):")

        def spread(v):
            v = [x for x in v if x is not None]
            return f"{min(v):6.1f} / {statistics.median(v):6.1f} / {max(v):6.1f} ms" if v else "none"

        for what, rows in by_kind.items():
            print(f"  {what:15s} {spread([r[0] for r in rows])} | {spread([r[1] for r in rows])} | "
                  f"{spread([r[2] for r in rows])}")
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        if not os.environ.get("KEEP"):
            shutil.rmtree(tmp, ignore_errors=True)
        else:
            print("kept", tmp)


if __name__ == "__main__":
    main()
