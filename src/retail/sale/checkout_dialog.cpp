/*
 * Shows a sale's checkout over a shared PosScreenState: the cart lines as editable cards, and
 * beside or below them the customer, discount, payment method, amount received and totals. An edit
 * is written to the state first, then refresh() reads the state's checkoutChoice() and sets the
 * labels, the visible boxes and the confirm button from it. One dialog is kept per screen and used
 * again while size, theme and scale stay the same, so reopen() must fill it from the state before
 * it is shown. A smaller dialog at the end shows the figures of an exceeded credit limit.
 */
#include "retail/sale/checkout_dialog.h"

#include "core/colour.h"
#include "core/money.h"
#include "core/product_units.h"
#include "look/async_guard.h"
#include "look/fit_label.h"
#include "look/flow_layout.h"
#include "look/glass_chip.h"
#include "look/glass_dialog_shell.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_customer_picker.h"
#include "look/retail_dialog.h"
#include "look/retail_font.h"
#include "look/retail_glass.h"
#include "look/retail_manager_pin.h"
#include "look/scan_refusal.h"
#include "look/see_through_scroll.h"
#include "look/shadow.h"
#include "look/text_field.h"
#include "look/theme.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/model/retail_price_points.h"
#include "retail/sale/new_customer_form.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <memory>

namespace {
// These colours are written alpha first (0xAARRGGBB), the order QColor::fromRgba reads.
constexpr quint32 kGreen = 0xFF10B981;
constexpr quint32 kCheckoutDialogDeepGreen = 0xFF059669;
constexpr quint32 kAmber = 0xFFF59E0B;
constexpr quint32 kRed = 0xFFEF4444;
// The object name finds the kept shell under its screen; the property of the next name holds the
// size and look it was built for.
const char* const kCheckoutShellName = "checkoutShell";
const char* const kCheckoutShellKey = "checkoutShellKey";

// The colour is written with its alpha, so a translucent text colour survives the trip through the
// style sheet.
QLabel* label(QWidget* parent, const QString& text, double size, int weight, const QColor& c)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(size, weight));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(c.name(QColor::HexArgb)));
    return l;
}

// Replaces the whole style sheet, so it suits labels that carry nothing but a colour. A label with
// its own background or padding would lose both.
void recolour(QLabel* l, const QColor& c)
{
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(c.name(QColor::HexArgb)));
}

QLabel* sectionLabel(QWidget* parent, const QString& text, bool dark)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(10.5, 800, 1.2));
    // name() without a format writes #RRGGBB, so an alpha in the colour would be dropped here,
    // unlike in label().
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(retail::mutedText(dark).name()));
    return l;
}

// Lets through digits and dots in any number and order, so a minus sign cannot be typed, but an
// empty text or "1.2.3" can. The code that reads such a field must cope with text that is not a
// number.
QRegularExpressionValidator* decimals(QObject* parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), parent);
}

QString rupees(double v) { return money::rupees(v, money::Places::Two, money::Grouping::None); }

QColor toneColour(retail_checkout::StatusLine::Tone t, bool dark)
{
    switch (t) {
    case retail_checkout::StatusLine::Amber:
        return retail::amberText(dark);
    case retail_checkout::StatusLine::Muted:
        return retail::mutedText(dark);
    case retail_checkout::StatusLine::Green:
        return retail::greenText(dark);
    case retail_checkout::StatusLine::Blue:
        return retail::infoText(dark);
    case retail_checkout::StatusLine::Red:
        return retail::alertText(dark);
    }
    // Reached just for a value outside the cases above. The switch has no default, so a compiler
    // that checks enum switches can point out a tone added later.
    return retail::mutedText(dark);
}

QString toneIcon(retail_checkout::StatusLine::Icon i)
{
    switch (i) {
    case retail_checkout::StatusLine::Wallet:
        return QStringLiteral("account_balance_wallet");
    case retail_checkout::StatusLine::Keyboard:
        return QStringLiteral("keyboard");
    case retail_checkout::StatusLine::Exchange:
        return QStringLiteral("currency_exchange");
    case retail_checkout::StatusLine::Savings:
        return QStringLiteral("savings");
    case retail_checkout::StatusLine::Verified:
        return QStringLiteral("verified");
    case retail_checkout::StatusLine::Error:
        return QStringLiteral("error");
    case retail_checkout::StatusLine::Schedule:
        return QStringLiteral("schedule");
    }
    // The fallback for an icon value that has no case above.
    return QStringLiteral("info");
}

// A label over a small centred number field, 36 high.
QWidget* miniField(QWidget* parent, bool dark, const QString& caption, const QString& text, const QString& hint,
                   double width, QLineEdit** out, QLabel** captionOut = nullptr)
{
    // The box owns the caption and the field; the caller gets plain pointers that live as long as
    // the box. out is written without a check and must not be null, while captionOut may be.
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(look::dpi(3));
    QLabel* captionLabel = label(box, caption, 10, 700, retail::mutedText(dark));
    v->addWidget(captionLabel);
    if (captionOut)
        *captionOut = captionLabel;
    RetailFieldOptions o;
    o.dense = true;
    o.hint = hint;
    o.contentPadding = QMarginsF(8, 6, 8, 6);
    FieldDecoration d = retailFieldDecoration(dark, o);
    d.textAlignment = Qt::AlignCenter;
    d.textSize = 14;
    d.textWeight = 700;
    // In the dark look the fill is white with an alpha of 0x14, that is 20 of 255, so the card
    // shows through; in the light look it is solid white.
    d.fill = QColor::fromRgba(dark ? 0x14FFFFFF : 0xFFFFFFFF);
    auto* f = new TextField(d, box);
    f->setText(text);
    f->setFixedHeight(look::dpi(36));
    f->setFixedWidth(look::dpi(width));
    f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    v->addWidget(f);
    *out = f;
    return box;
}

