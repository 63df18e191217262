#include "look/lazy_rows.h"
#include "support/test_runner.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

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

    // Only the rows in sight and a few either side are made, and every row in
    // sight exists after the view grows, scrolls, or the list is pushed down
    // by a header above it (the list itself does not move in its parent).
    void makesTheRowsInSight_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("taller view") << QStringLiteral("taller");
        QTest::newRow("scrolled") << QStringLiteral("scrolled");
        QTest::newRow("header above grows") << QStringLiteral("header");
        QTest::newRow("header above shrinks") << QStringLiteral("shrink");
    }
    void makesTheRowsInSight()
    {
        QFETCH(QString, change);
        QScrollArea area;
        area.resize(300, 200);
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* header = new QWidget;
        header->setFixedHeight(change == QLatin1String("shrink") ? 150 : 40);
        col->addWidget(header);
        auto* body = new QWidget;
        auto* bodyCol = new QVBoxLayout(body);
        bodyCol->setContentsMargins(0, 0, 0, 0);
        auto* rows = new LazyRows;
        rows->setRows(1000, 20, [](int i, QWidget* parent) { return new QLabel(QString::number(i), parent); });
        bodyCol->addWidget(rows);
        col->addWidget(body);
        col->addStretch(1);
        area.setWidget(page);
        area.setWidgetResizable(true);
        area.show();
        QCoreApplication::processEvents();
        // Each row in sight exists, in its place (rows take the height of a label).
        auto inSightMade = [&] {
            const int h = rows->height() / 1000;
            const QRect seen(rows->mapFrom(area.viewport(), QPoint(0, 0)), area.viewport()->size());
            QSet<int> tops;
            for (QWidget* w : rows->rows())
                tops << w->y();
            for (int i = std::max(0, seen.top() / h); i <= std::min(999, seen.bottom() / h); ++i)
                if (!tops.contains(i * h))
                    return false;
            return true;
        };
        auto fits = [&] {
            const int h = rows->height() / 1000;
            return rows->rows().size() <= area.viewport()->height() / h + 2 + 2 * LazyRows::kMarginRows;
        };
        QVERIFY(inSightMade());
        QVERIFY(fits());
        if (change == QLatin1String("taller"))
            area.resize(300, 700);
        else if (change == QLatin1String("scrolled"))
            area.verticalScrollBar()->setValue(5000);
        else
            header->setFixedHeight(change == QLatin1String("header") ? 150 : 10);
        QCoreApplication::processEvents();
        QVERIFY(inSightMade());
        QVERIFY(fits());
    }

    // A row of a fixed height (a bill tile) keeps its height when its content
    // changes, instead of the rows closing up over each other.
    void fixedHeightRowsKeepTheirHeight()
    {
        QScrollArea area;
        area.resize(300, 200);
        auto* rows = new LazyRows;
        rows->setRows(100, 60, [](int i, QWidget* parent) {
            auto* row = new QWidget(parent);
            row->setFixedHeight(60);
            (new QVBoxLayout(row))->addWidget(new QLabel(QString::number(i)));
            return row;
        });
        area.setWidget(rows);
        area.setWidgetResizable(true);
        area.show();
        QCoreApplication::processEvents();
        rows->rows().value(0)->findChild<QLabel*>()->setText(QStringLiteral("a longer text"));
        QTest::qWait(20);
        QCOMPARE(rows->height(), 100 * 60);
        QCOMPARE(rows->rows().value(1)->y(), 60);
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
