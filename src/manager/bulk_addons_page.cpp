/*
 * Lets a user set add-on prices per size and give them to many products in one request. The page
 * keeps its state in the model _m: handlers write there and then rebuild the part that shows it,
 * except that typing in the price table only updates the footer. _load fetches the data, hands it
 * to the model, redraws chips, table and products, and switches between loader, error and content.
 * _apply asks for confirmation, sends the model's request and passes the reply to _applied, which
 * loads again after a success. _busy marks the time in between.
 */
#include "manager/bulk_addons_page.h"

#include "core/colour.h"
#include "look/flow_layout.h"
#include "look/metrics.h"
#include "look/text_field.h"
#include "manager/manager_api.h"
#include "manager/console_lock_out.h"
#include "manager/mgr_components.h"
#include "manager/mgr_confirm.h"
#include "manager/stock_parts.h"
#include "manager/unit_picker.h"
#include "platform/coro_callback.h"

#include <QCheckBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

using colour::argb;
using colour::withOpacity;
using look::dp;
using look::dpi;
using namespace stockui;

namespace {

constexpr quint32 kBulkAddonsPageViolet = 0xFF7C3AED;

QToolButton* outlined(const QString& label, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(label);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral(
        "QToolButton{border:1px solid #C4B5FD; border-radius:8px; padding:5px 10px; color:#7C3AED; font-weight:700}"));
    return b;
}

// A card with a bold title, a grey explanation and its content.
QWidget* bulkCard(QWidget* title, const QString& explanation, QWidget* content, QWidget* parent)
{
    // title and content may arrive without a parent. Adding them to this layout makes inner their
    // parent, so they live and die with the card.
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(8));
    col->addWidget(title);
    auto* ex = mgr::label(
        explanation, 12.5, 500, [](const Mgr& m) { return m.muted(); }, inner);
    ex->setWordWrap(true);
    col->addWidget(ex);
    col->addWidget(content);
    auto* c = new MgrCard(inner, QMarginsF(18, 18, 18, 18), false, parent);
    return c;
}

