// The "New Product" form of the Manage Stock card: name, SKU, barcode, unit,
// opening stock, prices, loose sale and portion sizes; one create request.
#include "core/colour.h"
#include "look/flow_layout.h"
#include "look/metrics.h"
#include "manager/manager_api.h"
#include "manager/mgr_components.h"
#include "manager/model/mgr_format.h"
#include "manager/stock_form_card.h"
#include "manager/stock_parts.h"
#include "manager/stock_tab.h"
#include "manager/unit_picker.h"
#include "platform/coro_callback.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using colour::argb;
using colour::withOpacity;
using look::dp;
using look::dpi;
using namespace stockui;

namespace {

// A barcode chip: the label in muted grey, then the value in bold.
class BarcodeChip : public QAbstractButton {
public:
    // A missing value is shown as a dash. The tappable flag settles three things together: the
    // hand cursor, the enabled state and the blue look that paintEvent picks.
    BarcodeChip(const QString& label, const std::optional<QString>& value, bool tappable, QWidget* parent)
        : QAbstractButton(parent), _label(label), _value(value.value_or(QString::fromUtf8("\u2014"))), _tap(tappable)
    {
        // paintEvent does not draw this joined text, as it paints the two parts in their own
        // fonts. barcodeChipTexts reads it back.
        setText(_label + QLatin1Char(' ') + _value);
        setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // A disabled button emits no clicked signal, so _refreshBarcode can connect its handler
        // whether or not there is a code to take.
        setEnabled(tappable);
    }
    QSize sizeHint() const override
    {
        // Measured with the same two fonts as paintEvent, so a font change must be made in both.
        // The 20 units are the left padding of 10 and as much again on the right.
        const double w = QFontMetricsF(look::font(11.5, 500)).horizontalAdvance(_label + QLatin1Char(' ')) +
            QFontMetricsF(look::font(11.5, 800)).horizontalAdvance(_value);
        return {int(w + dp(20)), dpi(26)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Mgr m = Mgr::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_tap ? m.blueSoft() : m.neutralSoft());
        p.drawRoundedRect(QRectF(rect()), dp(8), dp(8));
        const QFont a = look::font(11.5, 500), b = look::font(11.5, 800);
        const QString first = _label + QLatin1Char(' ');
        p.setFont(a);
        p.setPen(m.muted());
        p.drawText(QRectF(dp(10), 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, first);
        p.setFont(b);
        p.setPen(_tap ? m.blueInk() : m.ink());
        // The value starts where the label and its trailing space end, which keeps the two font
        // weights on one line without overlap.
        p.drawText(QRectF(dp(10) + QFontMetricsF(a).horizontalAdvance(first), 0, width(), height()),
                   Qt::AlignVCenter | Qt::AlignLeft, _value);
    }

private:
    QString _label, _value;
    bool _tap;
};

}  // namespace

// Built apart from _newProductFields, but newInputs and _newProductSaved use _name without a
// check, so both builders must have run before a submit. The text style keeps the digits-only
// filter of input() off this field.
QWidget* StockFormCard::_nameBlock(QWidget* panel)
{
    InputStyle s;
    s.text = true;
    s.hint = QStringLiteral("e.g. Copper Wire / Urea");
    _name = input(s, panel);
    _name->setObjectName(QStringLiteral("newName"));
    return field(caption(QStringLiteral("Product Name"), {}, false, {}, panel), _name, panel);
}

// Creates the controls once, then leaves what depends on unit and mode to _refreshNew. The unit
// slot stays empty here, as _syncUnitPicker fills it. The _newFields positions are a contract with
// newInputs: 0 quantity, 1 cost, 2 selling price, 3 loose price, 4 to 7 the portion prices.
void StockFormCard::_newProductFields(QWidget* panel, QVBoxLayout* col)
{
    const Mgr m = Mgr::of(this);
    col->addSpacing(dpi(12));
    col->addWidget(_barcodeField(panel));
    col->addSpacing(dpi(12));
    // A holder with its own layout keeps the picker's place in the column, so _syncUnitPicker can
    // remove and replace it without knowing what stands around it.
    auto* slot = new QWidget(panel);
    _unitSlot = new QVBoxLayout(slot);
    _unitSlot->setContentsMargins(0, 0, 0, 0);
    col->addWidget(slot);

    auto* divider = new QFrame(panel);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1").arg(m.line().name(QColor::HexArgb)));
    col->addSpacing(dpi(12));
    col->addWidget(divider);
    col->addSpacing(dpi(12));

    InputStyle strong;
    strong.strong = true;
    strong.tone = QStringLiteral("green");
    strong.hint = QStringLiteral("Qty");
    _newFields[0] = input(strong, panel);
    _qtyCaption = caption(QStringLiteral("Initial Qty"), {}, false, {}, panel);
    col->addWidget(field(_qtyCaption, _newFields[0], panel));
    col->addSpacing(dpi(12));
    InputStyle cost;
    cost.hint = QStringLiteral("Cost");
    _newFields[1] = input(cost, panel);
    InputStyle sell;
    sell.hint = QStringLiteral("Sell");
    sell.tone = QStringLiteral("green");
    _newFields[2] = input(sell, panel);
    // Created empty because its wording depends on the unit and on portions; _refreshNew writes it
    // before this method returns.
    _sellCaption = caption(QString(), {}, false, {}, panel);
    col->addWidget(grid2(field(caption(QStringLiteral("Buying Cost"), {}, false, {}, panel), _newFields[1], panel),
                         field(_sellCaption, _newFields[2], panel), panel));

    _newPortion =
        new CheckRow(QStringLiteral("Enable portion sizes "), QStringLiteral("(Small, Medium, Large)"), true, panel);
    col->addSpacing(dpi(12));
    col->addWidget(_newPortion);
    _newPortionBox = new RoundBox(m.dark ? argb(0xFF2A1A10) : argb(0xFFFFF4EC), argb(0xFFFED7AA), 10, panel);
    auto* pb = new QVBoxLayout(_newPortionBox);
    pb->setContentsMargins(dpi(12), dpi(12), dpi(12), dpi(12));
    pb->setSpacing(dpi(8));
    auto* note = new QLabel(_newPortionBox);
    note->setTextFormat(Qt::RichText);
    note->setWordWrap(true);
    note->setFont(look::font(12, 500));
    QString noteText = QStringLiteral("Small, Medium &amp; Large are <b>required</b> when sizes are on.");
    note->setText(richHtml(richB(noteText.replace(QStringLiteral("&amp;"), QStringLiteral("&")))));
    pb->addWidget(note);
    const char* names[4] = {"Small", "Medium", "Large", "Extra Large"};
    QWidget* cells[4];
    for (int i = 0; i < 4; ++i) {
        InputStyle s;
        s.hint = QString::fromUtf8("\u20B9");
        // Small lands in slot 4, Medium in 5, Large in 6 and Extra Large in 7, and newInputs reads
        // them back by the same numbers.
        _newFields[4 + i] = input(s, _newPortionBox);
        // The condition i < 3 puts the required star on Small, Medium and Large, and leaves Extra
        // Large without one.
        cells[i] = field(caption(QString::fromLatin1(names[i]), {}, i < 3, {}, _newPortionBox), _newFields[4 + i],
                         _newPortionBox);
    }
    pb->addWidget(grid2(cells[0], cells[1], _newPortionBox));
    pb->addWidget(grid2(cells[2], cells[3], _newPortionBox));
    col->addSpacing(dpi(8));
    col->addWidget(_newPortionBox);
    // The tick affects more than its box: it also dims the selling price and drops its star, so
    // the whole refresh runs.
    connect(_newPortion, &QAbstractButton::toggled, this, [this] { _refreshNew(); });

    // Slot 3 is filled after slots 4 to 7 because the loose price stands below the portion box;
    // the slot number does not follow the order on screen.
    _newFields[3] = input(InputStyle{}, panel);
    _looseCaption = caption(QString(), {}, false, {}, panel);
    col->addSpacing(dpi(12));
    col->addWidget(field(_looseCaption, _newFields[3], panel));
    _allowLoose = new CheckRow(QStringLiteral("Allow loose sale"), QString(), false, panel);
    col->addSpacing(dpi(12));
    col->addWidget(_allowLoose);
    // Must come last: it uses the captions, the selling price field, the tick row and the portion
    // box without checking that they exist.
    _refreshNew();
}

// Holds two alternatives in one place, a notice and the entry box, and _refreshBarcode shows one
// of them according to what the view reports as supported.
QWidget* StockFormCard::_barcodeField(QWidget* panel)
{
    const Mgr m = Mgr::of(this);
    auto* holder = new QWidget(panel);
    auto* hc = new QVBoxLayout(holder);
    hc->setContentsMargins(0, 0, 0, 0);
    hc->setSpacing(0);
    _barcodeMissing = new RoundBox(m.neutralSoft(), Qt::transparent, 10, holder);
    auto* ml = new QVBoxLayout(_barcodeMissing);
    ml->setContentsMargins(dpi(12), dpi(10), dpi(12), dpi(10));
    auto* missing = mgr::label(
        QString::fromUtf8("Barcode: not available yet \u2014 the server needs its barcode update (database migration). "
                          "Scanning still works by SKU code."),
        12, 500, [](const Mgr& mm) { return mm.muted(); }, _barcodeMissing);
    missing->setWordWrap(true);
    ml->addWidget(missing);
    hc->addWidget(_barcodeMissing);

    _barcodeBox = new QWidget(holder);
    auto* bc = new QVBoxLayout(_barcodeBox);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(dpi(6));
    _barcodeCaption = caption(QStringLiteral("Barcode"), {}, false, {}, _barcodeBox);
    bc->addWidget(_barcodeCaption);
    InputStyle s;
    s.text = true;
    s.hint = QStringLiteral("Leave empty for the next code");
    _barcode = input(s, _barcodeBox);
    _barcode->setObjectName(QStringLiteral("newBarcode"));
    // The decoration is read, altered and set back whole, so the colours and padding chosen by
    // input() survive.
    FieldDecoration d = _barcode->decoration();
    d.textSize = 15;
    d.textWeight = 700;
    d.letterSpacing = 1.2;
    d.prefixIcon = QStringLiteral("qr_code_scanner");
    d.prefixIconSize = 18;
    d.prefixMinBox = 34;
    d.prefixIconColor = m.muted();
    _barcode->setDecoration(d);
    _barcode->setMaxLength(stock::kBarcodeMax);
    // Listens to textChanged rather than textEdited, so codes set by program are filtered and
    // refresh the chips as typed ones do.
    connect(_barcode, &QLineEdit::textChanged, this, [this](const QString& t) {
        const QString clean = stock::barcodeFilter(t);
        if (clean != t) {
            // Without the blocker setText would enter this handler again. The refresh below still
            // runs, once, on the filtered text.
            const QSignalBlocker b(_barcode);
            _barcode->setText(clean);
        }
        _refreshBarcode();
    });
    bc->addWidget(_barcode);
    _barcodeChips = new QWidget(_barcodeBox);
    new FlowLayout(_barcodeChips, dpi(6), dpi(6));
    bc->addWidget(_barcodeChips);
    hc->addWidget(_barcodeBox);
    _refreshBarcode();
    return holder;
}

QString StockFormCard::barcodeNoteText() const { return stock::barcodeNote(_barcode->text(), _view->_barcodeNext); }

QStringList StockFormCard::barcodeChipTexts() const
{
    QStringList out;
    // isHidden looks at the chip's own flag and not at its parents, so the texts can be read while
    // the form itself is out of sight.
    for (QObject* o : _barcodeChips->children())
        if (auto* b = qobject_cast<QAbstractButton*>(o); b && !b->isHidden())
            out << b->text();
    return out;
}

void StockFormCard::useNextBarcode()
{
    // Setting the text goes through the textChanged handler, which rebuilds the chips: "Use next"
    // becomes the ticked "Next". With no next code the field stays as it is.
    if (_view->_barcodeNext)
        _barcode->setText(*_view->_barcodeNext);
}

void StockFormCard::_refreshBarcode()
{
    const bool supported = _view->_barcodeSupported;
    _barcodeMissing->setVisible(!supported);
    _barcodeBox->setVisible(supported);
    // The notice stands alone in this case, so the caption and chips of the hidden box are left as
    // they were.
    if (!supported)
        return;
    _barcodeCaption->setText(captionHtml(QStringLiteral("Barcode"), {}, false, barcodeNoteText()));
    auto* flow = static_cast<FlowLayout*>(_barcodeChips->layout());
    // The chips are rebuilt rather than updated, as their text and tappable state are fixed when
    // they are constructed.
    flow->clear();
    const auto& next = _view->_barcodeNext;
    flow->addWidget(new BarcodeChip(QStringLiteral("Previous"), _view->_barcodeLast, false, _barcodeChips));
    const bool isNext = next && _barcode->text().trimmed() == *next;
    // Three outcomes. With next code 1005 and 1005 in the field, the chip reads "Next" with a tick
    // and cannot be tapped; with another text it offers "Use next 1005"; with no next code it
    // shows a dash and is disabled.
    auto* chip = new BarcodeChip(isNext ? QString::fromUtf8("Next \u2713") : QStringLiteral("Use next"), next,
                                 !isNext && next, _barcodeChips);
    connect(chip, &QAbstractButton::clicked, this, [this] { useNextBarcode(); });
    flow->addWidget(chip);
}

void StockFormCard::_refreshNew()
{
    const bool restaurant = _view->_restaurantMode;
    // The tick counts only in restaurant mode, so one left on from before neither shows the box
    // nor dims the price in the other mode.
    const bool portions = restaurant && _newPortion->isChecked();
    const QString unit = _unitChoice.unitType;
    const QColor green = Mgr::of(this).dark ? argb(0xFF5EEAD4) : argb(0xFF047857);
    _qtyCaption->setText(captionHtml(QStringLiteral("Initial Qty"), {}, false, stock::quantityNote(unit)));
    // The star is dropped while portions are on, since the price then comes from the sizes.
    _sellCaption->setText(
        captionHtml(QStringLiteral("Selling Price"), green, !portions, QStringLiteral("per ") + stock::unitWord(unit)));
    _looseCaption->setText(captionHtml(QStringLiteral("Loose Price"), {}, false, stock::looseNote(unit)));
    // Removes the effect of an earlier call, which Qt deletes with it, so the price returns to
    // full strength when portions go off.
    _newFields[2]->setGraphicsEffect(nullptr);
    if (portions) {
        auto* e = new QGraphicsOpacityEffect(_newFields[2]);
        // Only the look changes: the field still takes typing, and newInputs still reads it.
        e->setOpacity(0.5);
        _newFields[2]->setGraphicsEffect(e);
    }
    _newPortion->setVisible(restaurant);
    _newPortionBox->setVisible(portions);
}

// Brings the picker in line with the mode, restaurant setting and owner, and can be called
// repeatedly. A picker that still fits is kept with its state; one that is unwanted or made for
// another owner or setting is removed, and a new one is made if the mode asks for it.
void StockFormCard::_syncUnitPicker()
{
    // The slot exists only once _newProductFields has run.
    if (!_unitSlot)
        return;
    const bool want = _mode == Mode::newProduct;
    const bool stale = _unitPicker &&
        (_unitPicker->model().restaurant != _view->_restaurantMode || _unitPicker->model().ownerId != _view->_ownerId);
    if (_unitPicker && (!want || stale)) {
        _unitSlot->removeWidget(_unitPicker);
        _unitPicker->hide();
        // Deletion waits for the event loop, so the picker is taken out of the layout and hidden
        // first, and the pointer is cleared to let the next block make a new one.
        _unitPicker->deleteLater();
        _unitPicker = nullptr;
    }
    if (want && !_unitPicker) {
        // The callback is held by the picker, so it checks a guarded pointer to the form instead
        // of capturing this.
        QPointer<StockFormCard> self(this);
        _unitPicker = new UnitPicker(_view->_restaurantMode, _view->_ownerId, [self](const UnitChoice& c) {
            if (!self)
                return;
            self->_unitChoice = c;
            self->_refreshNew();
        });
        _unitSlot->addWidget(_unitPicker);
    }
}

void StockFormCard::_newProductCatalogueApplied()
{
    // A typed barcode stays; a blank one or the old next code follows the new next code.
    const QString now = _barcode->text().trimmed();
    // For example, with 1005 shown as next and still in the field, a catalogue that brings 1006
    // changes the field to 1006, while a typed 7777 is kept.
    if (now.isEmpty() || (_shownNext && now == *_shownNext)) {
        // The change handler is held back because _refreshBarcode runs below, after the other
        // state has been updated.
        const QSignalBlocker b(_barcode);
        _barcode->setText(_view->_barcodeNext.value_or(QString()));
    }
    // Stored only after the comparison above, which needs the code that was offered before this
    // catalogue.
    _shownNext = _view->_barcodeNext;
    _syncUnitPicker();
    _refreshBarcode();
    _refreshNew();
}

NewProductInputs StockFormCard::newInputs() const
{
    // Gathers the texts as typed, with no parsing or checks; _submitNew passes them to
    // newProductError. The slot numbers must match those assigned in _newProductFields.
    NewProductInputs in;
    in.name = _name->text();
    in.sku = _skuChoice;
    in.barcode = _barcode->text();
    in.unit = _unitChoice;
    in.quantity = _newFields[0]->text();
    in.cost = _newFields[1]->text();
    in.sell = _newFields[2]->text();
    in.loose = _newFields[3]->text();
    in.allowLoose = _allowLoose->isChecked();
    in.portions = _newPortion->isChecked();
    in.small = _newFields[4]->text();
    in.medium = _newFields[5]->text();
    in.large = _newFields[6]->text();
    in.extraLarge = _newFields[7]->text();
    return in;
}

// Checks the inputs, builds the body, then sends it through the view's _run. A failed check ends
// here with a message, before the busy state is set or a client id is asked for.
QCoro::Task<> StockFormCard::_submitNew()
{
    const NewProductInputs in = newInputs();
    const QString error = stock::newProductError(in);
    if (!error.isEmpty()) {
        mgrToast(this, error, true);
        co_return;
    }
    const Json body = stock::productCreateForm(in, _view->_barcodeSupported, _view->_restaurantMode);
    // One client id per upload: a retry of the same form after a lost reply carries it again.
    const QString clientId = _createAttempt.idFor(body);
    // Set before the request starts and undone first thing in the reply handler, whether or not a
    // reply came. Without a reply the fields and the attempt are left untouched, ready for another
    // try.
    _saving = true;
    _button->setBusy(true);
    // Session, body and id are captured by value, so edits made in the form during the upload do
    // not reach the request.
    std::function<QCoro::Task<Json>()> call = [session = _view->_session, body, clientId]() {
        return ManagerApi::createProduct(session, body, clientId);
    };
    QCoro::Task<> saving = _view->_run(this, std::move(call), [this](std::optional<Json> reply) {
        _saving = false;
        _button->setBusy(false);
        if (reply)
            _newProductSaved(*reply);
    });
    co_await std::move(saving);
}

void StockFormCard::_newProductSaved(const Json& reply)
{
    // A 2xx that says it failed is not a success.
    if (json::member(reply, "success") == Json(false)) {
        const QString message = json::textOr(json::member(reply, "message"));
        mgrToast(this, message.isEmpty() ? QStringLiteral("The product was not created. Please try again.") : message,
                 true);
        // Leaves before confirmed() and the clearing, so the user's entries stay in the form.
        return;
    }
    _createAttempt.confirmed();
    // Emptying the barcode matters for the reload below: _newProductCatalogueApplied puts the new
    // next code only into a field that is blank or still holds the old one.
    for (TextField* f : {_name, _newFields[0], _newFields[1], _newFields[2], _newFields[3], _newFields[4],
                         _newFields[5], _newFields[6], _newFields[7], _barcode})
        f->clear();
    _allowLoose->setChecked(false);
    _newPortion->setChecked(false);
    if (_unitPicker)
        _unitPicker->reset();
    // Needed even after setChecked, which signals only on a change: with the tick already off,
    // nothing else here would refresh the captions after the picker's reset.
    _refreshNew();
    mgrToast(this, QStringLiteral("Stock & Prices updated successfully!"));
    const qint64 id = toI(json::member(json::member(reply, "product"), "id"));
    // The continuation captures the view and the id but not the form. The flash is handed over to
    // follow the reload, because the new product's row comes with the fresh list, and an id that
    // is not positive flashes nothing.
    StockTab* view = _view;
    corocallback::whileAlive(view->tabObject(), view->_load(), [view, id] {
        if (id > 0)
            view->_flash(id);
    });
}
