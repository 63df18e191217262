/*
 * Builds the widgets the retail money forms are made of: labels and fields in the retail look, the
 * glass frame with its stacked loader and scroll pages, and a block layout that switches between
 * one column and two. buildFrame makes the shell and leaves its scroll view empty for the caller
 * to fill. FormColumns keeps its blocks in a list; adding one or switching the mode throws the
 * layout away and lays the list out again.
 */
#include "retail/direct_pay/retail_form_parts.h"

#include "look/app_loader.h"
#include "look/floating_messages.h"
#include "look/metrics.h"
#include "look/retail_glass.h"
#include "look/retail_glass_background.h"
#include "look/slim_scroll_bar.h"
#include "look/text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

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

// Works on a copy of the label's palette and replaces WindowText alone, so the other roles stay as
// they were.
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

// Changes a copy of the field's present decoration and sets it back whole, so the hint and icon
// chosen in `field` survive.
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

FormFrame buildFrame(QWidget* screen, bool dark)
{
    FormFrame f;
    f.background = new RetailGlassBackground(dark, screen);
    f.background->lower();

    f.host = new QWidget(screen);
    f.pages = new QStackedLayout(f.host);
    // A widget holds one top-level layout, so `screen` must come here without one.
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(f.host);

    auto* loading = new QWidget(f.host);
    auto* loadingLay = new QVBoxLayout(loading);
    loadingLay->addWidget(new AppLoader(60, loading), 0, Qt::AlignCenter);
    // The first page added to a QStackedLayout becomes the current one, so the loader shows until
    // the caller switches to index 1.
    f.pages->addWidget(loading);

    f.scroll = new QScrollArea(f.host);
    f.scroll->setFrameShape(QFrame::NoFrame);
    f.scroll->setWidgetResizable(true);
    f.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f.scroll->viewport()->setAutoFillBackground(false);
    look::styleSlimScrollBar(f.scroll);
    f.pages->addWidget(f.scroll);
    return f;
}

FormColumns::FormColumns(double gap, QWidget* parent) : QWidget(parent), _gap(gap) { arrange(); }

void FormColumns::add(QWidget* block, int column)
{
    block->setParent(this);
    _blocks.append({block, column});
    arrange();
}

// Can be called on each resize: the layout is rebuilt only when the mode flips, as when the width
// goes from 819 to 820 in `sideBySideAt`.
void FormColumns::setSideBySide(bool on)
{
    if (on == _sideBySide)
        return;
    _sideBySide = on;
    arrange();
}

void FormColumns::arrange()
{
    // Deleting the layout leaves the blocks, children of this widget, as they are.
    delete layout();
    const int gap = look::dpi(_gap);
    if (!_sideBySide) {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(gap);
        for (const auto& [block, column] : std::as_const(_blocks))
            col->addWidget(block);
        // Takes the leftover height, so the blocks stay together at the top.
        col->addStretch(1);
        return;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    // Only columns 0 and 1 are laid out here, so `add` must be given one of the two.
    for (int c : {0, 1}) {
        auto* col = new QVBoxLayout;
        col->setSpacing(gap);
        for (const auto& [block, column] : std::as_const(_blocks))
            if (column == c)
                col->addWidget(block);
        col->addStretch(1);
        row->addLayout(col, 1);
    }
}

void toast(QWidget* screen, const QString& message, const QColor& background, const QColor& text)
{
    FloatingMessage m;
    m.text = message;
    m.background = background;
    m.textColor = text;
    m.bold = true;
    m.durationMs = 4000;
    FloatingMessages::show(screen, m);
}

}  // namespace retail_form