// One product line: a tap anywhere selects or unselects it.
class ProductLine : public QWidget {
public:
    ProductLine(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Plain labels ignore mouse events, so a release on the line's text arrives here. The tick box
    // consumes a click on itself, so the product is not toggled twice.
    void mouseReleaseEvent(QMouseEvent*) override { _onTap(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(Mgr::of(this).line(), 1));
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

// Builds the fixed frame of the page once. Later calls only refill _state, _sizes, _table,
// _productHead and _products. Pieces made here without a parent get one when they are put into a
// card or a scroll area.
BulkAddonsPage::BulkAddonsPage(ManagerApi::Session session, QWidget* parent)
    : QWidget(parent), _session(std::move(session))
{
    setObjectName(QStringLiteral("BulkAddonsPage"));
    const Mgr m = Mgr::of(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(16));
    // Holds the loader or the error. _showState shows either this or _content, never both.
    _state = new QWidget(body);
    _stateLayout = new QVBoxLayout(_state);
    _stateLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_state);

    _content = new QWidget(body);
    auto* cc = new QVBoxLayout(_content);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(dpi(16));
    // 1. Sizes.
    _sizes = new QWidget;
    // Not kept in a member: _buildSizes gets it back through _sizes->layout() and casts it, so its
    // type must stay FlowLayout.
    new FlowLayout(_sizes, dpi(8), dpi(8));
    cc->addWidget(bulkCard(
        mgr::label(QStringLiteral("1. Which sizes do you want to price?"), 15, 800,
                   [](const Mgr& mm) { return mm.ink(); }),
        QStringLiteral(
            "Each ticked size gets its own price column below. \"Regular\" is used for products sold without a size."),
        _sizes, _content));
    // 2. Add-ons.
    auto* addons = new QWidget;
    auto* ac = new QVBoxLayout(addons);
    ac->setContentsMargins(0, 0, 0, 0);
    ac->setSpacing(dpi(10));
    // Many ticked sizes can make the table wider than the card, so it scrolls sideways on its own.
    // Its height follows the rows through AdjustToContents, hence no vertical bar.
    auto* tableScroll = new QScrollArea(addons);
    tableScroll->setWidgetResizable(true);
    tableScroll->setFrameShape(QFrame::NoFrame);
    tableScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableScroll->viewport()->setAutoFillBackground(false);
    _table = new QWidget;
    _table->setAutoFillBackground(false);
    _tableLayout = new QVBoxLayout(_table);
    _tableLayout->setContentsMargins(0, 0, 0, 0);
    _tableLayout->setSpacing(dpi(8));
    tableScroll->setWidget(_table);
    tableScroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    ac->addWidget(tableScroll);
    auto* addRowBtn = outlined(QStringLiteral("+ Add another add-on"), addons);
    connect(addRowBtn, &QToolButton::clicked, this, [this] { addRow(); });
    ac->addWidget(addRowBtn, 0, Qt::AlignLeft);
    cc->addWidget(bulkCard(mgr::label(QStringLiteral("2. Add-ons and their price per size"), 15, 800,
                                      [](const Mgr& mm) { return mm.ink(); }),
                           QStringLiteral("Pick an existing item or type a new name (it is created as a raw material). "
                                          "Leave a size blank to skip it. "
                                          "\"Same for all\" fills every size with one price."),
                           addons, _content));
    // 3. Products.
    auto* picker = new QWidget;
    auto* pc = new QVBoxLayout(picker);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->setSpacing(dpi(10));
    _pickRow = new QWidget(picker);
    InputStyle ss;
    ss.text = true;
    ss.hint = QString::fromUtf8("Search name or SKU\u2026");
    _search = input(ss, _pickRow);
    _search->setObjectName(QStringLiteral("bulkSearch"));
    // The list is rebuilt at each keystroke. The search field lies outside the rebuilt part, so it
    // keeps its focus and cursor.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        _m.search = t;
        _buildProducts();
    });
    InputStyle ps = ss;
    ps.hint = QStringLiteral("Paste SKUs: PZ01, PZ02, PZ03");
    _paste = input(ps, _pickRow);
    _paste->setObjectName(QStringLiteral("bulkPaste"));
    auto* selectBtn = outlined(QStringLiteral("Select SKUs"), _pickRow);
    connect(selectBtn, &QToolButton::clicked, this, [this] { selectSkus(); });
    // The direction is not fixed: resizeEvent casts this layout to QBoxLayout and turns it when
    // the width crosses kWideFrom.
    auto* pickLayout = new QBoxLayout(QBoxLayout::LeftToRight, _pickRow);
    pickLayout->setContentsMargins(0, 0, 0, 0);
    pickLayout->setSpacing(dpi(10));
    pickLayout->addWidget(_search, 1);
    // Keeps the paste field and its button side by side when the row around them turns vertical.
    auto* pasteBox = new QWidget(_pickRow);
    auto* pl = new QHBoxLayout(pasteBox);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(_paste, 1);
    pl->addWidget(selectBtn);
    pickLayout->addWidget(pasteBox, 1);
    pc->addWidget(_pickRow);
    auto* options = new QWidget(picker);
    auto* of = new FlowLayout(options, dpi(8), dpi(6));
    auto* only = new QCheckBox(QStringLiteral("Only products sold in all ticked sizes"), options);
    only->setObjectName(QStringLiteral("onlyAllSizes"));
    _onlyAll = only;
    // The filter decides which products _visible lists, so only the product part is redrawn.
    connect(only, &QCheckBox::toggled, this, [this](bool on) {
        _m.onlyAllSizes = on;
        _buildProducts();
    });
    of->addWidget(only);
    auto* allShown = outlined(QStringLiteral("Select all shown"), options);
    connect(allShown, &QToolButton::clicked, this, [this] {
        _m._selectVisible(true);
        _buildProducts();
    });
    auto* clearShown = outlined(QStringLiteral("Clear shown"), options);
    connect(clearShown, &QToolButton::clicked, this, [this] {
        _m._selectVisible(false);
        _buildProducts();
    });
    auto* clearAll = outlined(QStringLiteral("Clear all"), options);
    connect(clearAll, &QToolButton::clicked, this, [this] {
        _m.clearAll();
        _buildProducts();
    });
    of->addWidget(allShown);
    of->addWidget(clearShown);
    of->addWidget(clearAll);
    pc->addWidget(options);
    // Sits above the scroll area and not in it, so the column titles stay in view while the
    // products scroll.
    _productHead = new QWidget(picker);
    pc->addWidget(_productHead);
    auto* productScroll = new QScrollArea(picker);
    productScroll->setWidgetResizable(true);
    productScroll->setFrameShape(QFrame::NoFrame);
    productScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    productScroll->setMaximumHeight(dpi(460));
    productScroll->viewport()->setAutoFillBackground(false);
    _products = new QWidget;
    _products->setAutoFillBackground(false);
    _productsLayout = new QVBoxLayout(_products);
    _productsLayout->setContentsMargins(0, 0, 0, 0);
    _productsLayout->setSpacing(0);
    productScroll->setWidget(_products);
    pc->addWidget(productScroll);
    auto* title3 = new QWidget;
    auto* t3 = new QHBoxLayout(title3);
    t3->setContentsMargins(0, 0, 0, 0);
    t3->setSpacing(0);
    t3->addWidget(mgr::label(
        QStringLiteral("3. Apply to these products"), 15, 800, [](const Mgr& mm) { return mm.ink(); }, title3));
    // A label of its own, so that _refreshFooter can replace the count without touching the title
    // beside it.
    _selectedCount = plainText(QString(), 15, 800, argb(kBulkAddonsPageViolet), title3);
    t3->addWidget(_selectedCount);
    t3->addStretch(1);
    cc->addWidget(bulkCard(
        title3,
        QStringLiteral(
            "Search by name or SKU, or paste a list of SKUs. Sizes a product is not sold in are shown in red and "
            "skipped for that product."),
        picker, _content));
    // Footer.
    auto* foot = new QWidget(_content);
    auto* fl = new QHBoxLayout(foot);
    fl->setContentsMargins(0, 0, 0, 0);
    auto* note =
        plainText(QStringLiteral("Existing add-ons and recipes stay. A matching add-on only gets its price updated."),
                  12, 500, m.muted(), foot);
    note->setWordWrap(true);
    fl->addWidget(note, 1);
    // Starts without text; _refreshFooter supplies the label, the enabled state and the busy look.
    _applyBtn = new MgrButton(
        QString(), QString(), [this] { _apply(); }, false,
        LinearGradient::horizontal({argb(kBulkAddonsPageViolet), argb(0xFF8B5CF6)}), foot);
    _applyBtn->setObjectName(QStringLiteral("bulkApply"));
    _applyBtn->setFixedHeight(dpi(44));
    fl->addWidget(_applyBtn);
    cc->addWidget(foot);
    col->addWidget(_content);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new MgrSubPage(
        QStringLiteral("Bulk Add-ons"),
        QStringLiteral("Set add-ons once with a price per size, then apply them to many products together."), body,
        this));
    // Must come after _selectedCount and _applyBtn are made, because refresh ends in
    // _refreshFooter, which writes to both.
    refresh();
    _showState();
    // The returned task is not kept: a QCoro task starts at once and runs on without its handle.
    _load();
}

