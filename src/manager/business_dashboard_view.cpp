/*
 * Shows a business's figures for a chosen period as a scrolling page of cards, with period chips,
 * bill search and paging. The range, dates, search text and page number are fields; a user action
 * changes them first and then calls _load, which sends one request built from them. The reply
 * reaches _answered, which stores it in _data and has _rebuild make a whole new page from it. The
 * search field and the state the charts keep belong to the view and pass from page to page. A
 * timer repeats the load while the range is today.
 */
#include "manager/business_dashboard_view.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_pull_refresh.h"
#include "manager/dashboard_bills.h"
#include "manager/dashboard_cards.h"
#include "manager/dashboard_charts.h"
#include "manager/dashboard_parts.h"
#include "manager/dashboard_range_picker.h"
#include "manager/manager_api.h"
#include "manager/console_lock_out.h"
#include "manager/mgr_components.h"
#include "platform/clock.h"
#include "platform/coro_callback.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace dashparts;
using look::dp;
using look::dpi;

namespace {

constexpr quint32 kTeal = 0xFF0D9488;
constexpr quint32 kGreen = 0xFF10B981;

// A period chip: teal when selected, soft grey otherwise; level runs from 0
// (not selected) to 1 (selected) while the dashboard animates the change.
class Chip : public QAbstractButton {
public:
    Chip(const QString& label, double level, bool calendar, QWidget* parent)
        : QAbstractButton(parent), _level(level), _calendar(calendar)
    {
        // The text has to be set before setFixedSize, because sizeHint measures it.
        setText(label);
        setProperty("level", level);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(look::font(13, 700));
        // The 28 is the 14 of padding on each side, and the 22 is the 16 wide icon plus a gap of
        // 6. paintEvent uses the same offsets, so change both together.
        return QSize(int(fm.horizontalAdvance(text()) + dp(28) + (_calendar ? dp(22) : 0)), dpi(36));
    }
    void setLevel(double level)
    {
        // _syncChips calls this on every chip for each animation frame; the early return spares a
        // repaint for those whose level did not move.
        if (level == _level)
            return;
        _level = level;
        setProperty("level", level);
        update();
    }
    void setLabel(const QString& label)
    {
        if (label == text())
            return;
        setText(label);
        // The size is fixed, so a longer or shorter label, such as one with picked dates, needs it
        // worked out again.
        setFixedSize(sizeHint());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Mgr m = Mgr::of(this);
        const QColor fg = colour::mix(m.muted(), QColor(Qt::white), _level);
        p.setPen(Qt::NoPen);
        p.setBrush(colour::mix(m.neutralSoft(), QColor::fromRgba(kTeal), _level));
        p.drawRoundedRect(QRectF(rect()), dp(10), dp(10));
        double x = dp(14);
        if (_calendar) {
            icons::paint(p, QRectF(x, height() / 2.0 - dp(8), dp(16), dp(16)), QStringLiteral("calendar_month"), fg);
            x += dp(22);
        }
        p.setPen(fg);
        p.setFont(look::font(13, 700));
        p.drawText(QRectF(x, 0, width() - x - dp(14), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    double _level;
    bool _calendar;
};

// Children laid out left to right, wrapping, 6 apart both ways.
class Wrap : public QWidget {
public:
    explicit Wrap(QWidget* parent = nullptr) : QWidget(parent)
    {
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Without this flag a parent layout would not ask for heightForWidth, and wrapped lines
        // would get no extra height.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    // Only records the child; it gets its position at the next resize.
    void add(QWidget* w)
    {
        w->setParent(this);
        _items << w;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return QSize(dpi(400), heightForWidth(dpi(400))); }
    QSize minimumSizeHint() const override { return QSize(dpi(120), heightForWidth(dpi(120))); }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Walks the children in the order they were added and returns the height they need at width w.
    // With apply false it only measures, so heightForWidth and the real layout share the same
    // wrapping rules. No children gives 0.
    int place(int w, bool apply) const
    {
        int x = 0, y = 0, lineH = 0;
        const int gap = dpi(6);
        for (QWidget* it : _items) {
            const QSize s = it->sizeHint();
            // x already includes the gap after the previous child. With w 200 and children 90
            // wide, the second starts at 96 and ends at 186, so it fits; the third would end at
            // 282 and starts a new line. The x > 0 test keeps a child wider than w on the line it
            // starts, instead of leaving an empty line above it.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += lineH + gap;
                lineH = 0;
            }
            if (apply)
                it->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + gap;
            lineH = std::max(lineH, s.height());
        }
        return y + lineH;
    }
    QList<QWidget*> _items;
};

// "Live today · updated …": a dot with a ring that grows and fades every 1.6 s.
class LivePill : public QWidget {
public:
    LivePill(const QString& text, QWidget* parent) : QWidget(parent), _text(text), _anim(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("livePill"));
        setAccessibleName(text);
        setProperty("text", text);
        const QFontMetricsF fm(look::font(12, 700));
        // From left to right: 12 of padding, the dot 7 wide, a gap of 8, the text and 12 of
        // padding. paintEvent places the dot and the text by the same numbers.
        setFixedSize(int(fm.horizontalAdvance(text) + dp(12 + 7 + 8 + 12)), dpi(28));
        _anim->setStartValue(0.0);
        _anim->setEndValue(1.0);
        _anim->setDuration(1600);
        _anim->setLoopCount(-1);
        connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _t = v.toDouble();
            update();
        });
        _anim->start();
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Mgr m = Mgr::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(m.brandSoft());
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const QPointF c(dp(12) + dp(3.5), height() / 2.0);
        p.setBrush(Qt::NoBrush);
        // Skipped at 0 because a pen of width 0 still draws a one pixel line in Qt.
        if (_t > 0) {
            // The pen is 7t wide and the circle's radius grows by half of that, so the ring's
            // inner edge stays on the dot's rim at 3.5 while the outer edge moves out. At t = 0.5
            // the pen is 3.5 wide on a radius of 5.25, which covers 3.5 to 7 at an opacity of
            // 0.25.
            p.setPen(QPen(colour::withOpacity(m.green(), 0.5 * (1 - _t)), dp(7) * _t));
            p.drawEllipse(c, dp(3.5) + dp(7) * _t / 2, dp(3.5) + dp(7) * _t / 2);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(m.green());
        p.drawEllipse(c, dp(3.5), dp(3.5));
        p.setPen(m.green());
        p.setFont(look::font(12, 700));
        p.drawText(QRectF(dp(12 + 7 + 8), 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }

private:
    QString _text;
    QVariantAnimation* _anim;
    double _t = 0;
};

// A thin indeterminate bar over the page's top edge while a load runs.
class ProgressStrip : public QWidget {
public:
    explicit ProgressStrip(QWidget* parent) : QWidget(parent), _anim(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("dashboardProgress"));
        // The strip lies over the top of the page, so clicks have to pass through to what is below
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _anim->setStartValue(0.0);
        _anim->setEndValue(1.0);
        _anim->setDuration(1200);
        _anim->setLoopCount(-1);
        connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _t = v.toDouble();
            update();
        });
        hide();
    }
    void setRunning(bool on)
    {
        setVisible(on);
        if (on) {
            // Each rebuild adds a new face as a later sibling, which would otherwise be stacked
            // above the strip.
            raise();
            // Starting an animation that already runs does nothing, so repeated calls do not make
            // the bar jump back.
            _anim->start();
        } else {
            _anim->stop();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor g = QColor::fromRgba(kGreen);
        p.fillRect(rect(), colour::withOpacity(g, 0.2));
        // The bar starts just outside the left edge and ends just outside the right one, so the
        // jump at the end of a loop is not seen. At a width of 1000 the bar is 350 wide and x runs
        // from -350 through 325 at half time to 1000.
        const double w = width() * 0.35, x = (width() + w) * _t - w;
        p.fillRect(QRectF(x, 0, w, height()), g);
    }

private:
    QVariantAnimation* _anim;
    double _t = 0;
};

// Stacks the blocks from the top; the stretch at the end takes spare height that would otherwise
// be spread among them. The result has no parent, so the caller must put it into a layout or
// another widget.
QWidget* vbox(const QList<QWidget*>& blocks, double gap, QMargins margins)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(margins);
    col->setSpacing(dpi(gap));
    for (QWidget* b : blocks)
        col->addWidget(b);
    col->addStretch(1);
    return w;
}

}  // namespace

