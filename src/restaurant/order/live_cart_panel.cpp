/*
 * Lays out the cart column of the selected ticket: a coloured header, scrolling line rows, a
 * footer that scrolls when short of room, and a fixed block with the pay figures and PLACE ORDER.
 * The constructor makes the lasting widgets once. refresh() then reads the model for header, rows
 * and footer in turn and ends with fitFooter(), which measures what the earlier steps have set.
 * Rows are matched to lines by key and reused. Taps are passed on to the screen, its line steps,
 * the ticket rail or a dialog, and the panel changes no cart line itself. A resize or a layout
 * request from the footer also leads to fitFooter().
 */
#include "restaurant/order/live_cart_panel.h"

#include "core/colour.h"
#include "look/elided_label.h"
#include "look/face_cache.h"
#include "look/flow_layout.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/restaurant_glass.h"
#include "look/see_through_scroll.h"
#include "look/shadow.h"
#include "look/text_label.h"
#include "look/theme.h"
#include "printing/combo_lines.h"
#include "restaurant/model/cart_line_steps.h"
#include "restaurant/model/order_channels.h"
#include "restaurant/model/res_checkout.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/model/res_records.h"
#include "restaurant/model/ticket_kind.h"
#include "restaurant/model/ticket_rail.h"
#include "restaurant/order/add_to_cart_flight.h"
#include "restaurant/order/cart_footer_view.h"
#include "restaurant/order/cart_line_row.h"
#include "restaurant/order/customer_ledger_dialog.h"
#include "restaurant/order/customer_sheet.h"
#include "restaurant/order/order_screen_view.h"
#include "restaurant/order/pos_product_card.h"
#include "restaurant/order/product_photo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace livecart {

// Lines kept in sight above the footer, however short the panel (on a short
// one, fewer, as the figures and pay segments stay in sight below them).
constexpr int kLiveCartLinesInSight = 3;
constexpr int kLiveCartLinesInSightCompact = 2;
// A line row's height before any is laid out.
constexpr int kLiveCartRowGuess = 58;
// Below this panel height the footer takes its lower rows.
constexpr double kLiveCartCompactBelow = 640;

}  // namespace livecart

namespace {
using namespace livecart;

// This strip is part of the panel's fixed width, of the outer left margin and of the face drawn in
// paintEvent. All three must use the same value, or the content no longer sits on the face.
constexpr int kShadowRoom = 10;  // left of the face, where its shadow falls
constexpr double kRadius = 22;   // the face's left corners

// The panel's content, cut to the face's round left corners.
class ClippedBody : public QWidget {
public:
    ClippedBody(double radius, QWidget* parent) : QWidget(parent), _radius(radius) { }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        QPainterPath path;  // the right corners fall outside
        // A body 300 wide with radius 21 gets a rectangle 342 wide, whose right curve starts at
        // 321, past the edge.
        path.addRoundedRect(QRectF(0, 0, width() + 2 * _radius, height()), _radius, _radius);
        // The mask is a fixed shape, so each resize needs a new one. It clips the child widgets
        // too, which is what keeps header and rows inside the round corners.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    double _radius;
};

QLabel* liveCartPanelLabel(QWidget* parent, double size, int weight, const QColor& colour)
{
    return look::textLabel(QString(), size, weight, colour, parent);
}

// The coloured band on top: a gradient from the ticket's colour to it darkened.
class HeaderBand : public QWidget {
public:
    explicit HeaderBand(QWidget* parent) : QWidget(parent) { setFixedHeight(look::dpi(kHeaderHeight)); }
    void setColour(const QColor& c)
    {
        // Each refresh sets the colour, so an unchanged one is dropped here to save a repaint.
        if (c == _c)
            return;
        _c = c;
        update();
    }
    QColor colour() const { return _c; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const double rad = look::dp(21);
        QPainterPath path;
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + rad);
        // Starting at 180°, the left side, a sweep of -90° runs clockwise to the top, so just the
        // top left corner is round. The other edges run 1 past the widget, which keeps their
        // antialiased rims out of sight.
        path.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 180, -90);
        path.lineTo(r.right() + 1, r.top());
        path.lineTo(r.right() + 1, r.bottom() + 1);
        path.closeSubpath();
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, _c);
        g.setColorAt(1, darkened(_c, 0.34));
        p.fillPath(path, g);
    }

