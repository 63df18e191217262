/*
 * Builds the order screen's dialogs in code and opens them over the screen as navigator routes.
 * Helpers in the unnamed namespace supply the shared look, and push() is the one place that hands
 * a dialog to the navigator. The error, picker and swap functions are coroutines: they build a
 * card, wire its buttons to pop it, push it, then wait on the route's future if it is valid. The
 * passcode dialog differs, since its buttons only talk to a PasscodeRequest and the request's
 * signals close it. A choice leaves through a callback or a call on the rail, not as a return
 * value.
 */
#include "restaurant/order/order_dialogs.h"

#include "core/colour.h"
#include "core/json.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/restaurant_glass.h"
#include "look/see_through_scroll.h"
#include "look/spinner.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/passcode_guard.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/table_swap.h"
#include "restaurant/model/ticket_rail.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Deep enough for white captions at 4.5:1.
constexpr quint32 kOrderDialogsRed = 0xFFD32F2F;
// Written as AARRGGBB like the other colours here, so the leading FF means opaque. Colours the
// header icon and any picker tile that has no channel brand colour of its own.
constexpr quint32 kOrderDialogsAccent = 0xFFE5303B;
// Marks a picker tile whose ticket has items. The "Paid online" chip in showSwapRows spells out
// the same red, green and blue values, so change both together.
constexpr quint32 kOrderDialogsGreen = 0xFF12B76A;
constexpr quint32 kOrderDialogsSlate = 0xFF64748B;
constexpr quint32 kOrderDialogsOrange = 0xFFFB8C00;

QColor orderDialogsTextColour(bool dark) { return dark ? QColor(Qt::white) : colour::argb(0xFF15151C); }
// Secondary text and the quiet CANCEL, readable on either panel.
quint32 orderDialogsMuted(bool dark) { return dark ? 0xFFA0A6B0 : 0xFF5F6673; }

// A function pointer carries no default arguments, so each call passes all five. Inside PickerTile
// the name means the button's own text() instead, because the member hides this one.
const auto text = &look::textLabel;

// `fill` is the background under white text when `filled`, and the text and border colour when
// not. The arg() calls fill the lowest marker first, so their order is colour, radius, padding,
// disabled colour; a marker that occurs twice, such as %1 in the outlined sheet, is replaced in
// both places.
QPushButton* orderDialogsButton(const QString& t, quint32 fill, bool filled, QWidget* parent)
{
    auto* b = new QPushButton(look::caption(t), parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(look::font(13, 800));
    b->setMinimumHeight(look::dpi(42));
    const QColor c = colour::argb(fill);
    // HexArgb keeps the alpha in the colour's name, which the faded disabled colours depend on:
    // red at 0.6 becomes #99d32f2f, as 0.6 of 255 is 153, or 99 in hex. A plain name() would drop
    // the alpha and the disabled button would look enabled.
    b->setStyleSheet(
        filled
            ? QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:%2px;padding:0 %3px;}"
                             "QPushButton:disabled{background:%4;}")
                  .arg(c.name(QColor::HexArgb))
                  .arg(look::dpi(10))
                  .arg(look::dpi(16))
                  .arg(colour::withOpacity(c, 0.6).name(QColor::HexArgb))
            : QStringLiteral(
                  "QPushButton{color:%1;background:transparent;border:1px solid %1;border-radius:%2px;padding:0 %3px;}"
                  "QPushButton:disabled{color:%4;border-color:%4;}")
                  .arg(c.name(QColor::HexArgb))
                  .arg(look::dpi(10))
                  .arg(look::dpi(16))
                  .arg(colour::withOpacity(c, 0.4).name(QColor::HexArgb)));
    return b;
}

// The rounded, almost opaque card every dialog of the order screen sits on.
class DialogCard : public QWidget {
public:
    DialogCard(bool dark, QWidget* parent = nullptr) : QWidget(parent), _dark(dark) { }

protected:
    void paintEvent(QPaintEvent*) override { orderdialogs::paintDialogCard(this, _dark); }
    // Set once when the card is built. The child widgets get their colours at the same moment, so
    // face and contents stay in one look while the dialog is open.
    bool _dark;
};

