/*
 * Tests two parts of the retail screens: the texts made from a customer's JSON and the marquee
 * that scrolls text wider than its box. The customer tests send each JSON value through four
 * functions and compare the name, mobile, place and combined line. The marquee tests compare box
 * width with text width, then check the timing of a pass, when it rests and when it starts anew.
 * Under the test harness a marquee stays still, so tests that need movement first create a
 * MovingScope.
 */
#include "core/test_harness.h"
#include "look/metrics.h"
#include "look/retail_customer_text.h"
#include "look/retail_marquee.h"
#include "support/json_text.h"
#include "support/test_runner.h"

#include <QHBoxLayout>
#include <QTest>
#include <cmath>

namespace {

// Turns the test harness off for one test (the marquee then really moves).
struct MovingScope {
    // The destructor switches the harness on without looking at its earlier state, so scopes must
    // not be nested. Declare the scope before the widget: locals are destroyed in reverse order,
    // and the marquee is then gone before the harness returns.
    MovingScope() { TestHarness::setActive(false); }
    ~MovingScope() { TestHarness::setActive(true); }
};
}  // namespace

// Customer names and sub-lines of the retail screens.
class RetailCustomerTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("village");
        QTest::addColumn<QString>("subline");
        // Each part is trimmed, and the address is preferred to the village. Mobile and place are
        // joined by a middle dot with two spaces on either side.
        QTest::newRow("full") << R"({"name":" Asha ","mobile":" 98765 ","address":" Main road ","village":"Old"})"
                              << "Asha"
                              << "98765"
                              << "Main road"
                              << "98765  ·  Main road";
        // A mobile that is present but empty still wins over phone. Only a missing or null mobile
        // falls back.
        QTest::newRow("blank mobile does not fall back") << R"({"mobile":"","phone":12345})"
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "";
        // The phone is a JSON number too large for 32 bits, and it must come out with all its
        // digits.
        QTest::newRow("missing mobile falls back") << R"({"phone":9876543210,"village":"Kora"})"
                                                   << ""
                                                   << "9876543210"
                                                   << "Kora"
                                                   << "9876543210  ·  Kora";
        QTest::newRow("null falls back") << R"({"mobile":null,"phone":"777","address":null,"village":" V "})"
                                         << ""
                                         << "777"
                                         << "V"
                                         << "777  ·  V";
        // With only one part there is no separator in the line.
        QTest::newRow("only a village") << R"({"name":"B","village":"Kora"})"
                                        << "B"
                                        << ""
                                        << "Kora"
                                        << "Kora";
        QTest::newRow("null name") << R"({"name":null})"
                                   << ""
                                   << ""
                                   << ""
                                   << "";
        // This row and the two after it are valid JSON but not objects. They must give empty
        // texts, even the list that has a customer inside.
        QTest::newRow("nothing") << "null"
                                 << ""
                                 << ""
                                 << ""
                                 << "";
        QTest::newRow("a string") << R"("Asha")"
                                  << ""
                                  << ""
                                  << ""
                                  << "";
        QTest::newRow("a list") << R"([{"name":"Asha"}])"
                                << ""
                                << ""
                                << ""
                                << "";
    }
    void texts()
    {
        QFETCH(QString, customer);
        QFETCH(QString, name);
        QFETCH(QString, mobile);
        QFETCH(QString, village);
        QFETCH(QString, subline);
        // The column holds JSON text, so numbers, nulls and lists reach the functions with their
        // own types.
        const Json c = J(qPrintable(customer));
        QCOMPARE(retailCustomerName(c), name);
        QCOMPARE(retailCustomerMobile(c), mobile);
        QCOMPARE(retailCustomerVillage(c), village);
        QCOMPARE(retailCustomerSubline(c), subline);
    }
};

