#pragma once
#include "core/json.h"
#include "offline/res_queue.h"

#include <QString>
#include <optional>

// The queued rows of the restaurant queue whose old preference key is `key`
// (offline_sales, offline_expenses); nothing for any other key.
inline std::optional<Json> resQueueRowsOf(const QString& key)
{
    for (ResQueue::Kind kind : {ResQueue::Sales, ResQueue::Expenses})
        if (key == ResQueue::oldKey(kind))
            return ResQueue::rows(kind);
    return std::nullopt;
}