private:
    QColor _c = colour::argb(kAccent);
};

// A 28 × 28 square of white at `alpha` holding a white glyph.
class GlyphBox : public QToolButton {
public:
    GlyphBox(const QString& glyph, double alpha, QWidget* parent) : QToolButton(parent), _glyph(glyph), _alpha(alpha)
    {
        setFixedSize(look::dpi(28), look::dpi(28));
        // paintEvent draws the whole button itself, but a tool button repaints on mouse enter and
        // leave when auto-raise is on, and the hover shade relies on that.
        setAutoRaise(true);
    }
    void setGlyph(const QString& g)
    {
        if (g == _glyph)
            return;
        _glyph = g;
        update();
    }
    QString glyph() const { return _glyph; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Hovering adds 0.1 to the opacity: 0.18 gives an alpha of 45, and 71 under the mouse. The
        // base value must therefore stay at 0.9 or below.
        p.setBrush(QColor(255, 255, 255, int(255 * (underMouse() && isEnabled() ? _alpha + 0.1 : _alpha))));
        p.drawRoundedRect(QRectF(rect()), look::dp(8), look::dp(8));
        const double g = look::dp(16);
        icons::paint(p, QRectF((width() - g) / 2, (height() - g) / 2, g, g), _glyph, Qt::white);
    }

private:
    QString _glyph;
    double _alpha;
};

// Out of the layout at once, deleted once the event in hand is done.
void dropRow(QLayout* rows, QWidget* row)
{
    rows->removeWidget(row);
    row->hide();
    row->deleteLater();
}

}  // namespace

