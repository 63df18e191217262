#include "look/theme.h"
#include "restaurant/order/pending_on_account_dialog.h"
#include "support/json_text.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

// A field filled with a faint white over the dark card stays dark behind its white text
// (a colour made from 0xAARRGGBB without its alpha painted it opaque white).
class DarkFieldFillTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pickerSearchStaysDark()
    {
        const QPalette before = QApplication::palette();
        theme::applyPalette(theme::palette(true));
        pendingaccountview::CustomerPicker picker(J(R"([{"id":1,"name":"Asha","mobile":"98450"}])"), true);
        picker.resize(picker.sizeHint());
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QLineEdit* field = picker.searchField();
        QTest::keyClicks(field, QStringLiteral("As"));
        const QImage shown = picker.grab().toImage();
        // The field's right part, clear of the typed text and its icon.
        const QPoint at = field->mapTo(&picker, QPoint(field->width() - field->height() / 2, field->height() / 2));
        const QColor fill = shown.pixelColor(at * shown.devicePixelRatio());
        QVERIFY2(qGray(fill.rgb()) < 90, qPrintable(fill.name()));
        theme::applyPalette(before);
    }
};

POS_TEST_CLASS(DarkFieldFillTest)
#include "test_dark_field_fill.moc"
