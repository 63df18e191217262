/*
 * Supplies the text colours, field decoration and app bar of the retail look. The colour helpers
 * turn a dark flag into a fixed ARGB value, and retailFieldDecoration combines them with the
 * caller's options. RetailBarSurface paints the bar; RetailGlassAppBar inherits that painting and
 * adds the layout of leading, title and action widgets. The bar's sizes are set by one lambda that
 * runs at construction and is registered to run again when the look changes.
 */
#include "look/retail_glass.h"

#include "look/gradient.h"
#include "look/metrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

using namespace look;

namespace retail {
QColor primaryText(bool dark) { return QColor::fromRgba(dark ? 0xFFFFFFFF : 0xFF0B1714); }
QColor mutedText(bool dark) { return QColor::fromRgba(dark ? 0xFFC5D4CE : 0xFF3E4F48); }
QColor greenText(bool dark) { return QColor::fromRgba(dark ? kEmerald : 0xFF047857); }
QColor alertText(bool dark) { return QColor::fromRgba(dark ? 0xFFF87171 : 0xFFB91C1C); }
QColor amberText(bool dark) { return QColor::fromRgba(dark ? 0xFFF59E0B : 0xFFB45309); }
QColor infoText(bool dark) { return QColor::fromRgba(dark ? 0xFF60A5FA : 0xFF1D4ED8); }
QColor pillFill() { return QColor::fromRgba(0xFF047857); }
QColor fieldEdge(bool dark) { return QColor::fromRgba(dark ? 0xFF6F807A : 0xFF7F8F88); }
}  // namespace retail

// The dark value is white at alpha 0x29, about 16%; fromRgba keeps that alpha, while QColor's
// plain QRgb constructor would make it opaque.
QColor retailBorderColor(bool dark) { return QColor::fromRgba(dark ? 0x29FFFFFF : 0xFFD2E0DA); }

FieldDecoration retailFieldDecoration(bool dark, const RetailFieldOptions& o)
{
    FieldDecoration d;
    d.label = o.label;
    d.labelColor = QColor::fromRgba(retail::kDeepEmerald);
    d.hint = o.hint;
    d.hintColor = retail::mutedText(dark);
    d.hintSize = o.dense ? 12.5 : 0;
    d.dense = o.dense;
    // A padding given by the caller wins over the dense choice, even one of all zeros, since just
    // an unset optional falls back. The radius below works the same way.
    d.contentPadding = o.contentPadding.value_or(o.dense ? QMarginsF(12, 10, 12, 10) : QMarginsF(16, 16, 16, 16));
    d.prefixIcon = o.prefixIcon;
    d.prefixIconColor = retail::mutedText(dark);
    if (o.dense)
        d.prefixMinBox = 34;
    d.suffix = o.suffix;
    d.suffixColor = d.hintColor;
    d.suffixIcon = o.suffixIcon;
    d.suffixIconColor = retail::mutedText(dark);
    d.fill = QColor::fromRgba(dark ? 0x0FFFFFFF : 0xB3FFFFFF);
    d.radius = o.radius.value_or(o.dense ? 12 : 16);
    d.border = retail::fieldEdge(dark);
    d.borderWidth = 1.2;
    d.focusedBorder = QColor::fromRgba(retail::kEmerald);
    d.focusedBorderWidth = 1.8;
    d.labelGap = 4;
    d.textColor = retail::primaryText(dark);
    return d;
}

RetailBarSurface::RetailBarSurface(QWidget* parent) : QWidget(parent) { }

void RetailBarSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF box(rect());
    p.setClipRect(box);
    // Both stops are translucent (alpha 0xB8 is about 72%, 0x6B about 42%), so what lies behind
    // the bar tints it.
    p.fillRect(box, LinearGradient::diagonal({QColor::fromRgba(0xB8059669), QColor::fromRgba(0x6B10B981)}).toQt(box));
    const double w = dp(1);
    p.fillRect(QRectF(0, box.height() - w, box.width(), w), QColor::fromRgba(0x38FFFFFF));
}

RetailGlassAppBar::RetailGlassAppBar(QWidget* title, Options o, QWidget* parent)
    : RetailBarSurface(parent), _title(title)
{
    auto* lay = new QHBoxLayout(this);
    lay->setSpacing(0);
    QWidget* box = nullptr;
    if (o.leading) {
        box = new QWidget(this);
        auto* bl = new QHBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(o.leading, 0, Qt::AlignCenter);
        lay->addWidget(box);
    }
    if (title) {
        title->setParent(this);
        // A plain label is recoloured for the emerald bar; another kind of title widget keeps its
        // own palette.
        if (auto* l = qobject_cast<QLabel*>(title)) {
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, Qt::white);
            l->setPalette(pal);
        }
        lay->addWidget(title, 1, Qt::AlignVCenter | Qt::AlignLeft);
    } else {
        // Without a title the stretch takes its place, so the actions still sit at the right end.
        lay->addStretch(1);
    }
    for (QWidget* a : o.actions) {
        a->setParent(this);
        lay->addWidget(a, 0, Qt::AlignVCenter);
    }
    // The options are gone once the constructor returns, so the lambda copies the numbers it needs
    // for later look changes.
    auto metrics = [this, lay, box = QPointer<QWidget>(box), hasLeading = bool(o.leading), height = o.toolbarHeight,
                    leadingWidth = o.leadingWidth] {
        setFixedHeight(dpi(height));
        lay->setContentsMargins(hasLeading ? 0 : dpi(16), 0, dpi(8), 0);
        if (box)
            box->setFixedWidth(dpi(leadingWidth));
        // Marks the label made by the QString constructor. Its font is set again on each run to
        // follow the look; a title passed in as a widget keeps its font.
        if (_title && _title->property("retailBarOwnTitle").toBool())
            _title->setFont(look::font(22));
    };
    metrics();
    look::onLookChanged(this, metrics);
}

// The label is built before the delegated constructor runs, so it starts without a parent and gets
// one there. The property must be set by then, because that constructor already runs the metrics
// lambda.
RetailGlassAppBar::RetailGlassAppBar(const QString& title, Options o, QWidget* parent)
    : RetailGlassAppBar(
          [&title] {
              auto* l = new QLabel(title);
              l->setProperty("retailBarOwnTitle", true);
              return l;
          }(),
          std::move(o), parent)
{
}