// Acts only when the width crosses kWideFrom, so dragging the window edge does not rebuild the
// list at each step. A narrow page stacks the search above the paste box and leaves out the
// ADD-ONS NOW column, hence the rebuild.
void BulkAddonsPage::resizeEvent(QResizeEvent*)
{
    const bool wide = look::logical(width()) >= kWideFrom;
    if (wide == _wide)
        return;
    _wide = wide;
    static_cast<QBoxLayout*>(_pickRow->layout())
        ->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _buildProducts();
}

// Loader and error show only while no product is held, so a reload with products at hand keeps the
// content in view. Loading goes before an error. A load that succeeds but brings no products shows
// the content, where the list says that nothing matches.
void BulkAddonsPage::_showState()
{
    stockui::clearLayout(_stateLayout);
    const bool loader = _loading && _m.products.empty();
    const bool error = !loader && _error && _m.products.empty();
    if (loader) {
        auto* l = new MgrLoader(QString::fromUtf8("Loading products\u2026"), _state);
        l->setFixedHeight(dpi(300));
        _stateLayout->addWidget(l);
    } else if (error) {
        auto* e = new MgrError(
            *_error, [this] { _load(); }, _state);
        e->setFixedHeight(dpi(300));
        _stateLayout->addWidget(e);
    }
    _state->setVisible(loader || error);
    _content->setVisible(!loader && !error);
}

