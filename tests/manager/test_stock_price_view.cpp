/*
 * Runs the stock and price screen against a scripted server and checks what the user sees, what is
 * stored in the preferences and what was sent. Most tests call openWith(), which scripts the
 * catalogue, mounts the view and waits for its first load; they then script the reply for a write
 * before triggering it. Clicks and keys go through the real widgets, while members such as
 * _loading, _toggling and _flashId are read directly to learn when work has settled. Replies
 * arrive asynchronously, so results that depend on them are polled with waitUntil.
 */
#include "console_fixture.h"
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "look/text_field.h"
#include "manager/manager_api.h"
#include "manager/manager_console.h"
#include "manager/mgr_components.h"
#include "manager/stock_form_card.h"
#include "manager/stock_list.h"
#include "manager/stock_parts.h"
#include "manager/stock_price_view.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace ui;

namespace {
const std::string kStockPriceViewProducts = "/api/retail-manager/products";

// The rows are picked for their edges: stock just under and exactly at 5, a fraction with and
// without unit_weight, a hidden product, and a barcode that is null in one row and absent in the
// others. The counts in sku_codes give the picker a singular and a plural, and owner_id ends the
// key of the stored SKU.
const char* kStockPriceViewRetail = R"({"products":[
  {"id":1,"name":"Rice","sku":"10KG","stock_quantity":4.99,"unit_type":"bag","unit_weight":50,"selling_price":500,"price_per_unit":450,"barcode":null},
  {"id":2,"name":"Oil","sku":"OIL","stock_quantity":5,"unit_type":"can","selling_price":200,"price_per_unit":180,"is_active":false},
  {"id":3,"name":"Soap","sku":"S1","stock_quantity":2.5,"unit_type":"piece","selling_price":40,"price_per_unit":30}],
  "sku_codes":[{"code":"10KG","count":1},{"code":"OIL","count":1},{"code":"S1","count":2}],"owner_id":42})";

// Fries has no base price, just three portion prices. The combo asks for it in extra_large, which
// has no price here, so the builder has to fall back to another size.
const char* kStockPriceViewRestaurant = R"({"restaurant_mode":true,"owner_id":7,"products":[
  {"id":10,"name":"Burger","sku":"B","stock_quantity":20,"selling_price":50},
  {"id":11,"name":"Fries","sku":"F","stock_quantity":20,"selling_price":0,"price_small":80,"price_medium":120,"price_large":150},
  {"id":12,"name":"Meal","sku":"C1","is_combo":true,"selling_price":250,"price_per_unit":100,
   "combo_items":[{"product_id":10,"variant":"base","qty":2,"name":"Burger"},{"product_id":11,"variant":"extra_large","qty":1,"name":"Fries"}]}]})";

Json stockPriceViewBodyOf(const ScriptedServer::Request& r)
{
    // A body that does not parse becomes a null Json instead of stopping the test here.
    return json::parse(std::string_view(r.body)).value_or(Json());
}
}  // namespace

// The Stock & Price tab against a scripted back office: the list and its
// search, loads that finish out of order, the row actions, the add-stock form,
// the edit dialog, the SKU picker and the combo builder.
class StockPriceViewTest : public QObject {
    Q_OBJECT
    ConsoleFixture _f;
    // Turns null by itself when the view is deleted, which is why openWith() tests it while
    // polling.
    QPointer<StockPriceView> _view;