// Takes over `content`. Without a navigator it deletes the widget and returns a default
// RouteFuture, so callers must check isValid() before awaiting and must not touch the content
// after a failed push.
RouteFuture push(QWidget* context, QWidget* content, bool dismissible, const QString& name, double heightFraction = 0)
{
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        delete content;
        return RouteFuture();
    }
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.54), dismissible);
    o.name = name;
    o.barrierLabel = QStringLiteral("Dismiss");
    o.heightFraction = heightFraction;
    // The margin kept on each side of the dialog. The cards that size themselves from the window
    // subtract 48, which is this 24 twice, so the numbers must change together.
    const int side = look::dpi(24);
    o.insets = QMargins(side, side, side, side);
    return nav->pushRoute(content, o);
}

// One tile of the picker: icon, name, and the item count or "Free".
class PickerTile : public QPushButton {
public:
    // The ticket name is stored as the button's text, where paintEvent reads it back. `count` is
    // taken once, so an open picker does not follow later changes to the cart.
    PickerTile(const QString& name, const QString& icon, quint32 accent, qint64 count, bool selected, bool dark,
               QWidget* parent)
        : QPushButton(name, parent), _icon(icon), _accent(accent), _count(count), _selected(selected), _dark(dark)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(look::dpi(110), look::dpi(86));
    }

protected:
    // Replaces the button's own painting, so the tile's whole face comes from here. In design
    // pixels, the 86 of height hold the icon at 10 to 34, the name at 38 to 58 and the count at 60
    // to 78.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = colour::argb(_accent);
        const QColor green = colour::argb(kOrderDialogsGreen);
        QColor border = glassBorderColor(_dark), fill = glassCardColor(_dark), icon = colour::argb(kOrderDialogsSlate);
        double penWidth = 1;
        // Selection wins over having items for the border, fill and icon, while the count line
        // further down looks at the count alone. A selected ticket with 3 items therefore has an
        // accent border and icon but a green "3 items".
        if (_selected) {
            border = accent;
            fill = colour::withOpacity(accent, 0.14);
            icon = accent;
            penWidth = 2;
        } else if (_count > 0) {
            border = colour::withOpacity(green, 0.6);
            fill = colour::withOpacity(green, 0.10);
            icon = green;
        }
        p.setPen(QPen(border, penWidth));
        p.setBrush(fill);
        // The pen is centred on the outline, so the 2 wide pen of a selected tile reaches 1 pixel
        // outside it. Pulling the rectangle in by 1 keeps that half from being clipped at the
        // widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), look::dp(14), look::dp(14));
        icons::paint(p, QRectF((width() - look::dp(24)) / 2.0, look::dp(10), look::dp(24), look::dp(24)), _icon, icon);
        const QFont nf = look::font(12, 700);
        p.setFont(nf);
        p.setPen(orderDialogsTextColour(_dark));
        p.drawText(QRectF(look::dp(6), look::dp(38), width() - look::dp(12), look::dp(20)), Qt::AlignCenter,
                   QFontMetrics(nf).elidedText(text(), Qt::ElideRight, int(width() - look::dp(12))));
        p.setFont(look::font(10.5, 600));
        p.setPen(_count > 0 ? green : colour::argb(kOrderDialogsSlate));
        const QString sub = _count > 0
            ? QString::number(_count) + (_count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))
            : QStringLiteral("Free");
        p.drawText(QRectF(0, look::dp(60), width(), look::dp(18)), Qt::AlignCenter, sub);
    }

private:
    QString _icon;
    quint32 _accent;
    qint64 _count;
    bool _selected, _dark;
};

// `closeTarget` is the widget whose route the close button pops; null leaves the button out, as
// the swap list does because it has CANCEL. The title takes all spare width, which pushes the
// close button to the right edge.
QWidget* header(const QString& icon, const QString& title, bool dark, QWidget* parent, QWidget* closeTarget)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new IconView(icon, 22, colour::argb(kOrderDialogsAccent), row));
    h->addWidget(text(title, 17, 800, orderDialogsTextColour(dark), row), 1);
    if (closeTarget) {
        auto* close = new QToolButton(row);
        close->setAutoRaise(true);
        close->setToolTip(QStringLiteral("Close"));
        close->setAccessibleName(QStringLiteral("Close"));
        close->setIcon(icons::icon(QStringLiteral("close"), orderDialogsTextColour(dark), look::dpi(20)));
        QObject::connect(close, &QToolButton::clicked, closeTarget, [closeTarget] { Navigator::popOnce(closeTarget); });
        h->addWidget(close);
    }
    return row;
}
}  // namespace

