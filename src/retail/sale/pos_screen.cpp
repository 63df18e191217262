#include "retail/sale/pos_screen.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/app_loader.h"
#include "look/face_cache.h"
#include "look/floating_messages.h"
#include "look/fullscreen.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/retail_glass.h"
#include "look/retail_glass_background.h"
#include "look/retail_manager_pin.h"
#include "look/shadow.h"
#include "look/side_drawer.h"
#include "look/text_field.h"
#include "look/theme.h"
#include "look/user_session_chip.h"
#include "look/typing_focus.h"
#include "offline/offline_sync.h"
#include "platform/coro_callback.h"
#include "printing_views/retail_printer_settings.h"
#include "retail/sale/cart_animations.h"
#include "retail/sale/checkout_dialog.h"
#include "retail/sale/model/pos_screen_state.h"
#include "retail/sale/model/retail_cart_line.h"
#include "retail/sale/product_finder.h"
#include "retail/sale/quantity_dialog.h"
#include "retail/sale/sale_cart_panel.h"
#include "retail/sale/sale_motion.h"
#include "retail/sale/sale_receipt_view.h"
#include "session/business_info.h"
#include "shop/signed_in_shop.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// The cart in a side drawer on a narrow window.
class SaleCartDrawer : public SideDrawer {
public:
    SaleCartDrawer(PosScreenState& state, QWidget* host, std::function<void(SaleCartPanel*)> wire)
        : SideDrawer(host), _s(state), _wire(std::move(wire))
    {
    }
    void open()
    {
        rebuildPanel();
        slideIn();
    }
    double panelWidth() const override { return std::min(0.86 * look::logical(parentWidget()->width()), 330.0); }
    SaleCartPanel* cartPanel() const { return _panel; }
    void refresh()
    {
        if (_panel)
            _panel->refresh();
    }

protected:
    void rebuildPanel() override
    {
        const bool dark = theme::isDark();
        auto* frame = new QWidget(this);
        frame->setAutoFillBackground(true);
        QPalette pal = frame->palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(dark ? 0xFF0B1714 : 0xFFF3F8F6));
        frame->setPalette(pal);
        auto* v = new QVBoxLayout(frame);
        v->setContentsMargins(look::dpMargins(10));
        _panel = new SaleCartPanel(_s, dark, frame, true);
        if (_wire)
            _wire(_panel);
        v->addWidget(_panel);
        setPanel(frame, dark);
    }

private:
    PosScreenState& _s;
    std::function<void(SaleCartPanel*)> _wire;
    QPointer<SaleCartPanel> _panel;
};

