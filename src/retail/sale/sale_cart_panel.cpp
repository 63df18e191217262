/*
 * Shows the bill of the sale screen as a panel or drawer: a title, a scrolling column with one
 * card for each cart line, and a foot with the total and the hold and checkout buttons. The cart
 * lives in the shared PosScreenState; refresh() matches the cards to its line keys and then has
 * each card take its figures from its line. In the other direction, clearing, deleting, reducing,
 * holding and checking out leave as signals for the owner, while stepping up and price changes
 * call the state directly. Nothing here watches the cart itself, so refresh() must be called after
 * it changes.
 */
#include "retail/sale/sale_cart_panel.h"

#include "core/money.h"
#include "core/product_units.h"
#include "look/clamped_label.h"
#include "look/icons.h"
#include "look/floating_messages.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_glass.h"
#include "look/retail_rise_in.h"
#include "look/scan_refusal.h"
#include "look/see_through_scroll.h"
#include "look/shadow.h"
#include "look/text_field.h"
#include "retail/sale/cart_header.h"
#include "retail/sale/cart_line_column.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/model/retail_price_points.h"
#include "retail/sale/quick_amount_strip.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {
constexpr quint32 kGreen = 0xFF10B981;
constexpr quint32 kDeepGreen = 0xFF059669;

// The colour is set through the palette, which keeps the cards free of style sheets and their cost
// for each added line.
QLabel* label(QWidget* parent, double size, int weight, const QColor& c, double spacing = 0)
{
    auto* l = new QLabel(parent);
    l->setFont(look::font(size, weight, spacing));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
    return l;
}

// `box` is the side of the button and `size` that of the icon in it, both in logical pixels.
QToolButton* iconButton(QWidget* parent, const QString& icon, const QColor& c, double box, double size)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFixedSize(look::dpSize(box, box));
    b->setIcon(icons::icon(icon, c, look::dpi(size)));
    b->setIconSize(look::dpSize(size, size));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A ±₹50 nudge: an outlined pill with an icon and "50", painted here (a
// style sheet on every line's buttons made each added line slow to show).
class NudgeButton : public QToolButton {
public:
    NudgeButton(const QString& icon, bool dark, QWidget* parent) : QToolButton(parent), _icon(icon), _dark(dark) { }
    QSize sizeHint() const override
    {
        const int text = fontMetrics().horizontalAdvance(text_());
        // Padding, icon, gap and padding make 29 logical pixels, to which the text's measured
        // width and 2 spare pixels are added. paintEvent uses the same icon and gap sizes, so the
        // two must change together.
        return {look::dpi(6 + 14 + 3 + 6) + text + 2, look::dpi(34)};
    }
    // Keeps a layout from squeezing the button until the icon and the text no longer fit.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fg = isEnabled() ? QColor::fromRgba(kDeepGreen) : QColor::fromRgba(0xFF9CA3AF);
        // Inset by half a pixel so that the 1-px outline lies inside the widget instead of being
        // half cut off at its edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(retailBorderColor(_dark), 1));
        p.setBrush(isDown() ? QColor(16, 185, 129, 30) : QColor(Qt::transparent));
        p.drawRoundedRect(r, look::dp(10), look::dp(10));
        const double icon = look::dp(14);
        const double text = fontMetrics().horizontalAdvance(text_());
        const double gap = look::dp(3);
        // Icon, gap and text are centred as one group: in a width of 60 with a text of 16, they
        // start at (60 - 14 - 3 - 16) / 2 = 13.5.
        const double x = (width() - icon - gap - text) / 2;
        icons::paint(p, QRectF(x, (height() - icon) / 2, icon, icon), _icon, fg);
        p.setPen(fg);
        p.setFont(font());
        p.drawText(QRectF(x + icon + gap, 0, text + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text_());
    }

private:
    QString text_() const { return text(); }
    QString _icon;
    bool _dark;
};

// The unit a line's price refers to: the loose unit for a line sold loose, otherwise the pack's
// label for a count of one. It follows \"/ \" in the card's second row and in the price field.
QString unitLabel(const Json& line)
{
    const Json& type = json::member(line, "unit_type");
    return retail_cart::modeOf(line) == SaleMode::loose ? ProductUnits::looseUnit(type)
                                                        : ProductUnits::packLabel(type, 1);
}

}  // namespace