// Serves the first load, the retry in the error view and the reload after an apply. It is no
// coroutine itself but hands on the task. _error is cleared at the start, since an old message
// would otherwise come back after a good reply without products.
QCoro::Task<> BulkAddonsPage::_load()
{
    _loading = true;
    _error.reset();
    _showState();
    return corocallback::whileAlive(
        this, ManagerApi::_get(_session, QStringLiteral("/bulk-addons")),
        [this](Json reply) {
            QString problem;
            // A reply the model cannot take is wrapped as an exception, so it ends in the same
            // handler as a failed call.
            if (!_m.apply(reply, &problem)) {
                _loadFailed(ManagerApiException(problem));
                return;
            }
            // Must be reset before _showState, which would otherwise go on showing the loader when
            // the product list is empty.
            _loading = false;
            refresh();
            _showState();
        },
        &BulkAddonsPage::_loadFailed);
}

// A rejected call goes to the lock-out and leaves the page's state as it was. Other failures are
// kept in _error, whose text shows only while no product is held.
void BulkAddonsPage::_loadFailed(const ManagerApiException& e)
{
    if (e.rejected) {
        consolelock::lockOut(this, e.message);
        return;
    }
    _loading = false;
    _error = e.message;
    _showState();
}

// Redraws the three parts that depend on the ticked sizes: the fill of the chips, the price
// columns of the table and the size tags of the products. It also follows a load, which can change
// all of them.
void BulkAddonsPage::refresh()
{
    _buildSizes();
    _buildTable();
    _buildProducts();
}

void BulkAddonsPage::_buildSizes()
{
    auto* flow = static_cast<FlowLayout*>(_sizes->layout());
    flow->clear();
    for (const QString& key : _m.chipKeys()) {
        const bool on = _m.ticked.contains(key);
        auto* chip = new unitui::Chip(_m.sizeLabel(key), on ? QColor(Qt::white) : argb(kBulkAddonsPageViolet),
                                      on ? argb(kBulkAddonsPageViolet) : QColor(Qt::transparent),
                                      on ? QColor(Qt::transparent) : argb(0xFFC4B5FD), _sizes);
        chip->setObjectName(QStringLiteral("size_") + key);
        // key is copied into the handler, since the click comes after the loop is over.
        connect(chip, &QAbstractButton::clicked, this, [this, key] { toggleSize(key); });
        flow->addWidget(chip);
    }
}

