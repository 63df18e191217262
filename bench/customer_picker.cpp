// The customer sheet with 10,000 customers: time to open it, and each
// keystroke of a search until its frame is painted: the window's own update
// (the part that changed), and, as first measured, a grab of the whole window.
//   Run: ninja -C build bench_customer_picker && QT_QPA_PLATFORM=offscreen build/bench/bench_customer_picker
//   Keystrokes only under callgrind:
//   valgrind --tool=callgrind --instr-atstart=no build/bench/bench_customer_picker
#include "look/navigator.h"
#include "look/retail_customer_picker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <valgrind/callgrind.h>
#include <vector>

namespace {
// Needs a list that is not empty. The count at the end shows how many samples stand behind a row:
// 5 for opening, 50 for each kind of keystroke.
void print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-50s min %8.2f  median %8.2f  max %8.2f ms (%zu)\n", what, v.front(), v[v.size() / 2], v.back(),
                v.size());
}

// Several passes, because handling one event can post others that a single pass may leave waiting.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Switched off before the first page is shown, so the opening times hold the work and not the
    // length of a transition.
    Navigator::setAnimationsEnabled(false);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    Json customers = Json::array();
    static const char* names[] = {"Asha", "Bala", "Chand", "Devi", "Esha", "Farid", "Gita", "Hari", "Indu", "Jai"};
    // The values follow from i, so every run searches the same list. Customer 12 is "Chand 12" in
    // Kheri, mobile 9800000012, with a balance of 5 × 10.5 - 20 = 32.5; balances run from -20 to
    // 43, so both signs occur.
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

    std::vector<double> opens, keys, grabbed;
    // One keystroke: the edit, the filter, the rows, and the frame of what changed.
    auto frame = [&] {
        // Sends posted events directly instead of running the event loop, which keeps timers and
        // other sources out of the measured time. Layouts go first, as they decide the geometry
        // that is painted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents();
        // Comes last because the steps above can themselves ask for a repaint; this one paints the
        // window's changed part.
        QCoreApplication::sendPostedEvents(nav.window(), QEvent::UpdateRequest);
    };
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        field->open();
        settle();
        // Grabbing renders the whole window at once, so the opening time includes a full frame.
        nav.grab();
        opens.push_back(t.nsecsElapsed() / 1e6);
        QWidget* sheet = nav.top();
        auto* edit = sheet ? sheet->findChild<QLineEdit*>() : nullptr;
        // Without the search field there is nothing to type into, so the bench ends with exit code
        // 1.
        if (!edit)
            return 1;
        settle();
        // The same ten edits twice: first timed with the window's own update, then with a grab
        // added. Five characters in and five out leave the field empty, so both passes start
        // alike.
        for (int grab = 0; grab < 2; ++grab) {
            std::vector<double>& into = grab ? grabbed : keys;
            auto key = [&](const std::function<void()>& typed) {
                // These macros do nothing outside valgrind. Under callgrind, started with
                // instrumentation off, they limit the profile to the keystrokes.
                CALLGRIND_START_INSTRUMENTATION;
                t.restart();
                typed();
                frame();
                if (grab)
                    nav.grab();
                into.push_back(t.nsecsElapsed() / 1e6);
                CALLGRIND_STOP_INSTRUMENTATION;
                // Outside the measured time: work that the keystroke left behind is finished here
                // and does not fall into the next one.
                settle();
            };
            for (const QChar c : QStringLiteral("ram12"))
                key([&] { edit->insert(QString(c)); });
            // Deletes the text again one character at a time, so widening the search is measured
            // as well as narrowing it.
            for (int i = 0; i < 5; ++i)
                key([&] { edit->backspace(); });
        }
        // Closes the sheet so that the next round opens it anew from the page.
        Navigator::popOnce(edit);
        settle();
    }
    std::printf("%d customers:\n", n);
    print("open the sheet (first frame)", opens);
    print("one keystroke (filter, rows, frame of the change)", keys);
    print("one keystroke, then the whole window grabbed", grabbed);
    return 0;
}
