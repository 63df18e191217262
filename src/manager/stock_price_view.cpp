/*
 * Shows the shop's products beside or above a form card, and carries out the loads and writes
 * behind them. Data comes in through `_load`, which fetches the reply, has it parsed on a worker
 * thread and hands the result to `_apply`; `_apply` swaps in the new list and emits `listChanged`,
 * which refreshes the list card and rebuilds the head. `_showState` picks between loader, error
 * and page from the loading flags, while `_arrange` builds the wide or narrow layout around the
 * same long-lived cards. Writes to a product go through `_run`, which reports failures and still
 * calls back, so that callers can undo their busy state.
 */
#include "manager/stock_price_view.h"

#include "core/background.h"
#include "core/colour.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_pull_refresh.h"
#include "manager/manager_api.h"
#include "manager/console_lock_out.h"
#include "manager/mgr_components.h"
#include "manager/mgr_confirm.h"
#include "manager/model/mgr_format.h"
#include "manager/model/stock_forms.h"
#include "manager/model/stock_settings.h"
#include "manager/product_edit_dialog.h"
#include "manager/stock_form_card.h"
#include "manager/stock_list.h"
#include "manager/stock_parts.h"
#include "platform/coro_callback.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <utility>

using colour::argb;
using look::dp;
using look::dpi;

namespace {

// A strip of one flat colour that fills its whole rectangle. The view fixes its height and shows
// it while `_loading` is set, so it also marks a reload that happens behind a list already on
// screen.
class Progress : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), argb(0xFF10B981));
    }
};

// A stat tile of the head: the card colour, rounded.
class Tile : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Mgr::of(this).card());
        p.drawRoundedRect(QRectF(rect()), dp(12), dp(12));
    }
};

}  // namespace

// Builds the parts that outlive every arrangement: the page, the progress strip, the head and the
// two cards. They are only placed later, by `_arrange`, once a width is known or the first data
// arrives. Until then the page stays hidden and `_showState` decides what is seen.
StockPriceView::StockPriceView(ManagerApi::Session session, QWidget* parent)
    : QWidget(parent), _root(new QVBoxLayout(this)), _spin(new QVariantAnimation(this)),
      _flashAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("StockPriceView"));
    _session = std::move(session);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);

    _page = new QWidget(this);
    _progress = new Progress(_page);
    _progress->setFixedHeight(dpi(3));
    // Made without a parent, because `_arrange` places it later; the destructor deletes it if that
    // never happened.
    _hero = new QWidget;
    _formCard = new StockFormCard(this);
    _listCard = new StockListCard(this);
    _root->addWidget(_page);
    _page->hide();

    _spin->setDuration(1000);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    // Loops without end, one turn a second, until `_togglePos` stops it when no row is waiting.
    // Each step repaints the table through `setSpinPhase`, so leaving it running would cost work
    // for nothing.
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _listCard->table()->setSpinPhase(v.toDouble()); });
    _flashAnim->setDuration(400);
    connect(_flashAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _listCard->table()->setFlash(_flashId, v.toDouble()); });
    connect(_listCard, &StockListCard::pulled, this, [this] { _load(); });
    // The view listens to its own signal, so any code that changes a product only has to emit
    // `listChanged` to bring both the rows and the counts in the head up to date.
    connect(this, &StockPriceView::listChanged, this, [this] {
        _listCard->refresh();
        _buildHero();
    });

    // Two empty combo rows come with the card; then the remembered view and the first load.
    _restore();
    _showState();
    // Deferred to the event loop so that construction is finished before the load begins. `_load`
    // is virtual and must not run from inside the constructor.
    QTimer::singleShot(0, this, [this] { _load(); });
}

StockPriceView::~StockPriceView()
{
    // Before the first arrangement the parts have no parent yet.
    for (QWidget* w : {static_cast<QWidget*>(_formCard), static_cast<QWidget*>(_listCard), _hero})
        if (!w->parent())
            delete w;  // before the first arrangement
}

