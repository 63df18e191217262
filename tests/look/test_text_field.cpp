#include "look/text_field.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QFrame>
#include <QStyleHints>
#include <QTest>

namespace {
// The painted pixels of one colour (within a small tolerance) and their bounding box.
QRect pixelsOf(const QImage& img, QColor c, int* count = nullptr)
{
    QRect box;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 40) {
                box |= QRect(x, y, 1, 1);
                ++n;
            }
        }
    if (count)
        *count = n;
    return box;
}

FieldDecoration plain(QColor text, QColor cursor = {})
{
    FieldDecoration d;
    d.fill = Qt::white;
    d.textColor = text;
    d.cursorColor = cursor;
    return d;
}
}  // namespace

// The text cursor of a field: the text colour unless the decoration gives
// the cursor a colour of its own.
class TextFieldCursorTest : public QObject {
    Q_OBJECT
    int _flash = 0;

    // A focused field in a shown window, its image right after the focus.
    static QImage focusedShot(TextField& f, const QString& text)
    {
        f.setText(text);
        f.resize(240, f.sizeHint().height());
        f.show();
        QApplication::setActiveWindow(&f);
        f.setFocus();
        f.end(false);
        QCoreApplication::processEvents();
        return f.grab().toImage();
    }

private Q_SLOTS:
    void initTestCase()
    {
        _flash = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(60'000);  // no blink during a shot
    }
    void cleanupTestCase() { QGuiApplication::styleHints()->setCursorFlashTime(_flash); }

    // Without a colour of its own the field leaves the cursor to QLineEdit
    // (drawn by inverting what lies beneath: black on the white fill).
    void defaultCursorIsQLineEdits()
    {
        TextField f(plain(Qt::blue));
        QVERIFY(!f.drawsOwnCursor());
        int n = 0;
        const QRect caret = pixelsOf(focusedShot(f, QString()), Qt::black, &n);
        QVERIFY(n > 0);
        QVERIFY(caret.width() <= 2);
        // A cursor colour equal to the text colour changes nothing.
        f.setDecoration(plain(Qt::blue, Qt::blue));
        QVERIFY(!f.drawsOwnCursor());
    }

    // The own cursor stands where QLineEdit would draw it, in its colour only.
    void ownCursorColour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("after text") << QStringLiteral("abc");
    }
    void ownCursorColour()
    {
        QFETCH(QString, text);
        TextField reference(plain(Qt::blue));
        const QRect expected = pixelsOf(focusedShot(reference, text), Qt::black);
        QVERIFY(!expected.isEmpty());
        reference.hide();

        TextField f(plain(Qt::blue, Qt::red));
        QVERIFY(f.drawsOwnCursor());
        const QImage shot = focusedShot(f, text);
        QVERIFY(f.cursorShown());
        int n = 0;
        const QRect caret = pixelsOf(shot, Qt::red, &n);
        QVERIFY(n > 0);
        QVERIFY2(std::abs(caret.left() - expected.left()) <= 1 && std::abs(caret.right() - expected.right()) <= 1,
                 qPrintable(QStringLiteral("caret at %1..%2, QLineEdit's at %3..%4")
                                .arg(caret.left())
                                .arg(caret.right())
                                .arg(expected.left())
                                .arg(expected.right())));
        QVERIFY(std::abs(caret.top() - expected.top()) <= 1);
        QVERIFY(std::abs(caret.bottom() - expected.bottom()) <= 1);
        // QLineEdit's own cursor is gone.
        QVERIFY(pixelsOf(shot, Qt::black).isEmpty());
        // The text itself keeps the text colour.
        if (!text.isEmpty())
            QVERIFY(!pixelsOf(shot, Qt::blue).isEmpty());
    }

