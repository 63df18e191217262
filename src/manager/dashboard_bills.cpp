/*
 * Draws the bills of one period, as a table when there is room and as stacked cards when there is
 * not, and opens a dialog with the details of one bill. dashboardBillsCard builds the card from
 * the overview reply and passes View and page clicks on to the caller's callbacks. The list is a
 * single painted widget, with no child widgets per row: rowRect and viewRect hold the geometry
 * that painting, hovering and clicking share, so a layout change has to go through them.
 * showSaleDialog pushes a SaleDialog as a route; the dialog starts with a loader, requests the
 * bill and then swaps its body for the details or the error text.
 */
#include "manager/dashboard_bills.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "manager/dashboard_parts.h"
#include "manager/manager_api.h"
#include "manager/mgr_components.h"
#include "manager/model/dashboard_rules.h"
#include "manager/model/mgr_format.h"
#include "platform/coro_callback.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace dashparts;
using look::dp;
using look::dpi;

namespace {

constexpr double kHeaderH = 38;
constexpr double kRowH = 58;
// The sum of what paintEvent stacks in a narrow card: 12 padding, 46 for the title and date lines,
// 50 for the panel, 30 for the View button and 12 padding. Changing one of those means changing
// this too.
constexpr double kCardH = 150;
constexpr double kCardGap = 8;
// The fixed last column of the wide table; paintEvent takes it off the width before sharing out
// the rest, and viewRect puts the button in it.
constexpr double kViewW = 70;

// Used by both the list and the bill dialog, so a status has the same colour in each. A status
// that is neither voided nor due comes out green.
QColor statusColour(const Mgr& m, dash::Status s)
{
    return s == dash::Status::voided ? m.red() : s == dash::Status::due ? m.amber() : m.green();
}
double statusOpacity(dash::Status s) { return s == dash::Status::due ? 0.13 : 0.12; }

// A tag drawn at the right or left edge of a box; returns its rect.
QRectF paintTag(QPainter& p, const QString& text, const QColor& fg, const QColor& bg, QPointF anchor, bool alignRight)
{
    // The box grows with its text: 7 px of padding on each side and 2 px above and below. A text
    // 60 px wide gives a tag 74 px wide at scale 1, and the anchor is its top corner on the chosen
    // side.
    const QFont f = look::font(10.5, 800, 0.4);
    const QFontMetricsF fm(f);
    QRectF r(0, 0, fm.horizontalAdvance(text) + dp(14), fm.height() + dp(4));
    if (alignRight)
        r.moveTopRight(anchor);
    else
        r.moveTopLeft(anchor);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, dp(6), dp(6));
    p.setFont(f);
    p.setPen(fg);
    p.drawText(r, Qt::AlignCenter, text);
    return r;
}

void paintViewButton(QPainter& p, const QRectF& r, bool hover)
{
    const QColor teal = QColor::fromRgba(Mgr::kBrandTeal);
    p.setPen(QPen(teal, 1.2));
    p.setBrush(hover ? colour::withOpacity(teal, 0.08) : QColor(Qt::transparent));
    // Inset by half a pixel so that the outline stays inside the rect that is also tested for
    // clicks. The teal pen set for the outline also colours the word.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), dp(9), dp(9));
    p.setFont(look::font(12.5, 700));
    p.drawText(r, Qt::AlignCenter, QStringLiteral("View"));
}

// Draws one line of text centred vertically, cut with an ellipsis where it is wider than the box.
// Its font and pen stay set on the painter, so callers set their own pen again before drawing
// lines.
void cell(QPainter& p, const QRectF& r, const QString& t, const QFont& f, const QColor& c,
          Qt::Alignment a = Qt::AlignLeft)
{
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, int(a | Qt::AlignVCenter) | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(t, Qt::ElideRight, r.width()));
}

// Shares of the seven wide columns, in the order of the headings. They add up to 15, a number
// paintEvent divides by directly, so both must change together.
const QList<int> kFlex{3, 2, 2, 2, 2, 2, 2};

}  // namespace