// Makes the widgets without the ticket's data; title, count, header colour and rows come with
// refresh(). In the column just the line area has a stretch factor, so it takes the height the
// other parts leave.
LiveCartPanel::LiveCartPanel(OrderScreenView& screen, QWidget* parent)
    : QWidget(parent), _screen(screen), m(screen.model())
{
    setObjectName(QStringLiteral("live-cart-panel"));
    setFixedWidth(look::dpi(kWidth + kShadowRoom));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(look::dpi(kShadowRoom) + 1, 1, 0, 0);
    // The margins put the body 1 inside the face's edge, so its radius is 1 less: 21 at a scale of
    // 1, the same as the header band's corner.
    _body = new ClippedBody(look::dp(kRadius) - 1, this);
    _body->setObjectName(QStringLiteral("live-cart-body"));
    outer->addWidget(_body);
    auto* col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Header.
    _header = new HeaderBand(this);
    _header->setObjectName(QStringLiteral("cart-header"));
    auto* h = new QHBoxLayout(_header);
    h->setContentsMargins(look::dpMargins(12, 0, 10, 0));
    h->setSpacing(look::dpi(6));
    auto* glyph = new GlyphBox(QStringLiteral("table_restaurant"), 0.20, _header);
    glyph->setObjectName(QStringLiteral("cart-header-glyph"));
    // This box is used for its looks alone, so it must neither react to hovering nor take a click.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(glyph);
    _title = new ElidedLabel(QString(), _header);
    _title->setFont(look::font(15.5, 900));
    look::setTextColour(_title, Qt::white);
    _title->setObjectName(QStringLiteral("cart-title"));
    _title->setMinimumWidth(look::dpi(40));
    // Ignored lets the layout size the title by the room left, down to the minimum of 40. A long
    // ticket name is then elided instead of pushing the buttons out of the fixed width.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(_title, 1);
    _swap = new GlyphBox(QStringLiteral("swap_horiz"), 0.18, _header);
    _swap->setObjectName(QStringLiteral("cart-swap"));
    _swap->setToolTip(QStringLiteral("Swap this order to another ticket"));
    _swap->setCursor(Qt::PointingHandCursor);
    connect(_swap, &QToolButton::clicked, this, [this] { _screen._showSwapModal(); });
    h->addWidget(_swap);
    _next = new GlyphBox(QStringLiteral("arrow_forward"), 0.18, _header);
    _next->setObjectName(QStringLiteral("cart-next-order"));
    _next->setToolTip(QStringLiteral("Next order — leave this ticket as it is"));
    _next->setCursor(Qt::PointingHandCursor);
    connect(_next, &QToolButton::clicked, this, [this] { m.rail().selectNextOrder(); });
    h->addWidget(_next);
    _count = new BumpPill(Qt::white, colour::argb(kAccent), _header);
    _count->setObjectName(QStringLiteral("cart-count"));
    _count->setTextStyle(12.5, 900, 30);
    h->addWidget(_count);
    col->addWidget(_header);

    // Lines.
    _lineScroll = new QScrollArea(this);
    _lineScroll->setObjectName(QStringLiteral("cart-lines"));
    _lineScroll->setFrameShape(QFrame::NoFrame);
    _lineScroll->setWidgetResizable(true);
    _lineScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(look::dpMargins(10, 8, 10, 8));
    bodyCol->setSpacing(0);
    _rows = new QVBoxLayout;
    _rows->setSpacing(look::dpi(5));
    bodyCol->addLayout(_rows);
    _empty = new QWidget(body);
    _empty->setObjectName(QStringLiteral("cart-empty"));
    auto* e = new QVBoxLayout(_empty);
    e->setContentsMargins(look::dpMargins(16, 16, 16, 16));
    e->setSpacing(look::dpi(6));
    e->addStretch(1);
    auto* circle = new QLabel(_empty);
    circle->setObjectName(QStringLiteral("cart-empty-circle"));
    circle->setFixedSize(look::dpi(60), look::dpi(60));
    circle->setAlignment(Qt::AlignCenter);
    e->addWidget(circle, 0, Qt::AlignHCenter);
    auto* emptyTitle = liveCartPanelLabel(_empty, 14, 900, ink(false));
    emptyTitle->setText(QStringLiteral("Cart is empty"));
    emptyTitle->setObjectName(QStringLiteral("cart-empty-title"));
    e->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto* emptyHint = liveCartPanelLabel(_empty, 11.5, 500, muted(false));
    emptyHint->setObjectName(QStringLiteral("cart-empty-hint"));
    emptyHint->setText(QStringLiteral("Search a product and tap it — it lands here instantly."));
    emptyHint->setWordWrap(true);
    emptyHint->setAlignment(Qt::AlignCenter);
    e->addWidget(emptyHint);
    e->addStretch(1);
    bodyCol->addWidget(_empty, 1);
    // With lines in the cart _empty is hidden, and this spacer takes the spare height, so the rows
    // stay at the top. While _empty shows, its factor of 1 wins over the 0 here and it fills the
    // area.
    bodyCol->addStretch(0);
    look::setSeeThroughWidget(_lineScroll, body);
    col->addWidget(_lineScroll, 1);

    // Footer, scrolling within its limit.
    _footer = new CartFooterView(m);
    _footerScroll = new QScrollArea(this);
    _footerScroll->setObjectName(QStringLiteral("cart-footer-scroll"));
    _footerScroll->setFrameShape(QFrame::NoFrame);
    _footerScroll->setWidgetResizable(true);
    _footerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* footerHost = new QWidget;
    auto* fcol = new QVBoxLayout(footerHost);
    fcol->setContentsMargins(look::dpMargins(10, 2, 10, 2));
    fcol->addWidget(_footer);
    look::setSeeThroughWidget(_footerScroll, footerHost);
    // Lets eventFilter see the layout requests of the footer's content.
    footerHost->installEventFilter(this);
    // fitFooter() alone decides this height, so the column must not stretch or squeeze it.
    _footerScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    col->addWidget(_footerScroll);
    // What PLACE ORDER books (TOTAL, PAID, the pay segments), the action row
    // and PLACE ORDER stay below the scrolling part, always whole.
    _placeHost = new QWidget(this);
    _placeHost->setObjectName(QStringLiteral("cart-place-order"));
    auto* pcol = new QVBoxLayout(_placeHost);
    pcol->setContentsMargins(look::dpMargins(10, 4, 10, 10));
    pcol->setSpacing(look::dpi(6));
    // These three come from the footer view, but adding them to this layout makes _placeHost their
    // parent. That keeps them out of the scrolling part.
    pcol->addWidget(_footer->payBlock());
    pcol->addWidget(_footer->actionRow());
    pcol->addWidget(_footer->placeOrderButton());
    col->addWidget(_placeHost);

    // The footer's customer row opens the customer sheet, CR/DR the ledger entry.
    connect(_footer, &CartFooterView::customerSheetWanted, this,
            [this] { customersheet::_showCustomerModal(&_screen, m); });
    connect(_footer, &CartFooterView::customerLedgerWanted, this,
            [this](double amount) { customerledger::_showCustomerLedgerDialog(&_screen, m, amount); });
}