    // It blinks, shows again at once when typing, and goes with the focus.
    void ownCursorBlinksAndHides()
    {
        QGuiApplication::styleHints()->setCursorFlashTime(200);
        TextField f(plain(Qt::blue, Qt::red));
        focusedShot(f, QString());
        QVERIFY(f.cursorShown());
        QTRY_VERIFY_WITH_TIMEOUT(!f.cursorShown(), 1000);
        QVERIFY(pixelsOf(f.grab().toImage(), Qt::red).isEmpty());
        QTest::keyClick(&f, Qt::Key_A);
        QVERIFY(f.cursorShown());
        QTRY_VERIFY_WITH_TIMEOUT(!f.cursorShown(), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(f.cursorShown(), 1000);
        f.clearFocus();
        QVERIFY(!f.cursorShown());
        QVERIFY(pixelsOf(f.grab().toImage(), Qt::red).isEmpty());
        // Back to the text colour: the field's own cursor is gone.
        f.setDecoration(plain(Qt::blue));
        QVERIFY(!f.drawsOwnCursor());
        QGuiApplication::styleHints()->setCursorFlashTime(60'000);
    }
};

// A suffix text (a unit) stands after the input while the field has focus or
// text, and the input never runs under it.
class TextFieldSuffixTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void suffixShowsWithFocusOrText_data()
    {
        QTest::addColumn<bool>("focus");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("idle and empty") << false << QString() << false;
        QTest::newRow("focused") << true << QString() << true;
        QTest::newRow("with text") << false << QStringLiteral("12") << true;
    }
    void suffixShowsWithFocusOrText()
    {
        QFETCH(bool, focus);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        FieldDecoration d = plain(Qt::black);
        d.suffix = QStringLiteral("/ kg");
        d.suffixColor = QColor(255, 0, 0);
        TextField f(d);
        f.setText(text);
        f.resize(240, f.sizeHint().height());
        f.show();
        QApplication::setActiveWindow(&f);
        QCoreApplication::processEvents();
        if (focus)
            f.setFocus();
        else
            f.clearFocus();  // a lone shown field takes the focus by itself
        QCoreApplication::processEvents();
        QCOMPARE(f.hasFocus(), focus);
        int red = 0;
        const QRect box = pixelsOf(f.grab().toImage(), QColor(255, 0, 0), &red);
        QCOMPARE(red > 0, shown);
        if (shown)
            QVERIFY(box.left() >= f.width() - f.textMargins().right());
    }

    void inputStopsBeforeTheSuffix()
    {
        FieldDecoration d = plain(Qt::black);
        TextField without(d);
        d.suffix = QStringLiteral("/ pack");
        TextField with(d);
        QVERIFY(with.textMargins().right() > without.textMargins().right());
    }
};

// A field draws its outline whatever its parents' style sheets say of other widgets.
class TextFieldOutlineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outlineShowsUnderAStyledParent_data()
    {
        QTest::addColumn<QString>("parentSheet");
        QTest::newRow("no style sheet") << QString();
        QTest::newRow("a rule for the parent only")
            << QStringLiteral("QFrame#card{background:white;border:1px solid #DDDDDD;border-radius:8px;}");
    }
    void outlineShowsUnderAStyledParent()
    {
        QFETCH(QString, parentSheet);
        QFrame card;
        card.setObjectName(QStringLiteral("card"));
        card.setStyleSheet(parentSheet);
        card.resize(200, 60);
        FieldDecoration d = plain(Qt::black);
        d.border = d.focusedBorder = QColor(220, 0, 0);
        d.borderWidth = d.focusedBorderWidth = 2;
        auto* f = new TextField(d, &card);
        f->setText(QStringLiteral("165"));
        f->setGeometry(10, 10, 120, 36);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const QImage shot = card.grab().toImage();
        int red = 0;
        pixelsOf(shot, QColor(220, 0, 0), &red);
        QVERIFY2(red > 2 * 120, qPrintable(QString::number(red)));
    }

    // The outline is kept as a picture between repaints: it still follows
    // focus and a new decoration.
    void outlineFollowsFocusAndDecoration()
    {
        const QColor grey(150, 150, 150), red(220, 0, 0), blue(0, 0, 220);
        FieldDecoration d = plain(Qt::black);
        d.border = grey;
        d.focusedBorder = red;
        d.borderWidth = d.focusedBorderWidth = 2;
        QWidget window;
        window.resize(200, 60);
        auto* other = new TextField(plain(Qt::black), &window);
        other->setGeometry(10, 50, 10, 10);
        auto* f = new TextField(d, &window);
        f->setGeometry(10, 10, 120, 36);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto count = [&](QColor c) {
            int n = 0;
            pixelsOf(f->grab().toImage(), c, &n);
            return n;
        };
        other->setFocus();
        QTRY_VERIFY(!f->hasFocus());
        QVERIFY(count(grey) > 2 * 100);
        QCOMPARE(count(red), 0);
        f->setFocus();
        QTRY_VERIFY(f->hasFocus());
        QVERIFY(count(red) > 2 * 100);
        d.focusedBorder = blue;
        f->setDecoration(d);
        QVERIFY(count(blue) > 2 * 100);
        QCOMPARE(count(red), 0);
    }
};

POS_TEST_CLASS(TextFieldCursorTest)
POS_TEST_CLASS(TextFieldSuffixTest)
POS_TEST_CLASS(TextFieldOutlineTest)
#include "test_text_field.moc"
