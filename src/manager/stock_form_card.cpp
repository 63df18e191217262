/*
 * Drives the card where stock is added, a product created or a combo built, with one panel per
 * mode in a stack under a row of tabs. The mode picks tab, panel, subtitle and submit button
 * together in _refreshTabs(), and _submit() sends the click to that mode's own coroutine.
 * Products, SKU codes and the session are read from the StockTab, while the card keeps the choices
 * and typed text. Add-stock and combo saves pass through the view's _run(), hold _saving until the
 * reply and then reload the view. catalogueApplied() brings earlier choices in line with new
 * catalogue data.
 */
#include "manager/stock_form_card.h"

#include "core/colour.h"
#include "core/money.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/text_label.h"
#include "manager/manager_api.h"
#include "manager/mgr_components.h"
#include "manager/model/mgr_format.h"
#include "manager/model/stock_forms.h"
#include "manager/model/stock_settings.h"
#include "manager/stock_parts.h"
#include "manager/stock_tab.h"
#include "platform/coro_callback.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

using colour::argb;
using colour::withOpacity;
using look::dp;
using look::dpi;
using namespace stockui;

namespace {

// The text and colours of one mode. Colours are ARGB numbers: light and dark are the selected
// tab's ink in each theme, from and to the ends of the submit button's gradient. icon is either an
// ASCII icon name or an emoji, and ModeTab tells them apart by the first character.
struct ModeLook {
    const char* tab;
    const char* icon;
    quint32 light, dark;
    const char* subtitle;
    const char* button;
    quint32 from, to;
};

// The order must match the numeric values of StockFormCard::Mode, because lookOf() indexes by
// int(m). A mode added to the enum needs a row here, or the index runs past the end.
const ModeLook kModes[3] = {
    {"Add Stock", "inventory_2", 0xFF1D4ED8, 0xFF93B4FF, "Top up stock or change price", "Update Stock & Price",
     0xFF2563EB, 0xFF3B82F6},
    {"New Product", "add", 0xFF047857, 0xFF5EEAD4, "Add a new product", "Create Product", 0xFF059669, 0xFF10B981},
    {"Combo", "\U0001F371", 0xFFB45309, 0xFFFCD34D, "Build a meal deal", "Save Combo", 0xFFD97706, 0xFFF59E0B},
};

const ModeLook& lookOf(StockFormCard::Mode m) { return kModes[int(m)]; }

const auto plain = &look::textLabel;

// A combo's prices: "₹120", "₹99.50".
QString rupeeText(double value) { return money::rupees(value, money::Places::TwoUnlessWhole, money::Grouping::None); }

// One mode's tab, painted by hand. Its selected state is fixed at construction: _refreshTabs()
// throws the tabs away and makes new ones. The look is held by reference, which works for the
// entries of kModes since they live as long as the program.
class ModeTab : public QAbstractButton {
public:
    ModeTab(const ModeLook& look, bool selected, QWidget* parent)
        : QAbstractButton(parent), _look(look), _selected(selected)
    {
        setText(QString::fromUtf8(look.tab));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {dpi(90), dpi(38)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Mgr m = Mgr::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(m.dark ? argb(0xFF111827) : argb(0xFFFFFFFF));
            p.drawRoundedRect(QRectF(rect()), dp(9), dp(9));
        }
        const QColor ink = _selected ? argb(m.dark ? _look.dark : _look.light) : argb(m.dark ? 0xFF94A3B8 : 0xFF64748B);
        const QString icon = QString::fromUtf8(_look.icon);
        const QFont f = look::font(13, 700);
        // The label may take the width less 40, and icon (16), gap (6) and label are centred as
        // one group. At a scale of 1, a tab 200 wide with a label 60 wide starts at (200 - 82) / 2
        // = 59, so the icon runs to 75 and the label begins at 81. A label that fills its limit
        // leaves 9 on each side.
        const double tw = std::min(QFontMetricsF(f).horizontalAdvance(text()), width() - dp(40));
        const double x = (width() - (dp(16) + dp(6) + tw)) / 2;
        const QRectF ib(x, height() / 2.0 - dp(8), dp(16), dp(16));
        // Icon names such as add start with an ASCII letter and are drawn from the icon set. An
        // emoji starts above 127 and is drawn as text, in a box 2 larger on each side to give the
        // glyph room. The icon must not be empty, as its first character is read unchecked.
        if (icon.at(0).unicode() < 128) {
            icons::paint(p, ib, icon, ink);
        } else {
            p.setFont(look::font(13, 400));
            p.setPen(ink);
            p.drawText(ib.adjusted(-dp(2), -dp(2), dp(2), dp(2)), Qt::AlignCenter, icon);
        }
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(ib.right() + dp(6), 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(f).elidedText(text(), Qt::ElideRight, tw + 1));
    }

private:
    const ModeLook& _look;
    bool _selected;
};

// A rounded background box. With light left at 0 it takes the theme's neutral fill and no outline,
// and dark is ignored. A light value other than 0 switches on the given fills and an orange
// outline that is the same in both themes.
class GreyBox : public QWidget {
public:
    GreyBox(QWidget* parent, double radius, quint32 light = 0, quint32 dark = 0)
        : QWidget(parent), _radius(radius), _light(light), _dark(dark)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Mgr m = Mgr::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(_light ? QPen(argb(0xFFFED7AA), dp(1)) : Qt::NoPen);
        p.setBrush(_light ? argb(m.dark ? _dark : _light) : m.neutralSoft());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), dp(_radius), dp(_radius));
    }

private:
    double _radius;
    quint32 _light, _dark;
};

