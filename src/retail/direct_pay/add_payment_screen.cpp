/*
 * Shows and runs the form that books a customer's payment or adds a due to the account. The
 * setters change one piece of state and call _refresh(), which carries the whole state over to the
 * widgets. _fetchCustomers() fills the customer list from the cache first and then from the
 * server, while _submitPayment() checks the input, makes a payload and hands it to the base
 * class's _book(). _refresh() uses the widget pointers without checking them, so _buildView() has
 * to run before it.
 */
#include "retail/direct_pay/add_payment_screen.h"

#include "core/money.h"
#include "look/async_guard.h"
#include "look/glass_card.h"
#include "look/glass_chip.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_customer_picker.h"
#include "look/retail_glass.h"
#include "look/shadow.h"
#include "look/text_field.h"
#include "look/theme.h"
#include "offline/offline_sync.h"
#include "offline/outbox.h"
#include "offline/retail_catalog_cache.h"
#include "platform/coro_callback.h"
#include "retail/direct_pay/direct_payment_payload.h"
#include "retail/direct_pay/retail_form_parts.h"
#include "server/api_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace retail_form;
using look::dp;
using look::dpi;

namespace direct_pay {

// One of the two transaction-type tiles.
class TypeTile : public QWidget {
public:
    // Room below the box for the selected tile's glow.
    static constexpr double kShadowRoom = 10;
    TypeTile(bool dark, const QString& title, const QString& subline, const QString& icon, QColor from, QColor to,
             QWidget* parent)
        : QWidget(parent), _dark(dark), _from(from), _to(to), _fade(new QVariantAnimation(this))
    {
        setCursor(Qt::PointingHandCursor);
        _fade->setDuration(180);
        // Each animation step stores how far the selected look has faded in and repaints;
        // paintEvent() reads nothing else from the animation.
        connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _share = v.toDouble();
            update();
        });
        auto* lay = new QHBoxLayout(this);
        // The extra bottom margin matches the strip that paintEvent() leaves below the box, so the
        // icon and the labels are centred in the box and not in the whole widget.
        lay->setContentsMargins(dpi(11), dpi(11), dpi(11), dpi(11) + dpi(kShadowRoom));
        lay->setSpacing(dpi(8));
        _icon = new IconView(icon, 16, Qt::white, this);
        lay->addWidget(_icon, 0, Qt::AlignVCenter);
        auto* col = new QVBoxLayout();
        col->setSpacing(dpi(1));
        _title = new QLabel(title, this);
        _title->setFont(look::font(11, 900, 0.5));
        _sub = new QLabel(subline, this);
        _sub->setFont(look::font(9, 600));
        col->addWidget(_title);
        col->addWidget(_sub);
        lay->addLayout(col, 1);
        // Comes last because it uses the icon, both labels and _fade. The tile is not visible yet,
        // so the idle look is set without a fade.
        setSelected(false);
    }
    // Runs when the left button is released inside the tile; it may be left empty.
    std::function<void()> onTap;
    // Switches the icon and text colours at once, while the box fades over from whatever share it
    // shows now. Calling it again with the same value is harmless, which _refresh() relies on.
    void setSelected(bool on)
    {
        _selected = on;
        const QColor idle = QColor::fromRgba(_dark ? 0xFFC5D4CE : 0xFF3E4F48);
        _icon->setColour(on ? QColor(Qt::white) : idle);
        auto colour = [](QLabel* l, const QColor& c) {
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, c);
            l->setPalette(pal);
        };
        colour(_title, on ? QColor(Qt::white) : (_dark ? QColor(Qt::white) : QColor::fromRgba(0xFF0B1714)));
        colour(_sub, on ? QColor::fromRgba(0xE0FFFFFF) : idle);  // white at 88 %
        const double to = on ? 1.0 : 0.0;
        // A running fade is stopped first, or its next step would overwrite _share. A tile
        // deselected at a share of 0.4 therefore fades from 0.4 down to 0 without a jump.
        _fade->stop();
        // A hidden tile, or one with animations off, goes straight to its final look, so it does
        // not start fading when it is next shown.
        if (!Navigator::animationsEnabled() || !isVisible()) {
            _share = to;
        } else if (_share != to) {
            _fade->setStartValue(_share);
            _fade->setEndValue(to);
            _fade->start();
        }
        update();
    }
    bool isSelected() const { return _selected; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Releasing outside the tile does nothing, so a press can be called off by dragging away.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) {
            // The local copy keeps the function alive while it runs, even if the call replaces
            // onTap or deletes the tile.
            auto fn = onTap;
            fn();
        }
    }
    // Accepting the press makes Qt deliver the release here as well, and stops the press from
    // climbing to MoneyForm::mousePressEvent(), which would take the focus away from a text field.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = dp(14);
        // The inset of 0.6 is half the 1.2 pen, so the outline is not clipped at the widget's
        // edge. The bottom also gives up kShadowRoom for the glow.
        const QRectF box = QRectF(rect()).adjusted(dp(0.6), dp(0.6), -dp(0.6), -dp(0.6) - dp(kShadowRoom));
        // The idle look, with the selected one faded in over it.
        p.setBrush(QColor::fromRgba(_dark ? 0x0FFFFFFF : 0xA6FFFFFF));
        p.setPen(QPen(retailBorderColor(_dark), dp(1.2)));
        if (_share < 1.0)
            p.drawRoundedRect(box, r, r);
        if (_share > 0.0) {
            p.setOpacity(_share);
            QColor glow = _from;
            glow.setAlpha(102);  // 40 %
            // Drawn inset so the glow fades out before the tile's own edges instead of being cut by them.
            shadow::paint(p, box, r, BoxShadow{glow, QPointF(0, dp(6)), dp(16), -dp(12)});
            QLinearGradient g(box.topLeft(), box.topRight());
            g.setColorAt(0, _from);
            g.setColorAt(1, _to);
            p.setBrush(g);
            p.setPen(QPen(QColor::fromRgba(0x66FFFFFF), dp(1.2)));
            p.drawRoundedRect(box, r, r);
        }
    }

