/*
 * Lets the user pick how much of one product to add to the cart, as packs or as a loose amount,
 * and hands the chosen mode and quantity to a callback. The quantity rules sit in _choice: taps
 * and typing change it, and refresh() then redraws the labels, chips, warning and action button
 * from it. The plus, minus and step buttons change _choice first and then write its text into the
 * field, whose textChanged signal brings on the redraw. press() closes the dialog before it calls
 * the callback. showQuantityDialog() wraps the widget in a glass shell sized to the window and
 * shows it over a dimmed barrier.
 */
#include "retail/sale/quantity_dialog.h"

#include "core/colour.h"
#include "core/product_units.h"
#include "look/glass_button.h"
#include "look/glass_chip.h"
#include "look/glass_dialog_shell.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_dialog.h"
#include "look/retail_glass.h"
#include "look/scan_refusal.h"
#include "retail/sale/model/retail_cart_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Button colours when the quantity exceeds the stock; the second also colours the warning text.
constexpr quint32 kAmberA = 0xFFF59E0B;
constexpr quint32 kAmberB = 0xFFD97706;

// The colour goes into the style sheet as #AARRGGBB, so a translucent text colour keeps its alpha;
// a plain name() would drop it.
QLabel* text(QWidget* parent, double size, int weight, const QColor& c)
{
    auto* l = new QLabel(parent);
    l->setFont(look::font(size, weight));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(c.name(QColor::HexArgb)));
    return l;
}

// The button is also the context object of the connection, so onTap goes away with it and can't
// run after the button is gone.
QToolButton* roundIcon(QWidget* parent, const QString& icon, bool dark, std::function<void()> onTap)
{
    auto* b = new QToolButton(parent);
    b->setFixedSize(look::dpi(52), look::dpi(52));
    b->setIcon(icons::icon(icon, retail::primaryText(dark), look::dpi(24)));
    b->setIconSize(look::dpSize(24, 24));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;border-radius:%2px;background:%3;}")
                         .arg(retailBorderColor(dark).name(QColor::HexArgb))
                         .arg(look::dpi(16))
                         .arg(dark ? QStringLiteral("rgba(255,255,255,18)") : QStringLiteral("rgba(255,255,255,200)")));
    QObject::connect(b, &QToolButton::clicked, b, std::move(onTap));
    return b;
}
}  // namespace

