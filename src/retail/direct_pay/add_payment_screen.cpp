#include "retail/direct_pay/add_payment_screen.h"

#include "core/money.h"
#include "look/floating_messages.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_customer_picker.h"
#include "look/theme.h"
#include "offline/offline_sync.h"
#include "offline/retail_catalog_cache.h"
#include "retail/direct_pay/direct_payment_payload.h"
#include "retail/direct_pay/retail_form_parts.h"
#include "server/api_service.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace retail_form;
using look::dp;
using look::dpi;

namespace direct_pay {

// One of the two transaction-type tiles.
class TypeTile : public QWidget {
public:
    TypeTile(bool dark, const QString& title, const QString& subline, const QString& icon, QColor from, QColor to,
             QWidget* parent)
        : QWidget(parent), _dark(dark), _from(from), _to(to)
    {
        setCursor(Qt::PointingHandCursor);
        auto* lay = new QHBoxLayout(this);
        lay->setContentsMargins(dpi(11), dpi(11), dpi(11), dpi(11));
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
        setSelected(false);
    }
    std::function<void()> onTap;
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
        colour(_sub, on ? QColor::fromRgba(0xE0FFFFFF) : idle);
        update();
    }
    bool isSelected() const { return _selected; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) {
            auto fn = onTap;
            fn();
        }
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = dp(14);
        const QRectF box = QRectF(rect()).adjusted(dp(0.6), dp(0.6), -dp(0.6), -dp(0.6));
        if (_selected) {
            QLinearGradient g(box.topLeft(), box.topRight());
            g.setColorAt(0, _from);
            g.setColorAt(1, _to);
            p.setBrush(g);
            p.setPen(QPen(QColor::fromRgba(0x66FFFFFF), dp(1.2)));
        } else {
            p.setBrush(QColor::fromRgba(_dark ? 0x0FFFFFFF : 0xA6FFFFFF));
            p.setPen(QPen(QColor::fromRgba(_dark ? 0x29FFFFFF : 0xFFD2E0DA), dp(1.2)));
        }
        p.drawRoundedRect(box, r, r);
    }

private:
    bool _dark;
    QColor _from, _to;
    bool _selected = false;
    IconView* _icon;
    QLabel* _title;
    QLabel* _sub;
};

} // namespace direct_pay

using direct_pay::TypeTile;

namespace {
const QString kPayment = QStringLiteral("payment");
const QString kCharge = QStringLiteral("adjustment_charge");
}

AddPaymentScreen::AddPaymentScreen(QWidget* parent) : QWidget(parent)
{
    _buildView();
    _refresh();
    _fetchCustomers();
}

AddPaymentScreen::~AddPaymentScreen() = default;

void AddPaymentScreen::setSelectedId(std::optional<QString> id)
{
    _selectedId = std::move(id);
    _refresh();
}

void AddPaymentScreen::setType(const QString& type)
{
    _type = type;
    _refresh();
}

void AddPaymentScreen::setPaymentMethod(const QString& method)
{
    _paymentMethod = method;
    _refresh();
}

std::optional<double> AddPaymentScreen::_selectedBalance() const { return direct_pay::selectedBalance(_customers, _selectedId); }

QCoro::Task<> AddPaymentScreen::_fetchCustomers()
{
    QPointer<AddPaymentScreen> self(this);
    const std::optional<QByteArray> cached = co_await RetailCatalogCache::read();
    if (cached) {
        const auto decoded = json::parse(*cached);
        if (self) {
            const Json& list = decoded ? json::member(*decoded, "customers") : Json();
            self->_customers = list.is_array() ? list : Json::array();
            self->_isLoading = false;
            self->_refresh();
        }
    }
    if (co_await hasNetwork()) {
        const Json reply = co_await ApiService().fetchPosData();
        if (json::flagOf(json::member(reply, "success"))) {
            Json catalog = Json::object();
            catalog["products"] = json::member(reply, "products");
            catalog["customers"] = json::member(reply, "customers");
            co_await RetailCatalogCache::write(catalog);
            if (self) {
                const Json& list = json::member(reply, "customers");
                self->_customers = list.is_array() ? list : Json::array();
                self->_isLoading = false;
                self->_refresh();
            }
        } else if (!cached && self) {
            self->_isLoading = false;
            self->_refresh();
        }
    } else if (!cached && self) {
        self->_isLoading = false;
        self->_refresh();
    }
}

