/*
 * Joins the board screen to the three objects that do its work: kitchen tickets, order actions and
 * table swaps. Requests come in as signals of the screen or through showSwapList and go to one of
 * the three. Their questions come back through callbacks that open a dialog and wait for its
 * answer, and their results come back as signals, shown as messages or dialogs or passed on to the
 * bill dialog. The three belong to the board's state and not to this view, so the callbacks hold
 * guarded pointers and check them before use.
 */
#include "restaurant/tables/board_actions_view.h"
#include "restaurant/model/ticket_kind.h"

#include "core/colour.h"
#include "look/floating_messages.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "restaurant/order/kot_dialogs.h"
#include "restaurant/order/order_dialogs.h"
#include "restaurant/tables/model/board_kitchen.h"
#include "restaurant/tables/model/board_order_actions.h"
#include "restaurant/tables/model/board_swap.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "restaurant/tables/model/table_card.h"
#include "restaurant/tables/model/table_checkout.h"
#include "restaurant/tables/res_table_management_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr quint32 kBoardActionRed = 0xFFE53935;

// A question with CANCEL and a red action button; true for the action.
QCoro::Task<bool> askConfirm(QWidget* context, QString name, QString title, QString text, QString action)
{
    const bool dark = theme::isDark();
    QWidget* card = orderdialogs::dialogCard(dark);
    // The name keeps its hyphens here ("reject-order-dialog"), while the route below gets
    // underscores ("reject_order"). The replace changes `name` itself, so this line has to come
    // first.
    card->setObjectName(name + QStringLiteral("-dialog"));
    card->setFixedWidth(look::dpi(380));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(24, 22, 24, 18));
    col->setSpacing(look::dpi(10));
    col->addWidget(orderdialogs::dialogText(title, 18, 800, colour::argb(kBoardActionRed), card));
    auto* body = orderdialogs::dialogText(text, 13, 500, orderdialogs::dialogTextColour(dark), card);
    body->setWordWrap(true);
    col->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = orderdialogs::dialogButton(QStringLiteral("CANCEL"), 0xFF8A8F98, false, card);
    auto* go = orderdialogs::dialogButton(action, kBoardActionRed, true, card);
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    col->addLayout(buttons);
    // The value popped here becomes the result of the route that is awaited below, false for
    // CANCEL and true for the action.
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { Navigator::popOnce(card, false); });
    QObject::connect(go, &QPushButton::clicked, card, [card] { Navigator::popOnce(card, true); });
    RouteFuture f = orderdialogs::pushDialog(context, card, true, name.replace(QLatin1Char('-'), QLatin1Char('_')));
    // Without a valid future there is no answer to wait for, so it counts as CANCEL.
    if (!f.isValid())
        co_return false;
    const QVariant v = co_await f;
    // An empty QVariant converts to false, so a dialog closed without an answer also counts as
    // CANCEL.
    co_return v.toBool();
}

// "Reject Order?": CANCEL or REJECT; true for REJECT.
QCoro::Task<bool> askRejectOrder(QWidget* context)
{
    return askConfirm(
        context, QStringLiteral("reject-order"), QStringLiteral("Reject Order?"),
        QStringLiteral("Are you sure you want to completely reject this order? The customer will be notified."),
        QStringLiteral("REJECT"));
}

// "Merge into a paid order?": the unpaid amount stays due on the merged order.
QCoro::Task<bool> askPaidMerge(QWidget* context, QString target, QString source, double unpaid)
{
    return askConfirm(context, QStringLiteral("paid-merge"), QStringLiteral("Merge into a paid order?"),
                      target + QStringLiteral(" is already paid online. ") + source + QStringLiteral("'s ") +
                          TableCard::rupeeText(unpaid) +
                          QStringLiteral(" is not paid: it stays due on the merged order until it is collected."),
                      QStringLiteral("MERGE"));
}

// The swap list's icon of a record: its channel's, else by its kind.
orderdialogs::SwapRow swapRowOf(const Json& record)
{
    const QString floor = json::textOf(json::member(record, "floor_name"));
    const QString name = LiveTable::nameOf(record);
    const QString status = json::textOf(json::member(record, "status"));
    // The row's last value is true for a record in use: one of the three busy statuses, or a cart
    // with items in it whatever the status says.
    orderdialogs::SwapRow row{name, QStringLiteral("table_restaurant"), colour::argb(kBoardActionRed),
                              status == QLatin1String("occupied") || status == QLatin1String("Received") ||
                                  status == QLatin1String("Pending") ||
                                  !LiveTable::_parseCartList(json::member(record, "cart")).empty()};
    const TicketKind kind = TicketKind::ofRecord(record);
    row.paidOnline = kind.isPaidOnline();
    // The channel goes before the floor: an order with a channel shows that channel's icon and
    // colour even when its floor is "Delivery". The floor cases change only the icon and keep the
    // red.
    if (const auto& channel = kind.channel()) {
        row.icon = channel->icon;
        row.iconColour = channel->brand();
    } else if (floor == QLatin1String("Delivery")) {
        row.icon = QStringLiteral("two_wheeler");
    } else if (floor == QLatin1String("Pickup") || floor == QLatin1String("App Order")) {
        row.icon = QStringLiteral("shopping_bag");
    }
    return row;
}
}  // namespace