// Brings back the form mode, filter and search text kept in the settings. An empty stored filter
// becomes "all", so `_listFilter` always holds a key after this.
void StockPriceView::_restore()
{
    _formCard->restoreMode(StockSettings::tab());
    const QString filter = StockSettings::filter();
    _listFilter = filter.isEmpty() ? QStringLiteral("all") : filter;
    // Keeps the search field from emitting while the stored text is put in; its listeners would
    // otherwise react to a change nobody typed, before any product is loaded.
    const QSignalBlocker block(_listCard->search());
    _listCard->search()->setText(StockSettings::search());
}

// Combines the text now in the search field with the current filter key. Nothing is cached here,
// so a change to either counts at the next call.
std::vector<int> StockPriceView::_visible() const { return _list.visible(searchText(), _listFilter); }

QString StockPriceView::searchText() const { return _listCard->search()->text(); }

// Unlike `_restore`, this leaves the field's signals on, so the change is handled as if it had
// been typed.
void StockPriceView::setSearchText(const QString& text) { _listCard->search()->setText(text); }

// Stores the key before refreshing, so the next start opens with the same filter through
// `_restore`.
void StockPriceView::setFilter(const QString& key)
{
    _listFilter = key;
    StockSettings::setFilter(key);
    _listCard->refresh();
}

void StockPriceView::clearSearchAndFilter()
{
    _listFilter = QStringLiteral("all");
    StockSettings::setFilter(_listFilter);
    _listCard->search()->clear();  // remembers the empty text and refreshes
    // Needed even after the clear above: with the search already empty, clearing changes no text,
    // and the new filter would not reach the list.
    _listCard->refresh();
}

namespace {
using ReadCatalog = std::shared_ptr<std::pair<std::optional<stock::LoadedCatalog>, QString>>;

// Read and indexed on a worker; the list on screen stays usable meanwhile.
// (Shared, so that taking it from the future copies nothing.)
QCoro::Task<ReadCatalog> readCatalog(Json reply)
{
    // The lambda is mutable so that the captured reply can be moved on into the parser instead of
    // being copied. The result is a pair: a catalogue, or an empty first half with the error text
    // in the second.
    auto reading = QtConcurrent::run(background::worker(), [reply = std::move(reply)]() mutable {
        auto out = std::make_shared<std::pair<std::optional<stock::LoadedCatalog>, QString>>();
        out->first = stock::loadCatalog(std::move(reply), &out->second);
        return out;
    });
    co_return co_await reading;
}
}  // namespace

// Starts a load and makes it the newest one. The number taken here is compared with `_loadGen`
// after each wait: if load 1 is still out when load 2 starts, `_loadGen` is 2, so whatever load 1
// brings back, a reply or an error, is dropped. Calling this again at any time is therefore fine;
// the last call wins.
QCoro::Task<> StockPriceView::_load()
{
    const quint64 gen = ++_loadGen;
    _loading = true;
    // Clearing the old error before `_showState` is what turns a retry from the error panel back
    // into the loader.
    _loadError.reset();
    _showState();
    auto failed = [this, gen](const ManagerApiException& e) { _loadFailed(gen, e); };
    return corocallback::whileAlive(
        this, ManagerApi::products(_session),
        [this, gen, failed](Json reply) {
            if (gen != _loadGen)
                return corocallback::done();  // a newer load owns the list
            return corocallback::whileAlive(
                this, readCatalog(std::move(reply)),
                [this, gen](ReadCatalog loaded) {
                    // Checked a second time because another load may have started while the worker
                    // was parsing.
                    if (gen != _loadGen)
                        return;
                    // A reply that arrived but could not be read ends in the same place as a
                    // failed request.
                    if (!loaded->first)
                        _loadFailed(gen, ManagerApiException(loaded->second));
                    else
                        _apply(std::move(*loaded->first));
                },
                failed);
        },
        failed);
}

// Ends a load that failed, unless a newer one has taken over. A `rejected` failure goes to the
// lock-out with its message and never becomes a load error; any other is kept in `_loadError` for
// `_showState`.
void StockPriceView::_loadFailed(quint64 gen, const ManagerApiException& e)
{
    if (gen != _loadGen)
        return;
    if (e.rejected) {
        consolelock::lockOut(this, e.message);
        return;
    }
    _loading = false;
    _loadError = e.message;
    _showState();
}