// Builds the whole panel once; afterwards only refresh() and the cards change what it shows.
// `inDrawer` adds the close button and the empty hint, and leaves out the scroll to the end, the
// title's pop and the rounded corners.
SaleCartPanel::SaleCartPanel(PosScreenState& state, bool dark, QWidget* parent, bool inDrawer)
    : QWidget(parent), _s(state), _dark(dark), _inDrawer(inDrawer)
{
    setObjectName(QStringLiteral("SaleCartPanel"));
    const QColor strong = retail::primaryText(dark), muted = retail::mutedText(dark);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(14, 12, 14, 12));
    col->setSpacing(look::dpi(8));

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(look::dpi(2));
    _title = new CartTitle(this);
    titles->addWidget(_title);
    _summary = new CrossFadeText(look::font(15, 800), strong, this);
    _summary->setObjectName(QStringLiteral("cartSummary"));
    titles->addWidget(_summary);
    header->addLayout(titles, 1);
    _clear = iconButton(this, QStringLiteral("delete_sweep"), QColor::fromRgba(0xFFEF4444), 34, 20);
    _clear->setObjectName(QStringLiteral("clearCart"));
    _clear->setToolTip(QStringLiteral("Clear cart"));
    connect(_clear, &QToolButton::clicked, this, &SaleCartPanel::clearWanted);
    header->addWidget(_clear, 0, Qt::AlignTop);
    if (inDrawer) {
        auto* close = iconButton(this, QStringLiteral("close"), strong, 34, 20);
        close->setObjectName(QStringLiteral("closeDrawer"));
        close->setToolTip(QStringLiteral("Close"));
        connect(close, &QToolButton::clicked, this, &SaleCartPanel::closeWanted);
        header->addWidget(close, 0, Qt::AlignTop);
    }
    col->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(retailBorderColor(dark).name(QColor::HexArgb)));
    col->addWidget(divider);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No style sheet here: every line card under it would be styled through it.
    _column = new CartLineColumn;
    _column->setAttribute(Qt::WA_TranslucentBackground);
    _column->setRightMargin(look::dpi(4));
    _column->setSpacing(look::dpi(8));
    // Not filled, or Qt takes the column for opaque and moves its old pixels
    // along as the list scrolls, under the see-through cards of the dark look.
    look::setSeeThroughWidget(_scroll, _column);
    // The column does not find its width by itself: eventFilter passes on the viewport's width at
    // each resize.
    _scroll->viewport()->installEventFilter(this);
    col->addWidget(_scroll, 1);
    // Only the panel outside the drawer follows the state's wish to scroll to a newly added line.
    if (!inDrawer)
        connect(&_s, &PosScreenState::scrollCartToEndWanted, this, &SaleCartPanel::scrollToEnd);
    // Takes the place of the list, and is shown by refresh() only in the drawer and only while the
    // cart is empty.
    _emptyHint = new QWidget(this);
    _emptyHint->setObjectName(QStringLiteral("emptyHint"));
    auto* ev = new QVBoxLayout(_emptyHint);
    ev->addStretch(1);
    ev->addWidget(new IconView(QStringLiteral("shopping_bag"), 44, muted, _emptyHint), 0, Qt::AlignHCenter);
    auto* hint = label(_emptyHint, 13, 600, muted);
    hint->setText(QStringLiteral("Tap a product to\nstart the bill"));
    hint->setAlignment(Qt::AlignCenter);
    ev->addWidget(hint, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    col->addWidget(_emptyHint, 1);

    auto* foot = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    auto* totalCaption = label(this, 10.5, 900, muted, 1.2);
    totalCaption->setText(QStringLiteral("TOTAL"));
    left->addWidget(totalCaption);
    _linesLabel = label(this, 11.5, 600, muted);
    _linesLabel->setObjectName(QStringLiteral("cartLines"));
    left->addWidget(_linesLabel);
    foot->addLayout(left);
    foot->addStretch(1);
    _total = label(this, 24, 900, strong);
    _total->setObjectName(QStringLiteral("cartTotal"));
    foot->addWidget(_total);
    // Read while scanning: a scan's message rests elsewhere.
    for (QWidget* figure : {static_cast<QWidget*>(totalCaption), static_cast<QWidget*>(_linesLabel),
                            static_cast<QWidget*>(_total)})
        figure->setProperty(FloatingMessages::kKeepClearProperty, true);
    col->addLayout(foot);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(look::dpi(8));
    _hold = new QPushButton(this);
    _hold->setObjectName(QStringLiteral("holdButton"));
    _hold->setToolTip(QStringLiteral("Hold this bill"));
    _hold->setFixedSize(look::dpSize(54, 54));
    _hold->setIcon(icons::icon(QStringLiteral("pause"), Qt::black, look::dpi(24)));
    _hold->setIconSize(look::dpSize(24, 24));
    _hold->setCursor(Qt::PointingHandCursor);
    _hold->setStyleSheet(QStringLiteral("QPushButton{background:#F59E0B;border:none;border-radius:16px;}"
                                        "QPushButton:disabled{background:rgba(245,158,11,90);}"));
    connect(_hold, &QPushButton::clicked, this, &SaleCartPanel::holdWanted);
    buttons->addWidget(_hold);
    // A point-of-sale icon, "CHECKOUT" and a forward arrow, centred.
    _checkout = new QPushButton(this);
    _checkout->setObjectName(QStringLiteral("checkoutButton"));
    _checkout->setAccessibleName(QStringLiteral("CHECKOUT"));
    _checkout->setFixedHeight(look::dpi(54));
    _checkout->setCursor(Qt::PointingHandCursor);
    // A QPushButton draws one icon and one text, so the two icons and the word are child widgets
    // laid out on the button. The accessible name above stands in for the button text that is not
    // set.
    auto* face = new QHBoxLayout(_checkout);
    face->setContentsMargins(look::dpMargins(12, 0, 12, 0));
    face->setSpacing(look::dpi(8));
    face->addStretch(1);
    auto* word = label(_checkout, 15, 900, Qt::white, 1);
    word->setText(QStringLiteral("CHECKOUT"));
    const QList<QWidget*> parts{new IconView(QStringLiteral("point_of_sale"), 22, Qt::white, _checkout), word,
                                new IconView(QStringLiteral("arrow_forward"), 20, Qt::white, _checkout)};
    for (QWidget* part : parts) {
        // Without this the icons and the word would take the mouse themselves, and a press in the
        // middle of the button might not count as a press on it.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        face->addWidget(part);
    }
    face->addStretch(1);
    _checkout->setStyleSheet(
        QStringLiteral("QPushButton{color:white;border:none;border-radius:16px;"
                       "background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #10B981,stop:1 #059669);}"
                       "QPushButton:disabled{background:#9CA3AF;}"));
    connect(_checkout, &QPushButton::clicked, this, &SaleCartPanel::checkoutWanted);
    buttons->addWidget(_checkout, 1);
    col->addLayout(buttons);
    // Comes last because it touches nearly every widget made above. `_count` is still null, so the
    // first total appears without counting up.
    refresh();
}

