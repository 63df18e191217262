#include "look/horizontal_wheel.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

class HorizontalWheelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wheelScrollsSideways_data()
    {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("down moves on") << QPoint(0, -120) << 100 << 220;
        QTest::newRow("up moves back") << QPoint(0, 120) << 100 << 0;  // stops at the start
        QTest::newRow("sideways when no vertical part") << QPoint(-50, 0) << 100 << 150;
        QTest::newRow("stops at the end") << QPoint(0, -2000) << 100 << -1;  // -1: the maximum
    }
    void wheelScrollsSideways()
    {
        QFETCH(QPoint, angle);
        QFETCH(int, start);
        QFETCH(int, expected);
        QScrollArea area;
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* strip = new QWidget;
        strip->setFixedSize(1500, 40);
        area.setWidget(strip);
        area.resize(400, 60);
        HorizontalWheel::apply(&area);
        area.show();
        QScrollBar* bar = area.horizontalScrollBar();
        bar->setValue(start);
        const QPointF at(10, 10);
        QWheelEvent e(at, area.viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(area.viewport(), &e);
        QCOMPARE(bar->value(), expected < 0 ? bar->maximum() : expected);
        // A wheel step without any movement changes nothing.
        QWheelEvent none(at, area.viewport()->mapToGlobal(at), QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        const int before = bar->value();
        QApplication::sendEvent(area.viewport(), &none);
        QCOMPARE(bar->value(), before);
    }
};

POS_TEST_CLASS(HorizontalWheelTest)
#include "test_horizontal_wheel.moc"