// Puts a parsed catalogue in place. The fields are all set before any signal goes out, because the
// listeners read them: the head, for one, takes its counts from `_list` and its combo tile from
// `_restaurantMode`.
void StockPriceView::_apply(stock::LoadedCatalog loaded)
{
    // The list it replaces is freed on the background thread: tens of thousands of maps.
    background::release(std::exchange(_list, std::move(loaded.list)));
    ManagerCatalog& c = loaded.catalog;
    _skuCodes = std::move(c.skuCodes);
    _rawMaterials = std::move(c.rawMaterials);
    _restaurantMode = c.restaurantMode;
    _ownerId = c.ownerId;
    _barcodeSupported = c.barcodeSupported;
    _barcodeLast = c.barcodeLast;
    _barcodeNext = c.barcodeNext;
    _loading = false;
    _hasData = true;
    _listCard->table()->invalidate();
    _formCard->catalogueApplied(StockSettings::lastSku(_ownerId));
    _showState();
    // True only when the data comes before the first resize event; otherwise `resizeEvent` has
    // already arranged the page.
    if (!_arranged)
        _arrange();
    Q_EMIT catalogueApplied();
    Q_EMIT listChanged();
}

// Works out from the flags which of loader, error or page is shown, and can be called at any time.
// Once data has been applied the page stays: a later load shows just the progress strip, and a
// later failure leaves the old list in view instead of the error panel.
void StockPriceView::_showState()
{
    const bool loader = _loading && !_hasData && !_loadError;
    const bool error = _loadError && !_hasData;
    if (loader && !_loader) {
        _loader = new MgrLoader(QString::fromUtf8("Loading products\u2026"), this);
        _root->addWidget(_loader);
    }
    if (_loader && !loader) {
        _loader->hide();
        _loader->deleteLater();
        _loader = nullptr;
    }
    // The error panel is rebuilt on every call so that it carries the current message. It goes
    // through `deleteLater` because its own retry callback may be what led here, by way of
    // `_load`, and it must survive until that call returns.
    if (_error) {
        _error->hide();
        _error->deleteLater();
        _error = nullptr;
    }
    if (error) {
        _error = new MgrError(
            *_loadError, [this] { _load(); }, this);
        _root->addWidget(_error);
    }
    _page->setVisible(!loader && !error);
    _progress->setVisible(_loading);
}

void StockPriceView::resizeEvent(QResizeEvent*)
{
    // Measured in design pixels, so 1023 is narrow and 1024 is wide. Resizing within one side
    // keeps the layout; crossing the limit, or the very first resize, rebuilds it.
    const bool wide = look::logical(width()) >= kWideFrom;
    if (wide != _wide || !_arranged) {
        _wide = wide;
        _arrange();
    }
}

void StockPriceView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Mgr::of(this).bg());
}