private:
    bool _dark;
    QColor _from, _to;
    // The state asked for last; it changes at once, while _share may still be on its way there.
    bool _selected = false;
    QVariantAnimation* _fade;
    double _share = 0;  // 0 idle look, 1 selected look; moves over 180 ms when the selection changes
    IconView* _icon;
    QLabel* _title;
    QLabel* _sub;
};

}  // namespace direct_pay

using direct_pay::TypeTile;

namespace {
// Both values have to equal kPayment and kCharge of DirectPaymentPayload, which compares the type
// with its own constant to decide whether a payment method is kept and written.
const QString kPayment = QStringLiteral("payment");
const QString kCharge = QStringLiteral("adjustment_charge");
}  // namespace

// MoneyForm::_answered() picks one of these texts by outcome. The last one is followed directly by
// the result's message, hence its trailing space.
AddPaymentScreen::AddPaymentScreen(RetailCatalogCache catalogue, QWidget* parent)
    : MoneyForm({QStringLiteral("Transaction Recorded Successfully!"),
                 QStringLiteral("No Internet! Transaction saved offline. It will sync automatically."),
                 QStringLiteral("Network problem — transaction saved offline. It will sync automatically."),
                 QStringLiteral("NOT RECORDED — transaction neither sent nor saved. ")},
                parent),
      _catalogue(std::move(catalogue))
{
    // Called here and not in the base constructor, because _start() calls the virtual
    // _buildView(), _refresh() and _reload(), which reach this class's versions only once
    // MoneyForm is fully constructed.
    _start();
}

AddPaymentScreen::~AddPaymentScreen() = default;

// Passing nothing clears the pick. An id that is not in _customers is still kept, but it has no
// balance, so _refresh() hides the balance card and the settle chip.
void AddPaymentScreen::setSelectedId(std::optional<QString> id)
{
    _selectedId = std::move(id);
    _refresh();
}

