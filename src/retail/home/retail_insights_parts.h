#pragma once
// The pieces of the retail home's insights panel (used only by RetailHomeInsights).
#include "look/shadow.h"
#include "retail/home/retail_day_stats.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;
class RetailMarquee;

namespace insights {

// Colours of the panel's plain cards (tiles, lists).
struct Palette {
    bool dark = false;
    QColor cardFill, border, text, muted;
    static Palette of(bool dark);
};

// A marquee drawn in its widget font: the retail family reaches it, and a
// change of family restyles it at once.
RetailMarquee* marquee(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

// Runs `step(t)` for t from 0 to 1 over `ms` on `curve`; at once under the
// test harness. The animation belongs to `owner`.
QVariantAnimation* animate(QWidget* owner, int ms, const QEasingCurve& curve, std::function<void(double)> step);

// A figure that counts from the shown number to a new one (1100 ms, ease-out
// cubic), as money or as a plain number, shrunk to fit its width.
class CountUp : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    CountUp(double figure, bool money, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
    void setFigure(double figure);
    double shown() const { return _shown; }
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    bool _isMoney;
    QColor _colour;
    double _shown = 0;
    double _target = 0;
    QPointer<QVariantAnimation> _anim;
};

// The hour-by-hour strip of the hero card.
class HourBars : public QWidget {
    Q_OBJECT
public:
    // `grow`: the bars rise from the floor over 1 s (first showing only);
    // otherwise they stand at their full heights at once.
    HourBars(const std::array<double, 24>& values, std::optional<int> peak, bool grow, QWidget* parent = nullptr);
    double growth() const { return _growth; }
    // First and last hour shown.
    int firstHour() const { return _first; }
    int lastHour() const { return _last; }
    // Bar height (device px) at full growth, and its colour.
    double barHeight(int hour) const;
    QColor barColour(int hour) const;
    QString label(int hour) const;
    QString tooltip(int hour) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    std::array<double, 24> _values;
    std::optional<int> _peak;
    int _first = 9, _last = 21;
    double _max = 0;
    double _growth = 0;
};

// The green card with the day's sales, its pills and the hour strip.
class HeroCard : public QWidget {
    Q_OBJECT
public:
    explicit HeroCard(const RetailDayStats& s, QWidget* parent = nullptr);
    void setStats(const RetailDayStats& s);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _fillPills(const RetailDayStats& s);
    CountUp* _figure;
    QWidget* _offlinePill = nullptr;
    QLabel* _offlineText = nullptr;
    QWidget* _pills;
    QVBoxLayout* _body;
    HourBars* _bars = nullptr;
    double _sheen = -0.6;
};

// One key-figure tile, lifting under the pointer.
class KpiTile : public QWidget {
    Q_OBJECT
public:
    KpiTile(bool dark, const QString& icon, const QColor& accent, const QString& label, double figure, bool money,
            const QString& sub, std::optional<double> share, QWidget* parent = nullptr);
    void setFigures(double figure, const QString& sub, std::optional<double> share);
    bool hovered() const { return _hovered; }
    double ringValue() const { return _ring; }
    // The card's box inside the widget (raised while hovered) and its shadow,
    // which a layer under the scrolling content draws: the tile's own
    // rectangle would cut it into a hard edge.
    QRectF box() const;
    BoxShadow shadow() const;
    QWidget* shadowLayer() const { return _shadowLayer; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _setLift(double t);
    void _shadowChanged();
    QPointer<QWidget> _shadowLayer;
    Palette _pal;
    QColor _accent;
    CountUp* _figure;
    RetailMarquee* _sub;
    QWidget* _ringView = nullptr;
    double _ring = 0;
    double _lift = 0;  // 0 resting, 1 hovered
    bool _hovered = false;
    QPointer<QVariantAnimation> _liftAnim, _ringAnim;
};

// The frame of the two list cards: a header row above the body.
class Panel : public QWidget {
    Q_OBJECT
public:
    Panel(bool dark, const QString& icon, const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return _body; }
    void setTrailing(QWidget* trailing);
    const Palette& pal() const { return _pal; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Palette _pal;
    QHBoxLayout* _head;
    QVBoxLayout* _body;
};

// Best sellers; new figures move each bar from the fill it shows.
class TopProductsCard : public Panel {
    Q_OBJECT
public:
    TopProductsCard(const RetailDayStats& s, bool dark, QWidget* parent = nullptr);
    void setStats(const RetailDayStats& s);

private:
    QLabel* _sold;
    QWidget* _rows = nullptr;
    QList<double> _fills;  // shown fill per rank
};

// The split of the day's money; `grow` plays the segments' growth.
QWidget* paymentMixCard(const RetailDayStats& s, bool dark, bool grow, QWidget* parent);
// The three facts, side by side when `wide`, else stacked.
QWidget* factsRow(const RetailDayStats& s, bool dark, bool wide, QWidget* parent);

}  // namespace insights