// Rebuilds the header and one line per row from the model. It is for changes of rows or columns,
// not for typed text: it replaces the fields, and the one in use would lose its focus. That is why
// setRowName, setRowSame and setRowPrice stop at the footer.
void BulkAddonsPage::_buildTable()
{
    const Mgr m = Mgr::of(this);
    stockui::clearLayout(_tableLayout);
    // Each line is a layout of its own, so fixed widths are what lines the fields up with the
    // header. With three ticked sizes the columns take 220 + 4 x 110 + 30 = 690 before scaling,
    // without the gaps between them.
    const int nameW = dpi(220), cellW = dpi(110), xW = dpi(30);
    auto* head = new QWidget(_table);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(dpi(8));
    auto headCell = [&](const QString& t, int w) {
        auto* l = plainText(t.toUpper(), 10.5, 800, m.muted(), head);
        l->setFixedWidth(w);
        hl->addWidget(l);
    };
    headCell(QStringLiteral("Add-on name"), nameW);
    headCell(QStringLiteral("Same for all"), cellW);
    for (const QString& k : _m.ticked)
        headCell(_m.sizeLabel(k) + QString::fromUtf8(" \u20B9"), cellW);
    // Reserves the column of the remove button, which has no title.
    hl->addSpacing(xW);
    hl->addStretch(1);
    _tableLayout->addWidget(head);
    auto priceInput = [&](QWidget* parent, const QString& hint) {
        InputStyle s;
        s.hint = hint;
        TextField* f = input(s, parent);
        // Only steers on-screen keyboards; it does not check what is typed.
        f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        f->setFixedWidth(cellW);
        return f;
    };
    for (int i = 0; i < int(_m.rows.size()); ++i) {
        const BulkAddonRow& r = _m.rows[size_t(i)];
        auto* line = new QWidget(_table);
        line->setObjectName(QStringLiteral("bulkRow%1").arg(i));
        auto* ll = new QHBoxLayout(line);
        ll->setContentsMargins(0, 0, 0, 0);
        ll->setSpacing(dpi(8));
        InputStyle ns;
        ns.text = true;
        ns.hint = QStringLiteral("e.g. Extra Topping");
        TextField* name = input(ns, line);
        name->setObjectName(QStringLiteral("bulkName"));
        name->setFixedWidth(nameW);
        // Filled before the signal is connected, so that showing the stored text is not taken for
        // an edit. The price fields below do the same.
        name->setText(r.name);
        // Suggests materials that contain the typed text anywhere, in either case: "chee" finds
        // "Extra Cheese". Text that matches none stays as typed. The completer and its list belong
        // to the name field and are deleted with it.
        auto* completer = new QCompleter(new QStringListModel(_m.materials, name), name);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        completer->setMaxVisibleItems(8);
        name->setCompleter(completer);
        connect(name, &QLineEdit::textChanged, this, [this, i](const QString& t) { setRowName(i, t); });
        ll->addWidget(name);
        TextField* same = priceInput(line, QString::fromUtf8("\u20B9"));
        same->setObjectName(QStringLiteral("bulkSame"));
        same->setText(r.same);
        ll->addWidget(same);
        // Collects the row's price fields for the "Same for all" handler. That connection copies
        // the list, so it has to come after the loop.
        QList<TextField*> cells;
        for (const QString& k : _m.ticked) {
            TextField* f = priceInput(line, QString());
            f->setObjectName(QStringLiteral("bulkPrice_") + k);
            f->setText(r.priceOf(k));
            connect(f, &QLineEdit::textChanged, this, [this, i, k](const QString& t) { setRowPrice(i, k, t); });
            cells << f;
            ll->addWidget(f);
        }
        // The model takes the price first, then the fields are made to show it, with their signals
        // blocked so that setRowPrice does not run for each of them. With two sizes ticked,
        // pasting 20 calls setRowSame once and puts 20 into both fields.
        connect(same, &QLineEdit::textChanged, this, [this, i, cells](const QString& t) {
            setRowSame(i, t);
            for (TextField* f : cells) {
                const QSignalBlocker b(f);
                f->setText(t);
            }
        });
        // A lone row cannot be removed. It gets blank space of the button's width instead, which
        // keeps the columns in place.
        if (_m.rows.size() >= 2) {
            auto* x = new QToolButton(line);
            x->setText(QString::fromUtf8("\u2715"));
            x->setAutoRaise(true);
            x->setAccessibleName(QStringLiteral("Remove add-on"));
            x->setFixedWidth(xW);
            connect(x, &QToolButton::clicked, this, [this, i] { removeRow(i); });
            ll->addWidget(x);
        } else {
            ll->addSpacing(xW);
        }
        ll->addStretch(1);
        _tableLayout->addWidget(line);
    }
    _refreshFooter();
}

