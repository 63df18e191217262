/*
 * Shows a dialog for choosing a product's size, quantity, removals, extras and note, and passes
 * the choice to the cart. The controls write into _choice, and refresh() rebuilds the size cards
 * and option chips from it, so the widgets hold no selection of their own. The confirm signal
 * carries no data: _showVariantModal() copies the choice from the dialog, closes it and then calls
 * the CartAdding, if that still exists.
 */
#include "restaurant/order/variant_chooser.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "restaurant/order/order_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr quint32 kAccent = 0xFFE5303B;
// Picked chips and ADD TO CART: deep enough for white text at 4.5:1.
constexpr quint32 kRed = 0xFFC62828;
constexpr quint32 kVariantChooserGreen = 0xFF067647;
constexpr quint32 kAddRed = 0xFFD32F2F;
// Section labels and the red overline, readable on either panel.
QColor slate(bool dark) { return colour::argb(dark ? 0xFF94A3B8 : 0xFF64748B); }
QColor overline(bool dark) { return colour::argb(dark ? 0xFFF87171 : 0xFFC62828); }

QColor variantChooserTextColour(bool dark) { return dark ? QColor(Qt::white) : colour::argb(0xFF15151C); }

const auto variantChooserLabel = &look::textLabel;

// Empties a container at once so that refresh() can fill it again. It must not run inside a click
// of one of the children, as that would delete the button still handling its signal.
void clear(QWidget* w)
{
    // The layout goes first because a widget accepts no second one while it has a layout, and
    // deleting a layout leaves the widgets in place. On the first refresh there is none, and
    // deleting null does nothing.
    delete w->layout();
    // Direct children are enough, since each takes its own children with it; a recursive list
    // would go on to pointers already deleted.
    for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete c;
}
}  // namespace

// A picked chip is filled, red for a removal and green for an extra, while an unpicked one has
// just an outline. The chip keeps no state: a click has to change the choice and have a new chip
// built.
QPushButton* addonChip(const QString& text, bool picked, bool removal, bool dark, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(look::font(12, picked ? 800 : 600));
    b->setMinimumHeight(look::dpi(32));
    const QColor on = colour::argb(removal ? kRed : kVariantChooserGreen);
    b->setStyleSheet(
        picked
            ? QStringLiteral(
                  "QPushButton{color:white;background:%1;border:1px solid %1;border-radius:%2px;padding:0 %3px;}")
                  .arg(on.name())
                  .arg(look::dpi(16))
                  .arg(look::dpi(12))
            : QStringLiteral(
                  "QPushButton{color:%1;background:transparent;border:1px solid %2;border-radius:%3px;padding:0 %4px;}")
                  .arg(variantChooserTextColour(dark).name(QColor::HexArgb),
                       glassFieldEdge(dark).name(QColor::HexArgb))
                  .arg(look::dpi(16))
                  .arg(look::dpi(12)));
    return b;
}

