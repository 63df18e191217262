#pragma once
#include "look/text_field.h"

#include <QColor>
#include <QMarginsF>
#include <QString>
#include <QWidget>
#include <optional>

// The retail glass look: pale glass panes over an emerald-tinted background.
// Every piece takes a dark flag from its caller and never reads the theme.
namespace retail {
inline constexpr quint32 kEmerald = 0xFF10B981;
inline constexpr quint32 kDeepEmerald = 0xFF059669;
inline constexpr quint32 kAlertRed = 0xFFBE123C;
// While true no retail surface draws a backdrop blur; they draw their fills only.
inline constexpr bool kRetailLiteGlass = true;

QColor primaryText(bool dark);  // white / 0xFF0B1714
QColor mutedText(bool dark);    // 0xFFC5D4CE / 0xFF3E4F48
// The accents as words on a retail panel (white, or the dark look's
// near-black): each reads at 4.5:1 there.
QColor greenText(bool dark);  // an action in words (NEW)
QColor alertText(bool dark);  // a warning in words (PAY IN FULL)
QColor amberText(bool dark);  // money left due, in words
QColor infoText(bool dark);   // an advance, in words
// The fill of a small pill that carries white words (a count): 4.5:1 under them.
QColor pillFill();
// Where a field is: its edge stands out at 3:1 from the panel around it.
QColor fieldEdge(bool dark);
}  // namespace retail

QColor retailBorderColor(bool dark);

struct RetailFieldOptions {
    std::optional<QMarginsF> contentPadding;
    bool dense = false;
    QString hint;
    QString label;
    QString prefixIcon;
    std::optional<double> radius;
    QString suffix;
    QString suffixIcon;
};
// The decoration of a retail text field.
FieldDecoration retailFieldDecoration(bool dark, const RetailFieldOptions& o = {});

// The app-bar surface: a diagonal emerald gradient with a thin light bottom edge.
class RetailBarSurface : public QWidget {
    Q_OBJECT
public:
    explicit RetailBarSurface(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A retail app bar: the bar surface under a leading element, a title (not
// centred) and action elements, all in white.
class RetailGlassAppBar : public RetailBarSurface {
    Q_OBJECT
public:
    struct Options {
        QList<QWidget*> actions;
        QWidget* leading = nullptr;
        double leadingWidth = 56;
        double toolbarHeight = 56;
    };
    RetailGlassAppBar(QWidget* title, Options options, QWidget* parent = nullptr);
    RetailGlassAppBar(const QString& title, Options options, QWidget* parent = nullptr);
    QWidget* titleWidget() const { return _title; }

private:
    QWidget* _title;
};