// Anything but an array is replaced by an empty one, so the row loops and indexing below can rely
// on having an array.
DashboardBillsList::DashboardBillsList(const Json& bills, bool wide, QWidget* parent)
    : QWidget(parent), _bills(bills.is_array() ? bills : Json::array()), _wide(wide)
{
    setObjectName(QStringLiteral("DashboardBillsList"));
    // Without tracking, Qt sends move events only while a button is held, and the hover effect
    // would not work.
    setMouseTracking(true);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // The height depends on the number of bills and the layout, not on the width, so 0 serves as
    // the argument here and in sizeHint.
    setFixedHeight(heightForWidth(0));
}

int DashboardBillsList::heightForWidth(int) const
{
    // Before scaling, three bills take 38 + 3 * 58 = 212 as a table and 3 * 150 + 2 * 8 = 466 as
    // cards. The gap counts only between cards; without bills the table keeps its header while the
    // card layout shrinks to 0, which the test avoids turning into -8.
    const int n = rowCount();
    if (_wide)
        return dpi(kHeaderH + kRowH * n);
    return n > 0 ? dpi(kCardH * n + kCardGap * (n - 1)) : 0;
}

QSize DashboardBillsList::sizeHint() const { return QSize(dpi(600), heightForWidth(0)); }

// The offset is scaled as one sum instead of adding up scaled rows, so rounding does not build up
// down the list. Row 2 starts at 38 + 2 * 58 = 154 in the table and at 2 * 158 = 316 as a card,
// before scaling.
QRect DashboardBillsList::rowRect(int i) const
{
    if (_wide)
        return QRect(0, dpi(kHeaderH + kRowH * i), width(), dpi(kRowH));
    return QRect(0, dpi((kCardH + kCardGap) * i), width(), dpi(kCardH));
}

// The one source for the button's place: paintEvent draws it here and the mouse handlers test
// against it. It is 64 by 30 in both layouts, centred in the row's last column when wide and 12 px
// from the bottom right corner of a narrow card.
QRect DashboardBillsList::viewRect(int i) const
{
    const QRect r = rowRect(i);
    if (_wide)
        return QRect(r.right() - dpi(kViewW) + dpi(6), r.center().y() - dpi(15), dpi(kViewW) - dpi(6), dpi(30));
    return QRect(r.right() - dpi(12) - dpi(64), r.bottom() - dpi(12) - dpi(30), dpi(64), dpi(30));
}

// Gives -1 over the table header and in the gaps between cards, since no row's rect covers them.
// Callers must test for that before using the result as an index.
int DashboardBillsList::rowAt(const QPoint& p) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (rowRect(i).contains(p))
            return i;
    return -1;
}

// The texts a row shows, in reading order, made with the same helpers as paintEvent so that the
// two agree. The index is not checked: i must be from 0 to rowCount() - 1.
QStringList DashboardBillsList::rowTexts(int i) const
{
    const Json& b = _bills[size_t(i)];
    return {dash::billTitle(b),        textOf(member(b, "date")),      textOf(member(b, "customer")),
            textOf(member(b, "type")), textOf(member(b, "billed_by")), dash::billMethod(b),
            inr(member(b, "total")),   dash::billStatus(b).text};
}