QCoro::Task<> AddPaymentScreen::_submitPayment()
{
    const double amount = direct_pay::parseAmount(_amountCtrl->text());
    if (!_selectedId) {
        _toast(QStringLiteral("Please select a customer!"), QColor::fromRgba(kRedAccent));
        co_return;
    }
    if (!(amount > 0)) {
        _toast(QStringLiteral("Enter a valid amount!"), QColor::fromRgba(kRedAccent));
        co_return;
    }
    const auto payload = DirectPaymentPayload::make(*_selectedId, _type, amount, _remarksCtrl->text(), _paymentMethod);
    const Json body = payload.toJson();
    QPointer<AddPaymentScreen> self(this);

    // From here on `this` may be gone at every wait; the entry is still queued.
    if (!co_await hasNetwork()) {
        co_await _bookOffline(self, payload.offlineId, body,
                              QStringLiteral("No Internet! Transaction saved offline. It will sync automatically."));
        co_return;
    }
    const Json reply = co_await ApiService().submitDirectPayment(body);
    if (json::flagOf(json::member(reply, "success"))) {
        if (!self)
            co_return;
        self->_toast(QStringLiteral("Transaction Recorded Successfully!"), QColor::fromRgba(kDoneGreen), Qt::black);
        self->_resetForm();
        self->_fetchCustomers();
    } else if (json::flagOf(json::member(reply, "network_error"))) {
        co_await _bookOffline(self, payload.offlineId, body,
                              QStringLiteral("Network problem — transaction saved offline. It will sync automatically."));
    } else if (self) {
        self->_toast(QStringLiteral("Failed: ") + json::textOr(json::member(reply, "message")),
                     QColor::fromRgba(kRedAccent));
    }
}

QCoro::Task<> AddPaymentScreen::_bookOffline(QPointer<AddPaymentScreen> self, QString offlineId, Json payload,
                                             QString message)
{
    // A failure to store reaches the confirm button's guard; the form stays filled.
    co_await OfflineSync::instance().queuePayment(offlineId, payload);
    if (!self)
        co_return;
    self->_resetForm();
    self->_toast(message, QColor::fromRgba(kOrangeAccent), Qt::black);
}

void AddPaymentScreen::_resetForm()
{
    _amountCtrl->clear();
    _remarksCtrl->clear();
    _selectedId.reset();
    _type = kPayment;
    _paymentMethod = QStringLiteral("cash");
    _refresh();
}

void AddPaymentScreen::_toast(const QString& message, const QColor& background, const QColor& text)
{
    FloatingMessage m;
    m.text = message;
    m.background = background;
    m.textColor = text;
    m.bold = true;
    m.durationMs = 4000;
    FloatingMessages::show(this, m);
}

void AddPaymentScreen::mousePressEvent(QMouseEvent* e)
{
    // A tap that no control takes closes the keyboard.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    QWidget::mousePressEvent(e);
}

void AddPaymentScreen::resizeEvent(QResizeEvent*)
{
    if (_background)
        _background->setGeometry(rect());
}

namespace {
// The page behind the form.
class PageBackground : public QWidget {
public:
    PageBackground(bool dark, QWidget* parent) : QWidget(parent), _dark(dark)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(_dark ? 0xFF070B0A : 0xFFF3F8F6));
    }

private:
    bool _dark;
};

QLabel* textLabel(const QString& text, double size, int weight, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

void recolour(QLabel* l, const QColor& c)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
}
} // namespace

