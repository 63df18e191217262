/*
 * Draws one sale as a tile of the history list and builds the dialogs that open over that list: a
 * PIN prompt, a void confirmation, a sale's details, a payment form and a customer mark form. A
 * tile is built empty, filled with a row of the state by fill(), and may be refilled with another
 * row; it reports taps by row number. The dialog functions build a card, connect it to the
 * caller's gate, request, actions or callback, push it over the context and return the card. Typed
 * input goes out to those objects, and signals from a gate or request close its dialog. They may
 * be destroyed before the card is, so the handlers hold them through QPointer.
 */
#include "restaurant/history/history_dialogs.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/blur_barrier.h"
#include "look/flow_layout.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/scan_refusal.h"
#include "look/spinner.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "restaurant/history/model/history_actions.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/model/sale_receipt.h"
#include "restaurant/order/order_dialogs.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

using namespace history;

namespace {

// The colours are ARGB with a full alpha byte. QColor::fromRgba keeps that byte, so a colour
// written without the leading FF would be drawn fully transparent.
constexpr quint32 kTileRed = 0xFFE53935, kTileGreen = 0xFF43A047, kTileOrange = 0xFFFB8C00, kTileTeal = 0xFF00897B,
                  kTileGrey = 0xFF8A8F98, kTileBlue = 0xFF1E88E5, kTileIndigo = 0xFF3949AB;

// HexArgb puts the alpha first, as Qt style sheets read it: 0xFFE53935 becomes "#ffe53935".
QString tileCss(quint32 argb) { return QColor::fromRgba(argb).name(QColor::HexArgb); }

// Replaces the colour's alpha instead of multiplying it, so the alpha in argb has no effect. For
// example 0xFFE53935 at 0.15 becomes "#26e53935", since 0.15 of 255 is 38, or 0x26.
QString tint(quint32 argb, double alpha)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(alpha));
    return c.name(QColor::HexArgb);
}

// The colour is set by a style sheet of the same form as tileLabelCss gives, so fill() can later
// recolour a label by replacing the whole sheet without losing its transparent background.
QLabel* tileLabel(const QString& text, double size, int weight, quint32 colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(size, weight));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(tileCss(colour)));
    return l;
}

// Starts from the label's current font, so the size, weight and slant set earlier survive the
// change.
void setStruck(QLabel* l, bool on)
{
    QFont f = l->font();
    f.setStrikeOut(on);
    l->setFont(f);
}

// Text in an accent colour on the dark look: lightened as far as the darkest tint it sits on needs.
quint32 tileInk(quint32 colour)
{
    // On the light look the colour comes back unchanged.
    return theme::isDark() ? colour::readableOn(QColor::fromRgba(colour), QColor::fromRgba(0xFF2A2140)).rgba() : colour;
}

// A chip's text on its own tint: a deeper shade of its colour on the light look, so it reads at 3:1 or more.
void styleChip(QPushButton* b, quint32 colour)
{
    // The ink depends on the look in force at the time of the call, so a chip that outlives a
    // change of look has to be styled again, as SaleTile::fill does. The tint behind it is the
    // plain colour at 15% on both looks.
    const QColor ink =
        theme::isDark() ? QColor::fromRgba(tileInk(colour)) : colour::mix(QColor::fromRgba(colour), Qt::black, 0.25);
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border-radius:8px;padding:2px 8px;}")
                         .arg(ink.name(QColor::HexArgb), tint(colour, 0.15)));
}

// Returns a button with no click handler. The caller connects it, or makes it transparent to the
// mouse when it is there just to be read.
QPushButton* chip(const QString& text, quint32 colour, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setText(text);
    b->setFont(look::font(10, 800));
    b->setFlat(true);
    styleChip(b, colour);
    return b;
}

QString tileLabelCss(quint32 colour) { return QStringLiteral("color:%1;background:transparent;").arg(tileCss(colour)); }

quint32 textArgb(bool dark) { return dark ? 0xFFFFFFFF : 0xFF212121; }

// The card every history dialog stands on, with its column.
QWidget* card(const QString& name, int width, QVBoxLayout** col)
{
    // The width is in unscaled units and is scaled here, so callers must not pass a width already
    // put through look::dpi. The height is left to the content unless the caller fixes it. The
    // column belongs to the card, and *col is just a way to reach it.
    QWidget* c = orderdialogs::dialogCard(theme::isDark());
    c->setObjectName(name);
    c->setFixedWidth(look::dpi(width));
    *col = new QVBoxLayout(c);
    (*col)->setContentsMargins(look::dpMargins(22, 20, 22, 18));
    (*col)->setSpacing(look::dpi(10));
    return c;
}

