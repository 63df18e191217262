#include "look/caret_rest.h"
#include "look/text_field.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QStyleHints>
#include <QTest>
#include <memory>

// An idle till's caret stops blinking and stays shown; the next input brings the blink back.
class CaretRestTest : public QObject {
    Q_OBJECT
    int _flash = 0;

private Q_SLOTS:
    void init()
    {
        _flash = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(200);
    }
    void cleanup() { QGuiApplication::styleHints()->setCursorFlashTime(_flash); }

    void restsAndWakesOnInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("a key") << QStringLiteral("key");
        QTest::newRow("a press") << QStringLiteral("press");
    }
    void restsAndWakesOnInput()
    {
        QFETCH(QString, input);
        FieldDecoration d;
        d.cursorColor = Qt::red;  // the field draws its own caret
        TextField field(d);
        field.resize(240, field.sizeHint().height());
        field.show();
        QApplication::setActiveWindow(&field);
        field.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&field));

        QObject owner;
        auto* rest = new CaretRest(&owner, 150);
        QTRY_VERIFY(rest->resting());
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
        // At rest the caret is shown, not caught in its dark half.
        QVERIFY(field.cursorShown());

        if (input == QLatin1String("key"))
            QTest::keyClick(&field, Qt::Key_A);
        else
            QTest::mouseClick(&field, Qt::LeftButton);
        QVERIFY(!rest->resting());
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 200);
        // Quiet again, it rests again.
        QTRY_VERIFY(rest->resting());
    }

    // Gone, it leaves the platform's blink as it found it.
    void goneRestoresTheBlink()
    {
        auto rest = std::make_unique<CaretRest>(nullptr, 50);
        QTRY_VERIFY(rest->resting());
        rest.reset();
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 200);
    }
};

POS_TEST_CLASS(CaretRestTest)
#include "test_caret_rest.moc"