void DashboardBillsList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Mgr m = Mgr::of(this);
    const QFont bold = look::font(13, 700), regular = look::font(12.5), small = look::font(11.5);
    if (_wide) {
        // Columns in flex proportions, then the fixed 70 px cell.
        const double free = width() - dp(kViewW);
        // At scale 1 and a width of 1000, 930 px are shared out: the Bill column gets 930 * 3 / 15
        // = 186 and each other column 124. Only left and width are filled in; rows supply their
        // own top and height.
        QList<QRectF> cols;
        double x = 0;
        for (int f : kFlex) {
            cols << QRectF(x, 0, free * f / 15.0, 0);
            x += free * f / 15.0;
        }
        // One heading per entry of kFlex, matched by index. From index 5 on they are
        // right-aligned, to stand above the right-aligned total and status tag.
        static const char* heads[] = {"Bill", "Customer", "Type", "Billed by", "Payment", "Total", "Status"};
        const QFont hf = look::font(11, 800, 0.5);
        for (int c = 0; c < 7; ++c)
            cell(p, QRectF(cols[c].left() + dp(8), 0, cols[c].width() - dp(16), dp(kHeaderH)),
                 QString::fromLatin1(heads[c]).toUpper(), hf, m.muted(), c >= 5 ? Qt::AlignRight : Qt::AlignLeft);
        p.setPen(QPen(m.line(), 1));
        // The half pixel puts the centre of the 1 px pen in the middle of a pixel row, so the
        // antialiased line stays sharp instead of spreading over two rows.
        p.drawLine(QPointF(0, dp(kHeaderH) - 0.5), QPointF(width(), dp(kHeaderH) - 0.5));
        for (int i = 0; i < rowCount(); ++i) {
            const Json& b = _bills[size_t(i)];
            const QRectF r = rowRect(i);
            if (i == _hover)
                p.fillRect(r, m.neutralSoft());
            p.setPen(QPen(m.line(), 1));
            p.drawLine(QPointF(0, r.bottom() + 0.5), QPointF(width(), r.bottom() + 0.5));
            auto at = [&](int c) {
                return QRectF(cols[c].left() + dp(8), r.top(), cols[c].width() - dp(16), r.height());
            };
            const QRectF bill = at(0);
            const QString title = dash::billTitle(b);
            const bool suspicious = dash::isTrue(member(b, "is_suspicious"));
            // A suspicious bill gives up 90 px of its cell to the tag beside the title. In a cell
            // 170 px wide the title may take 80, the tag starts 6 px after it, and 84 px remain
            // for the tag. A short title keeps its own width, so the tag follows it closely.
            const double titleW =
                std::min(QFontMetricsF(bold).horizontalAdvance(title), bill.width() - (suspicious ? dp(90) : 0));
            cell(p, QRectF(bill.left(), bill.top() + dp(8), std::max(0.0, titleW), dp(22)), title, bold, m.ink());
            if (suspicious)
                paintTag(p, QStringLiteral("SUSPICIOUS"), m.rose(), colour::withOpacity(m.rose(), 0.12),
                         QPointF(bill.left() + titleW + dp(6), bill.top() + dp(10)), false);
            cell(p, QRectF(bill.left(), bill.top() + dp(30), bill.width(), dp(18)), textOf(member(b, "date")), small,
                 m.muted());
            cell(p, at(1), textOf(member(b, "customer")), regular, m.ink());
            cell(p, at(2), textOf(member(b, "type")), regular, m.ink());
            cell(p, at(3), textOf(member(b, "billed_by")), regular, m.ink());
            cell(p, at(4), dash::billMethod(b), regular, m.ink());
            cell(p, at(5), inr(member(b, "total")), bold, m.ink(), Qt::AlignRight);
            const dash::StatusTag s = dash::billStatus(b);
            const QRectF st = at(6);
            // The anchor is the tag's top corner, so it is raised 10 px above the middle of the
            // row to bring the tag roughly to the centre.
            paintTag(p, s.text, statusColour(m, s.status),
                     colour::withOpacity(statusColour(m, s.status), statusOpacity(s.status)),
                     QPointF(st.right(), st.center().y() - dp(10)), true);
            paintViewButton(p, viewRect(i), i == _hover && _hoverView);
        }
        // The table is finished; what follows draws the narrow layout only.
        return;
    }
    for (int i = 0; i < rowCount(); ++i) {
        const Json& b = _bills[size_t(i)];
        const QRectF r = QRectF(rowRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m.line(), 1));
        p.setBrush(m.card());
        p.drawRoundedRect(r, dp(14), dp(14));
        const QRectF in = r.adjusted(dp(12), dp(12), -dp(12), -dp(12));
        const QString total = inr(member(b, "total"));
        // The total is measured first and keeps its full width; the title gets what is left less 8
        // px and is the one to be cut short.
        const double tw = QFontMetricsF(bold).horizontalAdvance(total) + dp(4);
        cell(p, QRectF(in.left(), in.top(), in.width() - tw - dp(8), dp(20)), dash::billTitle(b), bold, m.ink());
        // The date leaves 110 px free on the right, because the status tag sits on the same line.
        cell(p, QRectF(in.left(), in.top() + dp(20), in.width() - dp(110), dp(18)), textOf(member(b, "date")), small,
             m.muted());
        cell(p, QRectF(in.right() - tw, in.top(), tw, dp(20)), total, bold, m.ink(), Qt::AlignRight);
        const dash::StatusTag s = dash::billStatus(b);
        paintTag(p, s.text, statusColour(m, s.status),
                 colour::withOpacity(statusColour(m, s.status), statusOpacity(s.status)),
                 QPointF(in.right(), in.top() + dp(22)), true);
        // The panel of four cells, two to a line.
        const QRectF panel(in.left(), in.top() + dp(46), in.width(), dp(50));
        p.setPen(Qt::NoPen);
        p.setBrush(m.neutralSoft());
        p.drawRoundedRect(panel, dp(10), dp(10));
        const QString metas[4][2] = {{QStringLiteral("person"), textOf(member(b, "customer"))},
                                     {QStringLiteral("restaurant"), textOf(member(b, "type"))},
                                     {QStringLiteral("badge"), textOf(member(b, "billed_by"))},
                                     {QStringLiteral("credit_card"), dash::billMethod(b)}};
        // k % 2 picks the column and k / 2 the line. In a panel 300 px wide the columns lie 140 px
        // apart, so k = 3, the payment method, starts 150 px from the left and 25 px from the top
        // of the panel at scale 1.
        for (int k = 0; k < 4; ++k) {
            const QRectF c(panel.left() + dp(10) + (k % 2) * (panel.width() - dp(20)) / 2,
                           panel.top() + dp(4) + (k / 2) * dp(21), (panel.width() - dp(20)) / 2 - dp(6), dp(21));
            icons::paint(p, QRectF(c.left(), c.center().y() - dp(7), dp(14), dp(14)), metas[k][0], m.accent());
            cell(p, c.adjusted(dp(20), 0, 0, 0), metas[k][1], small, m.ink());
        }
        // In a card the tag goes to the bottom left, level with the View button, as the total
        // already shares the title's line.
        if (dash::isTrue(member(b, "is_suspicious")))
            paintTag(p, QStringLiteral("SUSPICIOUS"), m.rose(), colour::withOpacity(m.rose(), 0.12),
                     QPointF(in.left(), viewRect(i).center().y() - dp(10)), false);
        paintViewButton(p, viewRect(i), i == _hover && _hoverView);
    }
}