// A button that shows a white spinner instead of its caption while busy.
struct BusyButton {
    // Plain pointers: the button belongs to the dialog and the spinner is the button's child, so
    // both go with the card and nothing is deleted here.
    QPushButton* button;
    Spinner* spinner;
    // Kept because the button's own text is emptied while busy and has to be put back afterwards.
    QString caption;
    void setBusy(bool on)
    {
        // A disabled button gives no clicks, so a second tap cannot send the same thing again
        // while the first is on its way.
        button->setEnabled(!on);
        button->setText(on ? QString() : caption);
        // Centred at each change and not once at creation, because the button gets its real width
        // when the card is laid out. On a button 200 wide an 18 wide spinner goes to x = (200 -
        // 18) / 2 = 91.
        spinner->move((button->width() - spinner->width()) / 2, (button->height() - spinner->height()) / 2);
        spinner->setVisible(on);
    }
};
BusyButton busyButton(const QString& caption, quint32 colour, QWidget* parent)
{
    // The stored caption is the one returned by look::caption, and that form is what
    // setBusy(false) writes back. The spinner needs the button as its parent, so it is filled in
    // after the struct exists.
    BusyButton b{orderdialogs::dialogButton(caption, colour, true, parent), nullptr, look::caption(caption)};
    b.spinner = new Spinner(18, 2, Qt::white, b.button);
    // Hidden explicitly, as a child left alone would be shown together with the dialog.
    b.spinner->hide();
    return b;
}

// The dialog's last row: CANCEL and, twice as wide, its main button that shows a spinner while busy.
struct DialogButtons {
    // The main button is held by shared_ptr because signal handlers use it long after the function
    // that built the row has returned. Capturing the pointer by value keeps the struct alive as
    // long as a handler holds it.
    QPushButton* cancel;
    std::shared_ptr<BusyButton> main;
};
DialogButtons cancelAndBusyRow(QVBoxLayout* col, const QString& caption, quint32 colour, QWidget* c)
{
    auto* buttons = new QHBoxLayout;
    DialogButtons b{orderdialogs::dialogButton(QStringLiteral("CANCEL"), orderdialogs::dialogMutedArgb(theme::isDark()),
                                               false, c),
                    std::make_shared<BusyButton>(busyButton(caption, colour, c))};
    buttons->addWidget(b.cancel, 1);
    buttons->addWidget(b.main->button, 2);
    col->addLayout(buttons);
    return b;
}

// A request's dialog: CANCEL closes it and drops the request unless it is on
// its way; busy turns the main button into a spinner; done closes it.
template <class Request> void wireRequestDialog(QWidget* c, Request* request, const DialogButtons& b)
{
    // Request can be a QObject type with busy(), changed() and finished(); the payment and
    // customer mark requests both come through here. The main button's click is left to the
    // caller, since submit() takes different arguments in the two.
    QPointer<Request> r(request);
    QObject::connect(b.cancel, &QPushButton::clicked, c, [r, c] {
        // Checked here too, although the button is disabled while busy: a request that is on its
        // way must not be deleted from under its answer.
        if (r && r->busy())
            return;
        // The dialog is popped first and the request deleted later from the event loop, so the
        // request is not destroyed in the middle of this handler.
        Navigator::popOnce(c);
        if (r)
            r->deleteLater();
    });
    // Both buttons follow the request's own busy state, read afresh at each change. A request that
    // is gone counts as not busy. The card is the connection's context, so no call comes after the
    // card is destroyed.
    QObject::connect(request, &Request::changed, c, [r, main = b.main, cancel = b.cancel] {
        const bool busy = r && r->busy();
        main->setBusy(busy);
        cancel->setEnabled(!busy);
    });
    // Closes the card but leaves the request alone; deletion here belongs to the CANCEL path.
    QObject::connect(request, &Request::finished, c, [c] { Navigator::popOnce(c); });
}

// A small grey italic note under a form.
QLabel* formNote(const QString& text, QWidget* c)
{
    // The slant is added to the font that dialogText chose, so its size and weight stay.
    QLabel* l = orderdialogs::dialogText(text, 10, 500, QColor::fromRgba(kTileGrey), c);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
    return l;
}

// Builds the masked field for the PIN prompt. Its length limit comes from PinGate, so the field
// accepts no more characters than the gate's own constant allows.
QLineEdit* pinField(QWidget* parent)
{
    const bool dark = theme::isDark();
    auto* f = new QLineEdit(parent);
    f->setEchoMode(QLineEdit::Password);
    f->setMaxLength(PinGate::kMaxLength);
    f->setPlaceholderText(QStringLiteral("••••"));
    f->setAlignment(Qt::AlignCenter);
    // These hints steer an on-screen keyboard and its suggestions. They do not filter typed
    // characters, so the gate receives the text as it was entered.
    f->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    QFont font = look::font(24, 800);
    // The spacing is an absolute pixel distance and is therefore scaled by look::dp, which keeps
    // the dots apart in the same proportion on a denser screen.
    font.setLetterSpacing(QFont::AbsoluteSpacing, look::dp(10));
    f->setFont(font);
    f->setMinimumHeight(look::dpi(56));
    // A field's edge that shows on the card (as the order screen's passcode field's).
    f->setStyleSheet(QStringLiteral("QLineEdit{color:%1;background:%2;border:1px solid %3;border-radius:12px;}")
                         .arg(tileCss(textArgb(dark)), glassFieldFill(dark).name(QColor::HexArgb),
                              glassFieldEdge(dark).name(QColor::HexArgb)));
    return f;
}

}  // namespace

// ------------------------------------------------------------------ SaleTile

