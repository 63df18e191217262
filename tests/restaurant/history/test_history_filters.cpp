/*
 * Checks which bills of a day a user may see, how biller, type and search text narrow them, and
 * what the type counts and the biller list make of the same day. The cases start from one fixed
 * set of four bills, built anew for each run, so changing a bill shifts the results of several
 * tests. The filter functions give back positions, which are turned into invoice numbers before a
 * listing is compared.
 */
#include "restaurant/history/model/history_filters.h"
#include "support/json_text.h"
#include "support/test_runner.h"

#include <QTest>

using namespace history;

namespace {

// Bills of one day: invoice, biller, type and total as the server sends them.
HistoryDay sampleDay()
{
    HistoryDay d;
    // Each bill tests an edge: " ravi " has blanks and small letters, "Ravi K" only begins like
    // the user's name, INV-3 is voided, and INV-4 alone has "Delivery" in its table name as well
    // as its type.
    for (const char* s : {
             R"({"id":1,"invoice_number":"INV-1","billed_by":" ravi ","order_type":"Dine-In","total_amount":450.0,
                 "customer_mobile":"9876543210","items":[{"name":"Paneer Tikka"}]})",
             R"({"id":2,"invoice_number":"INV-2","billed_by":"Ravi K","order_type":"Delivery","total_amount":300})",
             R"({"id":3,"invoice_number":"INV-3","billed_by":"Meena","order_type":"Delivery","total_amount":200,
                 "is_voided":true})",
             R"({"id":4,"invoice_number":"INV-4","billed_by":"Meena","order_type":"Delivery","total_amount":120,
                 "table_name":"Delivery #2"})",
         })
        d.sales.push_back(ResSaleRecord::fromJson(J(s)));
    d.salesmanNames = {QStringLiteral("Asha"), QStringLiteral("Meena")};
    d.reindex();
    return d;
}

// The order of the rows is kept, so the tests check it too; no rows give an empty text.
QString invoices(const HistoryDay& d, const QList<int>& rows)
{
    QStringList out;
    for (int i : rows)
        out << d.sales[i].invoice;
    return out.join(QLatin1Char(','));
}
}  // namespace

class HistoryFiltersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listed_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("biller");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("listed");
        // The user's name must match as a whole: " ravi " equals "Ravi" once blanks and case are
        // ignored, "Ravi K" does not.
        QTest::newRow("own bills, blanks and case ignored") << "Ravi" << false << "All"
                                                            << "All"
                                                            << ""
                                                            << "INV-1";
        QTest::newRow("lock open, everyone") << "Ravi" << true << "All"
                                             << "All"
                                             << ""
                                             << "INV-1,INV-2,INV-3,INV-4";
        QTest::newRow("lock open, one biller") << "Ravi" << true << "Meena"
                                               << "All"
                                               << ""
                                               << "INV-3,INV-4";
        QTest::newRow("voided still listed") << "Ravi" << true << "All"
                                             << "Delivery"
                                             << ""
                                             << "INV-2,INV-3,INV-4";
        // All three Delivery bills pass the type, but only INV-4 holds "delivery #", in its table
        // name "Delivery #2".
        QTest::newRow("type kept while searching") << "Ravi" << true << "All"
                                                   << "Delivery"
                                                   << "delivery #"
                                                   << "INV-4";
        QTest::newRow("amount as held") << "Ravi" << false << "All"
                                        << "All"
                                        << "450"
                                        << "INV-1";
        QTest::newRow("amount with its decimal") << "Ravi" << false << "All"
                                                 << "All"
                                                 << "450.0"
                                                 << "INV-1";
        // The search compares text, not value: the bill's 450.0 is found by "450" and "450.0", but
        // not by "450.00".
        QTest::newRow("amount with two decimals") << "Ravi" << false << "All"
                                                  << "All"
                                                  << "450.00"
                                                  << "";
        QTest::newRow("last digits of the mobile") << "Ravi" << false << "All"
                                                   << "All"
                                                   << "3210"
                                                   << "INV-1";
        // INV-1 does hold "Paneer Tikka" among its items, so the empty result shows that item
        // names stay out of the search.
        QTest::newRow("products are not searched") << "Ravi" << true << "All"
                                                   << "All"
                                                   << "paneer"
                                                   << "";
        QTest::newRow("search any case") << "Ravi" << true << "All"
                                         << "All"
                                         << "MEENA"
                                         << "INV-3,INV-4";
        // An empty user name must not act as "everyone": each sample bill has a biller, so with
        // the lock closed nothing is listed.
        QTest::newRow("nameless user sees nameless bills") << "" << false << "All"
                                                           << "All"
                                                           << ""
                                                           << "";
    }
    void listed()
    {
        QFETCH(QString, user);
        QFETCH(bool, unlocked);
        QFETCH(QString, biller);
        QFETCH(QString, type);
        QFETCH(QString, search);
        QFETCH(QString, listed);
        const HistoryDay d = sampleDay();
        const HistoryFilter f{type, search, BillerView(user, biller, unlocked)};
        QCOMPARE(invoices(d, applyFilter(d.sales, f)), listed);
    }

    // The chips count the bills the user may see; a voided bill counts on "All" only.
    void chipCounts()
    {
        const HistoryDay d = sampleDay();
        const BillerView everyone(QStringLiteral("Ravi"), kAll, true);
        const QList<int> visible = visibleSales(d.sales, everyone);
        QCOMPARE(visible.size(), 4);
        // Three bills are of type Delivery; INV-3 is voided, which leaves 3 - 1 = 2.
        QCOMPARE(countForType(d.sales, visible, QStringLiteral("Delivery")), 2);
        QCOMPARE(countForType(d.sales, visible, QStringLiteral("Dine-In")), 1);
        const BillerView own(QStringLiteral("RAVI"), kAll, false);
        QCOMPARE(visibleSales(d.sales, own).size(), 1);
    }

    // Billers of the day and salesmen known only from the collections, by character codes.
    void billerList()
    {
        HistoryDay d = sampleDay();
        // Added after sampleDay() has called reindex(), and still expected in the list. Its small
        // first letter makes it a name of its own beside "Meena".
        d.sales.push_back(ResSaleRecord::fromJson(J(R"({"id":5,"billed_by":"meena"})")));
        // Sorted by code: blank (32), A (65), M (77), R (82), m (109). " ravi " keeps its blanks,
        // and "Meena" shows once though two bills and salesmanNames hold it.
        QCOMPARE(billerNames(d),
                 (QStringList{QStringLiteral(" ravi "), QStringLiteral("Asha"), QStringLiteral("Meena"),
                              QStringLiteral("Ravi K"), QStringLiteral("meena")}));
    }
};

POS_TEST_CLASS(HistoryFiltersTest)
#include "test_history_filters.moc"