// Rebuilds the layout for the current `_wide` and width. The head and both cards are moved over,
// keeping their contents and state, while the frames around them are made anew and the old ones go
// with the old `_body`.
void StockPriceView::_arrange()
{
    _arranged = true;
    const double w = look::logical(width());
    // Fixed by the width at this moment: 700 gives a margin of 20, 699 gives 12.
    const int margin = dpi(w >= 700 ? 20 : 12);

    _buildHero();

    // Take the cards out of the old arrangement before it goes.
    _formCard->setParent(this);
    // Children still inside the old body would be deleted with it. Changing the parent also hides
    // a widget, which is why the head and the cards are shown again explicitly.
    _listCard->setParent(this);
    _hero->setParent(this);
    QWidget* hero = _hero;
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    hero->show();
    // A widget takes a new layout only when it has none, so the old one goes first. Deleting a
    // layout leaves its widgets alone, and `_progress` stays a child of the page.
    delete _page->layout();
    auto* pageCol = new QVBoxLayout(_page);
    pageCol->setContentsMargins(0, 0, 0, 0);
    pageCol->setSpacing(0);
    pageCol->addWidget(_progress);

    auto* formCard = new MgrCard(_formCard, QMarginsF(18, 18, 18, 18), false);
    auto* listCard = new MgrCard(_listCard, QMarginsF(18, 18, 18, 18), false);
    _listCard->setWide(_wide);
    // Wide: the head on top, then the form in a scroll area of its own beside the list, which
    // takes the remaining width. Narrow: everything in one column that scrolls as a whole and
    // reloads when pulled.
    if (_wide) {
        _body = new QWidget(_page);
        auto* col = new QVBoxLayout(_body);
        col->setContentsMargins(margin, margin, margin, margin);
        col->setSpacing(dpi(20));
        col->addWidget(hero);
        auto* row = new QHBoxLayout;
        row->setSpacing(dpi(20));
        auto* formScroll = new QScrollArea(_body);
        formScroll->setWidgetResizable(true);
        formScroll->setFrameShape(QFrame::NoFrame);
        formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        formScroll->viewport()->setAutoFillBackground(false);
        auto* holder = new QWidget;
        auto* hc = new QVBoxLayout(holder);
        hc->setContentsMargins(0, 0, 0, 0);
        hc->addWidget(formCard);
        hc->addStretch(1);
        formScroll->setWidget(holder);
        // Has to follow `setWidget`, which turns the background fill on; with it left on, the
        // holder would cover the page colour painted by `paintEvent`. The narrow branch does the
        // same for its inner widget.
        holder->setAutoFillBackground(false);
        // A width of 1299 gives the form 360, and 1300 gives it 400.
        formScroll->setFixedWidth(dpi(w < 1300 ? 360 : 400));
        row->addWidget(formScroll);
        row->addWidget(listCard, 1);
        col->addLayout(row, 1);
    } else {
        auto* scroll = new RetailPullRefresh(_page);
        scroll->setWidgetResizable(true);
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(margin, margin, margin, dpi(40));
        col->setSpacing(dpi(14));
        col->addWidget(hero);
        col->addWidget(formCard);
        col->addWidget(listCard);
        scroll->setWidget(inner);
        inner->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        // Queued, so the reload starts after the pull widget has finished handling its own signal.
        connect(
            scroll, &RetailPullRefresh::refreshRequested, this, [this] { _load(); }, Qt::QueuedConnection);
        _body = scroll;
    }
    pageCol->addWidget(_body, 1);
    _formCard->show();
    _listCard->show();
    _progress->setVisible(_loading);
}

// Fills the head from the current list and mode. It runs for every `listChanged` and every
// arrangement, so it empties the kept `_hero` widget and starts again instead of updating labels
// one by one.
void StockPriceView::_buildHero()
{
    QWidget* hero = _hero;
    if (QLayout* old = hero->layout()) {
        stockui::clearLayout(old);
        delete old;
    }
    auto* hl = new QBoxLayout(_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, hero);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(dpi(14));
    auto* titles = new QWidget(hero);
    auto* tc = new QVBoxLayout(titles);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->setSpacing(dpi(4));
    tc->addWidget(mgr::label(
        QStringLiteral("Stock & Price Management"), 22, 800, [](const Mgr& m) { return m.ink(); }, titles));
    auto* sub = mgr::label(
        QStringLiteral("Add stock, create products") +
            (_restaurantMode ? QStringLiteral(", build combos") : QString()) +
            QStringLiteral(" and control what shows in the POS."),
        13, 500, [](const Mgr& m) { return m.muted(); }, titles);
    sub->setWordWrap(true);
    tc->addWidget(sub);
    if (_restaurantMode) {
        stockui::ActLook bulk{
            QString::fromUtf8("\U0001F354 Bulk Add-ons"), argb(Mgr::of(this).dark ? 0xFFA78BFA : 0xFF7C3AED), {}, {}};
        // The fill is the text colour at 12 % opacity, so both follow the light or dark choice
        // made above.
        bulk.bg = bulk.fg;
        bulk.bg.setAlphaF(0.12f);
        auto* open = new stockui::ActButton(
            bulk, [this] { _openPage(); }, titles);
        open->setObjectName(QStringLiteral("bulkAddons"));
        tc->addWidget(open, 0, Qt::AlignLeft);
    }
    hl->addWidget(titles, 1);
    auto* tiles = new QWidget(hero);
    auto* tl = new QHBoxLayout(tiles);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(dpi(10));
    const auto counts = _list.counts();
    const Mgr m = Mgr::of(this);
    // Adds one tile with a number over its caption. The shade is chosen once, here, from the
    // current theme and then held by the label's colour function.
    auto tile = [&](int n, const QString& caption, quint32 light, quint32 dark) {
        auto* t = new Tile(tiles);
        auto* c = new QVBoxLayout(t);
        c->setContentsMargins(dpi(14), dpi(10), dpi(14), dpi(10));
        c->setSpacing(0);
        const QColor ink = argb(m.dark ? dark : light);
        auto* num = mgr::label(
            num0(double(n)), 20, 800, [ink](const Mgr&) { return ink; }, t);
        c->addWidget(num);
        c->addWidget(mgr::label(
            caption.toUpper(), 10, 800, [](const Mgr& mm) { return mm.muted(); }, t, 0.6));
        tl->addWidget(t);
    };
    tile(counts.all, QStringLiteral("Products"), 0xFF1D4ED8, 0xFF93B4FF);
    tile(counts.low, QStringLiteral("Low stock"), 0xFFB91C1C, 0xFFFCA5A5);
    if (_restaurantMode)
        tile(counts.combos, QStringLiteral("Combos"), 0xFFB45309, 0xFFFCD34D);
    tile(counts.hidden, QStringLiteral("Hidden"), 0xFF64748B, 0xFF94A3B8);
    hl->addWidget(tiles, 0, _wide ? Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter) : Qt::Alignment(Qt::AlignLeft));
    titles->show();  // at once, not at the next turn of the event loop
    tiles->show();
}

