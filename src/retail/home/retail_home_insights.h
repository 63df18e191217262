#pragma once
#include "core/json.h"
#include "retail/home/retail_day_stats.h"

#include <QPointer>
#include <QWidget>

namespace insights {
class HeroCard;
class KpiTile;
class TopProductsCard;
}  // namespace insights

// The day's figures at the top of the retail home: the hero card with the
// sales and the hour strip, four key-figure tiles, the best sellers, the
// payment mix and three facts. Shows figures only; reads and writes nothing.
// Its layout follows the width it is given: two rows from 1050 px, one
// column below (tiles 4 abreast from 680 px, else 2).
class RetailHomeInsights : public QWidget {
    Q_OBJECT
public:
    enum class Layout { TwoRows, Column4, Column2 };

    RetailHomeInsights(const Json& sales, const Json& pending, const Json& summary, bool dark,
                       QWidget* parent = nullptr);
    // New figures: count-ups, the ring and the product bars move from what
    // they show; nothing enters again.
    void setData(const Json& sales, const Json& pending, const Json& summary);

    const RetailDayStats& stats() const { return _stats; }
    Layout currentLayout() const { return _layout; }
    static Layout layoutFor(double width);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void _arrange(Layout layout);
    QString _discountSub() const;

    RetailDayStats _stats;
    bool _dark;
    Layout _layout = Layout::Column2;
    void _setMix(QWidget* mix);
    void _setFacts(QWidget* facts);

    insights::HeroCard* _hero;
    QList<insights::KpiTile*> _tiles;
    insights::TopProductsCard* _top;
    QPointer<QWidget> _mix;
    QPointer<QWidget> _facts;
    QPointer<QWidget> _grid;
    // Each card enters once, rising into place; later figures do not replay it.
    QWidget* _heroBox;
    QList<QWidget*> _tileBoxes;
    QWidget* _topBox;
    QWidget* _mixHolder;
    QWidget* _mixBox;
    QWidget* _factsHolder;
    QWidget* _factsBox;
    bool _factsWide = false;
};
