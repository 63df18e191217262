/*
 * Checks how a customer gets onto a ticket: searching the shop's list, switching to the create
 * form, saving with or without the server, picking a row, and showing the result in the banner and
 * the floating button. The rules for search and balance texts run as data tables without a
 * fixture. The other tests build an OrderFixture, script the replies they need, call make() and
 * then read the shared screen state. A ticket is selected before a save or a pick, because the
 * customer is also kept under that ticket's name in tableCustomers.
 */
#include "offline/res_menu_cache.h"
#include "order_fixture.h"
#include "restaurant/model/customer_balance.h"
#include "restaurant/model/master_data_loader.h"
#include "restaurant/model/offline_customers.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/ticket_customers.h"
#include "restaurant/model/ticket_sync.h"
#include "restaurant/order/customer_sheet.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {
// The same text serves as the selected ticket and, as a std::string, as the key into
// tableCustomers, so both checks must use this constant.
const QString T1 = QStringLiteral("Delivery #1");

// The three entries differ on purpose: the balance comes as a number, as text and as null, and the
// flag is absent, the number 1 and a boolean true. The sheet test relies on this order, since it
// picks rows by index.
Json shopCustomers()
{
    return J(R"([{"id":1,"name":"Ramesh","mobile":"9812345678","ledger_balance":120.4},
                 {"id":2,"name":"RAMU","mobile":"9800011111","ledger_balance":"-75","is_suspicious":1},
                 {"id":3,"name":"Sita","mobile":"9123456789","ledger_balance":null,"is_suspicious":true}])");
}

QStringList namesOf(const Json& list)
{
    QStringList out;
    for (const Json& c : list)
        out << json::textOf(c["name"]);
    return out;
}

// A missing key and unreadable text both come back as a null Json, so a comparison with the
// expected array fails in the normal way instead of dereferencing an empty optional.
Json stored(const char* key)
{
    const auto text = PrefsStore::instance().getString(QString::fromLatin1(key));
    return text ? json::parse(*text).value_or(Json()) : Json();
}
}  // namespace

class TicketCustomersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the typed text, the customers it must find in list order, and the mobile the
    // create form would start with. Create mode needs two things at once: no hit, and exactly ten
    // digits after trimming the ends.
    void search_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("createWith");  // "" when the sheet stays in search mode
        QTest::newRow("name without case") << "ram" << QStringList{"Ramesh", "RAMU"} << "";
        QTest::newRow("five digits") << "98000" << QStringList{"RAMU"} << "";
        QTest::newRow("empty") << "" << QStringList{"Ramesh", "RAMU", "Sita"} << "";
        QTest::newRow("ten new digits") << "9000000001" << QStringList{} << "9000000001";
        QTest::newRow("ten digits, blanks around") << "  9000000001 " << QStringList{} << "9000000001";
        // Trimming does not reach inside the text: "90000 00001" holds ten digits but is eleven
        // characters long, so the sheet stays in search mode.
        QTest::newRow("ten digits, inner blank") << "90000 00001" << QStringList{} << "";
        QTest::newRow("nine digits") << "900000000" << QStringList{} << "";
        // Ten digits alone are not enough: 9812345678 finds Ramesh, so there is a customer to pick
        // and nothing to create.
        QTest::newRow("ten digits that match") << "9812345678" << QStringList{"Ramesh"} << "";
    }
    void search()
    {
        QFETCH(QString, q);
        QFETCH(QStringList, names);
        QFETCH(QString, createWith);
        const Json hits = TicketCustomers::filter(shopCustomers(), q);
        QCOMPARE(namesOf(hits), names);
        // No value and an empty text compare equal here, which lets the rows write "" for staying
        // in search mode.
        QCOMPARE(TicketCustomers::createModeMobile(hits, q).value_or(QString()), createWith);
    }

    // Text and colour are checked side by side because they do not switch at the same balance. The
    // amount is shown in whole rupees without its sign: 120.4 gives "Due ₹120" and -75 gives "Adv
    // ₹75".
    void bannerTexts_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("due") << 120.4 << "Due ₹120" << 0xFFE53935u;
        QTest::newRow("tiny advance") << -0.3 << "Settled" << 0xFF8A8F98u;
        QTest::newRow("advance") << -75.0 << "Adv ₹75" << 0xFF43A047u;
        // At 0.5 the amount rounds up to 1 and the text already says due, while the colour is
        // still the one of the settled row.
        QTest::newRow("exactly half") << 0.5 << "Due ₹1" << 0xFF8A8F98u;
    }
    void bannerTexts()
    {
        QFETCH(double, balance);
        QFETCH(QString, text);
        QFETCH(quint32, colour);
        QCOMPARE(customerbalance::shortText(balance), text);
        QCOMPARE(customerbalance::colourOf(balance), colour);
    }

    // Server down: the customer is used at once, kept locally and queued.
    void saveAndUseOffline()
    {
        OrderFixture f;
        f.okPush();
        // The 503 makes the save take its offline path: the server answers, but not with a
        // success.
        f.server.on("POST", "/api/pos/customer", ScriptedServer::Reply{503, "{}"});
        f.make();
        f.s().shopData.setCustomersForTest(shopCustomers());
        f.s().selectedTable.select(T1);
        auto& tc = f.model->customers();
        QVERIFY(!QCoro::waitFor(tc.saveAndUse(QStringLiteral("Nina"), QString())));  // mobile missing: nothing
        QCOMPARE(f.server.count("POST", "/api/pos/customer"), 0);
        const auto made = QCoro::waitFor(tc.saveAndUse(QStringLiteral("Nina"), QStringLiteral("9000000001")));
        QVERIFY(made);
        // The id is null because the server hands out ids; code that reads selectedCustomer must
        // cope with a customer that has none yet.
        QCOMPARE(*made, J(R"({"id":null,"name":"Nina","mobile":"9000000001"})"));
        QCOMPARE(f.s().selectedCustomer, *made);
        QCOMPARE(f.s().tableCustomers[T1.toStdString()], *made);
        // Three customers from the shop plus Nina make four, both in the list in use and in the
        // menu cache, which is what a later offline start reads.
        QCOMPARE(f.s().shopData.customers().size(), size_t(4));
        QCOMPARE(f.s().menuCache.value(MasterDataLoader::kCustomers).size(), size_t(4));
        // The queued element carries just name and mobile, without the null id of the customer in
        // use.
        QCOMPARE(stored("offline_customers"), J(R"([{"name":"Nina","mobile":"9000000001"}])"));
        QCOMPARE(tc.bannerBalance(), 0.0);
        // The same mobile again queues a second element.
        QVERIFY(QCoro::waitFor(tc.saveAndUse(QStringLiteral("Nina K"), QStringLiteral("9000000001"))));
        // The queue is not keyed by mobile, so whatever reads it must expect several elements with
        // the same number.
        QCOMPARE(stored("offline_customers").size(), size_t(2));
    }

    // A customer made without the server is still in the list after a
    // restart without the server: the offline load reads where it was kept.
    void createdCustomerSurvivesARestart()
    {
        OrderFixture f;
        f.okPush();
        f.server.on("POST", "/api/pos/customer", ScriptedServer::Reply{503, "{}"});
        // The cache is filled before the save, so the test shows that Nina is added to a list
        // already kept there.
        ResMenuCache().store(Json{{MasterDataLoader::kCustomers, shopCustomers()}});  // an earlier load
        f.make();
        f.s().shopData.setCustomersForTest(shopCustomers());
        f.s().selectedTable.select(T1);
        QVERIFY(QCoro::waitFor(f.model->customers().saveAndUse(QStringLiteral("Nina"), QStringLiteral("9000000001"))));
        // The first model is dropped before the store is reopened, so the names checked below
        // cannot come from its memory.
        f.model.reset();
        QVERIFY(f.dir.reopenStore());
        // Loads from the cache alone. The new model gets no test customers, so all four names must
        // have been read back from the store.
        f.make().data()._loadCachedMasterData();
        QCOMPARE(namesOf(f.s().shopData.customers()), (QStringList{"Ramesh", "RAMU", "Sita", "Nina"}));
    }

    // With a 201 the customer takes the server's id, 44, and nothing is queued. The reply's mobile
    // is empty on purpose, to show which value wins.
    void saveAndUseOnline()
    {
        OrderFixture f;
        f.okPush();
        f.server.on("POST", "/api/pos/customer",
                    ScriptedServer::Reply{201, R"({"success":true,"customer":{"id":44,"name":"Nina","mobile":""}})"});
        f.make();
        f.s().selectedTable.select(T1);
        const auto made =
            QCoro::waitFor(f.model->customers().saveAndUse(QStringLiteral("Nina"), QStringLiteral("9000000001")));
        QVERIFY(made);
        QCOMPARE((*made)["id"], Json(44));
        QCOMPARE((*made)["mobile"], Json("9000000001"));  // the typed one when the reply has none
        // A customer the server has accepted must not be queued as well, or it would wait there to
        // be sent a second time.
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("offline_customers")));
        QCOMPARE(json::parse(f.server.last("POST", "/api/pos/customer").body).value_or(Json()),
                 J(R"({"name":"Nina","mobile":"9000000001"})"));
    }

    // A damaged queue is moved aside, kept, and a new customer starts a fresh one.
    void damagedQueueIsMovedAside()
    {
        OrderFixture f;
        f.make();
        // The text is valid JSON but an object, where the queue must be an array; that already
        // counts as damaged.
        PrefsStore::instance().setString(QStringLiteral("offline_customers"), QStringLiteral("{\"name\":\"Old\"}"));
        QVERIFY(TicketCustomers::_queueOfflineCustomer(QStringLiteral("Nina"), QStringLiteral("9000000001")));
        QCOMPARE(stored("offline_customers"), J(R"([{"name":"Nina","mobile":"9000000001"}])"));
        // The old text is kept unparsed as one string in an array, so its content can still be
        // recovered.
        QCOMPARE(PrefsStore::instance().value(QStringLiteral("offline_customers_unreadable")),
                 Json::array({"{\"name\":\"Old\"}"}));
    }

    // Every pick in the sheet warns about a flagged customer, its entry in the
    // shop's list deciding; the banner's mark follows the list too, whatever
    // the ticket's copy says.
    void pickWarnsAndBannerMarks_data()
    {
        // In each row the ticket's copy says the opposite of the list, so a banner that read the
        // copy would fail every row. True, 1 and their text forms count as flagged; "yes", 0 and
        // null do not.
        QTest::addColumn<QString>("listFlag");  // the list entry's is_suspicious, as JSON
        QTest::addColumn<QString>("copyFlag");  // the ticket's copy's
        QTest::addColumn<bool>("flagged");
        QTest::newRow("true") << "true"
                              << "false" << true;
        QTest::newRow("1") << "1"
                           << "false" << true;
        QTest::newRow("text 1") << "\"1\""
                                << "false" << true;
        QTest::newRow("text true") << "\"true\""
                                   << "false" << true;
        QTest::newRow("lifted since the pick") << "false"
                                               << "true" << false;
        QTest::newRow("0") << "0"
                           << "true" << false;
        QTest::newRow("yes") << "\"yes\""
                             << "true" << false;
        QTest::newRow("missing") << "null"
                                 << "true" << false;
    }
    void pickWarnsAndBannerMarks()
    {
        QFETCH(QString, listFlag);
        QFETCH(QString, copyFlag);
        QFETCH(bool, flagged);
        OrderFixture f;
        f.okPush();
        auto& m = f.make();
        auto& s = f.s();
        // The note has blanks at both ends; the warning below is expected to get it trimmed.
        Json entry =
            J(R"({"id":5,"name":"Kiran","mobile":"9811111111","suspicious_note":"  paid with a bad cheque "})");
        entry["is_suspicious"] = J(listFlag.toStdString());
        s.shopData.setCustomersForTest(Json::array({entry}));
        s.selectedTable.select(T1);
        QStringList warned;
        // Records each call as "name|note" and finishes without suspending, so the result can be
        // checked right after the click. The list is captured by reference and must stay alive
        // while the sheet can call this.
        m.checkout().suspiciousWarning = [&warned](Json customer, QString note) -> QCoro::Task<> {
            warned << json::textOf(customer["name"]) + QLatin1Char('|') + note;
            co_return;
        };
        CustomerSheet sheet(s, m.customers(), m.checkout(), false);
        sheet.show();
        sheet.rows()[0]->click();
        // The empty list matters as much as the full one: an unflagged customer is picked without
        // the warning being called.
        QCOMPARE(warned, flagged ? QStringList{QStringLiteral("Kiran|paid with a bad cheque")} : QStringList());

        Json copy = entry;
        copy["is_suspicious"] = J(copyFlag.toStdString());
        s.selectedCustomer = copy;
        CustomerBanner banner(s, m.customers());
        QCOMPARE(banner.nameLabel()->toolTip(), flagged ? QStringLiteral("⚠ Kiran") : QStringLiteral("Kiran"));
    }

    void sheetSwitchesToCreateOnTenDigits()
    {
        OrderFixture f;
        f.okPush();
        f.make();
        f.s().shopData.setCustomersForTest(shopCustomers());
        f.s().selectedTable.select(T1);
        CustomerSheet sheet(f.s(), f.model->customers(), f.model->checkout(), false);
        sheet.resize(520, 600);
        sheet.show();
        // An empty search shows the whole list, which gives the row indexes used below their
        // meaning.
        QCOMPARE(sheet.rows().size(), 3);
        // Only a boolean true marks a row.
        QCOMPARE(sheet.rows()[1]->findChild<QLabel*>(QStringLiteral("row-title"))->text(), QStringLiteral("RAMU"));
        QCOMPARE(sheet.rows()[2]->findChild<QLabel*>(QStringLiteral("row-title"))->text(), QStringLiteral("⚠ Sita"));
        QTest::keyClicks(sheet.searchField(), QStringLiteral("ram"));
        QCOMPARE(sheet.rows().size(), 2);
        // The field is emptied first, since keyClicks appends to what is there: "ram9000000001"
        // would never become a ten-digit search.
        sheet.searchField()->clear();
        QTest::keyClicks(sheet.searchField(), QStringLiteral("9000000001"));
        QVERIFY(sheet.createMode());
        QCOMPARE(sheet.mobileField()->text(), QStringLiteral("9000000001"));
        // SAVE & USE with the name missing does nothing.
        QCOMPARE(ui::shownCaption(sheet.saveButton()), QStringLiteral("SAVE & USE"));
        // In a button's text a single "&" turns the next character into a shortcut; it has to be
        // doubled to be shown as a plain sign.
        QVERIFY(QKeySequence::mnemonic(sheet.saveButton()->text()).isEmpty());
        sheet.saveButton()->click();
        // Leaves time for a request sent through the event loop to arrive, otherwise a count of 0
        // would prove nothing.
        QTest::qWait(100);
        QCOMPARE(f.server.count("POST", "/api/pos/customer"), 0);

        // A picked row becomes the ticket's customer; the banner shows it.
        sheet.setCreateMode(false);
        // With the search emptied all three customers are listed again, so row 1 is RAMU.
        sheet.setSearch(QString());
        sheet.rows()[1]->click();
        QCOMPARE(f.s().selectedCustomer["id"], Json(2));
        CustomerBanner banner(f.s(), f.model->customers());
        // The sheet's row showed RAMU without the mark, but the banner also accepts the number 1
        // as a flag.
        QCOMPARE(banner.nameLabel()->toolTip(), QStringLiteral("⚠ RAMU"));
        QCOMPARE(banner.balanceLabel()->text(), QStringLiteral("Adv ₹75"));
        banner.clearButton()->click();
        QVERIFY(f.s().selectedCustomer.is_null());
        // Clearing must remove the ticket's own entry too, or the customer would still be kept
        // under that ticket's name.
        QVERIFY(!f.s().tableCustomers.contains(T1.toStdString()));
    }

    void floatingButtonRule()
    {
        OrderFixture f;
        f.make();
        QWidget screen;
        screen.resize(800, 600);
        // The button does not follow the state by itself in this test: each change below is
        // followed by refresh(). The screen is shown first, since a child of a hidden window is
        // never visible.
        auto* fab = customersheet::_buildSelectCustomerFab(*f.model, &screen);
        screen.show();
        f.s().selectedTable.select(QStringLiteral("T-1"));
        f.s().masterCarts.set(QStringLiteral("T-1"), Json::array({OrderFixture::line(1, 1)}));
        fab->refresh();
        QVERIFY(!fab->isVisible());  // a dine-in table never shows it
        f.s().selectedTable.select(T1);
        fab->refresh();
        QVERIFY(!fab->isVisible());  // a delivery ticket without lines
        f.s().masterCarts.set(T1, Json::array({OrderFixture::line(1, 1)}));
        fab->refresh();
        // Both conditions now hold, a delivery ticket and at least one line; the two steps before
        // each had just one of them.
        QVERIFY(fab->isVisible());
        QCOMPARE(fab->text().trimmed(), QStringLiteral("Select Customer"));
        f.s().selectedCustomer = J(R"({"id":1,"name":"Ramesh"})");
        fab->refresh();
        QCOMPARE(fab->text().trimmed(), QStringLiteral("Ramesh"));
    }
};

// Q_OBJECT stands in a .cpp file here, so the generated moc code has to be included after the
// class.
POS_TEST_CLASS(TicketCustomersTest)

#include "test_ticket_customers.moc"