// The KOT preview's box: cream, outlined in dashes of 4 with gaps of 4.
class PreviewBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Mgr m = Mgr::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m.dark ? argb(0xFF111827) : argb(0xFFFFFDF5));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, dp(10), dp(10));
        QPen pen(m.dark ? argb(0xFF3D4A5E) : argb(0xFFD6D9E3), 0);
        pen.setDashPattern({4, 4});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, dp(10), dp(10));
    }
};

// Makes a widget with a marginless vertical layout; out receives the layout for callers that fill
// it. A null parent is meant for parts handed on to another widget right away, as in the menu
// rows.
QWidget* column(QWidget* parent, QVBoxLayout** out = nullptr, int spacing = 0)
{
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(spacing));
    if (out)
        *out = col;
    return w;
}

}  // namespace

// The view must already have its restaurant mode and product list constructed, since both are read
// while the card is being built. Panels join the stack in the order of Mode, because
// _refreshTabs() uses int(_mode) as the stack index.
StockFormCard::StockFormCard(StockTab* view, QWidget* parent)
    : QWidget(parent), _view(view), _pickerModel(new QStandardItemModel(this))
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(dpi(14));
    auto* head = new QWidget(this);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(mgr::label(
                      QStringLiteral("Manage Stock"), 16, 800, [](const Mgr& m) { return m.ink(); }, head),
                  1);
    _subtitle = mgr::label(
        QString(), 12, 500, [](const Mgr& m) { return m.muted(); }, head);
    _subtitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hl->addWidget(_subtitle);
    col->addWidget(head);
    _tabs = new GreyBox(this, 12);
    auto* tl = new QHBoxLayout(_tabs);
    tl->setContentsMargins(dpi(4), dpi(4), dpi(4), dpi(4));
    tl->setSpacing(dpi(4));
    col->addWidget(_tabs);
    _stack = new QStackedWidget(this);
    _stack->addWidget(_existingPanel());
    _stack->addWidget(_newPanel());
    _stack->addWidget(_comboPanel());
    col->addWidget(_stack);
    // _refreshTabs() removes the old button if there is one, so the pointer has to be null before
    // the first call. refreshCombo() comes after the panels, as it writes to widgets of the combo
    // panel.
    _button = nullptr;
    _refreshTabs();
    refreshCombo();
}

QString StockFormCard::modeKey(Mode mode)
{
    switch (mode) {
    case Mode::newProduct:
        return QStringLiteral("new");
    case Mode::combo:
        return QStringLiteral("combo");
    default:
        return QStringLiteral("existing");
    }
}

// Unknown or empty text falls back to adding stock. The mode is not written back to the settings
// here, and a combo mode restored outside restaurant mode is corrected by catalogueApplied().
void StockFormCard::restoreMode(const QString& stored)
{
    _mode = stored == QLatin1String("new") ? Mode::newProduct
        : stored == QLatin1String("combo") ? Mode::combo
                                           : Mode::existing;
    _refreshTabs();
}

void StockFormCard::_setMode(Mode mode)
{
    _mode = mode;
    _refreshTabs();
    // The dish picker is filled only in combo mode, so a catalogue that arrived in another mode is
    // caught up with here. If the picker is current, the rows are left as they are.
    if (mode == Mode::combo && _pickerFor != &_view->products())
        refreshCombo();
    StockSettings::setTab(modeKey(mode));
}

// Rebuilds the tabs and the submit button from _mode and moves the stack to it. Call it after each
// change of _mode, or tabs, panel and button would disagree.
void StockFormCard::_refreshTabs()
{
    auto* tl = static_cast<QHBoxLayout*>(_tabs->layout());
    clearLayout(tl);
    for (Mode m : {Mode::existing, Mode::newProduct, Mode::combo}) {
        if (m == Mode::combo && !_view->_restaurantMode)
            continue;
        auto* tab = new ModeTab(lookOf(m), m == _mode, _tabs);
        connect(tab, &QAbstractButton::clicked, this, [this, m] { _setMode(m); });
        tl->addWidget(tab, 1);
    }
    _subtitle->setText(QString::fromUtf8(lookOf(_mode).subtitle));
    _stack->setCurrentIndex(int(_mode));
    auto* col = static_cast<QVBoxLayout*>(layout());
    if (_button) {
        col->removeWidget(_button);
        // hide() takes the old button off screen at once, while deleteLater() waits for the event
        // loop, so a click handler of that button still on the stack can finish.
        _button->hide();
        _button->deleteLater();
    }
    const ModeLook& l = lookOf(_mode);
    // Label and gradient are constructor arguments, so a mode change needs a new button. _saving
    // is passed in so that a rebuild during a save keeps the busy state.
    _button = new MgrButton(
        QString::fromUtf8(l.button), QString(), [this] { _submit(); }, _saving,
        LinearGradient::horizontal({argb(l.from), argb(l.to)}), this);
    _button->setFixedHeight(dpi(48));
    col->addWidget(_button);
    _button->show();  // at once, not at the next turn of the event loop
    _syncUnitPicker();
}

// ---------------------------------------------------------------- add stock