// `request` must not be null, since its title, message and label are read right here. After that
// it is reached only through the QPointer, because it can be destroyed while the dialog is still
// open.
PasscodeDialog::PasscodeDialog(PasscodeRequest* request, bool dark, QWidget* parent)
    : QWidget(parent), _request(request), _dark(dark)
{
    setObjectName(QStringLiteral("passcode-dialog"));
    setFixedWidth(look::dpi(360));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(24, 22, 24, 20));
    col->setSpacing(look::dpi(12));
    col->addWidget(text(request->title(), 18, 800, orderDialogsTextColour(dark), this));
    auto* message = text(request->message(), 12, 500, colour::argb(orderDialogsMuted(dark)), this);
    message->setWordWrap(true);
    col->addWidget(message);
    _field = new QLineEdit(this);
    _field->setEchoMode(QLineEdit::Password);
    _field->setMaxLength(PasscodeRequest::kMaxLength);
    _field->setPlaceholderText(QStringLiteral("••••"));
    _field->setAlignment(Qt::AlignCenter);
    _field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    QFont f = look::font(24, 800);
    f.setLetterSpacing(QFont::AbsoluteSpacing, look::dp(10));
    _field->setFont(f);
    _field->setMinimumHeight(look::dpi(56));
    _field->setStyleSheet(QStringLiteral("QLineEdit{color:%1;background:%2;border:1px solid %3;border-radius:%4px;}")
                              .arg(orderDialogsTextColour(dark).name(QColor::HexArgb),
                                   glassFieldFill(dark).name(QColor::HexArgb),
                                   glassFieldEdge(dark).name(QColor::HexArgb))
                              .arg(look::dpi(12)));
    col->addWidget(_field);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(look::dpi(10));
    _cancel = orderDialogsButton(QStringLiteral("CANCEL"), orderDialogsMuted(dark), false, this);
    _confirm = orderDialogsButton(request->confirmLabel(), kOrderDialogsRed, true, this);
    // A child of the confirm button, so it is drawn on top of it and moves with it. It stays
    // hidden until setVerifying(true).
    _spinner = new Spinner(18, 2, Qt::white, _confirm);
    _spinner->hide();
    buttons->addWidget(_cancel, 1);
    buttons->addWidget(_confirm, 2);
    col->addLayout(buttons);

    // Neither CANCEL nor confirm closes the dialog. They pass the wish to the request, and the
    // dialog goes away when the request emits finished or is destroyed.
    connect(_cancel, &QPushButton::clicked, this, [this] {
        if (_request)
            _request->cancel();
    });
    // One handler for both the button and Enter in the field, so the two ways of confirming cannot
    // drift apart.
    auto confirm = [this] {
        if (_request)
            _request->confirm(_field->text());
    };
    connect(_confirm, &QPushButton::clicked, this, confirm);
    connect(_field, &QLineEdit::returnPressed, this, confirm);
    connect(request, &PasscodeRequest::verifyingChanged, this, &PasscodeDialog::setVerifying);
    connect(request, &PasscodeRequest::finished, this, [this] { Navigator::popOnce(this); });
    // Without this a request that dies without emitting finished would leave a dialog that a tap
    // outside cannot close and whose buttons do nothing, as the QPointer is null by then.
    connect(request, &QObject::destroyed, this, [this] { Navigator::popOnce(this); });
    _field->setFocus();
}

// Runs on the request's verifyingChanged, with true when a check starts and false when it ends.
// Both buttons are disabled and the field turns read-only meanwhile, so the typed code stays in
// place for another try.
void PasscodeDialog::setVerifying(bool on)
{
    _cancel->setEnabled(!on);
    _confirm->setEnabled(!on);
    _field->setReadOnly(on);
    // The label is emptied so that it does not show through the spinner. Afterwards it is asked
    // from the request again, or left empty if the request is gone.
    _confirm->setText(on ? QString() : look::caption(_request ? _request->confirmLabel() : QString()));
    // Centred on each call and not in the constructor, because the button gets its real size only
    // once the layout has run.
    _spinner->move((_confirm->width() - _spinner->width()) / 2, (_confirm->height() - _spinner->height()) / 2);
    _spinner->setVisible(on);
}