// The row of the finder and the cart column. It draws the drop shadow of the
// column's card (the cart panel or the empty-cart stage, in one place), which
// reaches past the column into the finder's margin.
class SaleRow : public QWidget {
public:
    SaleRow(QWidget* parent) : QWidget(parent) { }
    void setCards(QWidget* column, QList<QWidget*> cards)
    {
        _column = column;
        _cards = std::move(cards);
        _column->installEventFilter(this);
        for (QWidget* c : _cards)
            c->installEventFilter(this);
    }
    static BoxShadow cardShadow(bool dark)
    {
        return BoxShadow{dark ? QColor(0, 0, 0, 90) : QColor(16, 60, 45, 34), QPointF(0, look::dp(10)), look::dp(26),
                         -look::dp(6)};
    }
    // The card's box in this row's coordinates, or an empty one.
    QRect cardBox() const
    {
        if (!_column || !_column->isVisible())
            return {};
        for (QWidget* c : _cards)
            if (c->isVisible())
                return QRect(c->mapTo(this, QPoint()), c->size());
        return {};
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            update();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(o, e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        const QRect box = cardBox();
        if (box.isEmpty())
            return;
        // The shadow is drawn once per card size and look, then only the
        // repainted part of it is copied (the finder beside it repaints often).
        const BoxShadow s = cardShadow(theme::isDark());
        const int reach = int(std::ceil(shadow::reach(s)));
        const QRect area = box.adjusted(-reach, -reach, reach, reach);
        const qreal dpr = devicePixelRatioF();
        const QString key = QStringLiteral("%1x%2 %3 %4 %5")
                                .arg(box.width())
                                .arg(box.height())
                                .arg(dpr)
                                .arg(look::dp(100))
                                .arg(s.color.rgba());
        if (key != _shadowKey) {
            _shadow = QImage(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
            _shadow.setDevicePixelRatio(dpr);
            _shadow.fill(Qt::transparent);
            QPainter sp(&_shadow);
            shadow::paint(sp, QRectF(box.translated(-area.topLeft())), look::dp(24), s);
            _shadowKey = key;
        }
        QPainter p(this);
        p.translate(area.topLeft());
        look::blitRegion(p, e->region().translated(-area.topLeft()) & QRect(QPoint(), area.size()), _shadow);
    }

private:
    QPointer<QWidget> _column;
    QList<QWidget*> _cards;
    QImage _shadow;
    QString _shadowKey;
};

namespace {
constexpr quint32 kPosScreenAmber = 0xFFF59E0B;
constexpr quint32 kPosScreenGreen = 0xFF10B981;
constexpr quint32 kPosScreenRed = 0xFFDC2626;

QLabel* whiteLabel(QWidget* parent, double size, int weight)
{
    auto* l = new QLabel(parent);
    l->setFont(look::font(size, weight));
    l->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    return l;
}
}  // namespace

PosScreen::PosScreen(SignedInShop& session, QWidget* parent)
    : QWidget(parent), _state(new PosScreenState(session.cartStore(), session.catalogueCache(), this))
{
    _state->drainer = &session.drainer();
    _state->business = &session.business();
    setObjectName(QStringLiteral("PosScreen"));
    build();
    auto& s = *_state;
    s.scannerActiveTest = [this] { return _stillShown() && Navigator::isCurrent(this) && isVisible(); };
    connect(&s, &PosScreenState::changed, this, &PosScreen::refresh);
    connect(&s, &PosScreenState::searchResultsChanged, this, [this] {
        _finder->showResults();
        refreshCount();
    });
    connect(&s, &PosScreenState::cartChanged, this, &PosScreen::refreshCart);
    connect(&s, &PosScreenState::scanToast, this, &PosScreen::_scanToast);
    connect(&s, &PosScreenState::quantityModalWanted, this, [this](const Json& product) {
        QPointer<PosScreenState> st(_state);
        showQuantityDialog(this, product, &_state->cart, theme::isDark(), [st, product](const QString& mode, double q) {
            if (st && st->mounted)
                st->_addToCart(product, mode, q);
        });
    });
    connect(&s, &PosScreenState::stepDownWanted, this, [this](int index) { _removeStep(index); });
    connect(&s, &PosScreenState::message, this, &PosScreen::_showMessage);
    connect(&s, &PosScreenState::flightWanted, this, &PosScreen::_playAddFlight);
    connect(&s, &PosScreenState::checkoutDialogCloseWanted, this, [this] {
        if (CheckoutDialog* d = checkoutDialog())
            popOnce(d);
    });
    connect(&s, &PosScreenState::receiptWanted, this,
            [this](const RetailSaleReceipt& r) { showSaleReceipt(this, *_state, r); });
    QPointer<PosScreen> self(this);
    s.creditLimitDialog = [self](retail_checkout::LimitFigures f) -> QCoro::Task<> {
        if (self)
            co_await showCreditLimitDialog(self, f);
    };
    PosScreenState::endPinGrace() = [] { RetailManagerPin::endGrace(); };
    auto& sync = *s.drainer;
    connect(sync.pendingCount.notifier(), &ObservableNotifier::changed, this, &PosScreen::refreshSync);
    connect(sync.refusedCount.notifier(), &ObservableNotifier::changed, this, &PosScreen::refreshSync);
    connect(sync.isSyncing.notifier(), &ObservableNotifier::changed, this, &PosScreen::refreshSync);
    look::onLookChanged(this, [this] {
        _layoutKey = -1;
        refresh();
    });
    s.initState();
    refresh();
}

PosScreen::~PosScreen() { _state->dispose(); }

SideDrawer* PosScreen::drawer() const { return _drawer; }

double PosScreen::layoutWidth() const { return look::logical(width()); }

bool PosScreen::_stillShown() const
{
    Route* r = Navigator::routeOf(this);
    Navigator* nav = r ? r->navigator() : nullptr;
    return nav ? nav->routes().contains(r) : true;
}

void PosScreen::build()
{
    _background = new RetailGlassBackground(theme::isDark(), this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // App bar.
    auto* bar = new RetailBarSurface(this);
    _appBar = bar;
    bar->setObjectName(QStringLiteral("posAppBar"));
    bar->setFixedHeight(look::dpi(kAppBarHeight));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(look::dpMargins(6, 0, 10, 0));
    row->setSpacing(look::dpi(6));
    _basket = new QToolButton(bar);
    _basket->setObjectName(QStringLiteral("basketButton"));
    _basket->setAutoRaise(true);
    _basket->setFixedSize(look::dpi(56), look::dpi(46));
    _basket->setIcon(icons::icon(QStringLiteral("shopping_basket"), Qt::white, look::dpi(24)));
    _basket->setIconSize(look::dpSize(24, 24));
    _basket->setToolTip(QStringLiteral("Cart"));
    connect(_basket, &QToolButton::clicked, this, &PosScreen::openDrawer);
    _basketBadge = new QLabel(_basket);
    _basketBadge->setObjectName(QStringLiteral("basketBadge"));
    _basketBadge->setFont(look::font(10, 800));
    _basketBadge->setAlignment(Qt::AlignCenter);
    _basketBadge->setStyleSheet(QStringLiteral("background:#EF4444;color:white;border-radius:8px;padding:0 4px;"));
    _basketBadge->move(look::dpi(32), look::dpi(4));
    row->addWidget(_basket);
    _storefront = new IconView(QStringLiteral("storefront"), 22, Qt::white, bar);
    row->addWidget(_storefront);
    _title = whiteLabel(bar, 18, 800);
    _title->setObjectName(QStringLiteral("posTitle"));
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_title, 1);
    auto* print = new QToolButton(bar);
    print->setObjectName(QStringLiteral("printerButton"));
    print->setAutoRaise(true);
    print->setToolTip(QStringLiteral("Printer settings"));
    print->setIcon(icons::icon(QStringLiteral("print"), Qt::white, look::dpi(22)));
    print->setIconSize(look::dpSize(22, 22));
    connect(print, &QToolButton::clicked, this, &PosScreen::_showPrinterSettings);
    row->addWidget(print);
    row->addWidget(new FullscreenButton(Qt::white, bar));
    row->addWidget(new UserSessionChip(bar));
    _sync = new QPushButton(bar);
    _sync->setObjectName(QStringLiteral("syncChip"));
    _sync->setCursor(Qt::PointingHandCursor);
    _sync->setFont(look::font(12, 800));
    _sync->setStyleSheet(QStringLiteral("QPushButton{background:#F59E0B;color:#1F1300;border:none;border-radius:12px;"
                                        "padding:4px 12px;}"));
    connect(_sync, &QPushButton::clicked, this, [this] {
        if (_state->drainer)
            _state->drainer->drain();
    });
    row->addWidget(_sync);
    _count = whiteLabel(bar, 12, 800);
    _count->setObjectName(QStringLiteral("countChip"));
    _count->setStyleSheet(QStringLiteral("QLabel{color:white;background:rgba(255,255,255,40);border-radius:12px;"
                                         "padding:4px 12px;}"));
    _count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(_count);
    col->addWidget(bar);

    // Body.
    _body = new QWidget(this);
    auto* bodyCol = new QVBoxLayout(_body);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    _loader = new AppLoader(60, _body);
    bodyCol->addWidget(_loader, 0, Qt::AlignCenter);
    auto* saleRow = new SaleRow(_body);
    _content = saleRow;
    _row = new QHBoxLayout(_content);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    _finderHost = new QWidget(_content);
    auto* fh = new QHBoxLayout(_finderHost);
    _finder = new ProductFinder(*_state, _finderHost);
    fh->addWidget(_finder);
    connect(_finder, &ProductFinder::cartRecalled, this, &PosScreen::_takeSearchFocus);
    _row->addWidget(_finderHost, 1);
    _right = new QWidget(_content);
    auto* rv = new QVBoxLayout(_right);
    rv->setContentsMargins(look::dpMargins(0, 14, 12, 14));
    _panel = new SaleCartPanel(*_state, theme::isDark(), _right);
    wirePanel(_panel);
    rv->addWidget(_panel);
    _emptyStage = new EmptyCartStage(theme::isDark(), _right);
    rv->addWidget(_emptyStage);
    _row->addWidget(_right);
    saleRow->setCards(_right, {_panel, _emptyStage});
    bodyCol->addWidget(_content, 1);
    col->addWidget(_body, 1);

    _drawer = new SaleCartDrawer(*_state, this, [this](SaleCartPanel* p) { wirePanel(p); });

    // The floating checkout bar of a narrow window.
    _floating = new QWidget(this);
    _floating->setObjectName(QStringLiteral("floatingCheckout"));
    auto* fl = new QHBoxLayout(_floating);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(look::dpi(8));
    _floatingBasket = new QPushButton(_floating);
    _floatingBasket->setObjectName(QStringLiteral("floatingBasket"));
    _floatingBasket->setIcon(icons::icon(QStringLiteral("shopping_basket"), Qt::black, look::dpi(20)));
    _floatingBasket->setFixedHeight(look::dpi(56));
    _floatingBasket->setStyleSheet(
        QStringLiteral("QPushButton{background:#F59E0B;color:black;border:none;border-radius:16px;"
                       "padding:0 14px;font-weight:800;}"));
    connect(_floatingBasket, &QPushButton::clicked, this, &PosScreen::openDrawer);
    fl->addWidget(_floatingBasket);
    _checkout = new QPushButton(_floating);
    _checkout->setObjectName(QStringLiteral("floatingCheckoutBar"));
    _checkout->setFixedHeight(look::dpi(56));
    _checkout->setFont(look::font(15, 800));
    _checkout->setStyleSheet(
        QStringLiteral("QPushButton{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #10B981,stop:1 #059669);"
                       "color:white;border:none;border-radius:16px;padding:0 18px;text-align:left;}"));
    connect(_checkout, &QPushButton::clicked, this, &PosScreen::_openCheckoutModal);
    fl->addWidget(_checkout, 1);
    _floating->hide();
}

void PosScreen::refresh()
{
    auto& s = *_state;
    const double w = layoutWidth();
    const PosLayout l = PosLayout::of(w);
    const bool dark = theme::isDark();
    _background->setDark(dark);
    _background->setGeometry(rect());
    _background->lower();
    s._recountSkus();

    _basket->setVisible(!l.wide);
    _storefront->setVisible(l.wide);
    const QString name = s.shop().displayName();
    _title->setText(name.isEmpty() ? QStringLiteral("RETAIL POS") : name);
    refreshSync();
    refreshCount();

    _loader->setVisible(s.loading);
    _content->setVisible(!s.loading);
    const bool loaded = _loadingShown && !s.loading;
    _loadingShown = s.loading;
    const bool finding = s.finding();
    QMargins margins = look::dpMargins(16, finding ? 10 : 16, 16, 0);
    if (l.wide) {
        margins = finding ? look::dpMargins(20, 14, 20, 0) : look::dpMargins(28, 26, 28, 0);
        // Idle: at most 700 wide, a quarter of the free width from the left.
        const double avail = std::max(0.0, w - l.panelWidth - 12 - 56);
        if (!finding && avail > 700) {
            const int free = look::dpi(avail - 700);
            margins =
                QMargins(margins.left() + free / 4, margins.top(), margins.right() + free - free / 4, margins.bottom());
        }
    }
    sale_motion::moveMargins(_finderHost, margins, finding);
    _right->setVisible(l.wide);
    _right->setFixedWidth(look::dpi(l.panelWidth + 12));

    ProductFinder::Params p;
    p.dark = dark;
    p.compact = l.compact;
    p.wide = l.wide;
    p.priceSize = l.compact ? 17 : 18.5;
    p.minTileWidth = l.compact ? 150 : 182;
    p.nameSize = l.compact ? 13 : 14;
    p.muted = dark ? QColor::fromRgba(0xFFA7C4B8) : QColor::fromRgba(0xFF4B6358);
    p.strong = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF0B1714);
    _finder->rebuild(p);
    if (l.wide && _drawer->isOpen())
        _drawer->close();
    refreshCart();
    if (loaded)
        _takeSearchFocus();
}

void PosScreen::refreshCart()
{
    auto& s = *_state;
    const PosLayout l = PosLayout::of(layoutWidth());
    const int lines = int(s.cart.size());
    _basketBadge->setText(QString::number(lines));
    _basketBadge->adjustSize();
    _basketBadge->setVisible(lines > 0);
    _panel->refresh();
    sale_motion::switchShown(_panel, _emptyStage, lines > 0, sale_motion::cartSwitch());
    _drawer->refresh();
    _finder->refreshTiles();
    _floating->setVisible(!l.wide && lines > 0 && !s.loading);
    _floatingBasket->setText(QString::number(lines));
    _checkout->setText(QStringLiteral("CHECKOUT    ") + money::rupees(s.cartTotal(), money::Places::Two, money::Grouping::None));
    placeFloatingBar();
}

void PosScreen::refreshCount()
{
    const auto& r = _state->visibleProducts;
    const int n = r ? int(r->size()) : 0;
    _count->setText(QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items")));
    // Never narrower than its text: the title gives way instead.
    _count->setMinimumWidth(_count->sizeHint().width());
}

void PosScreen::refreshSync()
{
    OfflineSync* sync = _state->drainer;
    const int pending = sync ? sync->pendingCount.value() : 0;
    const int refused = sync ? sync->refusedCount.value() : 0;
    _sync->setVisible(pending > 0 || refused > 0);
    if (sync && sync->isSyncing.value()) {
        _sync->setIcon(QIcon());
        _sync->setText(QStringLiteral("Syncing…"));
    } else {
        _sync->setIcon(icons::icon(QStringLiteral("cloud_off"), QColor::fromRgba(0xFF1F1300), look::dpi(16)));
        QStringList parts;
        if (pending > 0)
            parts << QString::number(pending) + QStringLiteral(" to sync");
        // Sales the server refused from the queue: listed on the home with the reason.
        if (refused > 0)
            parts << QString::number(refused) + QStringLiteral(" refused");
        _sync->setText(parts.join(QStringLiteral(" · ")));
    }
}

void PosScreen::placeFloatingBar()
{
    const int w = int(width() * 0.92);
    const int h = look::dpi(56);
    _floating->setGeometry((width() - w) / 2, height() - h - look::dpi(14), w, h);
    _floating->raise();
}

void PosScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    _background->setGeometry(rect());
    const PosLayout l = PosLayout::of(layoutWidth());
    const int key = (l.compact ? 1 : 0) | (l.wide ? 2 : 0) | (l.panelWidth > 350 ? 4 : 0);
    if (key != _layoutKey) {
        _layoutKey = key;
        refresh();
    } else {
        placeFloatingBar();
    }
}

void PosScreen::mousePressEvent(QMouseEvent* e)
{
    // A tap that no control takes removes the keyboard focus.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    QWidget::mousePressEvent(e);
}

void PosScreen::paintEvent(QPaintEvent*) { }

void PosScreen::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    typingfocus::followTop(this, [this] { _takeSearchFocus(); });
    _takeSearchFocus();
    if (_warmUp || _warmUpDone > 0)
        return;
    // After the first frame, and only while nothing moves on the screen.
    _warmUp = new QTimer(this);
    _warmUp->setInterval(50);
    connect(_warmUp, &QTimer::timeout, this, &PosScreen::_warmUpStep);
    _warmUp->start();
}

