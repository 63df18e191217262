#include "app/app_routes.h"

#include "look/floating_messages.h"
#include "look/navigator.h"
#include "look/placeholder_screen.h"
#include "look/set_pin_dialog.h"
#include "manager/manager_drawer_section.h"
#include "printing/pdf_page_layout.h"
#include "printing_views/usb_printer_chooser.h"
#include "restaurant/home/res_dashboard_screen.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/sale_recovery.h"
#include "restaurant/shop/restaurant_shop.h"
#include "retail/cash_out/cash_out_screen.h"
#include "retail/direct_pay/add_payment_screen.h"
#include "retail/home/dashboard_screen.h"
#include "session/session_log.h"
#include "shop/signed_in_shop.h"
#include "shell/first_screen.h"
#include "shell/login_screen.h"
#include "shell/splash_screen.h"

#include <QCoreApplication>
#include <QTimer>
#include <type_traits>

namespace {
// The server no longer knows the session (a 401 on any request of it): it
// closes as a PIN session ends, its keys go and everything else stays (the
// cart, the tickets, the pending bills, the queues) for the next sign-in,
// which the cashier is led to with the reason.
QCoro::Task<> closeSessionTheServerForgot(QPointer<SignedInShop> session)
{
    if (!session || session->isClosing() || session->isClosed())
        co_return;  // a sign-out under way leads to the sign-in itself
    // The cart (what its screens leave in it as they close) goes to the next session.
    appLasting().cartOfEndedSession = session->cartStore();
    co_await session->close(SignedInShop::CloseKind::ServerEnded);
    Navigator* nav = Navigator::root();
    if (!nav)
        co_return;
    nav->replaceAllNamed(routes::kLogin);
    if (QWidget* login = nav->top())
        FloatingMessages::showRefusal(login,
                                      QStringLiteral("Your session has ended. Sign in again to go on: the "
                                                     "cart, the tickets and the queued sales are kept."));
}

// The shop session: made when a home opens after sign-in (or at start with a
// stored session); it ends only through its close() (a home's "Logout", the
// server forgetting it), never by a route.
SignedInShop& ensureSession()
{
    if (SignedInShop* open = SignedInShop::current())
        return *open;
    auto* session = new SignedInShop(RestaurantShop::forRestaurantAccounts(appLasting().restaurant));
    if (auto& left = appLasting().cartOfEndedSession) {
        session->takeCart(std::move(*left));
        left.reset();
    }
    QObject::connect(session, &ShopSession::serverEndedSession, session, [session] {
        // After the request's own answer has been shown by the screen that sent it.
        QTimer::singleShot(0, session, [s = QPointer<SignedInShop>(session)] { closeSessionTheServerForgot(s); });
    });
    ShopSession::setCurrent(session);
    // Before any screen: money a stopped till left on its way is queued
    // with its client id, so every duplicate guard sees it, and its
    // ticket or pending bill is left as a finished checkout leaves it.
    if (RestaurantShop* restaurant = RestaurantShop::of(*session)) {
        salerecovery::recoverKilledSales(restaurant->tickets());
    } else {
        // The restaurant sales a stopped till left on their way are the till's,
        // whoever signs in: a store made for their recovery alone.
        MasterCarts carts;
        salerecovery::recoverKilledSales(carts);
    }
    return *session;
}

// The first bill's PDF would otherwise load the receipt faces while the
// cashier waits; a home that has settled loads them, one style at a time,
// then writes one throwaway document.
QWidget* warmingReceiptFonts(QWidget* home)
{
    const int styles = int(PdfPageLayout::receiptStyles().size());
    for (int i = 0; i < styles; ++i)
        QTimer::singleShot(3000 + 40 * i, home, [i] { PdfPageLayout::warmUp(PdfPageLayout::receiptStyles().at(i)); });
    QTimer::singleShot(3000 + 40 * styles, home, [] { PdfPageLayout::warmUpDocument(); });
    return home;
}

// A home attaches itself to the session it is handed.
template <typename Home> QWidget* sessionHome(const QVariantMap& args)
{
    SignedInShop& session = ensureSession();
    if constexpr (std::is_same_v<Home, ResDashboardScreen>)
        RestaurantShop::in(session, appLasting().restaurant);
    return warmingReceiptFonts(new Home(session, args.value(QStringLiteral("initialTab")).toInt(), nullptr,
                                        args.value(QStringLiteral("bodyAfterFirstFrame")).toBool()));
}
}  // namespace

AppLasting& appLasting()
{
    static AppLasting lasting;
    return lasting;
}

void registerAppRoutes()
{
    // Printing below look/ asks for "Select Printer" through this.
    UsbPrinterChooser::registerOpener();
    Navigator::registerRoute(routes::kSplash, [](const QVariantMap&) { return new SplashScreen; });
    Navigator::registerRoute(routes::kLogin, [](const QVariantMap&) { return new LoginScreen; });
    Navigator::registerDialog(
        QStringLiteral("set_pin"), [](QWidget* context, const QVariantMap& args) -> QCoro::Task<QVariant> {
            co_return co_await showSetPinDialog(context, args.value(QStringLiteral("isChange")).toBool());
        });
    Navigator::registerRoute(routes::kRestaurantHome, sessionHome<ResDashboardScreen>);
    Navigator::registerRoute(routes::kRetailHome, sessionHome<DashboardScreen>);
    Navigator::registerRoute(QStringLiteral("retail_direct_pay"),
                             [](const QVariantMap&) { return new AddPaymentScreen(ensureSession().catalogueCache()); });
    Navigator::registerRoute(QStringLiteral("retail_cash_out"), [](const QVariantMap&) { return new CashOutScreen(); });
    // The manager block of the retail drawer (the manager folder owns it).
    Navigator::registerRoute(QStringLiteral("manager_drawer_section"), [](const QVariantMap& args) {
        return new ManagerDrawerSection(args.value(QStringLiteral("itemColour")).value<QColor>(),
                                        args.value(QStringLiteral("captionColour")).value<QColor>(),
                                        args.value(QStringLiteral("dividerColour")).value<QColor>(),
                                        ManagerApi::Session::of(&ensureSession()));
    });
}
