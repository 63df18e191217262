// What the staff PIN's slow hash (Argon2id) costs on this machine: setting a
// PIN (a new hash) and checking one, the median of several runs, beside
// libsodium's "interactive" setting; then the longest the interface thread
// went without its 1 ms timer while PinAuth set a PIN and signed in with it
// (the hashing runs on a worker: that gap stays far below the hash's cost).
//   Run: ninja -C build bench_pin_hash && build/bench/bench_pin_hash [runs]
#include "core/prefs_store.h"
#include "platform/app_paths.h"
#include "server/session_keys.h"
#include "session/pin_auth.h"
#include "stall_meter.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sodium.h>
#include <vector>

namespace {

// The median wall time and the median processor time of the step (on a busy
// machine the processor time is the idle machine's figure).
struct Cost {
    double wallMs, cpuMs;
};
Cost median(int runs, const std::function<void()>& step)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        step();
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpu0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

void report(const char* what, unsigned long long ops, size_t memory, int runs)
{
    const QByteArray pin("4821");
    char stored[crypto_pwhash_STRBYTES];
    const Cost set = median(runs, [&] {
        if (crypto_pwhash_str(stored, pin.constData(), quint64(pin.size()), ops, memory) != 0)
            std::abort();
    });
    const Cost check = median(runs, [&] {
        if (crypto_pwhash_str_verify(stored, pin.constData(), quint64(pin.size())) != 0)
            std::abort();
    });
    std::printf("%-34s ops %llu, %3zu MiB: set %6.1f ms (cpu %6.1f), check %6.1f ms (cpu %6.1f); medians of %d\n",
                what, ops, memory >> 20, set.wallMs, set.cpuMs, check.wallMs, check.cpuMs, runs);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    if (sodium_init() < 0)
        return 1;
    const PinHashCost counter = PinHashCost::counter();
    report("the till's (PinHashCost::counter)", counter.ops, counter.memoryBytes, runs);
    report("libsodium interactive", crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE, runs);

    // Through PinAuth, as the screens call it, with the interface thread watched.
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open();
    SessionKeys::writeToken(QStringLiteral("tok"));
    SessionKeys::writeUser(QStringLiteral("Asha"), QStringLiteral("salesman"), 1);
    StallMeter meter;
    double setMs = 0, loginMs = 0;
    meter.start();
    QElapsedTimer t;
    t.start();
    const bool saved = QCoro::waitFor(PinAuth::setPinForCurrentUser(QStringLiteral("4821")));
    setMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    const bool signedIn = QCoro::waitFor(PinAuth::loginWithPin(QStringLiteral("Asha"), QStringLiteral("4821")));
    loginMs = double(t.nsecsElapsed()) / 1e6;
    meter.timer.stop();
    std::printf("PinAuth: set %s in %.1f ms, sign-in %s in %.1f ms; the interface thread's longest gap %.1f ms "
                "(%.1f ms of its own processor time)\n",
                saved ? "saved" : "FAILED", setMs, signedIn ? "right" : "FAILED", loginMs, meter.worst,
                meter.worstCpu);
    return saved && signedIn ? 0 : 1;
}