void PosScreen::_warmUpStep()
{
    Navigator* nav = Navigator::of(this);
    if (_state->loading || !isVisible() || !Navigator::isCurrent(this) || (nav && !nav->isAtRest()))
        return;
    switch (_warmUpDone++) {
    case 0:
        prepareCheckoutDialog(this, *_state);
        return;
    case 1:
        // Laid out and drawn where its route will show it, with the pictures
        // its opening draws into: its faces and icons are opened now, not on
        // the tap.
        if (QWidget* shell = prepareCheckoutDialog(this, *_state); shell && nav)
            prepareRetailDialog(this, shell);
        return;
    default:
        SaleReceiptView::preparePaperFonts();
        _warmUp->stop();
        _warmUp->deleteLater();
        _warmUp = nullptr;
        return;
    }
}

void PosScreen::openDrawer()
{
    if (!PosLayout::of(layoutWidth()).wide)
        _drawer->open();
}

void PosScreen::_showPrinterSettings()
{
    QPointer<PosScreen> self(this);
    RetailPrinterSettings::showSettings(
        this, _state->shop().displayName(),
        [self](const Json& printers) {
            if (self) {
                self->_state->printers = printers;
                self->refresh();
            }
        },
        _state->printers);
}

void PosScreen::_takeSearchFocus()
{
    if (_state->loading || PosLayout::of(layoutWidth()).compact)
        return;
    typingfocus::take(this, _finder->searchField());
}

