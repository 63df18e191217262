/*
 * Checks how a bill is split over cash, UPI and card, first on SplitPayment alone and then through
 * the dialog. The model holds the amounts as typed text and works out balance, status and method
 * text from it when asked, so a test can change a field and query at once. The dialog tests type
 * and click, then read the SplitResult that comes with the confirmed signal or from result().
 */
#include "restaurant/model/split_payment.h"
#include "restaurant/order/modal_kit.h"
#include "restaurant/order/split_payment_dialog.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class SplitPaymentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Amounts are given as the text a cashier would type, so the rows cover reading the text as
    // well as the sums.
    void table_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("upi");
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("balanced");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("paid");
        // 300 + 199.60 = 499.60 leaves 0.40 open, which still counts as covered. The paid amount
        // stays 499.6 and is not rounded up to the bill.
        QTest::newRow("cash and UPI short by 0.40") << 500.0 << "300"
                                                    << "199.60"
                                                    << "" << true << "Fully covers the bill"
                                                    << "split:cash=300.00|upi=199.60" << 499.6;
        // The same leeway applies upwards: 0.40 too much is accepted and recorded as paid.
        QTest::newRow("cash over by 0.40") << 500.0 << "500.40"
                                           << ""
                                           << "" << true << "Fully covers the bill"
                                           << "split:cash=500.40" << 500.4;
        // 600 - 500 = 100 is beyond the leeway. The method text is still produced, so having one
        // does not mean the split is balanced.
        QTest::newRow("cash over the bill") << 500.0 << "600"
                                            << ""
                                            << "" << false << "₹100 over the bill total"
                                            << "split:cash=600.00" << 600.0;
        QTest::newRow("cash short") << 500.0 << "200"
                                    << ""
                                    << "" << false << "₹300 still remaining"
                                    << "split:cash=200.00" << 200.0;
        // Only methods with an amount appear in the text; the empty cash and UPI fields leave no
        // entry.
        QTest::newRow("card alone") << 450.0 << ""
                                    << ""
                                    << "450" << true << "Fully covers the bill"
                                    << "split:card=450.00" << 450.0;
        // With nothing to pay, empty fields already balance, and the method text is the bare
        // prefix.
        QTest::newRow("zero bill, nothing typed") << 0.0 << ""
                                                  << ""
                                                  << "" << true << "Fully covers the bill"
                                                  << "split:" << 0.0;
        // "1.2.3" is not a number and the card field holds only a space; both count as 0, so UPI's
        // 500 covers the bill alone.
        QTest::newRow("two points count as 0") << 500.0 << "1.2.3"
                                               << "500"
                                               << " " << true << "Fully covers the bill"
                                               << "split:upi=500.00" << 500.0;
    }
    void table()
    {
        QFETCH(double, total);
        QFETCH(QString, cash);
        QFETCH(QString, upi);
        QFETCH(QString, card);
        QFETCH(bool, balanced);
        QFETCH(QString, status);
        QFETCH(QString, method);
        QFETCH(double, paid);
        SplitPayment sp(total);
        sp.text[SplitPayment::Cash] = cash;
        sp.text[SplitPayment::Upi] = upi;
        sp.text[SplitPayment::Card] = card;
        QCOMPARE(sp.balanced(), balanced);
        QCOMPARE(sp.statusText(), status);
        QCOMPARE(sp.methodText(), method);
        // applyTo replaces the payment method and the paid amount; the customer and the total must
        // come through unchanged.
        const Json sale = sp.applyTo(Json{{"offline_id", "OFF-1"},
                                          {"total_amount", total},
                                          {"paid_amount", 0.0},
                                          {"payment_method", "cash"},
                                          {"customer_id", 7}});
        QCOMPARE(sale["payment_method"], Json(method.toStdString()));
        // Compared with a small margin because sums of decimal fractions are not exact in a
        // double.
        QVERIFY(qAbs(sale["paid_amount"].get<double>() - paid) < 1e-9);
        QCOMPARE(sale["customer_id"], Json(7));
        QCOMPARE(sale["total_amount"], Json(total));
    }

    void fillButtons()
    {
        // The steps build on one another: each starts from the amounts the one before left in the
        // fields.
        SplitPayment sp(500);
        sp.text[SplitPayment::Cash] = QStringLiteral("600");
        sp.fill(SplitPayment::Cash);  // lowers the field by the excess
        QCOMPARE(sp.text[SplitPayment::Cash], QStringLiteral("500"));
        sp.text[SplitPayment::Cash] = QStringLiteral("200");
        // Cash has 200, so UPI receives what is left: 500 - 200 = 300. Whole amounts are written
        // without decimals.
        sp.fill(SplitPayment::Upi);
        QCOMPARE(sp.text[SplitPayment::Upi], QStringLiteral("300"));
        QVERIFY(sp.balanced());
        sp.text[SplitPayment::Upi] = QStringLiteral("299.996");
        // An open amount this small is less than half a paisa, so there is nothing worth filling
        // in.
        QVERIFY(!sp.canFill());  // 0.004 left
        sp.text[SplitPayment::Upi] = QStringLiteral("100.5");
        sp.fill(SplitPayment::Card);
        // 500 - 200 - 100.5 = 199.5, written with two decimals because it is not whole.
        QCOMPARE(sp.text[SplitPayment::Card], QStringLiteral("199.50"));
        sp.text[SplitPayment::Card] = QStringLiteral("500");  // 300 over
        sp.fill(SplitPayment::Upi);                           // 100.5 - 300.5 is below 0: emptied
        // The three fields add up to 800.5, so taking the excess off UPI would go below zero. The
        // field becomes empty text, not "0" or a negative amount.
        QCOMPARE(sp.text[SplitPayment::Upi], QString());
    }

    void dialogFollowsEveryKeystroke()
    {
        SplitPaymentDialog d(500, false);
        d.resize(440, 500);
        auto* confirm = d.actions()->confirmButton();
        QSignalSpy confirmed(&d, &SplitPaymentDialog::confirmed);
        QTest::keyClicks(d.field(SplitPayment::Cash), QStringLiteral("6x00"));  // the letter is dropped
        QCOMPARE(d.field(SplitPayment::Cash)->text(), QStringLiteral("600"));
        QCOMPARE(d.statusLabel()->text(), QStringLiteral("₹100 over the bill total"));
        QVERIFY(!confirm->isEnabled());
        // Clicking a disabled button emits nothing, so an unbalanced split cannot be confirmed.
        confirm->click();
        QCOMPARE(confirmed.count(), 0);
        // On a field that is too high the fill button lowers it, here from 600 to 500, and that
        // brings the split into balance.
        d.fillButton(SplitPayment::Cash)->click();
        QCOMPARE(d.field(SplitPayment::Cash)->text(), QStringLiteral("500"));
        QVERIFY(confirm->isEnabled());
        // With the bill covered there is nothing left to put on UPI.
        QVERIFY(!d.fillButton(SplitPayment::Upi)->isEnabled());
        d.field(SplitPayment::Cash)->clear();
        ui::typeAsAPerson(d.field(SplitPayment::Cash), QStringLiteral("300"));
        ui::typeAsAPerson(d.field(SplitPayment::Upi), QStringLiteral("199.60"));
        QCOMPARE(d.statusLabel()->text(), QStringLiteral("Fully covers the bill"));
        confirm->click();
        QCOMPARE(confirmed.count(), 1);
        // The signal carries the result as its first argument, so the receiver need not ask the
        // dialog again.
        const auto r = confirmed.at(0).at(0).value<SplitResult>();
        QCOMPARE(r.methodText, QStringLiteral("split:cash=300.00|upi=199.60"));
        QVERIFY(qAbs(r.paid() - 499.6) < 1e-9);
    }

    void zeroBillConfirmsAnEmptySplit()
    {
        // A zero bill can be confirmed straight away, without typing an amount first.
        SplitPaymentDialog d(0, true);
        QVERIFY(d.actions()->confirmButton()->isEnabled());
        QCOMPARE(d.result().methodText, QStringLiteral("split:"));
        QCOMPARE(d.result().paid(), 0.0);
    }
};

POS_TEST_CLASS(SplitPaymentTest)

#include "test_split_payment.moc"
