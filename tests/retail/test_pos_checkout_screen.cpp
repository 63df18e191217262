#include "core/money.h"
#include "core/prefs_store.h"
#include "core/product_units.h"
#include "look/async_guard.h"
#include "look/glass_chip.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/scan_refusal.h"
#include "look/text_field.h"
#include "look/theme.h"
#include "offline/retail_cart_store.h"
#include "platform/clock.h"
#include "platform/printer_service.h"
#include "platform/recording_printer_service.h"
#include "printing/retail_printing.h"
#include "printing_views/retail_print_feedback.h"
#include "retail/sale/cart_animations.h"
#include "retail/sale/cart_header.h"
#include "retail/sale/cart_line_column.h"
#include "retail/sale/checkout_dialog.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_barcode_scanner.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/new_customer_form.h"
#include "retail/sale/pos_screen.h"
#include "retail/sale/product_finder.h"
#include "retail/sale/quantity_dialog.h"
#include "retail/sale/quick_amount_strip.h"
#include "retail/sale/sale_cart_panel.h"
#include "retail/sale/sale_receipt_view.h"
#include "support/fake_printer.h"
#include "support/test_runner.h"
#include "test_direct_pay_fixture.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <atomic>

namespace {

std::string posData(int extra = 0)
{
    Json products = Json::array({Json{{"id", 1},
                                      {"name", "Salt"},
                                      {"sku", "S"},
                                      {"barcode", "891"},
                                      {"unit_type", "packet"},
                                      {"selling_price", 432.5},
                                      {"stock_quantity", 5},
                                      {"allow_loose_sale", 0}},
                                 Json{{"id", 2},
                                      {"name", "Sugar 50 kg"},
                                      {"sku", "G"},
                                      {"barcode", "892"},
                                      {"unit_type", "bag"},
                                      {"unit_weight", 50},
                                      {"selling_price", 2000},
                                      {"price_per_sub_unit", 45},
                                      {"stock_quantity", 10},
                                      {"allow_loose_sale", 1}}});
    for (int i = 0; i < extra; ++i)
        products.push_back(Json{{"id", 100 + i},
                                {"name", "Item " + std::to_string(i)},
                                {"sku", "I" + std::to_string(i)},
                                {"unit_type", "packet"},
                                {"selling_price", 10},
                                {"stock_quantity", 50},
                                {"allow_loose_sale", 0}});
    Json customers = Json::array({Json{{"id", 601}, {"name", "Sunil"}, {"mobile", "98220"}, {"ledger_balance", 0}}});
    return Json{{"success", true}, {"products", products}, {"customers", customers}, {"business", Json::object()}}
        .dump();
}

struct PosCheckoutFixture : MoneyScreenFixture {
    PosScreen* screen = nullptr;
    // `overAPage`: the sale screen opened over another page, as from the home.
    explicit PosCheckoutFixture(int width = 1280, int extraProducts = 0, bool overAPage = false)
    {
        RetailBarcodeScanner::resetForTest();
        nav->resize(look::dpi(width), 800);
        reply("GET", "/pos/data", 200, posData(extraProducts));
        screen = new PosScreen(*session);
        if (overAPage) {
            nav->replaceAll(new QWidget, QStringLiteral("home"));
            nav->push(screen, QStringLiteral("pos"));
        } else {
            nav->replaceAll(screen, QStringLiteral("pos"));
        }
        ui::waitUntil([&] { return !screen->state().loading && !screen->state().products->empty(); });
        QCoreApplication::processEvents();
    }
    PosScreenState& s() { return screen->state(); }
    CheckoutDialog* openCheckout()
    {
        screen->_openCheckoutModal();
        QCoreApplication::processEvents();
        return screen->checkoutDialog();
    }
};

}  // namespace