void PosScreen::_scanToast(const QString& message, bool ok)
{
    _takeSearchFocus();
    // What was typed before the scan is done with: the next key starts a new search.
    if (TextField* field = _finder->searchField(); field->hasFocus())
        field->selectAll();
    if (!FloatingMessages::of(this))
        return;
    FloatingMessages::hideCurrent(this);
    FloatingMessage m;
    m.text = message;
    m.background = QColor::fromRgba(ok ? 0xFF16A34A : kPosScreenRed);
    m.textColor = Qt::white;
    m.bold = true;
    m.width = 380;
    m.durationMs = ok ? 1400 : 3000;
    FloatingMessages::show(this, m);
}

QCoro::Task<> PosScreen::_removeStep(int index)
{
    auto& cart = _state->cart;
    if (index < 0 || index >= int(cart.size()))
        return corocallback::done();
    const Json line = cart[size_t(index)];
    const QString key = retail_cart::lineKey(line);
    return corocallback::whileAlive(
        this, _pinForRemoval(QStringLiteral("reduce ") + json::textOf(json::member(line, "name"))),
        [this, key](bool ok) {
            if (!ok || !_state->mounted)
                return;
            // The cart may have changed while the PIN was asked for.
            auto& now = _state->cart;
            for (int i = 0; i < int(now.size()); ++i)
                if (retail_cart::lineKey(now[size_t(i)]) == key) {
                    _state->stepDownLine(i);
                    break;
                }
        });
}