// The order matters at the end: _load calls _rebuild at once, as there is no data yet, and that
// needs the layout, the search field and its clear action to exist. The search field is made
// without a parent because it moves between pages. A change of look rebuilds from the data at
// hand, without a new request.
BusinessDashboardView::BusinessDashboardView(ManagerApi::Session session, QWidget* parent)
    : QWidget(parent), _session(std::move(session)), _search(new QLineEdit), _poll(new QTimer(this)),
      _progress(new ProgressStrip(this)), _chipAnim(new QVariantAnimation(this))
{
    _chipAnim->setDuration(kChipMs);
    _chipAnim->setStartValue(0.0);
    _chipAnim->setEndValue(1.0);
    connect(_chipAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _chipT = v.toDouble();
        _syncChips();
    });
    setObjectName(QStringLiteral("BusinessDashboardView"));
    _search->setObjectName(QStringLiteral("billSearch"));
    _search->setPlaceholderText(QString::fromUtf8("Search bill, customer, staff, table…"));
    _search->setFont(look::font(13.5));
    _search->setMinimumHeight(dpi(40));
    _search->addAction(icons::icon(QStringLiteral("search"), QColor(0xFF64748B), 18), QLineEdit::LeadingPosition);
    _clear =
        _search->addAction(icons::icon(QStringLiteral("close"), QColor(0xFF64748B), 18), QLineEdit::TrailingPosition);
    _clear->setObjectName(QStringLiteral("billSearchClear"));
    _clear->setVisible(false);
    connect(_clear, &QAction::triggered, this, [this] { _clearSearch(); });
    connect(_search, &QLineEdit::returnPressed, this, [this] { _submitSearch(); });

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    _poll->setInterval(kPollMs);
    connect(_poll, &QTimer::timeout, this, [this] { _pollTick(); });
    look::onLookChanged(this, [this] { _rebuild(); });
    _load();
    _poll->start();
}

