// The customer sheet with 10,000 customers: time to open it, and each
// keystroke of a search until its frame is painted.
//   Run: ninja -C build bench_customer_picker && QT_QPA_PLATFORM=offscreen build/bench/bench_customer_picker
#include "look/navigator.h"
#include "look/retail_customer_picker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
void print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-50s min %8.2f  median %8.2f  max %8.2f ms (%zu)\n", what, v.front(), v[v.size() / 2], v.back(), v.size());
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Navigator::setAnimationsEnabled(false);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    Json customers = Json::array();
    static const char* names[] = {"Asha", "Bala", "Chand", "Devi", "Esha", "Farid", "Gita", "Hari", "Indu", "Jai"};
    for (int i = 0; i < n; ++i)
        customers.push_back({{"id", i + 1},
                             {"name", std::string(names[i % 10]) + " " + std::to_string(i)},
                             {"mobile", std::to_string(9800000000LL + i)},
                             {"village", i % 3 ? "Rampur" : "Kheri"},
                             {"ledger_balance", (i % 7) * 10.5 - 20}});

    Navigator nav;
    nav.resize(1280, 800);
    CustomerPickerField::Settings s;
    s.customers = customers;
    s.allowWalkIn = true;
    auto* field = new CustomerPickerField(s);
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->addWidget(field);
    lay->addStretch(1);
    nav.replaceAll(page, QStringLiteral("page"));
    nav.show();
    settle();

    std::vector<double> opens, keys;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        field->open();
        settle();
        nav.grab();
        opens.push_back(t.nsecsElapsed() / 1e6);
        QWidget* sheet = nav.top();
        auto* edit = sheet ? sheet->findChild<QLineEdit*>() : nullptr;
        if (!edit)
            return 1;
        for (const QChar c : QStringLiteral("ram12")) {
            t.restart();
            edit->insert(QString(c));
            settle();
            nav.grab();
            keys.push_back(t.nsecsElapsed() / 1e6);
        }
        for (int i = 0; i < 5; ++i) {
            t.restart();
            edit->backspace();
            settle();
            nav.grab();
            keys.push_back(t.nsecsElapsed() / 1e6);
        }
        Navigator::popOnce(edit);
        settle();
    }
    std::printf("%d customers:\n", n);
    print("open the sheet (first frame)", opens);
    print("one keystroke (filter, rows, frame)", keys);
    return 0;
}