// Leaves _paymentMethod alone, so switching to a charge and back brings the earlier method up
// again; DirectPaymentPayload::make() drops it for a charge.
void AddPaymentScreen::setType(const QString& type)
{
    _type = type;
    _refresh();
}

// Expects the lower-case form, such as "upi", that the chips carry in their "method" property;
// with another spelling no chip would show as selected.
void AddPaymentScreen::setPaymentMethod(const QString& method)
{
    _paymentMethod = method;
    _refresh();
}

std::optional<double> AddPaymentScreen::_selectedBalance() const
{
    return direct_pay::selectedBalance(_customers, _selectedId);
}

// Loads in two steps: the cached catalogue appears without waiting for the network, then a
// successful server reply replaces both the list and the cache. If the server step fails after a
// cache hit, the cached customers stay on screen. Each path that finds the screen alive ends with
// _isLoading false.
QCoro::Task<> AddPaymentScreen::_fetchCustomers()
{
    // The screen can be destroyed during any co_await, so after each one its members are reached
    // only through this pointer and only after testing it.
    QPointer<AddPaymentScreen> self(this);
    const RetailCatalogCache catalogue = _catalogue;  // still there when this screen is gone
    const std::optional<QByteArray> cached = co_await catalogue.read();
    if (cached) {
        const auto decoded = json::parse(*cached);
        if (self) {
            const Json& list = decoded ? json::member(*decoded, "customers") : Json();
            // A cache that cannot be parsed, or one without a customer array, counts as an empty
            // list and still ends the loading page.
            self->_customers = list.is_array() ? list : Json::array();
            self->_isLoading = false;
            self->_refresh();
        }
    }
    if (co_await hasNetwork()) {
        const Json reply = co_await ApiService().fetchPosData();
        if (json::flagOf(json::member(reply, "success"))) {
            // The products are stored again along with the customers, though this screen shows
            // only the latter, so that the written catalogue carries both.
            Json catalog = Json::object();
            catalog["products"] = json::member(reply, "products");
            catalog["customers"] = json::member(reply, "customers");
            // Works on the local copy of the cache, so the fresh catalogue is saved even when the
            // screen has been closed meanwhile.
            co_await catalogue.write(catalog);
            if (self) {
                const Json& list = json::member(reply, "customers");
                self->_customers = list.is_array() ? list : Json::array();
                self->_isLoading = false;
                self->_refresh();
            }
        } else if (!cached && self) {
            // With nothing cached and no usable reply, the form still has to replace the loading
            // page; it then shows whatever list _customers already holds.
            self->_isLoading = false;
            self->_refresh();
        }
    } else if (!cached && self) {
        self->_isLoading = false;
        self->_refresh();
    }
}

// Checks the customer first and the amount second, so one toast appears at a time. It is a plain
// function that returns a task: the checks run, and the fields are read, before the caller gets
// the task back.
QCoro::Task<> AddPaymentScreen::_submitPayment()
{
    if (!_selectedId) {
        _toast(QStringLiteral("Please select a customer!"), QColor::fromRgba(kRedAccent));
        return corocallback::done();
    }
    const std::optional<double> amount = _amountToBook();
    // _amountToBook() has already told the user why, so no toast is needed here.
    if (!amount)
        return corocallback::done();
    const auto payload = DirectPaymentPayload::make(*_selectedId, _type, *amount, _remarksCtrl->text(), _paymentMethod);
    // The command's id and the offline_id inside the JSON are the same value, which ties a queue
    // row to its entry.
    return _book(OutboxCommand{OutboxCommand::DirectPayment, payload.offlineId, payload.toJson()});
}

// Keeps the loaded customers and the loading state. Clearing the amount already fires textChanged
// and so a _refresh() with the old pick; the call at the end is the one that shows the finished
// reset.
void AddPaymentScreen::_resetForm()
{
    _amountCtrl->clear();
    _remarksCtrl->clear();
    _selectedId.reset();
    _type = kPayment;
    _paymentMethod = QStringLiteral("cash");
    _refresh();
}

