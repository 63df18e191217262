/*
 * Runs sample tickets through TicketKind and checks the yes/no answers and the three order-type
 * labels of each. The record goes through ofRecord, which sees the name, floor, address type and
 * payment texts; the answers that hold are gathered in one ordered list, so a row also states what
 * must not hold. The order screen's and the sale's labels are then taken from the name alone,
 * through ofTicket and ofSale, so floor and address cannot affect them. A new rule has to be added
 * to answersOf and to the rows it holds for.
 */
#include "restaurant/model/order_channels.h"
#include "restaurant/model/ticket_kind.h"
#include "support/json_text.h"
#include "support/test_runner.h"

#include <QTest>

// Every screen's worked examples side by side: one row per ticket, the
// answers that hold for it, and its three order-type labels.
class TicketKindTest : public QObject {
    Q_OBJECT
    static QStringList answersOf(const TicketKind& k)
    {
        // The result is compared as an ordered list, so the order of the calls below is a contract
        // with the rows: moving one breaks each row that names it together with one it moved past.
        QStringList out;
        const auto add = [&](bool on, const char* name) {
            if (on)
                out << QLatin1String(name);
        };
        add(k.isChannelOrder(), "channel");
        add(k.isAppOrder(), "app");
        add(k.isPaidOnline(), "paidOnline");
        add(k.pricesIncludeTax(), "taxIncluded");
        add(k.saleIncludesTax(), "saleTaxIncluded");
        // manualDP goes by how the name begins, namedDP by the word standing anywhere in it.
        // "Counter Pickup" has the second without the first; "Pickup 12" on an app floor has the
        // first without the second.
        add(k.isManualDeliveryOrPickup(), "manualDP");
        add(k.isNamedDeliveryOrPickup(), "namedDP");
        // In the rows below ticketCustomer goes with manualDP and recordCustomer with namedDP, so
        // the order screen and the board can differ on the same ticket.
        add(k.ticketNeedsCustomer(), "ticketCustomer");
        add(k.recordNeedsCustomer(), "recordCustomer");
        add(k.isSpecialTicket(), "specialTicket");
        add(k.isOpenOrderName(), "openOrder");
        add(k.isSpecialOrder(), "specialOrder");
        // Tone and alert are separate rules: "Swiggy #5" without a floor raises the alert but not
        // the tone.
        add(k.soundsNewOrderTone(), "tone");
        add(k.alertsNewOrder(), "alert");
        add(k.rebuildsAsSpecialOrder(), "rebuilt");
        return out;
    }

    // A live record of these texts; a null text leaves its key out.
    static Json rec(const QString& name, const QString& floor = QString(), const QString& addressType = QString(),
                    const QString& status = QString(), const QString& method = QString())
    {
        Json r = Json::object();
        // The test is for null, not for empty: QString() leaves the key out, while "" would be
        // stored as an empty text.
        const auto put = [&](const char* key, const QString& v) {
            if (!v.isNull())
                r[key] = json::toStd(v);
        };
        put("name", name);
        put("floor_name", floor);
        put("address_type", addressType);
        put("payment_status", status);
        put("payment_method", method);
        return r;
    }

private Q_SLOTS:
    // Qt Test calls this before each data row, so channel settings left by one row cannot change
    // how the next is judged.
    void init() { OrderChannels::resetForTest(); }