// Rebuilds the column titles and one line per visible product. Changes to the search, the filter,
// the ticked sizes, the selection and the wide layout all come through here, so the tick boxes are
// drawn from the model and need no updating one by one.
void BulkAddonsPage::_buildProducts()
{
    const Mgr m = Mgr::of(this);
    stockui::clearLayout(_productsLayout);
    // The titles depend on _wide, so their layout is replaced as well. The old one must be deleted
    // first, because a widget accepts only one.
    if (QLayout* old = _productHead->layout()) {
        stockui::clearLayout(old);
        delete old;
    }
    auto* hl = new QHBoxLayout(_productHead);
    // Uses the margins and spacing of the product lines, with 24 left for the tick box, to bring
    // the titles over their columns.
    hl->setContentsMargins(dpi(8), 0, dpi(8), 0);
    hl->setSpacing(dpi(10));
    hl->addSpacing(dpi(24));
    QStringList heads{QStringLiteral("PRODUCT"), QStringLiteral("SKU"), QStringLiteral("SIZES SOLD")};
    if (_wide)
        heads << QStringLiteral("ADD-ONS NOW");
    for (const QString& h : heads)
        hl->addWidget(plainText(h, 10.5, 800, m.muted(), _productHead), 1);

    const auto visible = _m._visible();
    // _visible gives positions in _m.products. The handlers take the product's id instead, which
    // still names the same product when a reload changes the positions.
    for (int i : visible) {
        const BulkAddonsProduct& p = _m.products[size_t(i)];
        const qint64 id = p.id;
        auto* line = new ProductLine([this, id] { toggleProduct(id); }, _products);
        line->setObjectName(QStringLiteral("product_%1").arg(id));
        auto* ll = new QHBoxLayout(line);
        ll->setContentsMargins(dpi(8), dpi(8), dpi(8), dpi(8));
        ll->setSpacing(dpi(10));
        auto* box = new QCheckBox(line);
        box->setChecked(_m.isSelected(id));
        // clicked, unlike toggled, does not fire on setChecked, so drawing the stored state does
        // not change the selection.
        connect(box, &QCheckBox::clicked, this, [this, id] { toggleProduct(id); });
        ll->addWidget(box);
        auto* name = plainText(p.name, 13, 700, m.ink(), line);
        // Lets a long name be squeezed into its share of the line, as the list has no sideways
        // scroll bar to reach what sticks out.
        name->setMinimumWidth(1);
        ll->addWidget(name, 1);
        auto* sku = plainText(p.sku.isEmpty() ? QString::fromUtf8("\u2014") : p.sku, 12, 600, m.muted(), line);
        sku->setFont(mono(12, 600));
        ll->addWidget(sku, 1);
        auto* sizes = new QWidget(line);
        auto* sf = new FlowLayout(sizes, dpi(4), dpi(4));
        // One tag per ticked size, not per size sold. With S, M and L ticked, a product sold in S
        // and L gets S and L in violet and M in red.
        for (const QString& k : _m.ticked) {
            const bool sold = p.sizes.contains(k);
            sf->addWidget(new MgrTag(_m.sizeLabel(k), sold ? argb(kBulkAddonsPageViolet) : m.red(),
                                     sold ? withOpacity(kBulkAddonsPageViolet, 0.1) : m.redSoft(), sizes));
        }
        ll->addWidget(sizes, 1);
        if (_wide) {
            auto* now = new QWidget(line);
            auto* nf = new FlowLayout(now, dpi(4), dpi(4));
            if (p.addons.isEmpty())
                nf->addWidget(plainText(QString::fromUtf8("\u2014"), 12, 500, m.muted(), now));
            for (const QString& a : p.addons)
                nf->addWidget(new MgrTag(a, m.ink(), m.neutralSoft(), now));
            ll->addWidget(now, 1);
        }
        _productsLayout->addWidget(line);
    }
    if (visible.empty()) {
        auto* none = plainText(QStringLiteral("No products match."), 13, 500, m.muted(), _products);
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, dpi(14), 0, dpi(14));
        _productsLayout->addWidget(none);
    }
    // Keeps a short list at the top, where the lines would otherwise share out the spare height.
    _productsLayout->addStretch(1);
    _refreshFooter();
}

// Brings both counts and the button in line with the model and _busy. The number is the size of
// the whole selection, not of the ticked lines in view: with 5 selected and 2 of them passing the
// search, the button reads "Apply to 5 product(s)".
void BulkAddonsPage::_refreshFooter()
{
    const int n = int(_m.selected.size());
    _selectedCount->setText(QStringLiteral(" (%1 selected)").arg(n));
    _applyBtn->setText(QStringLiteral("Apply to %1 product(s)").arg(n));
    _applyBtn->setEnabled(_m.canApply(_busy));
    _applyBtn->setBusy(_busy);
}

// A tick adds or removes a table column and a tag on each product line, so all three parts are
// redrawn.
void BulkAddonsPage::toggleSize(const QString& key)
{
    _m._toggleSize(key);
    refresh();
}

// The whole table is rebuilt because with a second row the first one needs a remove button too.
void BulkAddonsPage::addRow()
{
    _m.rows.push_back({});
    _buildTable();
}