BusinessDashboardView::~BusinessDashboardView()
{
    _poll->stop();
    // The search field may sit in a page that is about to go; it is ours.
    if (_search && _search->parent() == nullptr)
        delete _search;
}

// Callers must set the range, dates, search and page fields first, since the query is built from
// them as soon as the run starts. A quiet load is one the user did not ask for.
void BusinessDashboardView::_load(bool quiet) { _run(quiet); }

QCoro::Task<> BusinessDashboardView::_run(bool quiet)
{
    const int generation = _loads.start();
    // Has to come before the _rebuild below, which would otherwise show the old error again
    // instead of the loader. A quiet load leaves the error in place until its answer comes.
    if (!quiet)
        _error.reset();
    // With data present the current page stays up under the progress strip; only a view without
    // data changes to the loader.
    if (_data)
        _showBusy();
    else
        _rebuild();
    const dash::Query q = dash::queryFor(_range, _from, _to, _q, _page);
    return corocallback::whileAlive(
        this, ManagerApi::overview(_session, q.range, q.from, q.to, q.q, q.page),
        [this, generation, quiet](Json reply) { _answered(generation, quiet, std::move(reply), std::nullopt); },
        [this, generation, quiet](const ManagerApiException& e) { _answered(generation, quiet, std::nullopt, e); });
}