namespace {
// Makes the layout go on reserving the widget's space while it is hidden.
void keepAddPaymentRoom(QWidget* w)
{
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}
}  // namespace

// Builds the widgets with neutral contents and leaves the state to _refresh(), because it runs
// again each time the look changes. The order matters: _buildFrame() sets _dark, _addColumns()
// sets _columns for the blocks, both text fields must exist before _addConfirm() connects them,
// and _finishView() puts the page into the scroll area.
void AddPaymentScreen::_buildView()
{
    _buildFrame();
    const bool dark = _dark;

    auto* form = new QWidget();
    form->setObjectName(QStringLiteral("directPayForm"));
    auto* formCol = new QVBoxLayout(form);
    formCol->setContentsMargins(dpi(14), dpi(14), dpi(14), dpi(14));
    formCol->setSpacing(0);
    // Who and what on the left; the amount, the method, the remarks and the
    // button that books them on the right, in sight together.
    formCol->addWidget(_addColumns(18, form));
    // Adds an empty block to the given column, 0 or 1, and returns the widget together with its
    // layout, since the contents need the one as parent and the other for placing.
    auto block = [&](int column) {
        auto* w = new QWidget(_columns);
        auto* col = new QVBoxLayout(w);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        _columns->add(w, column);
        return std::make_pair(w, col);
    };
    auto section = [&](QVBoxLayout* col, QWidget* parent, const QString& text) {
        col->addWidget(caption(text, 10.5, 1.5, parent));
        col->addSpacing(dpi(8));
    };

    auto [typeBlock, typeCol] = block(0);
    section(typeCol, typeBlock, QStringLiteral("TRANSACTION TYPE"));
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(dpi(10));
    _payTile =
        new TypeTile(dark, QStringLiteral("RECEIVE PAYMENT"), QStringLiteral("Customer pays you"),
                     QStringLiteral("south_west"), QColor::fromRgba(kGreen), QColor::fromRgba(kDeepGreen), typeBlock);
    _payTile->onTap = [this] { setType(kPayment); };
    _chargeTile =
        new TypeTile(dark, QStringLiteral("ADD DUE CHARGE"), QStringLiteral("Customer owes more"),
                     QStringLiteral("north_east"), QColor::fromRgba(kRose), QColor::fromRgba(kDeepRose), typeBlock);
    _chargeTile->onTap = [this] { setType(kCharge); };
    tiles->addWidget(_payTile, 1);
    tiles->addWidget(_chargeTile, 1);
    typeCol->addLayout(tiles);

    auto [customerBlock, customerCol] = block(0);
    section(customerCol, customerBlock, QStringLiteral("SELECT CUSTOMER"));
    CustomerPickerField::Settings ps;
    ps.dark = dark;
    ps.placeholder = QStringLiteral("Choose a Customer…");
    ps.allowWalkIn = false;
    ps.walkInLabel = QStringLiteral("Walk-in Customer");
    ps.title = QStringLiteral("SELECT CUSTOMER");
    ps.steadyHeight = true;
    // The picker keeps a copy of the callback in its settings, so the callback tests that the
    // screen still exists before using it.
    QPointer<AddPaymentScreen> self(this);
    ps.onChanged = [self](std::optional<QString> id) {
        if (self)
            self->setSelectedId(std::move(id));
    };
    _picker = new CustomerPickerField(ps, customerBlock);
    customerCol->addWidget(_picker);

    auto* cardContent = new QWidget();
    auto* cardRow = new QHBoxLayout(cardContent);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(dpi(8));
    cardRow->addWidget(new IconView(QStringLiteral("account_balance"), 18, secondaryText(dark), cardContent), 0,
                       Qt::AlignVCenter);
    // Texts of the card's size while it is hidden, keeping its room.
    _balanceLabel = label(QStringLiteral("Settled up"), 12.5, 600, secondaryText(dark), cardContent);
    cardRow->addWidget(_balanceLabel, 1);
    _balanceAmount = label(QStringLiteral("₹0.00"), 17, 900, QColor::fromRgba(kDeepGreen), cardContent);
    cardRow->addWidget(_balanceAmount);
    GlassCardOptions co;
    co.dark = dark;
    co.radius = 12;
    co.padding = QMarginsF(12, 10, 12, 10);
    auto* card = new GlassCard(cardContent, co, customerBlock);
    _balanceCard = new QWidget(customerBlock);
    auto* cardWrap = new QVBoxLayout(_balanceCard);
    cardWrap->setContentsMargins(0, dpi(10), 0, 0);
    cardWrap->addWidget(card);
    customerCol->addWidget(_balanceCard);
    // The card and the settle chip come with a pick: their room is kept so
    // that the form does not move under the pointer.
    keepAddPaymentRoom(_balanceCard);

    auto [amountBlock, amountCol] = block(1);
    section(amountCol, amountBlock, QStringLiteral("AMOUNT (₹)"));
    _amountBox = field(dark, QStringLiteral("0.00"), QStringLiteral("currency_rupee"), amountBlock);
    // Also makes this box the base class's _amountCtrl, which the settle chip, _addConfirm() and
    // _amountToBook() rely on. Each change of the text then runs _refresh().
    _takeAmount(_amountBox, [this] { _refresh(); });
    amountCol->addWidget(_amountBox);

    GlassChipOptions settle;
    settle.dark = dark;
    settle.icon = QStringLiteral("done_all");
    settle.onTap = [this] {
        // The balance is looked up at the moment of the tap, so it belongs to the customer picked
        // then and to the latest loaded list. Without a balance the amount stays as it is.
        if (const auto b = _selectedBalance())
            _amountCtrl->setText(money::fixed(*b, 2));
    };
    _settleRow = new QWidget(amountBlock);
    _settleChip = new GlassChip(settle, _settleRow);
    auto* settleWrap = new QHBoxLayout(_settleRow);
    settleWrap->setContentsMargins(0, dpi(10), 0, 0);
    settleWrap->addWidget(_settleChip);
    settleWrap->addStretch(1);
    amountCol->addWidget(_settleRow);
    keepAddPaymentRoom(_settleRow);

    _methodSection = new QWidget(_columns);
    auto* methodCol = new QVBoxLayout(_methodSection);
    methodCol->setContentsMargins(0, 0, 0, 0);
    methodCol->setSpacing(0);
    section(methodCol, _methodSection, QStringLiteral("PAYMENT METHOD"));
    auto* chips = new QHBoxLayout();
    chips->setSpacing(dpi(10));
    // On a rebuild the old chips have been deleted with the former view; left in the list, they
    // would be dangling pointers that _refresh() walks over.
    _methodChips.clear();
    const QList<std::pair<QString, QString>> methods{{QStringLiteral("CASH"), QStringLiteral("payments")},
                                                     {QStringLiteral("UPI"), QStringLiteral("qr_code_scanner")},
                                                     {QStringLiteral("CARD"), QStringLiteral("credit_card")}};
    for (const auto& [text, icon] : methods) {
        GlassChipOptions o;
        o.label = text;
        o.dark = dark;
        o.icon = icon;
        // "UPI" becomes "upi": the same value goes to setPaymentMethod() and into the chip's
        // property, which _refresh() compares with _paymentMethod.
        const QString method = text.toLower();
        o.onTap = [this, method] { setPaymentMethod(method); };
        auto* chip = new GlassChip(o, _methodSection);
        chip->setProperty("method", method);
        chips->addWidget(chip);
        _methodChips << chip;
    }
    chips->addStretch(1);
    methodCol->addLayout(chips);
    _columns->add(_methodSection, 1);

    auto [remarksBlock, remarksCol] = block(1);
    section(remarksCol, remarksBlock, QStringLiteral("REMARKS (OPTIONAL)"));
    auto* remarks = field(dark, QStringLiteral("Enter details…"), QStringLiteral("notes"), remarksBlock);
    // Has to be set before _addConfirm(), which connects the Enter key of this field to the
    // button.
    _remarksCtrl = remarks;
    remarksCol->addWidget(remarks);

    _confirm = _addConfirm(_confirmOptions(true));
    _finishView(form);
}