// One payment method's button, painted by hand. _t is how far the tile has moved from the plain
// look to the selected one; setState moves it and paintEvent blends the two looks by it.
class MethodTile : public QWidget {
public:
    MethodTile(const QString& text, const QString& icon, bool dark, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _text(text), _icon(icon), _dark(dark), _onTap(std::move(onTap))
    {
        setFixedHeight(look::dpi(62));
        setCursor(Qt::PointingHandCursor);
    }
    // Can be called again with the same values: a fade starts just when the selection differs from
    // the last one, while a new enabled state shows at the next paint.
    void setState(bool selected, bool enabled)
    {
        const bool changed = selected != _selected;
        _selected = selected;
        _enabled = enabled;
        const double to = selected ? 1.0 : 0.0;
        // The change of look takes 150 ms.
        if (changed && isVisible() && Navigator::animationsEnabled()) {
            if (!_anim) {
                _anim = new QVariantAnimation(this);
                _anim->setDuration(150);
                connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                    _t = v.toDouble();
                    update();
                });
            }
            // The fade starts from where _t stands. A tile deselected at 0.4 goes from 0.4 down to
            // 0 and does not jump to 1 first.
            _anim->stop();
            _anim->setStartValue(_t);
            _anim->setEndValue(to);
            _anim->start();
        } else if (!_anim || _anim->state() != QAbstractAnimation::Running) {
            // Without a fade the look is set at once. If one is running, _t is left to it, or a
            // repeated call with the same selection would cut the fade short.
            _t = to;
        }
        update();
    }
    bool isSelected() const { return _selected; }
    bool isTileEnabled() const { return _enabled; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(_enabled ? 1.0 : 0.34);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const double t = std::clamp(_t, 0.0, 1.0);
        // setOpacity replaces the painter's value and does not multiply it, so the tile's own
        // opacity is kept to work from. A disabled tile halfway through a fade paints its green at
        // 0.34 * 0.5 = 0.17.
        const double base = p.opacity();
        // Both looks are drawn during a fade, the green over the plain one. At either end just one
        // of them is painted.
        if (t < 1) {
            p.setBrush(_dark ? QColor(255, 255, 255, 14) : QColor(255, 255, 255, 200));
            p.setPen(QPen(retailBorderColor(_dark), 1));
            p.drawRoundedRect(r, look::dp(14), look::dp(14));
        }
        if (t > 0) {
            p.setOpacity(base * t);
            shadow::paintWithin(p, r, look::dp(14),
                                BoxShadow{QColor(16, 185, 129, 110), QPointF(0, look::dp(3)), look::dp(10), 0});
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, QColor::fromRgba(kGreen));
            g.setColorAt(1, QColor::fromRgba(kCheckoutDialogDeepGreen));
            p.setBrush(g);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(r, look::dp(14), look::dp(14));
            p.setOpacity(base);
        }
        const QColor plainFg = retail::primaryText(_dark);
        // Each colour channel moves towards white with t: a channel of 0.2 is 0.2 + 0.8 * 0.5 =
        // 0.6 halfway.
        const QColor fg = QColor::fromRgbF(float(plainFg.redF() + (1 - plainFg.redF()) * t),
                                           float(plainFg.greenF() + (1 - plainFg.greenF()) * t),
                                           float(plainFg.blueF() + (1 - plainFg.blueF()) * t));
        const double s = look::dp(20);
        icons::paint(p, QRectF(r.center().x() - s / 2, r.top() + look::dp(9), s, s), _icon, fg);
        p.setPen(fg);
        p.setFont(look::font(11, 800, 0.6));
        p.drawText(QRectF(r.left(), r.top() + look::dp(32), r.width(), look::dp(20)), Qt::AlignCenter, _text);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A tap counts on release and inside the tile, so sliding off before letting go cancels
        // it. Tapping the tile already selected still calls _onTap.
        if (_enabled && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _text, _icon;
    bool _dark;
    bool _selected = false;
    bool _enabled = true;
    double _t = 0;  // 0 plain .. 1 selected
    // Made at the first fade and then used again; as a child of the tile it goes with it.
    QVariantAnimation* _anim = nullptr;
    std::function<void()> _onTap;
};

}  // namespace

// _wide and _compact are settled here from w and h and decide how the panes are built. The dialog
// cannot switch between these forms later, so another screen size needs a new dialog, which
// keptCheckoutShell makes.
CheckoutDialog::CheckoutDialog(PosScreenState& state, QWidget* screen, bool dark, double w, double h, QWidget* parent)
    : QWidget(parent), _s(state), _screen(screen), _dark(dark), _wide(isWide(w)), _compact(isCompact(w, h)),
      _methods([](QWidget* tile, bool chosen, bool enabled) {
          // The cast holds because buildPayPane adds nothing but MethodTile objects to _methods. A
          // control of another type added there would break it.
          static_cast<MethodTile*>(tile)->setState(chosen, enabled);
      })
{
    setObjectName(QStringLiteral("CheckoutDialog"));
    const QColor strong = retail::primaryText(dark);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(18, 16, 18, 16));
    col->setSpacing(look::dpi(12));

    // Header.
    auto* head = new QHBoxLayout;
    auto* badge = new QLabel(this);
    badge->setFixedSize(look::dpSize(40, 40));
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(
        icons::icon(QStringLiteral("receipt_long"), Qt::white, look::dpi(22)).pixmap(look::dpSize(22, 22)));
    badge->setStyleSheet(QStringLiteral("background:#10B981;border-radius:%1px;").arg(look::dpi(12)));
    head->addWidget(badge);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(label(this, QStringLiteral("CHECKOUT"), 18, 900, strong));
    _subtitle = label(this, QString(), 12, 600, retail::mutedText(dark));
    _subtitle->setObjectName(QStringLiteral("checkoutCustomer"));
    titles->addWidget(_subtitle);
    head->addLayout(titles, 1);
    // Why a scan was not taken: beside the title, where it covers no control at all.
    _scanNote = new QLabel(this);
    _scanNote->setObjectName(QStringLiteral("scanNote"));
    _scanNote->setFont(look::font(12, 700));
    _scanNote->setStyleSheet(QStringLiteral("QLabel{background:#B71C1C;color:#FFFFFF;border-radius:%1px;"
                                            "padding:%2px %3px;}")
                                 .arg(look::dpi(8))
                                 .arg(look::dpi(4))
                                 .arg(look::dpi(10)));
    _scanNote->hide();
    head->addWidget(_scanNote, 0, Qt::AlignVCenter);
    // A scanner's burst while the payment is taken goes nowhere: it would
    // otherwise end in an Enter that presses CONFIRM.
    ScanRefusal::guardArea(this, _scanNote, [this] { return isOpen() && Navigator::isCurrent(this); });
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIcon(icons::icon(QStringLiteral("close"), strong, look::dpi(22)));
    close->setIconSize(look::dpSize(22, 22));
    connect(close, &QToolButton::clicked, this, [this] { popOnce(this); });
    head->addWidget(close);
    col->addLayout(head);

    // Body.
    QWidget* cartPane = buildCartPane();
    // The header has to come before both panes, because their fields are given _scanNote, which is
    // made there.
    QWidget* payPane = buildPayPane();
    if (_wide) {
        auto* row = new QHBoxLayout;
        row->setSpacing(look::dpi(14));
        // The cart takes the width that is left over, since the payment pane beside it has a fixed
        // one.
        row->addWidget(cartPane, 1);
        auto* divider = new QFrame(this);
        divider->setFixedWidth(1);
        divider->setStyleSheet(QStringLiteral("background:%1;").arg(retailBorderColor(dark).name(QColor::HexArgb)));
        row->addWidget(divider);
        payPane->setFixedWidth(look::dpi(_compact ? 330 : 358));
        row->addWidget(payPane);
        col->addLayout(row, 1);
    } else {
        col->addWidget(cartPane, 1);
        // In the narrow form the payment pane lies under the cart and is capped so that the cart
        // keeps some room. A height of 700 allows 700 - 20 - 108 = 572; at 300 the result would be
        // 172, so the floor of 220 holds.
        payPane->setMaximumHeight(look::dpi(std::max(h - 20 - 108, 220.0)));
        col->addWidget(payPane);
    }
    connect(&_s, &PosScreenState::cartChanged, this, [this] {
        // A kept dialog catches up when it opens again.
        if (!isOpen())
            return;
        // A new number of lines needs cards shown or hidden. With the same number the rate and
        // discount fields are left alone, so a field being typed in keeps its text and caret.
        if (int(_s.cart.size()) != _shownLines)
            rebuildLines();
        else
            refreshLineTotals();
        refresh();
    });
    // The cards and labels start out empty. This first fill needs both panes finished, since
    // refresh() writes to widgets from each of them.
    rebuildLines();
    refresh();
    keepAmountInSight();
}

namespace {
// A pane of the checkout: it lies well inside the dialog's opaque panel and
// fills itself with the panel's colour, so a tap's repaint (a chip, the amount,
// the status) stops here instead of redrawing the sale screen beneath.
class CheckoutPane : public QWidget {
public:
    CheckoutPane(bool dark, QWidget* parent) : QWidget(parent), _fill(GlassDialogShell::panelColour(dark))
    {
        // Tells Qt that this widget paints all of its own pixels, so nothing beneath is drawn
        // first. paintEvent must then cover the whole exposed region with an opaque colour, or old
        // pixels would stay.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        // Fills just the exposed rectangles, so a small change costs a small repaint.
        for (const QRect& r : e->region())
            p.fillRect(r, _fill);
    }

private:
    QColor _fill;
};
}  // namespace

