/*
 * Builds the foot of the order cart once, then keeps it in step with the model. The constructor
 * lays out the customer row, totals card, pay block, ticket actions and order button and wires
 * them to the checkout, kitchen, held carts and passcode guard. Many handlers change the model and
 * end in changed(), which asks the state to rebuild. refresh() goes the other way, writing the
 * state and the checkout's figures into the widgets. The text fields listen to textEdited, which
 * Qt sends for user edits but not for setText(), so refresh() can fill them without setting off
 * their handlers.
 */
#include "restaurant/order/cart_footer_view.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/restaurant_glass.h"
#include "look/scan_refusal.h"
#include "look/spinner.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "look/typing_focus.h"
#include "restaurant/model/held_carts.h"
#include "restaurant/model/kitchen_output.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/order/cart_footer_buttons.h"
#include "restaurant/order/receipt_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace {
constexpr quint32 kFooterAccent = 0xFFE5303B;
constexpr quint32 kFooterGreen = 0xFF12B76A;
constexpr quint32 kFooterGreenDeep = 0xFF067647;  // under white text, at 4.5:1
QColor footerInk(bool dark) { return dark ? QColor(255, 255, 255, 230) : QColor::fromRgba(0xFF1D2129); }
QColor footerMuted(bool dark) { return dark ? QColor(255, 255, 255, 140) : QColor::fromRgba(0xFF667085); }
QString footerRupees(double v) { return money::rupees(v, money::Places::Whole, money::Grouping::None); }

QLabel* makeLabel(QWidget* parent, double size, int weight)
{
    auto* l = new QLabel(parent);
    l->setFont(look::font(size, weight));
    return l;
}

void tint(QWidget* w, const QColor& c)
{
    // Starts from the widget's own palette so its other colours stay. The three roles cover
    // labels, buttons and line edits, which lets one helper serve them all.
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::ButtonText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

// A label that answers taps.
class TapLabel : public QLabel {
public:
    TapLabel(std::function<void()> tap, QWidget* parent) : QLabel(parent), _tap(std::move(tap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Acts on release, and only if the pointer is still over the label, so a press can be
        // called off by sliding away. An empty function is skipped.
        if (rect().contains(e->position().toPoint()) && _tap)
            _tap();
    }

private:
    std::function<void()> _tap;
};

}  // namespace

// `base` grown by `factor`, in whichever unit it was set (the app's fonts are
// set in points, where pixelSize() reads -1).
QFont scaledFont(const QFont& base, double factor)
{
    QFont f = base;
    // pixelSize() is positive only for a font set in pixels. Both branches stop at 1, because Qt
    // does not accept a font size of zero or less.
    if (base.pixelSize() > 0)
        f.setPixelSize(qMax(1, qRound(base.pixelSize() * factor)));
    else
        f.setPointSizeF(qMax(1.0, base.pointSizeF() * factor));
    return f;
}

namespace {

// Setting a style sheet polishes the widget again even when it is the same.
void restyle(QWidget* w, const QString& css)
{
    if (w->styleSheet() != css)
        w->setStyleSheet(css);
}

QString pillStyle(quint32 colour, bool filled, bool enabled = true)
{
    // One colour serves as the face of a filled pill and as text and border of an outlined one.
    // Grey replaces it when disabled, whatever colour was passed in.
    QColor c = enabled ? colour::argb(colour) : QColor(150, 150, 150);
    // Outlined on the dark panel, the colour is lightened to read at 4.5:1.
    if (!filled && enabled && theme::isDark())
        c = colour::mix(c, QColor(Qt::white), 0.35);
    // The first arg() call fills %1 to %3 in one pass, and the second puts the corner radius into
    // %4, the lowest marker left.
    return QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:%4px;padding:0 8px;}")
        .arg(filled ? QStringLiteral("white") : c.name(), filled ? c.name() : QStringLiteral("transparent"), c.name())
        .arg(look::dpi(9));
}
}  // namespace

