// Asks an X window for a _NET_WM_PING round trip every 5 ms, as a window
// manager does, and prints one line per reply: "ping SENT DELAY_MS", SENT in
// seconds of CLOCK_MONOTONIC. A window answers only from its interface
// thread's event loop, so the delay is how long that thread did not listen.
// With a processor number, a second thread pinned there sleeps 1 ms at a
// time and prints "still FROM TO" whenever it overslept by over 2 ms: the
// whole machine stood still, not the window's application.
// Runs until SIGTERM or SIGINT.
//   Usage: bench_ping_probe WINDOW_ID [PROCESSOR]
#include "../still_sleeper.h"

#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

std::atomic_bool stopped{false};

std::mutex printing;

double seconds() { return monotonicMs() / 1e3; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID [PROCESSOR]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const Window root = DefaultRootWindow(display);
    // Qt sends the reply to the root window for its structure-notify listeners.
    XSelectInput(display, root, StructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    std::signal(SIGTERM, [](int) { stopped = true; });
    std::signal(SIGINT, [](int) { stopped = true; });
    std::thread sleeper;
    if (argc > 2)
        sleeper = std::thread([cpu = std::atoi(argv[2])] {
            sleepOneMsAtATime(cpu, stopped, [](double from, double to) {
                const std::lock_guard lock(printing);
                std::printf("still %.6f %.6f\n", from / 1e3, to / 1e3);
            });
        });

    std::vector<double> sent;
    double next = seconds();
    while (!stopped) {
        const double now = seconds();
        if (now >= next) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = window;
            e.xclient.message_type = protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(ping);
            e.xclient.data.l[1] = long(sent.size() + 1);
            e.xclient.data.l[2] = long(window);
            XSendEvent(display, window, False, NoEventMask, &e);
            XFlush(display);
            sent.push_back(now);
            next = std::max(next + 0.005, now);
        }
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            // The root window carries every window's replies: only this one's count.
            if (e.type != ClientMessage || e.xclient.message_type != protocols || Atom(e.xclient.data.l[0]) != ping ||
                Window(e.xclient.data.l[2]) != window)
                continue;
            const long k = e.xclient.data.l[1] - 1;
            if (k >= 0 && size_t(k) < sent.size()) {
                const std::lock_guard lock(printing);
                std::printf("ping %.6f %.3f\n", sent[size_t(k)], (seconds() - sent[size_t(k)]) * 1e3);
            }
        }
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, std::max(0, int((next - seconds()) * 1000)));
    }
    if (sleeper.joinable())
        sleeper.join();
    std::fflush(stdout);
    XCloseDisplay(display);
    return 0;
}