QWidget* CheckoutDialog::buildCartPane()
{
    auto* pane = new CheckoutPane(_dark, this);
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(look::dpi(8));
    auto* head = new QHBoxLayout;
    head->addWidget(sectionLabel(pane, QStringLiteral("CART ITEMS"), _dark));
    _badge = label(pane, QString(), 10.5, 800, Qt::white);
    _badge->setObjectName(QStringLiteral("cartItemsBadge"));
    _badge->setStyleSheet(QStringLiteral("color:white;background:%1;border-radius:8px;padding:1px 7px;")
                              .arg(retail::pillFill().name()));
    head->addWidget(_badge);
    head->addStretch(1);
    v->addLayout(head);
    auto* scroll = new QScrollArea(pane);
    _cartScroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget;
    _lines = new QVBoxLayout(inner);
    _lines->setContentsMargins(0, 0, look::dpi(6), 0);
    _lines->setSpacing(look::dpi(8));
    // Keeps the cards at the top when they are few. It has to stay the last item, and
    // buildLineCard inserts in front of it.
    _lines->addStretch(1);
    look::setSeeThroughWidget(scroll, inner);
    v->addWidget(scroll, 1);
    return pane;
}

// One line's card. Cards are built once and filled with whichever line they
// show: building them anew took a frame at every opening.
struct CheckoutDialog::LineCard {
    // The card owns the widgets below it, and the struct just points at them. Whoever drops a
    // LineCard must delete its card as well, as rebuildLines does.
    QFrame* card = nullptr;
    QLabel* name = nullptr;
    GlassChip* chip = nullptr;
    QLabel* rateCaption = nullptr;
    QLineEdit* rate = nullptr;
    QLineEdit* discount = nullptr;
    QLabel* total = nullptr;
    QString key;  // the line shown now
};

// Defined here and not in the class because _cards holds unique_ptrs to LineCard, and destroying
// them needs the complete type, which is known from this point on.
CheckoutDialog::~CheckoutDialog() = default;

// Builds one empty card, wires its fields and adds it at the end of the list. Since a card shows
// different lines over time, its handlers look the line up by lc->key when they run and never keep
// a cart index.
CheckoutDialog::LineCard* CheckoutDialog::buildLineCard()
{
    const QColor strong = retail::primaryText(_dark), muted = retail::mutedText(_dark);
    auto c = std::make_unique<LineCard>();
    // The handlers hold this plain pointer. It stays valid when _cards grows, because the LineCard
    // itself is on the heap, and the connections end when the card's widgets are deleted.
    LineCard* lc = c.get();
    auto* card = new QFrame;
    lc->card = card;
    card->setObjectName(QStringLiteral("checkoutLine"));
    card->setStyleSheet(
        QStringLiteral("QFrame#checkoutLine{background:%1;border:1px solid %2;border-radius:%3px;}")
            .arg(_dark ? QStringLiteral("rgba(255,255,255,14)") : QStringLiteral("rgba(255,255,255,210)"))
            .arg(retailBorderColor(_dark).name(QColor::HexArgb))
            .arg(look::dpi(16)));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(look::dpMargins(12, 10, 12, 10));
    v->setSpacing(look::dpi(8));
    auto* top = new QHBoxLayout;
    lc->name = label(card, QString(), 14, 800, strong);
    // With the width ignored, a long product name is cut off and cannot push the chip and the
    // delete button out of the card.
    lc->name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(lc->name, 1);
    lc->chip = new GlassChip(GlassChipOptions{QString(), _dark, true, QColor::fromRgba(kGreen)}, card);
    top->addWidget(lc->chip);
    auto* del = new QToolButton(card);
    del->setObjectName(QStringLiteral("deleteLine"));
    del->setAutoRaise(true);
    del->setIcon(icons::icon(QStringLiteral("delete_outline"), QColor::fromRgba(kRed), look::dpi(20)));
    connect(del, &QToolButton::clicked, this, [this, lc] { deleteLine(lc->key); });
    top->addWidget(del);
    v->addLayout(top);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(look::dpi(10));
    fields->addWidget(miniField(card, _dark, QString(), QString(), QString(), 110, &lc->rate, &lc->rateCaption));
    lc->rate->setValidator(decimals(lc->rate));
    ScanRefusal::guard(lc->rate)->showNotesIn(_scanNote);
    // textEdited comes from typing and not from setText, so writing into the field from code does
    // not come back here as a new price.
    connect(lc->rate, &QLineEdit::textEdited, this, [this, lc](const QString& t) {
        const int index = _s.indexOfLineKey(lc->key);
        if (index >= 0)
            _s._setLinePrice(index, t);
        // The price goes into the state first, since it can change the line's discount. The
        // discount field, the line total and the summary then follow from the state.
        refreshLineDiscounts();
        refreshLineTotals();
        refresh();
    });
    // Takes over a price text set elsewhere for the line this card shows. The rate field is the
    // connection's context, so it ends with the field.
    connect(&_s, &PosScreenState::priceTextSet, lc->rate, [lc](const QString& k, const QString& t) {
        // An equal text is not set again, because setText would move the caret to the end while
        // the cashier types.
        if (k == lc->key && lc->rate->text() != t)
            lc->rate->setText(t);
    });
    fields->addWidget(
        miniField(card, _dark, QStringLiteral("Disc (₹)"), QString(), QStringLiteral("0.0"), 90, &lc->discount));
    // Only an amount from 0 to the line's own value can stand in the field.
    lc->discount->setValidator(decimals(lc->discount));
    ScanRefusal::guard(lc->discount)->showNotesIn(_scanNote);
    connect(lc->discount, &QLineEdit::textEdited, this, [this, lc](const QString& t) {
        const int index = _s.indexOfLineKey(lc->key);
        if (index < 0)
            return;
        // Above the line's value it is cut to that value, and the cashier is told.
        if (const QString shown = _s.setLineDiscount(index, t); shown != t) {
            // The field is rewritten just when the state took another text than the typed one;
            // otherwise the caret stays where it is. The blocker holds back the textChanged that
            // setText sends.
            const QSignalBlocker b(lc->discount);
            lc->discount->setText(shown);
        }
        refreshLineTotals();
        refresh();
        // Tells the other listeners that the cart's figures changed. This dialog's own handler
        // runs too, but as the number of lines is the same it refreshes the totals and leaves the
        // fields alone.
        Q_EMIT _s.cartChanged();
    });
    fields->addStretch(1);
    auto* totals = new QVBoxLayout;
    totals->setSpacing(0);
    totals->addWidget(label(card, QStringLiteral("Line Total"), 10, 700, muted), 0, Qt::AlignRight);
    lc->total = label(card, QString(), 15, 900, strong);
    lc->total->setObjectName(QStringLiteral("lineTotal"));
    totals->addWidget(lc->total, 0, Qt::AlignRight);
    fields->addLayout(totals);
    v->addLayout(fields);
    // _cards does not hold the new card yet, so its size is the new card's place: with three cards
    // it goes in at 3 and the stretch moves on to 4.
    _lines->insertWidget(int(_cards.size()), card);
    _cards.push_back(std::move(c));
    return lc;
}

// Builds cards ahead of need, up to n, and removes none. Each is hidden at once, as it has no line
// to show; rebuildLines fills and shows it later.
void CheckoutDialog::prepareLineCards(int n)
{
    while (int(_cards.size()) < n) {
        buildLineCard();
        _cards.back()->card->hide();
    }
}