void PosScreen::wirePanel(SaleCartPanel* panel)
{
    connect(panel, &SaleCartPanel::reduceWanted, this, [this](const QString& key) { _removeFromCart(key); });
    connect(panel, &SaleCartPanel::deleteWanted, this, [this](const QString& key) { _deleteCartLine(key); });
    connect(panel, &SaleCartPanel::clearWanted, this, [this] { _clearCart(); });
    connect(panel, &SaleCartPanel::holdWanted, this, &PosScreen::_holdCart);
    connect(panel, &SaleCartPanel::checkoutWanted, this, [this, panel] {
        if (panel->inDrawer())
            _drawer->close();
        _openCheckoutModal();
    });
    connect(panel, &SaleCartPanel::closeWanted, this, [this] { _drawer->close(); });
}

QCoro::Task<bool> PosScreen::_pinForRemoval(QString action)
{
    co_return co_await RetailManagerPin::confirm(this, QStringLiteral("Enter the manager PIN to ") + action + u'.');
}

QCoro::Task<> PosScreen::_removeFromCart(QString lineKey)
{
    const int index = _state->indexOfLineKey(lineKey);
    if (index >= 0)
        co_await _removeStep(index);
}

QCoro::Task<bool> PosScreen::_deleteCartLine(QString lineKey)
{
    const int index = _state->indexOfLineKey(lineKey);
    if (index < 0)
        co_return false;
    const QString name = json::textOf(json::member(_state->cart[size_t(index)], "name"));
    auto removed = std::make_shared<bool>(false);
    QCoro::Task<> asking = corocallback::whileAlive(this, _pinForRemoval(QStringLiteral("remove ") + name),
                                                    [this, lineKey, removed](bool ok) {
                                                        if (ok && _state->mounted)
                                                            *removed = _state->removeLineByKey(lineKey);
                                                    });
    co_await std::move(asking);
    co_return *removed;
}