QWidget* StockFormCard::_existingPanel()
{
    QVBoxLayout* col;
    QWidget* panel = column(this, &col);
    col->addWidget(caption(QStringLiteral("Select Product"), {}, false, {}, panel));
    _productTrigger = new DropTrigger(QString::fromUtf8("Search by name or SKU\u2026"), panel);
    col->addWidget(_productTrigger);
    _productMenu = new DropMenu(QString::fromUtf8("Type to search\u2026"), panel);
    _productMenu->hide();
    col->addWidget(_productMenu);
    connect(_productTrigger, &DropTrigger::tapped, this, [this] { setProductMenuOpen(!_productMenuOpen); });
    connect(_productTrigger, &DropTrigger::cleared, this, [this] {
        _selectedProduct.reset();
        setProductMenuOpen(true);
        _refreshExisting();
    });
    connect(_productMenu, &DropMenu::queryChanged, this, [this](const QString& t) {
        _productQuery = t;
        _refreshProductMenu();
    });

    _portion =
        new CheckRow(QStringLiteral("Update portion prices "), QStringLiteral("(Small, Medium, Large)"), true, panel);
    col->addSpacing(dpi(12));
    col->addWidget(_portion);
    _portionBox = new GreyBox(panel, 10, 0xFFFFF4EC, 0xFF2A1A10);
    auto* pb = new QVBoxLayout(_portionBox);
    pb->setContentsMargins(dpi(12), dpi(12), dpi(12), dpi(12));
    pb->setSpacing(dpi(10));
    // _sizes is filled in this order, and two other places count on it: the price keys in
    // _refreshExisting() and the size texts in _submitExisting().
    const char* names[4] = {"Small", "Medium", "Large", "Extra Large"};
    QWidget* cells[4];
    for (int i = 0; i < 4; ++i) {
        InputStyle s;
        s.hint = QString::fromUtf8("\u20B9");
        _sizes[i] = input(s, _portionBox);
        cells[i] = field(caption(QString::fromLatin1(names[i]), {}, i < 3, {}, _portionBox), _sizes[i], _portionBox);
    }
    pb->addWidget(grid2(cells[0], cells[1], _portionBox));
    pb->addWidget(grid2(cells[2], cells[3], _portionBox));
    col->addSpacing(dpi(10));
    col->addWidget(_portionBox);
    connect(_portion, &QAbstractButton::toggled, this, [this] { _refreshExisting(); });

    auto* divider = new QFrame(panel);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1").arg(Mgr::of(this).line().name(QColor::HexArgb)));
    col->addSpacing(dpi(12));
    col->addWidget(divider);
    col->addSpacing(dpi(12));

    InputStyle strong;
    strong.strong = true;
    strong.tone = QStringLiteral("blue");
    strong.hint = QStringLiteral("Number of units");
    _qty = input(strong, panel);
    col->addWidget(field(caption(QStringLiteral("Quantity to Add"), {}, false, {}, panel), _qty, panel));
    col->addSpacing(dpi(12));
    InputStyle opt;
    opt.hint = QStringLiteral("Optional");
    _cost = input(opt, panel);
    InputStyle blue = opt;
    blue.tone = QStringLiteral("blue");
    _sell = input(blue, panel);
    const QColor blueInk = Mgr::of(this).blueInk();
    col->addWidget(grid2(field(caption(QStringLiteral("New Buying Cost"), {}, false, {}, panel), _cost, panel),
                         field(caption(QStringLiteral("New Selling Price"), blueInk, false, {}, panel), _sell, panel),
                         panel));
    col->addSpacing(dpi(12));
    InputStyle loose;
    loose.hint = QStringLiteral("Loose price");
    _loose = input(loose, panel);
    col->addWidget(field(caption(QStringLiteral("New Loose Price"), {}, false, QStringLiteral("(optional)"), panel),
                         _loose, panel));
    col->addStretch(1);
    _refreshExisting();
    return panel;
}

// The flag goes first, because _refreshProductMenu() does nothing while it is false. Opening
// starts with an empty query, and the explicit refresh fills the rows even if clearing an already
// empty search reports no change.
void StockFormCard::setProductMenuOpen(bool open)
{
    _productMenuOpen = open;
    _productMenu->setVisible(open);
    _productTrigger->setOpen(open);
    if (open) {
        _productMenu->search()->clear();
        _productQuery.clear();
        _refreshProductMenu();
        _productMenu->search()->setFocus();
    }
}

void StockFormCard::_refreshProductMenu()
{
    if (!_productMenuOpen)
        return;
    const Mgr m = Mgr::of(this);
    // Only the rows in sight are made, from a copy of the products listed:
    // a key costs the same whatever the catalogue's size.
    auto listed = std::make_shared<std::vector<ManagerProduct>>();
    const auto& products = _view->products();
    for (int i : _view->list().menu(_productQuery))
        listed->push_back(products[size_t(i)]);
    if (listed->empty()) {
        auto* none = plain(QStringLiteral("No products found."), 13, 500, m.muted(), nullptr);
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, dpi(14), 0, dpi(14));
        _productMenu->setRows({none});
        return;
    }
    // The menu can call make long after this function returns. listed is shared with it, so row i
    // still means the same product after a reload, and a null self gives an empty widget instead
    // of a call into a destroyed card.
    QPointer<StockFormCard> self(this);
    auto make = [self, listed](int i, QWidget* parent) -> QWidget* {
        QWidget* row = self ? self->_productRow((*listed)[size_t(i)]) : new QWidget;
        row->setParent(parent);
        return row;
    };
    // One row is built just to be measured, and its height is used for the whole list, so the rows
    // must stay equally high. The front row exists, as an empty list has returned above.
    QWidget* probe = _productRow(listed->front());
    const int height = probe->sizeHint().height();
    delete probe;
    _productMenu->setLazyRows(int(listed->size()), height, make);
}