// Makes card i show cart line i. It first brings the number of cards in line with the cart, then
// fills the ones in use and hides the rest, so it can be run after any change to the cart.
void CheckoutDialog::rebuildLines()
{
    const int n = int(_s.cart.size());
    while (int(_cards.size()) < n)
        buildLineCard();
    // A few spare cards wait hidden for a longer cart; a very long one's go.
    constexpr int kSpareCards = 24;
    // After a cart of 30 lines, a cart of 2 keeps max(2, 24) = 24 cards and deletes 6. A cart of
    // 30 keeps all 30.
    while (int(_cards.size()) > std::max(n, kSpareCards)) {
        // The widget goes before its LineCard, because handlers on the card's widgets still point
        // at that struct.
        delete _cards.back()->card;
        _cards.pop_back();
    }
    for (int i = 0; i < int(_cards.size()); ++i) {
        LineCard& lc = *_cards[size_t(i)];
        if (i >= n) {
            // Without its old key a hidden card no longer answers a price text meant for the line
            // it used to show.
            lc.key.clear();
            lc.card->hide();
            continue;
        }
        const Json& line = _s.cart[size_t(i)];
        lc.key = retail_cart::lineKey(line);
        // Every mode other than loose is shown as a pack from here on, in the quantity, the icon
        // and the unit.
        const bool loose = retail_cart::modeOf(line) == SaleMode::loose;
        lc.name->setText(json::textOf(json::member(line, "name")));
        GlassChipOptions chip{
            ProductUnits::formatLine(loose ? SaleMode::loose : SaleMode::pack, json::member(line, "unit_type"),
                                     json::member(line, "unit_weight"), json::doubleOr(json::member(line, "quantity"))),
            _dark, true, QColor::fromRgba(kGreen), loose ? QStringLiteral("scale") : QStringLiteral("inventory_2")};
        lc.chip->setOptions(chip);
        const QString unit = loose ? ProductUnits::looseUnit(json::member(line, "unit_type"))
                                   : ProductUnits::packLabel(json::member(line, "unit_type"), 1);
        lc.rateCaption->setText(QStringLiteral("Rate / ") + unit);
        {
            // Filling a card from the state is not an edit, so the signals setText would send are
            // held back.
            const QSignalBlocker b(lc.rate);
            lc.rate->setText(_s._priceCtrlFor(line));
        }
        const double discount = json::doubleOr(json::member(line, "discount"));
        {
            const QSignalBlocker b(lc.discount);
            // No discount is left as an empty field, so that its hint can show in place of a typed
            // zero.
            lc.discount->setText(discount > 0 ? QString::number(discount) : QString());
        }
        lc.card->show();
    }
    // Has to be set before the totals are refreshed, since that loop runs over _shownLines.
    _shownLines = n;
    refreshLineTotals();
}

void CheckoutDialog::refreshLineDiscounts()
{
    // A new rate can drop a discount that no longer fits the line.
    for (int i = 0; i < _shownLines && i < int(_s.cart.size()); ++i) {
        QLineEdit* field = _cards[size_t(i)]->discount;
        const double d = json::doubleOr(json::member(_s.cart[size_t(i)], "discount"));
        const QString text = d > 0 ? retail_prices::priceText(d) : QString();
        // The numbers are compared, not the texts: "5.0" in the field is left as typed while the
        // state holds 5. Text that is no number counts as 0 here.
        if (json::toDouble(field->text().trimmed()).value_or(0.0) != d) {
            const QSignalBlocker b(field);
            field->setText(text);
        }
    }
}

// Writes line totals and nothing else. The cards shown and the cart can differ in number until
// rebuildLines has run, so the loop stops at the smaller of the two.
void CheckoutDialog::refreshLineTotals()
{
    for (int i = 0; i < _shownLines && i < int(_s.cart.size()); ++i)
        _cards[size_t(i)]->total->setText(rupees(RetailSaleReceipt::lineTotal(_s.cart[size_t(i)])));
}

namespace {
// One field of each card that shows a line.
template <class Cards, class Field> QList<QLineEdit*> checkoutShownFields(const Cards& cards, int shown, Field field)
{
    // field is a pointer to a member of the card, so one loop serves both the rates and the
    // discounts. shown must not be above the number of cards, which rebuildLines sees to.
    QList<QLineEdit*> fields;
    for (int i = 0; i < shown; ++i)
        fields << (*cards[size_t(i)]).*field;
    return fields;
}
}  // namespace

// In cart order, without the hidden spare cards, so the index in this list is also the line's
// index at the last rebuild.
QList<QLineEdit*> CheckoutDialog::lineDiscountFields() const
{
    return checkoutShownFields(_cards, _shownLines, &LineCard::discount);
}

QList<QLineEdit*> CheckoutDialog::lineRateFields() const
{
    return checkoutShownFields(_cards, _shownLines, &LineCard::rate);
}

// Asks for the manager PIN, then removes the line. The key is taken by value because this
// coroutine goes on after its caller has returned and the card may show another line by then.
QCoro::Task<> CheckoutDialog::deleteLine(QString key)
{
    // The dialog or the state can be destroyed while the PIN is being entered. After the wait
    // neither this nor _s may be used, so both are reached through pointers that turn null.
    QPointer<CheckoutDialog> self(this);
    QPointer<PosScreenState> st(&_s);
    const int index = _s.indexOfLineKey(key);
    if (index < 0)
        co_return;
    const QString reason = QStringLiteral("Enter the manager PIN to remove ") +
        json::textOf(json::member(_s.cart[size_t(index)], "name")) + u'.';
    // The PIN prompt is opened from the sale screen when that still exists, and from this dialog
    // otherwise.
    QWidget* context = _screen ? _screen.data() : this;
    const bool ok = co_await RetailManagerPin::confirm(context, reason);
    if (!ok || !st || !st->mounted)
        co_return;
    // The line is looked up by key again, because the index found before the PIN may point at
    // another line now. False ends the matter here.
    if (!st->removeLineByKey(key))
        co_return;
    // With the last line gone there is nothing left to pay for, so the checkout closes.
    if (self && st->cart.empty())
        popOnce(self);
}

