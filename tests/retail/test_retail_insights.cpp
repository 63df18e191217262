/*
 * Feeds hand-written sales, offline bills and day summaries into the retail home insights panel
 * and checks what it then displays. Data enters as JSON through the constructor or setData, and
 * the checks read it back from the live widget tree: texts, hour bars, tile positions and rendered
 * pixels. Events are processed before positions or pixels are read, because Qt applies layouts
 * from posted events. The retail font, the display scale and the harness flag outlive a single
 * case, so the cases that change them set them back at the end.
 */
#include "core/test_harness.h"
#include "look/metrics.h"
#include "look/retail_font.h"
#include "look/retail_marquee.h"
#include "look/ui_scale.h"
#include "retail/home/retail_home_insights.h"
#include "retail/home/retail_insights_parts.h"
#include "support/json_text.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QCoro/QCoroTask>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

namespace {

Json pending(int n)
{
    // Starting from an explicit array keeps n = 0 an empty list instead of a null value.
    Json rows = Json::array();
    for (int i = 0; i < n; ++i)
        rows.push_back({{"id", "OFFLINE-" + std::to_string(i)}, {"total_amount", 10}});
    return rows;
}

// A shown panel at a given width.
struct Shown {
    RetailHomeInsights panel;
    // The panel is shown and events are processed here, so a case can read texts and geometry
    // straight after construction. The height stays at 1400; only the width varies.
    Shown(const Json& sales, const Json& pendingRows, const Json& summary, int width = 1200)
        : panel(sales, pendingRows, summary, false)
    {
        panel.resize(width, 1400);
        panel.show();
        QCoreApplication::processEvents();
    }
    bool shows(const QString& t) const { return ui::showsText(&panel, t); }
    // The panel owns the returned bars, so the pointer is good only as long as this Shown lives.
    insights::HourBars* bars() const { return panel.findChild<insights::HourBars*>(); }
};

}  // namespace