// Builds the widgets once, mostly empty; refresh() fills in what depends on the choice. The mode
// and unit rows are made only for a product that allows loose sale, which is why refresh() tests
// _modeRow before it touches them.
QuantityDialog::QuantityDialog(const Json& product, const retail_cart::Cart* cart, bool dark, AddFn onAdd,
                               QWidget* parent)
    : QWidget(parent), _choice(product, cart), _dark(dark), _onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("QuantityDialog"));
    const QColor strong = retail::primaryText(dark), muted = retail::mutedText(dark);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(20, 18, 20, 18));
    col->setSpacing(look::dpi(12));

    auto* title = new QHBoxLayout;
    auto* name = text(this, 19, 800, strong);
    name->setText(json::textOf(json::member(product, "name")));
    name->setWordWrap(true);
    title->addWidget(name, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIcon(icons::icon(QStringLiteral("close"), strong, look::dpi(22)));
    connect(close, &QToolButton::clicked, this, [this] { popOnce(this); });
    title->addWidget(close);
    col->addLayout(title);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(look::dpi(8));
    const QString sku = json::textOf(json::member(product, "sku"));
    chips->addWidget(new GlassChip({sku.isEmpty() ? QStringLiteral("N/A") : sku, dark, false,
                                    QColor::fromRgba(retail::kEmerald), QStringLiteral("qr_code_2")},
                                   this));
    chips->addWidget(new GlassChip(
        {_choice.unitChip(), dark, false, QColor::fromRgba(retail::kEmerald), QStringLiteral("inventory_2")}, this));
    if (!_choice.packToLooseChip().isEmpty())
        chips->addWidget(new GlassChip(
            {_choice.packToLooseChip(), dark, false, QColor::fromRgba(retail::kEmerald), QStringLiteral("straighten")},
            this));
    chips->addStretch(1);
    col->addLayout(chips);

    auto* stockRow = new QHBoxLayout;
    // Adds a small caption with a value label under it. The label comes back through the reference
    // to the member pointer, so refresh() can set its text later.
    auto kv = [&](const QString& label, QLabel*& value) {
        auto* box = new QVBoxLayout;
        auto* l = text(this, 10.5, 800, muted);
        l->setText(label);
        box->addWidget(l);
        value = text(this, 15, 800, strong);
        value->setWordWrap(true);
        box->addWidget(value);
        stockRow->addLayout(box, 1);
    };
    kv(QStringLiteral("IN STOCK"), _stock);
    kv(QStringLiteral("AFTER THIS"), _after);
    col->addLayout(stockRow);

    if (_choice.allowsLoose()) {
        _modeRow = new QWidget(this);
        auto* mv = new QVBoxLayout(_modeRow);
        mv->setContentsMargins(0, 0, 0, 0);
        auto* sellAs = text(_modeRow, 10.5, 800, muted);
        sellAs->setText(QStringLiteral("SELL AS"));
        mv->addWidget(sellAs);
        auto* tiles = new QHBoxLayout;
        // These chips start with empty options; refresh() gives them their text, selection and tap
        // action.
        _packTile = new GlassChip({}, _modeRow);
        _looseTile = new GlassChip({}, _modeRow);
        _packTile->setObjectName(QStringLiteral("packTile"));
        _looseTile->setObjectName(QStringLiteral("looseTile"));
        tiles->addWidget(_packTile, 1);
        tiles->addWidget(_looseTile, 1);
        mv->addLayout(tiles);
        col->addWidget(_modeRow);

        _unitRow = new QWidget(this);
        auto* uv = new QHBoxLayout(_unitRow);
        uv->setContentsMargins(0, 0, 0, 0);
        auto* enterIn = text(_unitRow, 10.5, 800, muted);
        enterIn->setText(QStringLiteral("ENTER IN"));
        uv->addWidget(enterIn);
        _unitLoose = new GlassChip({}, _unitRow);
        _unitSub = new GlassChip({}, _unitRow);
        uv->addWidget(_unitLoose);
        uv->addWidget(_unitSub);
        uv->addStretch(1);
        col->addWidget(_unitRow);
    }

    auto* entry = new QHBoxLayout;
    // The lambda reads _field at the tap, not here, so the button can be made before the field
    // exists.
    entry->addWidget(roundIcon(this, QStringLiteral("remove"), dark, [this] {
        _choice.minus();
        _field->setText(_choice.text());
    }));
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("quantityField"));
    _field->setAlignment(Qt::AlignCenter);
    _field->setPlaceholderText(QStringLiteral("0"));
    _field->setFont(look::font(26, 800));
    _field->setValidator(new QRegularExpressionValidator(QRegularExpression(QuantityChoice::fieldPattern()), _field));
    // A scan while the dialog is open is no quantity.
    ScanRefusal::guard(_field, ScanRefusal::Kind::Quantity);
    // Set before textChanged is connected: the handler calls refresh(), which needs the labels,
    // step row and button that are made further down.
    _field->setText(_choice.text());
    _field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}").arg(strong.name()));
    // Typed text differs from _choice.text() and is passed on. Text that came from _choice, after
    // plus, minus or a step, is equal and is not parsed a second time, but the redraw still runs.
    connect(_field, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t != _choice.text())
            _choice.setText(t);
        refresh();
    });
    entry->addWidget(_field, 1);
    _fieldUnit = text(this, 13, 700, muted);
    entry->addWidget(_fieldUnit);
    entry->addWidget(roundIcon(this, QStringLiteral("add"), dark, [this] {
        _choice.plus();
        _field->setText(_choice.text());
    }));
    col->addLayout(entry);

    _steps = new QHBoxLayout;
    _steps->setSpacing(look::dpi(6));
    col->addLayout(_steps);

    auto* summary = new QHBoxLayout;
    _summaryLeft = text(this, 13, 700, strong);
    _summaryRight = text(this, 17, 900, strong);
    summary->addWidget(_summaryLeft, 1);
    summary->addWidget(_summaryRight);
    col->addLayout(summary);

    _warning = text(this, 12.5, 700, QColor::fromRgba(kAmberB));
    _warning->setObjectName(QStringLiteral("stockWarning"));
    _warning->setWordWrap(true);
    col->addWidget(_warning);

    _action = new GlassButton({}, this);
    _action->setObjectName(QStringLiteral("quantityAction"));
    col->addWidget(_action);
    // Must come last, since refresh() writes to the widgets made above without checking them,
    // apart from the loose-sale rows.
    refresh();
}