// Takes both outcomes of a request; exactly one of reply and failure is set.
void BusinessDashboardView::_answered(int generation, bool quiet, std::optional<Json> reply,
                                      std::optional<ManagerApiException> failure)
{
    // Tested before the generation, so a rejection locks the console out even when it answers an
    // outdated request.
    if (failure && failure->rejected) {
        consolelock::lockOut(this, failure->message);
        return;
    }
    // A reply to an older request never replaces a newer one.
    if (!_loads.finish(generation))
        return;
    if (reply) {
        _data = std::move(*reply);
        // A failed quiet load leaves the figures and the error as they were. With no data at all,
        // the error is stored even for a quiet load, because the page has nothing else to show.
        _error.reset();
    } else if (!quiet || !_data) {
        _error = failure->message;
    }
    _rebuild();
}

// Picking the current range again skips the animation but still reloads from page 1. New custom
// dates rely on this, since their key stays the same.
void BusinessDashboardView::_setRange(const QString& key)
{
    if (key != _range) {
        _chipFrom = _range;
        _range = key;
        _chipAnim->stop();
        // Reset by hand because _load syncs or rebuilds the chips straight away, and they must
        // start from the old selection. When the view is hidden or animations are off, 1 puts the
        // new chip at its final level at once.
        _chipT = 0;
        if (isVisible() && Navigator::animationsEnabled())
            _chipAnim->start();
        else
            _chipT = 1;
    }
    _page = 1;
    _load();
}

QCoro::Task<> BusinessDashboardView::_pickCustom()
{
    const QDate today = Clock::now().date();
    const auto initial = dash::pickerStart(today, _from, _to);
    const QDate first = dash::pickerFirst();
    return corocallback::whileAlive(this, DateRangePicker::pick(this, first, today, initial), [this](auto picked) {
        // No value means that nothing was picked, so the range and the dates stay as they are.
        if (!picked)
            return;
        // Both dates are stored before _setRange, which sends the request that reads them.
        _from = picked->first;
        _to = picked->second;
        _setRange(dash::kCustom);
    });
}

void BusinessDashboardView::_goPage(int page)
{
    _page = page;
    _load();
}

// _q holds the submitted text and changes only here and in _clearSearch, so a poll or a change of
// page does not send half-typed words. The page returns to 1 because the old number belonged to
// another list of results.
void BusinessDashboardView::_submitSearch()
{
    _q = _search->text();
    _page = 1;
    _load();
}

void BusinessDashboardView::_clearSearch()
{
    _search->clear();
    _q.clear();
    _page = 1;
    _load();
}

void BusinessDashboardView::_pollTick()
{
    // Runs while another tab is in front too; never over a load in flight.
    if (_range == dash::kToday && !_loads.loading())
        _load(true);
}

void BusinessDashboardView::_showSale(qint64 id) { showSaleDialog(this, _session, id); }

// Finishes a running chip change at once, so that the chips are not left between two colours when
// the view is shown again.
void BusinessDashboardView::hideEvent(QHideEvent*)
{
    if (_chipAnim->state() == QAbstractAnimation::Running) {
        _chipAnim->stop();
        _chipT = 1;
        _syncChips();
    }
}

bool BusinessDashboardView::chipsMoving() const { return _chipAnim->state() == QAbstractAnimation::Running; }

// The new and the old selection cross over: at _chipT 0.25 the new chip is at 0.25 and the one
// before it at 0.75. Chips built in the middle of an animation take their first level from here
// too, so a rebuild does not make them jump.
double BusinessDashboardView::chipLevel(const QString& key) const
{
    if (key == _range)
        return _chipT;
    if (key == _chipFrom)
        return 1 - _chipT;
    return 0;
}

void BusinessDashboardView::_syncChips()
{
    for (const QPointer<QAbstractButton>& b : std::as_const(_chips)) {
        if (!b)
            continue;
        // The cast holds because _chip is what fills _chips, and it adds nothing but Chip objects.
        // It also names them "chip_" plus the key, which the next line cuts back to the key, so
        // the prefix and the 5 must change together.
        auto* chip = static_cast<Chip*>(b.data());
        const QString key = chip->objectName().mid(5);  // after "chip_"
        chip->setLevel(chipLevel(key));
        if (key == dash::kCustom)
            chip->setLabel(dash::customChipLabel(_range, _from, _to));
    }
}

