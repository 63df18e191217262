#!/usr/bin/env python3
"""How long the interface thread stops listening around retail sales, measured
from outside the running application as a window manager would see it.

The application (build/src/app/quillfern-pos, pinned to CORES) runs on Xvfb at
1280x800 against the stand-in with a large catalogue (pinned to SERVER_CORES),
signed in to the retail sale screen from a stored session. xdotool makes SALES
cash sales as a cashier does: two scans, CHECKOUT, EXACT, CONFIRM SALE (a tap:
pressed, lifted 80 ms later), the receipt closed 2 s later; a sale every 10 s. bench_ping_probe (on PROBE_CPU)
sends a _NET_WM_PING every 5 ms throughout, to the application and to a bare
Qt window (bench_idle_screens bare: a plain QWidget as large as the
application's, pinned to CORES too, on screen beside it: the screen is
2560x800, the application on its left half). Per sale, by its index, it prints
the worst ping delay within 5 s of CONFIRM, the bare window's in the same 5 s
(both raw, the same run) and the application's less the bare window's, and the
application's resident memory, sampled every 20 ms throughout (the highest
within the sale); then per tenth of the day and over all sales min / median /
max and how many sales had one over 16 ms, so a stall that grows with the
sales shows.

  Run: ninja -C build quillfern-pos quillfern-backoffice bench_ping_probe bench_idle_screens &&
       bench/sales_ping.py [SALES] [CATALOGUE]      (defaults 100, 50000)
  Env: BUILD (build tree), APP (the application, default quillfern-pos of the build tree, e.g. a saved
       copy to compare), CORES (6,7), BARE_CORES (CORES), SERVER_CORES (4,5), PROBE_CPU (1),
       DRIVER_CPU (0), XVFB_DISPLAY (the first free from :100),
       ENTER_APART_MS (unset: each scan's Enter comes in the burst; a number:
       as a keystroke of its own that long after the digits, as a slow scanner
       or a cashier typing a code makes it), SHOTS (a folder: a picture of
       the screen before each CHECKOUT), PAUSE_S (seconds the till stands
       quiet before each sale, as between customers: the heap's quiet-time
       release then runs between sales; unset: none), LONG_MS (pings of the
       application longer than the bare window's worst near them by more
       than this are listed with where they fell; 25).
       Needs Xvfb and xdotool.
"""
import bisect
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("BUILD", os.path.join(HERE, "..", "build"))
APP = os.environ.get("APP", os.path.join(BUILD, "src/app/quillfern-pos"))
CORES = os.environ.get("CORES", "6,7")
BARE_CORES = os.environ.get("BARE_CORES", CORES)
SERVER_CORES = os.environ.get("SERVER_CORES", "4,5")
PROBE_CPU = os.environ.get("PROBE_CPU", "1")
DRIVER_CPU = int(os.environ.get("DRIVER_CPU", "0"))
SALES = int(sys.argv[1]) if len(sys.argv) > 1 else 100
CATALOGUE = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
WINDOW_S = 5.0
ENTER_APART_MS = os.environ.get("ENTER_APART_MS")
SHOTS = os.environ.get("SHOTS")
PAUSE_S = float(os.environ.get("PAUSE_S") or 0)
LONG_MS = float(os.environ.get("LONG_MS") or 25)  # pings listed with where they fell
CHECKOUT_WINDOW_S = 1.0