// The label doubles as the mark of the current type: _refresh() compares it to decide whether the
// button needs new options. A payment keeps the button's default colours, a charge gets the rose
// pair.
AsyncActionButton::Options AddPaymentScreen::_confirmOptions(bool payment)
{
    AsyncActionButton::Options bo;
    bo.action = [this] { return _submitPayment(); };
    bo.label = payment ? QStringLiteral("CONFIRM PAYMENT") : QStringLiteral("CONFIRM CHARGE");
    bo.busyLabel = QStringLiteral("RECORDING…");
    bo.icon = QStringLiteral("check_circle");
    bo.height = 50;
    bo.fontSize = 14.5;
    if (!payment)
        bo.colors = {QColor::fromRgba(kRose), QColor::fromRgba(kDeepRose)};
    return bo;
}

// Brings the widgets in line with the state and may be called at any time after the view is built.
// It runs on each change of the amount text too, so the costlier updates below first compare and
// skip what already matches.
void AddPaymentScreen::_refresh()
{
    const bool dark = _dark;
    // Page 0 is shown while loading, page 1 is the form.
    _pages->setCurrentIndex(_isLoading ? 0 : 1);
    const bool payment = _type == kPayment;
    _payTile->setSelected(payment);
    _chargeTile->setSelected(!payment);

    const CustomerPickerField::Settings& current = _picker->settings();
    if (current.customers != _customers || current.selectedId != _selectedId) {
        // `current` refers to the picker's own settings, so a copy is changed and handed back; the
        // other settings, including the callback, are carried along.
        CustomerPickerField::Settings ps = current;
        ps.customers = _customers;
        ps.selectedId = _selectedId;
        _picker->setSettings(ps);
    }

    const auto balance = _selectedBalance();
    _balanceCard->setVisible(balance.has_value());
    if (balance) {
        const double b = *balance;
        // The sign of the balance is told by the wording and the colour: 250 reads "Customer owes"
        // in rose, -250 reads "Advance with you" in green, and 0 reads "Settled up", also in
        // green.
        _balanceLabel->setText(b > 0       ? QStringLiteral("Customer owes")
                                   : b < 0 ? QStringLiteral("Advance with you")
                                           : QStringLiteral("Settled up"));
        _balanceAmount->setText(money::rupees(b, money::Places::Two, money::Grouping::None, money::Sign::None));
        recolour(_balanceAmount, QColor::fromRgba(b > 0 ? kDeepRose : kDeepGreen));
    }

    const QColor accent = QColor::fromRgba(payment ? kDeepGreen : kDeepRose);
    if (_amountBox->decoration().textColor != accent)
        styleField(_amountBox, dark, 20, 900, accent, 22, accent);

    // Offered only when there is a due to pay off: a payment with a balance of 500 shows the chip,
    // while a balance of 0 or -200, a charge, or no picked customer hides it.
    const bool settle = payment && balance && *balance > 0;
    _settleRow->setVisible(settle);
    if (settle) {
        GlassChipOptions o = _settleChip->options();
        o.label = QStringLiteral("Settle full due · ") + money::rupees(*balance, money::Places::Two, money::Grouping::None);
        if (o.label != _settleChip->options().label)
            _settleChip->setOptions(o);
    }

    _methodSection->setVisible(payment);
    for (GlassChip* chip : _methodChips) {
        // Compared even while the section is hidden for a charge, so the right chip is already
        // marked when it comes back.
        const bool on = chip->property("method").toString() == _paymentMethod;
        if (chip->options().selected != on) {
            GlassChipOptions o = chip->options();
            o.selected = on;
            chip->setOptions(o);
        }
    }

    const AsyncActionButton::Options bo = _confirmOptions(payment);
    // The property remembers the label applied last, so typing an amount does not reset the
    // button's options; they change when the type does.
    if (_confirm->property("label").toString() == bo.label)
        return;
    _confirm->setProperty("label", bo.label);
    _confirm->setButtonOptions(bo);
}
