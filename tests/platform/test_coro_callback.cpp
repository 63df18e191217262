/*
 * Exercises corocallback::whileAlive, which runs a coroutine and hands its result to a callback
 * only while a context object still exists. Work coroutines suspend on a Latch, so a test can
 * build the task, delete the screen or leave it, and then fire the latch to choose what happens
 * mid-wait. Results and handled errors are counted on the screen; the remaining errors go to a
 * reporter that collects context strings. The order matters: start the task, change the screen,
 * fire, wait, then compare.
 */
#include "platform/async_wait.h"
#include "platform/coro_callback.h"
#include "support/test_runner.h"

#include <QTest>
#include <memory>
#include <stdexcept>

namespace {
// Both enums travel through the data table as int and are cast or compared back, so neither needs
// registering as a metatype.
enum Fault { NoFault, Runtime, Logic };
enum Handler { NoHandler, TypedRuntime, AnyError };

// A screen stand-in: counts what reaches it.
class Screen : public QObject {
    Q_OBJECT
public:
    int results = 0;
    int lastValue = 0;
    int errors = 0;
    void take(int v)
    {
        ++results;
        lastValue = v;
    }
};

// The work: waits for the latch, then answers or fails.
QCoro::Task<int> valueWork(QPointer<Latch> go, Fault fault)
{
    // The fault is raised only after this wait, so errors arrive through the suspended task and
    // not at the call that starts it.
    co_await qCoro(go.data(), &Latch::fired);
    if (fault == Runtime)
        throw std::runtime_error("offline");
    // logic_error and runtime_error are siblings under std::exception, so a handler for one does
    // not match the other.
    if (fault == Logic)
        throw std::logic_error("bad reply");
    co_return 7;
}

// Drops the 7 but lets an exception pass through the co_await, giving the no-value rows the same
// faults.
QCoro::Task<> voidWork(QPointer<Latch> go, Fault fault) { co_await valueWork(go, fault); }
}  // namespace

class CoroCallbackTest : public QObject {
    Q_OBJECT
    QStringList reports;

private Q_SLOTS:
    void init()
    {
        reports.clear();
        // The lambda holds this, so it must be removed before the object goes away; cleanup() does
        // that after each row.
        corocallback::setReporter([this](std::exception_ptr, const QString& context) { reports << context; });
    }
    void cleanup() { corocallback::setReporter({}); }

    void handsBackOnlyWhileTheContextLives_data()
    {
        QTest::addColumn<bool>("voidTask");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("handler");
        QTest::addColumn<bool>("destroyed");
        QTest::addColumn<bool>("resultThrows");
        QTest::addColumn<int>("results");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("reported");

        QTest::newRow("value, screen lives")
            << false << int(NoFault) << int(NoHandler) << false << false << 1 << 0 << 0;
        QTest::newRow("value, screen gone mid-wait")
            << false << int(NoFault) << int(TypedRuntime) << true << false << 0 << 0 << 0;
        QTest::newRow("no value, screen lives")
            << true << int(NoFault) << int(NoHandler) << false << false << 1 << 0 << 0;
        QTest::newRow("no value, screen gone mid-wait")
            << true << int(NoFault) << int(NoHandler) << true << false << 0 << 0 << 0;
        QTest::newRow("error of the handled type")
            << false << int(Runtime) << int(TypedRuntime) << false << false << 0 << 1 << 0;
        QTest::newRow("error of another type is reported")
            << false << int(Logic) << int(TypedRuntime) << false << false << 0 << 0 << 1;
        QTest::newRow("any error to its handler")
            << true << int(Logic) << int(AnyError) << false << false << 0 << 1 << 0;
        QTest::newRow("error without a handler is reported")
            << false << int(Runtime) << int(NoHandler) << false << false << 0 << 0 << 1;
        // A handler is supplied, but it belongs to the deleted screen, so the error goes to the
        // reporter: errors 0, reported 1.
        QTest::newRow("error after the screen went is reported")
            << false << int(Runtime) << int(AnyError) << true << false << 0 << 0 << 1;
        // onValue counts the result before it throws, hence results 1. The throw comes from the
        // callback and not the work, so onAny stays uncalled and reported is 1.
        QTest::newRow("the screen's own part fails: reported, not its error handler")
            << false << int(NoFault) << int(AnyError) << false << true << 1 << 0 << 1;
    }
    void handsBackOnlyWhileTheContextLives()
    {
        QFETCH(bool, voidTask);
        QFETCH(int, fault);
        QFETCH(int, handler);
        QFETCH(bool, destroyed);
        QFETCH(bool, resultThrows);
        QFETCH(int, results);
        QFETCH(int, errors);
        QFETCH(int, reported);

        Latch go;
        auto* screen = new Screen;
        auto seen = std::make_shared<int>(0);  // outlives the screen: counts calls made after it went
        // The callbacks copy the screen pointer, so nulling the local one later does not reach
        // them. They bump seen first, before touching the screen.
        auto onValue = [screen, seen, resultThrows](int v) {
            ++*seen;
            screen->take(v);
            if (resultThrows)
                throw std::runtime_error("paint failed");
        };
        // Passes 0 so that a void completion also counts as a result; lastValue is therefore not
        // compared for void rows.
        auto onDone = [screen, seen] {
            ++*seen;
            screen->take(0);
        };
        auto onTyped = [screen, seen](const std::runtime_error&) {
            ++*seen;
            ++screen->errors;
        };
        auto onAny = [screen, seen](std::exception_ptr) {
            ++*seen;
            ++screen->errors;
        };
        // The handler's type is fixed at compile time, so each table combination needs its own
        // call. The lambda returns the task without being a coroutine itself, so its reference
        // captures are used only during this call.
        QCoro::Task<> t = [&]() -> QCoro::Task<> {
            const Fault f = Fault(fault);
            if (voidTask) {
                if (handler == TypedRuntime)
                    return corocallback::whileAlive(screen, voidWork(&go, f), onDone, onTyped);
                if (handler == AnyError)
                    return corocallback::whileAlive(screen, voidWork(&go, f), onDone, onAny);
                return corocallback::whileAlive(screen, voidWork(&go, f), onDone);
            }
            if (handler == TypedRuntime)
                return corocallback::whileAlive(screen, valueWork(&go, f), onValue, onTyped);
            if (handler == AnyError)
                return corocallback::whileAlive(screen, valueWork(&go, f), onValue, onAny);
            return corocallback::whileAlive(screen, valueWork(&go, f), onValue);
        }();
        // Proves the work is really suspended on the latch; otherwise deleting the screen next
        // would not test a mid-wait loss.
        QVERIFY(!t.isReady());
        if (destroyed) {
            delete screen;
            screen = nullptr;
        }
        go.fire();
        QCoro::waitFor(std::move(t));  // never throws at the caller

        if (screen) {
            QCOMPARE(screen->results, results);
            QCOMPARE(screen->errors, errors);
            if (results && !voidTask)
                QCOMPARE(screen->lastValue, 7);
            delete screen;
        } else {
            // The screen's own counters are gone with it, so the shared counter shows that no
            // callback ran.
            QCOMPARE(*seen, 0);
        }
        QCOMPARE(reports.size(), reported);
        for (const QString& r : std::as_const(reports))
            QCOMPARE(r, QString::fromLatin1(corocallback::kWhileAliveContext));
    }