// Packs the width step and the compact flag into one number, so that a single comparison tells
// whether the page needs another layout. A view 950 wide in a window 1000 wide gives 2 * 2 + 0 =
// 4; one 650 wide in a window of 680 gives 0 * 2 + 1 = 1. The steps at 700, 900 and 1100 are those
// the page builders test, so a new breakpoint there has to be added here.
int BusinessDashboardView::_widthClass(double w) const
{
    const bool compact = window() && look::logical(window()->width()) < 700;
    return (w >= 1100 ? 3 : w >= 900 ? 2 : w >= 700 ? 1 : 0) * 2 + (compact ? 1 : 0);
}

void BusinessDashboardView::resizeEvent(QResizeEvent*)
{
    _progress->setGeometry(0, 0, width(), dpi(3));
    const double w = look::logical(width());
    // Within one class the layouts stretch by themselves; a full rebuild for each pixel of a drag
    // would be wasted. Without data there is only a loader or an error, which have no such steps.
    if (_data && _widthClass(w) != _builtClass)
        _rebuild();
}

void BusinessDashboardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Mgr::of(this).bg());
}

void BusinessDashboardView::_showBusy()
{
    // Without data the loader already fills the page, so the strip stays hidden.
    static_cast<ProgressStrip*>(_progress)->setRunning(_loads.loading() && _data);
    _syncChips();
    // The button exists only in the wide layout.
    if (_refresh)
        _refresh->setEnabled(!_loads.loading());
}

// Replaces the whole face with one made from the current state: the page if there is data, else
// the error, else the loader. An error is therefore shown only while there is no data.
void BusinessDashboardView::_rebuild()
{
    // Read before _scroll is cleared, so that the new page can open at the same place.
    const int scrollY = _scroll ? _scroll->verticalScrollBar()->value() : 0;
    // Taking the field out of the old page keeps it, with its typed text, from being destroyed
    // along with that page.
    _search->setParent(nullptr);  // kept across pages
    // The old face goes once the new one is built, so that its charts hand on
    // the frame they were drawing.
    QWidget* old = _face;
    _face = nullptr;
    _scroll = nullptr;
    _refresh = nullptr;
    _chips.clear();
    // Follows the submitted search, not the typed text, so the clear icon appears once a search
    // has been sent.
    _clear->setVisible(!_q.isEmpty());
    // A view that has no width yet is built as if it were 1024 wide; resizeEvent rebuilds it if
    // the real width falls into another class.
    const double w = look::logical(width() > 0 ? width() : 1024);
    if (!_data) {
        if (_error)
            _face = new MgrError(
                *_error, [this] { _load(); }, this);
        else
            _face = new MgrLoader(QString::fromUtf8("Loading business figures…"), this);
    } else {
        auto* pull = new RetailPullRefresh(this);
        QPointer<BusinessDashboardView> self(this);
        // Queued, so that the pull widget has returned from its signal before the load starts, as
        // a load ends by replacing that widget.
        connect(
            pull, &RetailPullRefresh::refreshRequested, this,
            [self] {
                if (self)
                    self->_load();
            },
            Qt::QueuedConnection);
        _scroll = pull;
        _scroll->setObjectName(QStringLiteral("dashboardScroll"));
        _scroll->setWidgetResizable(true);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->viewport()->setAutoFillBackground(false);
        _scroll->setWidget(_pageWidget(w));
        _scroll->widget()->setAutoFillBackground(false);
        _face = _scroll;
        _builtFor = w;
        _builtClass = _widthClass(w);
        // The scroll bar has no range until the new page has been laid out, and an earlier
        // setValue would be cut down to it. The timer waits for the next turn of the event loop
        // and is dropped if the scroll area goes first.
        QTimer::singleShot(0, _scroll, [s = QPointer<QScrollArea>(_scroll), scrollY] {
            if (s)
                s->verticalScrollBar()->setValue(scrollY);
        });
    }
    if (old) {
        old->hide();
        old->deleteLater();
    }
    layout()->addWidget(_face);
    _face->show();
    _showBusy();
}