// Puts the inputs into a scroll area and the status, totals and confirm button below it, where
// they stay in sight however short the pane is. It also sets the member pointers that refresh()
// writes to without checks, so refresh() must not run before this has finished.
QWidget* CheckoutDialog::buildPayPane()
{
    const QColor strong = retail::primaryText(_dark);
    auto* pane = new CheckoutPane(_dark, this);
    auto* outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(look::dpi(10));
    auto* scroll = new QScrollArea(pane);
    _payScroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* upper = new QWidget;
    auto* v = new QVBoxLayout(upper);
    v->setContentsMargins(0, 0, look::dpi(4), 0);
    v->setSpacing(look::dpi(8));

    // Customer: in a short dialog above the part that scrolls, so it stays in
    // sight with the amount received.
    auto* customerBox = new QWidget(_compact ? pane : upper);
    auto* cb = new QVBoxLayout(customerBox);
    cb->setContentsMargins(0, 0, _compact ? look::dpi(4) : 0, 0);
    cb->setSpacing(look::dpi(8));
    auto* custHead = new QHBoxLayout;
    custHead->addWidget(sectionLabel(customerBox, QStringLiteral("CUSTOMER"), _dark));
    custHead->addStretch(1);
    auto* add = new QPushButton(QStringLiteral("NEW"), customerBox);
    add->setObjectName(QStringLiteral("newCustomerButton"));
    add->setIcon(icons::icon(QStringLiteral("person_add"), retail::greenText(_dark), look::dpi(16)));
    add->setFlat(true);
    add->setCursor(Qt::PointingHandCursor);
    add->setFont(look::font(11.5, 800));
    add->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;background:transparent;}")
                           .arg(retail::greenText(_dark).name()));
    connect(add, &QPushButton::clicked, this, [this] {
        // The form calls back later, when the dialog may be gone; the change is then dropped.
        QPointer<CheckoutDialog> self(this);
        openNewCustomerForm(this, _screen, _s, [self](std::function<void()> fn) {
            if (self)
                self->setBoth(fn);
        });
    });
    custHead->addWidget(add);
    cb->addLayout(custHead);
    CustomerPickerField::Settings ps;
    ps.dark = _dark;
    _picker = new CustomerPickerField(ps, customerBox);
    _picker->setObjectName(QStringLiteral("customerPicker"));
    cb->addWidget(_picker);
    // The picker was made with the look alone. The customers, the selection and its callbacks come
    // with this call, which needs _picker to be set.
    refreshCustomer();
    if (_compact)
        outer->addWidget(customerBox);
    else
        v->addWidget(customerBox);

    // Bill discount.
    v->addWidget(sectionLabel(upper, QStringLiteral("GLOBAL DISCOUNT (₹)"), _dark));
    RetailFieldOptions dopt;
    dopt.dense = true;
    dopt.hint = QStringLiteral("0.00");
    dopt.prefixIcon = QStringLiteral("currency_rupee");  // an amount in rupees, not a share
    auto* discount = new TextField(retailFieldDecoration(_dark, dopt), upper);
    discount->setObjectName(QStringLiteral("billDiscountField"));
    discount->setValidator(decimals(discount));
    ScanRefusal::guard(discount)->showNotesIn(_scanNote);
    discount->setText(_s.discountCtrl);
    connect(discount, &QLineEdit::textEdited, this, [this](const QString& t) {
        setBoth([this, t] {
            // The total is read before the discount changes. If the amount received was equal to
            // it, within half a paisa, the customer is paying exactly and the amount follows: with
            // 500 due and 500 received, a discount of 50 makes it 450.00. A received amount of 600
            // stays 600.
            const double before = _s.finalTotal();
            _s.discountCtrl = t;
            // An empty field, or text that is not a number, counts as no discount.
            _s.billDiscount = json::toDouble(t.trimmed()).value_or(0.0);
            if (_s.paymentMethod != QLatin1String("credit")) {
                if (const auto r = json::toDouble(_s.receivedCtrl.trimmed()); r && std::abs(*r - before) < 0.005) {
                    _s.receivedCtrl = money::fixed(_s.finalTotal(), 2);
                    _received->setText(_s.receivedCtrl);
                }
            }
        });
    });
    _discount = discount;
    v->addWidget(discount);

    // Method.
    v->addWidget(sectionLabel(upper, QStringLiteral("PAYMENT METHOD"), _dark));
    auto* methods = new QHBoxLayout;
    methods->setSpacing(look::dpi(8));
    const QList<std::tuple<QString, QString, QString>> list{
        {QStringLiteral("cash"), QStringLiteral("CASH"), QStringLiteral("payments")},
        {QStringLiteral("upi"), QStringLiteral("UPI"), QStringLiteral("qr_code_2")},
        {QStringLiteral("card"), QStringLiteral("CARD"), QStringLiteral("credit_card")},
        {QStringLiteral("credit"), QStringLiteral("CREDIT"), QStringLiteral("account_balance_wallet")}};
    for (const auto& [value, text, icon] : list) {
        // The tap handler keeps its own copy of the method's name, because the list is gone once
        // the pane is built.
        const QString m = value;
        auto* tile = new MethodTile(
            text, icon, _dark, [this, m] { pickMethod(m); }, upper);
        tile->setObjectName(QStringLiteral("method_") + m);
        methods->addWidget(tile, 1);
        // The name given here is what the state keeps in paymentMethod. refresh() marks the chosen
        // tile by it and methodTile() finds a tile by it.
        _methods.add(m, tile);
    }
    v->addLayout(methods);

    // Credit note or the amount received.
    _creditNote = new QFrame(upper);
    _creditNote->setObjectName(QStringLiteral("creditNote"));
    _creditNote->setStyleSheet(
        QStringLiteral("QFrame#creditNote{background:rgba(245,158,11,30);border:1px solid rgba(245,158,11,110);"
                       "border-radius:%1px;}")
            .arg(look::dpi(12)));
    auto* cn = new QHBoxLayout(_creditNote);
    cn->addWidget(new IconView(QStringLiteral("account_balance_wallet"), 20, QColor::fromRgba(kAmber), _creditNote));
    _creditText = label(_creditNote, QString(), 12, 600, strong);
    _creditText->setWordWrap(true);
    cn->addWidget(_creditText, 1);
    v->addWidget(_creditNote);

    // This box and the credit note take turns: refresh() shows the note for a credit sale and this
    // box for the other methods.
    _amountBox = new QWidget(upper);
    auto* av = new QVBoxLayout(_amountBox);
    av->setContentsMargins(0, 0, 0, 0);
    av->setSpacing(look::dpi(8));
    auto* amountHead = new QHBoxLayout;
    amountHead->addWidget(sectionLabel(_amountBox, QStringLiteral("AMOUNT RECEIVED"), _dark));
    amountHead->addStretch(1);
    _payInFull = label(_amountBox, QStringLiteral("PAY IN FULL"), 10.5, 900, retail::alertText(_dark));
    amountHead->addWidget(_payInFull);
    av->addLayout(amountHead);
    RetailFieldOptions ropt;
    ropt.hint = QStringLiteral("0.00");
    FieldDecoration rd = retailFieldDecoration(_dark, ropt);
    rd.textAlignment = Qt::AlignCenter;
    rd.textSize = 26;
    rd.textWeight = 900;
    auto* received = new TextField(rd, _amountBox);
    received->setObjectName(QStringLiteral("amountReceivedField"));
    received->setValidator(decimals(received));
    ScanRefusal::guard(received)->showNotesIn(_scanNote);
    received->setPlaceholderText(QString());
    // Typing updates the state and this dialog but does not send the state's changed signal,
    // unlike the edits that go through setBoth.
    connect(received, &QLineEdit::textEdited, this, [this](const QString& t) {
        _s.receivedCtrl = t;
        refresh();
    });
    _received = received;
    Navigator::passEnterOn(received);
    auto* prefixRow = new QHBoxLayout;
    prefixRow->addWidget(label(_amountBox, QStringLiteral("₹ "), 22, 900, strong));
    prefixRow->addWidget(received, 1);
    av->addLayout(prefixRow);
    // The chips wrap onto a second row when the pane is too narrow for them all.
    auto* chipBox = new QWidget(_amountBox);
    chipBox->setObjectName(QStringLiteral("quickChips"));
    auto* chips = new FlowLayout(chipBox, look::dpi(6), look::dpi(6));
    chips->setCentred(true);
    // -1 marks the chip that stands for the whole total and is never used as an amount.
    QList<std::pair<QString, double>> quick{{QStringLiteral("EXACT"), -1},
                                            {QStringLiteral("₹100"), 100},
                                            {QStringLiteral("₹500"), 500},
                                            {QStringLiteral("₹2000"), 2000}};
    // A compact dialog has the four chips above; the roomier one adds these two after them, so the
    // chips are not in order of amount.
    if (!_compact)
        quick += {{QStringLiteral("₹200"), 200}, {QStringLiteral("₹1000"), 1000}};
    for (const auto& [text, amount] : quick) {
        const double a = amount;
        GlassChipOptions o{text, _dark, false, QColor::fromRgba(kGreen)};
        // The total is read at the tap, not when the chip is built, so EXACT fits the cart and
        // discount of that moment.
        o.onTap = [this, a] { pickQuick(a < 0 ? _s.finalTotal() : a); };
        auto* chip = new GlassChip(o, chipBox);
        chip->setObjectName(QStringLiteral("quickChip"));
        chips->addWidget(chip);
        _quick << chip;
    }
    av->addWidget(chipBox);
    v->addWidget(_amountBox);
    v->addStretch(1);
    look::setSeeThroughWidget(scroll, upper);
    outer->addWidget(scroll, 1);
    // Stands in for the height of the Received row while that is hidden. It starts at zero, and
    // refresh() sets its height and redoes the layout through _payOuter.
    _receivedRoom = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    outer->addSpacerItem(_receivedRoom);
    _payOuter = outer;

    // Summary.
    auto* summary = new QFrame(pane);
    summary->setObjectName(QStringLiteral("checkoutSummary"));
    summary->setStyleSheet(
        QStringLiteral("QFrame#checkoutSummary{background:%1;border:1px solid %2;border-radius:%3px;}")
            .arg(_dark ? QStringLiteral("rgba(255,255,255,12)") : QStringLiteral("rgba(255,255,255,220)"))
            .arg(retailBorderColor(_dark).name(QColor::HexArgb))
            .arg(look::dpi(18)));
    auto* sv = new QVBoxLayout(summary);
    sv->setContentsMargins(look::dpMargins(14, 12, 14, 12));
    sv->setSpacing(look::dpi(6));
    auto* statusRow = new QHBoxLayout;
    _statusIcon = new IconView(QStringLiteral("keyboard"), 18, retail::mutedText(_dark), summary);
    statusRow->addWidget(_statusIcon);
    _status = label(summary, QString(), 12.5, 800, strong);
    _status->setObjectName(QStringLiteral("statusLine"));
    _status->setWordWrap(true);
    statusRow->addWidget(_status, 1);
    sv->addLayout(statusRow);
    // Adds a caption and value row and stores the value label in the member passed in. The
    // Received row also hands out its holder and caption, because refresh() hides the one and
    // rewrites the other.
    auto row = [&](const QString& caption, QLabel*& value, QWidget** holder = nullptr, QLabel** captionOut = nullptr) {
        auto* w = new QWidget(summary);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        auto* c = label(w, caption, 12, 600, retail::mutedText(_dark));
        h->addWidget(c);
        h->addStretch(1);
        value = label(w, QString(), 12.5, 800, strong);
        h->addWidget(value);
        sv->addWidget(w);
        if (holder)
            *holder = w;
        if (captionOut)
            *captionOut = c;
    };
    row(QStringLiteral("Cart Subtotal"), _subtotal);
    row(QStringLiteral("Global Discount"), _globalDiscount);
    row(QString(), _receivedValue, &_receivedRow, &_receivedLabel);
    auto* finalRow = new QHBoxLayout;
    finalRow->addWidget(label(summary, QStringLiteral("FINAL TOTAL"), 13, 900, strong));
    auto* final = new FitLabel(summary);
    final->setFont(look::font(24, 900));
    QPalette finalPal = final->palette();
    finalPal.setColor(QPalette::WindowText, QColor::fromRgba(kCheckoutDialogDeepGreen));
    final->setPalette(finalPal);
    final->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    final->setObjectName(QStringLiteral("finalTotal"));
    _final = final;
    finalRow->addWidget(_final, 1);
    sv->addLayout(finalRow);
    // These options last until the first refresh(), which replaces them with ones that depend on
    // whether the sale can be confirmed.
    AsyncActionButton::Options co;
    // The button's action can run when the state is already gone, so it goes through a guarded
    // pointer and then does nothing.
    QPointer<PosScreenState> st(&_s);
    co.action = [st]() -> QCoro::Task<> {
        if (st)
            co_await st->_checkout();
    };
    co.label = QStringLiteral("CONFIRM SALE");
    co.busyLabel = QStringLiteral("PROCESSING…");
    co.icon = QStringLiteral("check_circle");
    _confirm = new AsyncActionButton(co, summary);
    _confirm->setObjectName(QStringLiteral("confirmSale"));
    Navigator::setEnterButton(_confirm);
    sv->addWidget(_confirm);
    outer->addWidget(summary);
    return pane;
}