SaleTile::SaleTile(QWidget* parent) : QWidget(parent)
{
    // Creates the labels once, with empty text; fill() sets texts, colours and visibility
    // afterwards. The 4 above and below the card are the gap seen between tiles.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, look::dpi(4), 0, look::dpi(4));
    _card = new QWidget(this);
    // The style sheet set in fill() selects by this name, which keeps the card's border and
    // rounding off the widgets inside it.
    _card->setObjectName(QStringLiteral("saleTile"));
    _card->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(_card);
    auto* h = new QHBoxLayout(_card);
    h->setContentsMargins(look::dpMargins(10, 8, 10, 8));
    _badge = new QWidget(_card);
    _badge->setAttribute(Qt::WA_StyledBackground);
    // The badge is 40 across and fill() gives it a corner radius of 20, which makes it a circle.
    // Changing one calls for changing the other.
    _badge->setFixedSize(look::dpi(40), look::dpi(40));
    auto* bl = new QVBoxLayout(_badge);
    bl->setContentsMargins(0, 0, 0, 0);
    _icon = new IconView(QStringLiteral("table_restaurant"), 22, Qt::gray, _badge);
    bl->addWidget(_icon, 0, Qt::AlignCenter);
    h->addWidget(_badge, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(look::dpi(2));
    auto* first = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    // The colours given here are starting values; the type, table and amount labels are recoloured
    // by fill() according to the sale.
    _type = tileLabel(QString(), 12, 800, kTileGreen, _card);
    _table = tileLabel(QString(), 11, 500, kTileGrey, _card);
    names->addWidget(_type);
    names->addWidget(_table);
    first->addLayout(names, 1);
    _amount = tileLabel(QString(), 15, 900, textArgb(theme::isDark()), _card);
    first->addWidget(_amount, 0, Qt::AlignTop);
    col->addLayout(first);
    _people = tileLabel(QString(), 10, 600, kTileTeal, _card);
    _customer = tileLabel(QString(), 10, 600, kTileBlue, _card);
    _pulse = tileLabel(QString(), 10, 800, kTileGreen, _card);
    QFont pf = _pulse->font();
    pf.setItalic(true);
    _pulse->setFont(pf);
    _invoice = tileLabel(QString(), 10, 500, kTileGrey, _card);
    // These three lines are optional. A hidden one takes no room in the column, and the stretches
    // above and below share what it leaves.
    for (QLabel* l : {_people, _customer, _pulse})
        col->addWidget(l);
    // The invoice line, then the chips after it on the same row.
    auto* last = new QHBoxLayout;
    last->setSpacing(look::dpi(8));
    last->addWidget(_invoice, 1);
    // The chips have a container with its own layout, so showChip() can insert them by index
    // without counting the invoice label.
    _chips = new QWidget(_card);
    auto* cl = new QHBoxLayout(_chips);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(look::dpi(6));
    // Buttons are inserted at an index no higher than the number of buttons present, so this
    // stretch stays behind them as the last item.
    cl->addStretch(1);
    last->addWidget(_chips);
    col->addLayout(last);
    // A bill with fewer lines sits in the middle of its tile.
    col->insertStretch(0, 1);
    col->addStretch(1);
    h->addLayout(col, 1);
    // The height is the same whichever lines a sale shows, so refilling the tile with another row
    // never changes it.
    setFixedHeight(rowHeight());
    setCursor(Qt::PointingHandCursor);
}

// Adds up the tallest possible tile from font metrics, with room for the optional lines even when
// they are hidden. It must be kept in step with the margins, fonts and spacing of the constructor:
// 8 is the outer 4 twice, 16 the card's 8 twice, and 7 gaps of 2 cover the column's spacing.
int SaleTile::rowHeight()
{
    const auto line = [](double size, int weight) { return QFontMetrics(look::font(size, weight)).height(); };
    const int chip = line(10, 800) + look::dpi(6);
    // Tile and card margins, type and table, the people, customer and pulsing lines, invoice and chips.
    return look::dpi(8) + look::dpi(16) + line(12, 800) + line(11, 500) + 3 * line(10, 800) +
        std::max(chip, line(10, 500)) + 7 * look::dpi(2);
}

// Lists the texts in slot order, leaving out slots that show nothing.
QStringList SaleTile::chipTexts() const
{
    QStringList out;
    for (const Chip& c : _chip)
        if (c.shown)
            out << c.shown->text();
    return out;
}

// A slot keeps one button for each colour it has ever shown, and switches between them by hiding
// and showing. Going back to an earlier colour then needs no new style sheet, which is the costly
// part when tiles are refilled often.
void SaleTile::showChip(int slot, bool shown, const QString& text, quint32 colour)
{
    Chip& c = _chip[slot];
    QPushButton* b = nullptr;
    if (shown) {
        for (const auto& [argb, button] : c.buttons)
            if (argb == colour)
                b = button;
        if (!b) {
            b = new QPushButton(_chips);
            b->setFont(look::font(10, 800));
            b->setFlat(true);
            styleChip(b, colour);
            // Slot 1 is PAY LATER, the one chip that acts by itself. The handler reads _row when
            // clicked, so a button made for an earlier row reports the row the tile shows now.
            if (slot == 1) {
                b->setCursor(Qt::PointingHandCursor);
                connect(b, &QPushButton::clicked, this, [this] { Q_EMIT payLaterTapped(_row); });
            } else {
                // The other chips let the mouse through, so a tap on them counts as a tap on the
                // tile.
                b->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            // The position is the number of buttons in the slots up to and including this one,
            // hidden ones too, which keeps the slots in order. With one button in slot 0, none in
            // slot 1 and one in slot 3, a first button for slot 1 goes in at 1, between the two.
            int at = 0;
            for (int i = 0; i <= slot; ++i)
                at += int(_chip[i].buttons.size());
            static_cast<QHBoxLayout*>(_chips->layout())->insertWidget(at, b);
            c.buttons.push_back({colour, b});
        }
        // Set on each call, as the same button may be reused with another text, such as a
        // different amount due.
        b->setText(text);
    }
    // Visibility is touched just when the button changes. When shown is false b is null, so the
    // old button is hidden and the slot becomes empty.
    if (c.shown != b) {
        if (c.shown)
            c.shown->hide();
        if (b)
            b->show();
        c.shown = b;
    }
}

// Shows the given row, which must be a valid row of the state. It may be called again and again on
// one tile, so whatever a sale lacks has to be hidden or reset here, or it would stay from the row
// before.
void SaleTile::fill(const ResSalesHistoryState& s, int row)
{
    _row = row;
    // Lines and chips shown or hidden below would each lay the tile out at
    // once; laid out instead by the one request they post, before the paint.
    QLayout* const layouts[] = {_chips->layout(), _card->layout(), layout()};
    // The layouts are switched on again at the end of this method, so a return added in between
    // would leave the tile without layout.
    for (QLayout* l : layouts)
        l->setEnabled(false);
    const ResSaleRecord& r = s.sale(row);
    // The sale, the payments recorded against its invoice and the customer aggregates are turned
    // into ready texts and flags here; the rest of the method just shows them.
    const TileView v = tileView(r, s.day.refPaidForInvoice(r.invoice), s._aggregates);
    const quint32 colour = v.voided ? kTileRed : orderTypeColour(r.orderType);
    const bool dark = theme::isDark();
    // Packs what the style sheets depend on into one number: the colour in bits 0 to 31, voided in
    // bit 32, the dark look in bit 33. Bit 34 is always set, so a key is never 0. A voided sale on
    // the dark look gives 0x7FFE53935.
    const quint64 look = colour | quint64(v.voided) << 32 | quint64(dark) << 33 | quint64(1) << 34;
    // Setting a style sheet makes Qt restyle the widget, so it is skipped when the tile goes to a
    // sale with the same key. Anything new that changes the styling must go into the key as well,
    // or it will not show.
    if (look != _look) {
        _look = look;
        _card->setStyleSheet(
            QStringLiteral("QWidget#saleTile{background:%1;border:1px solid %2;border-radius:14px;}")
                .arg(glassCardColor(dark).name(QColor::HexArgb), v.voided ? tileCss(kTileRed) : tint(colour, 0.3)));
        _badge->setStyleSheet(
            QStringLiteral("background:%1;border-radius:%2px;").arg(tint(colour, 0.15)).arg(look::dpi(20)));
        _type->setStyleSheet(tileLabelCss(tileInk(colour)));
        _table->setStyleSheet(tileLabelCss(v.voided ? kTileRed : kTileGrey));
        _amount->setStyleSheet(tileLabelCss(v.voided ? kTileRed : textArgb(dark)));
        for (QLabel* l : {_type, _table, _amount})
            setStruck(l, v.voided);
        // Hidden buttons are restyled too, because showChip() brings them back later without
        // styling them again.
        for (const Chip& chip : _chip)
            for (const auto& [argb, button] : chip.buttons)
                styleChip(button, argb);
    }
    _icon->setIcon(v.voided ? QStringLiteral("block") : orderTypeIcon(r.orderType));
    _icon->setColour(QColor::fromRgba(colour));
    _type->setText(r.orderType);
    _table->setText(r.tableName);
    _amount->setText(r.shownTotal());
    // The text is emptied as well as hidden, so nothing of the previous row's customer or people
    // line remains in the label.
    _people->setVisible(v.peopleLine.has_value());
    _people->setText(v.peopleLine.value_or(QString()));
    _customer->setVisible(v.customerLine.has_value());
    _customer->setText(v.customerLine.value_or(QString()));
    _pulse->setVisible(v.pulse.has_value());
    _pulse->setText(v.pulse.value_or(QString()));
    // The animation is made when a pulsing line first appears and runs on while later rows also
    // have one, so refilling does not restart it. It goes from 0.25 to full opacity at 650 ms and
    // back by 1300 ms, ending where it starts, so the loop has no jump.
    if (v.pulse && !_blink) {
        auto* effect = new QGraphicsOpacityEffect(_pulse);
        _pulse->setGraphicsEffect(effect);
        _blink = new QVariantAnimation(this);
        _blink->setStartValue(0.25);
        _blink->setKeyValueAt(0.5, 1.0);
        _blink->setEndValue(0.25);
        _blink->setDuration(1300);
        _blink->setEasingCurve(QEasingCurve::InOutSine);
        _blink->setLoopCount(-1);
        // The effect is the connection's context, so no value reaches it once the label has
        // deleted it.
        connect(_blink, &QVariantAnimation::valueChanged, effect,
                [effect](const QVariant& o) { effect->setOpacity(o.toDouble()); });
        _blink->start();
    } else if (!v.pulse && _blink) {
        // Stopped and forgotten when the row has no pulsing line, so no timer runs for a hidden
        // label. Clearing the effect also deletes it, since the label owns it.
        _blink->stop();
        _blink->deleteLater();
        _blink = nullptr;
        _pulse->setGraphicsEffect(nullptr);
    }
    _invoice->setText(r.invoice + QStringLiteral(" • ") + r.createdAt);

    // The slot numbers fix the order from left to right. Slot 1 is the one showChip() makes
    // clickable, so these numbers and that test belong together.
    showChip(0, v.voided, QStringLiteral("VOIDED"), kTileRed);
    showChip(1, v.payLater, QStringLiteral("PAY LATER"), kTileGreen);
    showChip(2, v.dueChip.has_value(), v.dueChip.value_or(QString()), v.dueChipRed ? kTileRed : kTileGreen);
    // With no due text the chip is hidden, and its colour then plays no part.
    showChip(3, true, v.paymentChip, v.paymentChipColour);
    for (QLayout* l : layouts)
        l->setEnabled(true);
}

// Accepting the press makes this tile receive the release. QWidget's own handler would ignore it
// and pass the press on to the parent.
void SaleTile::mousePressEvent(QMouseEvent* e) { e->accept(); }

void SaleTile::mouseReleaseEvent(QMouseEvent* e)
{
    // A tap counts when the left button is let go inside the tile, so dragging off it cancels. A
    // negative row, meaning no sale to report, emits nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _row >= 0)
        Q_EMIT tapped(_row);
}

// ------------------------------------------------------------------ dialogs

namespace historydialogs {

// Shows the prompt for a gate and returns null without one. The gate judges the PIN; this dialog
// passes the text on and follows the gate's signals.
QWidget* showPinGate(QWidget* context, PinGate* gate)
{
    if (!gate)
        return nullptr;
    const bool dark = theme::isDark();
    QVBoxLayout* col = nullptr;
    QWidget* c = card(QStringLiteral("history-pin-dialog"), 360, &col);
    auto* head = new QHBoxLayout;
    if (gate->kind() == PinGate::Kind::AdminPin)
        head->addWidget(new IconView(QStringLiteral("admin_panel_settings"), 24, QColor::fromRgba(kTileRed), c));
    head->addWidget(orderdialogs::dialogText(gate->title(), 18, 800, orderdialogs::dialogTextColour(dark), c), 1);
    col->addLayout(head);
    QLabel* text =
        orderdialogs::dialogText(gate->text(), 12, 500, QColor::fromRgba(orderdialogs::dialogMutedArgb(dark)), c);
    text->setWordWrap(true);
    col->addWidget(text);
    QLineEdit* field = pinField(c);
    col->addWidget(field);
    // A deeper red than the tiles': its white caption reads at 4.5:1.
    const DialogButtons buttons = cancelAndBusyRow(col, gate->confirmLabel(), 0xFFC62828, c);
    QPushButton* cancel = buttons.cancel;
    const std::shared_ptr<BusyButton> confirm = buttons.main;
    QPointer<PinGate> g(gate);
    // Does not close the dialog itself. The gate is told, and the closing comes from its finished
    // or destroyed signal below.
    QObject::connect(cancel, &QPushButton::clicked, c, [g] {
        if (g)
            g->cancel();
    });
    auto submit = [g, field] {
        if (g)
            g->submit(field->text());
    };
    QObject::connect(confirm->button, &QPushButton::clicked, c, submit);
    // Enter submits and the field takes the focus just for the admin PIN; for another kind the
    // confirm button is the way to submit.
    if (gate->kind() == PinGate::Kind::AdminPin) {
        QObject::connect(field, &QLineEdit::returnPressed, c, submit);
        field->setFocus();
    }
    QObject::connect(gate, &PinGate::busyChanged, c, [confirm, cancel](bool on) {
        cancel->setEnabled(!on);
        confirm->setBusy(on);
    });
    // Lets the gate empty the field, for instance before another try, while the dialog stays open.
    QObject::connect(gate, &PinGate::clearField, field, &QLineEdit::clear);
    QObject::connect(gate, &PinGate::finished, c, [c] { Navigator::popOnce(c); });
    // Without this a gate destroyed before finishing would leave a dialog whose buttons do
    // nothing, as the QPointer in their handlers would be null. Both signals can come for one
    // gate, hence popOnce.
    QObject::connect(gate, &QObject::destroyed, c, [c] { Navigator::popOnce(c); });
    orderdialogs::pushDialog(context, c, false, QStringLiteral("history_pin"));
    return c;
}

// Asks before a sale is voided and calls onVoid on VOID alone; CANCEL just closes. The voiding
// itself is left to the callback.
QWidget* showVoidConfirm(QWidget* context, std::function<void()> onVoid)
{
    const bool dark = theme::isDark();
    QVBoxLayout* col = nullptr;
    QWidget* c = card(QStringLiteral("history-void-dialog"), 360, &col);
    col->addWidget(new IconView(QStringLiteral("block"), 44, QColor::fromRgba(kTileRed), c), 0, Qt::AlignHCenter);
    col->addWidget(
        orderdialogs::dialogText(QStringLiteral("Void Sale?"), 18, 800, orderdialogs::dialogTextColour(dark), c), 0,
        Qt::AlignHCenter);
    QLabel* text = orderdialogs::dialogText(
        QStringLiteral("This invoice will be marked as voided. It stays visible in the list (struck through) but is "
                       "removed from all totals and collections."),
        12, 500, QColor::fromRgba(kTileGrey), c);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    auto* buttons = new QHBoxLayout;
    QPushButton* cancel = orderdialogs::dialogButton(QStringLiteral("CANCEL"), kTileGrey, false, c);
    QPushButton* voidButton = orderdialogs::dialogButton(QStringLiteral("VOID"), kTileRed, true, c);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(voidButton, 1);
    col->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, c, [c] { Navigator::popOnce(c); });
    // The callback is copied into the handler because it runs after this function has returned.
    // The dialog is popped first, so whatever onVoid opens comes after this one has gone; an empty
    // callback just closes it.
    QObject::connect(voidButton, &QPushButton::clicked, c, [c, onVoid] {
        Navigator::popOnce(c);
        if (onVoid)
            onVoid();
    });
    orderdialogs::pushDialog(context, c, true, QStringLiteral("history_void"));
    return c;
}

QWidget* showSaleDetails(QWidget* context, ResSalesHistoryState& s, HistoryActions& actions, int row)
{
    // The row counts in the filtered list, which may have shrunk since the tap, so an outdated row
    // opens nothing.
    if (row < 0 || row >= s._filteredSales.size())
        return nullptr;
    // A copy, because the dialog stays open while the list behind it may change. The buttons must
    // act on the sale shown and not on what has since taken its row.
    const ResSaleRecord sale = s.sale(row);
    const bool dark = theme::isDark();
    const QWidget* top = context ? context->window() : nullptr;
    // The width is in unscaled units because card() scales it. A window wider than 600 gets a card
    // of 450; a narrower one gets 95% of its width, so 400 at a scale of 1 gives 380.
    const int width = top && top->width() > look::dpi(600) ? 450 : int(look::logical(top ? top->width() : 450) * 0.95);
    QVBoxLayout* col = nullptr;
    QWidget* c = card(QStringLiteral("history-sale-details"), width, &col);
    // The fixed height gives the receipt the space left between header and buttons: a window 800
    // high gives a card of 680. Without a window the card keeps the height of its content.
    if (top)
        c->setFixedHeight(int(top->height() * 0.85));
    const quint32 typeColour = orderTypeColour(sale.orderType);

    auto* header = new QWidget(c);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setObjectName(QStringLiteral("detailsHeader"));
    header->setStyleSheet(QStringLiteral("QWidget#detailsHeader{background:%1;border-bottom:3px solid %2;}")
                              .arg(tint(typeColour, 0.10), tileCss(typeColour)));
    auto* hh = new QHBoxLayout(header);
    auto* hv = new QVBoxLayout;
    hv->addWidget(tileLabel(sale.detailsInvoice(), 12, 800, tileInk(typeColour), header));
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(tileLabel(sale.shownTotal(), 22, 900, textArgb(dark), header));
    QPushButton* methodChip = chip(displayPaymentMethod(sale.method), paymentColour(sale.method), header);
    // Here the chip just names the payment method, so it takes no clicks.
    methodChip->setAttribute(Qt::WA_TransparentForMouseEvents);
    amountRow->addWidget(methodChip);
    amountRow->addStretch(1);
    hv->addLayout(amountRow);
    hh->addLayout(hv, 1);
    auto* close = new QPushButton(header);
    close->setFlat(true);
    close->setIcon(icons::icon(QStringLiteral("close"), QColor::fromRgba(typeColour)));
    close->setAccessibleName(QStringLiteral("close"));
    hh->addWidget(close, 0, Qt::AlignTop);
    col->addWidget(header);

    auto* paper = new QPlainTextEdit(c);
    paper->setObjectName(QStringLiteral("receiptPreview"));
    paper->setReadOnly(true);
    paper->setLineWrapMode(QPlainTextEdit::NoWrap);
    paper->setStyleSheet(
        QStringLiteral("QPlainTextEdit{color:black;background:#FFFDF7;border:1px solid #E0E0E0;border-radius:8px;}"));
    // Applies the style sheet now, so that the frame width read below already counts its border.
    paper->ensurePolished();
    QFont mono(QStringLiteral("Courier"));
    // Asks for a typewriter face should Courier be missing, since the receipt's columns line up
    // just when all characters are equally wide.
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPointSizeF(look::dp(11));
    mono.setWeight(QFont::DemiBold);
    // The 48-column paper fits the card without a sideways scroll: the card's inner width less the
    // paper's frame, its text margins and the upright scroll bar the long text brings.
    const double paperWidth = look::dpi(width) - look::dpi(44) - 2 * paper->frameWidth() -
        2 * paper->document()->documentMargin() -
        paper->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, paper) - look::dp(4);
    // Shrinks the font by quarter points until 48 characters fit, stopping at 6 points so that the
    // text stays legible. If the paper has 384 pixels, a character may be at most 384 / 48 = 8
    // wide.
    while (mono.pointSizeF() > 6 && QFontMetricsF(mono).horizontalAdvance(QString(48, QLatin1Char('M'))) > paperWidth)
        mono.setPointSizeF(mono.pointSizeF() - 0.25);
    paper->setFont(mono);
    // The preview is made from the same reprint text that the actions object gives for this sale.
    paper->setPlainText(reprintPreview(actions.reprintText(sale)));
    col->addWidget(paper, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(look::dpi(12));
    QPushButton* voidButton = chip(QStringLiteral("VOID"), kTileRed, c);
    voidButton->setIcon(icons::icon(QStringLiteral("block"), QColor::fromRgba(kTileRed)));
    buttons->addWidget(voidButton, 1);
    // Stays null for a sale without a customer, as there is nobody to mark; the code below checks
    // for that.
    QPushButton* flag = nullptr;
    if (!sale.customerId.is_null()) {
        // Read once when the dialog opens. The caption and colour are not updated later, which
        // suffices because tapping the button closes the dialog.
        const bool marked = isSuspiciousCustId(s._aggregates, sale.customerId);
        flag = chip(marked ? QStringLiteral("FLAGGED") : QStringLiteral("SUSPECT"), marked ? kTileRed : kTileOrange, c);
        flag->setIcon(icons::icon(QStringLiteral("warning_amber"), QColor::fromRgba(marked ? kTileRed : kTileOrange)));
        buttons->addWidget(flag, 1);
    }
    // Black would not stand out from the dark look's panel: a blue grey does (4:1), under white text.
    QPushButton* reprint =
        orderdialogs::dialogButton(QStringLiteral("REPRINT"), theme::isDark() ? 0xFF607D8B : 0xFF000000, true, c);
    reprint->setIcon(icons::icon(QStringLiteral("print"), Qt::white));
    buttons->addWidget(reprint, 1);
    // One height for the row: the chips are as tall as REPRINT.
    for (QPushButton* b : {voidButton, flag})
        if (b) {
            b->setFont(look::font(13, 800));
            b->setFixedHeight(std::max(reprint->minimumHeight(), reprint->sizeHint().height()));
        }
    reprint->setFixedHeight(std::max(reprint->minimumHeight(), reprint->sizeHint().height()));
    col->addLayout(buttons);

    QPointer<HistoryActions> a(&actions);
    QPointer<QWidget> ctx(context);
    // A sale still pending offline is passed on as -1 instead of its id.
    const qint64 id = sale.offlinePending ? -1 : sale.id;
    QObject::connect(close, &QPushButton::clicked, c, [c] { Navigator::popOnce(c); });
    // As with the other two actions, the details close first and the action follows, so a prompt
    // it opens does not lie over this dialog.
    QObject::connect(voidButton, &QPushButton::clicked, c, [c, a, id] {
        Navigator::popOnce(c);
        if (a)
            a->_confirmDelete(id);
    });
    if (flag)
        QObject::connect(flag, &QPushButton::clicked, c, [c, a, sale] {
            Navigator::popOnce(c);
            if (a)
                a->_toggleSuspicious(sale);
        });
    // The view behind may be gone by the time of the tap; ctx then gives null, which is passed on
    // as an empty QPointer.
    QObject::connect(reprint, &QPushButton::clicked, c, [c, a, ctx, sale] {
        Navigator::popOnce(c);
        if (a)
            a->_reprintReceipt(QPointer<QObject>(ctx.data()), sale);
    });
    // Over the history blurred and darkened; a tap beside it closes it.
    const int side = look::dpi(24);
    BlurBarrier::push(context, c, colour::withOpacity(0xFF000000, 0.4), 10, true,
                      QStringLiteral("history_sale_details"), QMargins(side, side, side, side));
    return c;
}

// Shows a payment form that works directly on the request: typing and the method buttons write
// into it, and submit() takes no arguments because the request already holds the amount and the
// method.
QWidget* showPayLater(QWidget* context, PayLaterRequest* request)
{
    if (!request)
        return nullptr;
    const bool dark = theme::isDark();
    QVBoxLayout* col = nullptr;
    QWidget* c = card(QStringLiteral("history-pay-later"), 380, &col);
    col->addWidget(
        orderdialogs::dialogText(QStringLiteral("Receive Payment"), 18, 800, orderdialogs::dialogTextColour(dark), c));
    col->addWidget(orderdialogs::dialogText(request->subtitle(), 11, 500, QColor::fromRgba(kTileGrey), c));
    if (const auto box = request->balanceBox()) {
        QLabel* b = tileLabel(*box, 11, 700, request->balanceColour(), c);
        // Replaces the label's sheet as a whole, so the text colour has to be repeated beside the
        // tinted background.
        b->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:8px;padding:6px;")
                             .arg(tileCss(request->balanceColour()), tint(request->balanceColour(), 0.12)));
        col->addWidget(b);
    }
    auto* amount = new QLineEdit(c);
    ScanRefusal::guard(amount);
    amount->setObjectName(QStringLiteral("payLaterAmount"));
    amount->setFont(look::font(22, 900));
    amount->setText(request->amountText);
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(tileLabel(QStringLiteral("₹ "), 22, 900, textArgb(dark), c));
    amountRow->addWidget(amount, 1);
    col->addLayout(amountRow);
    col->addWidget(orderdialogs::dialogText(request->hint(), 10, 500, QColor::fromRgba(kTileGrey), c));
    auto* methods = new QHBoxLayout;
    methods->setSpacing(look::dpi(8));
    QPushButton* cash = orderdialogs::dialogButton(QStringLiteral("CASH"), kTileGreen, true, c);
    QPushButton* upi = orderdialogs::dialogButton(QStringLiteral("UPI"), kTileIndigo, false, c);
    methods->addWidget(cash, 1);
    methods->addWidget(upi, 1);
    col->addLayout(methods);
    col->addWidget(
        formNote(QStringLiteral("Pay more → extra is saved as advance (credit). Pay less → the rest stays due."), c));
    const DialogButtons buttons = cancelAndBusyRow(col, QStringLiteral("RECEIVE PAYMENT"), kTileGreen, c);

    QPointer<PayLaterRequest> r(request);
    // Colours the two buttons from the request's method, so the picture cannot differ from what
    // will be submitted. It replaces the filled and outlined looks the buttons were created with,
    // which is why it is also called once before the dialog opens.
    auto paintMethods = [r, cash, upi] {
        if (!r)
            return;
        const auto paint = [](QPushButton* b, bool selected, quint32 colour) {
            b->setStyleSheet(
                selected
                    ? QStringLiteral("QPushButton{background:%1;color:white;border-radius:10px;}").arg(tileCss(colour))
                    : QStringLiteral("QPushButton{background:transparent;color:%1;border:1.4px solid "
                                     "%1;border-radius:10px;}")
                          .arg(tileCss(colour)));
        };
        // Anything other than CASH shows UPI as chosen, so one of the two is always highlighted.
        const bool isCash = r->method == QLatin1String("CASH");
        paint(cash, isCash, kTileGreen);
        paint(upi, !isCash, kTileIndigo);
    };
    paintMethods();
    for (const auto& [button, method] :
         {std::pair{cash, QStringLiteral("CASH")}, std::pair{upi, QStringLiteral("UPI")}})
        QObject::connect(button, &QPushButton::clicked, c, [r, paintMethods, method = method] {
            // The method is frozen while the payment is on its way, as changing it then would show
            // something other than what was sent.
            if (r && !r->busy()) {
                r->method = method;
                paintMethods();
            }
        });
    // textEdited comes from the user's typing and not from setText, so correcting the field here
    // does not call this handler again. The request receives the cleaned text in either case.
    QObject::connect(amount, &QLineEdit::textEdited, c, [r, amount](const QString& t) {
        const QString clean = PayLaterRequest::digitsOnly(t);
        if (clean != t)
            amount->setText(clean);
        if (r)
            r->amountText = clean;
    });
    wireRequestDialog(c, request, buttons);
    QObject::connect(buttons.main->button, &QPushButton::clicked, c, [r] {
        if (r)
            r->submit();
    });
    orderdialogs::pushDialog(context, c, false, QStringLiteral("history_pay_later"));
    // The proposed amount is selected after the dialog is open, so the first digit typed replaces
    // it, while leaving it alone accepts it.
    amount->setFocus();
    amount->selectAll();
    return c;
}

// One dialog for both directions: an unmarked customer gets a reason field and an orange button, a
// marked one gets the stored note, if any, and a green button to confirm the change.
QWidget* showSuspicious(QWidget* context, SuspiciousMarkRequest* request)
{
    if (!request)
        return nullptr;
    const bool dark = theme::isDark();
    const bool was = request->wasMarked();
    const quint32 accent = was ? kTileGreen : kTileOrange;
    QVBoxLayout* col = nullptr;
    QWidget* c = card(QStringLiteral("history-suspicious"), 380, &col);
    auto* head = new QHBoxLayout;
    head->addWidget(new IconView(QStringLiteral("warning_amber"), 24, QColor::fromRgba(accent), c));
    head->addWidget(orderdialogs::dialogText(request->title(), 16, 800, orderdialogs::dialogTextColour(dark), c), 1);
    col->addLayout(head);
    col->addWidget(orderdialogs::dialogText(request->customerText(), 12, 600, orderdialogs::dialogTextColour(dark), c));
    if (was && !request->note().isEmpty())
        col->addWidget(tileLabel(request->note(), 10, 600, kTileOrange, c));
    // Null when the customer is already marked; submit() then receives an empty reason.
    QLineEdit* reason = nullptr;
    if (!was) {
        reason = new QLineEdit(c);
        reason->setPlaceholderText(QStringLiteral("Reason (e.g. delivery not paid)"));
        col->addWidget(reason);
        col->addWidget(
            formNote(QStringLiteral("Future orders for this customer will pop a warning alert on the POS."), c));
    }
    const DialogButtons buttons = cancelAndBusyRow(col, request->confirmLabel(), accent, c);
    wireRequestDialog(c, request, buttons);
    QPointer<SuspiciousMarkRequest> r(request);
    // The bare pointer to the field is fine to keep because the field is a child of the card, and
    // the card is also the context that ends this connection.
    QObject::connect(buttons.main->button, &QPushButton::clicked, c, [r, reason] {
        if (r)
            r->submit(reason ? reason->text() : QString());
    });
    orderdialogs::pushDialog(context, c, false, QStringLiteral("history_suspicious"));
    return c;
}

}  // namespace historydialogs