# Where the sale screen's controls lie at 1280x800.
SEARCH = (400, 203)
CHECKOUT = (1106, 668)
EXACT = (882, 481)
CONFIRM = (1022, 640)
CLOSE_RECEIPT = (735, 649)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(done, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if done():
            return
        time.sleep(0.1)
    sys.exit(f"{what}: not within {seconds} s")


def start_signed_in(tmp, procs, port, peer, email, user_name, role, mode, cores):
    """Waits for the stand-in on `port`, starts Xvfb and the application signed
    in to `email` from a stored session (pinned to `cores`); returns (env, app, token)."""
    def reachable():
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return True
        except OSError:
            return False

    wait_until(reachable, 120, "the stand-in")
    display = os.environ.get("XVFB_DISPLAY") or next(
        f":{n}" for n in range(100, 200)
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
    # Twice the application's width: the bare window beside it stays on screen and paints.
    procs.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "2560x800x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"), 10, "Xvfb")

    login = urllib.request.urlopen(f"http://127.0.0.1:{port}/api/login", urllib.parse.urlencode(
        {"email": email, "password": "demo1234"}).encode(), timeout=30)
    token = json.load(login)["data"]["token"]
    home = os.path.join(tmp, "home")
    support = os.path.join(home, "data", "Quillfern-POS")
    os.makedirs(support)
    os.makedirs(os.path.join(home, "config"))
    with open(os.path.join(support, "preferences.json"), "w") as f:
        json.dump({"auth_token": token, "user_name": user_name, "account_email": email,
                   "user_role": role, "restaurant_mode": mode}, f)
    # The application on the left half of the screen, at the size the clicks' places assume.
    with open(os.path.join(support, "window.json"), "w") as f:
        json.dump({"x": 0, "y": 0, "width": 1280, "height": 800, "maximized": False}, f)
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), POS_API_BASE_URL=f"http://127.0.0.1:{port}/api",
               POS_PEER_BROADCAST=f"127.0.0.1:{peer}", POS_GEOCODE_URL=f"http://127.0.0.1:{port}",
               QT_QPA_PLATFORM="xcb", QT_LOGGING_RULES="qt.qpa.*=false")
    app = subprocess.Popen(["taskset", "-c", cores, APP], env=env,
                           stdout=open(os.path.join(tmp, "app.log"), "w"), stderr=subprocess.STDOUT)
    procs.append(app)
    return env, app, token


LOAD_BEFORE = ""