void DashboardBillsList::mouseMoveEvent(QMouseEvent* e)
{
    const int h = rowAt(e->pos());
    // The row is tested first, since viewRect needs a real index and rowAt may have given -1.
    const bool onView = h >= 0 && viewRect(h).contains(e->pos());
    setCursor(onView ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Moves within the same row and the same side of the button's edge change nothing visible, so
    // they cause no repaint.
    if (h != _hover || onView != _hoverView) {
        _hover = h;
        _hoverView = onView;
        update();
    }
}

// Once the pointer has left, no further move event arrives to clear the highlight, so it is
// cleared here.
void DashboardBillsList::leaveEvent(QEvent*)
{
    _hover = -1;
    _hoverView = false;
    update();
}

void DashboardBillsList::mousePressEvent(QMouseEvent* e)
{
    const int i = rowAt(e->pos());
    // Only the View button reacts, not the rest of the row, and it does so on the press rather
    // than the release.
    if (i >= 0 && viewRect(i).contains(e->pos()))
        Q_EMIT viewBill(toI(member(_bills[size_t(i)], "id")));
}

// Builds a new card around the caller's search field, which is passed in so that it can outlive a
// rebuilt page with its text. The returned card has no parent yet; the caller has to place it.
QWidget* dashboardBillsCard(const Json& overview, const QString& q, double width, QLineEdit* search,
                            const DashboardBillsActions& actions)
{
    const Json& bills = member(overview, "bills");
    const bool wide = width >= 900;
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(12));
    // Takes the field out of whatever page held it before, as deleting a parent deletes its
    // children. It then gets a new place, in the section head when wide or on a line of its own
    // when narrow.
    search->setParent(nullptr);
    // The same field is used for both layouts, so the narrow branch has to undo the fixed width
    // that an earlier wide build may have left on it.
    if (wide)
        search->setFixedWidth(dpi(300));
    else
        search->setMinimumWidth(0), search->setMaximumWidth(QWIDGETSIZE_MAX);
    col->addWidget(new MgrSectionHead(QStringLiteral("receipt_long"), QStringLiteral("All bills"),
                                      num0(member(bills, "total")) +
                                          QString::fromUtf8(" bills in this period · tap View for full details"),
                                      wide ? search : nullptr, inner));
    if (!wide)
        col->addWidget(search);
    const Json& data = listOf(bills, "data");
    if (data.empty()) {
        auto* none = new MgrEmpty(dash::noBillsText(q), 160, inner);
        none->setProperty("text", none->text());
        col->addWidget(none);
    } else {
        auto* list = new DashboardBillsList(data, wide, inner);
        // The callback is copied into the lambda because `actions` is only a reference and clicks
        // come after this function has returned. Having the list as context ends the connection
        // with it. An unset callback makes View do nothing.
        QObject::connect(list, &DashboardBillsList::viewBill, list, [view = actions.viewBill](qint64 id) {
            if (view)
                view(id);
        });
        col->addWidget(list);
    }
    const qint64 page = toI(member(bills, "page")), last = toI(member(bills, "last_page"));
    // With one page or none there is nothing to turn, and the pager is left out.
    if (last > 1) {
        auto* pager = new QHBoxLayout;
        pager->setSpacing(dpi(8));
        auto* words = mgr::label(
            QStringLiteral("Page %1 of %2").arg(page).arg(last), 12.5, 500, [](const Mgr& m) { return m.muted(); },
            inner);
        words->setObjectName(QStringLiteral("billsPage"));
        pager->addWidget(words, 1);
        auto go = actions.goPage;
        // A null action marks the end of the range. On page 1 of 3, Prev gets none and Next calls
        // go(2); on page 3, Next gets none and Prev calls go(2).
        auto* prev =
            new OutlineButton(QString::fromUtf8("‹ Prev"),
                              page >= 2 ? std::function<void()>([go, page] { go(int(page - 1)); }) : nullptr, inner);
        prev->setObjectName(QStringLiteral("billsPrev"));
        auto* next =
            new OutlineButton(QString::fromUtf8("Next ›"),
                              page < last ? std::function<void()>([go, page] { go(int(page + 1)); }) : nullptr, inner);
        next->setObjectName(QStringLiteral("billsNext"));
        pager->addWidget(prev);
        pager->addWidget(next);
        col->addLayout(pager);
    }
    auto* card = new MgrCard(inner, QMarginsF(18, 18, 18, 18), false);
    card->setObjectName(QStringLiteral("billsCard"));
    return card;
}