    // A step that answers the next step: the second part runs only if the
    // screen is still there when the second wait ends.
    void aChainOfStepsStopsWhenTheScreenGoes_data()
    {
        QTest::addColumn<bool>("goneBetween");
        QTest::newRow("screen stays") << false;
        QTest::newRow("screen gone during the second wait") << true;
    }
    void aChainOfStepsStopsWhenTheScreenGoes()
    {
        QFETCH(bool, goneBetween);
        Latch first, second;
        auto* screen = new Screen;
        auto seconds = std::make_shared<int>(0);
        // The callback returns another task, which the outer one awaits. It copies screen because
        // the local is nulled later, and takes second by reference because the latch lives until
        // the test ends.
        QCoro::Task<> t = corocallback::whileAlive(screen, valueWork(&first, NoFault), [&, screen, seconds](int v) {
            screen->take(v);
            return corocallback::whileAlive(screen, valueWork(&second, NoFault), [screen, seconds](int) {
                ++*seconds;
                screen->take(8);
            });
        });
        first.fire();
        // Runs the event loop until the first step has delivered, so the second wait has begun
        // before the screen is deleted or the second latch fires.
        QTRY_COMPARE(screen->results, 1);
        QVERIFY(!t.isReady());  // the whole chain is awaited
        if (goneBetween) {
            delete screen;
            screen = nullptr;
        }
        second.fire();
        QCoro::waitFor(std::move(t));
        QCOMPARE(*seconds, goneBetween ? 0 : 1);
        if (screen) {
            // The inner callback ignores the 7 it receives and stores 8, so 8 can only come from
            // the second step.
            QCOMPARE(screen->lastValue, 8);
            delete screen;
        }
        // A screen that disappears between steps ends the chain quietly and does not count as an
        // error.
        QVERIFY(reports.isEmpty());
    }

    // A handler of a base type gets the error itself, not a sliced copy.
    void aHandlerOfABaseTypeSeesTheWholeError()
    {
        Latch go;
        Screen screen;
        QString seen;
        QCoro::Task<> t = corocallback::whileAlive(
            &screen, valueWork(&go, Logic), [](int) {},
            [&seen](const std::exception& e) { seen = QString::fromUtf8(e.what()); });
        go.fire();
        QCoro::waitFor(std::move(t));
        // The text belongs to the thrown logic_error and is read through a std::exception
        // reference.
        QCOMPARE(seen, QStringLiteral("bad reply"));
        QVERIFY(reports.isEmpty());
    }

    // The answer may be dropped: the work runs on and the screen still gets it.
    void aDroppedAnswerStillHandsBack()
    {
        Latch go;
        Screen screen;
        // The returned task is destroyed at the end of this statement, so there is nothing to wait
        // on and the check below polls the event loop instead. A member function pointer serves as
        // the callback, called on the context object.
        corocallback::whileAlive(&screen, valueWork(&go, NoFault), &Screen::take);
        go.fire();
        QTRY_COMPARE(screen.results, 1);
        QCOMPARE(screen.lastValue, 7);
    }
};

POS_TEST_CLASS(CoroCallbackTest)
#include "test_coro_callback.moc"
