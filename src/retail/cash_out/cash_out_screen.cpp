#include "retail/cash_out/cash_out_screen.h"

#include "core/money.h"
#include "look/floating_messages.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_search_dropdown_parts.h"
#include "look/theme.h"
#include "offline/offline_sync.h"
#include "retail/cash_out/cash_transfer_payload.h"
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
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace retail_form;
using look::dp;
using look::dpi;

namespace {
constexpr quint32 kViolet = 0xFF8B5CF6;
constexpr double kPullToRefresh = 80;  // design px of pull that starts a refresh

// A one-line text drawn smaller when it does not fit its width.
class FitLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return QSize(0, QLabel::sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont f = font();
        const QFontMetricsF fm(f);
        const double w = fm.horizontalAdvance(text());
        if (w > width() && w > 0)
            f.setPixelSize(std::max(1, int(f.pixelSize() * width() / w)));
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), int(alignment()), text());
    }
};

QLabel* textLabel(const QString& text, double size, int weight, const QColor& colour, QWidget* parent,
                  double spacing = 0)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(size, weight, spacing));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// The page behind the screen.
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

// The pull-to-refresh mark: a white ring on green.
class RefreshMark : public QWidget {
public:
    explicit RefreshMark(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(dpi(40), dpi(40));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kDeepGreen));
        p.drawEllipse(QRectF(rect()));
        p.setPen(QPen(Qt::white, dp(2.5), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(rect()).adjusted(dp(11), dp(11), -dp(11), -dp(11)), 90 * 16, -270 * 16);
    }
};
} // namespace

CashOutScreen::CashOutScreen(QWidget* parent) : QWidget(parent), _stats(cash_out::zeroStats())
{
    _buildView();
    _refresh();
    _fetchStats();
}

CashOutScreen::~CashOutScreen() = default;

double CashOutScreen::_availableCash() const { return cash_out::figure(_stats, "cash"); }

QString CashOutScreen::_formatTime(const QString& createdAt) { return cash_out::formatTime(createdAt); }

QCoro::Task<> CashOutScreen::_fetchStats()
{
    QPointer<CashOutScreen> self(this);
    _isLoading = true;
    _refresh();
    const Json reply = co_await ApiService().fetchDailyStats();
    if (!self)
        co_return;
    if (json::flagOf(json::member(reply, "success"))) {
        const Json& stats = json::member(reply, "stats");
        const Json& logs = json::member(reply, "logs");
        self->_stats = stats.is_object() ? stats : cash_out::zeroStats();
        self->_logs = logs.is_array() ? logs : Json::array();
        self->_rebuildTransfers();
    }
    self->_isLoading = false;
    self->_refresh();
}

QCoro::Task<> CashOutScreen::_submitCashOut()
{
    const double amount = direct_pay::parseAmount(_amountCtrl->text());
    const QString remarks = _remarksCtrl->text().trimmed();
    if (!(amount > 0)) {
        _toast(QStringLiteral("Enter a valid amount!"), QColor::fromRgba(kRedAccent));
        co_return;
    }
    if (amount > _availableCash())
        _toast(QStringLiteral("Warning: Amount exceeds available cash!"), QColor::fromRgba(kRedAccent));
    const auto payload = CashTransferPayload::make(amount, remarks);
    const Json record = payload.toJson();
    QPointer<CashOutScreen> self(this);

    // From here on `this` may be gone at every wait; the transfer is still queued.
    if (!co_await hasNetwork()) {
        co_await _bookOffline(self, payload.offlineId, record,
                              QStringLiteral("No Internet! Cash out saved offline and will sync soon."));
        co_return;
    }
    const Json reply = co_await ApiService().submitCashOut(payload.source, payload.remarks, payload.offlineId, amount);
    if (json::flagOf(json::member(reply, "success"))) {
        if (!self)
            co_return;
        self->_toast(QStringLiteral("Cash Out Successful!"), QColor::fromRgba(kDoneGreen), Qt::black);
        self->_amountCtrl->clear();
        self->_remarksCtrl->clear();
        self->_fetchStats();
    } else if (json::flagOf(json::member(reply, "network_error"))) {
        co_await _bookOffline(self, payload.offlineId, record,
                              QStringLiteral("Network problem — cash out saved offline and will sync soon."));
    } else if (self) {
        self->_toast(QStringLiteral("Failed: ") + json::textOr(json::member(reply, "message")),
                     QColor::fromRgba(kRedAccent));
    }
}