// Builds the page for _data, which must be set. The callbacks hold a QPointer, so one that
// outlives the view does nothing.
QWidget* BusinessDashboardView::_pageWidget(double w)
{
    const Json& o = *_data;
    const double gap = w >= 700 ? 18 : 12;
    const double side = w >= 700 ? 20 : 12;
    const bool compact = window() && look::logical(window()->width()) < 700;
    QPointer<BusinessDashboardView> self(this);
    // The context is a local, but its last two pointers lead to members of the view, so what the
    // cards keep there survives a rebuild. The width is capped at 1500 to match the content's
    // maximum below.
    DashboardCardContext c{o,
                           std::min(w, 1500.0),
                           gap,
                           compact,
                           [self](qint64 id) {
                               if (self)
                                   self->_showSale(id);
                           },
                           &_hiddenSlices,
                           &_charts};
    using namespace dashcards;
    QList<QWidget*> blocks;
    blocks << _head(w) << _filter(w);
    blocks << grid(kpis(c), w >= 1100 ? 4 : 2, gap);
    blocks << grid(minis(c), w >= 900 ? 4 : 2, gap);
    blocks << split(w >= 1100, {trendCard(c), productPieCard(c)}, gap, {2, 1});
    blocks << split(w >= 1100, {orderTypesCard(c), methodsCard(c), hoursCard(c)}, gap);
    blocks << split(w >= 900, {billedByCard(c), takenByCard(c)}, gap);
    blocks << split(w >= 900, {topProductsCard(c), pendingCard(c)}, gap);
    blocks << expensesCard(c);
    DashboardBillsActions actions{[self](int page) {
                                      if (self)
                                          self->_goPage(page);
                                  },
                                  c.viewBill};
    blocks << dashboardBillsCard(o, _q, c.width, _search, actions);
    QWidget* content = vbox(blocks, gap, QMargins(0, 0, 0, 0));
    content->setMaximumWidth(dpi(1500));
    auto* outer = new QWidget;
    auto* row = new QHBoxLayout(outer);
    row->setContentsMargins(dpi(side), dpi(side), dpi(side), dpi(40));
    // The content has the only stretch factor, so it takes the width first; what is left beyond
    // its maximum goes to the two empty spacers and centres it.
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
    return outer;
}

QWidget* BusinessDashboardView::_head(double w)
{
    const Json& o = *_data;
    auto* head = new QWidget;
    auto* col = new QVBoxLayout(head);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(10));
    auto* titles = new QWidget(head);
    auto* tc = new QVBoxLayout(titles);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->setSpacing(dpi(2));
    tc->addWidget(mgr::label(
        QStringLiteral("Business Dashboard"), 26, 800, [](const Mgr& m) { return m.ink(); }, titles));
    auto* line = mgr::label(
        QString(), 13, 400, [](const Mgr& m) { return m.muted(); }, titles);
    line->setObjectName(QStringLiteral("dashboardPeriod"));
    line->setTextFormat(Qt::RichText);
    // The label is rich text, so the values from the reply are escaped; a name containing < or &
    // would otherwise be read as markup.
    line->setText(textOf(member(o, "business")).toHtmlEscaped() + QString::fromUtf8(" · <b>") +
                  textOf(member(member(o, "range"), "label")).toHtmlEscaped() + QStringLiteral("</b>"));
    tc->addWidget(line);
    // Goes by the range in the reply, not by _range, which changes as soon as a chip is clicked,
    // while the old figures are still on screen.
    const bool live = textOf(member(member(o, "range"), "preset")) == dash::kToday;
    LivePill* pill =
        live ? new LivePill(QStringLiteral("Live today · updated ") + textOf(member(o, "updated_at")), head) : nullptr;
    const double titleW = QFontMetricsF(look::font(26, 800)).horizontalAdvance(QStringLiteral("Business Dashboard"));
    // Twice the side margin that _pageWidget sets, 20 or 12. At w = 800 the head therefore has 760
    // for the title, a gap of 16 and the pill; if they do not fit, the pill goes on its own line.
    const double sideMargin = w >= 700 ? 40 : 24;
    if (pill && dp(w - sideMargin) < titleW + dp(16) + pill->width()) {
        col->addWidget(titles);
        col->addWidget(pill, 0, Qt::AlignLeft);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(dpi(16));
        row->addWidget(titles, 1);
        if (pill)
            row->addWidget(pill, 0, Qt::AlignVCenter);
        col->addLayout(row);
    }
    return head;
}