// Does nothing for an invalid quantity. Otherwise _choice.press() decides: true closes the dialog
// and reports the quantity, false keeps it open and redraws it, so that the button and warning
// show the new state.
void QuantityDialog::press()
{
    if (!_choice.valid())
        return;
    if (_choice.press()) {
        // Mode, quantity and callback are copied to locals before the pop, so nothing after
        // popOnce() reads a member of the closing dialog.
        const QString mode = _choice.unitMode();
        const double q = _choice.quantity();
        AddFn add = _onAdd;
        popOnce(this);
        if (add)
            add(mode, q);
        return;
    }
    refresh();
}

// Redraws everything from _choice. It leaves the field's text alone, so it can run inside the
// textChanged handler without setting that signal off again.
void QuantityDialog::refresh()
{
    const QColor green = QColor::fromRgba(retail::kEmerald), red = QColor::fromRgba(0xFFDC2626);
    _stock->setText(_choice.stockText());
    // A stock of 0 is already red, while a remainder of 0 below is still green: taking exactly the
    // last of the stock is no shortfall.
    _stock->setStyleSheet(QStringLiteral("color:%1;background:transparent;")
                              .arg((_choice.stock() <= 0 ? red : retail::primaryText(_dark)).name()));
    _after->setText(_choice.afterText());
    _after->setStyleSheet(
        QStringLiteral("color:%1;background:transparent;").arg((_choice.afterValue() >= 0 ? green : red).name()));
    if (_modeRow) {
        const bool loose = _choice.mode() == SaleMode::loose;
        _modeRow->setVisible(_choice.offersModes());
        GlassChipOptions pack{_choice.packTileTitle() + u'\n' + _choice.packTileSubtitle(), _dark, !loose, green};
        pack.onTap = [this] {
            _choice.setMode(SaleMode::pack);
            refresh();
        };
        _packTile->setOptions(pack);
        GlassChipOptions looseTile{_choice.looseTileTitle() + u'\n' + _choice.looseTileSubtitle(), _dark, loose, green};
        looseTile.onTap = [this] {
            _choice.setMode(SaleMode::loose);
            refresh();
        };
        _looseTile->setOptions(looseTile);
        // The choice of entry unit shows only in loose mode and only if there is a sub unit. The
        // two chips are filled in pack mode too, so they are ready when the row appears.
        _unitRow->setVisible(loose && _choice.subUnit());
        if (_choice.subUnit()) {
            GlassChipOptions a{_choice.looseUnit(), _dark, _choice.entryUnit() == _choice.looseUnit(), green};
            a.onTap = [this] {
                _choice.setEntryUnit(_choice.looseUnit());
                refresh();
            };
            GlassChipOptions b{*_choice.subUnit(), _dark, _choice.entryUnit() == *_choice.subUnit(), green};
            b.onTap = [this] {
                _choice.setEntryUnit(*_choice.subUnit());
                refresh();
            };
            _unitLoose->setOptions(a);
            _unitSub->setOptions(b);
        }
    }
    // A loose amount of something countable gets a digits-only keyboard; other amounts, packs
    // included, get one for formatted numbers.
    _field->setInputMethodHints(_choice.mode() == SaleMode::loose && _choice.countable() ? Qt::ImhDigitsOnly
                                                                                         : Qt::ImhFormattedNumbersOnly);
    _fieldUnit->setText(_choice.fieldUnit());
    rebuildChips();
    _summaryLeft->setText(_choice.summaryLeft());
    _summaryRight->setText(_choice.summaryRight());
    _warning->setText(_choice.warning());
    _warning->setVisible(!_choice.warning().isEmpty());
    GlassButtonOptions o;
    o.label = _choice.buttonLabel();
    // An invalid quantity leaves the button without a tap action; press() checks again for itself.
    if (_choice.valid())
        o.onTap = [this] { press(); };
    // Over stock the button turns amber, with a warning icon until the excess is confirmed and the
    // cart icon after that.
    if (_choice.exceeds()) {
        o.colors = {QColor::fromRgba(kAmberA), QColor::fromRgba(kAmberB)};
        o.icon = _choice.overStockConfirmed() ? QStringLiteral("add_shopping_cart") : QStringLiteral("error_outline");
    } else {
        o.icon = QStringLiteral("add_shopping_cart");
    }
    _action->setOptions(o);
}