int SaleCartPanel::lineCount() const { return int(_cards.size()); }

// Read from the state and not from the label, which may show a figure on the way while the total
// is counting.
QString SaleCartPanel::totalText() const
{
    return money::rupees(_s.cartTotal(), money::Places::Two, money::Grouping::None);
}

QString SaleCartPanel::summaryText() const { return _summary->text(); }

QWidget* SaleCartPanel::titleRow() const { return _title; }

SaleCartLineCard* SaleCartPanel::newCard(const QString& key, int index)
{
    auto* card = new SaleCartLineCard(_s, this, key, index, _dark);
    // The card sits inside this wrapper, and the wrapper is the row the column holds. That is why
    // rebuildCards passes on, and deletes, card->parentWidget() and not the card.
    auto* rise = new RetailRiseIn(0, card, 14, _column);
    rise->setObjectName(QStringLiteral("line-") + key);
    return card;
}

// Brings `_cards`, `_keys` and the column's rows into the order of `keys`. The three must agree
// when it returns, since refresh() gives card i the cart's line i by position alone.
void SaleCartPanel::rebuildCards(const QStringList& keys)
{
    // A line added at the end (the usual case): one new card, nothing else
    // moves, so adding costs the same with one line or two hundred.
    if (keys.size() > _keys.size() && std::equal(_keys.begin(), _keys.end(), keys.begin())) {
        QList<QWidget*> rows = _column->rows();
        // With a and b shown and a, b, c wanted, the loop runs only for i = 2 and builds the card
        // of c.
        for (int i = int(_keys.size()); i < keys.size(); ++i) {
            SaleCartLineCard* card = newCard(keys[i], i);
            rows << card->parentWidget();
            _cards << card;
        }
        _column->setRows(rows);
        _keys = keys;
        return;
    }
    // Otherwise cards are kept by line key: a removed line drops its own,
    // and the rest keep their widgets (and a field's focus).
    QHash<QString, SaleCartLineCard*> byKey;
    for (SaleCartLineCard* c : _cards)
        byKey.insert(c->key(), c);
    QList<SaleCartLineCard*> next;
    QList<QWidget*> rows;
    for (int i = 0; i < keys.size(); ++i) {
        // take() also removes the card from the hash, so after the loop `byKey` holds just the
        // cards whose lines have left the cart.
        SaleCartLineCard* card = byKey.take(keys[i]);
        if (!card)
            card = newCard(keys[i], i);
        next << card;
        rows << card->parentWidget();
    }
    // Deleting the wrapper deletes the card with it, as its child.
    for (SaleCartLineCard* gone : byKey)
        delete gone->parentWidget();
    _column->setRows(rows);
    _cards = next;
    _keys = keys;
}