QWidget* StockFormCard::_productRow(const ManagerProduct& p)
{
    const Mgr m = Mgr::of(this);
    QVBoxLayout* left;
    QWidget* child = column(nullptr, &left, 2);
    left->addWidget(plain(stock::textOf(p, "name"), 13.5, 700, m.ink(), child));
    auto* sku = plain(stock::textOf(p, "sku"), 11, 500, m.muted(), child);
    sku->setFont(mono(11, 500));
    left->addWidget(sku);
    QVBoxLayout* right;
    QWidget* side = column(nullptr, &right, 2);
    // Below 10 the stock is red, from 10 up green: 9.5 is red, 10 is green.
    const bool low = toD(json::member(p, "stock_quantity")) < 10;
    auto* qty = plain(stock::qtyText(p), 12, 700,
                      low ? argb(m.dark ? 0xFFF87171 : 0xFFDC2626) : argb(m.dark ? 0xFF34D399 : 0xFF059669), side);
    qty->setAlignment(Qt::AlignRight);
    right->addWidget(qty);
    const QString price = stock::fmt(json::member(p, "selling_price"));
    auto* pr = plain(QString::fromUtf8("\u20B9") + (price.isEmpty() ? QStringLiteral("0") : price), 12, 500,
                     m.muted(), side);
    pr->setAlignment(Qt::AlignRight);
    right->addWidget(pr);
    // The lambda captures p by copy, so the click still selects the right product once the list it
    // came from has been replaced.
    return new DropItem(child, side, false, false, [this, p] { _select(p); });
}

// Closes the menu by hand rather than through setProductMenuOpen(), and drops the query as well.
// Portion prices typed for the previous product are cleared, while quantity, cost, selling price
// and loose price stay as typed.
void StockFormCard::_select(const ManagerProduct& product)
{
    _selectedProduct = product;
    _productMenuOpen = false;
    _productMenu->hide();
    _productTrigger->setOpen(false);
    _productQuery.clear();
    _portion->setChecked(stock::portionFlagFor(product));
    for (TextField* f : _sizes)
        f->clear();
    // setChecked() emits toggled just when the state changes, so the refresh is asked for here as
    // well.
    _refreshExisting();
}

void StockFormCard::_refreshExisting()
{
    if (_selectedProduct) {
        const ManagerProduct& p = *_selectedProduct;
        _productTrigger->setValue(stock::textOf(p, "name"),
                                  stock::textOf(p, "sku") + QStringLiteral(" \u00B7 In stock: ") + stock::qtyText(p),
                                  false);
    } else {
        _productTrigger->setValue(QString(), QString(), false);
    }
    const bool portions = _view->_restaurantMode && _selectedProduct;
    _portion->setVisible(portions);
    _portionBox->setVisible(portions && _portion->isChecked());
    if (_selectedProduct) {
        const char* keys[4] = {"price_small", "price_medium", "price_large", "price_extra_large"};
        for (int i = 0; i < 4; ++i) {
            // The present price becomes the hint and not the text, so an untouched field still
            // reads as empty on submit. The decoration is read, changed and written back to keep
            // its other settings.
            FieldDecoration d = _sizes[i]->decoration();
            d.hint = stock::fmt(json::member(*_selectedProduct, keys[i]));
            _sizes[i]->setDecoration(d);
        }
    }
}

// The guard stands before the switch, so a save under way in one mode also holds back the others.
// The add-stock and combo coroutines set _saving themselves once their checks have passed.
QCoro::Task<> StockFormCard::_submit()
{
    if (_saving)
        co_return;
    switch (_mode) {
    case Mode::existing:
        co_await _submitExisting();
        break;
    case Mode::combo:
        co_await _submitCombo();
        break;
    case Mode::newProduct:
        co_await _submitNew();
        break;
    }
}

QCoro::Task<> StockFormCard::_submitExisting()
{
    if (!_selectedProduct) {
        mgrToast(this, QStringLiteral("Select a product first."), true);
        co_return;
    }
    // Filled by position, so the order must follow the fields of TopUpInputs: the four main
    // inputs, the portion flag, then the sizes from Small to Extra Large.
    TopUpInputs in{_qty->text(),      _cost->text(),     _sell->text(),     _loose->text(),   _portion->isChecked(),
                   _sizes[0]->text(), _sizes[1]->text(), _sizes[2]->text(), _sizes[3]->text()};
    const Json body = stock::stockTopUp(in, *_selectedProduct, _view->_restaurantMode);
    const qint64 id = stock::idOf(*_selectedProduct);
    // The product id is put beside the body because the two are sent separately; the same figures
    // for another product then make a different attempt.
    Json attempt = Json::object();
    attempt["product_id"] = id;
    attempt["body"] = body;
    const QString clientId = _stockAttempt.idFor(attempt);
    _saving = true;
    _button->setBusy(true);
    // The call holds copies of session, id, body and client id, so neither typing nor picking
    // another product during the save changes what is sent.
    std::function<QCoro::Task<Json>()> call = [session = _view->_session, id, body, clientId]() {
        return ManagerApi::addStock(session, id, body, clientId);
    };
    QCoro::Task<> saving = _view->_run(this, std::move(call), [this, id](std::optional<Json> reply) {
        _saving = false;
        // _button is read when the reply arrives and not captured earlier, as _refreshTabs() may
        // have replaced the button meanwhile.
        _button->setBusy(false);
        if (!reply)
            return;
        _stockAttempt.confirmed();
        for (TextField* f : {_qty, _cost, _sell, _loose})
            f->clear();
        mgrToast(this, QStringLiteral("Stock & Prices updated successfully!"));
        StockTab* view = _view;
        // The flash waits for the load to end, so that it works on the reloaded list. The callback
        // uses view and not this, with the tab's object as its guard.
        corocallback::whileAlive(view->tabObject(), view->_load(), [view, id] { view->_flash(id); });
    });
    co_await std::move(saving);
}

// ---------------------------------------------------------------- SKU picker