void AddPaymentScreen::_buildView()
{
    const bool dark = theme::isDark();
    _background = new PageBackground(dark, this);
    _background->lower();

    auto* host = new QWidget(this);
    _pages = new QStackedLayout(host);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host);

    _loader = new QWidget(host);
    _loader->setObjectName(QStringLiteral("loader"));
    _pages->addWidget(_loader);

    _scroll = new QScrollArea(host);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _pages->addWidget(_scroll);

    auto* form = new QWidget();
    form->setObjectName(QStringLiteral("directPayForm"));
    form->setStyleSheet(QStringLiteral("#directPayForm{background:transparent;}"));
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(dpi(14), dpi(14), dpi(14), dpi(14));
    col->setSpacing(0);
    auto section = [&](const QString& text) {
        col->addWidget(caption(text, 10.5, 1.5, form));
        col->addSpacing(dpi(8));
    };

    section(QStringLiteral("TRANSACTION TYPE"));
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(dpi(10));
    _payTile = new TypeTile(dark, QStringLiteral("RECEIVE PAYMENT"), QStringLiteral("Customer pays you"),
                            QStringLiteral("south_west"), QColor::fromRgba(kGreen), QColor::fromRgba(kDeepGreen), form);
    _payTile->onTap = [this] { setType(kPayment); };
    _chargeTile = new TypeTile(dark, QStringLiteral("ADD DUE CHARGE"), QStringLiteral("Customer owes more"),
                               QStringLiteral("north_east"), QColor::fromRgba(kRose), QColor::fromRgba(kDeepRose), form);
    _chargeTile->onTap = [this] { setType(kCharge); };
    tiles->addWidget(_payTile, 1);
    tiles->addWidget(_chargeTile, 1);
    col->addLayout(tiles);
    col->addSpacing(dpi(18));

    section(QStringLiteral("SELECT CUSTOMER"));
    CustomerPickerField::Settings ps;
    ps.dark = dark;
    ps.placeholder = QStringLiteral("Choose a Customer…");
    ps.allowWalkIn = false;
    ps.walkInLabel = QStringLiteral("Walk-in Customer");
    ps.title = QStringLiteral("SELECT CUSTOMER");
    _picker = new CustomerPickerField(ps, form);
    col->addWidget(_picker);

    auto* card = new Card(dark, 12, QMargins(12, 10, 12, 10), form);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(card->contentsMargins());
    card->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(dpi(8));
    cardRow->addWidget(new IconView(QStringLiteral("account_balance"), 18, secondaryText(dark), card), 0, Qt::AlignVCenter);
    _balanceLabel = textLabel(QString(), 12.5, 600, secondaryText(dark), card);
    cardRow->addWidget(_balanceLabel, 1);
    _balanceAmount = textLabel(QString(), 17, 900, QColor::fromRgba(kDeepGreen), card);
    cardRow->addWidget(_balanceAmount);
    _balanceCard = new QWidget(form);
    auto* cardWrap = new QVBoxLayout(_balanceCard);
    cardWrap->setContentsMargins(0, dpi(10), 0, 0);
    cardWrap->addWidget(card);
    col->addWidget(_balanceCard);
    col->addSpacing(dpi(18));

    section(QStringLiteral("AMOUNT (₹)"));
    auto* amount = new FormField(dark, QStringLiteral("0.00"), QStringLiteral("currency_rupee"), 22,
                                 QColor::fromRgba(kDeepGreen), form);
    _amountBox = amount;
    _amountCtrl = amount->edit();
    _amountCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(_amountCtrl, &QLineEdit::textChanged, this, [this] { _refresh(); });
    col->addWidget(amount);

    auto* settle = new Chip(dark, QString(), QStringLiteral("done_all"), QColor::fromRgba(kGreen), 11,
                            QMargins(12, 7, 12, 7), form);
    settle->onTap = [this] {
        if (const auto b = _selectedBalance())
            _amountCtrl->setText(money::fixed(*b, 2));
    };
    _settleChip = new QWidget(form);
    auto* settleWrap = new QHBoxLayout(_settleChip);
    settleWrap->setContentsMargins(0, dpi(10), 0, 0);
    settleWrap->addWidget(settle);
    settleWrap->addStretch(1);
    col->addWidget(_settleChip);
    col->addSpacing(dpi(18));

    _methodSection = new QWidget(form);
    auto* methodCol = new QVBoxLayout(_methodSection);
    methodCol->setContentsMargins(0, 0, 0, dpi(18));
    methodCol->setSpacing(0);
    methodCol->addWidget(caption(QStringLiteral("PAYMENT METHOD"), 10.5, 1.5, _methodSection));
    methodCol->addSpacing(dpi(8));
    auto* chips = new QHBoxLayout();
    chips->setSpacing(dpi(10));
    const QList<std::pair<QString, QString>> methods{{QStringLiteral("CASH"), QStringLiteral("payments")},
                                                     {QStringLiteral("UPI"), QStringLiteral("qr_code_scanner")},
                                                     {QStringLiteral("CARD"), QStringLiteral("credit_card")}};
    for (const auto& [label, icon] : methods) {
        auto* chip = new Chip(dark, label, icon, QColor::fromRgba(kGreen), 12, QMargins(16, 9, 16, 9), _methodSection);
        const QString method = label.toLower();
        chip->onTap = [this, method] { setPaymentMethod(method); };
        chip->setProperty("method", method);
        chips->addWidget(chip);
        _methodChips << chip;
    }
    chips->addStretch(1);
    methodCol->addLayout(chips);
    col->addWidget(_methodSection);

    section(QStringLiteral("REMARKS (OPTIONAL)"));
    auto* remarks = new FormField(dark, QStringLiteral("Enter details…"), QStringLiteral("notes"), 20,
                                  secondaryText(dark), form);
    _remarksCtrl = remarks->edit();
    col->addWidget(remarks);
    col->addSpacing(dpi(24));

    auto* confirm = new ActionButton(QStringLiteral("CONFIRM PAYMENT"), QStringLiteral("RECORDING…"),
                                     QStringLiteral("check_circle"), 50, 14.5, form);
    confirm->action = [this] { return _submitPayment(); };
    _confirm = confirm;
    col->addWidget(confirm);
    col->addStretch(1);
    _scroll->setWidget(form);
}

