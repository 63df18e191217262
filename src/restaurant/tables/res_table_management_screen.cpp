#include "restaurant/tables/res_table_management_screen.h"

#include "core/money.h"
#include "look/metrics.h"
#include "restaurant/home/new_order_alert_service.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "session/account/shop_session.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {
QString amountText(const Json& record)
{
    double amount = LiveTable::totalOf(record);
    if (amount == 0) {
        Json scratch;
        amount = LiveTable::cartSum(LiveTable::linesOf(json::member(record, "cart"), scratch));
    }
    return QStringLiteral("₹") + money::fixed(amount, 0);
}
}  // namespace

ResTableManagementScreen::ResTableManagementScreen(MasterCarts* store, QWidget* parent)
    : QWidget(parent), _state(new ResTableManagementScreenState(store, this))
{
    auto* col = new QVBoxLayout(this);
    const int h = int(look::dp(16)), v = int(look::dp(12));
    col->setContentsMargins(h, v, h, v);
    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("boardStatus"));
    col->addWidget(_status);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("boardRows"));
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setUniformItemSizes(true);
    _model = new QStringListModel(this);
    _list->setModel(_model);
    col->addWidget(_list, 1);

    if (auto* session = ShopSession::current()) {
        QPointer<ShopSession> s(session);
        _state->toneHook = [s] {
            if (s)
                NewOrderAlertService::of(*s)->playTone();
        };
    }
    connect(_state, &ResTableManagementScreenState::changed, this, &ResTableManagementScreen::refresh);
    // The plain rows show no waiting time yet: the 1 s repaint has nothing to redraw.
    refresh();
    _state->initState();
}

ResTableManagementScreen::~ResTableManagementScreen() { _state->dispose(); }

void ResTableManagementScreen::refresh()
{
    auto& s = *_state;
    if (s._isLoading && s._dineInTables.empty() && s._specialOrders.empty())
        _status->setText(QStringLiteral("Loading tables…"));
    else if (!s._isOnline)
        _status->setText(QStringLiteral("Offline: showing the tables saved on this terminal"));
    else
        _status->clear();
    _status->setVisible(!_status->text().isEmpty());

    QStringList rows;
    const auto add = [&](const Json& list, bool special, const QString& title) {
        if (list.empty())
            return;
        rows << title;
        for (const Json& r : list) {
            Json scratch;
            const Json& lines = LiveTable::linesOf(json::member(r, "cart"), scratch);
            const bool busy = special || !lines.empty() || LiveTable::totalOf(r) != 0;
            QString text =
                LiveTable::nameOf(r) + QStringLiteral("   ") + (busy ? amountText(r) : QStringLiteral("Empty"));
            const QString kot = s.kotLabel(r, special);
            if (!kot.isEmpty())
                text += QStringLiteral("   ") + kot;
            rows << text;
        }
    };
    add(s._dineInTables, false, QStringLiteral("DINE-IN"));
    add(s._specialOrders, true, QStringLiteral("ORDERS"));
    if (rows == _rows)
        return;
    _rows = rows;
    _model->setStringList(_rows);
}
