#include "retail/direct_pay/retail_form_parts.h"

#include "look/metrics.h"
#include "look/retail_glass.h"
#include "look/text_field.h"

#include <QLabel>

namespace retail_form {

QColor primaryText(bool dark) { return retail::primaryText(dark); }
QColor secondaryText(bool dark) { return retail::mutedText(dark); }

QLabel* label(const QString& text, double size, int weight, const QColor& colour, QWidget* parent, double spacing)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(size, weight, spacing));
    recolour(l, colour);
    return l;
}

QLabel* caption(const QString& text, double size, double spacing, QWidget* parent)
{
    return label(text, size, 900, QColor::fromRgba(kDeepGreen), parent, spacing);
}

void recolour(QLabel* l, const QColor& c)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
}

TextField* field(bool dark, const QString& hint, const QString& icon, QWidget* parent)
{
    RetailFieldOptions o;
    o.hint = hint;
    o.prefixIcon = icon;
    return new TextField(retailFieldDecoration(dark, o), parent);
}

void styleField(TextField* f, bool dark, double textSize, int weight, const QColor& textColour, double iconSize,
                const QColor& iconColour)
{
    FieldDecoration d = f->decoration();
    d.textSize = textSize;
    d.textWeight = weight;
    d.textColor = textColour;
    d.prefixIconSize = iconSize;
    d.prefixIconColor = iconColour;
    Q_UNUSED(dark);
    f->setDecoration(d);
}

} // namespace retail_form