// Safe to call often: the cards are rebuilt only when the keys or their order changed, and a card
// whose figures are the same returns early from update_. The order matters, since the cards must
// match the cart before each is told its line.
void SaleCartPanel::refresh()
{
    QStringList keys;
    keys.reserve(qsizetype(_s.cart.size()));
    for (const Json& line : _s.cart)
        keys << retail_cart::lineKey(line);
    // A change of figures under the same keys goes past this, so no widget is made or dropped for
    // it and a price field being typed in stays in place.
    if (keys != _keys)
        rebuildCards(keys);
    // The cards stand in cart order: each is told its line.
    for (int i = 0; i < int(_cards.size()); ++i)
        _cards[i]->update_(i);
    const bool empty = _s.cart.empty();
    if (_summary->text() != _s.cartSummaryText())
        _summary->setText(_s.cartSummaryText());
    _clear->setVisible(!empty);
    // With an empty cart the drawer swaps the list for the hint; the other panel keeps its list,
    // empty, and so its layout.
    _scroll->setVisible(!empty || !_inDrawer);
    _emptyHint->setVisible(empty && _inDrawer);
    _linesLabel->setText(_s.cartLinesText());
    _hold->setEnabled(!empty);
    _checkout->setEnabled(!empty);
    // The total counts from what it showed to the new figure.
    const double to = _s.cartTotal();
    // The first call writes the total directly; only later changes are counted.
    if (!_count) {
        _count = new QVariantAnimation(this);
        _count->setDuration(320);
        _count->setEasingCurve(QEasingCurve::OutCubic);
        connect(_count, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _shownTotal = v.toDouble();
            _total->setText(money::rupees(_shownTotal, money::Places::Two, money::Grouping::None));
        });
        _total->setText(money::rupees(to, money::Places::Two, money::Grouping::None));
        _shownTotal = to;
    } else if (std::abs(to - _shownTotal) > 1e-9) {
        // Counts from the figure on screen, not from the last target: if a count from 100 to 200
        // has reached 150 when the total becomes 180, it goes on from 150 to 180.
        _count->stop();
        _count->setStartValue(_shownTotal);
        _count->setEndValue(to);
        // A hidden panel does not animate. Sending the final value through the same handler keeps
        // the label and `_shownTotal` in step.
        if (isVisible())
            _count->start();
        else
            Q_EMIT _count->valueChanged(to);
    }
    // The state's tick is compared with the last one seen, so the title pops once for a new tick
    // however many refreshes follow.
    if (!_inDrawer && _s.cartBumpTick != _bumpSeen) {
        _bumpSeen = _s.cartBumpTick;
        bump();
    }
}