// An index out of range, negative included, gives null, so callers have to check.
QWidget* LiveCartPanel::row(int index) const { return _rowList.value(index); }

int LiveCartPanel::rowCount() const { return int(_rowList.size()); }

// The panel connects to no change signal of the model, so a change in the cart or ticket shows in
// header and rows after a call of this. fitFooter() must come last, because it measures the rows
// and the footer.
void LiveCartPanel::refresh()
{
    refreshHeader();
    refreshLines();
    _footer->refresh();
    fitFooter();
}

void LiveCartPanel::refreshHeader()
{
    const auto& s = m.state();
    const QString ticket = s.selectedTable.name();
    const QColor c = colour::argb(headerColour(ticket));
    // The cast holds because the constructor puts a HeaderBand there and nothing replaces it.
    static_cast<HeaderBand*>(_header)->setColour(c);
    if (auto* g = _header->findChild<GlyphBox*>(QStringLiteral("cart-header-glyph")))
        g->setGlyph(headerGlyph(ticket));
    const QString name = ticket.isEmpty() ? QStringLiteral("Select a ticket") : ticket;
    _title->setText(name);
    // The tooltip gives the whole name when the title is elided.
    _title->setToolTip(name);
    // An empty cart has nothing to swap.
    _swap->setVisible(!s.currentCart().empty());
    _count->setColours(Qt::white, darkened(c, 0.25));
    _count->setText(QString::number(s.totalItems()));
}