void PasscodeDialog::paintEvent(QPaintEvent*) { orderdialogs::paintDialogCard(this, _dark); }

namespace orderdialogs {

// A channel match comes first, so a channel whose name also contains "Delivery" keeps its own
// icon. The two text tests are case-sensitive and look anywhere in the name; whatever is left
// counts as a table.
QString ticketIcon(const QString& name)
{
    if (const auto c = OrderChannels::match(name))
        return c->icon;
    if (name.contains(QLatin1String("Delivery")))
        return QStringLiteral("two_wheeler");
    if (name.contains(QLatin1String("Pickup")))
        return QStringLiteral("shopping_bag");
    return QStringLiteral("table_restaurant");
}

QWidget* dialogCard(bool dark) { return new DialogCard(dark); }

// Opens a painter on `w`, so call it only from that widget's paintEvent; Qt does not allow
// painting on a widget at other times.
void paintDialogCard(QWidget* w, bool dark)
{
    QPainter p(w);
    paintGlassPanel(p, w->rect(), look::dp(20), dark);
}
// This and the next few functions are the public doors to the helpers above, so dialogs built in
// other files share the same fonts, colours and button style.
QLabel* dialogText(const QString& t, double size, int weight, const QColor& c, QWidget* parent)
{
    return look::textLabel(t, size, weight, c, parent);
}
QPushButton* dialogButton(const QString& t, quint32 fill, bool filled, QWidget* parent)
{
    return orderDialogsButton(t, fill, filled, parent);
}
QColor dialogTextColour(bool dark) { return orderDialogsTextColour(dark); }

quint32 dialogMutedArgb(bool dark) { return orderDialogsMuted(dark); }
RouteFuture pushDialog(QWidget* context, QWidget* content, bool dismissible, const QString& name)
{
    return push(context, content, dismissible, name);
}

// Returns at once and drops the route's future: the outcome reaches the caller through the
// request, not through this function. A null request opens nothing.
void showPasscode(QWidget* context, PasscodeRequest* request)
{
    if (!request)
        return;
    push(context, new PasscodeDialog(request, theme::isDark()), false, QStringLiteral("passcode"));
}

// The texts are taken by value because a coroutine can outlive the caller's strings; copies live
// in its frame. A QCoro task starts running when called, so the dialog is already pushed when the
// call returns, and awaiting the task means waiting until it is closed.
QCoro::Task<> showError(QWidget* context, QString message, QString title, QString buttonText, bool redTitle)
{
    const bool dark = theme::isDark();
    auto* card = new DialogCard(dark);
    card->setObjectName(QStringLiteral("order-error-dialog"));
    card->setFixedWidth(look::dpi(340));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(24, 24, 24, 20));
    col->setSpacing(look::dpi(10));
    col->addWidget(new IconView(QStringLiteral("error_outline"), 56, colour::argb(kOrderDialogsRed), card), 0,
                   Qt::AlignHCenter);
    col->addWidget(text(title, 18, 800, redTitle ? colour::argb(kOrderDialogsRed) : orderDialogsTextColour(dark), card),
                   0, Qt::AlignHCenter);
    auto* m = text(message, 13, 500, colour::argb(orderDialogsMuted(dark)), card);
    m->setWordWrap(true);
    m->setAlignment(Qt::AlignCenter);
    col->addWidget(m);
    auto* close = orderDialogsButton(buttonText, kOrderDialogsRed, true, card);
    QObject::connect(close, &QPushButton::clicked, card, [card] { Navigator::popOnce(card); });
    col->addWidget(close);
    RouteFuture f = push(context, card, true, QStringLiteral("order_error"));
    if (f.isValid())
        co_await f;
}