void SaleCartPanel::bump() { _title->pop(); }

// Only looks on: the viewport still gets its resize event after the column has been given the new
// width.
bool SaleCartPanel::eventFilter(QObject* o, QEvent* e)
{
    if (o == _scroll->viewport() && e->type() == QEvent::Resize)
        _column->setColumnWidth(_scroll->viewport()->width());
    return QWidget::eventFilter(o, e);
}

void SaleCartPanel::scrollToEnd()
{
    // After the new line is laid out; many adds in one turn scroll once.
    if (_scrollPending)
        return;
    _scrollPending = true;
    QTimer::singleShot(0, this, [this] {
        _scrollPending = false;
        QScrollBar* bar = _scroll->verticalScrollBar();
        if (!_scrollAnim) {
            _scrollAnim = new QVariantAnimation(this);
            _scrollAnim->setDuration(220);
            _scrollAnim->setEasingCurve(QEasingCurve::OutCubic);
            // The scroll bar is the connection's context, so the handler cannot run after the bar
            // is gone.
            connect(_scrollAnim, &QVariantAnimation::valueChanged, bar,
                    [bar](const QVariant& v) { bar->setValue(v.toInt()); });
        }
        // Stopped before either branch, or a scroll still running would pull the bar back from the
        // jump to the end.
        _scrollAnim->stop();
        if (!isVisible() || !Navigator::animationsEnabled()) {
            bar->setValue(bar->maximum());
            return;
        }
        _scrollAnim->setStartValue(bar->value());
        // The maximum is read here, a turn after the request, so that it can include the line just
        // added.
        _scrollAnim->setEndValue(bar->maximum());
        _scrollAnim->start();
    });
}

void SaleCartPanel::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    QColor border = retailBorderColor(_dark);
    border.setAlphaF(border.alphaF() * 0.7);
    const double r = _inDrawer ? 0 : look::dp(24);
    // The key names what the drawing below depends on besides the widget's rectangle: border
    // colour, theme and corner radius. Anything new that changes the drawing has to join it, or
    // `_face` has no way to tell the two looks apart.
    const QString key = look::colourKey(border) + u' ' + QString::number(_dark) + u' ' + QString::number(r);
    _face.paint(this, p, e->region(), key, [&](QPainter& c) {
        c.setPen(QPen(border, 1));
        c.setBrush(_dark ? QColor(255, 255, 255, 14) : QColor(255, 255, 255, 190));
        c.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    });
}