    // After the record and its answers come three labels: the board's, the order screen's and the
    // sale's. They often differ, because the board may use floor and address while the other two
    // see just the name.
    void answers_data()
    {
        QTest::addColumn<Json>("record");          // the live record
        QTest::addColumn<QStringList>("answers");  // the answers that hold, in answersOf's order
        QTest::addColumn<QString>("boardType");
        QTest::addColumn<QString>("ticketType");
        QTest::addColumn<QString>("saleType");
        // Empty parts are skipped so that "" gives an empty list; otherwise it would give a list
        // holding one empty text and no plain dine-in row could match.
        const auto on = [](const char* list) { return QString::fromLatin1(list).split(' ', Qt::SkipEmptyParts); };

        // Dine-in tables.
        QTest::newRow("T4 dine-in") << rec("T4", "Main Floor") << on("") << "T4"
                                    << "T4"
                                    << "Dine-In";
        // With no name each screen falls back differently: the board writes "Dine In" with a
        // blank, the order screen stays empty and the sale writes "Dine-In" with a hyphen.
        QTest::newRow("no name") << rec(QString(), "Main Floor") << on("") << "Dine In"
                                 << ""
                                 << "Dine-In";
        // A table named for pickup: the board asks for a customer (its name holds the
        // word), the order screen does not (its name does not begin with it).
        QTest::newRow("Counter Pickup") << rec("Counter Pickup") << on("namedDP recordCustomer") << "Pickup"
                                        << "Counter Pickup"
                                        << "Pickup";
        // Board and sale find the word inside the name and shorten the label to it; the order
        // screen wants it at the start, so it keeps the full name.
        QTest::newRow("Home Delivery 2") << rec("Home Delivery 2") << on("namedDP recordCustomer") << "Delivery"
                                         << "Home Delivery 2"
                                         << "Delivery";
        // Manual tickets of the order screen.
        QTest::newRow("Delivery #3") << rec("Delivery #3", "Delivery")
                                     << on("manualDP namedDP ticketCustomer recordCustomer specialTicket openOrder "
                                           "specialOrder tone alert rebuilt")
                                     << "Delivery"
                                     << "Delivery"
                                     << "Delivery";
        // The start of the name is compared without case and needs no "#", so a customer is asked
        // for. It is not an open order, though, and with no floor there is nothing to ring or
        // alert for.
        QTest::newRow("PICKUP-7") << rec("PICKUP-7")
                                  << on("manualDP namedDP ticketCustomer recordCustomer specialTicket") << "Pickup"
                                  << "Pickup"
                                  << "Pickup";
        // App orders: never ask for a customer, prices hold the tax.
        QTest::newRow("App Order delivery")
            << rec("Delivery 12", "App Order", "Delivery")
            << on("app taxIncluded saleTaxIncluded manualDP ticketCustomer specialTicket openOrder specialOrder tone "
                  "alert rebuilt")
            << "App Delivery"
            << "Delivery"
            << "Delivery";
        // The floor alone makes this an app order. The sale never sees the floor, and "A-9" says
        // nothing, so its label falls back to "Dine-In".
        QTest::newRow("App Pickup") << rec("A-9", "App Pickup")
                                    << on("app taxIncluded saleTaxIncluded specialOrder tone alert rebuilt")
                                    << "App Pickup"
                                    << "A-9"
                                    << "Dine-In";
        // The address type refines the board's label from "App Order" to "App Pickup"; the answers
        // stay the same as for the plain app order in the next row.
        QTest::newRow("App Order pickup address")
            << rec("A-10", "App Order", "pickup")
            << on("app taxIncluded saleTaxIncluded specialOrder tone alert rebuilt") << "App Pickup"
            << "A-10"
            << "Dine-In";
        // With no address type and a name that tells nothing, the board shows the floor's own
        // words.
        QTest::newRow("App Order plain") << rec("A-11", "App Order")
                                         << on("app taxIncluded saleTaxIncluded specialOrder tone alert rebuilt")
                                         << "App Order"
                                         << "A-11"
                                         << "Dine-In";
        // The alert trims and ignores case; the board's tone does not; a sale reads the words.
        QTest::newRow("floor ' app order '") << rec("A-12", " app order ") << on("saleTaxIncluded alert") << "A-12"
                                             << "A-12"
                                             << "Dine-In";
        // A sale's table name holding the app words.
        QTest::newRow("APP PICKUP name") << rec("APP PICKUP 4") << on("saleTaxIncluded namedDP recordCustomer")
                                         << "Pickup"
                                         << "APP PICKUP 4"
                                         << "App Pickup";
        // Channels: by floor or by name; no customer asked; prices hold the tax.
        QTest::newRow("floor zomato #12")
            << rec("Z-1", "zomato #12") << on("channel taxIncluded saleTaxIncluded specialOrder tone alert rebuilt")
            << "Zomato"
            << "Z-1"
            << "Dine-In";
        // The name is enough to be a channel order, and the labels drop the number: "Swiggy #5"
        // becomes "Swiggy". The tone is missing because there is no floor to go by.
        QTest::newRow("name Swiggy #5") << rec("Swiggy #5")
                                        << on("channel taxIncluded saleTaxIncluded specialTicket openOrder "
                                              "specialOrder alert rebuilt")
                                        << "Swiggy"
                                        << "Swiggy"
                                        << "Swiggy";
        // The channel wins over the floor: a Delivery floor adds the tone but brings neither a
        // delivery label nor a question for a customer. Lower case still counts as an open order
        // here, unlike a lower-case "delivery".
        QTest::newRow("Swiggy delivery name") << rec("swiggy #9", "Delivery")
                                              << on("channel taxIncluded saleTaxIncluded specialTicket openOrder "
                                                    "specialOrder tone alert rebuilt")
                                              << "Swiggy"
                                              << "Swiggy"
                                              << "Swiggy";
        // The rail's open orders compare the capitals exactly.
        QTest::newRow("delivery #4 lower")
            << rec("delivery #4") << on("manualDP namedDP ticketCustomer recordCustomer specialTicket") << "Delivery"
            << "Delivery"
            << "Delivery";
        // The offline board rebuilds a name with "_" as a special order.
        QTest::newRow("web_12") << rec("web_12") << on("rebuilt") << "web_12"
                                << "web_12"
                                << "Dine-In";
        // A word and a number that match no rule leave the ticket an ordinary table: no answers,
        // and the name as its label.
        QTest::newRow("Hold 3") << rec("Hold 3") << on("") << "Hold 3"
                                << "Hold 3"
                                << "Dine-In";
        // The board's label reads the address type in any case, the name for delivery.
        QTest::newRow("App Order PICKUP address")
            << rec("A-13", "App Order", "PICKUP")
            << on("app taxIncluded saleTaxIncluded specialOrder tone alert rebuilt") << "App Pickup"
            << "A-13"
            << "Dine-In";
        // Same split as for "Counter Pickup", now with the other word: the record asks for a
        // customer, the order screen does not.
        QTest::newRow("My delivery") << rec("My delivery") << on("namedDP recordCustomer") << "Delivery"
                                     << "My delivery"
                                     << "Delivery";
        // The floor brings the tone, the alert and the board's label, but no question for a
        // customer, since that goes by the name and "P" does not hold the word.
        QTest::newRow("Pickup floor") << rec("P", "Pickup") << on("specialOrder tone alert rebuilt") << "Pickup"
                                      << "P"
                                      << "Dine-In";
        // Checkout examples: which tickets ask for a customer and hold their tax.
        QTest::newRow("pickup 2") << rec("pickup 2")
                                  << on("manualDP namedDP ticketCustomer recordCustomer specialTicket") << "Pickup"
                                  << "Pickup"
                                  << "Pickup";
        // A hyphen in a table's name has no effect; it is the underscore that makes "web_12"
        // rebuilt.
        QTest::newRow("T-4 Main Floor") << rec("T-4", "Main Floor") << on("") << "T-4"
                                        << "T-4"
                                        << "Dine-In";
        // Although the name holds "Delivery", the app floor keeps namedDP and recordCustomer off.
        // The sale's label is "Delivery" without the app word, whereas "app pickup 3" gives "App
        // Pickup".
        QTest::newRow("App Delivery 9") << rec("App Delivery 9", "App Order")
                                        << on("app taxIncluded saleTaxIncluded specialOrder tone alert rebuilt")
                                        << "App Delivery"
                                        << "App Delivery 9"
                                        << "Delivery";
        // App floor and manual name together: the name's start adds manualDP, ticketCustomer and
        // the open-order answers to those of an app order, and decides two of the three labels.
        QTest::newRow("Pickup 12 App Pickup")
            << rec("Pickup 12", "App Pickup")
            << on("app taxIncluded saleTaxIncluded manualDP ticketCustomer specialTicket openOrder specialOrder tone "
                  "alert rebuilt")
            << "App Pickup"
            << "Pickup"
            << "Pickup";
        // The sale drops the number from the name, and the order screen keeps it: "App Order"
        // against "App Order #15".
        QTest::newRow("App Order #15") << rec("App Order #15", "App Order")
                                       << on("app taxIncluded saleTaxIncluded specialOrder tone alert rebuilt")
                                       << "App Order"
                                       << "App Order #15"
                                       << "App Order";
        // The words are matched without case, but the labels come out in fixed capitals, "App
        // Pickup", while the order screen repeats the name as typed.
        QTest::newRow("app pickup 3") << rec("app pickup 3", "App Pickup")
                                      << on("app taxIncluded saleTaxIncluded specialOrder tone alert rebuilt")
                                      << "App Pickup"
                                      << "app pickup 3"
                                      << "App Pickup";
        // The channel's name is enough as a floor; the number in "zomato #12" is not needed.
        QTest::newRow("Z-1 Zomato floor")
            << rec("Z-1", "Zomato") << on("channel taxIncluded saleTaxIncluded specialOrder tone alert rebuilt")
            << "Zomato"
            << "Z-1"
            << "Dine-In";
        // Paid online.
        QTest::newRow("method UPI") << rec("D1", "Delivery", QString(), QString(), "UPI")
                                    << on("paidOnline specialOrder tone alert rebuilt") << "Delivery"
                                    << "D1"
                                    << "Dine-In";
        // Neither a pending status nor cash counts as paid online. The other answers come from the
        // floor and equal those of the UPI row.
        QTest::newRow("pending cash") << rec("D2", "Delivery", QString(), "pending", "cash")
                                      << on("specialOrder tone alert rebuilt") << "Delivery"
                                      << "D2"
                                      << "Dine-In";
        // The status is enough by itself; no method is given here, just as the UPI row gives no
        // status.
        QTest::newRow("status Completed") << rec("D3", "Pickup", QString(), "Completed")
                                          << on("paidOnline specialOrder tone alert rebuilt") << "Pickup"
                                          << "D3"
                                          << "Dine-In";
        // Payment is judged apart from the kind of ticket: a table without any floor has this one
        // answer and no other.
        QTest::newRow("method razorpay") << rec("T9", QString(), QString(), QString(), "Razorpay") << on("paidOnline")
                                         << "T9"
                                         << "T9"
                                         << "Dine-In";
    }

    // A failed QCOMPARE leaves the function, so a row whose answers differ reports nothing about
    // its labels until the answers are right.
    void answers()
    {
        QFETCH(Json, record);
        QFETCH(QStringList, answers);
        QFETCH(QString, boardType);
        QFETCH(QString, ticketType);
        QFETCH(QString, saleType);
        const TicketKind k = TicketKind::ofRecord(record);
        QCOMPARE(answersOf(k), answers);
        QCOMPARE(k.boardOrderType(), boardType);
        // The order screen and the history know the ticket by its name only.
        QCOMPARE(TicketKind::ofTicket(k.name()).ticketOrderType(), ticketType);
        // The second argument stays null, so the label rests on the name alone, as for "A-9"
        // above, which becomes "Dine-In" despite its app floor.
        QCOMPARE(TicketKind::ofSale(k.name(), QString()).saleOrderType(), saleType);
    }
};

POS_TEST_CLASS(TicketKindTest)
#include "test_ticket_kind.moc"
