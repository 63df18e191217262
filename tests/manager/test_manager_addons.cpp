/*
 * Drives the manager's stock tab against a scripted server: the new-product form, the unit picker,
 * the add-ons dialog and the bulk add-ons page. Most tests script a catalogue, open the stock view
 * through openWith(), act as a user would and then compare the JSON body of the last POST as text,
 * since the order and type of each field are part of what is checked. Toasts and form contents
 * show whether the outcome was taken as success or failure. Counts of GET requests show whether
 * the stock list was reloaded. The ConsoleFixture holds the server and the window and is started
 * and stopped around each test.
 */
#include "console_fixture.h"
#include "core/deployment.h"
#include "core/prefs_store.h"
#include "look/floating_messages.h"
#include "look/navigator.h"
#include "look/text_field.h"
#include "manager/bulk_addons_page.h"
#include "manager/manager_api.h"
#include "manager/manager_console.h"
#include "manager/mgr_components.h"
#include "manager/stock_form_card.h"
#include "manager/stock_list.h"
#include "manager/stock_parts.h"
#include "manager/stock_price_view.h"
#include "manager/unit_picker.h"
#include "server/request_frame.h"
#include "server/session_keys.h"
#include "support/scripted_server.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <memory>

using namespace ui;

namespace {
// Loading the catalogue and creating a product share this path and differ only in the method, so
// requests are always counted by both.
const std::string kProducts = "/api/retail-manager/products";

// barcode_next is what the form fills in by itself, and barcode_last is what its "Previous" chip
// shows.
const char* kRetail =
    R"({"products":[{"id":1,"name":"Rice","sku":"10KG","stock_quantity":5,"unit_type":"bag","selling_price":500}],
  "sku_codes":[{"code":"10KG","count":1}],"owner_id":42,"barcode_supported":true,"barcode_last":"8901234500011","barcode_next":"8901234500028"})";

// The raw string needs the j delimiter because the text contains a bracket followed by a quote, in
// "Base (all sizes)", which would end a plain one. Burger's add-on points at raw material 1, which
// exists; Wrap's points at 99, which is not in the list.
const char* kRestaurant = R"j({"restaurant_mode":true,"owner_id":7,
  "raw_materials":[{"id":1,"name":"Cheese","unit_type":"Kg","stock":2.5},{"id":2,"name":"Bun","unit_type":"Pcs","stock":30}],
  "products":[{"id":10,"name":"Burger","sku":"B","stock_quantity":20,"selling_price":50,"addon_count":1,
   "addon_variants":[{"key":"base","label":"Base (all sizes)","rows":[{"raw_material_id":1,"quantity_used":0.05,"addon_price":20}]}]},
  {"id":11,"name":"Wrap","sku":"W","stock_quantity":20,"selling_price":60,
   "addon_variants":[{"key":"base","label":"Base (all sizes)","rows":[{"raw_material_id":99,"quantity_used":2,"addon_price":null}]}]}]})j";

// Burger comes in one size and Wrap in three, so the page has to gather its size chips from
// products that differ.
const char* kBulk = R"({"products":[{"id":10,"name":"Burger","sku":"PZ01","sizes":["regular"],"addons":[]},
  {"id":11,"name":"Wrap","sku":"PZ02","sizes":["small","medium","large"],"addons":["Cheese"]}],
  "materials":["Cheese","Bun"],"sizes":{"regular":"Regular","small":"Small","medium":"Medium","large":"Large"}})";

// A body that cannot be parsed becomes an empty Json, so the comparison that follows fails with
// readable text and nothing throws.
Json bodyOf(const ScriptedServer::Request& r) { return json::parse(std::string_view(r.body)).value_or(Json()); }
// Widgets built by a tap show at the next turn of the event loop.
bool tap(const QWidget* root, const QString& text)
{
    // False means that the text never appeared or could not be clicked, so callers wrap this in
    // QVERIFY.
    return waitUntil([&] { return findByText(root, text) != nullptr; }) && click(root, text);
}
}  // namespace

// The stock tab's new-product form, the add-ons dialog and the bulk add-ons
// page against a scripted back office: what they send, and that a refused
// request or a lost reply is never shown as done.
class ManagerAddonsTest : public QObject {
    Q_OBJECT
    ConsoleFixture _f;
    QPointer<StockPriceView> _view;

