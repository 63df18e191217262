#include "look/scan_refusal.h"
#include "platform/clock.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {

// An amount field that refuses scans, the field after it, and what reached them.
struct Till {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* amount = new QLineEdit(window.get());
    QLineEdit* next = new QLineEdit(window.get());
    QStringList codes;
    QStringList edits;  // what the field's listeners heard, edit by edit

    Till()
    {
        auto* col = new QVBoxLayout(window.get());
        col->addWidget(amount);
        col->addWidget(next);
        ScanRefusal::guard(amount, ScanRefusal::Kind::Amount, [this](const QString& c) { codes << c; });
        QObject::connect(amount, &QLineEdit::textEdited, window.get(), [this](const QString& t) { edits << t; });
        window->resize(320, 200);
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    void type(const QString& keys, int gapMs)
    {
        for (const QChar c : keys) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            Clock::advance(gapMs);
        }
    }
};

}  // namespace

class ScanRefusalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Clock::reset(); }

    // The cashier has typed 25 at a person's pace; then a scanner's burst, or
    // the cashier's own keys, and the way they end.
    void burstsAndTyping_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<QString>("ending");  // "enter", "tab" or "none"
        QTest::addColumn<int>("endGapMs");
        QTest::addColumn<QString>("text");     // the amount afterwards
        QTest::addColumn<QString>("code");     // handed on
        QTest::addColumn<bool>("endReaches");  // the Enter or Tab reached the field
        QTest::addColumn<bool>("note");
        const QString ean = QStringLiteral("8901234500028");
        for (int enterMs : {0, 150, 300, 600})
            QTest::addRow("scan, Enter %d ms later", enterMs)
                << ean << 5 << "enter" << enterMs << "25" << ean << false << true;
        QTest::newRow("scan ended by Tab") << ean << 5 << "tab" << 20 << "25" << ean << false << true;
        QTest::newRow("scan with no ending") << ean << 5 << "none" << 0 << "25"
                                             << "" << false << true;
        QTest::newRow("short code, fast Enter") << "8901" << 20 << "enter" << 20 << "25"
                                                << "8901" << false << true;
        QTest::newRow("typed slowly, Enter") << "1234567" << 250 << "enter" << 250 << "251234567"
                                             << "" << true << false;
        QTest::newRow("typed fast, Enter at once") << "99999999" << 60 << "enter" << 0 << "2599999999"
                                                   << "" << true << false;
        QTest::newRow("typed fast, Tab") << "12345678" << 50 << "tab" << 50 << "2512345678"
                                         << "" << true << false;
        // Long after a refused scan, the cashier's own Enter is the cashier's.
        QTest::newRow("scan, then Enter much later") << ean << 5 << "enter" << ScanRefusal::kEndWithinMs + 500 << "25"
                                                     << "" << true << true;
    }
    void burstsAndTyping()
    {
        QFETCH(QString, keys);
        QFETCH(int, gapMs);
        QFETCH(QString, ending);
        QFETCH(int, endGapMs);
        QFETCH(QString, text);
        QFETCH(QString, code);
        QFETCH(bool, endReaches);
        QFETCH(bool, note);
        Till t;
        QVERIFY(QTest::qWaitForWindowActive(t.window.get()));
        t.amount->setFocus();
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        t.type(QStringLiteral("25"), 400);
        QSignalSpy enter(t.amount, &QLineEdit::returnPressed);
        t.type(keys, gapMs);
        Clock::advance(endGapMs - gapMs);
        if (ending == QLatin1String("enter"))
            QTest::keyClick(t.amount, Qt::Key_Return);
        else if (ending == QLatin1String("tab"))
            QTest::keyClick(t.amount, Qt::Key_Tab);
        QCOMPARE(t.amount->text(), text);
        QCOMPARE(t.codes, code.isEmpty() ? QStringList{} : QStringList{code});
        if (ending == QLatin1String("enter"))
            QCOMPARE(enter.count(), endReaches ? 1 : 0);
        if (ending == QLatin1String("tab"))
            QCOMPARE(t.next->hasFocus(), endReaches);
        QCOMPARE(ScanRefusal::shownNote(t.amount), note ? ScanRefusal::note(ScanRefusal::Kind::Amount) : QString());
        // What listens to the field last heard what it shows.
        if (!t.edits.isEmpty())
            QCOMPARE(t.edits.last(), text);
    }

    // The note covers no control: with buttons right under the field (the
    // quick amounts) and over it, it goes to the nearest place where none is;
    // with no such place in the window, over the field itself.
    void noteCoversNoControl_data()
    {
        QTest::addColumn<QStringList>("around");  // where buttons stand: "below", "above", "right", "left"
        QTest::addColumn<QString>("noteAt");      // where the note shows
        QTest::newRow("free below") << QStringList{"above"} << "below";
        QTest::newRow("chips below") << QStringList{"below"} << "above";
        QTest::newRow("chips below, button above") << QStringList{"below", "above"} << "right";
        QTest::newRow("controls all round") << QStringList{"below", "above", "right", "left"} << "below";
        QTest::newRow("no room in the window") << QStringList{"top half", "bottom half", "right", "left"} << "over";
    }
    void noteCoversNoControl()
    {
        QFETCH(QStringList, around);
        QFETCH(QString, noteAt);
        QWidget window;
        window.resize(900, 300);
        auto* field = new QLineEdit(&window);
        field->setGeometry(350, 120, 200, 40);
        const QHash<QString, QRect> sides{{QStringLiteral("below"), QRect(300, 162, 300, 60)},
                                          {QStringLiteral("above"), QRect(300, 58, 300, 60)},
                                          {QStringLiteral("right"), QRect(552, 100, 348, 80)},
                                          {QStringLiteral("left"), QRect(0, 100, 348, 80)},
                                          {QStringLiteral("top half"), QRect(0, 0, 900, 118)},
                                          {QStringLiteral("bottom half"), QRect(0, 162, 900, 138)}};
        QList<QRect> buttons;
        for (const QString& side : around) {
            auto* b = new QPushButton(QStringLiteral("₹500"), &window);
            b->setGeometry(sides.value(side));
            buttons << sides.value(side);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize size(180, 24);
        const QRect note(ScanRefusal::notePlace(field, size), size);
        for (const QRect& b : std::as_const(buttons))
            if (noteAt != QLatin1String("over"))
                QVERIFY2(!note.intersects(b), qPrintable(QTest::currentDataTag()));
        const QRect own = field->geometry();
        const QString where = note.top() > own.bottom()  ? QStringLiteral("below")
                              : note.bottom() < own.top() ? QStringLiteral("above")
                              : note.left() > own.right() ? QStringLiteral("right")
                              : note.right() < own.left() ? QStringLiteral("left")
                                                          : QStringLiteral("over");
        QCOMPARE(where, noteAt);
    }

    // A field tapped (its figure selected) gets the figure back; the next
    // key the cashier types starts anew and the note goes.
    void selectedFigureComesBackAndTypingGoesOn()
    {
        Till t;
        QVERIFY(QTest::qWaitForWindowActive(t.window.get()));
        t.amount->setText(QStringLiteral("120"));
        t.amount->setFocus();
        t.amount->selectAll();
        Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        t.type(QStringLiteral("96385074"), 5);
        QCOMPARE(t.amount->text(), QStringLiteral("120"));
        QVERIFY(!ScanRefusal::shownNote(t.amount).isEmpty());
        Clock::advance(700);
        t.amount->selectAll();
        t.type(QStringLiteral("80"), 150);
        QCOMPARE(t.amount->text(), QStringLiteral("80"));
        QVERIFY(ScanRefusal::shownNote(t.amount).isEmpty());
    }
};

POS_TEST_CLASS(ScanRefusalTest)
#include "test_scan_refusal.moc"
