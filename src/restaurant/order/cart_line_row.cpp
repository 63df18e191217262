/*
 * Builds, fills and paints one row of the cart: stepper, picture, name with chips and combo parts,
 * price and remove button. The constructor makes the lasting widgets without any line data;
 * showLine then fills them and rebuilds the picture, chips or combo parts only when their content
 * differs. A tap changes nothing here: it goes to the callback with the row's index and an Action,
 * and new numbers appear at the next showLine. The flash runs apart from this, as setFlash
 * animates one value that paintEvent turns into a cached background.
 */
#include "restaurant/order/cart_line_row.h"

#include "core/colour.h"
#include "core/money.h"
#include "core/shown_text.h"
#include "look/elided_label.h"
#include "look/face_cache.h"
#include "look/flow_layout.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/tap_area.h"
#include "look/text_label.h"
#include "restaurant/model/res_records.h"
#include "restaurant/order/cart_line_look.h"
#include "restaurant/order/pos_product_card.h"
#include "restaurant/order/product_photo.h"

#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace {
using namespace livecart;

QColor withAlpha(const QColor& c, double a) { return colour::withOpacity(c, a); }

QLabel* label(QWidget* parent, double size, int weight, const QColor& colour)
{
    return look::textLabel(QString(), size, weight, colour, parent);
}

void setTextIfChanged(QLabel* l, const QString& text)
{
    if (l->text() != text)
        l->setText(text);
}

// The row's glyphs, drawn once per name, colour and size: every new line
// makes a row.
QIcon rowIcon(const QString& name, const QColor& colour, int size)
{
    // Nothing is dropped from this hash, so it grows with each distinct name, colour and size. It
    // has no lock and belongs to the GUI thread. The key uses the colour with its alpha, so two
    // shades that differ only in opacity get separate icons.
    static QHash<QString, QIcon> kept;
    const QString key =
        name + QLatin1Char('|') + colour.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(size);
    auto it = kept.find(key);
    if (it == kept.end())
        it = kept.insert(key, icons::icon(name, colour, size));
    return *it;
}