// Runs one write and reports how it went. `done` gets the reply on success and an empty value on
// failure, after the user has been told by a toast or the lock-out. Callers thus need no message
// of their own for a failure, but must clear their busy marks in both cases.
QCoro::Task<> StockPriceView::_run(QObject* context, std::function<QCoro::Task<Json>()> call, Done done)
{
    return corocallback::whileAlive(
        context, call(), [done](Json reply) { done(std::move(reply)); },
        [this, done](const ManagerApiException& e) {
            if (e.rejected)
                consolelock::lockOut(this, e.message);
            else
                mgrToast(this, e.message, true);
            done(std::nullopt);
        });
}

// Highlights the row of this product: the strength climbs from 0 to 1 in 400 ms and stays full
// until 2000 ms after the start.
void StockPriceView::_flash(qint64 id)
{
    _flashId = id;
    _flashAnim->stop();
    _flashAnim->setStartValue(0.0);
    _flashAnim->setEndValue(1.0);
    _flashAnim->start();
    QPointer<StockPriceView> self(this);
    QTimer::singleShot(2000, this, [this, id] {
        // If another product was flashed in the meantime, the highlight belongs to that one and
        // this timer leaves it alone.
        if (_flashId != id)
            return;
        _flashAnim->stop();
        _flashAnim->setStartValue(1.0);
        _flashAnim->setEndValue(0.0);
        _flashAnim->start();
        _flashId.reset();
        connect(
            _flashAnim, &QVariantAnimation::finished, this,
            [this] { _listCard->table()->setFlash(_flashId, _flashId ? 1 : 0); }, Qt::SingleShotConnection);
    });
}

// Flips whether a product is shown as live, with a spinner on its row until the reply comes.
// `_toggling` holds the products still waiting, so a second tap on the same row does nothing while
// other rows can be flipped alongside.
QCoro::Task<> StockPriceView::_togglePos(qint64 id)
{
    if (_toggling.contains(id))
        co_return;
    _toggling.insert(id);
    _spin->start();
    _listCard->table()->update();
    Json flip = Json::object();
    flip["product_id"] = id;
    const ManagerProduct* shown = _list.byId(id);
    // Sends the state the row shows now along with the request; a product no longer in the list
    // counts as not live.
    flip["from_live"] = shown && stock::isLive(*shown);
    // The entry for this product is removed only on success, so a retry after a failure takes its
    // id from the same entry.
    const QString clientId = _toggleAttempts[id].idFor(flip);
    // A named call: GCC 12 destroys a temporary inside a co_await expression twice.
    std::function<QCoro::Task<Json>()> call = [session = _session, id, clientId]() {
        return ManagerApi::togglePos(session, id, clientId);
    };
    QCoro::Task<> toggling = _run(this, std::move(call), [this, id](std::optional<Json> reply) {
        _toggling.remove(id);
        // With products 5 and 9 both waiting, the reply for 5 leaves 9 in the set and the spinner
        // turning; the reply for 9 stops it.
        if (_toggling.isEmpty())
            _spin->stop();
        if (reply) {
            _toggleAttempts.remove(id);
            const Json& active = json::member(*reply, "is_active");
            if (active.is_boolean()) {
                // Looked up again and not kept from before the call, as a load may have replaced
                // the list while the reply was on its way.
                if (ManagerProduct* p = _list.byId(id))
                    (*p)["is_active"] = active.get<bool>();
            } else {
                _load();  // the reply does not say which way it went
            }
            mgrToast(this, json::textOr(json::member(*reply, "message")));
        }
        // Done after a failure too, so that the row drops its spinner and shows its unchanged
        // state.
        _listCard->table()->invalidate();
        Q_EMIT listChanged();
    });
    co_await std::move(toggling);
}