// The tiles keep a reference to `rail` and use it when tapped, so the rail must live as long as
// the picker is open. `state` is read only while the card is being built.
QCoro::Task<> showAllTablesPicker(QWidget* context, ResPosScreenState& state, TicketRail& rail)
{
    const bool dark = theme::isDark();
    auto* card = new DialogCard(dark);
    card->setObjectName(QStringLiteral("all-tables-picker"));
    const QWidget* top = context ? context->window() : nullptr;
    // At most 760 wide, or the window less the 24 margin on both sides. With one pixel per design
    // pixel, a 700 wide window gives a card of 652.
    card->setFixedWidth(qMin(look::dpi(760), top ? top->width() - look::dpi(48) : look::dpi(760)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(20, 18, 20, 18));
    col->setSpacing(look::dpi(12));
    col->addWidget(header(QStringLiteral("table_restaurant"), QStringLiteral("All Tables"), dark, card, card));
    auto* area = new QScrollArea(card);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* sections = new QVBoxLayout(body);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(look::dpi(10));
    const auto list = rail.pickerSections();
    if (list.isEmpty())
        sections->addWidget(text(QStringLiteral("No tables found"), 14, 600, colour::argb(kOrderDialogsSlate), body), 0,
                            Qt::AlignHCenter);
    // Takes off the card's two side margins of 20, then counts 118 per tile: 110 of tile and 8 of
    // gap. A 760 card gives 720 / 118 = 6 tiles, a 652 card 612 / 118 = 5. The minimum of 1 also
    // keeps the division and remainder by perRow below from dividing by zero.
    const int perRow = qMax(1, (card->width() - look::dpi(40)) / look::dpi(118));
    for (const auto& sec : list) {
        sections->addWidget(text(sec.title, 12, 800, colour::argb(kOrderDialogsSlate), body));
        auto* grid = new QGridLayout;
        grid->setSpacing(look::dpi(8));
        int i = 0;
        for (const QString& name : sec.names) {
            const auto channel = OrderChannels::match(name);
            // Only sections of open orders look at the name; in other sections each tile has the
            // table icon, even if the name matches a channel. Here the last resort is the bag,
            // whereas ticketIcon() falls back to the table.
            const QString icon = !sec.openOrders             ? QStringLiteral("table_restaurant")
                : channel                                    ? channel->icon
                : name.startsWith(QLatin1String("Delivery")) ? QStringLiteral("two_wheeler")
                                                             : QStringLiteral("shopping_bag");
            const quint32 accent = sec.openOrders && channel ? channel->brandColour : kOrderDialogsAccent;
            auto* tile = new PickerTile(name, icon, accent, TicketRail::itemCount(state.masterCarts.linesOf(name)),
                                        name == state.selectedTable.name(), dark, body);
            // The picker is popped before the ticket is selected. The name is copied into the
            // handler, since the section list it comes from is local to this function.
            QObject::connect(tile, &QPushButton::clicked, card, [card, &rail, name] {
                Navigator::popOnce(card);
                rail._selectTicketFromPicker(name);
            });
            // Fills row by row: with 6 per row, the eighth tile (i = 7) lands in row 1, column 1.
            grid->addWidget(tile, i / perRow, i % perRow);
            ++i;
        }
        // Column perRow holds no tile. Giving it the stretch makes it soak up the leftover width,
        // so the tiles stay together on the left.
        grid->setColumnStretch(perRow, 1);
        sections->addLayout(grid);
    }
    sections->addStretch(1);
    look::setSeeThroughWidget(area, body);
    col->addWidget(area, 1);
    // The number of tables is open-ended, so the height is limited by a fraction of 0.85 and the
    // scroll area takes what does not fit.
    RouteFuture f = push(context, card, true, QStringLiteral("all_tables"), 0.85);
    if (f.isValid())
        co_await f;
}

// Turns the swap targets into rows and leaves the dialog to showSwapRows. Row i stands for
// names[i], so both lists must keep the same order. A ticket counts as occupied when its cart has
// lines, and paidOnline keeps its default of false.
QCoro::Task<> showSwap(QWidget* context, ResPosScreenState& state, TableSwap& swap)
{
    const QStringList names = swap.targets();
    QList<SwapRow> rows;
    for (const QString& name : names) {
        const auto channel = OrderChannels::match(name);
        rows << SwapRow{name, ticketIcon(name), channel ? channel->brand() : colour::argb(kOrderDialogsRed),
                        state.masterCarts.hasLines(name)};
    }
    // The swap object may be gone by the time a row is tapped, so the handler holds a QPointer and
    // does nothing once it is null. The names are copied, which ties the index to the list as it
    // was when the dialog opened.
    QPointer<TableSwap> target(&swap);
    // Started outside the co_await (see showPrinterChooser).
    QCoro::Task<> shown = showSwapRows(context, rows, [target, names](int i) {
        if (target)
            target->swapTo(names.value(i));
    });
    co_await std::move(shown);
}

// `pick` runs only for a tapped row. CANCEL or a tap outside just ends the task, so a caller that
// must tell the cases apart has to note whether `pick` ran. An empty `pick` is allowed.
QCoro::Task<> showSwapRows(QWidget* context, QList<SwapRow> rowList, std::function<void(int)> pick)
{
    const bool dark = theme::isDark();
    auto* card = new DialogCard(dark);
    card->setObjectName(QStringLiteral("swap-dialog"));
    const QWidget* top = context ? context->window() : nullptr;
    // Up to 600 design pixels the card follows the window, less the margins; above that it is a
    // fixed 390. At one pixel per design pixel a 500 wide window gives 452.
    const bool compact = top && look::logical(top->width()) <= 600;
    card->setFixedWidth(compact && top ? top->width() - look::dpi(48) : look::dpi(390));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(look::dpMargins(20, 18, 20, 16));
    col->setSpacing(look::dpi(10));
    col->addWidget(header(QStringLiteral("swap_horiz"), QStringLiteral("Select Table to Swap"), dark, card, nullptr));
    auto* area = new QScrollArea(card);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // Fixed, so a long list scrolls inside the card and a short one leaves the card the same
    // height.
    area->setFixedHeight(look::dpi(350));
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(look::dpi(4));
    for (int i = 0; i < rowList.size(); ++i) {
        const SwapRow& r = rowList[i];
        auto* row = new QPushButton(body);
        row->setText(look::caption(r.name));
        row->setCursor(Qt::PointingHandCursor);
        row->setFlat(true);
        row->setMinimumHeight(look::dpi(44));
        row->setIcon(icons::icon(r.icon, r.iconColour, look::dpi(20)));
        row->setFont(look::font(14, 600));
        row->setStyleSheet(QStringLiteral("QPushButton{text-align:left;color:%1;padding:0 %2px;border-radius:%3px;}"
                                          "QPushButton:hover{background:%4;}")
                               .arg(orderDialogsTextColour(dark).name(QColor::HexArgb))
                               .arg(look::dpi(10))
                               .arg(look::dpi(10))
                               .arg(glassCardColor(dark).name(QColor::HexArgb)));
        // A layout laid over the button itself: the button draws icon and name from the left, and
        // the stretch pushes the chips or the arrow to the right edge.
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, look::dpi(10), 0);
        h->addStretch(1);
        if (r.paidOnline) {
            auto* paid = text(QStringLiteral("Paid online"), 10.5, 800, Qt::white, row);
            paid->setObjectName(QStringLiteral("swap-paid-online"));
            paid->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;padding:2px %3px;")
                                    .arg(QColor(0x12, 0xB7, 0x6A).name())
                                    .arg(look::dpi(8))
                                    .arg(look::dpi(8)));
            h->addWidget(paid);
        }
        // Independent of the paid chip: a row that is both shows the two side by side, and a paid
        // row that is not occupied shows its chip next to the arrow.
        if (r.occupied) {
            auto* badge = text(QStringLiteral("Occupied"), 10.5, 800, QColor(0x21, 0x21, 0x21), row);
            // Dark ink: white on this orange is 2.2:1.
            badge->setStyleSheet(QStringLiteral("color:#212121;background:%1;border-radius:%2px;padding:2px %3px;")
                                     .arg(colour::argb(kOrderDialogsOrange).name())
                                     .arg(look::dpi(8))
                                     .arg(look::dpi(8)));
            h->addWidget(badge);
        } else {
            h->addWidget(new IconView(QStringLiteral("arrow_forward_ios"), 14, colour::argb(kOrderDialogsSlate), row));
        }
        // Pops the list first, so whatever `pick` starts comes after the request to close it. The
        // index and the callback are copied into each row's handler, because the tap comes long
        // after this loop has ended.
        QObject::connect(row, &QPushButton::clicked, card, [card, pick, i] {
            Navigator::popOnce(card);
            if (pick)
                pick(i);
        });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    look::setSeeThroughWidget(area, body);
    col->addWidget(area);
    auto* cancel = orderDialogsButton(QStringLiteral("CANCEL"), orderDialogsMuted(theme::isDark()), false, card);
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { Navigator::popOnce(card); });
    col->addWidget(cancel, 0, Qt::AlignRight);
    RouteFuture f = push(context, card, true, QStringLiteral("swap"));
    if (f.isValid())
        co_await f;
}

}  // namespace orderdialogs