// Makes a chip without a parent and registers it for _syncChips; the caller has to place it. The
// custom chip opens the date picker first, while the others set their range directly.
QWidget* BusinessDashboardView::_chip(const QString& key, const QString& label, bool calendar)
{
    auto* chip = new Chip(label, chipLevel(key), calendar, nullptr);
    chip->setObjectName(QStringLiteral("chip_") + key);
    _chips << chip;
    QPointer<BusinessDashboardView> self(this);
    if (key == dash::kCustom)
        connect(chip, &QAbstractButton::clicked, this, [self] {
            if (self)
                self->_pickCustom();
        });
    else
        connect(chip, &QAbstractButton::clicked, this, [self, key] {
            if (self)
                self->_setRange(key);
        });
    return chip;
}

QWidget* BusinessDashboardView::_filter(double w)
{
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(dpi(6));
    QWidget* custom = _chip(dash::kCustom, dash::customChipLabel(_range, _from, _to), true);
    if (w >= 700) {
        auto* wrap = new Wrap(body);
        // The preset chips may wrap onto several lines, so the custom chip and the refresh button
        // are aligned to the top to stay level with the first one.
        for (const dash::Preset& p : dash::presets())
            wrap->add(_chip(QString::fromLatin1(p.key), QString::fromLatin1(p.label), false));
        row->addWidget(wrap, 1);
        row->addWidget(custom, 0, Qt::AlignTop);
        auto* refresh = new QToolButton(body);
        refresh->setObjectName(QStringLiteral("dashboardRefresh"));
        refresh->setToolTip(QStringLiteral("Refresh"));
        refresh->setAutoRaise(true);
        refresh->setIcon(icons::icon(QStringLiteral("refresh"), Mgr::of(this).muted(), 20));
        refresh->setFixedSize(dpi(36), dpi(36));
        // A page can be built while a load runs, so the button takes its state from _loads at
        // once.
        refresh->setEnabled(!_loads.loading());
        QPointer<BusinessDashboardView> self(this);
        connect(refresh, &QToolButton::clicked, this, [self] {
            if (self)
                self->_load();
        });
        _refresh = refresh;
        row->addWidget(refresh, 0, Qt::AlignTop);
    } else {
        // Narrow layout: one row of chips that scrolls sideways, with the custom chip last. No
        // refresh button is made, so _refresh stays null and pulling the page down takes its
        // place.
        auto* strip = new QWidget;
        auto* sl = new QHBoxLayout(strip);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->setSpacing(dpi(6));
        for (const dash::Preset& p : dash::presets())
            sl->addWidget(_chip(QString::fromLatin1(p.key), QString::fromLatin1(p.label), false));
        sl->addWidget(custom);
        auto* scroll = new QScrollArea(body);
        scroll->setObjectName(QStringLiteral("chipScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The scroll area does not resize its widget, so the strip keeps its full width and can be
        // scrolled; it is filled first so that its size hint counts all the chips.
        scroll->setWidget(strip);
        // With the vertical bar off, the area must be tall enough for the whole strip. Chips 36
        // high give 46, which leaves 10 for the horizontal bar.
        scroll->setFixedHeight(strip->sizeHint().height() + dpi(10));
        scroll->viewport()->setAutoFillBackground(false);
        strip->setAutoFillBackground(false);
        row->addWidget(scroll, 1);
    }
    return new MgrCard(body, QMarginsF(12, 12, 12, 12), false);
}