    // Returns when the catalogue has arrived and no load is running. The reply is scripted before
    // the view exists because the view loads by itself.
    void openWith(const char* catalogue)
    {
        _f.server->on("GET", kProducts, ScriptedServer::Reply{200, catalogue});
        _f.nav->resize(1280, 860);
        _view = new StockPriceView(ManagerApi::Session::of(nullptr));
        _f.nav->replaceAll(_view, QStringLiteral("stock"));
        QVERIFY(waitUntil([this] { return _view && _view->_hasData && !_view->_loading; }));
    }
    QString toast() const { return _f.toast(); }
    StockFormCard* card() const { return _view->formCard(); }
    QWidget* top(const char* name) const { return _f.top(name); }
    // Leaves the form filled and unsent. Callers expect a view opened with kRetail, and no price
    // per unit is typed, so that field goes out as null.
    void fillNewProduct()
    {
        card()->_setMode(StockFormCard::Mode::newProduct);
        // The mode change builds the picker a little later, so it cannot be used right away.
        QVERIFY(waitUntil([this] { return card()->unitPicker() != nullptr; }));
        // The picker reports its starting choice, a bag of 50, on its own. Waiting for it first
        // means that the pick below is what remains.
        QVERIFY(waitUntil([this] {
            return card()->unitChoice() == (UnitChoice{QStringLiteral("bag"), QStringLiteral("50")});
        }));
        // This entry stands for a bundle of 12, and that pair is what the request carries as
        // unit_type and unit_value.
        card()->unitPicker()->pick(QStringLiteral("g_peti"));
        QCOMPARE(card()->unitChoice(), (UnitChoice{QStringLiteral("bundle"), QStringLiteral("12")}));
        QTest::keyClicks(card()->nameField(), QStringLiteral("Soap Box"));
        card()->pickSku(QStringLiteral("SOAP"));
        // Field 0 is sent as stock_quantity and field 2 as selling_price.
        QTest::keyClicks(card()->newField(0), QStringLiteral("3"));
        QTest::keyClicks(card()->newField(2), QStringLiteral("240"));
    }

private Q_SLOTS:
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    void newProductIsCreated()
    {
        openWith(kRetail);
        fillNewProduct();
        QCOMPARE(card()->barcodeField()->text(), QStringLiteral("8901234500028"));  // the next code
        // The tick stands on the chip whose code is in the field at the moment.
        QCOMPARE(
            card()->barcodeChipTexts(),
            (QStringList{QStringLiteral("Previous 8901234500011"), QString::fromUtf8("Next \u2713 8901234500028")}));
        // Anything but digits is dropped, so "89 01#2" becomes "89012". As this is no longer the
        // suggested code, the note beside the field changes too.
        card()->barcodeField()->setText(QStringLiteral("89 01#2"));
        QCOMPARE(card()->barcodeField()->text(), QStringLiteral("89012"));
        QCOMPARE(card()->barcodeNoteText(), QStringLiteral("(type or scan your own, or use next)"));
        // Puts the suggested code back, and it is this code that the request must carry.
        card()->useNextBarcode();
        QCOMPARE(card()->barcodeNoteText(), QString::fromUtf8("(auto \u2014 next in sequence)"));

        _f.server->on("POST", kProducts, ScriptedServer::Reply{201, R"({"success":true,"product":{"id":77}})"});
        QVERIFY(tap(_view, QStringLiteral("Create Product")));
        QVERIFY(waitUntil([&] { return toast() == QStringLiteral("Stock & Prices updated successfully!"); }));
        ScriptedServer::Request sent;
        for (const auto& r : _f.server->requests())
            if (r.method == "POST")
                sent = r;
        // Typed numbers go out as strings and the price that was left empty as null.
        QCOMPARE(
            QString::fromStdString(json::dump(bodyOf(sent))),
            QStringLiteral(
                R"({"name":"Soap Box","sku":"SOAP","barcode":"8901234500028","unit_type":"bundle","unit_value":"12",)"
                R"("stock_quantity":"3","price_per_unit":null,"selling_price":"240","allow_loose_sale":false})"));
        // Only the length is checked here; that a repeated upload keeps its key is shown by
        // newProductRefusedOrLostIsNotDone().
        QCOMPARE(sent.header("idempotency-key").size(), size_t(36));
        // 77 is the id in the server's reply, so the row to highlight is taken from there.
        QVERIFY(waitUntil([&] { return _view->_flashId == 77; }));
        // After a success the name and price are emptied and the unit returns to its start, while
        // the SKU stays.
        QCOMPARE(card()->nameField()->text(), QString());
        QCOMPARE(card()->newField(2)->text(), QString());
        QCOMPARE(card()->skuChoice(), QStringLiteral("SOAP"));  // kept for the next product
        QCOMPARE(card()->unitChoice(), (UnitChoice{QStringLiteral("bag"), QStringLiteral("50")}));
    }