// ---------------------------------------------------------------- bill dialog

namespace {

MgrColour inkC()
{
    return [](const Mgr& m) { return m.ink(); };
}
MgrColour mutedC()
{
    return [](const Mgr& m) { return m.muted(); };
}

// The dialog for one bill. The head stays in place while setBody exchanges what is in the scroll
// area: first the loader, then either the details or an error text.
class SaleDialog : public QWidget {
public:
    SaleDialog(ManagerApi::Session session, qint64 id, double maxHeight)
        : _session(std::move(session)), _id(id), _maxHeight(maxHeight)
    {
        setObjectName(QStringLiteral("SaleDialog"));
        setMaximumWidth(dpi(640));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* head = new QWidget(this);
        auto* hl = new QHBoxLayout(head);
        hl->setContentsMargins(dpi(20), dpi(16), dpi(14), dpi(12));
        auto* titles = new QVBoxLayout;
        titles->setSpacing(dpi(2));
        _title = mgr::label(QStringLiteral("Bill details"), 17, 800, inkC(), head);
        _title->setObjectName(QStringLiteral("saleTitle"));
        _subtitle = mgr::label(QString(), 12.5, 400, mutedC(), head);
        _subtitle->hide();
        titles->addWidget(_title);
        titles->addWidget(_subtitle);
        hl->addLayout(titles, 1);
        auto* close = new QToolButton(head);
        close->setText(QString::fromUtf8("\u2715"));
        close->setAutoRaise(true);
        close->setAccessibleName(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("saleClose"));
        close->setFixedSize(dpi(34), dpi(34));
        connect(close, &QToolButton::clicked, this, [this] { Navigator::popOnce(this); });
        hl->addWidget(close, 0, Qt::AlignTop);
        col->addWidget(head);
        _scroll = new QScrollArea(this);
        _scroll->setWidgetResizable(true);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->viewport()->setAutoFillBackground(false);
        col->addWidget(_scroll, 1);
        // The scroll area must exist by now, since setBody puts its content there. The loader goes
        // in before the request starts, so that the outcome replaces it and not the other way
        // round.
        setBody(new MgrLoader(QString::fromUtf8("Loading bill…")), 220);
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle.
        fetch();
    }