// Each line takes the first unused row with its key, so two lines with equal keys get two rows, in
// order. With rows A, B, C and lines A, C, D, the rows A and C are shown again, D gets a new row
// and B is dropped.
void LiveCartPanel::refreshLines()
{
    const auto& s = m.state();
    const bool dark = theme::isDark();
    const Json& lines = s.currentCart();
    // A change of look (theme, scale) makes the rows again; otherwise each row
    // keeps its line by identity and shows it again, and only a new line makes a row.
    const QString look = QStringLiteral("%1|%2").arg(dark).arg(look::scale());
    // The look is built into a row when it is made, so after a change the old rows can't be kept.
    // Emptying the list here makes the matching below find none, and each line gets a fresh row.
    if (look != _rowLook) {
        for (CartLineRow* row : std::as_const(_rowList))
            dropRow(_rows, row);
        _rowList.clear();
        _rowLook = look;
        styleEmpty(dark);
        update();
    }
    _empty->setHidden(!lines.empty());
    QHash<QString, QList<CartLineRow*>> byKey;
    for (CartLineRow* row : std::as_const(_rowList))
        byKey[row->property("lineKey").toString()].append(row);
    QList<CartLineRow*> next;
    next.reserve(int(lines.size()));
    int index = 0;
    for (const Json& line : lines) {
        const QString key = ResCartLine::flashKey(line);
        auto found = byKey.find(key);
        CartLineRow* row = nullptr;
        if (found != byKey.end() && !found->isEmpty())
            row = found->takeFirst();
        else {
            row = new CartLineRow([this](int at, CartLineRow::Action act) { lineAction(at, act); }, dark,
                                  _rows->parentWidget());
            // Written once per row. It stays right because a row is reused just for a line with
            // the same key.
            row->setProperty("lineKey", key);
        }
        // Set on reused rows too, since a line added or removed above shifts the place that the
        // row hands to lineAction.
        row->setIndex(index++);
        row->showLine(line, _screen.flashLineKey() && *_screen.flashLineKey() == key);
        next.append(row);
    }
    // A row whose line went may be the one whose button is being handled.
    for (const auto& left : std::as_const(byKey))
        for (CartLineRow* row : left)
            dropRow(_rows, row);
    // The layout follows the lines' order; rows already in place are not moved.
    if (next != _rowList) {
        // Works from the top, so after step i the first i + 1 places are right. Going from A, B to
        // B, A, step 0 moves B up from 1 to 0, and A is then already in place at 1. The dropped
        // rows have left the layout by now and don't disturb the count.
        for (int i = 0; i < next.size(); ++i) {
            const int at = _rows->indexOf(next[i]);
            if (at != i) {
                // A place of -1 is a new row, not yet in the layout. For the others, deleting the
                // taken item frees the layout's wrapper and not the row, which insertWidget wraps
                // again.
                if (at >= 0)
                    delete _rows->takeAt(at);
                _rows->insertWidget(i, next[i]);
            }
        }
        _rowList = next;
    }
}

// The index is the line's place as of the last refreshLines().
void LiveCartPanel::lineAction(int index, CartLineRow::Action act)
{
    switch (act) {
    case CartLineRow::Action::Notes:
        _screen._editCartItemNotes(index);
        break;
    case CartLineRow::Action::Price:
        _screen._editCartLinePrice(index);
        break;
    // Stepper and delete: the steps find the line again by identity after a passcode.
    case CartLineRow::Action::Minus:
        _screen.lineSteps().minus(index);
        break;
    case CartLineRow::Action::Plus:
        _screen.lineSteps().plus(index);
        break;
    case CartLineRow::Action::Remove:
        _screen.lineSteps().remove(index);
        break;
    }
}

// The constructor colours the empty state for the light theme; this sets the right colours, at the
// first refresh and whenever the look changes. The corner of 30 is half the circle's side of 60,
// which makes it round.
void LiveCartPanel::styleEmpty(bool dark)
{
    auto* circle = _empty->findChild<QLabel*>(QStringLiteral("cart-empty-circle"));
    circle->setPixmap(icons::pixmap(QStringLiteral("receipt_long"), look::dpi(28), muted(dark), devicePixelRatioF()));
    circle->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                              .arg((dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 10)).name(QColor::HexArgb))
                              .arg(look::dpi(30)));
    // The circle is a label too and gets the text colour along with the others, but it shows a
    // pixmap, so nothing changes on it.
    for (auto* l : _empty->findChildren<QLabel*>()) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText,
                     l->objectName() == QLatin1String("cart-empty-hint") ? muted(dark) : ink(dark));
        l->setPalette(pal);
    }
}

