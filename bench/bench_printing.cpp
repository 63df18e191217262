// Printing costs: building the receipt PDF of a 100-line sale on the 80 mm
// roll, and sending a slip (ESC/POS over raw TCP) to a printer listening on
// 127.0.0.1 (a listener inside this program that keeps the bytes).
// Run: ninja -C build bench_bench_printing && build/bench/bench_bench_printing
#include "platform/pdf_bytes.h"
#include "printing/printer_paper.h"
#include "printing/retail_printing.h"
#include "retail/home/retail_receipt.h"
#include "session/business_info.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>

namespace {

// The sale that is printed in each timed build. It holds nothing random and no current time, so
// runs can be compared with each other.
Json hundredLineSale()
{
    Json items = Json::array();
    for (int i = 0; i < 100; ++i) {
        Json line = Json::object();
        line["name"] = "Item number " + std::to_string(i + 1) + " with a longer name";
        // The unit goes round in threes and the mode in twos, so six different kinds of line
        // occur. For example i = 4 is a bottle, loose, with quantity 2.75 and price 44.5.
        line["unit_type"] = i % 3 == 0 ? "bag" : i % 3 == 1 ? "bottle" : "piece";
        line["unit_weight"] = 25;
        line["unit_mode"] = i % 2 == 0 ? "loose" : "unit";
        line["price"] = 40.5 + i;
        line["quantity"] = i % 2 == 0 ? 2.75 : 3;
        items.push_back(line);
    }
    Json sale = Json::object();
    sale["invoice_number"] = "INV-1700000000-123";
    sale["created_at"] = "2025-03-07T14:05:00";
    // The amounts are set by hand and not added up from the lines; a change to the lines leaves
    // them as they are.
    sale["total_amount"] = 12345.5;
    sale["paid_amount"] = 12000;
    sale["discount"] = 45.5;
    sale["payment_method"] = "upi";
    sale["customer"] = {{"name", "Ravi Kumar"}, {"mobile", "9876543210"}, {"village", "Hosur"}};
    sale["items"] = items;
    return sale;
}

// Forty lines of equal length: the width of 2 in arg() pads the numbers below 10 with a space.
QString slipText()
{
    QString s;
    for (int i = 0; i < 40; ++i)
        s += QStringLiteral("Item %1            2 x 40.00     80.00\n").arg(i, 2);
    return s;
}

// Sorts its own copy. For an even count it takes the upper of the two middle values, so 20 times
// give the 11th smallest, not an average.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to happen before QApplication is made, which picks the platform as it is constructed. A
    // value that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const BusinessInfo shop("Green Valley Agro", "12 Market Road, Hosur", "9845012345", "29ABCDE1234F1Z5");
    const Json sale = hundredLineSale();
    const PaperSize paper = PrinterPaper::of(80);

    // Warm up fonts and caches once.
    const QByteArray first = RetailReceipt::buildPdf(sale, paper, shop);
    // The build above stays out of these times; its result is used only for the page count and
    // size printed below.
    QList<double> pdfMs;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        const QByteArray pdf = RetailReceipt::buildPdf(sale, paper, shop);
        // The time is taken before the result is checked. An empty PDF ends the bench with exit
        // code 1, so no figures are printed for builds that made nothing.
        pdfMs << t.nsecsElapsed() / 1e6;
        if (pdf.isEmpty())
            return 1;
    }
    std::printf("receipt PDF, 100 lines, 80 mm: median %.1f ms (min %.1f, max %.1f), %d pages, %lld bytes\n",
                median(pdfMs), *std::min_element(pdfMs.begin(), pdfMs.end()),
                *std::max_element(pdfMs.begin(), pdfMs.end()), pdfbytes::pageCount(first), qint64(first.size()));

    // A printer on 127.0.0.1 that reads everything it is sent.
    QTcpServer printer;
    // Port 0 lets the system choose a free port, which is read back below for the address the
    // slips are sent to.
    if (!printer.listen(QHostAddress::LocalHost, 0))
        return 1;
    qint64 received = 0;
    QObject::connect(&printer, &QTcpServer::newConnection, &printer, [&] {
        // The loop takes all connections waiting at this moment, not just one per signal.
        while (QTcpSocket* s = printer.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &received] { received += s->readAll().size(); });
            // Without this the closed sockets would pile up as children of the server until the
            // program ends.
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    const QString port = QString::number(printer.serverPort());
    const QString slip = slipText();
    QList<double> sendMs;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        // waitFor() runs the event loop until the send is done. The listener lives in this same
        // thread and needs that loop to accept and read, so its share of the work is part of the
        // time.
        const auto error = QCoro::waitFor(RetailPrinting::printTextOnIp(QStringLiteral("127.0.0.1"), port, slip));
        sendMs << t.nsecsElapsed() / 1e6;
        // A returned text means the send failed; the bench stops there instead of mixing failed
        // sends into the median.
        if (error) {
            std::printf("send failed: %s\n", qPrintable(*error));
            return 1;
        }
    }
    std::printf("slip to a local printer (%lld bytes each): median %.2f ms (min %.2f, max %.2f)\n",
                qint64(slip.toUtf8().size() + 6), median(sendMs), *std::min_element(sendMs.begin(), sendMs.end()),
                *std::max_element(sendMs.begin(), sendMs.end()));
    return 0;
}