// One chip: a pill in its colour with a glyph and a short text.
class ChipView : public QWidget {
public:
    // The text is shortened once, here, to at most 150 dp, and both sizeHint and paintEvent use
    // that result. The accessible name keeps the full text. Mouse events pass through, so a tap on
    // a chip reaches the tap area that holds the name.
    ChipView(const CartLineChip& chip, bool dark, QWidget* parent) : QWidget(parent), _chip(chip), _dark(dark)
    {
        setObjectName(QStringLiteral("cart-chip"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QFontMetricsF fm(font());
        _shown = fm.elidedText(chip.text, Qt::ElideRight, look::dp(150));
        setAccessibleName(chip.text);
    }
    const CartLineChip& chip() const { return _chip; }
    QFont font() const { return look::font(8.5, 900); }
    QSize sizeHint() const override
    {
        // The first three parts, 6 + 10 + 3, are the left margin, the glyph and the gap. They add
        // up to the 19 dp at which paintEvent starts the text, so change both together. Rounding
        // up keeps the last letter from being cut.
        const double w =
            look::dp(6) + look::dp(10) + look::dp(3) + QFontMetricsF(font()).horizontalAdvance(_shown) + look::dp(7);
        return QSize(int(std::ceil(w)), look::dpi(18));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = colour::argb(_chip.colour);
        // The half-pixel inset keeps the one-pixel outline wholly inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(c, _dark ? 0.40 : 0.28), 1));
        p.setBrush(withAlpha(c, _dark ? 0.18 : 0.10));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const double g = look::dp(10);
        icons::paint(p, QRectF(look::dp(6), (height() - g) / 2, g, g), _chip.glyph, c);
        p.setFont(font());
        // On a light background the text is the chip's colour darkened by 42%, to stand out from
        // the pale fill of the same colour.
        p.setPen(_dark ? c : darkened(c, 0.42));
        p.drawText(QRectF(look::dp(19), 0, width() - look::dp(19), height()), Qt::AlignVCenter | Qt::AlignLeft, _shown);
    }

private:
    CartLineChip _chip;
    bool _dark;
    QString _shown;
};

// The parts of a combo line, painted as the product card lists them.
class ComboRows : public QWidget {
public:
    ComboRows(ComboContents parts, bool dark, QWidget* parent) : QWidget(parent), _parts(std::move(parts)), _dark(dark)
    {
        setObjectName(QStringLiteral("cart-combo"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The height is worked out for size 10, the size paintEvent passes too; if they differed,
        // the parts would be cut off or leave a gap. It is set once because showLine replaces the
        // whole widget when the parts change.
        setFixedHeight(int(std::ceil(combocontents::height(_parts, 10))));
    }
    const ComboContents& parts() const { return _parts; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = colour::argb(kAccent);
        combocontents::paint(p, QRectF(rect()), _parts, _dark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138), 10,
                             &accent);
    }

private:
    ComboContents _parts;
    bool _dark;
};

// The stepper pill: minus, the quantity, and plus on a red cap.
class Stepper : public QWidget {
public:
    // Holds no quantity of its own. The row connects to the two buttons and writes the number into
    // qty, so a press alone leaves the shown number as it was.
    Stepper(bool dark, QWidget* parent) : QWidget(parent), _dark(dark)
    {
        setObjectName(QStringLiteral("cart-stepper"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        minus = new QToolButton(this);
        minus->setObjectName(QStringLiteral("cart-minus"));
        minus->setFixedSize(look::dpi(24), look::dpi(26));
        minus->setIcon(rowIcon(QStringLiteral("remove"), colour::argb(kAccent), look::dpi(15)));
        minus->setAutoRaise(true);
        minus->setCursor(Qt::PointingHandCursor);
        minus->setToolTip(QStringLiteral("Less"));
        qty = label(this, 12.5, 900, ink(dark));
        qty->setObjectName(QStringLiteral("cart-qty"));
        qty->setAlignment(Qt::AlignCenter);
        // A minimum only: a single digit does not narrow the pill, while a long number can still
        // widen it.
        qty->setMinimumWidth(look::dpi(17));
        plus = new QToolButton(this);
        plus->setObjectName(QStringLiteral("cart-plus"));
        plus->setFixedSize(look::dpi(26), look::dpi(26));
        plus->setIcon(rowIcon(QStringLiteral("add"), Qt::white, look::dpi(15)));
        plus->setAutoRaise(true);
        plus->setCursor(Qt::PointingHandCursor);
        plus->setToolTip(QStringLiteral("More"));
        h->addWidget(minus);
        h->addWidget(qty);
        h->addWidget(plus);
        setFixedHeight(look::dpi(26));
    }
    QToolButton* minus;
    QToolButton* plus;
    QLabel* qty;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double rad = r.height() / 2;
        QPainterPath pill;
        pill.addRoundedRect(r, rad, rad);
        p.fillPath(pill, _dark ? QColor(0, 0, 0, 77) : QColor(Qt::white));
        p.save();
        // The gradient is filled as a plain rectangle behind the plus button, and the clip gives
        // it the pill's round end. The clip is lifted again before the outline is drawn, or the
        // outer half of that stroke would be lost.
        p.setClipPath(pill);
        QLinearGradient g(plus->geometry().topLeft(), plus->geometry().bottomRight());
        g.setColorAt(0, colour::argb(kAccent));
        g.setColorAt(1, darkened(colour::argb(kAccent), 0.2));
        p.fillRect(QRectF(plus->geometry()), g);
        p.restore();
        p.setPen(QPen(withAlpha(colour::argb(kAccent), 0.4), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(pill);
    }

private:
    bool _dark;
};

// Reads the chips back from the widgets, so no second list has to be kept in step with them. The
// cast skips the layout, which is also a child of the host. No host gives an empty list, which
// equals the chips of a line that has none, and showLine then builds nothing.
QList<CartLineChip> chipsShown(const QWidget* host)
{
    QList<CartLineChip> out;
    if (host)
        for (const QObject* o : host->children())
            if (auto* c = dynamic_cast<const ChipView*>(o))
                out.append(c->chip());
    return out;
}

}  // namespace

// The callback must not be empty, since every tap calls it unchecked. The handlers read _index
// when the tap happens, so a row that stands for another position needs only a new index and no
// new connections.
CartLineRow::CartLineRow(std::function<void(int, Action)> act, bool dark, QWidget* parent)
    : QWidget(parent), _act(std::move(act)), _dark(dark)
{
    setObjectName(QStringLiteral("cart-row"));
    // A short list scrolls; it never squeezes a row below its content.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(look::dpMargins(8, 7, 6, 7));
    _row->setSpacing(look::dpi(8));

    // Stepper; the steps find the line again by identity after a passcode.
    auto* stepper = new Stepper(dark, this);
    _qty = stepper->qty;
    connect(stepper->minus, &QToolButton::clicked, this, [this] { _act(_index, Action::Minus); });
    connect(stepper->plus, &QToolButton::clicked, this, [this] { _act(_index, Action::Plus); });
    _row->addWidget(stepper, 0, Qt::AlignTop);

    // Name, chips and combo parts: a tap anywhere opens the notes and add-ons.
    auto* main = new look::TapArea([this] { _act(_index, Action::Notes); }, this);
    main->setObjectName(QStringLiteral("cart-line-main"));
    _mainCol = new QVBoxLayout(main);
    _mainCol->setContentsMargins(0, 0, 0, 0);
    _mainCol->setSpacing(look::dpi(3));
    _name = new ElidedLabel(QString(), main);
    _name->setFont(look::font(12.5, 700));
    QPalette pal = _name->palette();
    pal.setColor(QPalette::WindowText, ink(dark));
    _name->setPalette(pal);
    _name->setObjectName(QStringLiteral("cart-line-name"));
    _mainCol->addWidget(_name);
    _row->addWidget(main, 1);

    // Price: the line amount, and the unit price when there are several.
    auto* priceCol = new look::TapArea([this] { _act(_index, Action::Price); }, this);
    priceCol->setObjectName(QStringLiteral("cart-line-price"));
    auto* pcol = new QVBoxLayout(priceCol);
    pcol->setContentsMargins(0, 0, 0, 0);
    pcol->setSpacing(0);
    _amount = label(priceCol, 13, 900, ink(dark));
    _amount->setObjectName(QStringLiteral("cart-line-amount"));
    _amount->setAlignment(Qt::AlignRight);
    pcol->addWidget(_amount);
    // Quieter than the amount, still readable on the row's face.
    _each = label(priceCol, 8.5, 600, dark ? QColor(255, 255, 255, 166) : QColor::fromRgba(0xFF5F6673));
    _each->setObjectName(QStringLiteral("cart-line-each"));
    _each->setAlignment(Qt::AlignRight);
    pcol->addWidget(_each);
    pcol->addStretch(1);
    _row->addWidget(priceCol, 0);

    auto* del = new QToolButton(this);
    del->setObjectName(QStringLiteral("cart-delete"));
    del->setFixedSize(look::dpi(24), look::dpi(24));
    del->setIcon(rowIcon(QStringLiteral("close"), muted(dark), look::dpi(16)));
    del->setAutoRaise(true);
    del->setCursor(Qt::PointingHandCursor);
    del->setToolTip(QStringLiteral("Remove"));
    connect(del, &QToolButton::clicked, this, [this] { _act(_index, Action::Remove); });
    _row->addWidget(del, 0, Qt::AlignTop);
}

// Brings the row up to date with a line, touching only what differs from what is shown. The first
// call also adds the picture, which the constructor leaves out.
void CartLineRow::showLine(const Json& line, bool flash)
{
    // Comes before the early return, because the flash can change while the line stays the same.
    setFlash(flash);
    // _shown makes sure the first call fills the row even if the line equals the initial value of
    // _line.
    if (_shown && line == _line)
        return;
    _shown = true;
    const double price = ResCartLine::priceOf(line);
    const qint64 qty = ResCartLine::qtyOf(line);
    setTextIfChanged(_qty, QString::number(qty));

    const QString id = json::textOf(json::member(line, "id"));
    // A new quantity or note keeps the picture; only another id replaces it. Deleting the old one
    // also takes it out of the layout, so position 1 is again the place between the stepper and
    // the name.
    if (!_thumb || id != _thumbId) {
        delete _thumb;
        _thumb = new CartItemThumb(json::member(line, "id"), 34, _dark, this);
        _row->insertWidget(1, _thumb, 0, Qt::AlignTop);
        _thumbId = id;
    }

    const QString name = shown_text::name(json::textOr(json::member(line, "name")));
    setTextIfChanged(_name, name.isEmpty() ? QStringLiteral("Item") : name);
    const QList<CartLineChip> chips = chipsOf(line);
    // Compares text, colour and glyph in order. Going from "KOT 1/2" to "KOT SENT" rebuilds all
    // the chips, while a price change leaves them alone.
    if (chips != chipsShown(_chips)) {
        // Deletes the chips and their layout along with the host. The pointer must be cleared,
        // because with no chips left no new host is made and the next call reads it again.
        delete _chips;
        _chips = nullptr;
        if (!chips.isEmpty()) {
            _chips = new QWidget(_name->parentWidget());
            _chips->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* flow = new FlowLayout(_chips, look::dpi(4), look::dpi(4));
            flow->setContentsMargins(0, 0, 0, 0);
            for (const CartLineChip& c : chips)
                flow->addWidget(new ChipView(c, _dark, _chips));
            // Position 1 is right below the name, so the chips stay above the combo parts even
            // when those were added earlier.
            _mainCol->insertWidget(1, _chips);
        }
    }
    ComboContents parts = ComboContents::of(line);
    auto* shownParts = static_cast<ComboRows*>(_combo);
    // Without a combo widget there is nothing to do if the line has no parts; with one, its rows
    // must equal the new ones. The cast relies on _combo being given only a ComboRows or null.
    if (!(shownParts ? shownParts->parts().rows == parts.rows : parts.isEmpty())) {
        delete _combo;
        _combo = nullptr;
        if (!parts.isEmpty()) {
            // The parts are moved into the widget here, so don't read them further down.
            _combo = new ComboRows(std::move(parts), _dark, _name->parentWidget());
            _mainCol->addWidget(_combo);
        }
    }

    setTextIfChanged(_amount, money::rupees(ResCartLine::amountOf(line), money::Places::Whole, money::Grouping::None));
    // The unit price's line stays in place, empty for one unit: showing a
    // label again costs far more than setting its text.
    setTextIfChanged(_each,
                     qty > 1 ? money::rupees(price, money::Places::TwoUnlessWhole, money::Grouping::None) +
                             QStringLiteral(" ea")
                             : QString());
    // Kept last, as the state that the next call compares with.
    _line = line;
}

// Starts the fade towards the flashed or the normal look. A repeated call with the same value
// returns at once, so frequent refreshes don't restart a running fade. The animation is made at
// the first change, so a row that never flashes has none.
void CartLineRow::setFlash(bool on)
{
    if (on == _flash)
        return;
    _flash = on;
    setProperty("flashed", on);
    if (!_wash) {
        _wash = new QVariantAnimation(this);
        _wash->setDuration(300);
        _wash->setEasingCurve(QEasingCurve::OutCubic);
        connect(_wash, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _t = v.toDouble();
            update();
        });
    }
    _wash->stop();
    // Starts from the present value, not from an end: a flash switched off at 0.6 fades from 0.6
    // to 0 without a jump.
    _wash->setStartValue(_t);
    _wash->setEndValue(on ? 1.0 : 0.0);
    _wash->start();
}

void CartLineRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The flash eases in twenty steps; each face is drawn once per size.
    const int step = qRound(std::clamp(_t, 0.0, 1.0) * 20);
    look::paintCachedFace(this, painter, QStringLiteral("cart-row|%1|%2|%3").arg(step).arg(_dark).arg(look::dp(1)),
                          [this, step](QPainter& p) { paintFace(p, step / 20.0); });
}

void CartLineRow::paintFace(QPainter& p, double t)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = colour::argb(kAccent);
    const QColor faceOff = _dark ? QColor(255, 255, 255, 11) : QColor::fromRgba(0xFFF7F8FA);
    const QColor faceOn = withAlpha(accent, _dark ? 0.16 : 0.07);
    const QColor lineOff = _dark ? QColor(255, 255, 255, 18) : QColor::fromRgba(0xFFE9EBEF);
    const QColor lineOn = withAlpha(accent, 0.7);
    // The outline grows from 1 to 1.4 dp as the flash comes in. Insetting the rectangle by half
    // that width keeps the whole stroke inside the row at every step.
    const double w = (1 + 0.4 * t) * look::dp(1);
    const double r = look::dp(13);
    p.setPen(QPen(colour::mix(lineOff, lineOn, t), w));
    p.setBrush(colour::mix(faceOff, faceOn, t));
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), r, r);
}