QWidget* StockFormCard::_newPanel()
{
    QVBoxLayout* col;
    QWidget* panel = column(this, &col);
    col->addWidget(_nameBlock(panel));
    col->addSpacing(dpi(12));
    col->addWidget(caption(QStringLiteral("SKU / Code"), {}, false, {}, panel));
    _skuTrigger = new DropTrigger(QString::fromUtf8("Choose or add a SKU / code\u2026"), panel);
    col->addWidget(_skuTrigger);
    _skuMenu = new DropMenu(QString::fromUtf8("Search or type a new code\u2026"), panel);
    _skuMenu->hide();
    col->addWidget(_skuMenu);
    connect(_skuTrigger, &DropTrigger::tapped, this, [this] { setSkuOpen(!_skuOpen); });
    connect(_skuTrigger, &DropTrigger::cleared, this, [this] { clearSku(); });
    connect(_skuMenu, &DropMenu::queryChanged, this, [this](const QString& t) {
        _skuQuery = t;
        _refreshSku();
    });
    // Enter takes the offer to add a new code first, then the first match, and does nothing when
    // there is neither.
    connect(_skuMenu, &DropMenu::entered, this, [this] {
        const auto m = stock::skuMatches(_view->_skuCodes, _skuQuery);
        if (m.offerAdd)
            addSku();
        else if (!m.matches.empty())
            pickSku(json::textOr(_view->_skuCodes[size_t(m.matches.front())]["code"]));
    });
    _newProductFields(panel, col);
    col->addStretch(1);
    _refreshSku();
    return panel;
}

void StockFormCard::setSkuOpen(bool open)
{
    _skuOpen = open;
    if (open) {
        _skuMenu->search()->clear();
        _skuQuery.clear();
    }
    _skuMenu->setVisible(open);
    _refreshSku();
    if (open)
        _skuMenu->search()->setFocus();
}

// _skuOpen is false before _refreshSku() runs, so that call updates the trigger alone and leaves
// the rows in place, among them the one whose click may be running. The code is stored under the
// owner's id.
void StockFormCard::pickSku(const QString& code)
{
    _skuChoice = code;
    _skuOpen = false;
    _skuQuery.clear();
    _skuMenu->hide();
    _refreshSku();
    StockSettings::setLastSku(_view->_ownerId, code);
}

// Blank input adds nothing. The code joins the view's list before pickSku(), whose refresh looks
// the choice up in that list.
void StockFormCard::addSku()
{
    const QString text = _skuQuery.trimmed();
    if (text.isEmpty())
        return;
    stock::addSkuCode(_view->_skuCodes, text);
    pickSku(text);
}

void StockFormCard::clearSku()
{
    _skuChoice.clear();
    _refreshSku();
    StockSettings::forgetLastSku(_view->_ownerId);
}

void StockFormCard::_refreshSku()
{
    const Mgr m = Mgr::of(this);
    if (_skuChoice.isEmpty())
        _skuTrigger->setValue(QString(), QString(), true);
    else
        _skuTrigger->setValue(_skuChoice,
                              stock::isSavedCode(_view->_skuCodes, _skuChoice)
                                  ? QStringLiteral("Saved code \u00B7 stays selected")
                                  : QStringLiteral("New code \u00B7 stays selected"),
                              true);
    _skuTrigger->setOpen(_skuOpen);
    if (!_skuOpen)
        return;
    const auto matches = stock::skuMatches(_view->_skuCodes, _skuQuery);
    QList<QWidget*> rows;
    const QColor green = argb(m.dark ? 0xFF34D399 : 0xFF059669);
    if (matches.offerAdd) {
        QVBoxLayout* c;
        QWidget* child = column(nullptr, &c, 2);
        auto* add = new QLabel(child);
        add->setTextFormat(Qt::RichText);
        // The query is typed text going into rich text, so it is escaped, and both values go
        // through one arg call so that a percent sign in the code is not replaced again. The
        // accessible name carries the plain text.
        add->setText(QStringLiteral("<span style='color:%1; font-weight:800'>\uFF0B Add \u201C<span "
                                    "style='font-family:monospace'>%2</span>\u201D</span>")
                         .arg(green.name(), matches.query.toHtmlEscaped()));
        add->setAccessibleName(QStringLiteral("\uFF0B Add \u201C") + matches.query + QStringLiteral("\u201D"));
        add->setFont(look::font(13, 800));
        c->addWidget(add);
        c->addWidget(plain(QStringLiteral("New SKU / code"), 11, 500, m.muted(), child));
        rows << new DropItem(child, nullptr, false, true, [this] { addSku(); });
    }
    for (int i : matches.matches) {
        const Json& entry = _view->_skuCodes[size_t(i)];
        const QString code = json::textOr(json::member(entry, "code"));
        auto* name = plain(code, 13, 700, m.ink(), nullptr);
        name->setFont(mono(13, 700));
        auto* usage = plain(stock::skuUsage(json::member(entry, "count")), 11.5, 600, m.muted(), nullptr);
        rows << new DropItem(name, usage, code == _skuChoice, false, [this, code] { pickSku(code); });
    }
    if (rows.isEmpty()) {
        auto* none =
            plain(QString::fromUtf8("No saved codes yet \u2014 type one to add it."), 13, 500, m.muted(), nullptr);
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, dpi(14), 0, dpi(14));
        rows << none;
    }
    _skuMenu->setRows(rows);
}

