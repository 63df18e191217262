/*
 * Uploads the queued offline sales for the board, one run at a time, and takes customers reported
 * by the upload into the board's list and its current bill. A call made during a run only sets
 * _syncAgain, which sends the running call round once more; _syncingOffline marks the run and is
 * lowered at its end.
 */
#include "restaurant/model/offline_upload.h"
#include "restaurant/tables/model/res_table_management_state.h"

#include <QPointer>

namespace {
constexpr quint32 kBoardUploadGreen = 0xFF43A047, kBoardUploadOrange = 0xFFFB8C00;

// The board keeps the shop's customer list and the bill's chosen customer.
offlineupload::CustomerHolder boardCustomerHolder(ResTableManagementScreenState& board)
{
    QPointer<ResTableManagementScreenState> self(&board);
    // The callbacks may run after the board is gone, so each one tests the guarded pointer first.
    offlineupload::CustomerHolder h;
    h.known = [self](const QString& mobile) -> std::optional<Json> {
        return self ? offlineupload::serverCustomerByMobile(self->_customers, mobile) : std::nullopt;
    };
    h.adopt = [self](const QString& mobile, const Json& customer) {
        if (!self)
            return;
        offlineupload::adoptLocalIn(self->_customers, mobile, customer);
        offlineupload::adoptLocal(self->_selectedCustomer, mobile, customer);
    };
    h.adopted = [self] {
        if (self && self->mounted)
            self->rebuild();
    };
    return h;
}
}  // namespace

QCoro::Task<> ResTableManagementScreenState::syncOfflineData()
{
    if (_syncingOffline) {
        _syncAgain = true;
        co_return;
    }
    _syncingOffline = true;
    QPointer<ResTableManagementScreenState> self(this);
    do {
        // Cleared before the upload starts, so a request arriving while it waits survives to the
        // loop condition.
        _syncAgain = false;
        QCoro::Task<std::optional<offlineupload::Uploaded>> upload =
            offlineupload::uploadQueued(api, boardCustomerHolder(*this));
        const auto done = co_await std::move(upload);
        if (!self)
            co_return;
        // `continue` goes to the loop condition, so a waiting request still gets its pass when
        // this one had no result.
        if (!done)
            continue;
        if (!done->tables.isEmpty()) {
            for (const QString& t : done->tables)
                _pendingOfflineTables.remove(t);
            if (mounted) {
                loadTables();
                Q_EMIT notice(QStringLiteral("Offline sales synced!"), kBoardUploadGreen);
            }
        }
        if (!done->refusals.isEmpty() && mounted)
            Q_EMIT notice(offlineupload::refusalNotice(done->refusals), kBoardUploadOrange);
    } while (_syncAgain && mounted);
    _syncingOffline = false;
}