// ------------------------------------------------------------ mode switch

DiscountModeToggle::DiscountModeToggle(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setToolTip(QStringLiteral("Percentage discount — tap for flat ₹"));
}

QSize DiscountModeToggle::sizeHint() const { return QSize(look::dpi(52), look::dpi(24)); }

void DiscountModeToggle::setFlat(bool flat)
{
    // Only shows the mode and sends no signal, so refresh() can call it freely without being taken
    // for a tap.
    _flat = flat;
    setToolTip(flat ? QStringLiteral("Flat ₹ discount — tap for %")
                    : QStringLiteral("Percentage discount — tap for flat ₹"));
    update();
}

void DiscountModeToggle::paintEvent(QPaintEvent*)
{
    const bool dark = theme::isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(footerMuted(dark), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The lit half is the left one for percent and the right one for flat. At a height of 24, r is
    // 23 high; the fill is drawn 2 pixels in on each side, so it is 19 high and its radius of 11.5
    // - 2 = 9.5 still gives fully round ends.
    const QRectF half(_flat ? r.center().x() : r.left(), r.top(), r.width() / 2, r.height());
    p.setPen(Qt::NoPen);
    p.setBrush(colour::argb(kFooterAccent));
    p.drawRoundedRect(half.adjusted(2, 2, -2, -2), half.height() / 2 - 2, half.height() / 2 - 2);
    p.setFont(look::font(11, 800));
    p.setPen(_flat ? footerMuted(dark) : Qt::white);
    p.drawText(QRectF(r.left(), r.top(), r.width() / 2, r.height()), Qt::AlignCenter, QStringLiteral("%"));
    p.setPen(_flat ? Qt::white : footerMuted(dark));
    p.drawText(QRectF(r.center().x(), r.top(), r.width() / 2, r.height()), Qt::AlignCenter, QStringLiteral("₹"));
}

void DiscountModeToggle::mouseReleaseEvent(QMouseEvent* e)
{
    // The switch does not flip itself. It reports the tap, the footer changes the mode in the
    // checkout, and refresh() brings the result back through setFlat().
    if (rect().contains(e->position().toPoint()))
        Q_EMIT tapped();
}

// ------------------------------------------------------------------ footer

CartFooterView::CartFooterView(ResPosScreenModel& model, QWidget* parent) : QWidget(parent), m(model)
{
    setObjectName(QStringLiteral("cart-footer"));
    auto& s = m.state();
    auto& c = m.checkout();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, look::dpi(4), 0, 0);
    col->setSpacing(look::dpi(6));

    // Customer row.
    auto* customer = new QHBoxLayout;
    customer->setSpacing(look::dpi(4));
    _customerBtn = new QPushButton(this);
    _customerBtn->setObjectName(QStringLiteral("footer-customer"));
    _customerBtn->setMinimumHeight(look::dpi(38));
    _customerBtn->setCursor(Qt::PointingHandCursor);
    _customerBtn->setFont(look::font(12, 700));
    connect(_customerBtn, &QPushButton::clicked, this, &CartFooterView::customerSheetWanted);
    customer->addWidget(_customerBtn, 1);
    _crdr = new QToolButton(this);
    _crdr->setText(QStringLiteral("CR/DR"));
    _crdr->setIcon(icons::icon(QStringLiteral("swap_vert"), footerMuted(theme::isDark())));
    _crdr->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _crdr->setMinimumHeight(look::dpi(38));
    // The amount is read at the moment of the tap, so the receiver gets the cart as it stands then
    // and not as it was when the footer was built.
    connect(_crdr, &QToolButton::clicked, this,
            [this] { Q_EMIT customerLedgerWanted(m.checkout()._currentCartAmount()); });
    customer->addWidget(_crdr);
    _paidChip = new QPushButton(QStringLiteral("PAID"), this);
    _paidChip->setToolTip(QStringLiteral("Collected now"));
    _dueChip = new QPushButton(QStringLiteral("DUE"), this);
    _dueChip->setToolTip(QStringLiteral("Goes on the customer's account as due"));
    for (QPushButton* chip : {_paidChip, _dueChip}) {
        chip->setMinimumHeight(look::dpi(38));
        chip->setFont(look::font(11, 800));
        chip->setCursor(Qt::PointingHandCursor);
        customer->addWidget(chip);
    }
    connect(_paidChip, &QPushButton::clicked, this, [this] {
        m.checkout().setPayStatus(QStringLiteral("PAID"));
        changed();
    });
    // The chip reads DUE but the stored status is "UNPAID". refresh() compares with these same
    // strings to decide which chip is filled, so they have to change together in both places.
    connect(_dueChip, &QPushButton::clicked, this, [this] {
        m.checkout().setPayStatus(QStringLiteral("UNPAID"));
        changed();
    });
    col->addLayout(customer);

    // Totals card.
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("footer-totals"));
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(look::dpMargins(10, 4, 10, 4));
    cardCol->setSpacing(look::dpi(2));
    auto* first = new QHBoxLayout;
    // The tap only flips the flag in the state. The rows themselves are made or removed by the
    // refresh() that follows the rebuild.
    _summary = new TapLabel(
        [this] {
            m.state().showBillDetails = !m.state().showBillDetails;
            changed();
        },
        card);
    _summary->setFont(look::font(12, 600));
    _summary->setMinimumHeight(look::dpi(32));
    first->addWidget(_summary, 1);
    auto* discLabel = makeLabel(card, 11, 800);
    discLabel->setText(QStringLiteral("DISC"));
    first->addWidget(discLabel);
    _toggle = new DiscountModeToggle(card);
    // The order matters: the mode is switched first, then the text for the new mode is fetched and
    // stored. The box is filled here directly because refresh() leaves it alone while it has the
    // focus, which would keep the old mode's figure on show.
    connect(_toggle, &DiscountModeToggle::tapped, this, [this] {
        m.checkout()._toggleDiscountMode();
        m.checkout().setDiscountText(m.checkout()._discountFieldText());
        _disc->setText(m.checkout().discountText());
        changed();
    });
    first->addWidget(_toggle);
    _disc = new QLineEdit(card);
    ScanRefusal::guard(_disc);
    _disc->setObjectName(QStringLiteral("footer-discount"));
    _disc->setFixedSize(look::dpi(64), look::dpi(30));
    _disc->setAlignment(Qt::AlignCenter);
    // A minus stays in sight: "-50" is no discount, never 50.
    _disc->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9.]*")), _disc));
    _disc->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The flag is up only while changed() runs, so it covers a refresh made inside that call and
    // no later one. During it refresh() takes the field's text as the truth and hands it back to
    // the checkout, instead of overwriting the field.
    connect(_disc, &QLineEdit::textEdited, this, [this](const QString& t) {
        m.checkout().setDiscountText(t);
        m.checkout()._applyDiscountInput(t);
        // The field keeps what is being typed ("12." stays, not "12").
        _editingDisc = true;
        changed();
        _editingDisc = false;
    });
    first->addWidget(_disc);
    cardCol->addLayout(first);
    _details = new QWidget(card);
    _detailRows = new QVBoxLayout(_details);
    _detailRows->setContentsMargins(0, 0, 0, look::dpi(2));
    _detailRows->setSpacing(0);
    cardCol->addWidget(_details);
    col->addWidget(card);

    // What PLACE ORDER books: the figures and the pay segments, kept in sight
    // beside it by the cart panel however short the screen.
    _payBlock = new QWidget(this);
    _payBlock->setObjectName(QStringLiteral("footer-pay"));
    // Everything in this block has the block, not the footer, as its parent, so the whole of it
    // can be moved into another parent in one piece. The handlers still run on the footer.
    auto* payCol = new QVBoxLayout(_payBlock);
    payCol->setContentsMargins(0, 0, 0, 0);
    payCol->setSpacing(look::dpi(6));
    auto* rule = new QFrame(_payBlock);
    rule->setFrameShape(QFrame::HLine);
    payCol->addWidget(rule);
    auto* second = new QHBoxLayout;
    second->setContentsMargins(look::dpMargins(10, 0, 10, 0));
    auto* totalCaption = makeLabel(_payBlock, 11, 800);
    totalCaption->setText(QStringLiteral("TOTAL"));
    second->addWidget(totalCaption);
    _total = new TapLabel([this] { m.checkout()._editBillTotal(); }, _payBlock);
    _total->setObjectName(QStringLiteral("footer-total"));
    _total->setFont(look::font(24, 900));
    _total->setMinimumHeight(look::dpi(46));
    second->addWidget(_total, 1);
    // The discount PLACE ORDER books, in sight beside the total however far
    // the totals card above is scrolled.
    _discShown = makeLabel(_payBlock, 11, 800);
    _discShown->setObjectName(QStringLiteral("footer-discount-amount"));
    _discShown->setVisible(false);
    second->addWidget(_discShown);
    _paid = new QLineEdit(_payBlock);
    ScanRefusal::guard(_paid);
    _paid->setObjectName(QStringLiteral("footer-paid"));
    // Its green figures are the screen's own green.
    _paid->setProperty("partColours", true);
    _paid->setFixedSize(look::dpi(124), look::dpi(42));
    _paid->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _paid->setFont(look::font(16, 800));
    _paid->setInputMethodHints(Qt::ImhDigitsOnly);
    // Figures only (no exponent, no "NaN"); a minus stays in sight and the bill refuses it.
    _paid->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9.]*")), _paid));
    _paid->setPlaceholderText(QStringLiteral("PAID"));
    // The left margin keeps the typed figures clear of the PAID caption, which is a label lying
    // inside the field.
    _paid->setTextMargins(look::dpi(40), 0, look::dpi(6), 0);
    auto* paidCaption = makeLabel(_paid, 10, 800);
    paidCaption->setText(QStringLiteral("PAID"));
    // Laid out, so it stays centred when the field is lower on a short screen.
    auto* inside = new QHBoxLayout(_paid);
    inside->setContentsMargins(look::dpMargins(8, 0, 0, 0));
    inside->addWidget(paidCaption, 0, Qt::AlignLeft | Qt::AlignVCenter);
    inside->addStretch(1);
    // refresh() recolours the caption inside the field, since that is a label, but leaves the
    // field's own palette alone, so this green is set just once.
    tint(_paid, colour::argb(kFooterGreen));
    // Unlike the discount box, this handler passes the text on without calling changed().
    connect(_paid, &QLineEdit::textEdited, this, [this](const QString& t) { m.checkout().typePaid(t); });
    typingfocus::selectAllOnTap(_paid);
    second->addWidget(_paid);
    payCol->addLayout(second);

    // Pay segments.
    auto* pay = new QHBoxLayout;
    pay->setSpacing(0);
    // The first string of a pair is more than a caption: it is passed to markPaid(), compared with
    // the bill's payment method in refresh() and looked up by payButton(). Changing the wording
    // changes the key in all of these.
    const QList<QPair<QString, QString>> methods{{QStringLiteral("CASH"), QStringLiteral("payments")},
                                                 {QStringLiteral("UPI"), QStringLiteral("qr_code")},
                                                 {QStringLiteral("CARD"), QStringLiteral("credit_card")}};
    for (int i = 0; i < methods.size(); ++i) {
        const auto& [label, icon] = methods[i];
        auto* b = new PaySegment(label, icon,
                                 i == 0                        ? PaySegment::Edge::First
                                     : i == methods.size() - 1 ? PaySegment::Edge::Last
                                                               : PaySegment::Edge::Middle,
                                 _payBlock);
        // The label is copied into the handler, because `methods` is gone once the constructor
        // returns.
        connect(b, &QPushButton::clicked, this, [this, label = label] {
            m.checkout().markPaid(label);
            changed();
        });
        _pay << b;
        pay->addWidget(b, 1);
    }
    payCol->addLayout(pay);
    col->addWidget(_payBlock);

    // Actions.
    _actionRow = new QWidget(this);
    _actionRow->setObjectName(QStringLiteral("footer-actions"));
    auto* actions = new QHBoxLayout(_actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(look::dpi(4));
    // The equal stretch gives all the actions the same width. They are all made here as
    // CartActionButton, and the cast in setCompact() depends on that.
    auto action = [this, actions](const QString& label, const QString& icon, quint32 accent) {
        auto* b = new CartActionButton(label, icon, accent, _actionRow);
        actions->addWidget(b, 1);
        return b;
    };
    _kot = action(QStringLiteral("KOT"), QStringLiteral("print"), 0xFF2E90FA);
    _device = action(QStringLiteral("DEVICE"), QStringLiteral("tablet"), 0xFF7A5AF8);
    _bill = action(QStringLiteral("BILL"), QStringLiteral("receipt_long"), 0xFF12B76A);
    _hold = action(QStringLiteral("HOLD"), QStringLiteral("pause_circle"), 0xFFF79009);
    _clear = action(QStringLiteral("CLEAR"), QStringLiteral("delete_sweep"), 0xFFE53935);
    connect(_kot, &QPushButton::clicked, this, [this] { m.kitchen().printReceipt(QStringLiteral("KOT")); });
    connect(_device, &QPushButton::clicked, this, [this] { m.kitchen().sendKotToDevice(); });
    // The estimate takes the typed paid amount into account. When it yields no result, no dialog
    // opens.
    connect(_bill, &QPushButton::clicked, this, [this] {
        if (const auto r = m.checkout().estimate(m.checkout().typedPaidAmount()))
            receiptview::_showReceiptDialog(this, *r);
    });
    connect(_hold, &QPushButton::clicked, this, [this] { m.held()._holdCart(); });
    connect(_clear, &QPushButton::clicked, this, [this] { m.guard()._showClearCartPasscodeDialog(); });
    col->addWidget(_actionRow);

    _place = new PlaceOrderButton(this);
    // The spinner sits in a layout inside the button, which keeps it centred at any size, also
    // after setCompact().
    auto* placeRow = new QHBoxLayout(_place);
    _spinner = new Spinner(18, 2.5, Qt::white, _place);
    placeRow->addWidget(_spinner, 0, Qt::AlignCenter);
    // The checkout is handed a callback that may run after this view is gone. The guarded pointer
    // reads null by then, and the rebuild is skipped instead of reaching through a deleted footer.
    connect(_place, &QPushButton::clicked, this, [this] {
        QPointer<CartFooterView> self(this);
        ResCheckout::Refresh refresh = [self] {
            if (self)
                self->m.state().rebuild();
        };
        m.checkout().checkout(refresh, m.checkout().typedPaidAmount());
    });
    col->addWidget(_place);
    (void)s;
    (void)c;
}

