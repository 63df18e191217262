/*
 * Shows the bills awaiting payment as a panel over the order screen, either a small pill in the
 * top bar or a card beside the menu. What it shows comes from PendingPayments: clicks call into
 * that model or start a split or on-account flow, and the panelChanged signal answers with
 * rebuild, which throws the content away and builds it anew. place then sizes and positions the
 * result and pushes the menu aside, and it runs again when the screen, the title or the menu area
 * moves, resizes, shows or hides. Pointers to the content's widgets hold just until the next
 * rebuild.
 */
#include "restaurant/order/pending_panel.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/restaurant_glass.h"
#include "look/see_through_scroll.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "platform/coro_callback.h"
#include "restaurant/model/pending_payments.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/order/order_screen_view.h"
#include "restaurant/order/pending_on_account_dialog.h"
#include "restaurant/order/split_payment_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Deep enough for white text at 4.5:1.
constexpr quint32 kRed = 0xFFD32F2F;
constexpr quint32 kGreen = 0xFF15803D;
constexpr quint32 kIndigo = 0xFF4F46E5;
constexpr quint32 kIndigoOnDark = 0xFFA5B4FC;
constexpr quint32 kRedOnDark = 0xFFF87171;  // red figures on the dark card
constexpr quint32 kOrange = 0xFFC2410C;
constexpr quint32 kPurple = 0xFF8E24AA;

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* pendingPanelText(const QString& t, double size, int weight, const QColor& c, QWidget* parent)
{
    return look::textLabel(t, size, weight, c, parent);
}

// The name pending-action and the unaltered label are what rowButton searches by, so a change to
// either must be made there too.
QPushButton* filled(const QString& label, quint32 argb, QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setObjectName(QStringLiteral("pending-action"));
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(look::font(12, 800));
    b->setMinimumHeight(look::dpi(36));
    b->setStyleSheet(
        QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:%2px;padding:0 %3px;}"
                       "QPushButton:disabled{background:%4;}")
            .arg(css(colour::argb(argb)))
            .arg(look::dpi(10))
            .arg(look::dpi(6))
            .arg(css(colour::withOpacity(argb, 0.4))));
    return b;
}

// Settling runs on its own; the panel follows the model's signal.
QCoro::Task<> splitFor(QPointer<OrderScreenView> screen, Json entry)
{
    if (!screen)
        return corocallback::done();
    QCoro::Task<std::optional<SplitResult>> asking =
        _showSplitPaymentDialog(screen.data(), PendingPayments::toTakeOf(entry));
    return corocallback::whileAlive(
        screen.data(), std::move(asking), [screen, entry](std::optional<SplitResult> r) -> QCoro::Task<> {
            if (!r)
                co_return;
            QCoro::Task<bool> settling =
                screen->model().pending()._resolvePendingPaymentSplit(entry, r->cash, r->upi, r->card);
            co_await std::move(settling);
        });
}
}  // namespace

PendingPaymentsPanel::PendingPaymentsPanel(OrderScreenView* screen, PendingPayments& pending)
    : QWidget(screen), _screen(screen), _pending(pending)
{
    setObjectName(QStringLiteral("pending-payments-panel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    screen->installEventFilter(this);
    // The panel follows what it is placed by: the title and the menu's area.
    for (QWidget* w : {screen->titleBlock(), screen->productArea()})
        if (w)
            w->installEventFilter(this);
    connect(&pending, &PendingPayments::panelChanged, this, &PendingPaymentsPanel::rebuild);
    // Colours are written into style sheets and icons when the widgets are built, so a change of
    // look needs new widgets, not a repaint.
    look::onLookChanged(this, [this] { rebuild(); });
    rebuild();
}

// Looks among the open bill's buttons by exact text, for example SPLIT PAYMENT. The buttons exist
// just while a row is open, so the pill, the hidden panel and a card with no open row give null.
QPushButton* PendingPaymentsPanel::rowButton(const QString& label) const
{
    if (!_content)
        return nullptr;
    for (auto* b : _content->findChildren<QPushButton*>(QStringLiteral("pending-action")))
        if (b->text() == label)
            return b;
    return nullptr;
}

QPushButton* PendingPaymentsPanel::minimiseButton() const
{
    return _content ? _content->findChild<QPushButton*>(QStringLiteral("pending-minimise")) : nullptr;
}

// Headers are in the order of the pending list. An index out of range, or any index while the pill
// shows, gives null, and a header got here is good until the next rebuild.
QPushButton* PendingPaymentsPanel::rowHeader(int i) const
{
    return i >= 0 && i < _headers.size() ? _headers[i] : nullptr;
}

// Watches the other widgets without taking their events: the base class's answer is returned,
// whether or not place ran. Without _content the panel is hidden and there is nothing to place.
bool PendingPaymentsPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if (_content && watched->isWidgetType() &&
        (t == QEvent::Resize || t == QEvent::Move || t == QEvent::Show || t == QEvent::Hide) &&
        (watched == _screen || (_screen && (watched == _screen->titleBlock() || watched == _screen->productArea()))))
        place();
    return QWidget::eventFilter(watched, event);
}

void PendingPaymentsPanel::paintEvent(QPaintEvent*)
{
    if (_pill || !_content)
        return;
    const bool dark = theme::isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour::argb(kRed), 1.5));
    p.setBrush(dark ? QColor::fromRgba(0xFF2A2A2E) : QColor(Qt::white));
    // A pen 1.5 wide reaches 0.75 to each side of its path, so moving the path in by 1 leaves 0.25
    // to spare and keeps the outline from being cut off at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), look::dp(14), look::dp(14));
}