def main():
    global LOAD_BEFORE
    LOAD_BEFORE = " ".join(open("/proc/loadavg").read().split()[:3])
    os.sched_setaffinity(0, {DRIVER_CPU})
    tmp = tempfile.mkdtemp()
    procs = []
    try:
        port, peer = free_port(), free_port()
        server_log = open(os.path.join(tmp, "server.log"), "w")
        procs.append(subprocess.Popen(["taskset", "-c", SERVER_CORES, os.path.join(BUILD, "tools/quillfern-backoffice"),
                                       "--port", str(port), "--catalogue", str(CATALOGUE)],
                                      stdout=server_log, stderr=subprocess.STDOUT))

        env, app, token = start_signed_in(tmp, procs, port, peer, "retail@demo.test", "Anita Shah", "admin", 0,
                                          CORES)

        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True, text=True).stdout

        def window():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)], env=env,
                                 capture_output=True, text=True).stdout.split()
            return out[0] if out else None

        wait_until(window, 60, "the application's window")
        wait_until(lambda: "GET /api/pos/data" in open(os.path.join(tmp, "server.log")).read(), 60, "the catalogue")
        time.sleep(10)  # decoded, indexed and shown

        # The stand-in makes the same catalogue every time: the products a scan adds at once.
        data = json.loads(urllib.request.urlopen(urllib.request.Request(
            f"http://127.0.0.1:{port}/api/pos/data", headers={"Authorization": f"Bearer {token}"}), timeout=60).read())
        products = data.get("data", data).get("products", [])
        codes = [p["barcode"] for p in products
                 if p.get("allow_loose_sale") != 1 and float(p.get("stock_quantity") or 0) >= 30
                 and isinstance(p.get("barcode"), str)]
        if len(codes) < 2:
            sys.exit("no products to scan")

        bare = subprocess.Popen(["taskset", "-c", BARE_CORES, os.path.join(BUILD, "bench/bench_idle_screens"), "bare",
                                 str(int(SALES * 30 + 300))], env=env, stdout=subprocess.PIPE, text=True)
        procs.append(bare)
        bare.stdout.readline()  # "ready PID"

        def bare_window():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(bare.pid)], env=env,
                                 capture_output=True, text=True).stdout.split()
            return out[0] if out else None

        wait_until(bare_window, 30, "the bare window")
        # On the right half of the screen, beside the application: both paint; the clicks and keys are the application's.
        xdotool("windowmove", bare_window(), "1280", "0")
        xdotool("windowraise", window())

        probe_out = open(os.path.join(tmp, "probe.txt"), "w")
        probe = subprocess.Popen(["taskset", "-c", PROBE_CPU, os.path.join(BUILD, "bench/bench_ping_probe"),
                                  window()], env=env, stdout=probe_out)
        procs.append(probe)
        bare_out = open(os.path.join(tmp, "bare.txt"), "w")
        bare_probe = subprocess.Popen(["taskset", "-c", PROBE_CPU, os.path.join(BUILD, "bench/bench_ping_probe"),
                                       bare_window()], env=env, stdout=bare_out)
        procs.append(bare_probe)
        time.sleep(1)

        # The application's resident memory every 20 ms, (time, MiB), until the sales end.
        samples, sampling = [], threading.Event()

        def sample_resident():
            while not sampling.is_set():
                try:
                    with open(f"/proc/{app.pid}/status") as f:
                        for line in f:
                            if line.startswith("VmRSS:"):
                                samples.append((time.monotonic(), int(line.split()[1]) / 1024))
                                break
                except OSError:
                    return
                sampling.wait(0.02)
        sampler = threading.Thread(target=sample_resident, daemon=True)
        sampler.start()

        def click(at):
            xdotool("mousemove", str(at[0]), str(at[1]), "click", "1")

        def todays_sales():
            history = json.loads(urllib.request.urlopen(urllib.request.Request(
                f"http://127.0.0.1:{port}/api/pos/sales-history", headers={"Authorization": f"Bearer {token}"}),
                timeout=60).read())
            return [sale for sale in history.get("sales", []) if isinstance(sale, dict)]

        seeded = {json.dumps(sale) for sale in todays_sales()}
        booked_before = open(os.path.join(tmp, "server.log")).read().count("POST /api/pos/sale")
        confirms, checkouts, starts = [], [], []
        for sale in range(SALES):
            starts.append(time.monotonic())
            time.sleep(PAUSE_S)
            click(SEARCH)
            time.sleep(0.3)
            for k in range(2):
                if ENTER_APART_MS is None:
                    # One burst: the digits and the Enter 8 ms apart, from one xdotool.
                    xdotool("key", "--delay", "8", *codes[(sale * 2 + k) % len(codes)], "Return")
                else:
                    xdotool("type", "--delay", "8", codes[(sale * 2 + k) % len(codes)])
                    time.sleep(float(ENTER_APART_MS) / 1000)
                    xdotool("key", "Return")
                time.sleep(0.6)
            time.sleep(1.2)
            if SHOTS:
                subprocess.run(["import", "-window", "root", os.path.join(SHOTS, f"sale{sale:03d}.png")], env=env)
            checkouts.append(time.monotonic())
            click(CHECKOUT)
            time.sleep(CHECKOUT_WINDOW_S)
            click(EXACT)
            time.sleep(0.4)
            # A finger's tap: on the button first, pressed, lifted 80 ms later.
            xdotool("mousemove", str(CONFIRM[0]), str(CONFIRM[1]))
            time.sleep(0.3)
            confirms.append(time.monotonic())
            xdotool("mousedown", "1")
            time.sleep(0.08)
            xdotool("mouseup", "1")
            time.sleep(2.0)
            click(CLOSE_RECEIPT)
            while time.monotonic() < confirms[-1] + WINDOW_S + 0.3:
                time.sleep(0.05)
        starts.append(time.monotonic())
        sampling.set()
        sampler.join(5)
        for p, out in ((probe, probe_out), (bare_probe, bare_out)):
            p.terminate()
            p.wait(10)
            out.close()
        booked = open(os.path.join(tmp, "server.log")).read().count("POST /api/pos/sale") - booked_before

        def read_probe(name):
            pings = sorted((float(a), float(b)) for kind, a, b in (line.split() for line in open(os.path.join(tmp, name)))
                           if kind == "ping")
            return pings, [p[0] for p in pings]

        # The lines the stand-in booked for these sales: two scans make each.
        booked_lines = [len(sale.get("items") or []) for sale in todays_sales() if json.dumps(sale) not in seeded]
        pings, sent = read_probe("probe.txt")
        bare_pings, bare_sent = read_probe("bare.txt")
        sample_times = [t for t, _ in samples]

        def worst_in(ps, times, c, seconds=WINDOW_S):
            window_pings = ps[bisect.bisect_left(times, c):bisect.bisect_right(times, c + seconds)]
            return max((d for _, d in window_pings), default=None)

        def resident_in(a, b):
            part = [m for _, m in samples[bisect.bisect_left(sample_times, a):bisect.bisect_right(sample_times, b)]]
            return (min(part), max(part)) if part else (None, None)

        def minus(a, b):
            return a - b if a is not None and b is not None else None

        # (index, app raw, bare raw, app - bare, lowest and highest resident MiB within the sale,
        #  CHECKOUT app raw, bare raw, app - bare)
        rows = []
        for i, c in enumerate(confirms):
            raw, braw = worst_in(pings, sent, c), worst_in(bare_pings, bare_sent, c)
            craw = worst_in(pings, sent, checkouts[i], CHECKOUT_WINDOW_S)
            cbare = worst_in(bare_pings, bare_sent, checkouts[i], CHECKOUT_WINDOW_S)
            low, high = resident_in(starts[i], starts[i + 1])
            if raw is not None:
                rows.append((i, raw, braw, minus(raw, braw), low, high, craw, cbare, minus(craw, cbare)))

        def spread(v):
            v = [x for x in v if x is not None]
            if not v:
                return "none"
            return f"{min(v):6.1f} / {statistics.median(v):6.1f} / {max(v):6.1f} ms, {sum(x > 16 for x in v):3d} over 16 ms"

        def mib(v):
            v = [x for x in v if x is not None]
            return f"{min(v):.0f} / {statistics.median(v):.0f} / {max(v):.0f} MiB" if v else "none"

        print(f"{len(confirms)} sales ({booked} sale requests reached the stand-in), {len(pings)} pings to the "
              f"application, {len(bare_pings)} to the bare window, catalogue {CATALOGUE}, application and bare "
              f"window on {CORES}, load average before {LOAD_BEFORE}, after "
              f"{' '.join(open('/proc/loadavg').read().split()[:3])}")
        print(f"worst ping delay within {WINDOW_S:.0f} s of CONFIRM, per sale, the application's and the bare "
              f"window's in the same seconds, both raw, and the difference; CHECKOUT: the same within "
              f"{CHECKOUT_WINDOW_S:.0f} s of the CHECKOUT tap; resident memory: lowest and highest of the 20 ms "
              f"samples within the sale" + (f"; the till quiet for {PAUSE_S:.0f} s before each sale" if PAUSE_S else ""))
        print(" sale    app raw   bare raw app - bare  resident (low-high)   CHECKOUT       bare app - bare")

        def cell(x):
            return f"{x:10.1f}" if x is not None else "         -"

        def whole(x):
            return f"{x:4.0f}" if x is not None else "   -"

        for i, raw, braw, diff, low, high, craw, cbare, cdiff in rows:
            print(f"{i:5d} {cell(raw)} {cell(braw)} {cell(diff)}  {whole(low)} - {whole(high)} MiB    "
                  f"{cell(craw)} {cell(cbare)} {cell(cdiff)}")
        print(f"scans taken: {sum(booked_lines)} lines in {len(booked_lines)} sales booked today, of "
              f"{2 * len(confirms)} scanned ({'Enter in the burst' if ENTER_APART_MS is None else f'Enter {ENTER_APART_MS} ms after the digits'}); "
              f"sales short of a line: {sum(n < 2 for n in booked_lines)}")
        print("per tenth of the sales, min / median / max (over 16 ms):")
        step = max(1, len(rows) // 10)
        for a in range(0, len(rows), step):
            part = rows[a:a + step]
            print(f"  sales {part[0][0]:3d}-{part[-1][0]:3d}: app raw {spread([r[1] for r in part])}; "
                  f"bare raw {spread([r[2] for r in part])}; app - bare {spread([r[3] for r in part])}")
        print(f"all sales: app raw        {spread([r[1] for r in rows])}")
        print(f"           bare raw       {spread([r[2] for r in rows])}")
        print(f"           app - bare     {spread([r[3] for r in rows])}")
        print(f"CHECKOUT:  app raw        {spread([r[6] for r in rows])}")
        print(f"           bare raw       {spread([r[7] for r in rows])}")
        print(f"           app - bare     {spread([r[8] for r in rows])}")

        def beyond_bare(column, what):
            over = [r for r in rows if r[column] is not None and r[column] > 16]
            print(f"sales whose worst ping {what} exceeds the bare window's by over 16 ms: {len(over)}"
                  + (f" (sales {', '.join(str(r[0]) for r in over)})" if over else ""))
        beyond_bare(3, "after CONFIRM")
        beyond_bare(8, "after CHECKOUT")
        all_mib = [m for _, m in samples]
        print(f"resident memory over {len(samples)} samples: lowest per sale {mib([r[4] for r in rows])}, highest per "
              f"sale {mib([r[5] for r in rows])}, whole run min / median / max {mib(all_mib)}; "
              f"pings over 100 ms: application "
              f"{sum(d > 100 for _, d in pings)}, bare window {sum(d > 100 for _, d in bare_pings)}")
        inside = {i for c in confirms for i in range(bisect.bisect_left(sent, c), bisect.bisect_right(sent, c + WINDOW_S))}
        quiet = [d for i, (_, d) in enumerate(pings) if i not in inside]
        if quiet:
            print(f"median ping delay away from the sales: {statistics.median(quiet):.2f} ms")

        # Where the long ones fell: the application's pings longer than the bare window's worst over the
        # same span by more than LONG_MS, counted from the last CHECKOUT tap before them and its CONFIRM.
        # One stall answers several pings in a row: each is listed once, by its longest ping.
        def bare_then(s, d):
            near = bare_pings[bisect.bisect_left(bare_sent, s - 0.05):bisect.bisect_right(bare_sent, s + d / 1000)]
            return max((bd for _, bd in near), default=0.0)

        long_ones = []
        for s, d in pings:
            if d - bare_then(s, d) <= LONG_MS:
                continue
            if long_ones and s - long_ones[-1][0] < long_ones[-1][1] / 1000 + 0.01:
                if d > long_ones[-1][1]:
                    long_ones[-1] = (long_ones[-1][0], d)
                continue
            long_ones.append((s, d))
        if long_ones:
            def placed(s, d):
                i = bisect.bisect_right(checkouts, s) - 1
                at = (f"sale {i} CHECKOUT +{s - checkouts[i]:.2f} s, CONFIRM {s - confirms[i]:+.2f} s" if i >= 0
                      else f"{checkouts[0] - s:.2f} s before sale 0")
                return f"{d:.0f} ms at {at} (bare window {bare_then(s, d):.0f})"
            print(f"application pings over the bare window's by {LONG_MS:.0f} ms: "
                  + "; ".join(placed(s, d) for s, d in long_ones[:20]))
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