    void newProductRefusedOrLostIsNotDone()
    {
        openWith(kRetail);
        fillNewProduct();
        // Refused: the server's message, the form as typed.
        _f.server->on("POST", kProducts,
                      ScriptedServer::Reply{422, R"({"errors":{"sku":["The SKU / code is taken."]}})"});
        QVERIFY(tap(_view, QStringLiteral("Create Product")));
        // The toast shows the field error from the reply's errors object, and the form can be sent
        // again at once.
        QVERIFY(waitUntil([&] { return toast() == QStringLiteral("The SKU / code is taken."); }));
        QVERIFY(!card()->saving());
        QCOMPARE(card()->nameField()->text(), QStringLiteral("Soap Box"));
        // A reply that never comes back: not done either, and the retry is the same upload.
        _f.server->on("POST", kProducts, ScriptedServer::Reply{200, "{}", "application/json", 0, false, true});
        QVERIFY(tap(_view, QStringLiteral("Create Product")));
        QVERIFY(waitUntil([&] {
            return toast() == QStringLiteral("No internet connection. The Manager section needs to be online.");
        }));
        QCOMPARE(card()->nameField()->text(), QStringLiteral("Soap Box"));
        // A 2xx that says it failed is not a success.
        _f.server->on("POST", kProducts, ScriptedServer::Reply{200, R"({"success":false,"message":"Database busy."})"});
        // The status is 200, so this passes only if the success flag in the body is read as well.
        QVERIFY(tap(_view, QStringLiteral("Create Product")));
        QVERIFY(waitUntil([&] { return toast() == QStringLiteral("Database busy."); }));
        QCOMPARE(card()->nameField()->text(), QStringLiteral("Soap Box"));
        // The form is not touched between the three taps, so all of them are the same upload and
        // must share one key.
        std::vector<std::string> ids;
        for (const auto& r : _f.server->requests())
            if (r.method == "POST")
                ids.push_back(r.header("idempotency-key"));
        // Qt may send a request once more by itself after a closed connection:
        // every copy of the same upload carries the same client id.
        QVERIFY(ids.size() == 3 || ids.size() == 4);
        // Needed in addition to the loop below, since missing keys would all be equal to each
        // other too.
        QVERIFY(!ids[0].empty());
        for (const std::string& id : ids)
            QCOMPARE(id, ids[0]);
    }

    void newProductOnASlowServerIsSentOnce()
    {
        openWith(kRetail);
        fillNewProduct();
        _f.server->on("POST", kProducts,
                      ScriptedServer::Reply{201, R"({"success":true,"product":{"id":78}})", "application/json", 600});
        // The reply takes 600 ms, which leaves the first upload open while the second attempt is
        // made.
        QVERIFY(tap(_view, QStringLiteral("Create Product")));
        QVERIFY(card()->saving());
        // Called directly, so the guard in the form itself is tested even if the button can no
        // longer be pressed.
        card()->_submit();  // a second tap while the first is on its way
        QVERIFY(waitUntil([&] { return toast() == QStringLiteral("Stock & Prices updated successfully!"); }));
        QCOMPARE(_f.server->count("POST", kProducts), 1);
    }