// The open card takes a column of its own at the menu's left, so the dishes
// and search results move beside it instead of lying under it.
void PendingPaymentsPanel::makeRoom(int width)
{
    QWidget* area = _screen ? _screen->productArea() : nullptr;
    if (!area || !area->layout())
        return;
    // The margin is measured from the area's own left edge, not the screen's. With a panel 340
    // wide, a gap of 12 and an area starting at 100, it is 340 + 12 - 100 = 252, which puts the
    // dishes at 352, the panel's right edge. An area that starts further right than that needs no
    // margin, and a width of 0 takes the margin away.
    const int left = width > 0 ? std::max(0, width + look::dpi(12) - area->mapTo(_screen, QPoint()).x()) : 0;
    if (area->layout()->contentsMargins().left() != left)
        area->layout()->setContentsMargins(left, 0, 0, 0);
}

void PendingPaymentsPanel::place()
{
    if (!_screen)
        return;
    if (_scroll) {
        // The rows scroll; the card's head and the open bill's buttons stay whole.
        const int room = roomFor() - look::dpi(4);
        const int fixed = _content->sizeHint().height() - _scroll->height();
        const int rows = _scroll->widget()->sizeHint().height() + look::dpi(4);
        // The rows get their natural height if it fits, else what is left, but a long list keeps
        // at least 40. With 220 left, rows of 90 stay at 90 and rows of 300 are cut to 220 and
        // scroll; with 10 left they keep 40.
        _scroll->setFixedHeight(std::max(std::min(rows, look::dpi(40)), std::min(rows, room - fixed)));
        if (_content->layout())
            _content->layout()->activate();
    }
    adjustSize();
    const QSize want = sizeHint();
    const int gap = look::dpi(12);
    QPoint at(gap, gap);
    int room = int(_screen->height() * 0.85);
    QWidget* bar = _screen->topBar();
    // QRect::bottom is the last pixel row inside the bar, hence the + 1. A bar at 0 with height 56
    // has bottom 55, so with a gap of 12 the panel starts at 68.
    const int belowBar = bar ? bar->geometry().bottom() + 1 + gap : gap;
    if (_pill) {
        // The pill waits in the top bar beside the title, where it covers
        // nothing; below the bar when the bar has no room for it.
        QWidget* title = _screen->titleBlock();
        int free = 0;
        if (bar && title && title->isVisible()) {
            const int from = title->mapTo(_screen, QPoint(title->width(), 0)).x() + gap;
            int to = bar->width();
            // Finds the nearest visible neighbour to the right of the title. A child as wide as
            // the bar itself is passed over, since it spans everything and is no neighbour. With a
            // gap of 12, from at 212 and the next widget at 500, to becomes 500 and free is 500 -
            // 12 - 212 = 276.
            for (QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (w->isVisible() && w != title && w->x() >= from && w->width() < bar->width())
                    to = std::min(to, w->x());
            free = to - gap - from;
            at = QPoint(from, bar->y() + (bar->height() - want.height()) / 2);
        }
        if (free < want.width())
            at = QPoint(gap, belowBar);
    } else if (QWidget* area = _screen->productArea(); area && area->isVisible()) {
        // Open, it stands beside the menu, clear of the rails and the held carts.
        at = QPoint(gap, area->mapTo(_screen, QPoint(0, 0)).y());
        room = roomFor();
    } else {
        at = QPoint(gap, belowBar);
        room = roomFor();
    }
    resize(std::min(want.width(), look::dpi(340)), std::min(want.height(), std::max(room, look::dpi(40))));
    move(at);
    // Has to follow resize, because the column is cut to the panel's new width. The pill lies in
    // or under the bar and takes no column.
    makeRoom(_pill ? 0 : width());
    raise();
}

// Height for the open card, from the place where it will stand to the screen's lower edge, less a
// gap. A screen 800 high with the menu at 120 gives 800 - 120 - 12 = 668. The result is not less
// than 160, even if that is more than the screen has left.
int PendingPaymentsPanel::roomFor() const
{
    if (!_screen)
        return look::dpi(160);
    const int gap = look::dpi(12);
    if (QWidget* area = _screen->productArea(); area && area->isVisible()) {
        const int top = area->mapTo(_screen, QPoint(0, 0)).y();
        return std::max(look::dpi(160), _screen->height() - top - gap);
    }
    QWidget* bar = _screen->topBar();
    const int belowBar = bar ? bar->geometry().bottom() + 1 + gap : gap;
    return std::max(look::dpi(160), _screen->height() - belowBar - gap);
}

// Builds everything new from the model's state on each call, so no widget has to be updated in
// step with another. The order counts: drop the old content, clear the pointers, build, show, then
// place.
void PendingPaymentsPanel::rebuild()
{
    ResPosScreenState& s = _pending.state();
    if (_content) {
        // Later: the tapped button may still be in its click.
        _content->hide();
        layout()->removeWidget(_content);
        _content->deleteLater();
    }
    // _pill, _scroll and _headers point into the content that is going away. place, paintEvent and
    // the lookup methods test these members to tell which form the panel has.
    _content = nullptr;
    _pill = nullptr;
    _scroll = nullptr;
    _headers.clear();
    if (!_pending.overlayShown() || s.pendingPayments.empty()) {
        hide();
        // The menu's margin has to go back as well, or an empty column would stay where the card
        // was.
        makeRoom(0);
        return;
    }
    const bool dark = theme::isDark();
    const int n = int(s.pendingPayments.size());
    _content = new QWidget(this);
    auto* col = new QVBoxLayout(_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    layout()->addWidget(_content);
    if (_pending.minimized()) {
        _pill = new QPushButton(icons::icon(QStringLiteral("warning"), Qt::white, look::dpi(18)),
                                PendingPayments::pillText(n), _content);
        _pill->setObjectName(QStringLiteral("pending-pill"));
        _pill->setCursor(Qt::PointingHandCursor);
        _pill->setFont(look::font(12.5, 800, 0.4));
        _pill->setStyleSheet(
            QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:%2px;padding:%3px %4px;}")
                .arg(css(colour::argb(kRed)))
                .arg(look::dpi(18))
                .arg(look::dpi(8))
                .arg(look::dpi(14)));
        connect(_pill, &QPushButton::clicked, this, [this] { _pending.setMinimized(false); });
        col->addWidget(_pill, 0, Qt::AlignLeft);
    } else {
        // The same 340 that place uses as its upper limit, so the card is not cut at the side;
        // change both together.
        _content->setFixedWidth(look::dpi(340));
        auto* head = new QWidget(_content);
        head->setObjectName(QStringLiteral("pending-head"));
        head->setStyleSheet(
            QStringLiteral("#pending-head{background:%1;border-top-left-radius:%2px;border-top-right-radius:%2px;}")
                .arg(css(colour::argb(kRed)))
                .arg(look::dpi(14)));
        auto* hr = new QHBoxLayout(head);
        hr->setContentsMargins(look::dpMargins(12, 8, 6, 8));
        hr->addWidget(new IconView(QStringLiteral("warning"), 18, Qt::white, head));
        hr->addWidget(pendingPanelText(PendingPayments::headerText(n), 13, 800, Qt::white, head), 1);
        auto* minimise =
            new QPushButton(icons::icon(QStringLiteral("remove"), Qt::white, look::dpi(18)), QString(), head);
        minimise->setObjectName(QStringLiteral("pending-minimise"));
        minimise->setToolTip(QStringLiteral("Minimize"));
        minimise->setFlat(true);
        minimise->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;}"));
        connect(minimise, &QPushButton::clicked, this, [this] { _pending.setMinimized(true); });
        hr->addWidget(minimise);
        col->addWidget(head);
        auto* scroll = new QScrollArea(_content);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        auto* rows = new QWidget;
        auto* rc = new QVBoxLayout(rows);
        rc->setContentsMargins(look::dpMargins(10, 4, 10, 8));
        rc->setSpacing(0);
        int i = 0;
        // Points into the model's list, so it must not be kept beyond this call. If several
        // entries count as open, the last one gets the buttons.
        const Json* open = nullptr;
        for (const Json& e : s.pendingPayments) {
            rc->addWidget(buildRow(e, i++, dark));
            if (_pending.isOpen(e))
                open = &e;
        }
        look::setSeeThroughWidget(scroll, rows);
        rows->adjustSize();
        _scroll = scroll;
        col->addWidget(scroll);
        if (open)
            col->addWidget(buildActions(*open, dark));
    }
    _content->show();
    show();
    place();
    // place may leave size and position as they were, yet paintEvent has to react to a new theme
    // or a switch between pill and card.
    update();
}