// A card belongs to a line key for its whole life, while the line's position can shift as others
// go. So `at` serves only to fill the card here, and the handlers look the position up again
// through index() or pass the key on.
SaleCartLineCard::SaleCartLineCard(PosScreenState& state, SaleCartPanel* panel, const QString& key, int at, bool dark,
                                   QWidget* parent)
    : QWidget(parent), _s(state), _key(key), _dark(dark)
{
    setObjectName(QStringLiteral("cartLineCard"));
    const QColor strong = retail::primaryText(dark), muted = retail::mutedText(dark);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(look::dpMargins(12, 10, 10, 10));
    v->setSpacing(look::dpi(6));
    auto* top = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    _name = new ClampedLabel(2, QString(), this);
    _name->setObjectName(QStringLiteral("lineName"));
    _name->setFont(look::font(13.5, 800));
    QPalette namePal = _name->palette();
    namePal.setColor(QPalette::WindowText, strong);
    _name->setPalette(namePal);
    names->addWidget(_name);
    _sub = label(this, 11, 600, muted);
    names->addWidget(_sub);
    top->addLayout(names, 1);
    auto* del = iconButton(this, QStringLiteral("close"), muted, 26, 16);
    del->setObjectName(QStringLiteral("deleteLine"));
    // The panel sends the key and not a position, which may have changed since the card was built.
    connect(del, &QToolButton::clicked, panel, [panel, key] { Q_EMIT panel->deleteWanted(key); });
    top->addWidget(del, 0, Qt::AlignTop);
    v->addLayout(top);

    auto* stepper = new QHBoxLayout;
    stepper->setSpacing(look::dpi(2));
    auto* minus = iconButton(this, QStringLiteral("remove"), QColor::fromRgba(kGreen), 32, 20);
    minus->setFixedSize(look::dpSize(32, 34));
    minus->setObjectName(QStringLiteral("stepDown"));
    connect(minus, &QToolButton::clicked, panel, [panel, key] { Q_EMIT panel->reduceWanted(key); });
    stepper->addWidget(minus);
    _qty = label(this, 13, 800, strong);
    _qty->setObjectName(QStringLiteral("lineQty"));
    _qty->setAlignment(Qt::AlignCenter);
    _qty->setMinimumWidth(look::dpi(44));
    _qty->setMaximumWidth(look::dpi(74));
    stepper->addWidget(_qty);
    auto* plus = iconButton(this, QStringLiteral("add"), QColor::fromRgba(kGreen), 32, 20);
    plus->setFixedSize(look::dpSize(32, 34));
    plus->setObjectName(QStringLiteral("stepUp"));
    connect(plus, &QToolButton::clicked, this, [this] { _s._stepUpLine(index()); });
    stepper->addWidget(plus);
    stepper->addStretch(1);
    _lineTotal = label(this, 15, 900, strong);
    _lineTotal->setObjectName(QStringLiteral("lineTotal"));
    stepper->addWidget(_lineTotal);
    v->addLayout(stepper);

    auto* priceRow = new QHBoxLayout;
    priceRow->setSpacing(look::dpi(6));
    // Makes one nudge button and adds it to the price row. `by` is the signed step in rupees,
    // copied into the click handler.
    auto nudge = [&](const QString& icon, const QString& tip, double by) {
        auto* b = new NudgeButton(icon, dark, this);
        b->setText(QStringLiteral("50"));
        b->setFont(look::font(11.5, 800));
        b->setToolTip(tip);
        b->setFixedHeight(look::dpi(34));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QToolButton::clicked, this, [this, by] {
            // The line may be gone from the cart by the time of the press, and a negative index
            // cast to size_t would read far outside it. The price is also read at the press, so
            // repeated presses build on each other: 500, 550, 600.
            const int i = index();
            if (i >= 0)
                _s._applyLinePrice(i, json::doubleOr(json::member(_s.cart[size_t(i)], "price")) + by);
        });
        priceRow->addWidget(b);
        return b;
    };
    _minus50 = nudge(QStringLiteral("remove"), QStringLiteral("Price − ₹50"), -50);
    RetailFieldOptions po;
    po.dense = true;
    po.contentPadding = QMarginsF(8, 6, 8, 6);
    FieldDecoration d = retailFieldDecoration(dark, po);
    d.textAlignment = Qt::AlignCenter;
    d.textSize = 14;
    d.textWeight = 800;
    // A position outside the cart still gives a complete card, but with no unit, no product id and
    // no figures.
    const bool known = at >= 0 && at < int(_s.cart.size());
    if (known) {
        d.suffix = QStringLiteral("/ ") + unitLabel(_s.cart[size_t(at)]);
        // Read once and kept: update_ uses it to look up the product's remembered and last sold
        // prices.
        _productId = json::textOf(json::member(_s.cart[size_t(at)], "id"));
    }
    d.prefixIcon = QStringLiteral("currency_rupee");
    d.prefixIconSize = 14;
    d.prefixMinBox = 22;
    auto* price = new TextField(d, this);
    price->setObjectName(QStringLiteral("linePrice"));
    // Lets through digits and dots only, so no minus sign and no letters. An empty field and a
    // half-typed \"12.\" must pass, or the price could not be cleared and typed anew.
    price->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), price));
    price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    price->setFixedHeight(look::dpi(36));
    // A scan into the price adds its product, as one into the search does.
    ScanRefusal::guard(price, ScanRefusal::Kind::Amount, [this](const QString& code) { _s._onRefusedScan(code); });
    // textEdited comes from typing and not from setText, so the texts that the card writes into
    // the field itself do not go back to the state as edits.
    connect(price, &QLineEdit::textEdited, this, [this](const QString& t) { _s._setLinePrice(index(), t); });
    // The signal reaches every card, and the key picks the one it is meant for. Unlike update_,
    // this also writes into a field that has the focus. An equal text is skipped because setText
    // would move the cursor to the end.
    connect(&_s, &PosScreenState::priceTextSet, price, [price, key](const QString& k, const QString& t) {
        if (k == key && price->text() != t)
            price->setText(t);
    });
    _price = price;
    priceRow->addWidget(price, 1);
    _plus50 = nudge(QStringLiteral("add"), QStringLiteral("Price + ₹50"), +50);
    v->addLayout(priceRow);

    // The strip starts with no amounts and knows only the theme; the rest comes with the first
    // update_.
    QuickAmountStrip::Values sv;
    sv.dark = dark;
    _strip = new QuickAmountStrip(
        sv, [this](double a) { _s._applyLinePrice(index(), a); }, this);
    v->addWidget(_strip);
    // Only now do all the widgets that update_ writes to exist.
    if (known)
        update_(at);
}