    void refusedPasscodeWhileSavingAddonsLocksOut()
    {
        // The catalogue loads normally and only the save is refused, so the lockout has to start
        // from the dialog and not from the first load.
        _f.server->on("GET", kProducts, ScriptedServer::Reply{200, kRestaurant});
        _f.server->on("POST", "/api/retail-manager/products/addons",
                      ScriptedServer::Reply{403, R"({"message":"Passcode changed"})"});
        _f.nav->resize(1280, 860);
        auto* home = new QWidget;
        _f.nav->replaceAll(home, QStringLiteral("home"));
        // A whole console is pushed here, not just the stock view, because a refusal must close
        // the dialog and the console below it together.
        auto* console = new ManagerConsole(ManagerTab::stock, ManagerApi::Session::of(nullptr));
        _f.nav->push(console, QStringLiteral("manager_console"));
        // The tab's view may not exist yet. qobject_cast passes null through, so the wait simply
        // goes on.
        QVERIFY(waitUntil([&] {
            auto* v = qobject_cast<StockPriceView*>(console->viewOf(ManagerTab::stock));
            return v && v->_hasData;
        }));
        auto* view = qobject_cast<StockPriceView*>(console->viewOf(ManagerTab::stock));
        // Taken before the save, to show afterwards that a refused save does not fetch the stock
        // list again.
        const int loads = _f.server->count("GET", kProducts);
        view->_addons(10);
        QVERIFY(waitUntil([this] { return top("AddonsDialog") != nullptr; }));
        QVERIFY(tap(top("AddonsDialog"), QStringLiteral("Save add-ons")));
        QVERIFY(waitUntil([&] { return _f.nav->top() == home; }));
        QVERIFY(!ManagerApi::passcode);
        // The message is looked for on the home page, since the page that caused it is gone by
        // then.
        QCOMPARE(FloatingMessages::of(home)->currentText(), QStringLiteral("Passcode changed"));
        QCOMPARE(_f.server->count("GET", kProducts), loads);  // no reload
    }

    void newProductStopsBeforeSending()
    {
        openWith(kRetail);
        card()->_setMode(StockFormCard::Mode::newProduct);
        // A SKU may already be chosen, so it is cleared to make the second check reachable.
        card()->clearSku();
        QVERIFY(tap(_view, QStringLiteral("Create Product")));
        // Read without a wait: the check runs inside the tap, before anything is sent. The name is
        // checked ahead of the SKU, so the messages come one at a time in that order.
        QCOMPARE(toast(), QStringLiteral("Product Name is required."));
        QTest::keyClicks(card()->nameField(), QStringLiteral("Tea"));
        QVERIFY(tap(_view, QStringLiteral("Create Product")));
        QCOMPARE(toast(), QStringLiteral("Choose or add a SKU / code."));
        QCOMPARE(_f.server->count("POST", kProducts), 0);
    }

    void unitPickerOwnUnits()
    {
        _f.nav->resize(900, 800);
        QList<UnitChoice> got;
        // Every choice the picker reports is collected, so the test can check its value and also
        // that nothing was reported. The 5 comes back at the end of the key under which the units
        // are stored.
        auto* picker = new UnitPicker(false, 5, [&got](const UnitChoice& c) { got << c; });
        _f.nav->replaceAll(picker, QStringLiteral("picker"));
        // The starting choice arrives unasked, after the picker has been shown.
        QVERIFY(waitUntil([&] { return !got.isEmpty(); }));
        QCOMPARE(got.first(), (UnitChoice{QStringLiteral("bag"), QStringLiteral("50")}));
        picker->setPanelOpen(true);
        picker->findChild<QAbstractButton*>(QStringLiteral("group_mine"))->click();
        QVERIFY(
            waitUntil([&] { return findByText(picker, QString::fromUtf8("\uFF0B Create my own unit")) != nullptr; }));
        QVERIFY(tap(picker, QString::fromUtf8("\uFF0B Create my own unit")));
        // Markup in the name shows how each place treats it: the toast and the question repeat it
        // as typed, while the rich-text summary must escape it.
        picker->nameField()->setText(QStringLiteral("<b>Peti</b>"));
        // A count of zero is refused, and the form stays open so that it can be corrected.
        picker->formCountField()->setText(QStringLiteral("0"));
        QVERIFY(tap(picker, QStringLiteral("Save unit")));
        QCOMPARE(toast(), QStringLiteral("Please enter how many Kg are in one <b>Peti</b>."));
        picker->formCountField()->setText(QStringLiteral("12"));
        QVERIFY(tap(picker, QStringLiteral("Save unit")));
        // An own unit is reported as a plain bag of 12; its name stays inside the picker and is
        // not part of the choice.
        QCOMPARE(got.last(), (UnitChoice{QStringLiteral("bag"), QStringLiteral("12")}));
        // The manager's own name reaches rich text as text.
        QVERIFY(picker->summaryLabel()->text().contains(QStringLiteral("&lt;b&gt;Peti&lt;/b&gt;")));
        const int emitted = got.size();
        // Nothing is removed until the question has been confirmed.
        picker->removeMine(0);
        QVERIFY(waitUntil([this] { return top("MgrConfirm") != nullptr; }));
        QVERIFY(showsTextContaining(top("MgrConfirm"), QStringLiteral("Remove your unit \"<b>Peti</b>\"?")));
        QVERIFY(tap(top("MgrConfirm"), QStringLiteral("Remove")));
        QVERIFY(waitUntil([&] { return picker->model().myUnits.empty(); }));
        // Removing the last unit stores an empty list and does not delete the entry, so the value
        // can be read here.
        QCOMPARE(*PrefsStore::instance().getString(QStringLiteral("spm.units.mine.5")), QStringLiteral("[]"));
        QCOMPARE(got.size(), emitted);  // removing emits nothing
    }