// Gives the picker a complete new set of settings, callbacks included. It reads the state and
// changes nothing in it, so it is run whenever the customers or the selection differ from what the
// picker holds.
void CheckoutDialog::refreshCustomer()
{
    CustomerPickerField::Settings ps;
    ps.dark = _dark;
    ps.customers = _s.customers;
    ps.selectedId = _s.selectedCustomerId;
    ps.placeholder = QStringLiteral("Choose a customer…");
    ps.allowWalkIn = true;
    ps.walkInLabel = QStringLiteral("Walk-in Customer (Default)");
    ps.title = QStringLiteral("SELECT CUSTOMER");
    ps.steadyHeight = true;
    QPointer<CheckoutDialog> self(this);
    ps.onChanged = [self](std::optional<QString> id) {
        if (!self)
            return;
        self->setBoth([self, id] {
            auto& s = self->_s;
            // A walk-in is stored as no customer at all, whether the picker sends its walk-in id
            // or nothing. The rest of the code then has a single case to test.
            s.selectedCustomerId = id && *id != QLatin1String(kRetailWalkIn) ? id : std::nullopt;
            // Credit needs an account to add the due to. Going back to a walk-in while credit is
            // chosen therefore switches to cash and empties the amount.
            if (!s.selectedCustomerId && s.paymentMethod == QLatin1String("credit")) {
                s.paymentMethod = QStringLiteral("cash");
                s.receivedCtrl.clear();
                self->_received->clear();
            }
        });
    };
    ps.onAddNew = [self] {
        if (self)
            openNewCustomerForm(self, self->_screen, self->_s, [self](std::function<void()> fn) {
                if (self)
                    self->setBoth(fn);
            });
    };
    _picker->setSettings(ps);
}

// Runs an edit of the state, brings this dialog up to date and then tells the other listeners. The
// order matters: both the dialog and the listeners must read the state after the change. An empty
// function is allowed and just refreshes.
void CheckoutDialog::setBoth(const std::function<void()>& change)
{
    if (change)
        change();
    refresh();
    Q_EMIT _s.changed();
}

// Each pick starts with an empty amount, even when the same method is tapped again, so an amount
// entered for cash is not carried over to a card.
void CheckoutDialog::pickMethod(const QString& method)
{
    setBoth([this, method] {
        _s.paymentMethod = method;
        // The state and the field are both emptied by hand, since clear() does not send textEdited
        // and one would not follow the other.
        _s.receivedCtrl.clear();
        _received->clear();
    });
    // The choice may have swapped the amount box for the credit note, so the scroll position is
    // set anew.
    keepAmountInSight();
}

void CheckoutDialog::pickQuick(double amount)
{
    setBoth([this, amount] {
        // A whole amount is written without decimals, others with two: 500 gives "500" and 499.5
        // gives "499.50". The small tolerance keeps a rounding error in the sum from adding ".00".
        const bool whole = std::abs(amount - std::round(amount)) < 1e-9;
        _s.receivedCtrl = QString::number(amount, 'f', whole ? 0 : 2);
        _received->setText(_s.receivedCtrl);
    });
}

