#include "support/test_runner.h"
#include "tools/backoffice_process.h"
#include "tools/restaurant_till.h"
#include "tools/tool_command_line.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <set>

namespace {

using SampleJson = nlohmann::ordered_json;

double sampleAmount(const SampleJson& v)
{
    if (v.is_number())
        return v.get<double>();
    return v.is_string() ? QString::fromStdString(v.get<std::string>()).toDouble() : 0.0;
}

}  // namespace

// The stand-in's command line and its sample day: options are checked before
// anything starts, and the sample figures agree with each other.
class BackofficeSampleTest : public QObject {
    Q_OBJECT
    BackofficeProcess _backoffice;

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping here passes over the whole class, so a build without the tool does not fail.
        if (!BackofficeProcess::isBuilt())
            QSKIP("quillfern-backoffice is not built");
        QVERIFY(_backoffice.start());
    }
    void cleanupTestCase() { _backoffice.stop(); }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "usage: quillfern-backoffice";
        // A valid port ahead of -h must not start the server: help still wins and the exit code is
        // 0.
        QTest::newRow("-h after a port") << QStringList{"--port", "PORT", "-h"} << 0 << "usage: quillfern-backoffice";
        QTest::newRow("unknown option") << QStringList{"--port", "PORT", "--verbose"} << 2
                                        << "unknown option --verbose";
        QTest::newRow("a word") << QStringList{"serve"} << 2 << "unknown option serve";
        QTest::newRow("no value") << QStringList{"--port"} << 2 << "--port needs a value";
        // The value begins with digits, so a parser that stopped at the first letter would take it
        // as 80; the whole word has to be a number.
        QTest::newRow("port not a number") << QStringList{"--port", "80a"} << 2 << "--port takes a whole number";
        // The highest TCP port is 65535. Cut to 16 bits, 70000 would pass as port 4464, so the
        // range must be checked before any narrowing.
        QTest::newRow("port out of range") << QStringList{"--port", "70000"} << 2 << "--port takes a whole number";
        // The -5 has to be read as the value of --customers, not as another option, or the message
        // would name the wrong thing.
        QTest::newRow("negative count") << QStringList{"--port", "PORT", "--customers", "-5"} << 2
                                        << "--customers takes a whole number";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        // A failed QVERIFY inside the helper returns only from the helper, so nothing that relies
        // on its success may follow this call.
        checkToolCommandLine(BackofficeProcess::executable(), args, exitCode, says);
    }

    // Each bill of the sample day: its items, less the discount, and its taxes make its total
    // (rounded to a whole rupee); every biller of the day is in the salesman collections.
    void sampleDayAddsUp()
    {
        RestaurantTill till(_backoffice.port());
        QVERIFY(till.signedIn());
        const SampleJson history = till.get("/api/res/sales-history");
        const SampleJson& sales = history["data"]["sales"];
        // Without this an empty list would pass, since the loops below would check nothing.
        QVERIFY(sales.is_array() && !sales.empty());
        std::set<std::string> billers;
        for (const SampleJson& s : sales) {
            double items = 0;
            // A line without a qty counts as one piece. The price has no such fallback: operator[]
            // on a const value needs the key to be present.
            for (const SampleJson& l : s["items"])
                items += sampleAmount(l["price"]) * sampleAmount(l.value("qty", SampleJson(1)));
            const double made = items - sampleAmount(s["discount"]) + sampleAmount(s["cgst"]) +
                sampleAmount(s["sgst"]) + sampleAmount(s["igst"]);
            // Half a rupee is what rounding can move a total. Items of 200 less 20, plus 4.50 each
            // of cgst and sgst, make 189.00: a total of 189 passes and 190 fails.
            QVERIFY2(qAbs(made - sampleAmount(s["total_amount"])) <= 0.5,
                     qPrintable(QString::fromStdString(s["invoice_number"].dump()) +
                                QStringLiteral(" adds up to %1").arg(made)));
            billers.insert(s["billed_by"].get<std::string>());
        }
        std::set<std::string> listed;
        for (const SampleJson& e : history["data"]["aggregates"]["salesman_collections"])
            listed.insert(e["salesman_name"].get<std::string>());
        // Checked in one direction only: a salesman may be listed without having billed anything.
        for (const std::string& b : billers)
            QVERIFY2(listed.count(b), b.c_str());
    }

    // Times shown as received go out as the server words them, not as stored
    // ISO text: a bill's as "2026-12-17 01:15", a board order's as "01:15 AM".
    void timesAsTheServerWordsThem()
    {
        RestaurantTill till(_backoffice.port());
        QVERIFY(till.signedIn());
        // The anchors make the whole text count, so a "T" between date and time, or seconds at the
        // end, fails the match.
        const QRegularExpression billForm(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"));
        const QRegularExpression clockForm(QStringLiteral("^\\d{2}:\\d{2} (AM|PM)$"));
        const SampleJson history = till.get("/api/res/sales-history");
        QVERIFY(!history["data"]["sales"].empty());
        for (const SampleJson& bill : history["data"]["sales"]) {
            const QString at = QString::fromStdString(bill["created_at"].get<std::string>());
            QVERIFY2(billForm.match(at).hasMatch(), qPrintable(at));
        }
        const SampleJson live = till.get("/api/res/live-tables");
        int seen = 0;
        for (const char* list : {"dine_in", "special"})
            for (const SampleJson& order : live["data"][list])
                for (const char* key : {"created_at", "kot_sent_at"})
                    if (order.contains(key)) {
                        ++seen;
                        const QString at = QString::fromStdString(order[key].get<std::string>());
                        QVERIFY2(clockForm.match(at).hasMatch(), qPrintable(at));
                    }
        QVERIFY(seen > 0);
    }

    // An expense keeps the server's own time, whatever time of day the till wrote on it.
    void expenseTimeIsTheServers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("posted") << "/api/res/expense";
        QTest::newRow("uploaded from the queue") << "/api/res/sync-expenses";
    }
    void expenseTimeIsTheServers()
    {
        QFETCH(QString, path);
        RestaurantTill till(_backoffice.port());
        QVERIFY(till.signedIn());
        // The row's name is part of the id, so the two rows book different expenses in the shared
        // books and neither is taken for a repeat of the other.
        const std::string id = "EXP-time-" + QString::fromLatin1(QTest::currentDataTag()).toStdString();
        const SampleJson entry{{"offline_id", id},
                               {"amount", 40.0},
                               {"note", "Tea"},
                               {"payment_method", "cash"},
                               {"transaction_type", "expense"},
                               {"created_at_display", "5:01 AM"}};
        // The queue route takes a list, {"expenses": [entry]}, while the other takes the entry by
        // itself.
        const SampleJson body =
            path.endsWith(QLatin1String("sync-expenses")) ? SampleJson{{"expenses", {entry}}} : entry;
        QCOMPARE(till.send("POST", path.toStdString(), body).first, 200);
        const SampleJson history = till.get("/api/res/sales-history");
        int found = 0;
        for (const SampleJson& e : history["data"]["aggregates"]["expenses"]) {
            if (e["reference_no"] != SampleJson(id))
                continue;
            ++found;
            const QString at = QString::fromStdString(e["created_at"].get<std::string>());
            // The till's "5:01 AM" is no ISO date, so it would fail here if it had been kept as
            // created_at.
            QVERIFY2(QDateTime::fromString(at, Qt::ISODate).isValid(), qPrintable(at));
        }
        // Exactly one: the expense was neither lost nor booked twice.
        QCOMPARE(found, 1);
    }
};

POS_TEST_CLASS(BackofficeSampleTest)
#include "test_backoffice_sample.moc"