// Opens the edit dialog for a plain product; an unknown id or a combo ends here without a word. A
// dialog closed without saving changes nothing.
QCoro::Task<> StockPriceView::_edit(qint64 id)
{
    const ManagerProduct* p = _byId(id);
    if (!p || stock::isCombo(*p))
        co_return;
    // A copy, because a load that finishes while the dialog is open replaces the list and would
    // leave `p` pointing at freed data.
    ManagerProduct row = *p;
    QCoro::Task<> editing = corocallback::whileAlive(
        this, openEditDialog(this, _session, std::move(row), _restaurantMode),
        [this, id](std::optional<ManagerProduct> saved) {
            if (!saved)
                return;
            // The row shows what was saved as the toast says so; the whole list
            // reloads behind it.
            const int index = _list.takeSaved(id, *saved);
            // A negative index means there is no row to redraw; the toast and the reload still
            // follow.
            if (index >= 0) {
                _listCard->table()->invalidateProduct(index);
                Q_EMIT listChanged();
            }
            mgrToast(this, QLatin1Char('"') + stock::textOf(*saved, "name") + QStringLiteral("\" updated."));
            _flash(stock::idOf(*saved));
            _load();
        });
    co_await std::move(editing);
}

// Asks first, then removes through `_run`. The later steps carry just the id, never the product
// pointer, since the list may be replaced while the question is open.
QCoro::Task<> StockPriceView::_removeCombo(qint64 id)
{
    const ManagerProduct* p = _byId(id);
    if (!p)
        co_return;
    QString title = QStringLiteral("Remove combo?");
    QString question = QStringLiteral("Remove the combo ") + stock::textOf(*p, "name") +
        QStringLiteral("? If it was ever sold it is only hidden from the POS.");
    QString yes = QStringLiteral("Remove");
    QString name = QStringLiteral("RemoveComboAlert");
    QCoro::Task<> removing = corocallback::whileAlive(
        this, mgrConfirm(this, std::move(title), std::move(question), std::move(yes), true, std::move(name)),
        [this, id](bool confirmed) {
            if (!confirmed)
                return corocallback::done();
            Json removal = Json::object();
            removal["combo_id"] = id;
            // As with toggling, the entry stays after a failure and is dropped only once the
            // removal went through.
            const QString clientId = _removeAttempts[id].idFor(removal);
            std::function<QCoro::Task<Json>()> call = [session = _session, id, clientId]() {
                return ManagerApi::removeCombo(session, id, clientId);
            };
            return _run(this, std::move(call), [this, id](std::optional<Json> reply) {
                if (!reply)
                    return;
                _removeAttempts.remove(id);
                mgrToast(this, json::textOr(json::member(*reply, "message")));
                // The form may hold this very combo for editing; it is emptied so that nobody goes
                // on editing one that was just removed. A form busy with another combo is left as
                // it is.
                if (_formCard->editingComboId() == id)
                    _formCard->_resetCombo();
                _load();
            });
        });
    co_await std::move(removing);
}

// Hands the product to the form card at once, with no request to the server; an id that is not
// found is ignored.
void StockPriceView::_editCombo(qint64 id)
{
    if (const ManagerProduct* p = _byId(id))
        _formCard->_editCombo(*p);
}