QWidget* PendingPaymentsPanel::buildRow(const Json& entry, int index, bool dark)
{
    const QColor ink = dark ? QColor(255, 255, 255, 230) : QColor::fromRgba(0xFF1D2129);
    const QColor muted = dark ? QColor(255, 255, 255, 150) : QColor::fromRgba(0xFF667085);
    const bool open = _pending.isOpen(entry);
    auto* row = new QWidget;
    auto* col = new QVBoxLayout(row);
    col->setContentsMargins(look::dpMargins(0, 6, 0, 6));
    col->setSpacing(look::dpi(6));

    auto* header = new QPushButton(row);
    header->setObjectName(QStringLiteral("pending-row-header"));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;text-align:left;}"));
    auto* hr = new QHBoxLayout(header);
    hr->setContentsMargins(0, 0, 0, 0);
    auto* title = pendingPanelText(PendingPayments::rowTitle(entry), 12.5, 700, ink, header);
    // Long titles give way: with no minimum width and an ignored size hint the title gets what is
    // left, and the amount and the arrow stay inside the card.
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hr->addWidget(title, 1);
    const QString total = PendingPayments::rupees(PendingPayments::totalOf(entry));
    const QColor red = colour::argb(dark ? kRedOnDark : kRed);
    hr->addWidget(pendingPanelText(total, 13, 800, red, header));
    hr->addWidget(
        new IconView(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 18, muted, header));
    header->setMinimumHeight(look::dpi(30));
    for (auto* w : header->findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a styled button a label's own palette gives way to the
    // application's when the look changes; a style sheet of its own holds.
    for (auto* l : header->findChildren<QLabel*>())
        l->setStyleSheet(QStringLiteral("color:%1;").arg(css(l->palette().color(QPalette::WindowText))));
    // The handler keeps its own copy of the entry, since the list it came from may change before
    // the click.
    connect(header, &QPushButton::clicked, this, [this, entry] { _pending.toggleRow(entry); });
    _headers << header;
    col->addWidget(header);

    if (open) {
        col->addWidget(pendingPanelText(json::textOr(json::member(entry, "customer")), 12, 600, muted, row));
        auto* items = new QWidget;
        auto* ic = new QVBoxLayout(items);
        ic->setContentsMargins(0, 0, 0, 0);
        ic->setSpacing(look::dpi(2));
        const Json& list = json::member(entry, "items");
        if (list.is_array())
            for (const Json& item : list) {
                auto* line = new QHBoxLayout;
                line->addWidget(pendingPanelText(PendingPayments::itemText(item), 11.5, 500, ink, items), 1);
                line->addWidget(pendingPanelText(PendingPayments::itemAmountText(item), 11.5, 600, ink, items));
                ic->addLayout(line);
            }
        auto* itemScroll = new QScrollArea(row);
        itemScroll->setWidgetResizable(true);
        itemScroll->setFrameShape(QFrame::NoFrame);
        look::setSeeThroughWidget(itemScroll, items);
        itemScroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        itemScroll->setMaximumHeight(look::dpi(110));
        // Few items get just the height they need, many are held at 110 and scroll. Items 60 high
        // set the minimum to 60; items 200 high make minimum and maximum both 110.
        itemScroll->setMinimumHeight(std::min(look::dpi(110), items->sizeHint().height()));
        col->addWidget(itemScroll);
        auto* totalLine = new QHBoxLayout;
        totalLine->addWidget(pendingPanelText(QStringLiteral("TOTAL"), 12.5, 800, ink, row), 1);
        totalLine->addWidget(pendingPanelText(total, 13, 800, red, row));
        col->addLayout(totalLine);
    }
    auto* divider = new QWidget(row);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(css(glassBorderColor(dark))));
    col->addWidget(divider);
    Q_UNUSED(index);
    return row;
}