QCoro::Task<> CashOutScreen::_bookOffline(QPointer<CashOutScreen> self, QString offlineId, Json payload, QString message)
{
    // A failure to store reaches the confirm button's guard; the fields stay filled.
    co_await OfflineSync::instance().queuePayment(offlineId, payload);
    if (!self)
        co_return;
    self->_amountCtrl->clear();
    self->_remarksCtrl->clear();
    self->_toast(message, QColor::fromRgba(kOrangeAccent), Qt::black);
}

void CashOutScreen::_toast(const QString& message, const QColor& background, const QColor& text)
{
    FloatingMessage m;
    m.text = message;
    m.background = background;
    m.textColor = text;
    m.bold = true;
    m.durationMs = 4000;
    FloatingMessages::show(this, m);
}

void CashOutScreen::mousePressEvent(QMouseEvent* e)
{
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    QWidget::mousePressEvent(e);
}

void CashOutScreen::resizeEvent(QResizeEvent*)
{
    if (_background)
        _background->setGeometry(rect());
}

bool CashOutScreen::eventFilter(QObject* watched, QEvent* e)
{
    // Pulling the page down from its top (a drag or the wheel) refreshes it.
    if (_scroll && watched == _scroll->viewport() && !_isLoading) {
        const bool atTop = _scroll->verticalScrollBar()->value() == 0;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            _pullStartY = atTop ? int(static_cast<QMouseEvent*>(e)->position().y()) : -1;
            break;
        case QEvent::MouseMove:
            if (_pullStartY >= 0) {
                const int pulled = int(static_cast<QMouseEvent*>(e)->position().y()) - _pullStartY;
                _refreshSpinner->setVisible(pulled > dpi(12));
                if (pulled >= dpi(kPullToRefresh)) {
                    _pullStartY = -1;
                    _refreshSpinner->hide();
                    _fetchStats();
                }
            }
            break;
        case QEvent::MouseButtonRelease:
            _pullStartY = -1;
            _refreshSpinner->hide();
            break;
        case QEvent::Wheel:
            if (atTop && static_cast<QWheelEvent*>(e)->angleDelta().y() > 0) {
                _pullDistance += static_cast<QWheelEvent*>(e)->angleDelta().y();
                if (_pullDistance >= 3 * 120) {
                    _pullDistance = 0;
                    _fetchStats();
                }
            } else {
                _pullDistance = 0;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

QWidget* CashOutScreen::_miniStat(const QString& label, const QString& icon, bool dark, QLabel** value)
{
    auto* box = new Card(dark, 14, QMargins(12, 10, 12, 10));
    box->setGradient(QColor::fromRgba(dark ? 0x12FFFFFF : 0x99FFFFFF), QColor::fromRgba(dark ? 0x12FFFFFF : 0x99FFFFFF));
    auto* col = new QVBoxLayout(box);
    col->setSpacing(dpi(4));
    auto* head = new QHBoxLayout();
    head->setSpacing(dpi(5));
    head->addWidget(new IconView(icon, 15, secondaryText(dark), box));
    head->addWidget(textLabel(label, 9, 900, secondaryText(dark), box, 1.1), 1);
    col->addLayout(head);
    auto* v = new FitLabel(box);
    v->setFont(look::font(14, 900));
    QPalette pal = v->palette();
    pal.setColor(QPalette::WindowText, primaryText(dark));
    v->setPalette(pal);
    col->addWidget(v);
    *value = v;
    return box;
}

void CashOutScreen::_buildView()
{
    const bool dark = theme::isDark();
    _background = new PageBackground(dark, this);
    _background->lower();

    auto* host = new QWidget(this);
    _pages = new QStackedLayout(host);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host);
    auto* loader = new QWidget(host);
    loader->setObjectName(QStringLiteral("loader"));
    _pages->addWidget(loader);

    _scroll = new QScrollArea(host);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _scroll->viewport()->installEventFilter(this);
    _pages->addWidget(_scroll);

    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("cashOutPage"));
    page->setStyleSheet(QStringLiteral("#cashOutPage{background:transparent;}"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(dpi(18), dpi(18), dpi(18), dpi(18));
    col->setSpacing(0);

    _refreshSpinner = new RefreshMark(page);
    _refreshSpinner->hide();
    col->addWidget(_refreshSpinner, 0, Qt::AlignHCenter);

    // The drawer card.
    auto* drawer = new Card(dark, 24, QMargins(22, 26, 22, 26), page);
    drawer->setBorder(QColor::fromRgba(0x7310B981), 1.2);
    drawer->setGradient(QColor::fromRgba(dark ? 0x4D10B981 : 0x3D10B981), QColor::fromRgba(dark ? 0x1410B981 : 0x0F10B981));
    auto* dcol = new QVBoxLayout(drawer);
    dcol->setSpacing(dpi(6));
    auto* head = new QHBoxLayout();
    head->setSpacing(dpi(6));
    head->addStretch(1);
    head->addWidget(new IconView(QStringLiteral("account_balance_wallet"), 18, QColor::fromRgba(kDeepGreen), drawer));
    head->addWidget(textLabel(QStringLiteral("CASH IN DRAWER"), 11, 900, secondaryText(dark), drawer, 1.8));
    head->addStretch(1);
    dcol->addLayout(head);
    _cashValue = new FitLabel(drawer);
    _cashValue->setAlignment(Qt::AlignCenter);
    _cashValue->setFont(look::font(42, 900));
    QPalette cashPal = _cashValue->palette();
    cashPal.setColor(QPalette::WindowText, QColor::fromRgba(kDeepGreen));
    _cashValue->setPalette(cashPal);
    dcol->addWidget(_cashValue);
    dcol->addSpacing(dpi(8));
    auto* minis = new QHBoxLayout();
    minis->setSpacing(dpi(10));
    minis->addWidget(_miniStat(QStringLiteral("UPI"), QStringLiteral("qr_code"), dark, &_upiValue), 1);
    minis->addWidget(_miniStat(QStringLiteral("CARD"), QStringLiteral("credit_card"), dark, &_cardValue), 1);
    dcol->addLayout(minis);
    col->addWidget(drawer);
    col->addSpacing(dpi(26));

    col->addWidget(caption(QStringLiteral("RECORD CASH OUT"), 12, 1.6, page));
    col->addSpacing(dpi(12));
    auto* amount = new FormField(dark, QStringLiteral("0.00"), QStringLiteral("currency_rupee"), 26,
                                 QColor::fromRgba(kDeepGreen), page);
    amount->setTextStyle(24, 900, QColor::fromRgba(kDeepGreen));
    _amountCtrl = amount->edit();
    _amountCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(_amountCtrl, &QLineEdit::textChanged, this, [this] { update(); });
    col->addWidget(amount);
    col->addSpacing(dpi(12));

    auto* quick = new QHBoxLayout();
    quick->setSpacing(dpi(8));
    for (int v : {500, 1000, 2000, 5000}) {
        auto* chip = new Chip(dark, QStringLiteral("₹%1").arg(v), QString(), QColor::fromRgba(kGreen), 12,
                              QMargins(15, 8, 15, 8), page);
        chip->onTap = [this, v] { _amountCtrl->setText(QString::number(v)); };
        quick->addWidget(chip);
    }
    auto* all = new Chip(dark, QStringLiteral("ALL"), QString(), QColor::fromRgba(kViolet), 12, QMargins(15, 8, 15, 8), page);
    all->onTap = [this] { _amountCtrl->setText(money::fixed(_availableCash(), 2)); };
    quick->addWidget(all);
    quick->addStretch(1);
    col->addLayout(quick);
    col->addSpacing(dpi(12));

    auto* remarks = new FormField(dark, QStringLiteral("Remarks (e.g. Bank Deposit, Expenses)"), QStringLiteral("notes"),
                                  20, QColor::fromRgba(kDeepGreen), page);
    _remarksCtrl = remarks->edit();
    col->addWidget(remarks);
    col->addSpacing(dpi(20));

    auto* confirm = new ActionButton(QStringLiteral("CONFIRM TRANSFER"), QStringLiteral("TRANSFERRING…"),
                                     QStringLiteral("south_west"), 58, 16, page);
    confirm->action = [this] { return _submitCashOut(); };
    col->addWidget(confirm);
    col->addSpacing(dpi(28));

    col->addWidget(caption(QStringLiteral("TODAY'S TRANSFERS"), 12, 1.6, page));
    col->addSpacing(dpi(12));
    _transfers = new QVBoxLayout();
    _transfers->setSpacing(dpi(10));
    col->addLayout(_transfers);
    col->addStretch(1);
    _scroll->setWidget(page);
    _rebuildTransfers();
}

void CashOutScreen::_rebuildTransfers()
{
    while (QLayoutItem* item = _transfers->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const bool dark = theme::isDark();
    QWidget* page = _scroll->widget();
    if (!_logs.is_array() || _logs.empty()) {
        auto* card = new Card(dark, 18, QMargins(0, 26, 0, 26), page);
        auto* c = new QVBoxLayout(card);
        c->setSpacing(dpi(8));
        c->addWidget(new IconView(QStringLiteral("receipt_long"), 32, secondaryText(dark), card), 0, Qt::AlignHCenter);
        auto* none = textLabel(QStringLiteral("No transfers recorded today."), 13, 700, secondaryText(dark), card);
        none->setAlignment(Qt::AlignHCenter);
        c->addWidget(none);
        _transfers->addWidget(card);
        return;
    }
    const QColor red = QColor::fromRgba(kRedAccent);
    for (const Json& t : _logs) {
        auto* card = new Card(dark, 16, QMargins(14, 14, 14, 14), page);
        auto* row = new QHBoxLayout(card);
        row->setSpacing(dpi(12));
        auto* mark = new Card(dark, 12, QMargins(9, 9, 9, 9), card);
        mark->setBorder(Qt::transparent, 0);
        mark->setGradient(QColor::fromRgba(0x26FF5252), QColor::fromRgba(0x26FF5252));
        auto* markLay = new QHBoxLayout(mark);
        markLay->addWidget(new IconView(QStringLiteral("call_made"), 18, red, mark));
        row->addWidget(mark);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(dpi(2));
        const Json& remarks = json::member(t, "remarks");
        auto* title = new retail_pick::ElidedLabel(card);
        title->setFont(look::font(14, 800));
        title->setTextColour(primaryText(dark));
        title->setFullText(remarks.is_null() ? QStringLiteral("Cash Out") : json::textOr(remarks));
        texts->addWidget(title);
        texts->addWidget(textLabel(_formatTime(json::textOr(json::member(t, "created_at"))), 11.5, 600,
                                   secondaryText(dark), card));
        row->addLayout(texts, 1);
        row->addWidget(textLabel(cash_out::transferAmountText(t), 16, 900, red, card));
        _transfers->addWidget(card);
    }
}

void CashOutScreen::_refresh()
{
    _pages->setCurrentIndex(_isLoading ? 0 : 1);
    _cashValue->setText(QStringLiteral("₹") + money::fixed(_availableCash(), 2));
    _upiValue->setText(QStringLiteral("₹") + money::fixed(cash_out::figure(_stats, "upi"), 2));
    _cardValue->setText(QStringLiteral("₹") + money::fixed(cash_out::figure(_stats, "card"), 2));
}