BoardActionsView::BoardActionsView(ResTableManagementScreen* screen, TableCheckout* checkout)
    : QObject(screen), _screen(screen)
{
    auto& board = screen->state();
    // The kitchen object comes first because the order actions are built on a reference to it.
    _kitchen = new BoardKitchen(board, &board);
    _orders = new BoardOrderActions(board, *_kitchen, &board);
    _swap = new BoardSwap(board, &board);
    QPointer<ResTableManagementScreenState> state(&board);
    QPointer<TableCheckout> bills(checkout);
    // Both live in the board's objects, which a closed tab frees while a bill still waits.
    _orders->checkout =
        corocallback::owned([state, bills](Json record, std::optional<double> paid, bool completed) -> QCoro::Task<> {
            if (!state || !bills)
                co_return;
            // Named, not a temporary inside the co_await: GCC 12 destroyed that
            // lambda (and its QPointer) twice.
            TableCheckout::Refresh refresh = [state] {
                // Checked again because the refresh is handed to the bill and may run after a
                // wait, when the board's state can be gone.
                if (state)
                    state->rebuild();
            };
            QCoro::Task<> billing = bills->_checkout(std::move(refresh), std::move(record), paid, completed);
            co_await std::move(billing);
        });
    QPointer<BoardActionsView> self(this);
    _orders->confirmReject = corocallback::owned([self]() -> QCoro::Task<bool> {
        // With the view or its screen gone nobody can be asked, and the answer is no: the order is
        // not rejected. The paid merge below follows the same rule.
        if (!self || !self->_screen)
            co_return false;
        co_return co_await askRejectOrder(self->_screen.data());
    });
    _swap->confirmPaidMerge =
        corocallback::owned([self](QString target, QString source, double unpaid) -> QCoro::Task<bool> {
            if (!self || !self->_screen)
                co_return false;
            co_return co_await askPaidMerge(self->_screen.data(), target, source, unpaid);
        });

    connect(_kitchen, &BoardKitchen::message, this, &BoardActionsView::message);
    connect(_orders, &BoardOrderActions::message, this, &BoardActionsView::message);
    connect(_swap, &BoardSwap::message, this, &BoardActionsView::message);

    connect(_kitchen, &BoardKitchen::kotFailed, this, [this](const QString& text) {
        if (_screen)
            orderdialogs::showError(_screen, text, QStringLiteral("KOT Failed"), QStringLiteral("OK"), true);
    });
    connect(_kitchen, &BoardKitchen::kotSent, this, [this](const QList<KotSentItem>& items, const QString& printer) {
        if (_screen)
            kotdialogs::showSent(_screen, items, printer);
    });
    connect(_kitchen, &BoardKitchen::kotPrinterChoiceWanted, this, [this](const Json& record) {
        if (!_screen)
            return;
        // The list answers later, so the lambda holds a guarded pointer and its own copy of the
        // record. The number it gets is the row's place in `_printers` as the list was shown.
        QPointer<BoardKitchen> k(_kitchen);
        kotdialogs::showPrinterList(_screen, _screen->state()._printers, [k, record](int i) {
            if (k)
                k->printKotTo(record, i);
        });
    });
    connect(_kitchen, &BoardKitchen::recordChanged, this, &BoardActionsView::recordChanged);
    connect(_orders, &BoardOrderActions::recordChanged, this, &BoardActionsView::recordChanged);
    connect(_orders, &BoardOrderActions::billDialogCloseWanted, this, &BoardActionsView::billCloseWanted);
    // The target list closed itself when its row was tapped.
    connect(_swap, &BoardSwap::swapDone, this, &BoardActionsView::billCloseWanted);

    // The two print requests part here: the card's KOT goes through the order actions, the kitchen
    // display straight to the kitchen object. The flag that comes with both signals is not used.
    connect(screen, &ResTableManagementScreen::kotRequested, this,
            [this](const Json& record, bool) { _orders->_sendKOT(record); });
    connect(screen, &ResTableManagementScreen::kitchenDisplayRequested, this,
            [this](const Json& record, bool) { _kitchen->sendKotToDevice(record); });
    connect(screen, &ResTableManagementScreen::completePickupRequested, this,
            [this](const Json& record) { _orders->_completePickupOrder(record); });
}

BoardActionsView* BoardActionsView::wire(ResTableManagementScreen* screen, TableCheckout* checkout)
{
    // One view per screen: a second call returns the first view and ignores its `checkout`. A
    // second view would connect the same signals again, and each request would then run twice.
    if (auto* existing = of(screen))
        return existing;
    auto* view = new BoardActionsView(screen, checkout);
    // of() finds the view by this name among the screen's direct children, so the two strings have
    // to stay the same.
    view->setObjectName(QStringLiteral("boardActions"));
    return view;
}

BoardActionsView* BoardActionsView::of(const ResTableManagementScreen* screen)
{
    return screen ? screen->findChild<BoardActionsView*>(QStringLiteral("boardActions"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void BoardActionsView::message(const QString& text, quint32 c, int ms)
{
    if (!_screen)
        return;
    // The three objects send their text with a background colour and a duration; the text itself
    // is white whatever the background.
    FloatingMessage m;
    m.text = text;
    m.background = colour::argb(c);
    m.textColor = Qt::white;
    m.durationMs = ms;
    FloatingMessages::show(_screen, m);
}

void BoardActionsView::showSwapList(const Json& source)
{
    if (!_screen)
        return;
    // The rows are made from this list in its order, and the lambda keeps a copy of it. Row 2
    // therefore still means targets[2] when the board has been reloaded while the list was open.
    const Json targets = _swap->targetsFor(source);
    QList<orderdialogs::SwapRow> rows;
    for (const Json& r : targets)
        rows << swapRowOf(r);
    QPointer<BoardSwap> swap(_swap);
    // The index is checked against the kept list, and a swap object that went away meanwhile makes
    // the tap do nothing.
    orderdialogs::showSwapRows(_screen, rows, [swap, source, targets](int i) {
        if (swap && i >= 0 && i < int(targets.size()))
            swap->swapTo(source, targets[size_t(i)]);
    });
}
