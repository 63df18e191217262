#include "look/lazy_rows.h"
#include "support/test_runner.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

class LazyRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only the rows in reach of the viewport exist, and scrolling makes the next ones.
    void makesOnlyRowsInReach()
    {
        QScrollArea area;
        area.resize(300, 200);
        auto* rows = new LazyRows;
        rows->setRows(10000, 20, [](int i, QWidget* parent) { return new QLabel(QString::number(i), parent); });
        area.setWidget(rows);
        area.setWidgetResizable(true);
        area.show();
        QCoreApplication::processEvents();
        QVERIFY(rows->rows().size() < 60);
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QList<QWidget*> live = rows->rows();
        QVERIFY(live.size() < 60);
        QCOMPARE(static_cast<QLabel*>(live.back())->text(), QStringLiteral("9999"));
    }

    // Taken out of its scroll area, the list keeps working instead of mapping
    // from a viewport that is no longer its ancestor.
    void survivesLeavingItsScrollArea()
    {
        QScrollArea area;
        area.resize(300, 200);
        auto* rows = new LazyRows;
        rows->setRows(500, 20, [](int i, QWidget* parent) { return new QLabel(QString::number(i), parent); });
        area.setWidget(rows);
        area.show();
        QCoreApplication::processEvents();
        QWidget other;
        std::unique_ptr<QWidget> taken(area.takeWidget());
        taken->setParent(&other);
        other.show();
        area.resize(320, 240);
        taken->resize(250, taken->height());
        QCoreApplication::processEvents();
        QVERIFY(!rows->rows().isEmpty());
    }
};

POS_TEST_CLASS(LazyRowsTest)
#include "test_lazy_rows.moc"
