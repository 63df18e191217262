/*
 * Ties the checkout model to its dialogs, so that the model can ask questions and request views
 * without knowing any widget. Questions that need an answer are installed as coroutine callbacks
 * on the checkout, and one-way requests arrive as signals. Meant to run once per screen: a second
 * call would replace the callbacks but double the connections.
 */
#include "restaurant/order/checkout_wiring.h"

#include "look/navigator.h"
#include "restaurant/model/cart_line_steps.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/order/cart_sheet.h"
#include "restaurant/order/checkout_dialogs.h"
#include "restaurant/order/order_screen_view.h"
#include "restaurant/order/receipt_view.h"

#include <QPointer>

namespace checkoutwiring {
void wire(OrderScreenView* screen)
{
    auto& c = screen->model().checkout();
    // The callbacks are stored in the checkout and are not removed with the screen, so they hold a
    // guarded pointer and answer "no", "no amount" or nothing once it is gone. The connections
    // below can use the raw pointer, because the screen is their context object and Qt drops them
    // when it is destroyed.
    QPointer<OrderScreenView> self(screen);
    c.confirmDuplicateBill = [self](RestaurantCheckout::Duplicate why) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await checkoutdialogs::confirmDuplicateBill(self.data(), why);
    };
    c.askAmount = [self](QString hint, QString subtitle, QString title,
                         double initial) -> QCoro::Task<std::optional<double>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await checkoutdialogs::askAmount(self.data(), hint, subtitle, title, initial);
    };
    c.suspiciousWarning = [self](Json customer, QString note) -> QCoro::Task<> {
        if (self)
            co_await checkoutdialogs::warnSuspicious(self.data(), customer, note);
    };
    QObject::connect(&c, &ResCheckout::receiptWanted, screen,
                     [screen](const ResReceipt& r) { receiptview::_showReceiptDialog(screen, r); });
    QObject::connect(&c, &ResCheckout::customerSheetWanted, screen, [screen] {
        screen->state().notify(QStringLiteral("Choose the customer of this order first."), ResPosScreenState::kRed);
        Q_EMIT screen->customerSheetRequested();
    });
    QObject::connect(&c, &ResCheckout::closeDialogsWanted, screen, [screen] {
        Route* mine = Navigator::routeOf(screen);
        Navigator* nav = mine ? mine->navigator() : nullptr;
        // Pops only when something lies above the screen's own route; without the comparison the
        // order screen itself would be closed. One signal removes one route.
        if (nav && nav->topRoute() != mine)
            nav->pop();
    });
    QObject::connect(screen, &OrderScreenView::cartSheetRequested, screen,
                     [screen] { cartsheet::_showCartModal(screen); });
    QObject::connect(&screen->lineSteps(), &CartLineSteps::grew, screen,
                     [screen](const QString& key) { screen->_flashCartLine(key); });
}
}  // namespace checkoutwiring