void CartFooterView::changed() { m.state().rebuild(); }

void CartFooterView::setCompact(bool compact)
{
    // The figures for the tall form below repeat those of the constructor (38 for the customer
    // row, 46 for the total, 42 for the paid field, 6 for spacing). Change them in both places, or
    // the footer will not return to its first look after a spell in compact form.
    if (compact == _compact)
        return;
    _compact = compact;
    const int row = look::dpi(compact ? 32 : 38);
    for (QWidget* w : {static_cast<QWidget*>(_customerBtn), static_cast<QWidget*>(_crdr),
                       static_cast<QWidget*>(_paidChip), static_cast<QWidget*>(_dueChip)})
        w->setMinimumHeight(row);
    _total->setMinimumHeight(look::dpi(compact ? 34 : 46));
    _paid->setFixedSize(look::dpi(124), look::dpi(compact ? 34 : 42));
    for (PaySegment* b : std::as_const(_pay))
        b->setCompact(compact);
    // The cast is unchecked and valid only for buttons made by the constructor's `action` helper.
    for (QPushButton* b : {_kot, _device, _bill, _hold, _clear})
        static_cast<CartActionButton*>(b)->setCompact(compact);
    _place->setCompact(compact);
    // The pay block has a layout of its own, so the footer's spacing does not reach inside it and
    // has to be set there too.
    for (QLayout* l : {layout(), _payBlock->layout()})
        if (auto* col = qobject_cast<QBoxLayout*>(l))
            col->setSpacing(look::dpi(compact ? 3 : 6));
}