// Looked up afresh on each call, because a position held over from earlier may by now belong to
// another line.
int SaleCartLineCard::index() const { return _s.indexOfLineKey(_key); }

QString SaleCartLineCard::quantityText() const { return _qty->text(); }

// Gathers what the card depends on into a Shown, compares it with the last one and redraws only on
// a difference. A value that the card comes to depend on must therefore go into Shown too, or a
// change in that value alone will not appear.
void SaleCartLineCard::update_(int i)
{
    if (i < 0 || i >= int(_s.cart.size()))
        return;
    const Json& line = _s.cart[size_t(i)];
    Shown now;
    now.price = json::doubleOr(json::member(line, "price"));
    now.quantity = json::doubleOr(json::member(line, "quantity"));
    now.discount = json::doubleOr(json::member(line, "discount"));
    now.flash = _s.flashLineKey && *_s.flashLineKey == _key;
    // Here -1 stands for no price, so that gaining or losing one counts as a change. The strip
    // never gets the -1: the contains() checks below leave its optional empty instead.
    now.remembered = _s.rememberedPrices.value(_productId, -1);
    now.lastSold = _s.lastSoldPrices.value(_productId, -1);
    const auto ctrl = _s.priceCtrls.constFind(_key);
    // A price text that the state already keeps for this line is used as it stands; otherwise the
    // state is asked for one.
    now.priceText = ctrl != _s.priceCtrls.constEnd() ? *ctrl : _s._priceCtrlFor(line);
    now.recent = _s.recentAmounts;
    now.valid = true;
    // Nothing that the card shows changed: nothing to do (a long cart refreshes often).
    if (now == _shown)
        return;
    // Must be worked out before `_shown` is overwritten, as the old flag is lost after that.
    const bool flashChanged = now.flash != _shown.flash;
    _shown = now;
    ++_redraws;
    const double price = now.price, q = now.quantity;
    _name->setText(json::textOf(json::member(line, "name")));
    const QString sku = json::textOf(json::member(line, "sku"));
    _sub->setText((sku.isEmpty() ? QString() : sku + QStringLiteral("  ·  ")) +
                  money::storedRupees(retail_prices::priceText(price)) + QStringLiteral(" / ") + unitLabel(line));
    _qty->setText(ProductUnits::formatLineShort(retail_cart::modeOf(line), json::member(line, "unit_type"), q));
    // The discount is taken once from the line and not from each unit: 2 at 250 with a discount of
    // 50 make 450.
    _lineTotal->setText(money::rupees(price * q - now.discount, money::Places::Two, money::Grouping::None));
    const QString& text = now.priceText;
    // A field with the focus is left alone, so a refresh does not replace what is being typed.
    if (!_price->hasFocus() && _price->text() != text)
        _price->setText(text);
    if (_price->text().isEmpty() && !_price->hasFocus())
        _price->setText(text);
    _minus50->setEnabled(price > 0);
    QuickAmountStrip::Values sv;
    sv.amounts = _s._quickAmountsFor(line);
    sv.current = price;
    if (_s.rememberedPrices.contains(_productId))
        sv.remembered = now.remembered;
    if (_s.lastSoldPrices.contains(_productId))
        sv.lastSold = now.lastSold;
    sv.dark = _dark;
    // The strip makes its own check for equal values, so a change of quantity alone starts no fade
    // and no scrolling there.
    _strip->setValues(sv);
    if (flashChanged) {
        _flash = now.flash;
        animateFlash();
    }
}