// Ignores an index out of range and a lone row, so a removal never empties the table. The rebuild
// renews the indexes held by the handlers: when row 1 of rows 0 to 2 goes, the old row 2 becomes
// row 1, and its old handlers would write past the end.
void BulkAddonsPage::removeRow(int index)
{
    if (index < 0 || index >= int(_m.rows.size()) || _m.rows.size() < 2)
        return;
    _m.rows.erase(_m.rows.begin() + index);
    _buildTable();
}

// index must name an existing row. The table's own handlers keep to this because the table is
// rebuilt when a row is removed.
void BulkAddonsPage::setRowName(int index, const QString& name)
{
    _m.rows[size_t(index)].name = name;
    _refreshFooter();
}

void BulkAddonsPage::setRowSame(int index, const QString& t)
{
    _m.setSame(index, t);
    _refreshFooter();
}

// The text is stored as typed; nothing here turns it into a number.
void BulkAddonsPage::setRowPrice(int index, const QString& key, const QString& t)
{
    _m.rows[size_t(index)].price(key) = t;
    _refreshFooter();
}

// Missing SKUs do not stop the rest: they are only listed in the message, and the product list is
// redrawn either way.
void BulkAddonsPage::selectSkus()
{
    const QStringList missing = _m._selectSkus(_paste->text());
    if (!missing.isEmpty())
        mgrToast(this, QStringLiteral("SKUs not found: ") + missing.join(QStringLiteral(", ")), true);
    _buildProducts();
}

// Shared by the tick box and the line around it. The rebuild redraws the tick from the model.
void BulkAddonsPage::toggleProduct(qint64 id)
{
    _m.toggleSelected(id);
    _buildProducts();
}

// Runs question, request and reply in turn. canApply is asked here as well as in _refreshFooter,
// so the rule holds at the moment of the call and not only when the button was last drawn.
QCoro::Task<> BulkAddonsPage::_apply()
{
    if (!_m.canApply(_busy))
        co_return;
    // Both counts are taken before the question and serve only its text. The request itself is
    // built from the model after the answer.
    const int ready = int(_m._clean().size());
    const int products = int(_m.selected.size());
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    QString title = QStringLiteral("Apply add-ons?");
    QString question = QStringLiteral("Apply %1 add-on(s) to %2 product(s)?").arg(ready).arg(products);
    QString yesText = QStringLiteral("Apply");
    QCoro::Task<> applying = corocallback::whileAlive(
        this, mgrConfirm(this, std::move(title), std::move(question), std::move(yesText)), [this](bool yes) {
            // Both ways out of this lambda must return the same task type, so a no returns a task
            // that has nothing to do.
            if (!yes)
                return corocallback::done();
            // Set only after a yes, so a cancelled question leaves the button as it was.
            _busy = true;
            _refreshFooter();
            return corocallback::whileAlive(this, ManagerApi::applyBulkAddons(_session, _m.request()),
                                            &BulkAddonsPage::_applied, [this](const ManagerApiException& e) {
                                                // The lock-out path returns with _busy still set.
                                                // Any other failure shows its message and releases
                                                // the button, with rows and selection kept for
                                                // another try.
                                                if (e.rejected) {
                                                    consolelock::lockOut(this, e.message);
                                                    return;
                                                }
                                                mgrToast(this, e.message, true);
                                                _busy = false;
                                                _refreshFooter();
                                            });
        });
    co_await std::move(applying);
}

// Handles a reply that came back without an exception. A refusal shows a message and leaves rows
// and selection alone. After a success the model is updated and redrawn, and the reload brings the
// products' current add-ons for the ADD-ONS NOW column.
void BulkAddonsPage::_applied(const Json& reply)
{
    if (json::member(reply, "success") == Json(false)) {
        const QString message = json::textOr(json::member(reply, "message"));
        mgrToast(this, message.isEmpty() ? QStringLiteral("The add-ons were not applied. Please try again.") : message,
                 true);
    } else {
        mgrToast(this, json::textOr(json::member(reply, "message")));
        _m.applied();
        refresh();
        _load();
    }
    // Needed after both branches. The refresh above still drew the button as busy, so the footer
    // is drawn again once the flag is off.
    _busy = false;
    _refreshFooter();
}