// Builds the fixed parts once and leaves _sizes and _chips as empty containers for refresh(). In
// compact mode no width is set here, so the opener has to give one.
VariantChooser::VariantChooser(Json product, bool dark, bool compact, QWidget* parent)
    : QWidget(parent), _choice(std::move(product)), _dark(dark)
{
    setObjectName(QStringLiteral("variant-chooser"));
    if (!compact)
        setFixedWidth(look::dpi(400));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(20, 18, 20, 18));
    col->setSpacing(look::dpi(10));
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(variantChooserLabel(QStringLiteral("CUSTOMIZE ORDER"), 11, 800, overline(dark), this));
    auto* name = variantChooserLabel(_choice.name(), 18, 800, variantChooserTextColour(dark), this);
    name->setWordWrap(true);
    titles->addWidget(name);
    head->addLayout(titles, 1);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setIcon(icons::icon(QStringLiteral("close"), variantChooserTextColour(dark), look::dpi(20)));
    // Closes without emitting confirmed, so nothing reaches the cart.
    connect(close, &QToolButton::clicked, this, [this] { Navigator::popOnce(this); });
    head->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(head);

    col->addWidget(variantChooserLabel(QStringLiteral("Select Variant"), 12, 800, slate(dark), this));
    _sizes = new QWidget(this);
    col->addWidget(_sizes);

    col->addWidget(variantChooserLabel(QStringLiteral("Quantity"), 12, 800, slate(dark), this));
    auto* qtyRow = new QHBoxLayout;
    auto stepButton = [this, dark](const QString& icon, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setCursor(Qt::PointingHandCursor);
        b->setIcon(icons::icon(icon, colour::argb(kAccent), look::dpi(20)));
        b->setFixedSize(look::dpi(40), look::dpi(40));
        b->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;border-radius:%2px;background:transparent;}")
                             .arg(glassFieldEdge(dark).name(QColor::HexArgb))
                             .arg(look::dpi(12)));
        return b;
    };
    auto* minus = stepButton(QStringLiteral("remove"), QStringLiteral("Less"));
    auto* plus = stepButton(QStringLiteral("add"), QStringLiteral("More"));
    _qty = variantChooserLabel(QStringLiteral("1"), 18, 900, variantChooserTextColour(dark), this);
    _qty->setAlignment(Qt::AlignCenter);
    _qty->setMinimumWidth(look::dpi(44));
    qtyRow->addWidget(minus);
    qtyRow->addWidget(_qty);
    qtyRow->addWidget(plus);
    qtyRow->addStretch(1);
    col->addLayout(qtyRow);
    // The step buttons lie outside the containers that refresh() clears, so calling it straight
    // from their clicks is possible, unlike for the cards and chips.
    connect(minus, &QToolButton::clicked, this, [this] {
        _choice.minus();
        refresh();
    });
    connect(plus, &QToolButton::clicked, this, [this] {
        _choice.plus();
        refresh();
    });

    _chips = new QWidget(this);
    col->addWidget(_chips);

    _note = new QLineEdit(this);
    _note->setPlaceholderText(QStringLiteral("Add-ons / Notes"));
    _note->setFont(look::font(13, 500));
    _note->setMinimumHeight(look::dpi(42));
    _note->setStyleSheet(
        QStringLiteral("QLineEdit{color:%1;background:%2;border:1px solid %3;border-radius:%4px;padding:0 %5px;}")
            .arg(variantChooserTextColour(dark).name(QColor::HexArgb), glassFieldFill(dark).name(QColor::HexArgb),
                 glassFieldEdge(dark).name(QColor::HexArgb))
            .arg(look::dpi(12))
            .arg(look::dpi(10)));
    _note->ensurePolished();  // the style sheet sets the palette when it polishes
    QPalette hint = _note->palette();
    hint.setColor(QPalette::PlaceholderText, glassFieldHint(dark));
    _note->setPalette(hint);
    // The note goes straight into the choice without a refresh(), so typing does not rebuild the
    // cards and chips at each key.
    connect(_note, &QLineEdit::textChanged, this, [this](const QString& t) { _choice.note = t; });
    col->addWidget(_note);

    _add = new QPushButton(this);
    Navigator::setEnterButton(_add);
    _add->setCursor(Qt::PointingHandCursor);
    _add->setFont(look::font(14, 800));
    _add->setMinimumHeight(look::dpi(48));
    _add->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:%2px;}")
                            .arg(colour::argb(kAddRed).name())
                            .arg(look::dpi(14)));
    // Passes the click on as a signal without the choice; whoever listens reads it from choice()
    // while the dialog still exists.
    connect(_add, &QPushButton::clicked, this, &VariantChooser::confirmed);
    col->addWidget(_add);
    // Fills the two containers and sets the button's text, so it needs the widgets made above.
    refresh();
}

