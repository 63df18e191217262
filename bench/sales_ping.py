#!/usr/bin/env python3
"""How long the interface thread stops listening around retail sales, measured
from outside the running application as a window manager would see it.

The application (build/src/app/quillfern-pos, pinned to CORES) runs on Xvfb at
1280x800 against the stand-in with a large catalogue (pinned to SERVER_CORES),
signed in to the retail sale screen from a stored session. xdotool makes SALES
cash sales as a cashier does: two scans, CHECKOUT, EXACT, CONFIRM SALE (a tap:
pressed, lifted 80 ms later), the receipt closed 2 s later; a sale every 10 s. bench_ping_probe (on PROBE_CPU)
sends a _NET_WM_PING every 5 ms throughout. Per sale it prints nothing; at the
end the worst ping delay within 5 s of each CONFIRM (min / median / max), how
many sales had one over 16 ms, and the same less the time the whole machine
stood still (a thread sleeping 1 ms at a time on STILL_CPU overslept as long).

  Run: ninja -C build quillfern-pos quillfern-backoffice bench_ping_probe &&
       bench/sales_ping.py [SALES] [CATALOGUE]      (defaults 100, 50000)
  Env: BUILD (build tree), CORES (6,7), SERVER_CORES (4,5), PROBE_CPU (1),
       STILL_CPU (3), DRIVER_CPU (0). Needs Xvfb and xdotool.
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
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("BUILD", os.path.join(HERE, "..", "build"))
CORES = os.environ.get("CORES", "6,7")
SERVER_CORES = os.environ.get("SERVER_CORES", "4,5")
PROBE_CPU = os.environ.get("PROBE_CPU", "1")
STILL_CPU = os.environ.get("STILL_CPU", "3")
DRIVER_CPU = int(os.environ.get("DRIVER_CPU", "0"))
SALES = int(sys.argv[1]) if len(sys.argv) > 1 else 100
CATALOGUE = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
WINDOW_S = 5.0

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


def main():
    os.sched_setaffinity(0, {DRIVER_CPU})
    tmp = tempfile.mkdtemp()
    procs = []
    try:
        port, peer = free_port(), free_port()
        server_log = open(os.path.join(tmp, "server.log"), "w")
        procs.append(subprocess.Popen(["taskset", "-c", SERVER_CORES, os.path.join(BUILD, "tools/quillfern-backoffice"),
                                       "--port", str(port), "--catalogue", str(CATALOGUE)],
                                      stdout=server_log, stderr=subprocess.STDOUT))

        def reachable():
            try:
                socket.create_connection(("127.0.0.1", port), 0.2).close()
                return True
            except OSError:
                return False

        wait_until(reachable, 120, "the stand-in")
        display = next(f":{n}" for n in range(100, 200)
                       if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
        procs.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"), 10, "Xvfb")

        login = urllib.request.urlopen(f"http://127.0.0.1:{port}/api/login", urllib.parse.urlencode(
            {"email": "retail@demo.test", "password": "demo1234"}).encode(), timeout=30)
        token = json.load(login)["data"]["token"]
        home = os.path.join(tmp, "home")
        support = os.path.join(home, "data", "Quillfern-POS")
        os.makedirs(support)
        os.makedirs(os.path.join(home, "config"))
        with open(os.path.join(support, "preferences.json"), "w") as f:
            json.dump({"auth_token": token, "user_name": "Anita Shah", "account_email": "retail@demo.test",
                       "user_role": "admin", "restaurant_mode": 0}, f)
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), POS_API_BASE_URL=f"http://127.0.0.1:{port}/api",
                   POS_PEER_BROADCAST=f"127.0.0.1:{peer}", POS_GEOCODE_URL=f"http://127.0.0.1:{port}",
                   QT_QPA_PLATFORM="xcb", QT_LOGGING_RULES="qt.qpa.*=false")
        app = subprocess.Popen(["taskset", "-c", CORES, os.path.join(BUILD, "src/app/quillfern-pos")], env=env,
                               stdout=open(os.path.join(tmp, "app.log"), "w"), stderr=subprocess.STDOUT)
        procs.append(app)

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

        probe_out = open(os.path.join(tmp, "probe.txt"), "w")
        probe = subprocess.Popen(["taskset", "-c", PROBE_CPU, os.path.join(BUILD, "bench/bench_ping_probe"),
                                  window(), STILL_CPU], env=env, stdout=probe_out)
        procs.append(probe)
        time.sleep(1)

        def click(at):
            xdotool("mousemove", str(at[0]), str(at[1]), "click", "1")

        booked_before = open(os.path.join(tmp, "server.log")).read().count("POST /api/pos/sale")
        confirms = []
        for sale in range(SALES):
            click(SEARCH)
            time.sleep(0.3)
            for k in range(2):
                xdotool("type", "--delay", "8", codes[(sale * 2 + k) % len(codes)])
                xdotool("key", "Return")
                time.sleep(0.6)
            time.sleep(1.2)
            click(CHECKOUT)
            time.sleep(1.0)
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
        probe.terminate()
        probe.wait(10)
        probe_out.close()
        booked = open(os.path.join(tmp, "server.log")).read().count("POST /api/pos/sale") - booked_before

        pings, still = [], []
        for line in open(os.path.join(tmp, "probe.txt")):
            kind, a, b = line.split()
            (pings if kind == "ping" else still).append((float(a), float(b)))
        pings.sort()
        sent = [p[0] for p in pings]

        def stood_still_ms(a, b):
            return 1000 * sum(max(0.0, min(b, t) - max(a, f)) for f, t in still)

        worst, own = [], []
        for c in confirms:
            window_pings = pings[bisect.bisect_left(sent, c):bisect.bisect_right(sent, c + WINDOW_S)]
            if not window_pings:
                continue
            worst.append(max(d for _, d in window_pings))
            own.append(max(d - stood_still_ms(s, s + d / 1000) for s, d in window_pings))

        def spread(v):
            return f"min {min(v):.1f} / median {statistics.median(v):.1f} / max {max(v):.1f} ms"

        inside = {i for c in confirms for i in range(bisect.bisect_left(sent, c), bisect.bisect_right(sent, c + WINDOW_S))}
        quiet = [d for i, (_, d) in enumerate(pings) if i not in inside]
        print(f"{len(confirms)} sales ({booked} sale requests reached the stand-in), {len(pings)} pings, "
              f"catalogue {CATALOGUE}, application on {CORES}")
        print(f"worst ping delay within {WINDOW_S:.0f} s of CONFIRM per sale: {spread(worst)}; "
              f"sales over 16 ms: {sum(w > 16 for w in worst)}; pings over 100 ms: {sum(d > 100 for _, d in pings)}")
        print(f"the same less the time the whole machine stood still (a 1 ms sleeper on processor {STILL_CPU} "
              f"overslept as long, {sum((t - f) > 0.012 for f, t in still)} times over 12 ms): {spread(own)}; "
              f"sales over 16 ms: {sum(w > 16 for w in own)}")
        if quiet:
            print(f"median ping delay away from the sales: {statistics.median(quiet):.2f} ms")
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
