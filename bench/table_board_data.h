#pragma once
// What the two table board benches share: the cart lines of their replies,
// the app set-up, medians and the interface thread's own processor time.
#include "core/background.h"
#include "core/deployment.h"
#include "core/json.h"
#include "core/prefs_store.h"
#include "platform/app_paths.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "server/session_keys.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <vector>

namespace boardbench {

// `n` lines of one cart; `detailed` adds the variant and note fields.
inline Json cartLines(int n, int bump, bool detailed)
{
    Json ls = Json::array();
    for (int l = 0; l < n; ++l) {
        Json line{{"id", 100 + l},  {"name", "Paneer Butter Masala"}, {"sku", "VEG-MAIN"},
                  {"price", 240.0}, {"qty", 1 + (l + bump) % 3},      {"sent_qty", l % 2}};
        if (detailed) {
            line["variant"] = "Full";
            line["notes"] = "";
        }
        line["added_by"] = "Ravi";
        ls.push_back(std::move(line));
    }
    return ls;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Processor time of the calling thread in ms: what a step cost, whatever else
// the shared machine ran meanwhile.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Polls come 2 s apart: the preference file's write and the frees handed to
// the worker end before the next. Timed polls wait for them the same way.
inline void settle()
{
    while (PrefsStore::instance().hasPendingWrite() || background::busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The app's folder and preferences in `dir`, a token, peers on the discard port.
inline void setUpApp(const QTemporaryDir& dir)
{
    AppPaths::setSupportDirOverride(dir.path());
    PrefsStore::instance().open(PrefsStore::defaultPath());
    SessionKeys::writeToken(QStringLiteral("tok"));
    Deployment::overridePeerBroadcast(QStringLiteral("127.0.0.1:9"));
    ResTableManagementScreenState::setBindAnyPortForTest(true);
}

}  // namespace boardbench
