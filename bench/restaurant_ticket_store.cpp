// The live-cart poll's merge and a ticket store save with 200 tickets of 20
// lines each; both must stay far below one frame (16 ms).
//   Run: ninja -C build bench_restaurant_ticket_store && build/bench/bench_restaurant_ticket_store
#include "core/prefs_store.h"
#include "platform/app_paths.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/ticket_sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
Json makeTickets(int tickets, int lines, int qtyBump)
{
    Json all = Json::object();
    for (int t = 0; t < tickets; ++t) {
        Json ls = Json::array();
        for (int l = 0; l < lines; ++l)
            ls.push_back({{"id", 100 + l},
                          {"name", "Paneer Butter Masala"},
                          {"sku", "VEG-MAIN"},
                          {"price", 240.0},
                          {"base_price", 240.0},
                          {"qty", 1 + (l + qtyBump) % 3},
                          {"sent_qty", 0},
                          {"unit", "plate"},
                          {"variant", "Full"},
                          {"notes", ""},
                          {"added_by", "Ravi"}});
        all["T-" + std::to_string(t)] = ls;
    }
    return all;
}

// Sorts its own copy, so the caller's rounds keep their order. With 30 rounds it returns element
// 15, the upper of the two middle values. The list must not be empty.
double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Needs at least one value, since the iterator is dereferenced unchecked.
double maxMs(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());

    ResPosScreenState state;
    TicketSync sync(state);
    // The three sets are built once, ahead of the rounds, so making them is never timed.
    const Json local = makeTickets(200, 20, 0);
    const Json sameAsLocal = local;
    const Json everyTicketChanged = makeTickets(200, 20, 1);
    std::vector<double> unchanged, changed, saves, texts;
    for (int i = 0; i < 30; ++i) {
        // Puts the starting tickets back before the timer starts, because the previous round ended
        // by merging different quantities. Without this, the "nothing changed" merge would no
        // longer meet equal tickets after the first round.
        state.masterCarts.assign(local);
        QElapsedTimer t;
        t.start();
        bool didChange = false;
        sync.mergePoll(sameAsLocal, didChange);
        unchanged.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // Follows the merge of equal tickets, so each quantity here differs from the starting one.
        sync.mergePoll(everyTicketChanged, didChange);
        changed.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // Times the JSON text by itself on the same tickets that save() handles next, so the two
        // figures can be compared.
        const std::string text = json::dump(state.masterCarts.tickets());
        texts.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        state.masterCarts.save();
        saves.push_back(t.nsecsElapsed() / 1e6);
    }
    // Read after the rounds, as the dereference relies on a save having stored the key. The size
    // counts QString's UTF-16 units, not bytes on disk.
    const auto size = PrefsStore::instance().getString(QString::fromLatin1(MasterCarts::kKey))->size();
    std::printf("200 tickets x 20 lines (%lld characters stored)\n", static_cast<long long>(size));
    std::printf("poll merge, nothing changed: median %.2f ms, max %.2f ms\n", medianMs(unchanged), maxMs(unchanged));
    std::printf("poll merge, every ticket changed: median %.2f ms, max %.2f ms\n", medianMs(changed), maxMs(changed));
    std::printf("store save (JSON text + preference file write): median %.2f ms, max %.2f ms\n", medianMs(saves),
                maxMs(saves));
    // This median is taken separately from the save's, so subtracting the two only estimates the
    // cost of the rest.
    std::printf("  of which the JSON text alone: median %.2f ms, max %.2f ms\n", medianMs(texts), maxMs(texts));
    return 0;
}