    // The body's own height plus 80 px for the head, up to the limit given by showSaleDialog. A
    // longer bill scrolls: with a limit of 736, a body of 900 px still gives a dialog 736 px high.
    QSize sizeHint() const override
    {
        const int body = _scroll->widget() ? _scroll->widget()->sizeHint().height() : dpi(220);
        return {dpi(640), std::min(body + dpi(80), int(_maxHeight))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Mgr m = Mgr::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(m.card());
        p.setPen(QPen(m.line(), dp(1)));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), dp(20), dp(20));
    }

private:
    // Replaces the content under the head. A height above 0 fixes that of w, in design pixels; 0
    // leaves it to the content.
    void setBody(QWidget* w, double height = 0)
    {
        auto* box = new QWidget;
        box->setAutoFillBackground(false);
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(dpi(20), dpi(4), dpi(20), dpi(20));
        if (height > 0)
            w->setFixedHeight(dpi(height));
        l->addWidget(w);
        // Takes up spare height, so that content shorter than the viewport stays at the top.
        l->addStretch(1);
        // QScrollArea takes ownership of the new widget and deletes the one it held, so pointers
        // into the previous body must not be kept.
        _scroll->setWidget(box);
        // The size hint follows the body, so the layout around the dialog has to be told to ask
        // for it again.
        updateGeometry();
    }

    QCoro::Task<> fetch()
    {
        QCoro::Task<> fetching = corocallback::whileAlive(
            this, ManagerApi::sale(_session, _id), &SaleDialog::_showDetail, [this](const std::exception& e) {
                // An API failure carries its own message; for other exceptions the text of what()
                // is shown.
                const auto* api = dynamic_cast<const ManagerApiException*>(&e);
                const QString error = api ? api->message : QString::fromUtf8(e.what());
                // A failure without any text is shown as a bill with no data. _showDetail and body
                // must therefore cope with a Json that has no fields.
                if (error.isEmpty()) {
                    _showDetail(Json());
                    return;
                }
                auto* box = new MgrEmpty(error, 120);
                box->setProperty("text", error);
                setBody(box);
            });
        co_await std::move(fetching);
    }

    void _showDetail(const Json& detail)
    {
        _title->setText(dash::dialogTitle(detail));
        _subtitle->setText(textOf(member(detail, "date")) + QString::fromUtf8(" · ") + textOf(member(detail, "type")));
        // Hidden until there is a date and type to show; after an error text the head keeps its
        // plain "Bill details".
        _subtitle->show();
        setBody(body(detail));
    }

    QWidget* person(const QString& label, const QString& value, const QString& extra)
    {
        auto* p = new Panel([](const Mgr& m) { return m.neutralSoft(); }, 12);
        auto* l = new QVBoxLayout(p);
        l->setContentsMargins(look::dpMargins(12, 10, 12, 10));
        l->setSpacing(dpi(2));
        l->addWidget(mgr::label(label.toUpper(), 10.5, 700, mutedC(), p, 0.5));
        l->addWidget(text(value, 13.5, 700, inkC(), p, true));
        if (!extra.isEmpty())
            l->addWidget(mgr::label(extra, 12, 400, mutedC(), p));
        return p;
    }