QCoro::Task<> PosScreen::_clearCart()
{
    if (_state->cart.empty())
        return corocallback::done();
    return corocallback::whileAlive(this, _pinForRemoval(QStringLiteral("clear the whole cart")), [this](bool ok) {
        if (ok && _state->mounted)
            _state->clearCartConfirmed();
    });
}

void PosScreen::_holdCart() { _state->_holdCart(); }

void PosScreen::_openCheckoutModal()
{
    if (_state->cart.empty() || _state->loading)
        return;
    _checkoutDialog = openCheckoutDialog(this, *_state);
    SaleReceiptView::preparePaperFonts();
}

void PosScreen::_showMessage(const QString& text, int kind)
{
    if (!FloatingMessages::of(this))
        return;
    FloatingMessage m;
    m.text = text;
    m.durationMs = 4000;
    switch (kind) {
    case PosScreenState::OfflineMessage:
        m.background = QColor::fromRgba(0xFFFFAB40);
        m.textColor = Qt::black;
        break;
    case PosScreenState::RuleMessage:
        m.background = QColor::fromRgba(kPosScreenRed);
        m.textColor = Qt::white;
        break;
    default:
        m.background = QColor::fromRgba(0xFFFF5252);
        m.textColor = Qt::white;
        m.bold = true;
        break;
    }
    FloatingMessages::show(this, m);
}