// The open bill's settling buttons, under the rows and never scrolled away.
QWidget* PendingPaymentsPanel::buildActions(const Json& entry, bool dark)
{
    // While this bill is being settled its buttons stay visible but disabled, so a second tap
    // cannot start another settlement. They are made anew on the next rebuild, with the state it
    // finds then.
    const bool settling = _pending.isSettling(entry);
    auto* box = new QWidget(_content);
    box->setObjectName(QStringLiteral("pending-actions"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(look::dpMargins(10, 4, 10, 10));
    col->setSpacing(look::dpi(6));
    // The handlers test this pointer before use, and it turns null when the screen is destroyed.
    // pp is a plain pointer instead, to the model the panel itself holds by reference, so that
    // model must outlive the panel.
    QPointer<OrderScreenView> screen = _screen;
    PendingPayments* pp = &_pending;
    auto* methods = new QHBoxLayout;
    methods->setSpacing(look::dpi(6));
    const std::pair<const char*, quint32> looks[3] = {{"CASH", kGreen}, {"UPI", kIndigo}, {"CARD", kOrange}};
    for (const auto& [name, tint] : looks) {
        auto* b = filled(QString::fromLatin1(name), tint, box);
        b->setEnabled(!settling);
        const QString method = QString::fromLatin1(name);
        connect(b, &QPushButton::clicked, this, [pp, entry, method] { pp->_resolvePendingPayment(entry, method); });
        methods->addWidget(b);
    }
    col->addLayout(methods);
    const quint32 splitInk = dark ? kIndigoOnDark : kIndigo;
    auto* split = new QPushButton(icons::icon(QStringLiteral("call_split"), colour::argb(splitInk), look::dpi(18)),
                                  QStringLiteral("SPLIT PAYMENT"), box);
    split->setObjectName(QStringLiteral("pending-action"));
    split->setCursor(Qt::PointingHandCursor);
    split->setFont(look::font(12, 800));
    split->setMinimumHeight(look::dpi(36));
    split->setEnabled(!settling);
    split->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:transparent;border:1.5px solid %1;border-radius:%2px;}")
            .arg(css(colour::argb(splitInk)))
            .arg(look::dpi(10)));
    connect(split, &QPushButton::clicked, this, [screen, entry] { splitFor(screen, entry); });
    col->addWidget(split);
    auto* account = new QHBoxLayout;
    account->setSpacing(look::dpi(6));
    // Both buttons lead to the same account flow. The flag is what differs: false puts the bill on
    // account without asking for money, true adds the paid-now field and the method chips.
    auto* unpaid = filled(QStringLiteral("UNPAID"), kRed, box);
    auto* partial = filled(QStringLiteral("PARTIAL PAID"), kPurple, box);
    unpaid->setEnabled(!settling);
    partial->setEnabled(!settling);
    connect(unpaid, &QPushButton::clicked, this, [screen, entry] {
        if (screen)
            pendingaccountview::_startPendingOnAccount(screen.data(), entry, false);
    });
    connect(partial, &QPushButton::clicked, this, [screen, entry] {
        if (screen)
            pendingaccountview::_startPendingOnAccount(screen.data(), entry, true);
    });
    account->addWidget(unpaid);
    account->addWidget(partial);
    col->addLayout(account);
    return box;
}