// Rebuilds the cards and chips from _choice instead of restyling them. Handlers that belong to
// those widgets must therefore queue this call, not make it directly.
void VariantChooser::refresh()
{
    clear(_sizes);
    auto* grid = new QGridLayout(_sizes);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(look::dpi(8));
    const auto& sizes = _choice.sizes();
    for (int i = 0; i < sizes.size(); ++i) {
        const bool chosen = i == _choice.chosen();
        auto* card = new QPushButton(_sizes);
        card->setCursor(Qt::PointingHandCursor);
        card->setMinimumHeight(look::dpi(54));
        card->setText((chosen ? QStringLiteral("◉  ") : QStringLiteral("○  ")) + sizes[i].label + QStringLiteral("\n") +
                      money::rupees(sizes[i].price, money::Places::Whole, money::Grouping::None));
        // Gives assistive tools the size alone, without the circle mark and price that are part of
        // the visible text.
        card->setAccessibleName(sizes[i].label);
        card->setFont(look::font(13, chosen ? 800 : 600));
        card->setStyleSheet(
            QStringLiteral("QPushButton{color:%1;background:%2;border:%3px solid "
                           "%4;border-radius:%5px;text-align:left;padding:0 %6px;}")
                .arg(variantChooserTextColour(_dark).name(QColor::HexArgb), glassCardColor(_dark).name(QColor::HexArgb))
                .arg(chosen ? 2 : 1)
                .arg((chosen ? colour::argb(kAccent) : glassFieldEdge(_dark)).name(QColor::HexArgb))
                .arg(look::dpi(12))
                .arg(look::dpi(12)));
        connect(card, &QPushButton::clicked, this, [this, i] {
            _choice.choose(i);
            // Queued because refresh() deletes this very card; the call runs from the event loop
            // after the click is done. If the chooser is destroyed before then, Qt drops the call.
            QMetaObject::invokeMethod(this, &VariantChooser::refresh, Qt::QueuedConnection);
        });
        // Fills two columns row by row: card 3 lands in row 1, column 1.
        grid->addWidget(card, i / 2, i % 2);
    }
    _qty->setText(QString::number(_choice.qty));

    clear(_chips);
    const QStringList options = _choice.options();
    // Hides the whole block for a product without options, so no empty sections or gap remain.
    _chips->setVisible(!options.isEmpty());
    if (!options.isEmpty()) {
        auto* col = new QVBoxLayout(_chips);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(look::dpi(6));
        const auto prices = _choice.prices();
        // Lays out one titled block of chips. It runs twice over the same options, so "Onion"
        // would appear both as "No Onion" and as "Extra Onion", each with its own picked state.
        auto section = [&](const QString& title, bool removal) {
            col->addWidget(variantChooserLabel(title, 12, 800, slate(_dark), _chips));
            auto* flow = new QGridLayout;
            flow->setSpacing(look::dpi(6));
            int i = 0;
            for (const QString& o : options) {
                const bool picked = removal ? _choice.picks.removed.contains(o) : _choice.picks.extras.contains(o);
                QString text = (removal ? QStringLiteral("No ") : QStringLiteral("Extra ")) + o;
                // Removals show no price. An extra that is missing from prices counts as 0, so it
                // appears without a price suffix, just like a free one.
                if (!removal && prices.value(o, 0) > 0)
                    text += QStringLiteral("  +") +
                        money::rupees(prices.value(o), money::Places::TwoUnlessWhole, money::Grouping::None);
                auto* chip = addonChip(text, picked, removal, _dark, _chips);
                // The option and the kind are captured by value, since the loop variable and the
                // lambda's parameter are gone by the time of a click.
                connect(chip, &QPushButton::clicked, this, [this, o, removal] {
                    if (removal)
                        _choice.picks.pickNo(o);
                    else
                        _choice.picks.pickExtra(o);
                    // Queued for the same reason as on the size cards: the rebuild deletes the
                    // chip that was clicked.
                    QMetaObject::invokeMethod(this, &VariantChooser::refresh, Qt::QueuedConnection);
                });
                flow->addWidget(chip, i / 2, i % 2);
                ++i;
            }
            col->addLayout(flow);
        };
        section(QStringLiteral("Remove Item"), true);
        section(QStringLiteral("Add Extra"), false);
    }
    _add->setText(_choice.buttonText());
    // Fits the dialog to the new content, whose height changes with the number of cards and chips.
    adjustSize();
}

void VariantChooser::paintEvent(QPaintEvent*) { orderdialogs::paintDialogCard(this, _dark); }

namespace variantchooser {

// Opens the chooser over the window of context and finishes when its route closes. The product is
// taken by value and moved into the dialog, so the caller's copy need not outlive the wait.
// Without a navigator nothing is shown and nothing is added.
QCoro::Task<> _showVariantModal(QWidget* context, CartAdding& adding, Json product)
{
    Navigator* nav = Navigator::of(context);
    if (!nav)
        co_return;
    const QWidget* top = context->window();
    // The limit is in logical units, so it does not shift with the display scale: a window 600
    // wide is compact, and one at 601 gets the fixed width of 400.
    const bool compact = look::logical(top->width()) <= 600;
    auto* chooser = new VariantChooser(std::move(product), theme::isDark(), compact);
    // The 30 matches the inset of 15 on each side set below; at scale 1 a window 390 wide gives a
    // chooser of 360.
    if (compact)
        chooser->setFixedWidth(top->width() - look::dpi(30));
    // The cart object may be destroyed while the dialog is open. The QPointer then turns null, and
    // the handler below skips it.
    QPointer<CartAdding> target(&adding);
    QObject::connect(chooser, &VariantChooser::confirmed, chooser, [chooser, target] {
        // Copied before the pop, because the chooser that owns the choice may not survive being
        // closed.
        const VariantChoice choice = chooser->choice();
        Navigator::popOnce(chooser);
        if (target)
            target->confirmChoice(choice);
    });
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.54), true);
    o.name = QStringLiteral("variant_chooser");
    o.barrierLabel = QStringLiteral("Dismiss");
    const int side = look::dpi(15);
    o.insets = QMargins(side, side, side, side);
    RouteFuture f = nav->pushRoute(chooser, o);
    // Keeps the coroutine waiting until the route ends, whether by a choice or by closing; a
    // future that is not valid is not waited for.
    if (f.isValid())
        co_await f;
}

}  // namespace variantchooser