// The insights panel's texts, bars and layout.
class RetailHomeInsightsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyDayFallbacks()
    {
        Shown s(Json::array(), Json::array(), Json::object());
        for (const char* t : {"₹0", "0 bills", "Avg ₹0", "0% collected", "0% of sales", "on customer accounts", "0",
                              "given today", "No products sold yet today.", "0%", "\u2014", "no sales yet",
                              "Walk-in only", "no account sales", "waiting for the first bill", "0 sold"})
            QVERIFY2(s.shows(QString::fromUtf8(t)), t);
        QVERIFY(!s.shows(QStringLiteral("0 offline")));
        auto* bars = s.bars();
        // With no sale to place, the strip falls back to 9 to 21, both ends included.
        QCOMPARE(bars->firstHour(), 9);
        QCOMPARE(bars->lastHour(), 21);
        QStringList labels;
        for (int h = 9; h <= 21; ++h) {
            // An hour without sales still draws a stub of 3 scaled units, so the strip keeps its
            // shape on an empty day.
            QCOMPARE(bars->barHeight(h), look::dp(3));
            if (!bars->label(h).isEmpty())
                labels << bars->label(h);
        }
        // Every third hour counted from the first carries a label: 9, 12, 15, 18 and 21.
        QCOMPARE(labels, (QStringList{"9a", "12p", "3p", "6p", "9p"}));
        // Nothing collected out of nothing sold must give 0, not the NaN of a 0 / 0 division.
        QCOMPARE(s.panel.findChild<insights::KpiTile*>()->ringValue(), 0.0);
    }

    void earlySaleWidensTheStrip()
    {
        // Sales at 7 and 23 lie outside the default 9 to 21 and stretch the strip at both ends;
        // the one at 11 falls inside it. The differing amounts make 7 the only peak.
        Shown s(J(R"([{"total_amount": 1250, "paid_amount": 1250, "created_at": "2025-03-01T07:40:00"},
                     {"total_amount": 300, "paid_amount": 300, "created_at": "2025-03-01T11:05:00"},
                     {"total_amount": 100, "paid_amount": 100, "created_at": "2025-03-01T23:10:00"}])"),
                Json::array(), Json::object());
        auto* bars = s.bars();
        QCOMPARE(bars->firstHour(), 7);
        QCOMPARE(bars->lastHour(), 23);
        QStringList labels;
        for (int h = 7; h <= 23; ++h)
            if (!bars->label(h).isEmpty())
                labels << bars->label(h);
        // The step of three starts at the widened first hour, not at fixed clock hours: 7, 10, 13,
        // 16, 19, 22. The last hour, 23, therefore has no label.
        QCOMPARE(labels, (QStringList{"7a", "10a", "1p", "4p", "7p", "10p"}));
        QCOMPARE(bars->tooltip(7), QStringLiteral("7–8 AM · ₹1,250"));
        // The AM or PM belongs to the end of the hour: 11 ends at noon and reads PM, while 23 ends
        // at midnight and reads AM.
        QCOMPARE(bars->tooltip(11), QStringLiteral("11–12 PM · ₹300"));
        QCOMPARE(bars->tooltip(23), QStringLiteral("11–12 AM · ₹100"));
        QCOMPARE(bars->barColour(7), QColor::fromRgba(0xFFFDE68A));  // the peak
        // Other hours with sales are white at alpha 0xBF (about 75 %), hours without sales white
        // at alpha 0x2E (about 18 %).
        QCOMPARE(bars->barColour(11), QColor::fromRgba(0xBFFFFFFF));
        QCOMPARE(bars->barColour(12), QColor::fromRgba(0x2EFFFFFF));
        QVERIFY(s.shows(QStringLiteral("7–8 AM")));  // the peak-hour fact
    }

    void offlineRows_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("discountSub");
        QTest::newRow("one") << 1 << "1 offline"
                             << "1 bill waiting to sync";
        QTest::newRow("two") << 2 << "2 offline"
                             << "2 bills waiting to sync";
    }
    void offlineRows()
    {
        QFETCH(int, n);
        QFETCH(QString, pill);
        QFETCH(QString, discountSub);
        // The sales list is empty, so both texts can come only from the pending rows.
        Shown s(Json::array(), pending(n), Json::object());
        QVERIFY(s.shows(pill));
        QVERIFY(s.shows(discountSub));
    }

    void sharesAndMoney()
    {
        // The summary and the rows disagree on purpose-sized figures: the summary's sales are
        // 1000, while the rows add up to over 12 million. This shows which source a text is built
        // from.
        Shown s(
            J(R"([{"total_amount": 600, "paid_amount": 450, "customer": {"id": 1, "name": "Asha"},
                      "items": [{"name": "Rice", "quantity": 45.5, "subtotal": 600}]},
                     {"total_amount": 12345678.6, "paid_amount": 0}])"),
            Json::array(),
            J(R"({"total_sales_amount": 1000, "total_sold_amount": 750, "cash_collection": 500, "upi_collection": 250})"));
        QVERIFY(s.shows(QStringLiteral("75% of sales")));
        QVERIFY(s.shows(QStringLiteral("75% collected")));
        QVERIFY(s.shows(QStringLiteral("2 bills")));
        // The average is the summary's 1000 over the 2 rows; the rows' own total would give more
        // than 6 million.
        QVERIFY(s.shows(QStringLiteral("Avg ₹500")));
        QVERIFY(s.shows(QStringLiteral("45.5")));
        QVERIFY(s.shows(QStringLiteral("qty 45.5")));
        // The sum 12,345,828.6 is rounded to whole rupees and grouped the Indian way: three digits
        // at the end, then pairs.
        QVERIFY(s.shows(QStringLiteral("₹1,23,45,829")));  // due: 150 + 12,345,678.6
        // A best customer without a village shows only the amount.
        QVERIFY(s.shows(QStringLiteral("Asha")));
        QVERIFY(s.shows(QStringLiteral("₹600")));
        // Card got nothing: its line stays, at 0 %.
        QVERIFY(s.shows(QStringLiteral("Card")));
        QVERIFY(s.shows(QStringLiteral("0%")));
        // The ring takes a fraction from 0 to 1, not a percentage: 750 of 1000 is 0.75.
        QCOMPARE(s.panel.findChild<insights::KpiTile*>()->ringValue(), 0.75);
    }

    void layoutFollowsTheWidth_data()
    {
        // The widths sit directly on both sides of the two switch points, 680 and 1050, so a limit
        // moved by one pixel fails.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("layout");
        QTest::newRow("1049") << 1049 << int(RetailHomeInsights::Layout::Column4);
        QTest::newRow("1050") << 1050 << int(RetailHomeInsights::Layout::TwoRows);
        QTest::newRow("680") << 680 << int(RetailHomeInsights::Layout::Column4);
        QTest::newRow("679") << 679 << int(RetailHomeInsights::Layout::Column2);
    }
    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, layout);
        // Starts at 400, so the expected layout has to come from the later resize and not from
        // construction.
        Shown s(Json::array(), Json::array(), Json::object(), 400);
        s.panel.resize(width, 1400);
        QCoreApplication::processEvents();
        QCOMPARE(int(s.panel.currentLayout()), layout);
        // Each tile sits in its own entrance wrapper: compare places within the panel.
        const auto tiles = s.panel.findChildren<insights::KpiTile*>();
        QCOMPARE(tiles.size(), 4);
        const auto topOf = [&](QWidget* w) { return w->mapTo(&s.panel, QPoint(0, 0)).y(); };
        const bool tilesInOneRow = topOf(tiles[0]) == topOf(tiles[3]);
        QCOMPARE(tilesInOneRow, layout == int(RetailHomeInsights::Layout::Column4));
        QCOMPARE(topOf(tiles[0]) == topOf(tiles[1]), true);
        // Outside Column4 the tiles form two rows of two: the first two share a row and the third
        // starts the next one.
        QCOMPARE(topOf(tiles[0]) == topOf(tiles[2]), layout == int(RetailHomeInsights::Layout::Column4));
        // Facts stand side by side from 680 px, else stacked.
        QWidget* peak = ui::findByText(&s.panel, QStringLiteral("PEAK HOUR"));
        QWidget* last = ui::findByText(&s.panel, QStringLiteral("LAST SALE"));
        QVERIFY(peak && last);
        QCOMPARE(topOf(peak) == topOf(last), layout != int(RetailHomeInsights::Layout::Column2));
    }

    // The faint circle over the hero card's top-right corner is white: it
    // lightens the deep green (whose red stays below 15) instead of darkening it.
    void heroGlowIsWhite()
    {
        Shown s(Json::array(), Json::array(), Json::object());
        auto* hero = s.panel.findChild<insights::HeroCard*>();
        QVERIFY(hero);
        const QImage img = hero->grab().toImage();
        const QPoint glow(img.width() - look::dpi(30), look::dpi(20));
        // The limit of 20 leaves a gap above the bare green's red, so small rendering differences
        // don't decide the result.
        QVERIFY2(qRed(img.pixel(glow)) > 20, qPrintable(QColor(img.pixel(glow)).name()));
    }

    void newFiguresMoveWithoutEnteringAgain()
    {
        Shown s(Json::array(), Json::array(), Json::object());
        auto* hero = s.panel.findChild<insights::HeroCard*>();
        s.panel.setData(J(R"([{"total_amount": 200, "paid_amount": 200}])"), pending(1), Json::object());
        QCoreApplication::processEvents();
        // Comparing pointers proves that setData updated the existing card; a rebuilt one would
        // have a new address.
        QCOMPARE(s.panel.findChild<insights::HeroCard*>(), hero);  // the same card, new figures
        QVERIFY(s.shows(QStringLiteral("₹200")));
        QVERIFY(s.shows(QStringLiteral("1 bill")));
        QVERIFY(s.shows(QStringLiteral("1 offline")));

        // Outside the harness too, the hour bars take their new heights at once.
        TestHarness::setActive(false);
        s.panel.setData(J(R"([{"total_amount": 300, "paid_amount": 300, "created_at": "2025-03-01 10:15:00"}])"),
                        Json::array(), Json::object());
        // Switched back on before the checks, because a failing QVERIFY or QCOMPARE returns from
        // the method at once and would leave the harness off for later cases.
        TestHarness::setActive(true);
        auto* bars = hero->findChild<insights::HourBars*>();
        QVERIFY(bars);
        // No events are processed after setData, so a growth still under way would read below 1.
        QCOMPARE(bars->growth(), 1.0);
    }

    // Every text of the panel is drawn in the chosen retail family, at once
    // after a change, and the hero's pills grow with their new text width.
    void retailFontReachesEveryText()
    {
        RetailFont::resetForTest();
        // One bill of 115000 yields a long average beside a short "1 bill", the two pill texts
        // measured further down.
        auto* panel = new RetailHomeInsights(J(R"([{"total_amount": 115000, "paid_amount": 115000,
                                                    "customer": {"id": 1, "name": "Asha"},
                                                    "items": [{"name": "Basmati Rice 5kg", "quantity": 2.96, "subtotal": 600}]}])"),
                                             Json::array(), Json::object(), true);
        RetailTypeScope scope(panel);
        scope.resize(1200, 1400);
        scope.show();
        QCoreApplication::processEvents();
        // Takes the first entry of the family list, the one asked for, and falls back to family()
        // when the list is empty.
        auto firstFamily = [](const QWidget* w) { return w->font().families().value(0, w->font().family()); };
        for (const QString& family : {QStringLiteral("Inter"), QStringLiteral("Montserrat")}) {
            QCoro::waitFor(RetailFont::set(family));
            QCoreApplication::processEvents();
            QList<QWidget*> texts;
            for (QLabel* l : panel->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    texts << l;
            for (RetailMarquee* m : panel->findChildren<RetailMarquee*>())
                texts << m;
            for (insights::CountUp* c : panel->findChildren<insights::CountUp*>())
                texts << c;
            for (auto* b : panel->findChildren<insights::HourBars*>())
                texts << b;
            // Keeps the loop below from passing merely because few or no widgets were found.
            QVERIFY(texts.size() > 20);
            for (QWidget* w : texts)
                QVERIFY2(firstFamily(w) == family,
                         qPrintable(w->metaObject()->className() + QStringLiteral(" ") +
                                    w->property("text").toString() + QStringLiteral(": ") + firstFamily(w)));
            // No pill cuts its text.
            for (QLabel* l : panel->findChildren<QLabel*>())
                if (l->text().startsWith(QStringLiteral("Avg ")) || l->text().endsWith(QStringLiteral(" bill")))
                    QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
        }
        RetailFont::resetForTest();
    }

    // Drawing at other display sizes: the rank badges stay round, a raised
    // tile keeps its top edge inside its widget and its shadow is drawn on the
    // layer under the content, not cut by the tile.
    void drawingAtOtherScales_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("75 %") << 0.75;
        QTest::newRow("85 %") << 0.85;
        QTest::newRow("115 %") << 1.15;
    }
    void drawingAtOtherScales()
    {
        QFETCH(double, scale);
        // Set before the panel is built, so its widgets are created at this scale.
        UiScale::value().set(scale);
        QWidget content;
        content.setObjectName(QStringLiteral("content"));
        auto* panel = new RetailHomeInsights(J(R"([{"total_amount": 600, "paid_amount": 600,
                                                    "items": [{"name": "Rice", "quantity": 1, "subtotal": 600},
                                                              {"name": "Dal", "quantity": 1, "subtotal": 300}]}])"),
                                             Json::array(), Json::object(), true, &content);
        // Leaves a margin of 20 on every side: 1100 + 40 and 1300 + 40 give the size of the
        // content widget.
        panel->setGeometry(20, 20, 1100, 1300);
        content.resize(1140, 1340);
        content.show();
        QCoreApplication::processEvents();
        for (QLabel* l : panel->findChildren<QLabel*>()) {
            // The two products get ranks 1 and 2, and the badges are recognised by exactly these
            // texts.
            if (l->text() != QStringLiteral("1") && l->text() != QStringLiteral("2"))
                continue;
            // A corner pixel of the badge's square stays clear: the badge is a circle.
            QImage img(l->size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            // DrawChildren alone leaves out the window background, which could otherwise fill the
            // corner pixel tested next.
            l->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
            QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
            // The middle of the top edge lies inside the circle, so a badge that draws nothing
            // fails too.
            QVERIFY(qAlpha(img.pixel(img.width() / 2, 1)) > 0);
        }
        auto* tile = panel->findChild<insights::KpiTile*>();
        QVERIFY(tile);
        // A hand-made enter event raises the tile without depending on where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(tile, &enter);
        QVERIFY(tile->hovered());
        // Qt clips painting to the widget, so a box with a negative top would lose its upper edge.
        QVERIFY(tile->box().top() >= 0);
        QVERIFY(tile->shadowLayer());
        // A child of the tile would be clipped to the tile's rectangle, and the shadow with it.
        QVERIFY(tile->shadowLayer()->parentWidget() != tile);
        UiScale::value().set(1.0);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
POS_TEST_CLASS(RetailHomeInsightsTest)
#include "test_retail_insights.moc"