    // `colour` applies to the value only, and an empty one means ink. `big` is the heavier style
    // of the total line.
    QWidget* sumRow(const QString& label, const QString& value, bool big = false, MgrColour colour = {})
    {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, dpi(2), 0, dpi(2));
        l->addWidget(mgr::label(label, big ? 15 : 13, big ? 800 : 500, big ? inkC() : mutedC(), w), 1);
        l->addWidget(mgr::label(value, big ? 16 : 13, big ? 900 : 700, colour ? colour : inkC(), w));
        return w;
    }

    QWidget* body(const Json& d)
    {
        auto* w = new QWidget;
        auto* col = new QVBoxLayout(w);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(dpi(14));
        // People.
        const bool side = look::logical(window()->width()) >= 560;
        // The choice is made once, when the reply arrives, from the window's logical width: 560
        // and up counts as wide. Only the customer has a third line, the phone number.
        col->addWidget(split(
            side,
            {person(QStringLiteral("Order taken by"), textOf(member(d, "order_taken_by")), {}),
             person(QStringLiteral("Bill generated by"), textOf(member(d, "billed_by")), {}),
             person(QStringLiteral("Customer"), textOf(member(d, "customer")), textOf(member(d, "customer_phone")))},
            10));
        // Payment and status.
        auto* pay = new QHBoxLayout;
        auto* method = mgr::label(QString(), 13, 400, inkC(), w);
        method->setTextFormat(Qt::RichText);
        // The label reads its text as HTML for the bold part, so the method's name is escaped;
        // otherwise a "<" or "&" in it would be taken as markup.
        method->setText(QStringLiteral("Payment: <b>%1</b>").arg(textOf(member(d, "payment_method")).toHtmlEscaped()));
        pay->addWidget(method, 1);
        const dash::StatusTag s = dash::detailStatus(d);
        // The colours taken from m are fixed when the body is built: the status tag and the
        // separator lines keep them until the next body.
        const Mgr m = Mgr::of(w);
        const QColor sc = statusColour(m, s.status);
        auto* tag = new MgrTag(s.text, sc, colour::withOpacity(sc, statusOpacity(s.status)), w);
        tag->setObjectName(QStringLiteral("saleStatus"));
        tag->setProperty("text", s.text);
        pay->addWidget(tag);
        col->addLayout(pay);
        // Items.
        auto* items = new QWidget;
        auto* il = new QVBoxLayout(items);
        il->setContentsMargins(0, 0, 0, 0);
        il->setSpacing(0);
        // Adds one line of four cells and a separator below it. The heading row uses it too, so
        // both get the same columns.
        auto itemRow = [&](const QStringList& cells, bool header, const QString& variant) {
            auto* r = new QWidget;
            auto* l = new QHBoxLayout(r);
            l->setContentsMargins(0, dpi(6), 0, dpi(6));
            for (int i = 0; i < 4; ++i) {
                QWidget* cellW;
                // Only an item with a variant needs two lines in the first cell: the name, with
                // the variant beneath it.
                if (i == 0 && !header && !variant.isEmpty()) {
                    cellW = new QWidget(r);
                    auto* v = new QVBoxLayout(cellW);
                    v->setContentsMargins(0, 0, 0, 0);
                    v->setSpacing(0);
                    v->addWidget(text(cells[0], 13, 700, inkC(), cellW, true));
                    v->addWidget(text(variant, 11.5, 400, mutedC(), cellW, true));
                } else {
                    auto* lab = header ? mgr::label(cells[i], 10.5, 800, mutedC(), r, 0.5)
                                       : text(cells[i], 13, i == 0 || i == 3 ? 700 : 400, inkC(), r, true);
                    lab->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
                    cellW = lab;
                }
                // Each row has a layout of its own, so the columns line up only if the text has no
                // say in the widths. With Ignored the stretch 4:2:2:2 alone decides: 600 px give
                // 240 and three times 120, before spacing.
                cellW->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                l->addWidget(cellW, i == 0 ? 4 : 2);
            }
            il->addWidget(r);
            auto* line = new QFrame(items);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background:%1")
                                    .arg(colour::withOpacity(m.line(), header ? 1.0 : 0.5).name(QColor::HexArgb)));
            il->addWidget(line);
        };
        itemRow({QStringLiteral("ITEM"), QStringLiteral("QTY"), QStringLiteral("RATE"), QStringLiteral("AMOUNT")}, true,
                {});
        const Json& list = member(d, "items");
        if (!list.is_array() || list.empty()) {
            auto* none = mgr::label(QStringLiteral("No items recorded."), 13, 400, mutedC(), items);
            none->setContentsMargins(0, dpi(10), 0, dpi(10));
            il->addWidget(none);
        } else {
            for (const Json& it : list) {
                const Json& price = member(it, "price");
                const Json& sub = member(it, "subtotal");
                // A price or subtotal that is missing or not a number is formatted as 0.
                itemRow({textOf(member(it, "name")), dash::itemQty(it), inr(price.is_number() ? price : Json(0)),
                         inr(sub.is_number() ? sub : Json(0))},
                        false, textOf(member(it, "variant")));
            }
        }
        col->addWidget(items);
        // Sums.
        auto* sums = new QWidget;
        sums->setMaximumWidth(dpi(300));
        auto* sl = new QVBoxLayout(sums);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->setSpacing(0);
        // The sums are shown as the reply gives them; nothing is added up or checked against the
        // items here.
        sl->addWidget(sumRow(QStringLiteral("Items"), inr(member(d, "items_total"))));
        if (toD(member(d, "discount")) > 0)
            sl->addWidget(sumRow(QStringLiteral("Discount"), QString::fromUtf8("− ") + inr(member(d, "discount"))));
        // Each key serves twice, to look up the amount and, in capitals, as the label. A tax that
        // is not above 0 gets no row.
        for (const char* tax : {"cgst", "sgst", "igst"})
            if (toD(member(d, tax)) > 0)
                sl->addWidget(sumRow(QString::fromLatin1(tax).toUpper(), inr(member(d, tax))));
        auto* divider = new QFrame(sums);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background:%1").arg(m.line().name(QColor::HexArgb)));
        sl->addSpacing(dpi(4));
        sl->addWidget(divider);
        sl->addSpacing(dpi(4));
        sl->addWidget(sumRow(QStringLiteral("Total"), inr(member(d, "total")), true));
        sl->addWidget(
            sumRow(QStringLiteral("Paid"), inr(member(d, "paid")), false, [](const Mgr& g) { return g.green(); }));
        // Paid is shown even at zero, but Due only when something is still owed.
        if (toD(member(d, "due")) > 0)
            sl->addWidget(
                sumRow(QStringLiteral("Due"), inr(member(d, "due")), false, [](const Mgr& g) { return g.amber(); }));
        col->addWidget(sums, 0, Qt::AlignRight);
        // Note and suspicion.
        const QString notes = textOf(member(d, "notes"));
        if (!notes.isEmpty()) {
            auto* p = new Panel([](const Mgr& g) { return g.neutralSoft(); }, 12);
            auto* l = new QVBoxLayout(p);
            l->setContentsMargins(look::dpMargins(12, 10, 12, 10));
            auto* t = mgr::label(QStringLiteral("Note: ") + notes, 12.5, 400, mutedC(), p);
            // A long note then grows downwards; the scroll area has no horizontal bar to reach
            // text beyond the edge.
            t->setWordWrap(true);
            l->addWidget(t);
            col->addWidget(p);
        }
        if (dash::isTrue(member(d, "is_suspicious"))) {
            auto* p = new Panel([](const Mgr& g) { return colour::withOpacity(g.rose(), 0.10); }, 12);
            auto* l = new QVBoxLayout(p);
            l->setContentsMargins(look::dpMargins(12, 10, 12, 10));
            // The reviewer is added only when one is given; a null value leaves just "Marked
            // suspicious".
            const Json& by = member(d, "reviewed_by");
            l->addWidget(mgr::label(
                QStringLiteral("Marked suspicious") +
                    (by.is_null() ? QString() : QStringLiteral(" · reviewed by ") + textOf(by)),
                12.5, 700, [](const Mgr& g) { return g.rose(); }, p));
            col->addWidget(p);
        }
        return w;
    }

    ManagerApi::Session _session;
    qint64 _id;
    // In real pixels, as it comes from the navigator's height, so sizeHint compares it with scaled
    // values and does not scale it again.
    double _maxHeight;
    QLabel* _title;
    QLabel* _subtitle;
    QScrollArea* _scroll;
};

}  // namespace

// Opens the bill above the page of `context` and finishes when the awaited push does. Without a
// navigator it ends at once and no request is sent.
QCoro::Task<> showSaleDialog(QWidget* context, ManagerApi::Session session, qint64 id)
{
    Navigator* nav = Navigator::of(context);
    if (!nav)
        co_return;
    // Leaves some of the page visible around a long bill: a navigator 800 px high limits the
    // dialog to 736.
    auto* dialog = new SaleDialog(std::move(session), id, nav->height() * 0.92);
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF020617, 0.6), true,
                                          Transition::fadeScale(220, 220, 0.97, QEasingCurve::OutCubic));
    o.name = QStringLiteral("sale_detail");
    o.barrierLabel = QStringLiteral("Bill details");
    o.insets = look::dpMargins(16);
    co_await nav->pushRoute(dialog, o);
}