// Brings the header, the payment pane and the summary in line with the state, all from one Choice
// so that they agree with each other. The line cards are not filled here; rebuildLines and the two
// refreshLine methods do that. It runs on each keystroke in the amount field, so the dearer steps
// are skipped when nothing differs.
void CheckoutDialog::refresh()
{
    const retail_checkout::Choice c = _s.checkoutChoice();
    const bool credit = c.credit();
    if (const auto customer = _s._activeCustomer())
        _subtitle->setText(json::textOf(json::member(*customer, "name")).isEmpty()
                               ? QStringLiteral("Customer")
                               : json::textOf(json::member(*customer, "name")));
    else
        _subtitle->setText(c.walkIn ? QStringLiteral("Walk-in Customer") : QStringLiteral("Customer"));
    _badge->setText(QString::number(_s.cart.size()));
    // Just the number of customers is compared here, which is cheap enough for every keystroke.
    // reopen() compares the lists themselves.
    if (_picker->settings().selectedId != _s.selectedCustomerId ||
        _picker->settings().customers.size() != _s.customers.size())
        refreshCustomer();
    // The credit tile is disabled for a walk-in, who has no account to charge.
    _methods.mark(_s.paymentMethod, [&c](const QString& m) { return !(m == QLatin1String("credit") && c.walkIn); });
    _creditNote->setVisible(credit);
    _amountBox->setVisible(!credit);
    _creditText->setText(QStringLiteral("Nothing collected now. The full ") + rupees(c.total) +
                         QStringLiteral(" is added to the customer's account as due."));
    _payInFull->setVisible(c.walkIn);
    // While the cashier types, the two texts are already equal, and setting the text again would
    // send the caret to the end.
    if (_received->text() != _s.receivedCtrl)
        _received->setText(_s.receivedCtrl);

    const auto line = retail_checkout::statusLine(c);
    const QColor tone = toneColour(line.tone, _dark);
    _status->setText(line.text);
    recolour(_status, tone);
    _statusIcon->setIcon(toneIcon(line.icon));
    _statusIcon->setColour(tone);
    _subtotal->setText(rupees(_s.cartTotal()));
    _globalDiscount->setText(QStringLiteral("- ") + rupees(_s.billDiscount));
    // While the row is hidden its room stays above the summary: the dialog
    // keeps its height and CONFIRM stays under the finger when an amount comes.
    const bool received = !credit && c.received > 0;
    _receivedRow->setVisible(received);
    // A hidden row also gives up the spacing beside it, so both are counted. With a row 18 high
    // and a spacing of 6 the room is 24 while the row is hidden and 0 once it shows.
    const int room =
        received ? 0 : _receivedRow->sizeHint().height() + _receivedRow->parentWidget()->layout()->spacing();
    // changeSize does not redo the layout by itself, hence the invalidate. An unchanged height
    // skips both.
    if (_receivedRoom->sizeHint().height() != room) {
        _receivedRoom->changeSize(0, room, QSizePolicy::Minimum, QSizePolicy::Fixed);
        _payOuter->invalidate();
    }
    _receivedLabel->setText(QStringLiteral("Received (") + _s.paymentMethod.toUpper() + u')');
    _receivedValue->setText(rupees(c.received));
    _final->setText(rupees(c.total));

    // Holds the reason why the sale cannot be confirmed yet, or nothing. The reason becomes the
    // button's own label, so the cashier reads it where the next tap would go.
    const auto blocker = retail_checkout::paymentBlocker(c);
    // The options replace the button's earlier ones as a whole, so the action has to be given
    // again each time.
    AsyncActionButton::Options co;
    QPointer<PosScreenState> st(&_s);
    co.action = [st]() -> QCoro::Task<> {
        if (st)
            co_await st->_checkout();
    };
    co.label = blocker ? *blocker : QStringLiteral("CONFIRM SALE");
    co.busyLabel = QStringLiteral("PROCESSING…");
    co.icon = blocker ? QStringLiteral("lock") : QStringLiteral("check_circle");
    co.enabled = !blocker;
    if (blocker)
        co.colors = {QColor::fromRgba(0xFF9CA3AF), QColor::fromRgba(0xFF6B7280)};
    _confirm->setButtonOptions(co);
}

// Fills a kept dialog from the state, which may have changed while the dialog was closed and did
// not follow cartChanged. Call it before the dialog is shown, as openCheckoutDialog does.
void CheckoutDialog::reopen()
{
    // A field may still hold the focus from the last time; it is let go before the texts are
    // replaced.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    _discount->setText(_s.discountCtrl);
    _received->setText(_s.receivedCtrl);
    // Run without comparing line counts: another sale can have the same number of lines and quite
    // different products.
    rebuildLines();
    if (_picker->settings().selectedId != _s.selectedCustomerId || _picker->settings().customers != _s.customers)
        refreshCustomer();
    // The last sale may have left either pane scrolled down.
    _cartScroll->verticalScrollBar()->setValue(0);
    _payScroll->verticalScrollBar()->setValue(0);
    refresh();
    keepAmountInSight();
}

// A dialog kept aside for later has no route, so being built, or having a parent, does not count
// as open.
bool CheckoutDialog::isOpen() const { return Navigator::routeOf(this) != nullptr; }

QString CheckoutDialog::statusText() const { return _status->text(); }

QString CheckoutDialog::confirmLabel() const { return _confirm->options().label; }

bool CheckoutDialog::confirmEnabled() const { return _confirm->guard()->isEnabled(); }

QList<QWidget*> CheckoutDialog::quickChips() const { return _quick; }

QWidget* CheckoutDialog::methodTile(const QString& method) const
{
    return _methods.control(method);
}

void CheckoutDialog::resizeEvent(QResizeEvent* e)
{
    // A new height changes what fits in the scroll area, so after the base class the amount is
    // brought back into view.
    QWidget::resizeEvent(e);
    keepAmountInSight();
}

void CheckoutDialog::keepAmountInSight()
{
    // Queued, so that the scrolling happens after the present change is through and not in the
    // middle of it. The dialog may be destroyed before then, which is why the pointer is tested
    // first.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<CheckoutDialog>(this)] {
            if (!self || !self->_payScroll)
                return;
            // isVisibleTo tells whether the box would show if the dialog did, so the right one is
            // picked even before the dialog is on screen.
            QWidget* key = self->_amountBox->isVisibleTo(self) ? self->_amountBox : self->_creditNote;
            self->_payScroll->ensureWidgetVisible(key, 0, 0);
        },
        Qt::QueuedConnection);
}

void CheckoutDialog::mousePressEvent(QMouseEvent* e)
{
    // A press that no child has handled ends up here. It takes the focus out of the field being
    // edited, so tapping an empty spot ends the typing.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    QWidget::mousePressEvent(e);
}