CheckoutDialog* PosScreen::checkoutDialog() const
{
    auto* d = static_cast<CheckoutDialog*>(_checkoutDialog.data());
    return d && d->isOpen() ? d : nullptr;
}

void PosScreen::_playAddFlight(const QString& lineKey, const QString& name)
{
    std::optional<QRectF> origin = _state->flightOrigin;
    _state->flightOrigin.reset();
    QWidget* overlay = window();
    if (!origin || !overlay || !overlay->isVisible()) {
        _state->_land(lineKey);
        return;
    }
    const double w = layoutWidth();
    const double column = w >= 1250 ? 384 : 344;
    QPointer<PosScreen> self(this);
    const QRectF start(overlay->mapFromGlobal(origin->topLeft().toPoint()), origin->size());
    // After this frame, when the new line has been built.
    QTimer::singleShot(0, this, [self, start, lineKey, name, column, overlay] {
        if (!self || !self->_state->mounted)
            return;
        const QPointF to =
            self->mapTo(overlay, QPointF(look::dp(self->layoutWidth() - column / 2), look::dp(96)).toPoint());
        QRectF end(to.x() - look::dp(20), to.y() - look::dp(20), look::dp(40), look::dp(40));
        QWidget* target = PosLayout::of(self->layoutWidth()).wide ? self->_panel->titleRow() : self->_basket;
        if (target && target->isVisible()) {
            const QPoint c = target->mapTo(overlay, target->rect().center());
            const double x = std::clamp(double(c.x()), 0.0, double(overlay->width()) - look::dp(24));
            end.moveCenter(QPointF(x, c.y()));
        }
        QPointer<PosScreenState> st(&self->state());
        new CartFlight(
            start, end, name,
            [st, lineKey] {
                if (st)
                    st->_land(lineKey);
            },
            overlay);
    });
}