    void addonsDialogSendsEveryRow()
    {
        openWith(kRestaurant);
        StockTable* t = _view->listCard()->table();
        // The table is addressed by product id and not by row number: 10 is Burger.
        QVERIFY(t->rowTexts(10).contains(QString::fromUtf8("\U0001F354 Add-ons")));
        // The table itself gives the area of the action, so the click lands on the spot a user
        // would hit.
        QTest::mouseClick(t, Qt::LeftButton, {}, t->actionRect(10, StockTable::Action::addons).center().toPoint());
        QVERIFY(waitUntil([this] { return top("AddonsDialog") != nullptr; }));
        QWidget* d = top("AddonsDialog");
        auto* qty = d->findChild<TextField*>(QStringLiteral("addonQty"));
        QCOMPARE(qty->text(), QStringLiteral("0.05"));
        qty->setText(QStringLiteral("500"));
        auto* unit = d->findChild<QComboBox*>(QStringLiteral("addonUnit"));
        // The amount is now read as 500 g, while the stored material is counted in Kg.
        unit->setCurrentIndex(unit->findData(QStringLiteral("g")));
        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so it is sent by hand.
        Q_EMIT unit->activated(unit->currentIndex());
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("addonPreview"))->text(),
                 QStringLiteral("= 0.5 kg deducted per sale"));
        _f.server->on("POST", "/api/retail-manager/products/addons",
                      ScriptedServer::Reply{200, R"({"success":true,"message":"Add-ons saved."})"});
        const int loads = _f.server->count("GET", kProducts);
        QVERIFY(tap(d, QStringLiteral("Save add-ons")));
        QVERIFY(waitUntil([&] { return top("AddonsDialog") == nullptr; }));
        ScriptedServer::Request save;
        for (const auto& r : _f.server->requests())
            if (r.method == "POST")
                save = r;
        // The amount is converted back to the material's own unit, 500 g to 0.5, and is sent as a
        // number, while the price goes as a string. The existing material is named by its id, so
        // new_name and unit_type stay null.
        QCOMPARE(
            QString::fromStdString(json::dump(bodyOf(save))),
            QStringLiteral(
                R"({"product_id":10,"variant":"base","addons":[{"raw_material_id":1,"new_name":null,"unit_type":null,"quantity_used":0.5,"addon_price":"20"}]})"));
        QVERIFY(waitUntil([&] { return _f.server->count("GET", kProducts) > loads; }));

        // A stored row whose item is gone shows "— Select item —" and sends its id again.
        QTest::mouseClick(t, Qt::LeftButton, {}, t->actionRect(11, StockTable::Action::addons).center().toPoint());
        QVERIFY(waitUntil([this] { return top("AddonsDialog") != nullptr; }));
        d = top("AddonsDialog");
        QCOMPARE(d->findChild<QComboBox*>(QStringLiteral("addonItem"))->currentText(),
                 QString::fromUtf8("\u2014 Select item \u2014"));
        // With no matching material there is no stock to show, and the preview falls back to the
        // word "unit".
        QVERIFY(!showsTextContaining(d, QStringLiteral("In stock")));
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("addonPreview"))->text(),
                 QStringLiteral("= 2 unit deducted per sale"));
        // Counted before the second save, because the log still holds the first one.
        const int posts = _f.server->count("POST", "/api/retail-manager/products/addons");
        QVERIFY(tap(d, QStringLiteral("Save add-ons")));
        QVERIFY(waitUntil([&] { return top("AddonsDialog") == nullptr; }));
        QCOMPARE(_f.server->count("POST", "/api/retail-manager/products/addons"), posts + 1);
        // The loop ends on the newest POST, so the first dialog's request is overwritten.
        for (const auto& r : _f.server->requests())
            if (r.method == "POST")
                save = r;
        // Saving without a change must not lose the row: the id 99 is sent back although no item
        // is shown for it, and the empty price stays null.
        QCOMPARE(QString::fromStdString(json::dump(bodyOf(save))),
                 QStringLiteral(R"({"product_id":11,"variant":"base","addons":[{"raw_material_id":99,"new_name":null,)"
                                R"("unit_type":null,"quantity_used":2.0,"addon_price":null}]})"));
    }

    void bulkPageSendsEveryRow()
    {
        openWith(kRestaurant);
        _f.server->on("GET", "/api/retail-manager/bulk-addons", ScriptedServer::Reply{200, kBulk});
        QVERIFY(tap(_view, QString::fromUtf8("\U0001F354 Bulk Add-ons")));
        QVERIFY(waitUntil([this] { return top("BulkAddonsPage") != nullptr; }));
        auto* page = static_cast<BulkAddonsPage*>(top("BulkAddonsPage"));
        QVERIFY(waitUntil([&] { return !page->loading(); }));
        QCOMPARE(page->model().chipKeys(), (QStringList{"regular", "small", "medium", "large"}));
        // Nothing is filled in or selected yet, so there is nothing to apply.
        QVERIFY(!page->applyButton()->isEnabled());
        page->setRowName(0, QStringLiteral("Extra Cheese"));
        // Sets one price for all sizes; the request then writes the 20 out for each size by
        // itself.
        page->setRowSame(0, QStringLiteral("20"));
        page->addRow();
        page->setRowName(1, QStringLiteral("Olives"));  // no price: not ready
        // Comma, blank and semicolon all separate codes, and case does not matter, so pz01 finds
        // PZ01. The unknown code is reported as typed, and the two that were found stay selected.
        page->pasteField()->setText(QStringLiteral("pz01, PZ02;pz99"));
        page->selectSkus();
        QCOMPARE(toast(), QStringLiteral("SKUs not found: pz99"));
        QVERIFY(page->applyButton()->isEnabled());
        QCOMPARE(page->applyButton()->text(), QStringLiteral("Apply to 2 product(s)"));

        _f.server->on("POST", "/api/retail-manager/bulk-addons",
                      ScriptedServer::Reply{200, R"({"success":true,"message":"Add-ons applied to 2 product(s)."})"});
        QVERIFY(tap(page, QStringLiteral("Apply to 2 product(s)")));
        QVERIFY(waitUntil([this] { return top("MgrConfirm") != nullptr; }));
        // Olives has no price and is left out of this count, yet the request below still carries
        // it, with null prices.
        QVERIFY(showsText(top("MgrConfirm"), QStringLiteral("Apply 1 add-on(s) to 2 product(s)?")));
        QVERIFY(tap(top("MgrConfirm"), QStringLiteral("Apply")));
        QVERIFY(waitUntil([&] { return toast() == QStringLiteral("Add-ons applied to 2 product(s)."); }));
        ScriptedServer::Request apply;
        for (const auto& r : _f.server->requests())
            if (r.method == "POST")
                apply = r;
        const Json body = bodyOf(apply);
        QCOMPARE(
            QString::fromStdString(json::dump(body)),
            QStringLiteral(
                R"({"product_ids":[10,11],"addons":[{"name":"Extra Cheese","prices":{"small":"20","medium":"20","large":"20"}},)"
                R"({"name":"Olives","prices":{"small":null,"medium":null,"large":null}}]})"));
        // After a success the selection is emptied and the two rows shrink to one, ready for the
        // next batch.
        QVERIFY(page->model().selected.empty());
        QCOMPARE(int(page->model().rows.size()), 1);
        const int loads = _f.server->count("GET", kProducts);
        QVERIFY(Navigator::popOnce(page));
        // Leaving the page must fetch the stock list again, since the products may have changed
        // meanwhile.
        QVERIFY(waitUntil([&] { return _f.server->count("GET", kProducts) > loads; }));
    }
};

// As the class uses Q_OBJECT in a .cpp file, the .moc include must follow it.
POS_TEST_CLASS(ManagerAddonsTest)
#include "test_manager_addons.moc"