namespace {
// The kept shell of the checkout for the screen's size and look, built when none is.
GlassDialogShell* keptCheckoutShell(QWidget* screen, PosScreenState& state)
{
    // Sizes come from the root navigator if there is one, then from the screen's own, and from the
    // screen itself when it has neither. They are turned into logical units, as the limits below
    // are.
    Navigator* nav = Navigator::root();
    if (!nav)
        nav = Navigator::of(screen);
    const double w = nav ? look::logical(nav->width()) : look::logical(screen->width());
    const double h = nav ? look::logical(nav->height()) : look::logical(screen->height());
    const bool dark = theme::isDark();
    // Building the dialog took the interface thread for several frames at
    // every sale: one is kept per screen, size and look.
    const QString key = QStringLiteral("%1 %2 %3 %4").arg(w).arg(h).arg(dark).arg(look::dp(100));
    // Just the screen's direct children are searched, so another screen's checkout is not picked
    // up.
    auto* shell = screen->findChild<GlassDialogShell*>(QLatin1String(kCheckoutShellName), Qt::FindDirectChildrenOnly);
    CheckoutDialog* content = shell ? shell->findChild<CheckoutDialog*>() : nullptr;
    // The key joins the width, height, theme and scale, for example "1280 800 1 100". The dialog
    // fixes its pixel sizes and colours while it is built, so a change in any of these calls for a
    // new one.
    if (content && shell->property(kCheckoutShellKey).toString() == key)
        return shell;
    if (shell) {
        // deleteLater leaves the old shell among the children for a while. Without its name it can
        // no longer be found in place of the new one.
        shell->setObjectName(QString());
        shell->deleteLater();
    }
    content = new CheckoutDialog(state, screen, dark, w, h);
    const bool wide = CheckoutDialog::isWide(w);
    // In the wide form a width of 1000 gives 944, and 1280 gives 1224, which is cut to 1160; it
    // does not go below 880. In the narrow form 10 is left free on each side.
    const double width = wide ? std::min(std::max(w - 56, 880.0), 1160.0) : w - 20;
    const double maxH = CheckoutDialog::isCompact(w, h) ? h - 24 : h - 52;
    content->setMaximumHeight(look::dpi(maxH));
    // The minimum must not pass the maximum: a compact screen 500 high has a maximum of 476, and
    // the minimum is then 476 too, not 560.
    content->setMinimumHeight(look::dpi(std::min(maxH, 560.0)));
    // The side margins share what the width leaves over, which centres the dialog: (1280 - 1160) /
    // 2 = 60 on each side.
    shell = new GlassDialogShell(new RetailTypeScope(content), dark, width,
                                 QMarginsF((w - width) / 2, 12, (w - width) / 2, 12));
    shell->setObjectName(QLatin1String(kCheckoutShellName));
    // Stored on the shell so that the next call can compare it with the size and look of that
    // moment.
    shell->setProperty(kCheckoutShellKey, key);
    Navigator::keepAside(shell, screen);
    return shell;
}
}  // namespace

// Builds the checkout ahead of the first sale without showing it. It can be called again: a shell
// that still fits is returned as it is, and cards are added just up to the number asked for.
QWidget* prepareCheckoutDialog(QWidget* screen, PosScreenState& state)
{
    GlassDialogShell* shell = keptCheckoutShell(screen, state);
    // A sale's first lines find their cards built.
    if (CheckoutDialog* content = shell->findChild<CheckoutDialog*>())
        content->prepareLineCards(4);
    return shell;
}

// Prepares the state, fills the kept dialog from it and shows it. The state's texts are set first
// because reopen() copies them into the fields.
CheckoutDialog* openCheckoutDialog(QWidget* screen, PosScreenState& state)
{
    state.receivedCtrl.clear();
    // A discount already on the bill is written out, 50 as "50.00". Zero gives an empty text, so
    // the field shows its hint.
    state.discountCtrl = state.billDiscount > 0 ? money::fixed(state.billDiscount, 2) : QString();
    GlassDialogShell* shell = keptCheckoutShell(screen, state);
    CheckoutDialog* content = shell->findChild<CheckoutDialog*>();
    // Built now or ahead of this sale: filled from the state as it is now.
    content->reopen();
    RetailDialogOptions o;
    o.barrierColor = QColor(0, 0, 0, 128);
    o.barrierDismissible = true;
    o.fromRight = true;
    // The shell has to outlive this showing, since the next keptCheckoutShell call looks for it
    // under the screen.
    o.keepContentIn = screen;
    showRetailDialog(screen, shell, o);
    // The dialog belongs to the kept shell and is used again for later sales, so the caller must
    // not delete it.
    return content;
}

namespace {

// "Transaction Blocked": the customer's limit, the balance, this bill and the new total.
class CreditLimitBlock : public QWidget {
public:
    CreditLimitBlock(const retail_checkout::LimitFigures& f, bool dark, QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("CreditLimitBlock"));
        const QColor strong = retail::primaryText(dark), muted = retail::mutedText(dark);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(look::dpMargins(22, 20, 22, 18));
        v->setSpacing(look::dpi(8));
        auto* head = new QHBoxLayout;
        head->addWidget(new IconView(QStringLiteral("block"), 26, QColor::fromRgba(kRed), this));
        head->addWidget(label(this, QStringLiteral("Transaction Blocked"), 18, 900, QColor::fromRgba(kRed)), 1);
        v->addLayout(head);
        // The two helpers capture by reference, which holds because they run just inside this
        // constructor.
        auto divider = [&] {
            auto* d = new QFrame(this);
            d->setFixedHeight(1);
            d->setStyleSheet(QStringLiteral("background:%1;").arg(retailBorderColor(dark).name(QColor::HexArgb)));
            v->addWidget(d);
        };
        auto row = [&](const QString& caption, double amount, bool bold) {
            auto* h = new QHBoxLayout;
            h->addWidget(label(this, caption, bold ? 15 : 12.5, bold ? 800 : 600, bold ? strong : muted));
            h->addStretch(1);
            auto* value = label(this, rupees(amount), bold ? 15 : 12.5, 800, strong);
            value->setObjectName(QStringLiteral("limitRow"));
            h->addWidget(value);
            v->addLayout(h);
        };
        row(QStringLiteral("Credit Limit"), f.limit, true);
        divider();
        row(QStringLiteral("Current Balance"), f.balance, false);
        row(QStringLiteral("+ This Bill"), f.amount, false);
        divider();
        // The new total and the excess are asked of the figures themselves, so this dialog does no
        // sums of its own.
        row(QStringLiteral("New Total"), f.newTotal(), true);
        auto* box = label(this, QStringLiteral("Limit exceeded by ₹") + money::fixed(f.exceededBy(), 2), 13, 800,
                          QColor::fromRgba(kRed));
        box->setObjectName(QStringLiteral("limitExceeded"));
        // This replaces the style sheet label() had set, so the text colour has to be given again
        // with the box's own look.
        box->setStyleSheet(
            QStringLiteral("color:#DC2626;background:rgba(239,68,68,28);border:1px solid rgba(239,68,68,110);"
                           "border-radius:10px;padding:8px;"));
        v->addWidget(box);
        v->addWidget(label(this, QStringLiteral("Please collect a payment to proceed."), 12, 600, muted));
        auto* ok = new QPushButton(QStringLiteral("OK, GOT IT"), this);
        ok->setObjectName(QStringLiteral("limitOk"));
        ok->setCursor(Qt::PointingHandCursor);
        ok->setFont(look::font(13, 800));
        ok->setFixedHeight(look::dpi(44));
        ok->setStyleSheet(
            QStringLiteral("QPushButton{background:#DC2626;color:white;border:none;border-radius:12px;}"));
        connect(ok, &QPushButton::clicked, this, [this] { popOnce(this); });
        v->addWidget(ok);
    }
};

}  // namespace

// Finishes when the dialog has been closed, so a caller can await it. The figures are taken by
// value because the coroutine may outlast the caller's own copy.
QCoro::Task<> showCreditLimitDialog(QWidget* context, retail_checkout::LimitFigures figures)
{
    const bool dark = theme::isDark();
    auto* content = new CreditLimitBlock(figures, dark);
    // Unlike the checkout this shell is built anew each time, as its figures are fixed in the
    // constructor.
    auto* shell = new GlassDialogShell(content, dark, 380, QMarginsF(16, 24, 16, 24));
    RetailDialogOptions o;
    // A tap beside the dialog does not close it; the cashier has to answer with the button.
    o.barrierDismissible = false;
    RouteFuture f = showRetailDialog(context, shell, o);
    co_await f;
}