void LiveCartPanel::fitFooter()
{
    // The footer keeps its natural height up to its limit and scrolls beyond it.
    QWidget* host = _footerScroll->widget();
    // Brings the layout up to date first, as the size hint could otherwise date from before the
    // last change to the footer.
    if (host->layout())
        host->layout()->activate();
    const int natural = host->sizeHint().height();
    // What is left once the header, PLACE ORDER and a few lines have their room.
    // A row just made may not know its height yet: never less than the guess.
    int rowH = look::dpi(kLiveCartRowGuess);
    if (!_rowList.isEmpty())
        rowH = std::max({rowH, _rowList.first()->sizeHint().height(), _rowList.first()->height()});
    // Five lines count as 3, or 2 when compact. An empty cart counts as 1, so the empty state
    // keeps some room as well.
    const int rows = std::clamp(int(_rowList.size()), 1,
                                _footer->isCompact() ? kLiveCartLinesInSightCompact : kLiveCartLinesInSight);
    // The 5 is the spacing between rows, the 16 the body's margins of 8 above and below. Three
    // rows of 58 need 3 × 63 + 16 = 205.
    const int lines = rows * (rowH + look::dpi(5)) + look::dpi(16);
    // At least the customer row shows; the summary and discount scroll below it.
    const int floor = _footer->customerButton()->minimumHeight() + look::dpi(8);
    // Say the panel is 700 high, the header 50, the fixed block 200 and the lines need 205: the
    // limit is 245, and a footer of 300 is shown at 245 and scrolls. On a very short panel the sum
    // can fall below the floor or even below zero, and the floor then holds.
    const int limit = std::max(floor, height() - _header->height() - _placeHost->sizeHint().height() - lines);
    const int h = std::min(natural, limit);
    // The height may match by chance while another fixed height is still set, so the minimum is
    // compared as well. When both match, a needless new layout is spared.
    if (_footerScroll->height() != h || _footerScroll->minimumHeight() != h)
        _footerScroll->setFixedHeight(h);
    // The bar is switched off while the footer fits, so it can't appear and take width from it.
    _footerScroll->setVerticalScrollBarPolicy(natural > limit ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool LiveCartPanel::eventFilter(QObject* watched, QEvent* e)
{
    // The footer grew or shrank (details, customer chips): fit it again.
    if (watched == _footerScroll->widget() && e->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &LiveCartPanel::fitFooter, Qt::QueuedConnection);
    // The event is watched and not consumed, so the footer's content still gets its layout
    // request.
    return QWidget::eventFilter(watched, e);
}

void LiveCartPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A panel exactly 640 high is not compact yet.
    const bool compact = look::logical(height()) < kLiveCartCompactBelow;
    _footer->setCompact(compact);
    auto* pcol = static_cast<QBoxLayout*>(_placeHost->layout());
    pcol->setSpacing(look::dpi(compact ? 3 : 6));
    pcol->setContentsMargins(look::dpMargins(10, compact ? 2 : 4, 10, compact ? 6 : 10));
    // Comes last, because it reads the footer's compact state and the size hint of the fixed
    // block, both of which were just changed.
    fitFooter();
}

void LiveCartPanel::paintEvent(QPaintEvent* e)
{
    // Drawn once per size and look; a row's repaint copies its piece.
    const bool dark = theme::isDark();
    QPainter painter(this);
    // The text is the key of the stored picture. Whatever the drawing depends on besides the size
    // has to be in it, or an old picture would be shown after a change.
    _face.paint(this, painter, e->region(), QStringLiteral("%1|%2").arg(dark).arg(look::dp(1)), [&](QPainter& p) {
        const double room = look::dp(kShadowRoom);
        const double pen = look::dp(1.2);
        // Left corners round; the right ones fall outside.
        const QRectF face(room + pen / 2, pen / 2, width() - room + 30, height() - pen);
        const double r = look::dp(kRadius);
        // Drawn before the face, which then covers the inner part. The offset to the left brings
        // the shadow into the strip kept by kShadowRoom.
        shadow::paint(p, face, r,
                      BoxShadow{QColor(0, 0, 0, dark ? 90 : 28), QPointF(-look::dp(4), 0), look::dp(14), 0});
        QPainterPath path;
        path.addRoundedRect(face, r, r);
        p.fillPath(path, dark ? QColor::fromRgba(0xFF14141B) : QColor(Qt::white));
        p.setPen(QPen(glassBorderColor(dark), pen));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    });
}