// Rebuilds the step chips only when their labels or the mode changed. Labels 1, 5 and 10 in pack
// mode give the key "1|5|10P". refresh() comes here on each keystroke, and also during a step
// chip's own tap, where an unchanged key leaves that chip in place.
void QuantityDialog::rebuildChips()
{
    QStringList labels;
    const QList<double> steps = _choice.steps();
    for (double s : steps)
        labels << _choice.stepLabel(s);
    const QString key = labels.join(u'|') + (_choice.mode() == SaleMode::loose ? u'L' : u'P');
    if (key == _stepsKey)
        return;
    _stepsKey = key;
    // takeAt() hands over the layout item but not its widget, so both are deleted. The trailing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = _steps->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < steps.size(); ++i) {
        const double s = steps[i];
        GlassChipOptions o{labels[i], _dark, false, QColor::fromRgba(retail::kEmerald)};
        // The step is captured by value, as the loop variable is gone by the time of the tap.
        o.onTap = [this, s] {
            _choice.pickStep(s);
            _field->setText(_choice.text());
        };
        _steps->addWidget(new GlassChip(o, this));
    }
    // The loop above removed the old stretch along with the chips, so it is added again to keep
    // the chips to the left.
    _steps->addStretch(1);
}

// Selects the preset quantity, so the first digit typed replaces it instead of being appended.
void QuantityDialog::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    _field->setFocus();
    _field->selectAll();
}

// A press that no child widget takes lands here and takes the focus from the field.
void QuantityDialog::mousePressEvent(QMouseEvent* e)
{
    _field->clearFocus();
    QWidget::mousePressEvent(e);
}

void showQuantityDialog(QWidget* context, const Json& product, const retail_cart::Cart* cart, bool dark,
                        QuantityDialog::AddFn onAdd)
{
    Navigator* nav = Navigator::root();
    if (!nav)
        nav = Navigator::of(context);
    // Without a navigator the width counts as 1000, which gives the wide layout. Above 600 the
    // shell is 440 wide with the larger margins; at exactly 600 or less it fills the width with
    // the smaller ones.
    const double width = nav ? look::logical(nav->width()) : 1000;
    auto* content = new QuantityDialog(product, cart, dark, std::move(onAdd));
    auto* shell = new GlassDialogShell(content, dark, width > 600 ? 440.0 : GlassDialogShell::kFill,
                                       width > 600 ? QMarginsF(24, 40, 24, 40) : QMarginsF(12, 24, 12, 24));
    RetailDialogOptions o;
    // Black with alpha 0x73, 115 of 255, so about 45% opaque; fromRgba() keeps that alpha.
    o.barrierColor = QColor::fromRgba(0x73000000);
    o.barrierDismissible = true;
    showRetailDialog(context, shell, o);
}