QPushButton* CartFooterView::payButton(const QString& method) const
{
    // The match is exact, including case, and an unknown method gives null, so callers must check
    // the result.
    for (PaySegment* b : _pay)
        if (b->text() == method)
            return b;
    return nullptr;
}

QPushButton* CartFooterView::placeOrderButton() const { return _place; }

QString CartFooterView::placeOrderAmount() const { return _place->amount(); }

QStringList CartFooterView::detailRows() const
{
    // Captions and amounts come out as separate strings, two for each row. The list is empty while
    // the details are closed, because refresh() deletes the rows then.
    QStringList out;
    for (const QLabel* l : _details->findChildren<QLabel*>())
        out << l->text();
    return out;
}

void CartFooterView::refresh()
{
    auto& s = m.state();
    auto& c = m.checkout();
    const bool dark = theme::isDark();
    // Runs first, because the checkout's field texts are read straight after it.
    c.syncFooterFields();
    // Setting a text moves the cursor to the end and drops the selection, so the field is touched
    // only when the text really differs. That lets someone type in it across refreshes.
    if (_paid->text() != c.paidText())
        _paid->setText(c.paidText());
    // There are three cases. Inside an edit the field wins and its text, such as "12.", goes back
    // to the checkout after the sync above. If the field merely has the focus, it is left alone.
    // Otherwise it takes the checkout's text.
    if (_editingDisc)
        c.setDiscountText(_disc->text());
    else if (!_disc->hasFocus() && _disc->text() != c.discountText())
        _disc->setText(c.discountText());
    s.discountFocus = _disc->hasFocus();
    s.paidFocus = _paid->hasFocus();

    // The pay block and the action row may stand in another parent.
    QList<QLabel*> labels = findChildren<QLabel*>();
    if (!isAncestorOf(_payBlock))
        labels += _payBlock->findChildren<QLabel*>();
    // This blanket colour has to come before the single labels are tinted below, or it would wipe
    // out the muted grey of the summary.
    for (QLabel* l : std::as_const(labels))
        tint(l, footerInk(dark));
    const BillFigures f = c.figures();
    const bool hasLines = !s.currentCart().empty();
    const bool hasCustomer = s.selectedCustomer.is_object();
    const bool required = TicketKind::ofTicket(s.selectedTable.name()).ticketNeedsCustomer();
    QString who;
    if (hasCustomer) {
        const QString name = json::textOr(json::member(s.selectedCustomer, "name"));
        who = (name.isEmpty() ? QStringLiteral("Customer") : name) + QStringLiteral(" · ") + c._ledgerBalanceText();
    } else {
        who = required ? QStringLiteral("Assign customer (required)") : QStringLiteral("Add customer (walk-in)");
    }
    _customerBtn->setText(look::caption(who));
    if (int(hasCustomer) != _customerIconShown) {  // drawing the icon costs more than the rest of a refresh
        _customerBtn->setIcon(
            icons::icon(hasCustomer ? QStringLiteral("person") : QStringLiteral("person_add"), Qt::white));
        _customerIconShown = int(hasCustomer);
    }
    // The walk-in grey is dark enough for its small white text.
    const quint32 rowColour = hasCustomer ? kFooterGreenDeep : required ? 0xFFD32F2F : 0xFF6B7079;
    // A chosen customer decides the colour first, and only without one does it matter whether this
    // ticket needs a customer.
    restyle(_customerBtn, pillStyle(rowColour, true));
    const QString name = json::textOr(json::member(s.selectedCustomer, "name"));
    _crdr->setToolTip(hasCustomer ? QStringLiteral("Credit / Debit on ") +
                              (name.isEmpty() ? QStringLiteral("this customer") : name) + QStringLiteral("'s account")
                                  : QStringLiteral("Credit / Debit — pick a customer first"));
    _paidChip->setVisible(hasCustomer);
    _dueChip->setVisible(hasCustomer);
    // A chip is filled only when the status equals its own word, so any other status leaves both
    // outlined.
    restyle(_paidChip, pillStyle(kFooterGreenDeep, m.checkout().payStatus() == QLatin1String("PAID")));
    restyle(_dueChip, pillStyle(0xFFD32F2F, m.checkout().payStatus() == QLatin1String("UNPAID")));

    // Any one tax above zero switches to the longer wording. A subtotal of 400 with 20 tax reads
    // "Sub ₹400  ·  Tax ₹20", and without tax it reads "Subtotal ₹400".
    const bool anyTax = f.cgst > 0 || f.sgst > 0 || f.igst > 0;
    QString summary = anyTax
        ? QStringLiteral("Sub ") + footerRupees(f.subTotal) + QStringLiteral("  ·  Tax ") + footerRupees(f.taxAmount())
        : QStringLiteral("Subtotal ") + footerRupees(f.subTotal);
    if (f.paidOnline > 0)
        summary += QStringLiteral("  ·  Paid online ") + footerRupees(f.paidOnline) + QStringLiteral(" · due ") +
            footerRupees(f.due());
    // The arrow appears on the same terms as the rows below, a tax or a discount above zero, so it
    // is not shown when opening would reveal nothing.
    if (anyTax || f.discountAmount > 0)
        summary += s.showBillDetails ? QStringLiteral("  ▴") : QStringLiteral("  ▾");
    _summary->setText(summary);
    tint(_summary, footerMuted(dark));
    _toggle->setFlat(m.checkout().isFlatDiscount());
    _disc->setPlaceholderText(m.checkout().isFlatDiscount() ? QStringLiteral("₹0") : QStringLiteral("0%"));
    restyle(_disc,
            QStringLiteral("QLineEdit{color:%1;background:%2;border:1px solid %3;border-radius:%4px;}")
                .arg(footerInk(dark).name(QColor::HexArgb), glassFieldFill(dark).name(QColor::HexArgb),
                     glassFieldEdge(dark).name(QColor::HexArgb))
                .arg(look::dpi(8)));
    if (_disc->palette().color(QPalette::PlaceholderText) != glassFieldHint(dark)) {
        _disc->ensurePolished();  // the style sheet sets the palette when it polishes
        QPalette pal = _disc->palette();
        pal.setColor(QPalette::PlaceholderText, glassFieldHint(dark));
        _disc->setPalette(pal);
    }
    // The rows are made anew on each refresh. takeAt() hands over the layout item but does not
    // delete its widget, so both are deleted here, and the labels go with their row. No pointer to
    // a row or its labels may be kept from one refresh to the next.
    while (QLayoutItem* item = _detailRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _details->setVisible(s.showBillDetails);
    if (s.showBillDetails) {
        auto mini = [this, dark](const QString& label, const QString& value) {
            auto* row = new QWidget(_details);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* l = makeLabel(row, 11, 600);
            l->setText(label);
            auto* v = makeLabel(row, 11, 700);
            v->setText(value);
            // These labels did not exist when the blanket colour was applied above, so they are
            // tinted as they are made.
            tint(l, footerMuted(dark));
            tint(v, footerInk(dark));
            h->addWidget(l, 1);
            h->addWidget(v);
            _detailRows->addWidget(row);
        };
        if (f.cgst > 0)
            mini(QStringLiteral("CGST"), money::rupees(f.cgst, money::Places::Two, money::Grouping::None));
        if (f.sgst > 0)
            mini(QStringLiteral("SGST"), money::rupees(f.sgst, money::Places::Two, money::Grouping::None));
        if (f.igst > 0)
            mini(QStringLiteral("IGST"), money::rupees(f.igst, money::Places::Two, money::Grouping::None));
        if (f.discountAmount > 0) {
            const double p = f.discountPercent;
            // A whole percentage is shown without decimals and any other with one: 10 gives "10",
            // 12.5 gives "12.5" and 33.333 gives "33.3".
            const QString pct = p == std::floor(p) ? QString::number(qint64(p)) : QString::number(p, 'f', 1);
            mini(m.checkout().isFlatDiscount() ? QStringLiteral("Discount (flat)")
                                               : QStringLiteral("Discount (") + pct + QStringLiteral("%)"),
                 QStringLiteral("-") + footerRupees(f.discountAmount));
        }
    }
    _total->setText(footerRupees(f.total));
    tint(_total, footerInk(dark));
    // Depends on the discount alone and not on showBillDetails, so the amount stays visible when
    // the details are closed.
    _discShown->setVisible(f.discountAmount > 0);
    _discShown->setText(f.discountAmount > 0 ? QStringLiteral("DISC -") + footerRupees(f.discountAmount) : QString());
    tint(_discShown, footerInk(dark));
    if (f.total != _shownTotal) {
        // The figure pulses once when the total changes.
        if (_shownTotal >= 0) {
            // The animation belongs to the label and deletes itself when it stops, so nothing has
            // to keep track of it.
            auto* a = new QVariantAnimation(_total);
            a->setDuration(420);
            a->setStartValue(0.0);
            a->setEndValue(1.0);
            a->setEasingCurve(QEasingCurve::OutCubic);
            const QFont base = look::font(24, 900);
            connect(a, &QVariantAnimation::valueChanged, _total, [this, base](const QVariant& v) {
                // The sine is 0 at both ends and 1 in the middle, so the 24 point figure grows to
                // 24 × 1.12 = 26.88 and comes back. With the ease-out the value passes 0.5 after
                // about 87 of the 420 ms, which makes the growth quick and the return slow.
                _total->setFont(scaledFont(base, 1 + 0.12 * std::sin(M_PI * v.toDouble())));
            });
            connect(a, &QVariantAnimation::finished, _total, [this, base] { _total->setFont(base); });
            a->start(QAbstractAnimation::DeleteWhenStopped);
        }
        // Stored even when no pulse was started. A negative value here means there is no earlier
        // total to compare with, so the first one appears without a pulse.
        _shownTotal = f.total;
    }
    // Safe to repeat on each refresh, since setChosen() ignores an unchanged value and starts the
    // slide only on a real change. A method that matches no segment leaves them all plain.
    for (PaySegment* b : std::as_const(_pay))
        b->setChosen(b->text() == s.bill.paymentMethod());

    const bool due = m.kitchen().hasUnsentKotItems();
    // The two kitchen buttons follow the unsent items, while the other three need only a line in
    // the cart. A ticket with nothing left to send can therefore still be billed, held or cleared.
    for (const auto& [b, on] : {std::pair{_kot, due}, std::pair{_device, due}, std::pair{_bill, hasLines},
                                std::pair{_hold, hasLines}, std::pair{_clear, hasLines}})
        b->setEnabled(on);
    const bool busy = c.screenBusy || s.isLoading;
    // A disabled button takes no clicks, so no second checkout can be started from it until a
    // refresh finds both busy flags down and at least one line in the cart.
    _place->setEnabled(!busy && hasLines);
    _place->setBusy(busy);
    // Goes together with setBusy(): the button paints no caption while busy, and the spinner fills
    // the gap.
    _spinner->setVisible(busy);
    // An empty cart passes an empty text, which removes the pill, whereas a cart with lines shows
    // its total even when that is zero.
    _place->setAmount(hasLines ? footerRupees(f.total) : QString());
}