// The checkout dialog over the sale screen, the new customer form and the
// receipt's printing, on the real widgets.
class PosCheckoutScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Clock::reset(); }

    void statusAndConfirm_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("walk-in, empty") << false << ""
                                        << "Enter how much the customer paid"
                                        << "ENTER AMOUNT RECEIVED" << false;
        QTest::newRow("walk-in 400") << false << "400"
                                     << "Walk-in must pay in full — ₹32.50 short"
                                     << "WALK-IN MUST PAY IN FULL" << false;
        QTest::newRow("walk-in 500") << false << "500"
                                     << "CHANGE to return  ₹67.50"
                                     << "CONFIRM SALE" << true;
        QTest::newRow("customer 400") << true << "400"
                                      << "DUE  ₹32.50  added to the account"
                                      << "CONFIRM SALE" << true;
        QTest::newRow("customer 500") << true << "500"
                                      << "ADVANCE  ₹67.50  credited to the account"
                                      << "CONFIRM SALE" << true;
    }
    void statusAndConfirm()
    {
        QFETCH(bool, customer);
        QFETCH(QString, received);
        QFETCH(QString, status);
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        PosCheckoutFixture f;
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        if (customer)
            f.s().selectedCustomerId = QStringLiteral("601");
        CheckoutDialog* d = f.openCheckout();
        QVERIFY(d);
        QVERIFY(d->receivedField()->text().isEmpty());
        QVERIFY(!d->methodTile(QStringLiteral("credit"))->isHidden());
        QTest::keyClicks(d->receivedField(), received);
        QCOMPARE(d->statusText(), status);
        QCOMPARE(d->confirmLabel(), button);
        QCOMPARE(d->confirmEnabled(), enabled);
    }

    // An amount coming in (a chip, a typed one) or going again adds or drops the
    // "Received" row, but the dialog keeps its size and CONFIRM its place.
    void dialogKeepsItsPlaceAsTheAmountComes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << 1280 << 1;
        QTest::newRow("two lines, compact") << 900 << 2;
    }
    void dialogKeepsItsPlaceAsTheAmountComes()
    {
        QFETCH(int, width);
        QFETCH(int, lines);
        PosCheckoutFixture f(width);
        for (int i = 0; i < lines; ++i)
            f.s()._addToCart(f.s().products->at(i), QStringLiteral("unit"), 1);
        CheckoutDialog* d = f.openCheckout();
        QVERIFY(d);
        QWidget* shell = d->parentWidget();
        const auto settled = [&] {
            for (int i = 0; i < 4; ++i) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
            return std::pair{shell->geometry(), d->confirmButton()->mapTo(shell->window(), QPoint())};
        };
        const auto before = settled();
        d->pickQuick(f.s().finalTotal());
        QVERIFY(d->confirmEnabled());
        QCOMPARE(settled(), before);
        d->receivedField()->clear();
        QTest::keyClicks(d->receivedField(), QStringLiteral("5"));
        QCOMPARE(settled(), before);
        d->receivedField()->clear();
        QTest::keyClick(d->receivedField(), Qt::Key_Backspace);
        QCOMPARE(settled(), before);
    }

    // EXACT follows the bill discount; a typed amount stays; compact shows four chips.
    void exactFollowsTheDiscount()
    {
        PosCheckoutFixture f;
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        f.s().billDiscount = 25;
        CheckoutDialog* d = f.openCheckout();
        QCOMPARE(d->discountField()->text(), QStringLiteral("25.00"));
        // The bill discount is rupees off: its field shows the rupee sign, not a percent sign.
        auto* discountBox = qobject_cast<TextField*>(d->discountField());
        QVERIFY(discountBox);
        QCOMPARE(discountBox->decoration().prefixIcon, QStringLiteral("currency_rupee"));
        QCOMPARE(d->quickChips().size(), 6);
        d->pickQuick(f.s().finalTotal());
        QCOMPARE(d->receivedField()->text(), QStringLiteral("407.50"));
        d->discountField()->clear();
        QTest::keyClicks(d->discountField(), QStringLiteral("30"));
        QCOMPARE(d->receivedField()->text(), QStringLiteral("402.50"));
        d->receivedField()->clear();
        QTest::keyClicks(d->receivedField(), QStringLiteral("500"));
        d->discountField()->clear();
        QTest::keyClicks(d->discountField(), QStringLiteral("10"));
        QCOMPARE(d->receivedField()->text(), QStringLiteral("500"));
        // The line discount takes 0 .. the line's value; more is cut to the
        // line's value, and the cashier is told.
        QLineEdit* disc = d->lineDiscountFields().value(0);
        QVERIFY(disc);
        QTest::keyClicks(disc, QStringLiteral("40"));
        QCOMPARE(f.s().cart[0]["discount"].get<double>(), 40.0);
        QTest::keyClicks(disc, QStringLiteral("0"));  // 400 is fine
        QCOMPARE(f.s().cart[0]["discount"].get<double>(), 400.0);
        QVERIFY(f.messages().isEmpty());
        QTest::keyClicks(disc, QStringLiteral("0"));  // 4000 is more than the line
        QCOMPARE(disc->text(), QStringLiteral("432.5"));
        QCOMPARE(f.s().cart[0]["discount"].get<double>(), 432.5);
        QCOMPARE(f.s().finalTotal(), 0.0);
        QVERIFY2(f.messages().contains(QString::fromUtf8("Discount on ") + json::textOf(f.s().cart[0]["name"]) +
                                       QString::fromUtf8(" cut to ₹432.50, the line's value.")),
                 qPrintable(f.messages().join(u'|')));
    }

    void newCustomerForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("message");
        QTest::newRow("spaces-only name: nothing sent") << "   "
                                                        << ""
                                                        << "" << 0 << "";
        QTest::newRow("blank address has no key")
            << " Asha "
            << "   "
            << R"(201:{"success":true,"customer":{"id":777,"name":"Asha"}})" << 1 << "";
        QTest::newRow("refused without a message") << "Asha"
                                                   << "Pune"
                                                   << R"(422:{"success":false})" << 1 << "Could not save customer.";
        QTest::newRow("refused with its message")
            << "Asha"
            << "Pune"
            << R"(422:{"success":false,"message":"Mobile taken"})" << 1 << "Mobile taken";
    }
    void newCustomerForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, reply);
        QFETCH(int, requests);
        QFETCH(QString, message);
        PosCheckoutFixture f;
        if (!reply.isEmpty()) {
            const int colon = reply.indexOf(u':');
            f.reply("POST", "/pos/customer", reply.left(colon).toInt(), reply.mid(colon + 1).toStdString());
        }
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        CheckoutDialog* d = f.openCheckout();
        NewCustomerForm* form =
            openNewCustomerForm(d, f.screen, f.s(), [d](std::function<void()> fn) { d->setBoth(fn); });
        QCoreApplication::processEvents();
        form->nameField()->setText(name);
        form->addressField()->setText(address);
        QPointer<AsyncActionButton> save(form->saveButton());
        QVERIFY(save->guard()->canRun());
        QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
        QVERIFY(ui::waitUntil([&] { return !save || !save->guard()->isBusy(); }));
        const auto bodies = f.bodies("POST", "/pos/customer");
        QCOMPARE(bodies.size(), requests);
        if (requests) {
            QVERIFY(!bodies[0].contains("address") || !address.trimmed().isEmpty());
            QCOMPARE(bodies[0]["mobile"], Json(""));
        }
        if (reply.startsWith(QLatin1String("201"))) {
            QCOMPARE(f.s().selectedCustomerId.value_or(QString()), QStringLiteral("777"));
            QCOMPARE(json::textOf(f.s().customers.back()["name"]), QStringLiteral("Asha"));
            QVERIFY(d->methodTile(QStringLiteral("credit")));
        } else {
            QVERIFY(!f.s().selectedCustomerId);
        }
        if (!message.isEmpty())
            QVERIFY2(f.messages().contains(message), qPrintable(f.messages().join(u'|')));
    }

    // The customer's reply is lost (the connection drops) and the request goes
    // again, by Qt or by a second SAVE: every attempt carries the form's one
    // client id, so the back office makes one customer.
    void droppedReplyMakesOneCustomer()
    {
        PosCheckoutFixture f;
        std::atomic<int> seen{0};
        f.server.on("POST", "/api/pos/customer", [&](const ScriptedServer::Request&) {
            ScriptedServer::Reply r{201, R"({"success":true,"customer":{"id":777,"name":"Asha"}})"};
            r.drop = seen++ == 0;
            return r;
        });
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        CheckoutDialog* d = f.openCheckout();
        NewCustomerForm* form =
            openNewCustomerForm(d, f.screen, f.s(), [d](std::function<void()> fn) { d->setBoth(fn); });
        QCoreApplication::processEvents();
        form->nameField()->setText(QStringLiteral("Asha"));
        QPointer<AsyncActionButton> save(form->saveButton());
        QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
        QVERIFY(ui::waitUntil([&] { return !save || !save->guard()->isBusy(); }));
        if (save && !f.s().selectedCustomerId) {  // the loss was told: the cashier saves again
            QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
            QVERIFY(ui::waitUntil([&] { return !save || !save->guard()->isBusy(); }));
        }
        QCOMPARE(f.s().selectedCustomerId.value_or(QString()), QStringLiteral("777"));
        QStringList keys;
        for (const auto& r : f.server.requests())
            if (r.path == "/api/pos/customer")
                keys << QString::fromStdString(r.header("idempotency-key"));
        QCOMPARE(keys.size(), 2);
        QVERIFY(!keys.first().isEmpty());
        QCOMPARE(keys.last(), keys.first());
        QCOMPARE(std::count_if(f.s().customers.begin(), f.s().customers.end(),
                               [](const Json& c) { return json::textOf(json::member(c, "id")) == "777"; }),
                 1);
    }

    // The checkout dialog is kept for the next sale: opened again after a
    // booked sale it shows that sale's state, nothing of the last one.
    void reopenedDialogStartsClean_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("amount received") << "received";
        QTest::newRow("bill discount") << "discount";
        QTest::newRow("credit to a customer") << "credit";
        QTest::newRow("line discount") << "line discount";
        QTest::newRow("line rate") << "line rate";
    }
    void reopenedDialogStartsClean()
    {
        QFETCH(QString, field);
        PosCheckoutFixture f;
        f.reply("POST", "/pos/sale", 200, R"({"success":true,"invoice":"RTL-5"})");
        const Json salt = f.s().products->at(0);
        f.s()._addToCart(salt, QStringLiteral("unit"), 1);
        f.s()._addToCart(f.s().products->at(1), QStringLiteral("unit"), 1);
        CheckoutDialog* first = f.openCheckout();
        QVERIFY(first);
        QCOMPARE(first->lineRateFields().size(), 2);
        if (field == QLatin1String("discount"))
            QTest::keyClicks(first->discountField(), QStringLiteral("10"));
        if (field == QLatin1String("line discount"))
            QTest::keyClicks(first->lineDiscountFields().value(0), QStringLiteral("5"));
        if (field == QLatin1String("line rate")) {
            first->lineRateFields().value(0)->clear();
            QTest::keyClicks(first->lineRateFields().value(0), QStringLiteral("420"));
        }
        if (field == QLatin1String("credit")) {
            first->setBoth([&] { f.s().selectedCustomerId = QStringLiteral("601"); });
            first->pickMethod(QStringLiteral("credit"));
            QVERIFY(!first->receivedField()->isVisibleTo(first));
        } else {
            QTest::keyClicks(first->receivedField(), QStringLiteral("5000"));
        }
        QVERIFY2(first->confirmEnabled(), qPrintable(first->confirmLabel()));
        QCoro::waitFor(f.s()._checkout());
        SaleReceiptView* view = nullptr;
        QVERIFY(ui::waitUntil([&] { return (view = f.nav->findChild<SaleReceiptView*>()) != nullptr; }));
        QVERIFY(f.s().cart.empty());
        // A line's discount stands under its rate on the receipt; nothing paid reads 0.00, not -0.00.
        QCOMPARE(ui::showsText(view, QStringLiteral("Discount -5.00")), field == QLatin1String("line discount"));
        QVERIFY(!ui::showsTextContaining(view, QStringLiteral("-0.00")));
        Navigator::popOnce(view);
        QVERIFY(ui::waitUntil([&] { return f.nav->depth() == 1 && !f.s().loading; }));
        QVERIFY(!f.screen->checkoutDialog());

        // The next sale: one line, Salt again.
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        CheckoutDialog* d = f.openCheckout();
        QCOMPARE(d, first);
        QVERIFY(d->isVisible());
        QCOMPARE(d->lineRateFields().size(), 1);
        int cardsShown = 0;
        for (QWidget* card : d->findChildren<QWidget*>(QStringLiteral("checkoutLine")))
            cardsShown += card->isVisibleTo(d) ? 1 : 0;
        QCOMPARE(cardsShown, 1);
        QCOMPARE(d->lineRateFields().value(0)->text(), f.s()._priceCtrlFor(f.s().cart[0]));
        QVERIFY(d->lineDiscountFields().value(0)->text().isEmpty());
        QVERIFY(d->discountField()->text().isEmpty());
        QVERIFY(d->receivedField()->text().isEmpty());
        QVERIFY(d->receivedField()->isVisibleTo(d));
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("checkoutCustomer"))->text(), QStringLiteral("Walk-in Customer"));
        QCOMPARE(d->statusText(), QStringLiteral("Enter how much the customer paid"));
        QCOMPARE(d->confirmLabel(), QStringLiteral("ENTER AMOUNT RECEIVED"));
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("finalTotal"))->text(),
                 money::rupees(f.s().cartTotal(), money::Places::Two, money::Grouping::None));
        // What is typed now counts for this sale's line.
        QTest::keyClicks(d->lineDiscountFields().value(0), QStringLiteral("2"));
        QCOMPARE(f.s().cart[0]["discount"].get<double>(), 2.0);
    }

    // Built while the screen stands idle before any sale: the checkout waits
    // in no route (the screen does not take it for open, nor does a sale's
    // close reach the screen through it), and the first sale's opening shows
    // that sale in it, its spare line cards hidden.
    void preparedCheckoutStartsTheFirstSaleClean()
    {
        PosCheckoutFixture f(1280, 0, true);
        CheckoutDialog* prepared = nullptr;
        QVERIFY(ui::waitUntil([&] { return (prepared = f.screen->findChild<CheckoutDialog*>()) != nullptr; }));
        QVERIFY(!Navigator::routeOf(prepared));
        QVERIFY(!prepared->isOpen());
        QVERIFY(!prepared->isVisible());
        QVERIFY(!f.screen->checkoutDialog());
        Q_EMIT f.s().checkoutDialogCloseWanted();
        QCoreApplication::processEvents();
        QCOMPARE(f.nav->depth(), 2);

        f.s().billDiscount = 5;
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        f.s()._addToCart(f.s().products->at(1), QStringLiteral("unit"), 2);
        CheckoutDialog* d = f.openCheckout();
        QCOMPARE(d, prepared);
        QVERIFY(d->isVisible());
        QCOMPARE(d->lineRateFields().size(), 2);
        int cardsShown = 0;
        for (QWidget* card : d->findChildren<QWidget*>(QStringLiteral("checkoutLine")))
            cardsShown += card->isVisibleTo(d) ? 1 : 0;
        QCOMPARE(cardsShown, 2);
        QCOMPARE(d->lineRateFields().value(1)->text(), f.s()._priceCtrlFor(f.s().cart[1]));
        QCOMPARE(d->discountField()->text(), QStringLiteral("5.00"));
        QVERIFY(d->receivedField()->text().isEmpty());
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("finalTotal"))->text(),
                 money::rupees(f.s().finalTotal(), money::Places::Two, money::Grouping::None));
        QCOMPARE(d->confirmLabel(), QStringLiteral("ENTER AMOUNT RECEIVED"));
    }

    // A closed checkout (kept for the next sale) never closes the sale
    // screen: not when a sale asks it to close, nor when its cart empties.
    void closedDialogLeavesTheScreen()
    {
        PosCheckoutFixture f(1280, 0, true);
        QCOMPARE(f.nav->depth(), 2);
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        CheckoutDialog* d = f.openCheckout();
        QVERIFY(d);
        QCOMPARE(f.nav->depth(), 3);
        auto* close = d->findChild<QToolButton*>(QStringLiteral("closeButton"));
        QVERIFY(close);
        close->click();
        QVERIFY(ui::waitUntil([&] { return f.nav->depth() == 2; }));
        QVERIFY(!f.screen->checkoutDialog());
        close->click();
        Q_EMIT f.s().checkoutDialogCloseWanted();
        f.s().clearCartConfirmed();
        Q_EMIT f.s().cartChanged();
        QCoreApplication::processEvents();
        QCOMPARE(f.nav->depth(), 2);
        QCOMPARE(f.nav->top(), static_cast<QWidget*>(f.screen));
    }

    // A bill's client id is fixed as the bill starts and travels with it:
    // confirmed again after a refusal it goes with the same id, a held bill
    // keeps its own, and the next bill (same item, same price) never reuses it.
    void billKeepsItsIdAndANewBillGetsItsOwn()
    {
        PosCheckoutFixture f;
        auto answers = std::make_shared<std::atomic<int>>(0);
        f.server.on("POST", "/api/pos/sale", [answers](const ScriptedServer::Request&) -> ScriptedServer::Reply {
            if (answers->fetch_add(1) == 0)
                return {422, R"({"success":false,"message":"Stock is short"})"};
            return {200, R"({"success":true,"invoice":"RTL-9"})"};
        });
        auto confirm = [&] {
            CheckoutDialog* d = f.openCheckout();
            d->receivedField()->clear();
            ui::typeAsAPerson(d->receivedField(), QStringLiteral("500"));  // not a scanner's burst
            QCoro::waitFor(f.s()._checkout());
            if (QWidget* receipt = f.nav->findChild<SaleReceiptView*>())
                receipt->deleteLater();
        };
        auto sentIds = [&] {
            QStringList ids;
            for (const Json& b : f.bodies("POST", "/pos/sale"))
                ids << json::textOf(json::member(b, "offline_id"));
            return ids;
        };
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        const QString bill = f.session->cartStore().billId();
        QVERIFY(!bill.isEmpty());
        confirm();  // refused: the bill stays
        QCOMPARE(f.s().cart.size(), size_t(1));
        confirm();  // booked
        QVERIFY(ui::waitUntil([&] { return f.s().cart.empty(); }));
        QCOMPARE(sentIds(), (QStringList{bill, bill}));
        QVERIFY(f.session->cartStore().billId().isEmpty());

        // The same item at the same price is a new bill.
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        const QString next = f.session->cartStore().billId();
        QVERIFY(!next.isEmpty() && next != bill);
        // Held, it keeps its id; the bill started meanwhile has another; recalled, the first goes with its own.
        QVERIFY(f.s()._holdCart());
        QCOMPARE(json::textOf(json::member(f.s().heldCarts.front(), "offline_id")), next);
        f.s()._addToCart(f.s().products->at(1), QStringLiteral("unit"), 1);
        const QString other = f.session->cartStore().billId();
        QVERIFY(!other.isEmpty() && other != next && other != bill);
        f.s()._restoreCart(0);
        QCOMPARE(f.session->cartStore().billId(), next);
        QCOMPARE(json::textOf(json::member(f.s().heldCarts.front(), "offline_id")), other);
        confirm();
        QVERIFY(ui::waitUntil([&] { return f.bodies("POST", "/pos/sale").size() == 3; }));
        QCOMPARE(sentIds().last(), next);
    }

    // A booked sale from the dialog: the receipt opens; PRINT on a network
    // printer that cannot be reached says so with its address, and PRINT is
    // busy until the chosen print has finished.
    void checkoutToReceiptAndPrint()
    {
        PosCheckoutFixture f;
        f.reply("POST", "/pos/sale", 200, R"({"success":true,"invoice":"RTL-5"})");
        FakePrinter printer;
        const quint16 deadPort = printer.port();
        printer.close();
        f.s().printers =
            Json::array({Json{{"name", "Counter"}, {"ip", "127.0.0.1"}, {"port", std::to_string(deadPort)}}});
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        CheckoutDialog* d = f.openCheckout();
        QTest::keyClicks(d->receivedField(), QStringLiteral("500"));
        QCoro::waitFor(f.s()._checkout());
        SaleReceiptView* view = nullptr;
        QVERIFY(ui::waitUntil([&] { return (view = f.nav->findChild<SaleReceiptView*>()) != nullptr; }));
        QVERIFY(f.s().cart.empty());
        QVERIFY(view->paperTexts().contains(QStringLiteral("Inv: RTL-5")));
        QVERIFY(view->paperTexts().contains(QStringLiteral("Change Given:")));
        // The faces loaded ahead of the first receipt are the ones it is set in.
        const QList<QFont> prepared = SaleReceiptView::paperFonts();
        for (QWidget* w : view->findChildren<QWidget*>(QStringLiteral("paperText"))) {
            const QFont used = w->font();
            QVERIFY2(std::any_of(prepared.begin(), prepared.end(),
                                 [&](const QFont& p) {
                                     return p.family() == used.family() && p.pixelSize() == used.pixelSize() &&
                                         p.weight() == used.weight() && p.italic() == used.italic();
                                 }),
                     qPrintable(QStringLiteral("%1 px, weight %2").arg(used.pixelSize()).arg(used.weight())));
        }
        // PRINT: the chooser, then the dead printer.
        auto run = view->printGuard()->run();
        QWidget* option = nullptr;
        QVERIFY(ui::waitUntil([&] {
            return (option = ui::findByText(f.nav.get(),
                                            QStringLiteral("Counter\n127.0.0.1:") + QString::number(deadPort) +
                                                QStringLiteral(" · 80 mm"))) != nullptr;
        }));
        static_cast<QPushButton*>(option)->click();
        QVERIFY(view->printGuard()->isBusy());
        QVERIFY(!view->printButton()->isEnabled());
        QWidget* failed = nullptr;
        QVERIFY(ui::waitUntil([&] { return (failed = f.nav->findChild<QWidget*>("PrintFailedDialog")) != nullptr; },
                              15000));
        QVERIFY(ui::showsTextContaining(failed, QStringLiteral("Couldn't reach Counter (127.0.0.1).")));
        QVERIFY(view->printGuard()->isBusy());  // still the same print
        QCOMPARE(SaleReceiptView::networkFailure(Json{{"ip", "127.0.0.9"}}, std::nullopt),
                 QStringLiteral("Couldn't reach the printer (127.0.0.9).\nUnknown error"));
    }

    // A scanner's burst into "Amount received" confirms nothing, however it
    // ends: the field says why and keeps what it had; the cashier's own
    // figure, typed and ended with Enter, is what the sale is settled with.
    void scanIntoAmountReceived_data()
    {
        QTest::addColumn<QString>("ending");  // "enter", "tab" or "none"
        QTest::addColumn<int>("endGapMs");
        for (const int enterMs : {0, 150, 300, 600})
            QTest::addRow("Enter %d ms later", enterMs) << "enter" << enterMs;
        QTest::newRow("Tab") << "tab" << 5;
        QTest::newRow("no ending") << "none" << 0;
    }
    void scanIntoAmountReceived()
    {
        QFETCH(QString, ending);
        QFETCH(int, endGapMs);
        PosCheckoutFixture f;
        f.reply("POST", "/pos/sale", 200, R"({"success":true,"invoice":"RTL-5"})");
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        CheckoutDialog* d = f.openCheckout();
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        QLineEdit* received = d->receivedField();
        received->setFocus();
        QVERIFY(ui::waitUntil([&] { return received->hasFocus(); }));
        const QString before = received->text();
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        for (const QChar c : QStringLiteral("96385074")) {
            QTest::keyClick(received, c.toLatin1());
            Clock::advance(5);
        }
        Clock::advance(endGapMs - 5);
        if (ending == QLatin1String("enter"))
            QTest::keyClick(received, Qt::Key_Return);
        else if (ending == QLatin1String("tab"))
            QTest::keyClick(received, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(received->text(), before);
        QCOMPARE(ScanRefusal::shownNote(received), ScanRefusal::note(ScanRefusal::Kind::Amount));
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 0);
        QVERIFY(f.screen->checkoutDialog());  // still open
        received->setFocus();
        received->selectAll();
        Clock::advance(800);
        for (const QChar c : QStringLiteral("500")) {
            QTest::keyClick(received, c.toLatin1());
            Clock::advance(150);
        }
        QTest::keyClick(received, Qt::Key_Return);
        QVERIFY(ui::waitUntil([&] { return f.server.count("POST", "/api/pos/sale") == 1; }));
        const auto sale = f.bodies("POST", "/pos/sale").first();
        QCOMPARE(json::doubleOr(json::member(sale, "paid_amount")), 432.5);  // the walk-in's 500 less the change
        QCOMPARE(f.s().receiptChange, 67.5);
    }

    // A scanner's burst while the checkout is open and no field has the
    // keys (nothing focused, or CONFIRM focused after a tap): the sale is not
    // booked by the burst's Enter, however late, nor by its Tab; the cart and
    // the amount stay; the dialog says why, beside its title, over no control.
    // The cashier's own Enter, later, still confirms.
    void lateScanIntoTheCheckout_data()
    {
        QTest::addColumn<bool>("confirmFocused");
        QTest::addColumn<QString>("ending");  // "enter", "tab" or "none"
        QTest::addColumn<int>("endGapMs");
        for (const bool focused : {false, true}) {
            const char* where = focused ? "CONFIRM focused" : "nothing focused";
            for (const int enterMs : {0, 150, 300, 600})
                QTest::addRow("%s, Enter %d ms later", where, enterMs) << focused << "enter" << enterMs;
            QTest::addRow("%s, Tab", where) << focused << "tab" << 5;
            QTest::addRow("%s, no ending", where) << focused << "none" << 0;
        }
    }
    void lateScanIntoTheCheckout()
    {
        QFETCH(bool, confirmFocused);
        QFETCH(QString, ending);
        QFETCH(int, endGapMs);
        PosCheckoutFixture f;
        f.reply("POST", "/pos/sale", 200, R"({"success":true,"invoice":"RTL-6"})");
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        CheckoutDialog* d = f.openCheckout();
        QVERIFY(d);
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        d->pickQuick(f.s().finalTotal());  // EXACT: an Enter now would book the sale
        QVERIFY(d->confirmEnabled());
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        if (confirmFocused) {
            QWidget* confirm = d->confirmButton();
            confirm->setFocusPolicy(Qt::StrongFocus);
            confirm->setFocus();
            QVERIFY(ui::waitUntil([&] { return confirm->hasFocus(); }));
        }
        // The keys go where a key goes: the focus, else the window.
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : f.nav.get();
        const QString received = d->receivedField()->text();
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        for (const QChar c : QStringLiteral("8901234500028")) {
            QTest::keyClick(to, c.toLatin1());
            Clock::advance(5);
        }
        Clock::advance(endGapMs - 5);
        if (ending == QLatin1String("enter"))
            QTest::keyClick(to, Qt::Key_Return);
        else if (ending == QLatin1String("tab"))
            QTest::keyClick(to, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(f.server.count("POST", "/api/pos/sale"), 0);
        QCOMPARE(f.screen->checkoutDialog(), d);  // still open
        QCOMPARE(f.s().cart.size(), std::size_t(1));
        QCOMPARE(d->receivedField()->text(), received);
        QCOMPARE(ScanRefusal::shownNote(d), ScanRefusal::note(ScanRefusal::Kind::Payment));
        QLabel* note = d->scanNote();
        QVERIFY(note->isVisible());
        const QRect noteAt(note->mapTo(d, QPoint()), note->size());
        for (QWidget* w : d->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor);
            if (control && w->isVisible() && !w->isAncestorOf(note) && w != note)
                QVERIFY2(!QRect(w->mapTo(d, QPoint()), w->size()).intersects(noteAt),
                         qPrintable(w->objectName() + QStringLiteral(" under the note")));
        }
        // Long after the burst, the cashier's own Enter is the cashier's.
        Clock::advance(ScanRefusal::kEndWithinMs + 500);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.nav.get(), Qt::Key_Return);
        QVERIFY(ui::waitUntil([&] { return f.server.count("POST", "/api/pos/sale") == 1; }));
    }

    // A scan into a cart line's price adds its product, as one into the
    // search does, and leaves the price as it was.
    void scanIntoALinePriceAddsTheProduct()
    {
        PosCheckoutFixture f;
        f.s()._addToCart(f.s().products->at(1), QStringLiteral("unit"), 1);  // Sugar, at 2000
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(f.nav.get());
        QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
        QLineEdit* price = nullptr;
        QVERIFY(ui::waitUntil([&] {
            price = f.screen->findChild<QLineEdit*>(QStringLiteral("linePrice"));
            return price && price->isVisible();
        }));
        price->setFocus();
        QVERIFY(ui::waitUntil([&] { return price->hasFocus(); }));
        price->selectAll();
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        for (const QChar c : QStringLiteral("891")) {  // Salt's barcode
            QTest::keyClick(price, c.toLatin1());
            Clock::advance(5);
        }
        QTest::keyClick(price, Qt::Key_Return);
        QVERIFY(ui::waitUntil([&] { return f.s().cart.size() == 2; }));
        QStringList names;
        for (const Json& line : f.s().cart) {
            names << json::textOf(json::member(line, "name"));
            if (names.last() == QLatin1String("Sugar 50 kg"))
                QCOMPARE(json::doubleOr(json::member(line, "price")), 2000.0);
        }
        QVERIFY(names.contains(QStringLiteral("Salt")));
    }

    // The receipt grows with the window: whole on a large screen, down to its
    // totals; scrolling within nine tenths of a small one.
    void receiptGrowsWithTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("1920x1080") << QSize(1920, 1080) << false;
        QTest::newRow("1024x600") << QSize(1024, 600) << true;
    }
    void receiptGrowsWithTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(bool, scrolls);
        PosCheckoutFixture f(1280, 12);
        f.nav->resize(window);
        f.net->setKinds({QStringLiteral("none")});
        for (std::size_t i = 0; i < f.s().products->size(); ++i)
            f.s()._addToCart(f.s().products->at(i), QStringLiteral("unit"), 1);
        f.s().receivedCtrl = QStringLiteral("5000");
        QCoro::waitFor(f.s()._checkout());
        SaleReceiptView* view = nullptr;
        QVERIFY(ui::waitUntil([&] { return (view = f.nav->findChild<SaleReceiptView*>()) != nullptr; }));
        QVERIFY(ui::waitUntil([&] { return view->isVisible(); }));
        QCoreApplication::processEvents();
        auto* scroll = view->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        QVERIFY(view->height() <= window.height() * 0.9 + 1);
        QVERIFY(QRect(QPoint(), window).contains(QRect(view->mapTo(f.nav.get(), QPoint()), view->size())));
    }

    // With no network printer PRINT goes straight to the bill printer: the
    // job is named after the invoice, and PRINT is busy until it is done.
    void pdfRoad()
    {
        const bool printed = true;
        PosCheckoutFixture f;
        auto rec = std::make_unique<RecordingPrinterService>();
        RecordingPrinterService* printers = rec.get();
        printers->directDefault.result = printed;
        printers->directDefault.delayMs = 300;
        Printers::setService(std::move(rec));
        RetailPrinting::setWaitsForTest(3000, 100);
        RetailPrinting::saveUsbPrinter({"cups://counter", "Counter", false, true});
        f.net->setKinds({QStringLiteral("none")});
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        f.s().receivedCtrl = QStringLiteral("432.50");
        QCoro::waitFor(f.s()._checkout());
        SaleReceiptView* view = nullptr;
        QVERIFY(ui::waitUntil([&] { return (view = f.nav->findChild<SaleReceiptView*>()) != nullptr; }));
        const QString invoice = view->receipt().invoice;
        QVERIFY(invoice.startsWith(QStringLiteral("OFFLINE-")));
        auto run = view->printGuard()->run();
        QVERIFY(!view->printButton()->isEnabled());
        if (printed) {
            QVERIFY(ui::waitUntil([&] { return !printers->jobsOf(RecordingPrinterService::Job::Direct).isEmpty(); }));
            QCOMPARE(printers->jobsOf(RecordingPrinterService::Job::Direct).at(0).jobName,
                     QStringLiteral("Receipt_") + invoice);
            QVERIFY(ui::waitUntil([&] { return !view->printGuard()->isBusy(); }));
            QVERIFY(view->printButton()->isEnabled());
        } else {
            QWidget* failed = nullptr;
            QVERIFY(
                ui::waitUntil([&] { return (failed = f.nav->findChild<QWidget*>("PrintFailedDialog")) != nullptr; }));
            QVERIFY(ui::showsTextContaining(failed, QStringLiteral("The bill was not printed.")));
        }
        Printers::resetForTest();
        RetailPrinting::resetForTest();
    }

    // The flight's path and token, the landing's glow, the still picture under tests.
    void cartAnimations()
    {
        QCOMPARE(CartFlight::letterOf(QStringLiteral("  apple")), QStringLiteral("A"));
        QCOMPARE(CartFlight::letterOf(QStringLiteral("   ")), QStringLiteral("+"));
        const QPointF a(100, 500), b(900, 96);
        QCOMPARE(CartFlight::frameAt(0, a, b).centre, a);
        QCOMPARE(CartFlight::frameAt(1, a, b).centre, b);
        QVERIFY(CartFlight::frameAt(0.5, a, b).centre.y() < (a.y() + b.y()) / 2);  // the path arcs upwards
        QVERIFY(qAbs(CartFlight::frameAt(0.925, a, b).opacity - 0.5) < 1e-6);
        QVERIFY(qAbs(CartFlight::frameAt(1, a, b).scale - 0.45) < 1e-6);

        PosCheckoutFixture f;
        auto* stage = f.screen->findChild<EmptyCartStage*>();
        QVERIFY(stage && stage->isVisible());
        QCOMPARE(stage->value(), 0.18);
        // A scan adds without an origin: it lands at once; two adds move the glow.
        const int tick = f.s().cartBumpTick;
        f.s()._onBarcode(QStringLiteral("891"));
        QCOMPARE(f.s().cartBumpTick, tick + 1);
        const QString first = retail_cart::lineKey(f.s().cart.back());
        QCOMPARE(f.s().flashLineKey.value_or(QString()), first);
        QVERIFY(f.screen->cartPanel()->cards().value(0) && f.screen->cartPanel()->cards()[0]->highlighted());
        QVERIFY(!stage->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!f.s().flashLineKey, 2000);
        QVERIFY(!f.screen->cartPanel()->cards()[0]->highlighted());
    }

    // The empty-cart picture copies its big parts from kept pictures when the
    // painter only moves; they must land where drawing them directly puts them.
    void emptyCartPartsLandInPlace_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("rest, light") << 0.0 << false << QPointF(0, 0);
        QTest::newRow("bag up, dark") << 0.125 << true << QPointF(0, 0);
        QTest::newRow("turning, moved") << 0.3 << false << QPointF(7, 11);
    }
    void emptyCartPartsLandInPlace()
    {
        QFETCH(double, value);
        QFETCH(bool, dark);
        QFETCH(QPointF, offset);
        const QRectF box(QPointF(10, 10) + offset, QSizeF(190, 190));
        auto render = [&](const QTransform& t, bool kept) {
            QImage img(240, 240, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::white);
            QPainter p(&img);
            p.setTransform(t);
            paintEmptyCart(p, box, value, dark, kept);
            return img;
        };
        // Pixels more than a few levels apart. The parts sit to a quarter pixel, so
        // their edges may differ a little; the picture half a pixel out differs in
        // well over a thousand.
        auto apart = [](const QImage& a, const QImage& b) {
            int n = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    n += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                   std::abs(qBlue(p) - qBlue(q))}) > 10;
                }
            return n;
        };
        const QImage drawn = render(QTransform(), false);
        const int copiedApart = apart(render(QTransform(), true), drawn);
        QVERIFY2(copiedApart <= 150, qPrintable(QString::number(copiedApart)));
        // The same check sees the picture half a pixel out of place.
        QVERIFY(apart(render(QTransform::fromTranslate(0.5, 0), false), drawn) > 1000);
    }

    // Between ticks the picture stands opaque over a copy of what lies beneath
    // it; a copy is never taken while something covers it (a dialog's shade
    // would stay in it), and the copy follows the picture when it moves.
    void emptyCartBackdrop()
    {
        QWidget window;
        window.resize(600, 600);
        QPalette bg = window.palette();
        bg.setColor(QPalette::Window, QColor(200, 230, 220));
        window.setPalette(bg);
        window.setAutoFillBackground(true);
        auto* stage = new EmptyCartStage(false, &window);
        stage->setGeometry(50, 20, 400, 500);
        auto* shade = new QWidget(&window);
        QPalette dim = shade->palette();
        dim.setColor(QPalette::Window, QColor(0, 0, 0, 120));
        shade->setPalette(dim);
        shade->setAutoFillBackground(true);
        shade->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* picture = stage->picture();
        stage->advance(0.3);
        QVERIFY(!picture->testAttribute(Qt::WA_OpaquePaintEvent));
        shade->hide();
        stage->advance(0.31);
        QVERIFY(picture->testAttribute(Qt::WA_OpaquePaintEvent));
        // What the window shows where the picture stands matches a frame drawn the usual way.
        const QRect at(picture->mapTo(&window, QPoint(0, 0)), picture->size());
        const QImage opaque = window.grab(at).toImage();
        stage->move(60, 20);
        stage->advance(0.32);
        const QRect moved(picture->mapTo(&window, QPoint(0, 0)), picture->size());
        QVERIFY(picture->testAttribute(Qt::WA_OpaquePaintEvent));
        const QImage after = window.grab(moved).toImage();
        // Corners carry no drawing: there the window shows what lies beneath the
        // picture, as drawn with the picture see-through.
        stage->setDark(false);  // drops the copy
        QVERIFY(!picture->testAttribute(Qt::WA_OpaquePaintEvent));
        for (const auto& [img, rect] : {std::pair{opaque, at}, std::pair{after, moved}}) {
            const QImage beneath = window.grab(rect).toImage();
            for (const QPoint& corner : {QPoint(1, 1), QPoint(img.width() - 2, img.height() - 2)})
                QCOMPARE(QColor(img.pixel(corner)).name(), QColor(beneath.pixel(corner)).name());
        }
    }

    // A long cart grows in place: an added line makes one card, the cards
    // already there keep their widgets and are not set again, and adding
    // writes nothing to the preference file (a price nudge writes it once).
    void cartGrowsInPlace()
    {
        PosCheckoutFixture f;
        auto product = [](int id) {
            return Json{{"id", id},
                        {"name", "Item " + std::to_string(id)},
                        {"sku", "K"},
                        {"unit_type", "packet"},
                        {"selling_price", 10 + id},
                        {"stock_quantity", 100},
                        {"allow_loose_sale", 0}};
        };
        for (int i = 0; i < 40; ++i)
            f.s()._addToCart(product(100 + i), QStringLiteral("unit"), 1);
        QCoreApplication::processEvents();
        SaleCartPanel* panel = f.screen->cartPanel();
        const QList<SaleCartLineCard*> before = panel->cards();
        QCOMPARE(before.size(), 40);
        QList<int> redraws;
        for (SaleCartLineCard* c : before)
            redraws << c->redraws();
        QSignalSpy writes(&PrefsStore::instance(), &PrefsStore::changed);
        const int measured = panel->column()->measured();

        f.s()._addToCart(product(500), QStringLiteral("unit"), 2);
        QCoreApplication::processEvents();
        QCOMPARE(panel->column()->measured() - measured, 1);  // the new card alone
        QCOMPARE(panel->cards().size(), 41);
        QCOMPARE(panel->cards().mid(0, 40), before);
        int redrawn = 0;
        for (int i = 0; i < 40; ++i)
            redrawn += before[i]->redraws() - redraws[i];
        QVERIFY2(redrawn <= 1, qPrintable(QString::number(redrawn)));  // only the line that lost the glow
        QCOMPARE(panel->cards().last()->quantityText(),
                 ProductUnits::formatLineShort(SaleMode::pack, Json("packet"), 2));
        QCOMPARE(writes.count(), 0);

        // A removed line drops only its own card.
        QVERIFY(f.s().removeLineByKey(before[5]->key()));
        QCOMPARE(panel->cards().size(), 40);
        QVERIFY(!panel->cards().contains(before[5]));
        QCOMPARE(panel->cards()[5], before[6]);
        // The cards below it moved up into its place.
        QCOMPARE(before[6]->parentWidget()->y(), before[4]->parentWidget()->geometry().bottom() + 1 + look::dpi(8));

        panel->cards()[0]->plusNudge()->click();
        QCOMPARE(writes.count(), 1);
        QCOMPARE(writes.at(0).at(0).toString(), QStringLiteral("retail_quick_amount_memory"));
    }

    // The quick amounts stand in centred rows, in order, each chip whole;
    // they wrap when the pane is too narrow for them all.
    void quickChipsWrap_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("chips");
        QTest::newRow("roomy") << 1280 << 800 << 6;
        QTest::newRow("just wide") << 940 << 800 << 6;
        QTest::newRow("compact") << 900 << 700 << 4;
    }
    void quickChipsWrap()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, chips);
        PosCheckoutFixture f(width);
        f.nav->resize(look::dpi(width), look::dpi(height));
        f.s()._addToCart(f.s().products->at(0), QStringLiteral("unit"), 1);
        CheckoutDialog* d = f.openCheckout();
        QVERIFY(d);
        QCoreApplication::processEvents();
        const QList<QWidget*> quick = d->quickChips();
        QCOMPARE(quick.size(), chips);
        QWidget* box = quick[0]->parentWidget();
        QVERIFY(box->isVisible());
        // As laid out, then (beside the cart) in a pay pane too narrow for them all.
        QWidget* pane = box;
        while (pane && pane->maximumWidth() == QWIDGETSIZE_MAX)
            pane = pane->parentWidget();
        for (const bool narrowed : {false, true}) {
            if (narrowed) {
                if (chips < 6)
                    break;
                QVERIFY(pane);
                pane->setFixedWidth(look::dpi(240));
                QVERIFY(ui::waitUntil([&] { return box->rect().contains(quick.last()->geometry()); }, 1000));
            }
            QList<QList<QRect>> rows;
            int need = 0;
            for (QWidget* c : quick) {
                QVERIFY(c->isVisible());
                QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(c->objectName()));
                QVERIFY(box->rect().contains(c->geometry()));
                if (rows.isEmpty() || c->y() > rows.last().last().y())
                    rows.append(QList<QRect>());
                else
                    QVERIFY(c->x() > rows.last().last().right());
                rows.last().append(c->geometry());
                need += c->sizeHint().width() + look::dpi(6);
            }
            QCOMPARE(rows.size() > 1, need - look::dpi(6) > box->width());
            QCOMPARE(rows.size() > 1, narrowed);
            for (const auto& row : rows) {
                const int left = row.first().left(), right = box->width() - 1 - row.last().right();
                QVERIFY2(qAbs(left - right) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(right)));
            }
            QVERIFY(box->height() > rows.last().last().bottom());
        }
    }

    // The price points keep their drawn row while nothing they show changes,
    // and draw the new price's chip as soon as it does.
    // In the dark look the price points are see-through: opened with a cart,
    // as after switching to the POS tab, a row that has scrolled to its
    // price shows each chip's text once, as a fresh drawing of the window
    // does, not over what the row showed before it moved.
    void pricePointsLeaveNoTraceInTheDark()
    {
        theme::darkValue().set(true);
        theme::applyPalette(theme::palette(true));
        auto light = qScopeGuard([] {
            theme::darkValue().set(false);
            theme::applyPalette(theme::palette(false));
        });
        const bool was = Navigator::animationsEnabled();
        Navigator::setAnimationsEnabled(true);
        auto restore = qScopeGuard([was] { Navigator::setAnimationsEnabled(was); });
        PosCheckoutFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.nav.get()));
        f.s()._onBarcode(QStringLiteral("891"));
        auto* again = new PosScreen(*f.session);
        f.nav->replaceAll(again, QStringLiteral("pos"));
        SaleCartPanel* panel = again->cartPanel();
        QVERIFY(
            ui::waitUntil([&] { return !again->state().loading && panel->isVisible() && !panel->cards().isEmpty(); }));
        QuickAmountStrip* strip = panel->cards()[0]->strip();
        QScrollBar* row = strip->row()->horizontalScrollBar();
        QVERIFY(ui::waitUntil([&] { return strip->isVisible() && row->value() > 0 && f.nav->isAtRest(); }));
        const QRect at(strip->mapTo(f.nav.get(), QPoint()), strip->size());
        auto shown = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
            return static_cast<QImage*>(f.nav->backingStore()->paintDevice())
                ->convertToFormat(QImage::Format_RGB32)
                .copy(at);
        };
        auto fresh = [&] { return f.nav->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(at); };
        QVERIFY(ui::waitUntil([&] { return shown() == fresh(); }, 3000));
    }

    void pricePointsDrawWhatTheyShow()
    {
        PosCheckoutFixture f;
        f.s()._onBarcode(QStringLiteral("891"));
        SaleCartPanel* panel = f.screen->cartPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && !panel->cards().isEmpty(), 2000);
        QuickAmountStrip* strip = panel->cards()[0]->strip();
        auto drawn = [&] {
            QCoreApplication::processEvents();
            return strip->grab().toImage();
        };
        const QImage atFirst = drawn();
        QCOMPARE(drawn(), atFirst);
        f.s()._applyLinePrice(0, 499);
        QCOMPARE(strip->values().current, 499.0);
        const QImage changed = drawn();
        QVERIFY(changed != atFirst);
        f.s()._applyLinePrice(0, 432.5);
        QCOMPARE(drawn(), atFirst);
    }

    // A change of the price points' look fades over 240 ms and ends at rest;
    // the strip takes picks meanwhile. The cart panel stands on its shadow.
    void pricePointsFadeAndPanelShadow()
    {
        PosCheckoutFixture f;
        const bool was = Navigator::animationsEnabled();
        Navigator::setAnimationsEnabled(true);
        auto restore = qScopeGuard([was] { Navigator::setAnimationsEnabled(was); });
        f.s()._onBarcode(QStringLiteral("891"));
        SaleCartPanel* panel = f.screen->cartPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && !panel->graphicsEffect(), 2000);
        QuickAmountStrip* strip = panel->cards()[0]->strip();
        QTRY_VERIFY_WITH_TIMEOUT(!strip->fading(), 1000);
        const QList<double> amounts = strip->values().amounts;
        const int from = int(amounts.indexOf(432.5)), to = int(amounts.indexOf(499.0));
        QVERIFY(from >= 0 && to >= 0);
        const QuickAmountStrip::ChipLook selected = strip->chipLook(from), plain = strip->chipLook(to);
        QVERIFY(!(selected == plain));
        f.s()._applyLinePrice(0, 499);
        QVERIFY(strip->fading());
        QVERIFY(!(strip->chipLook(to) == selected));
        // A pick in the middle of the fade goes through, and fades from where the chips are.
        QTest::qWait(80);
        strip->pickAt(int(strip->values().amounts.indexOf(449.0)));
        QCOMPARE(f.s().cart[0]["price"].get<double>(), 449.0);
        QVERIFY(strip->fading());
        QTRY_VERIFY_WITH_TIMEOUT(!strip->fading(), 1000);
        QCOMPARE(strip->chipLook(int(strip->values().amounts.indexOf(449.0))), selected);
        const QuickAmountStrip::ChipLook left = strip->chipLook(int(strip->values().amounts.indexOf(499.0)));
        QCOMPARE(left.text, plain.text);
        QCOMPARE(left.shadow.alpha(), 0);

        // The shadow under the panel reaches below it, not far to its left.
        QWidget* row = f.screen->rightColumn()->parentWidget();
        QImage shade(row->size(), QImage::Format_ARGB32_Premultiplied);
        shade.fill(Qt::transparent);
        row->render(&shade, QPoint(), QRegion(), {});
        const QRect card(panel->mapTo(row, QPoint()), panel->size());
        QVERIFY(qAlpha(shade.pixel(card.center().x(), card.bottom() + look::dpi(6))) > 0);
        QCOMPARE(qAlpha(shade.pixel(card.left() - look::dpi(120), card.center().y())), 0);
    }

    // The title pops as a scale (up to 1.22 at 35 % of 520 ms, back to 1)
    // and the summary cross-fades to its new text over 220 ms.
    void titlePopAndSummaryFade()
    {
        QCOMPARE(CartTitle::scaleAt(0), 1.0);
        QVERIFY(qAbs(CartTitle::scaleAt(0.35) - 1.22) < 1e-9);
        QVERIFY(qAbs(CartTitle::scaleAt(0.175) - 1.11) < 1e-9);
        QVERIFY(qAbs(CartTitle::scaleAt(0.675) - 1.11) < 1e-9);
        QCOMPARE(CartTitle::scaleAt(1), 1.0);

        PosCheckoutFixture f;
        const bool was = Navigator::animationsEnabled();
        Navigator::setAnimationsEnabled(true);
        auto restore = qScopeGuard([was] { Navigator::setAnimationsEnabled(was); });
        f.s()._onBarcode(QStringLiteral("891"));
        QCoreApplication::processEvents();
        SaleCartPanel* panel = f.screen->cartPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->summaryText(), QStringLiteral("1 item · qty 1"));
        // A second add of the same product: the summary fades from the old text.
        f.s()._onBarcode(QStringLiteral("891"));
        CartTitle* title = panel->title();
        QVERIFY(title->popping());
        QVERIFY(panel->summary()->fading());
        QCOMPARE(panel->summaryText(), f.s().cartSummaryText());
        QVERIFY(panel->summaryText().endsWith(QStringLiteral("qty 2")));
        const QSize room = title->size();
        QTRY_VERIFY_WITH_TIMEOUT(title->scale() > 1.1, 500);
        QCOMPARE(title->size(), room);  // the pop never moves the header
        QTRY_VERIFY_WITH_TIMEOUT(!panel->summary()->fading(), 1000);
        QCOMPARE(panel->summary()->progress(), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!title->popping(), 1000);
        QCOMPARE(title->scale(), 1.0);
    }

    // Faults of the screen: the count chip's wording and room, the finder's
    // count on its green pill, the SELL AS tiles' two lines.
    // The quantity dialog offers each unit once: a kilogram sold by the
    // kilogram at one price shows no SELL AS tiles and takes grams.
    void quantityDialogOffersEachUnitOnce_data()
    {
        QTest::addColumn<bool>("tomatoes");
        QTest::newRow("kilogram by the kilogram") << true;
        QTest::newRow("bag and kilograms") << false;
    }
    void quantityDialogOffersEachUnitOnce()
    {
        QFETCH(bool, tomatoes);
        PosCheckoutFixture f;
        const Json product = tomatoes
            ? json::parse(
                  std::string_view(
                      R"({"id":9,"name":"Tomatoes","sku":"VEG","unit_type":"kg","unit_weight":1,"selling_price":40,"stock_quantity":35.5,"allow_loose_sale":1})"))
                  .value()
            : f.s().products->at(1);
        f.s()._handleProductTap(product);
        QuantityDialog* dialog = nullptr;
        QVERIFY(ui::waitUntil([&] { return (dialog = f.nav->findChild<QuantityDialog*>()) && dialog->isVisible(); }));
        auto* pack = dialog->findChild<GlassChip*>(QStringLiteral("packTile"));
        QVERIFY(pack);
        QCOMPARE(pack->isVisibleTo(dialog), !tomatoes);
        QCOMPARE(ui::showsText(dialog, QStringLiteral("ENTER IN")) &&
                     ui::findByText(dialog, QStringLiteral("ENTER IN"))->isVisibleTo(dialog),
                 tomatoes);
    }

    void countChipsAndTiles_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1280") << 1280;
        QTest::newRow("1000") << 1000;
        QTest::newRow("820") << 820;
    }
    void countChipsAndTiles()
    {
        QFETCH(int, width);
        PosCheckoutFixture f(width);
        f.s().setSearchText(QStringLiteral("Salt"));
        QCoreApplication::processEvents();
        QLabel* chip = f.screen->countChip();
        QCOMPARE(chip->text(), QStringLiteral("1 item"));
        QVERIFY(chip->width() >= chip->sizeHint().width());
        const QRect inBar = QRect(chip->mapTo(f.screen->appBar(), QPoint(0, 0)), chip->size());
        QVERIFY2(f.screen->appBar()->rect().contains(inBar), qPrintable(QString::number(inBar.right())));
        auto* count = f.screen->finder()->findChild<QLabel*>(QStringLiteral("resultCount"));
        QVERIFY(count && count->isVisible());
        QCOMPARE(count->text(), QStringLiteral("1 product"));
        const QImage shot = count->grab().toImage();
        const QColor pill = shot.pixelColor(look::dpi(3), shot.height() / 2);
        QVERIFY2(pill.green() > pill.red() + 60, qPrintable(pill.name()));  // green, not near white

        // The quantity dialog's SELL AS tiles show both lines.
        f.s()._handleProductTap(f.s().products->at(1));
        auto* tile = [&]() -> GlassChip* {
            GlassChip* t = nullptr;
            ui::waitUntil(
                [&] { return (t = f.nav->findChild<GlassChip*>(QStringLiteral("packTile"))) && t->isVisible(); });
            return t;
        }();
        QVERIFY(tile);
        QVERIFY(tile->text().contains(u'\n'));
        const QFontMetrics fm(look::font(11, 400, 0.3));
        QVERIFY2(tile->height() >= 2 * fm.height(), qPrintable(QString::number(tile->height())));
    }
};

POS_TEST_CLASS(PosCheckoutScreenTest)

#include "test_pos_checkout_screen.moc"