// The one-line text that scrolls when it does not fit.
class RetailMarqueeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitsOrScrolls_data()
    {
        QTest::addColumn<int>("extra");  // box width minus the text's width, rounded up
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("as wide as the text") << 0 << false;
        QTest::newRow("wider box") << 40 << false;
        QTest::newRow("one pixel short") << -1 << true;
    }
    void fitsOrScrolls()
    {
        QFETCH(int, extra);
        QFETCH(bool, scrolls);
        RetailMarquee m(QStringLiteral("Basmati rice 5 kg premium"));
        // The text width can be a fraction, and rounding up gives the smallest whole width that
        // holds it. For a width of 180.4 the box is 181 and the text fits; with extra at -1 it is
        // 180 and the text overflows.
        m.resize(int(std::ceil(m.naturalSize().width())) + extra, 20);
        m.show();
        QCOMPARE(m.isScrolling(), scrolls);
        // Under the harness the overflowing text is laid out but never moves.
        QVERIFY(!m.isMoving());
        QCOMPARE(m.scrollDistance(), 0.0);
    }

    void emptyTextIsPlain()
    {
        // The braces matter: with round brackets this line would declare a function instead of a
        // marquee.
        RetailMarquee m{QString()};
        m.resize(10, 20);
        QVERIFY(!m.isScrolling());
        QCOMPARE(m.sizeHint().width(), 0);
    }

    // Checks the plan of one pass: a rest of 1400 ms at the start, then an even movement over the
    // whole distance.
    void passTiming()
    {
        MovingScope moving;
        RetailMarquee m(QStringLiteral("A long product name that will not fit"));
        m.resize(40, 20);
        m.show();
        QVERIFY(m.isMoving());
        // A pass moves the text by its own width plus the gap; the width of the box has no part in
        // it.
        const double D = m.naturalSize().width() + look::dp(RetailMarquee::kGap);
        QCOMPARE(m.scrollDistance(), D);
        // The speed is look::dp(38) per second, with the rest added after rounding. If D were 380
        // and dp(38) were 38, moving would take 10000 ms and the whole pass 11400 ms.
        const int P = int(std::lround(D / look::dp(38) * 1000)) + 1400;
        QCOMPARE(m.passMs(), P);
        // The share of the pass spent resting. In the same example it is 1400 / 11400, about 0.12,
        // and offsetAt stays at 0 until then.
        const double p = 1400.0 / P;
        QCOMPARE(m.offsetAt(0.0), 0.0);
        QCOMPARE(m.offsetAt(p * 0.99), 0.0);
        QVERIFY(std::fabs(m.offsetAt(1.0) - D) < 1e-9);
        // Halfway through the moving part the text has gone half the distance. The small tolerance
        // allows for floating-point rounding.
        QVERIFY(std::fabs(m.offsetAt(p + (1 - p) / 2) - D / 2) < 1e-9);
    }

    // Nothing on screen, nothing moves: hidden or scrolled out of view, the
    // pass rests, and goes on when the marquee is painted again.
    void restsWhileNotOnScreen()
    {
        MovingScope moving;
        QWidget window;
        window.resize(200, 100);
        // The window owns the marquee and deletes it, so the test must not.
        auto* m = new RetailMarquee(QStringLiteral("A long product name that will not fit"), &window);
        m->setGeometry(0, 0, 40, 20);
        window.show();
        QVERIFY(m->isMoving());
        m->hide();
        QVERIFY(!m->isMoving());
        m->show();
        // repaint paints at once, without waiting for the event loop, so the pass is running again
        // by the next check.
        m->repaint();
        QVERIFY(m->isMoving());
        // Moved out of its parent's bounds: the next frame finds nothing to show.
        m->move(500, 500);
        // Hiding stops the pass straight away, but here it stops only when a frame finds nothing
        // visible, so the test has to let events run.
        QVERIFY(QTest::qWaitFor([&] { return !m->isMoving(); }, 2000));
        m->move(0, 0);
        m->repaint();
        QVERIFY(m->isMoving());
    }

    void restartsOnlyForANewDistance()
    {
        MovingScope moving;
        RetailMarquee m(QStringLiteral("A long product name that will not fit"));
        m.resize(60, 20);
        m.show();
        QCOMPARE(m.animationsStarted(), 1);
        // The distance depends on the text and the gap, not on the box. Changing between widths
        // that both overflow must therefore leave the running pass alone, or the text would jump
        // back while a window is being resized.
        m.resize(30, 20);  // narrower, still overflowing
        m.resize(90, 20);  // wider, still overflowing
        QCOMPARE(m.animationsStarted(), 1);
        // A new text has a new width and so a new distance, which does start a second pass.
        m.setText(QStringLiteral("Another, even longer product name that will not fit"));
        QCOMPARE(m.animationsStarted(), 2);
        m.setText(QStringLiteral("Rice"));  // fits: still again
        QVERIFY(!m.isScrolling());
        QVERIFY(!m.isMoving());
        QCOMPARE(m.scrollDistance(), 0.0);
    }

    // A layout must be able to make the marquee narrower than its size hint. If the hint acted as
    // a minimum width, the text would never need to scroll in a narrow box.
    void layoutGivesItLessThanItAsks()
    {
        QWidget box;
        auto* row = new QHBoxLayout(&box);
        auto* m = new RetailMarquee(QStringLiteral("A long product name that will not fit in a narrow box"), &box);
        row->addWidget(m);
        box.resize(80, 30);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(m->isScrolling());
        box.resize(2000, 30);
        // Polls instead of checking once, so the new width may take a few turns of the event loop
        // to arrive.
        QTRY_VERIFY(!m->isScrolling());
    }
};

POS_TEST_CLASS(RetailCustomerTextTest)
POS_TEST_CLASS(RetailMarqueeTest)
#include "test_retail_text.moc"