void AddPaymentScreen::_refresh()
{
    const bool dark = theme::isDark();
    _pages->setCurrentIndex(_isLoading ? 0 : 1);
    const bool payment = _type == kPayment;
    _payTile->setSelected(payment);
    _chargeTile->setSelected(!payment);

    CustomerPickerField::Settings ps = _picker->settings();
    ps.customers = _customers;
    ps.selectedId = _selectedId;
    QPointer<AddPaymentScreen> self(this);
    ps.onChanged = [self](std::optional<QString> id) {
        if (self)
            self->setSelectedId(std::move(id));
    };
    _picker->setSettings(ps);

    const auto balance = _selectedBalance();
    _balanceCard->setVisible(balance.has_value());
    if (balance) {
        const double b = *balance;
        _balanceLabel->setText(b > 0   ? QStringLiteral("Customer owes")
                               : b < 0 ? QStringLiteral("Advance with you")
                                       : QStringLiteral("Settled up"));
        _balanceAmount->setText(QStringLiteral("₹") + money::fixed(std::abs(b), 2));
        recolour(_balanceAmount, QColor::fromRgba(b > 0 ? kDeepRose : kDeepGreen));
    }

    const QColor accent = QColor::fromRgba(payment ? kDeepGreen : kDeepRose);
    auto* amount = static_cast<FormField*>(_amountBox);
    amount->setTextStyle(20, 900, accent);
    amount->setIconColour(accent);

    const bool settle = payment && balance && *balance > 0;
    _settleChip->setVisible(settle);
    if (settle)
        _settleChip->findChild<Chip*>()->setLabel(QStringLiteral("Settle full due · ₹") + money::fixed(*balance, 2));

    _methodSection->setVisible(payment);
    for (QWidget* w : _methodChips)
        static_cast<Chip*>(w)->setSelected(w->property("method").toString() == _paymentMethod);

    auto* confirm = static_cast<ActionButton*>(_confirm);
    confirm->setLabel(payment ? QStringLiteral("CONFIRM PAYMENT") : QStringLiteral("CONFIRM CHARGE"));
    confirm->setColours(payment ? QList<QColor>{QColor::fromRgba(kGreen), QColor::fromRgba(kDeepGreen)}
                                : QList<QColor>{QColor::fromRgba(kRose), QColor::fromRgba(kDeepRose)});
    Q_UNUSED(dark);
}
