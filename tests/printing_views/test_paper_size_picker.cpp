/*
 * Shows the paper size picker and the default-printer toggle without a surrounding dialog and
 * checks their captions, tooltips and click callbacks. The picker test runs once for the base
 * class and once for the retail subclass, both held through a base pointer so that the same checks
 * apply to either.
 */
#include "printing_views/paper_size_picker.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QTest>

class PaperSizePickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chipsReportTheirWidth_data()
    {
        QTest::addColumn<bool>("retail");
        QTest::newRow("restaurant") << false;
        QTest::newRow("retail") << true;
    }
    void chipsReportTheirWidth()
    {
        QFETCH(bool, retail);
        QList<int> taps;
        // Records widths in click order, so a lost, doubled or swapped report changes the list.
        auto onChanged = [&taps](int mm) { taps << mm; };
        std::unique_ptr<PaperSizePicker> picker;
        if (retail)
            picker = std::make_unique<RetailPaperSizePicker>(80, onChanged, true, QColor(255, 255, 255, 40));
        else
            picker = std::make_unique<PaperSizePicker>(80, onChanged, false);
        // No layout sizes a top-level widget, so the test gives it its preferred size before the
        // clicks.
        picker->resize(picker->sizeHint());
        picker->show();
        QCOMPARE(ui::texts(picker.get()), (QStringList{"58 mm", "76 mm", "80 mm", "112 mm"}));
        QCOMPARE(ui::findByText(picker.get(), "80 mm")->toolTip(),
                 QStringLiteral("Standard (default) · 48 characters per line"));
        QCOMPARE(ui::findByText(picker.get(), "58 mm")->toolTip(),
                 QStringLiteral("Small / handheld · 32 characters per line"));
        QVERIFY(ui::click(picker.get(), "58 mm"));
        QVERIFY(ui::click(picker.get(), "80 mm"));  // the selected chip reports too
        QCOMPARE(taps, (QList<int>{58, 80}));
        // Narrow: the chips wrap onto more rows.
        QVERIFY(picker->heightForWidth(90) > picker->heightForWidth(1000));
    }

    void defaultPrinterToggle()
    {
        int taps = 0;
        // The callback counts taps. One click must give exactly 1, and the caption is then changed
        // through setDefault.
        DefaultPrinterToggle toggle(false, false, [&taps] { ++taps; });
        toggle.resize(toggle.sizeHint());
        toggle.show();
        QCOMPARE(toggle.text(), QStringLiteral("SET DEFAULT"));
        QCOMPARE(toggle.toolTip(), QStringLiteral("Set as default KOT printer"));
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QCOMPARE(taps, 1);
        toggle.setDefault(true);
        QCOMPARE(toggle.text(), QStringLiteral("DEFAULT"));
        QCOMPARE(toggle.toolTip(), QStringLiteral("KOTs print here without asking — tap to remove default"));
    }
};

POS_TEST_CLASS(PaperSizePickerTest)
#include "test_paper_size_picker.moc"