// Fits the card to newly loaded data. A SKU already chosen wins over the remembered one, and the
// mode is corrected before _refreshTabs() so that tabs and panel agree; that correction is not
// stored.
void StockFormCard::catalogueApplied(const QString& rememberedSku)
{
    if (_skuChoice.isEmpty())
        _skuChoice = rememberedSku;
    if (!_view->_restaurantMode && _mode == Mode::combo)
        _mode = Mode::existing;
    // The dish picker (every product) is rebuilt when the combo builder shows.
    _pickerFor = nullptr;
    // The chosen product is a copy, so it is fetched again by id to get the new stock and prices.
    // If the id has gone, the choice is dropped.
    if (_selectedProduct) {
        const ManagerProduct* fresh = _view->_byId(stock::idOf(*_selectedProduct));
        if (fresh)
            _selectedProduct = *fresh;
        else
            _selectedProduct.reset();
    }
    _refreshTabs();
    _refreshExisting();
    _refreshProductMenu();
    _refreshSku();
    refreshCombo();
    _newProductCatalogueApplied();
}

// ---------------------------------------------------------------- combo builder

QWidget* StockFormCard::_comboPanel()
{
    const Mgr m = Mgr::of(this);
    QVBoxLayout* col;
    QWidget* panel = column(this, &col, 12);
    auto* head = new QWidget(panel);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    _comboPill = plain(QStringLiteral("NEW COMBO"), 11, 800, m.amberInk(), head);
    _comboPill->setFont(look::font(11, 800, 0.6));
    _comboPill->setContentsMargins(dpi(10), dpi(4), dpi(10), dpi(4));
    _comboPill->setStyleSheet(
        QStringLiteral("background:%1; border-radius:%2px").arg(m.amberSoft().name(QColor::HexArgb)).arg(dpi(10)));
    hl->addWidget(_comboPill);
    hl->addStretch(1);
    auto* startNew = new QToolButton(head);
    startNew->setText(QStringLiteral("+ Start a new combo"));
    startNew->setAutoRaise(true);
    startNew->setCursor(Qt::PointingHandCursor);
    QFont uf = look::font(12, 700);
    uf.setUnderline(true);
    startNew->setFont(uf);
    startNew->setStyleSheet(QStringLiteral("color:%1; border:none").arg(m.amber().name()));
    connect(startNew, &QToolButton::clicked, this, [this] { _resetCombo(); });
    _startNew = startNew;
    hl->addWidget(startNew);
    col->addWidget(head);

    InputStyle text;
    text.text = true;
    text.hint = QStringLiteral("e.g. Burger Meal Combo");
    _comboName = input(text, panel);
    col->addWidget(field(caption(QStringLiteral("Combo Name"), {}, false, {}, panel), _comboName, panel));
    text.hint = QStringLiteral("e.g. COMBO-BURGER");
    _comboSku = input(text, panel);
    col->addWidget(
        field(caption(QStringLiteral("SKU"), {}, false, QString::fromUtf8("(optional \u2014 auto if blank)"), panel),
              _comboSku, panel));
    _itemsCaption = caption(QStringLiteral("Items in this combo"), {}, false, QStringLiteral("(0 added)"), panel);
    col->addWidget(_itemsCaption);
    QWidget* rows = column(panel, &_rowsBox, 8);
    col->addWidget(rows);
    ActLook addLook{QStringLiteral("+ Add another item"), m.amber(), Qt::transparent, m.amber()};
    col->addWidget(new ActButton(
                       addLook,
                       [this] {
                           _combo.addRow();
                           refreshCombo();
                       },
                       panel),
                   0, Qt::AlignLeft);
    InputStyle amber;
    amber.tone = QStringLiteral("amber");
    amber.hint = QStringLiteral("Sell at");
    _comboPrice = input(amber, panel);
    InputStyle opt;
    opt.hint = QStringLiteral("Optional");
    _comboCost = input(opt, panel);
    col->addWidget(grid2(
        field(caption(QString::fromUtf8("Combo Price \u20B9"), m.amberInk(), true, {}, panel), _comboPrice, panel),
        field(caption(QStringLiteral("Buying Cost"), {}, false, QStringLiteral("(optional)"), panel), _comboCost,
              panel),
        panel));
    _summary = new GreyBox(panel, 12);
    _summaryBox = new QVBoxLayout(_summary);
    _summaryBox->setContentsMargins(dpi(12), dpi(12), dpi(12), dpi(12));
    _summaryBox->setSpacing(dpi(6));
    col->addWidget(_summary);
    _preview = column(panel, nullptr);
    auto* pl = static_cast<QVBoxLayout*>(_preview->layout());
    pl->addWidget(caption(QStringLiteral("KOT preview"), {}, false, {}, _preview));
    auto* box = new PreviewBox(_preview);
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(dpi(12), dpi(10), dpi(12), dpi(10));
    _previewText = plain(QString(), 12, 400, m.ink(), box);
    _previewText->setFont(mono(12, 500));
    bl->addWidget(_previewText);
    pl->addWidget(box);
    col->addWidget(_preview);
    col->addStretch(1);

    // Copies the four fields into _combo on each edit, whichever one changed. Code that sets
    // several of them at once must block signals, as _resetCombo() and _editCombo() do, or the
    // first change would copy the others' old text over the new state.
    auto sync = [this] {
        _combo.name = _comboName->text();
        _combo.sku = _comboSku->text();
        _combo.price = _comboPrice->text();
        _combo.cost = _comboCost->text();
        _refreshComboSummary();  // the rows stay as they are
    };
    for (TextField* f : {_comboName, _comboSku, _comboPrice, _comboCost})
        connect(f, &QLineEdit::textChanged, this, sync);
    return panel;
}

// isHidden() looks at the summary's own flag, so the text is available even while the card or its
// panel is not on screen, where isVisible() would be false. An empty string means no summary.
QString StockFormCard::comboSummaryText() const
{
    return _summary->isHidden() ? QString() : _summaryTexts.join(QLatin1Char('\n'));
}

QString StockFormCard::kotPreviewText() const { return _preview->isHidden() ? QString() : _previewText->text(); }