// Moves `_flashT` between 0, the plain look, and 1, the highlighted one; paintEvent draws whatever
// value it holds.
void SaleCartLineCard::animateFlash()
{
    const double to = _flash ? 1.0 : 0.0;
    if (!isVisible() || !Navigator::animationsEnabled()) {
        // A running animation would otherwise go on writing its own values over the final one set
        // here.
        if (_flashAnim)
            _flashAnim->stop();
        _flashT = to;
        QWidget::update();
        return;
    }
    if (!_flashAnim) {
        _flashAnim = new QVariantAnimation(this);
        _flashAnim->setDuration(450);
        _flashAnim->setEasingCurve(QEasingCurve::OutCubic);
        connect(_flashAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _flashT = v.toDouble();
            QWidget::update();
        });
    }
    _flashAnim->stop();
    // Starts from the value now shown: a flash that is switched off at 0.6 fades from 0.6 to 0 and
    // does not jump to full first.
    _flashAnim->setStartValue(_flashT);
    _flashAnim->setEndValue(to);
    _flashAnim->start();
}

void SaleCartLineCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1-px inset leaves room for the border at its widest: half of 1.6 px lies outside the
    // rectangle, which is 0.8.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double t = std::clamp(_flashT, 0.0, 1.0);
    const double radius = look::dp(16);
    // Between the plain look and the highlighted one: a green tint, a 1.6-px green border and a glow.
    const QColor plainFill = _dark ? QColor(255, 255, 255, 10) : QColor(255, 255, 255, 230);
    const QColor flashFill(16, 185, 129, _dark ? 41 : 26);
    const QColor plainBorder = retailBorderColor(_dark), flashBorder = QColor::fromRgba(kGreen);
    auto mix = [t](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(
            float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    // Drawn before the card so that the glow lies under it. At t = 0.5 the glow has an alpha of 45
    // and the border is 1.3 px wide; at 0 the glow is skipped altogether.
    if (t > 0)
        shadow::paintWithin(p, r, radius, BoxShadow{QColor(16, 185, 129, int(90 * t)), QPointF(0, 0), look::dp(14), 0});
    p.setBrush(mix(plainFill, flashFill));
    p.setPen(QPen(mix(plainBorder, flashBorder), 1 + 0.6 * t));
    p.drawRoundedRect(r, radius, radius);
}