    // Mounts the view with the given catalogue and returns once the first load has ended. A width
    // of 1280 gives the wide layout and 600 the narrow one.
    void openWith(const char* catalogue, int width = 1280)
    {
        // The reply must be in place before the view exists, because the view starts its first
        // load without being asked.
        _f.server->on("GET", kStockPriceViewProducts, ScriptedServer::Reply{200, catalogue});
        _f.nav->resize(width, 800);
        _view = new StockPriceView(ManagerApi::Session::of(nullptr));
        _f.nav->replaceAll(_view, QStringLiteral("stock"));
        QVERIFY(waitUntil([this] { return _view && _view->_hasData && !_view->_loading; }));
    }
    QString toast() const { return _f.toast(); }
    StockTable* table() const { return _view->listCard()->table(); }
    // Ids in the order the table shows them, after search and filter.
    QList<qint64> shownIds() const
    {
        QList<qint64> ids;
        for (int i = 0; i < table()->rowCount(); ++i)
            ids << table()->idAt(i);
        return ids;
    }
    // Sends a real mouse click to the middle of the action's area, so the table's own hit testing
    // is covered too. An empty area means the row does not offer that action.
    void clickAction(qint64 id, StockTable::Action a)
    {
        const QRectF r = table()->actionRect(id, a);
        QVERIFY2(!r.isEmpty(), "no such action");
        QTest::mouseClick(table(), Qt::LeftButton, {}, r.center().toPoint());
    }
    // Gives null while no such dialog is open, so tests use it to wait both for opening and for
    // closing.
    QWidget* dialog(const char* name) const { return _f.top(name); }

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function and each data row, so the
    // server's script and request counts start anew every time.
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    void listsSearchesAndRemembers()
    {
        openWith(kStockPriceViewRetail);
        // The hidden product 2 is listed as well while no filter is set.
        QCOMPARE(shownIds(), (QList<qint64>{1, 2, 3}));
        // 4.99 bags of 50 Kg are 4 whole bags and 0.99 x 50 = 49.5 Kg. Being under 5, the stock
        // counts as low.
        QCOMPARE(table()->rowTexts(1).mid(2, 2),
                 (QStringList{QStringLiteral("4 bags, 49.5 Kg"), QStringLiteral("Low")}));
        // Exactly 5 is no longer low, which fixes the side of the limit on which 5 falls.
        QCOMPARE(table()->rowTexts(2).mid(2, 3),
                 (QStringList{QStringLiteral("5 cans"), QStringLiteral("In stock"), QStringLiteral("Hidden")}));
        // Without a unit_weight the fraction cannot be turned into Kg, so it stays in the count.
        QCOMPARE(table()->rowTexts(3)[2], QStringLiteral("2.5 pieces"));
        QVERIFY(!showsText(_view, QStringLiteral("Combos")));  // a retail shop

        // Neither the name "Rice" nor the SKU "10KG" holds this text alone, so the search has to
        // span both.
        QTest::keyClicks(_view->listCard()->search(), QStringLiteral("rice 10"));
        QCOMPARE(shownIds(), (QList<qint64>{1}));
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("spm.search")), QStringLiteral("rice 10"));

        _view->setSearchText(QStringLiteral("zzz"));
        QVERIFY(_view->listCard()->showsEmpty());
        QVERIFY(showsTextContaining(_view, QStringLiteral("No products match")));
        QVERIFY(click(_view, QStringLiteral("Clear search & filter")));
        QCOMPARE(shownIds().size(), qsizetype(3));
        // Clearing must reach the stored search too, or the next visit would bring "zzz" back.
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("spm.search")), QString());

        _view->setFilter(QStringLiteral("hidden"));
        QCOMPARE(shownIds(), (QList<qint64>{2}));
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("spm.filter")), QStringLiteral("hidden"));
    }

    void rememberedViewIsRestored()
    {
        // The preferences are written before the view is created, since it restores them while
        // opening.
        PrefsStore::instance().setString(QStringLiteral("spm.search"), QStringLiteral("soap"));
        PrefsStore::instance().setString(QStringLiteral("spm.filter"), QStringLiteral("low"));
        PrefsStore::instance().setString(QStringLiteral("spm.tab"), QStringLiteral("combo"));
        openWith(kStockPriceViewRetail);
        // Rice is low as well, at 4.99, so getting Soap alone shows that both the search and the
        // filter were restored.
        QCOMPARE(shownIds(), (QList<qint64>{3}));
        // A combo form restored in a retail shop falls back after the load.
        QCOMPARE(_view->formCard()->mode(), StockFormCard::Mode::existing);
    }

    // An older reply that comes back after a newer load's never replaces its list.
    void olderReplyNeverReplacesNewerList()
    {
        openWith(kStockPriceViewRetail);
        // The handler runs apart from the test and can outlive it, so its counter and flag are
        // atomics held by shared pointers rather than locals captured by reference.
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto released = std::make_shared<std::atomic<bool>>(false);
        // A failed check returns early from the test; the guard then still frees the held reply.
        const auto release = qScopeGuard([released] { *released = true; });
        _f.server->on("GET", kStockPriceViewProducts, [calls, released](const ScriptedServer::Request&) {
            // The view's first load was answered before this handler was set, so call 1 is the
            // older load below. It is held for at most 2000 x 5 ms, about 10 seconds.
            if (++*calls == 1) {
                // Held until the newer list is shown (or the test gives up).
                for (int i = 0; i < 2000 && !*released; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return ScriptedServer::Reply{200, R"({"products":[{"id":1,"name":"Old"}]})"};
            }
            return ScriptedServer::Reply{200, R"({"products":[{"id":1,"name":"New"},{"id":5,"name":"Added"}]})"};
        });
        const size_t before = _f.server->requests().size();
        // The task is kept so that the test can tell later when the older load has really ended.
        QCoro::Task<> older = _view->_load();
        // The older request must reach the server first; otherwise the newer load could become
        // call 1 and be the one held back.
        QVERIFY(_f.server->waitForRequests(before + 1));
        _view->_load();
        // Loading must end with the newer reply although the older request is still open.
        QVERIFY(waitUntil([&] { return *calls == 2 && !_view->_loading; }));
        QCOMPARE(_view->products().size(), size_t(2));
        *released = true;
        // Wait until the older load has dealt with its late reply. Checking sooner would pass even
        // if that reply went on to replace the list.
        QVERIFY(waitUntil([&] { return older.isReady(); }));
        QCOMPARE(_view->products().size(), size_t(2));
        QCOMPARE(stock::textOf(_view->products()[0], "name"), QStringLiteral("New"));
        QVERIFY(!_view->_loading);
    }

    void failedReloadKeepsTheList()
    {
        // The list has to be loaded before the failure, as a failed first load would have nothing
        // to keep.
        openWith(kStockPriceViewRetail);
        _f.server->on("GET", kStockPriceViewProducts, ScriptedServer::Reply{500, R"({"message":"Down"})"});
        co_awaitLoad();
        QCOMPARE(shownIds().size(), qsizetype(3));
        // The error panel must not take the place of a list that is still usable.
        QVERIFY(!_view->findChild<MgrError*>());
    }

    void togglePos_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("reloads");
        QTest::addColumn<bool>("liveAfter");
        QTest::newRow("hidden") << 200 << R"({"is_active":false,"message":"Rice is hidden"})" << false << false;
        // Without is_active the view cannot know the new state and has to ask for the catalogue
        // again, which still shows Rice as live.
        QTest::newRow("no is_active reloads") << 200 << R"({"message":"Done"})" << true << true;
        // A refusal changes nothing on the server, so the row stays live and no reload is needed.
        QTest::newRow("refused keeps the row") << 500 << R"({"message":"Try later"})" << false << true;
    }
    void togglePos()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(bool, reloads);
        QFETCH(bool, liveAfter);
        openWith(kStockPriceViewRetail);
        // Taken after the first load, so a higher count later means the toggle caused a reload.
        const int loads = _f.server->count("GET", kStockPriceViewProducts);
        _f.server->on("POST", "/api/retail-manager/products/1/toggle-pos",
                      ScriptedServer::Reply{status, reply.toStdString(), "application/json", 200});
        clickAction(1, StockTable::Action::toggle);
        // Checked without waiting: the id has to be marked during the click itself, or a quick
        // second click would send another request.
        QVERIFY(_view->_toggling.contains(1));
        clickAction(1, StockTable::Action::toggle);  // ignored while in flight
        QVERIFY(waitUntil([&] { return !_view->_toggling.contains(1); }));
        QCOMPARE(_f.server->count("POST", "/api/retail-manager/products/1/toggle-pos"), 1);
        // A reload has to finish before the row is read, or the check would see the state from
        // before it.
        QVERIFY(waitUntil([&] { return !_view->_loading; }));
        QCOMPARE(_f.server->count("GET", kStockPriceViewProducts) > loads, reloads);
        QCOMPARE(stock::isLive(*_view->_byId(1)), liveAfter);
        // The server's own message is shown in all three cases, including the refusal.
        QCOMPARE(toast(), QString::fromStdString(json::parse(reply).value()["message"].get<std::string>()));
    }

    // Adding stock, showing or hiding a product and removing a combo change
    // what the server holds: a retry after a lost reply carries the first
    // attempt's client id, and the next write after a success a new one.
    void writesCarryOneClientIdPerForm_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("add stock") << "stock";
        QTest::newRow("show or hide") << "toggle";
        QTest::newRow("remove a combo") << "remove";
    }
    void writesCarryOneClientIdPerForm()
    {
        QFETCH(QString, write);
        // One body covers three kinds of write; these flags choose the catalogue, the route and
        // the way to trigger it. Combos exist in the restaurant catalogue alone.
        const bool addStock = write == QLatin1String("stock"), remove = write == QLatin1String("remove");
        openWith(remove ? kStockPriceViewRestaurant : kStockPriceViewRetail);
        const std::string method = remove ? "DELETE" : "POST";
        const std::string path = addStock ? "/api/retail-manager/products/1/stock"
            : remove                      ? "/api/retail-manager/combos/12"
                                          : "/api/retail-manager/products/1/toggle-pos";
        StockFormCard* card = _view->formCard();
        // The product is chosen once, because the form keeps its selection between attempts.
        if (addStock) {
            card->setProductMenuOpen(true);
            QVERIFY(click(card->productMenu(), QStringLiteral("Rice")));
        }
        // Makes one attempt and returns when it has fully settled, so that several can follow one
        // another.
        const auto send = [&] {
            const int before = _f.server->count(method, path);
            if (addStock) {
                // A failed attempt leaves the quantity in place. Typing again would turn 3 into 33
                // and make it a different write.
                if (card->quantityField()->text().isEmpty())
                    QTest::keyClicks(card->quantityField(), QStringLiteral("3"));
                QVERIFY(click(_view, QStringLiteral("Update Stock & Price")));
            } else if (remove) {
                clickAction(12, StockTable::Action::remove);
                QVERIFY(waitUntil([this] { return dialog("RemoveComboAlert") != nullptr; }));
                QVERIFY(click(dialog("RemoveComboAlert"), QStringLiteral("Remove")));
            } else {
                clickAction(1, StockTable::Action::toggle);
            }
            QVERIFY(waitUntil([&] { return _f.server->count(method, path) == before + 1; }));
            // The request reaching the server is not the end of the attempt. A click on a row
            // still in _toggling is ignored, so the next send() would wait in vain.
            QVERIFY(waitUntil(
                [&] { return !card->saving() && !_view->_toggling.contains(1) && !dialog("RemoveComboAlert"); }));
        };
        const auto lastKey = [&] { return _f.server->last(method, path).header("idempotency-key"); };
        // After a 502 the client cannot tell whether the write was carried out, so the retry must
        // be recognisable as the same one.
        _f.server->on(method, path, ScriptedServer::Reply{502, R"({"message":"Bad gateway"})"});
        send();
        const std::string first = lastKey();
        QVERIFY(!first.empty());
        send();  // the manager tries again
        QCOMPARE(lastKey(), first);
        // One reply serves all three writes; is_active matters to the toggle, which would
        // otherwise reload.
        _f.server->on(method, path,
                      ScriptedServer::Reply{200, R"({"success":true,"is_active":false,"message":"Done"})"});
        send();
        // The attempt that succeeds still carries the first id; the id changes with the write
        // after it.
        QCOMPARE(lastKey(), first);
        // Adding stock shows its own fixed text instead of the server's message, so it is let
        // through here.
        QVERIFY(waitUntil([&] { return toast() == QStringLiteral("Done") || addStock; }));
        QVERIFY(waitUntil([&] { return !_view->_loading; }));
        if (remove)  // the reload brings the combo back, as a combo sold before is only hidden
            QVERIFY(_view->_byId(12));
        // For adding stock, send() types the quantity again, as the success has emptied the field.
        send();  // a new write
        QVERIFY(lastKey() != first);
    }

    void addStockNeedsAProduct()
    {
        openWith(kStockPriceViewRetail);
        // Nothing has been selected, so the button must stop at the message. The single request
        // counted below is the catalogue load.
        QVERIFY(click(_view, QStringLiteral("Update Stock & Price")));
        QCOMPARE(toast(), QStringLiteral("Select a product first."));
        QCOMPARE(_f.server->requests().size(), size_t(1));
    }

    void addStockSendsTheTypedTexts()
    {
        openWith(kStockPriceViewRestaurant);
        StockFormCard* card = _view->formCard();
        card->setProductMenuOpen(true);
        // Combos are never offered.
        QCOMPARE(card->productMenu()->rows().size(), qsizetype(2));
        // Upper-case "FR" finds Fries, so the menu's search ignores case.
        QTest::keyClicks(card->productMenu()->search(), QStringLiteral("FR"));
        QCOMPARE(card->productMenu()->rows().size(), qsizetype(1));
        QVERIFY(click(card->productMenu(), QStringLiteral("Fries")));
        // Fries has portion prices, so choosing it switches the portions on without a tap.
        QVERIFY(card->portionToggle()->isChecked());
        // The letter and the comma are refused as they are typed, which leaves "55" rather than
        // 5.5.
        QTest::keyClicks(card->quantityField(), QStringLiteral("5a,5"));
        QCOMPARE(card->quantityField()->text(), QStringLiteral("55"));
        _f.server->on("POST", "/api/retail-manager/products/11/stock",
                      ScriptedServer::Reply{200, R"({"success":true})"});
        QVERIFY(click(_view, QStringLiteral("Update Stock & Price")));
        QVERIFY(waitUntil([&] { return _f.server->count("POST", "/api/retail-manager/products/11/stock") == 1; }));
        QVERIFY(waitUntil([&] { return toast() == QStringLiteral("Stock & Prices updated successfully!"); }));
        const auto requests = _f.server->requests();
        // Dereferencing the result below is sound because the wait above has already seen the
        // POST.
        const auto post =
            std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "POST"; });
        // The whole body is compared as text, so key order counts too. Quantities and prices
        // travel as strings, and the untouched portion prices are sent along from the catalogue.
        QCOMPARE(
            QString::fromStdString(post->body),
            QStringLiteral(
                R"({"added_quantity":"55","has_portions":true,"new_price_small":"80","new_price_medium":"120","new_price_large":"150"})"));
        // A success empties the quantity and flashes the row, but keeps the product selected for
        // the next delivery.
        QVERIFY(waitUntil([&] { return card->quantityField()->text().isEmpty() && _view->_flashId == 11; }));
        QVERIFY(card->selected().has_value());
    }

    void editDialog()
    {
        openWith(kStockPriceViewRetail);
        clickAction(1, StockTable::Action::edit);
        QVERIFY(waitUntil([this] { return dialog("EditDialog") != nullptr; }));
        QWidget* d = dialog("EditDialog");
        QVERIFY(d->findChild<TextField*>(QStringLiteral("barcode")));  // a null barcode still shows the field
        auto* stockIn = d->findChild<TextField*>(QStringLiteral("stockInput"));
        // 12.5 bags of 50 Kg read as 12 bags and 25 Kg, and the change is 12.5 - 4.99 = 7.51.
        stockIn->setText(QStringLiteral("12.5"));
        QVERIFY(findByText(d, QStringLiteral("12 bags, 25 Kg")));
        QCOMPARE(d->findChild<MgrTag*>(QStringLiteral("stockChange"))->accessibleName(), QStringLiteral("+7.51"));
        auto* sell = d->findChild<TextField*>(QStringLiteral("sellInput"));
        auto* cost = d->findChild<TextField*>(QStringLiteral("costInput"));
        // Selecting first makes the keys replace the old 500. The comma is dropped, so the field
        // ends up as "100".
        sell->selectAll();
        QTest::keyClicks(sell, QStringLiteral("1,00"));
        // A cost above the price gives a negative profit: 100 - 120 = -20.
        cost->setText(QStringLiteral("120"));
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("profit"))->accessibleName(),
                 QStringLiteral("Profit per unit: \u20B9-20"));

        // A 2xx reply without the product is a failed save, shown in the dialog.
        _f.server->on("PATCH", "/api/retail-manager/products/1", ScriptedServer::Reply{200, R"({"message":"ok"})"});
        QVERIFY(click(d, QStringLiteral("Save changes")));
        QVERIFY(waitUntil([&] { return d->findChild<QLabel*>(QStringLiteral("editError"))->isVisible(); }));
        QVERIFY(dialog("EditDialog"));
        const Json sent = stockPriceViewBodyOf(_f.server->last("PATCH", "/api/retail-manager/products/1"));
        // The null barcode is sent as an empty string, and the numbers go out as the texts in
        // their fields.
        QCOMPARE(sent["barcode"], Json(""));
        QCOMPARE(sent["selling_price"], Json("100"));
        QCOMPARE(sent["stock_quantity"], Json("12.5"));

        _f.server->on("PATCH", "/api/retail-manager/products/1",
                      ScriptedServer::Reply{200, R"({"product":{"id":1,"name":"Rice"}})"});
        // The dialog stayed open after the failure, so the same one can save again.
        QVERIFY(click(d, QStringLiteral("Save changes")));
        QVERIFY(waitUntil([&] { return dialog("EditDialog") == nullptr; }));
        // The name in the message comes from the product in the reply.
        QVERIFY(waitUntil([&] { return toast() == QStringLiteral("\"Rice\" updated."); }));
        QVERIFY(waitUntil([&] { return _view->_flashId == 1; }));
    }

    // After a save the row shows what was saved as the toast says "updated";
    // the reload runs behind it and its reply replaces the list when it comes.
    void savedRowShowsBeforeTheReload()
    {
        openWith(kStockPriceViewRetail);
        // The catalogue still holds the old Rice, so new values in the row can have come from the
        // PATCH reply alone.
        _f.server->on("GET", kStockPriceViewProducts,
                      ScriptedServer::Reply{200, kStockPriceViewRetail, "application/json", 0, true});
        _f.server->on("PATCH", "/api/retail-manager/products/1",
                      ScriptedServer::Reply{200,
                                            R"({"product":{"id":1,"name":"Basmati Rice","sku":"BR25",)"
                                            R"("stock_quantity":"12.5","selling_price":"550"}})"});
        const int loads = _f.server->count("GET", kStockPriceViewProducts);
        clickAction(1, StockTable::Action::edit);
        QVERIFY(waitUntil([this] { return dialog("EditDialog") != nullptr; }));
        QVERIFY(click(dialog("EditDialog"), QStringLiteral("Save changes")));
        QVERIFY(waitUntil([&] { return toast() == QStringLiteral("\"Basmati Rice\" updated."); }));
        // The toast is up while the reload is still running, so the checks below see the row
        // before the reload's reply arrives.
        QVERIFY(_view->_loading);
        // The reply has neither unit_type nor unit_weight, so it must be merged into the old row
        // and not replace it: 12.5 bags still work out with the known 50 Kg.
        QCOMPARE(table()->rowTexts(1).mid(0, 4),
                 (QStringList{"Basmati Rice", "BR25", "12 bags, 25 Kg", "In stock"}));  // unit and weight kept
        QCOMPARE(json::member(*_view->_byId(1), "selling_price"), Json(550.0));         // money read as a number
        QCOMPARE(_view->_flashId, std::optional<qint64>(1));
        // The search has to follow the saved values: the new SKU finds the row and the old one no
        // longer does.
        _view->setSearchText(QStringLiteral("br25"));
        QCOMPARE(shownIds(), QList<qint64>{1});
        _view->setSearchText(QStringLiteral("10kg"));
        QCOMPARE(shownIds(), QList<qint64>{});
        QVERIFY(waitUntil([&] { return _f.server->count("GET", kStockPriceViewProducts) > loads; }));
    }

    // Loose sale sent as 1 or "1" stays on when the manager saves without touching it.
    void untouchedLooseSaleStaysOn_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::newRow("1") << "1";
        QTest::newRow("text 1") << R"("1")";
        QTest::newRow("true") << "true";
    }
    void untouchedLooseSaleStaysOn()
    {
        QFETCH(QString, flag);
        // The flag is inserted unquoted, so the rows produce a JSON number, a string and a boolean
        // in turn.
        const QByteArray catalogue =
            QStringLiteral(R"({"products":[{"id":5,"name":"Dal","sku":"D","stock_quantity":30,"unit_type":"bag",)"
                           R"("selling_price":90,"price_per_sub_unit":2,"allow_loose_sale":%1}]})")
                .arg(flag)
                .toUtf8();
        openWith(catalogue.constData());
        QVERIFY(table()->rowTexts(5).size() > 0);
        clickAction(5, StockTable::Action::edit);
        QVERIFY(waitUntil([this] { return dialog("EditDialog") != nullptr; }));
        _f.server->on("PATCH", "/api/retail-manager/products/5",
                      ScriptedServer::Reply{200, R"({"product":{"id":5,"name":"Dal"}})"});
        // Nothing in the dialog is touched, so the value sent is the one the dialog read from the
        // catalogue.
        QVERIFY(click(dialog("EditDialog"), QStringLiteral("Save changes")));
        QVERIFY(waitUntil([&] { return dialog("EditDialog") == nullptr; }));
        // Whichever form came in, a real JSON true goes out.
        QCOMPARE(stockPriceViewBodyOf(_f.server->last("PATCH", "/api/retail-manager/products/5"))["allow_loose_sale"],
                 Json(true));
    }

    // A refused pass code while saving closes the dialog and the console, and
    // the message shows once, on the screen beneath.
    void refusedPasscodeDuringSaveLocksOut()
    {
        // This test does not use openWith(), as the view has to sit inside a console with another
        // screen beneath it.
        _f.server->on("GET", kStockPriceViewProducts, ScriptedServer::Reply{200, kStockPriceViewRetail});
        _f.server->on("PATCH", "/api/retail-manager/products/1",
                      ScriptedServer::Reply{403, R"({"message":"Passcode changed"})"});
        _f.nav->resize(1280, 800);
        // The plain widget is the screen that must be on top again after the lockout.
        auto* home = new QWidget;
        _f.nav->replaceAll(home, QStringLiteral("home"));
        auto* console = new ManagerConsole(ManagerTab::stock, ManagerApi::Session::of(nullptr));
        _f.nav->push(console, QStringLiteral("manager_console"));
        // The console may not have built the view yet, or the view may not have loaded, so both
        // are polled for.
        QVERIFY(waitUntil([&] {
            auto* v = qobject_cast<StockPriceView*>(console->viewOf(ManagerTab::stock));
            return v && v->_hasData;
        }));
        auto* view = qobject_cast<StockPriceView*>(console->viewOf(ManagerTab::stock));
        view->_edit(1);
        QVERIFY(waitUntil([this] { return dialog("EditDialog") != nullptr; }));
        QVERIFY(click(dialog("EditDialog"), QStringLiteral("Save changes")));
        // With home on top, both the dialog and the console have gone.
        QVERIFY(waitUntil([&] { return _f.nav->top() == home; }));
        // The refused pass code must be forgotten, or later calls would go on sending it.
        QVERIFY(!ManagerApi::passcode);
        QCOMPARE(FloatingMessages::of(home)->currentText(), QStringLiteral("Passcode changed"));
        // The save and the console could each report the refusal; an empty queue shows that no
        // second copy is waiting.
        QVERIFY(FloatingMessages::of(home)->waitingTexts().isEmpty());
    }

    void skuPickerRows()
    {
        openWith(kStockPriceViewRetail);
        StockFormCard* card = _view->formCard();
        card->_setMode(StockFormCard::Mode::newProduct);
        card->setSkuOpen(true);
        // The counts come from sku_codes: 10KG has 1 and S1 has 2, which covers both singular and
        // plural.
        QVERIFY(showsText(card->skuMenu(), QStringLiteral("1 product")));
        QVERIFY(showsText(card->skuMenu(), QStringLiteral("2 products")));
        // No product uses this code. Return accepts the typed text as the choice instead of asking
        // for an existing row.
        QTest::keyClicks(card->skuMenu()->search(), QStringLiteral("new1"));
        QTest::keyClick(card->skuMenu()->search(), Qt::Key_Return);
        QCOMPARE(card->skuChoice(), QStringLiteral("new1"));
        QCOMPARE(card->skuTrigger()->sub(), QStringLiteral("Saved code \u00B7 stays selected"));
        // The key ends in the catalogue's owner_id, 42, so different owners do not share a last
        // SKU.
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("spm_last_sku_42")), QStringLiteral("new1"));
        card->setSkuOpen(true);
        // A code without products is marked "new" in the menu.
        QVERIFY(showsText(card->skuMenu(), QStringLiteral("new")));
        // Clearing removes the key itself, so no earlier code is left to be restored.
        card->clearSku();
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("spm_last_sku_42")));
    }

    // Editing a combo whose stored size is no longer offered saves the size shown.
    void comboBuilder()
    {
        openWith(kStockPriceViewRestaurant);
        // The restaurant catalogue brings out the combo parts that a retail shop does not show.
        QVERIFY(showsText(_view, QStringLiteral("Combo")));
        QVERIFY(table()->rowTexts(12).contains(
            QStringLiteral("Worth \u20B9100")));  // no XL price any more: only the burgers count
        clickAction(12, StockTable::Action::editCombo);
        StockFormCard* card = _view->formCard();
        QCOMPARE(card->mode(), StockFormCard::Mode::combo);
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("spm.tab")), QStringLiteral("combo"));
        // Fries has no extra_large price, so its row falls back to small, at 80.
        QCOMPARE(card->combo().rows[1].variant, QStringLiteral("small"));
        QVERIFY(showsText(card, QStringLiteral("EDITING COMBO")));
        // The items cost 2 x 50 + 80 = 180 separately, so a price of 179 saves 1 and a price of
        // 300 is above their sum.
        card->comboPrice()->setText(QStringLiteral("179"));
        QVERIFY(card->comboSummaryText().contains(QStringLiteral("Customer saves \u20B91")));
        card->comboPrice()->setText(QStringLiteral("300"));
        QVERIFY(card->comboSummaryText().contains(
            QStringLiteral("The combo costs more than the items bought separately.")));
        // The kitchen ticket preview must name the size now shown, not the stored one.
        QVERIFY(card->kotPreviewText().endsWith(QStringLiteral("  > 1 x Fries (Small)")));
        _f.server->on("POST", "/api/retail-manager/combos",
                      ScriptedServer::Reply{200, R"({"message":"Combo updated."})"});
        QVERIFY(click(_view, QStringLiteral("Save Combo")));
        QVERIFY(waitUntil([&] { return toast() == QStringLiteral("Combo updated."); }));
        const auto requests = _f.server->requests();
        // The save is the first POST of this test, as opening and editing the combo send none.
        const auto post =
            std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "POST"; });
        const Json body = stockPriceViewBodyOf(*post);
        // Carrying the id makes this an update of combo 12. The item must go out as small, or the
        // stored size and the one on screen would differ.
        QCOMPARE(body["combo_product_id"], Json(12));
        QCOMPARE(body["combo_items"][1]["variant"], Json("small"));
        QCOMPARE(body["combo_cost"], Json("100"));
        // After a save the builder leaves editing, so a further save does not write to combo 12
        // again.
        QVERIFY(showsText(card, QStringLiteral("NEW COMBO")));
    }

    void removingTheEditedComboResetsTheBuilder()
    {
        openWith(kStockPriceViewRestaurant);
        // The combo is opened in the builder first, so that its removal hits the one being edited.
        clickAction(12, StockTable::Action::editCombo);
        _f.server->on("DELETE", "/api/retail-manager/combos/12",
                      ScriptedServer::Reply{200, R"({"message":"Combo removed."})"});
        clickAction(12, StockTable::Action::remove);
        QVERIFY(waitUntil([this] { return dialog("RemoveComboAlert") != nullptr; }));
        QVERIFY(click(dialog("RemoveComboAlert"), QStringLiteral("Remove")));
        QVERIFY(waitUntil([&] { return toast() == QStringLiteral("Combo removed."); }));
        // The builder must let go of the id, or its next save would refer to a combo that has been
        // removed.
        QVERIFY(!_view->formCard()->editingComboId());
    }

    void narrowLayoutUsesCards()
    {
        openWith(kStockPriceViewRetail, 600);
        // The tests above run at 1280, so this is where the narrow layout is covered. The same
        // table object still supplies the rows and the action areas.
        QVERIFY(!_view->wide());
        QCOMPARE(shownIds().size(), qsizetype(3));
        // Soap has no barcode key at all, unlike Rice, whose null value still brings up the field.
        clickAction(3, StockTable::Action::edit);
        QVERIFY(waitUntil([this] { return dialog("EditDialog") != nullptr; }));
        QVERIFY(!dialog("EditDialog")->findChild<TextField*>(QStringLiteral("barcode")));  // no barcode key
    }

private:
    // Starts a reload and polls until it has ended; it is an ordinary function that drops the
    // returned task.
    void co_awaitLoad()
    {
        const int before = _f.server->count("GET", kStockPriceViewProducts);
        _view->_load();
        // Waiting for the count to rise proves that a request went out. An idle _loading alone
        // would look the same if nothing had been sent.
        QVERIFY(
            waitUntil([&] { return _f.server->count("GET", kStockPriceViewProducts) > before && !_view->_loading; }));
    }
};

// The moc output has to follow the class definition, because Q_OBJECT is used in a .cpp.
POS_TEST_CLASS(StockPriceViewTest)
#include "test_stock_price_view.moc"