// Rebuilds the item rows from _combo and then the summary. The handlers of a row hold its index,
// so each change in the rows must end in this call; an index from before a removal would point at
// another item.
void StockFormCard::refreshCombo()
{
    const Mgr m = Mgr::of(this);
    const auto& products = _view->products();
    _comboPill->setText(_combo.editingId ? QStringLiteral("EDITING COMBO") : QStringLiteral("NEW COMBO"));
    _startNew->setVisible(_combo.editingId.has_value());
    const auto filled = _combo.filledRows(products);
    _itemsCaption->setText(
        captionHtml(QStringLiteral("Items in this combo"), {}, false,
                    QStringLiteral("(") + QString::number(filled.size()) + QStringLiteral(" added)")));

    // Rows.
    clearLayout(_rowsBox);
    // _pickerFor holds the address of the list the model was built from. catalogueApplied() resets
    // it, because the same address can come to hold new products. In other modes the model is left
    // alone until _setMode() or _editCombo() shows the builder.
    if (_mode == Mode::combo && (_pickerFor != &products || _pickerModel->rowCount() == 0))
        _buildPickerModel();
    for (int i = 0; i < int(_combo.rows.size()); ++i) {
        const ComboRow row = _combo.rows[size_t(i)];
        auto* box = new GreyBox(nullptr, 12);
        auto* rl = new QHBoxLayout(box);
        rl->setContentsMargins(dpi(10), dpi(10), dpi(10), dpi(10));
        rl->setSpacing(dpi(8));
        auto* num = plain(QString::number(i + 1), 11, 800, Qt::white, box);
        num->setAlignment(Qt::AlignCenter);
        num->setFixedSize(dpi(22), dpi(22));
        num->setStyleSheet(QStringLiteral("background:#D97706; border-radius:%1px; color:white").arg(dpi(11)));
        rl->addWidget(num, 0, Qt::AlignTop);
        QVBoxLayout* c;
        QWidget* mid = column(box, &c, 6);
        auto* product = new QComboBox(mid);
        product->setObjectName(QStringLiteral("comboProduct"));
        product->setFont(look::font(13, 500));
        // One model for every row, built once per load; sized without measuring every dish.
        product->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        product->setMinimumContentsLength(12);
        product->setModel(_pickerModel);
        const int at = product->findData(row.productId);
        product->setCurrentIndex(at < 0 ? 0 : at);
        // activated fires on the user's choice and not on setCurrentIndex(), so filling the box
        // above does not report a change.
        connect(product, &QComboBox::activated, this, [this, i, product](int idx) {
            _combo.pick(i, product->itemData(idx).toString(), _view->products());
            // The rebuild removes the box whose signal is being handled, so it waits for the next
            // turn of the event loop. With this as context the call is dropped if the card goes
            // first.
            QTimer::singleShot(0, this, [this] { refreshCombo(); });
        });
        c->addWidget(product);
        auto* lower = new QWidget(mid);
        auto* ll = new QHBoxLayout(lower);
        ll->setContentsMargins(0, 0, 0, 0);
        ll->setSpacing(dpi(6));
        auto* size = new QComboBox(lower);
        size->setObjectName(QStringLiteral("comboSize"));
        size->setFont(look::font(13, 500));
        const auto sizes = ComboBuilder::sizesOf(row, products);
        for (const ComboSize& s : sizes)
            size->addItem(s.label + QStringLiteral(" \u00B7 ") + rupeeText(s.price), s.key);
        const int sat = size->findData(row.variant);
        size->setCurrentIndex(sat < 0 ? 0 : sat);
        connect(size, &QComboBox::activated, this, [this, i, size](int idx) {
            _combo.setVariant(i, size->itemData(idx).toString());
            QTimer::singleShot(0, this, [this] { refreshCombo(); });
        });
        ll->addWidget(size, 1);
        auto stepBtn = [&](const QString& t, int delta) {
            auto* b = new QToolButton(lower);
            b->setText(t);
            b->setFixedSize(dpi(30), dpi(36));
            connect(b, &QToolButton::clicked, this, [this, i, delta] {
                // The quantity is read from _combo at the click and not from the label, so a
                // second click before the rebuild starts from the first one's result.
                _combo.setQty(i, _combo.rows[size_t(i)].qty + delta);
                QTimer::singleShot(0, this, [this] { refreshCombo(); });
            });
            return b;
        };
        ll->addWidget(stepBtn(QString::fromUtf8("\u2212"), -1));
        auto* q = plain(QString::number(row.qty), 13, 800, m.ink(), lower);
        q->setObjectName(QStringLiteral("comboQty"));
        q->setAlignment(Qt::AlignCenter);
        q->setFixedWidth(dpi(30));
        ll->addWidget(q);
        ll->addWidget(stepBtn(QStringLiteral("+"), +1));
        c->addWidget(lower);
        rl->addWidget(mid, 1);
        if (_combo.rows.size() > 1) {
            auto* remove = new QToolButton(box);
            remove->setText(QString::fromUtf8("\u2715"));
            remove->setToolTip(QStringLiteral("Remove this item"));
            remove->setAutoRaise(true);
            connect(remove, &QToolButton::clicked, this, [this, i] {
                _combo.removeRow(i);
                QTimer::singleShot(0, this, [this] { refreshCombo(); });
            });
            rl->addWidget(remove, 0, Qt::AlignTop);
        }
        _rowsBox->addWidget(box);
    }

    _refreshComboSummary();
}

void StockFormCard::_refreshComboSummary()
{
    const Mgr m = Mgr::of(this);
    const auto& products = _view->products();
    const auto filled = _combo.filledRows(products);
    _comboPill->setText(_combo.editingId ? QStringLiteral("EDITING COMBO") : QStringLiteral("NEW COMBO"));
    _startNew->setVisible(_combo.editingId.has_value());
    // Price summary.
    clearLayout(_summaryBox);
    _summaryTexts.clear();
    const double total = _combo.itemsTotal(products);
    const double price = _combo.priceValue();
    _summary->setVisible(total > 0);
    if (total > 0) {
        auto line = [&](const QString& left, const QString& right) {
            auto* w = new QWidget(_summary);
            auto* l = new QHBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(plain(left, 13, 500, m.muted(), w), 1);
            l->addWidget(plain(right, 13, 800, m.ink(), w));
            _summaryBox->addWidget(w);
            // _summaryTexts mirrors what the box shows and is what comboSummaryText() returns, so
            // a line added to one belongs in the other.
            _summaryTexts << left + QLatin1Char(' ') + right;
        };
        line(QStringLiteral("Items bought separately"), rupeeText(total));
        if (price > 0)
            line(QStringLiteral("Combo price"), rupeeText(price));
        // With items worth 300, a price of 250 gives a saving of 50 and a price of 320 the
        // warning. At exactly 300 neither appears, and a price of 0 counts as not entered: no
        // price line and no pill.
        if (price > 0 && price < total) {
            auto* pill = plain(QStringLiteral("Customer saves ") + rupeeText(total - price), 12, 800,
                               m.tealInk(), _summary);
            pill->setContentsMargins(dpi(10), dpi(4), dpi(10), dpi(4));
            pill->setStyleSheet(QStringLiteral("background:%1; border-radius:%2px")
                                    .arg(m.greenSoft().name(QColor::HexArgb))
                                    .arg(dpi(10)));
            _summaryBox->addWidget(pill, 0, Qt::AlignLeft);
            _summaryTexts << pill->text();
        } else if (price > total) {
            auto* pill = plain(QStringLiteral("The combo costs more than the items bought separately."), 12, 700,
                               m.redInk(), _summary);
            pill->setWordWrap(true);
            pill->setContentsMargins(dpi(10), dpi(4), dpi(10), dpi(4));
            pill->setStyleSheet(QStringLiteral("background:%1; border-radius:%2px")
                                    .arg(m.redSoft().name(QColor::HexArgb))
                                    .arg(dpi(10)));
            _summaryBox->addWidget(pill);
            _summaryTexts << pill->text();
        }
    }
    _preview->setVisible(!filled.empty());
    _previewText->setText(_combo.kotPreview(products));
}

// Entry 0 has an empty string as its data, so choosing it passes an empty id to pick(). The ids go
// under Qt::UserRole, the role that itemData() and findData() use by default. _pickerFor is set
// last, to mark the model as current for this list.
void StockFormCard::_buildPickerModel()
{
    const auto& products = _view->products();
    _pickerModel->clear();
    auto* pick = new QStandardItem(QString::fromUtf8("\u2014 Pick a dish \u2014"));
    pick->setData(QString(), Qt::UserRole);
    _pickerModel->appendRow(pick);
    for (int k : stock::comboPicker(products)) {
        auto* item = new QStandardItem(stock::textOf(products[size_t(k)], "name"));
        item->setData(json::textOr(json::member(products[size_t(k)], "id")), Qt::UserRole);
        _pickerModel->appendRow(item);
    }
    _pickerFor = &products;
}

void StockFormCard::_resetCombo()
{
    _combo.reset();
    for (TextField* f : {_comboName, _comboSku, _comboPrice, _comboCost}) {
        const QSignalBlocker block(f);
        f->clear();
    }
    refreshCombo();
}

// Loads a saved combo into the builder and shows it. edit() must come before the fields, as their
// texts are taken from _combo; with _mode already set, refreshCombo() also builds the dish picker
// if it is out of date.
void StockFormCard::_editCombo(const ManagerProduct& product)
{
    _mode = Mode::combo;
    _combo.edit(product, _view->products());
    const std::pair<TextField*, QString> fields[] = {
        {_comboName, _combo.name}, {_comboSku, _combo.sku}, {_comboPrice, _combo.price}, {_comboCost, _combo.cost}};
    for (const auto& [f, t] : fields) {
        const QSignalBlocker block(f);
        f->setText(t);
    }
    _refreshTabs();
    refreshCombo();
    StockSettings::setTab(QStringLiteral("combo"));
}

QCoro::Task<> StockFormCard::_submitCombo()
{
    const auto& products = _view->products();
    // check() gives a reason or nothing. A reason ends the submit before _saving is set, so the
    // form stays usable.
    if (const auto why = _combo.check(products)) {
        mgrToast(this, *why, true);
        co_return;
    }
    // What is saved is what the rows show.
    _combo.normalise(products);
    // The request is built after normalise() and before the first wait, and the call keeps its own
    // copy. products is a reference into the view and is not used past this point.
    const Json body = _combo.request(products);
    _saving = true;
    _button->setBusy(true);
    const QString clientId = _comboAttempt.idFor(body);
    std::function<QCoro::Task<Json>()> call = [session = _view->_session, body, clientId]() {
        return ManagerApi::saveCombo(session, body, clientId);
    };
    QCoro::Task<> saving = _view->_run(this, std::move(call), [this](std::optional<Json> reply) {
        _saving = false;
        _button->setBusy(false);
        // A failed save leaves the builder and its fields as they were for another try. After a
        // success the attempt is confirmed, the form is emptied and the view reloads.
        if (!reply)
            return;
        _comboAttempt.confirmed();
        mgrToast(this, json::textOr(json::member(*reply, "message")));
        _resetCombo();
        _view->_load();
    });
    co_await std::move(saving);
}
