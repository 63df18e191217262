#include "restaurant/order/cart_line_row.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "restaurant/model/res_records.h"
#include "restaurant/order/product_photo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr quint32 kAccent = 0xFFE5303B;

QColor textColour(bool dark) { return dark ? QColor(255, 255, 255, 230) : QColor::fromRgba(0xFF1D2129); }

void setTextColour(QLabel* l, const QColor& colour)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
}

class LineLabel : public QLabel {
public:
    LineLabel(std::function<void()> onClick, QWidget* parent) : QLabel(parent), _onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

    // A wrapped label lays its text out again for every height asked; the
    // cart's layout asks each row on any change, so the answer is kept.
    int heightForWidth(int w) const override
    {
        if (w != _hfwWidth || text() != _hfwText || font() != _hfwFont) {
            _hfwHeight = QLabel::heightForWidth(w);
            _hfwWidth = w;
            _hfwText = text();
            _hfwFont = font();
        }
        return _hfwHeight;
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onClick)
            _onClick();
    }

private:
    std::function<void()> _onClick;
    mutable int _hfwWidth = -1, _hfwHeight = -1;
    mutable QString _hfwText;
    mutable QFont _hfwFont;
};

void setTextIfChanged(QLabel* l, const QString& text)
{
    if (l->text() != text)
        l->setText(text);
}
} // namespace

CartLineRow::CartLineRow(int index, std::function<void(int, Action)> act, QWidget* parent) : QWidget(parent), _index(index)
{
    setObjectName(QStringLiteral("cart-row"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(look::dpMargins(2, 2, 2, 2));
    // A tap on the name opens the notes and add-ons, on the amount the price.
    _name = new LineLabel([act, index] { act(index, Action::Notes); }, this);
    _name->setFont(look::font(13, 500));
    _name->setWordWrap(true);
    _notes = new LineLabel([act, index] { act(index, Action::Notes); }, this);
    _notes->setFont(look::font(11, 500));
    _notes->setWordWrap(true);
    _notes->hide();
    auto* nameCol = new QVBoxLayout;
    nameCol->setSpacing(0);
    nameCol->addWidget(_name);
    nameCol->addWidget(_notes);
    _row->addLayout(nameCol, 1);
    _amount = new LineLabel([act, index] { act(index, Action::Price); }, this);
    _amount->setFont(look::font(13, 800));
    _row->addWidget(_amount);
    for (const auto& [glyph, action] : {std::pair{QStringLiteral("−"), Action::Minus}, std::pair{QStringLiteral("+"), Action::Plus},
                                        std::pair{QStringLiteral("✕"), Action::Remove}}) {
        auto* b = new QToolButton(this);
        b->setObjectName(action == Action::Minus  ? QStringLiteral("cart-minus")
                         : action == Action::Plus ? QStringLiteral("cart-plus")
                                                  : QStringLiteral("cart-delete"));
        b->setText(glyph);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(look::font(13, 900));
        connect(b, &QToolButton::clicked, this, [act, index, action] { act(index, action); });
        _row->addWidget(b);
    }
}

void CartLineRow::showLine(const Json& line, bool flash, bool dark)
{
    const QString id = json::textOf(json::member(line, "id"));
    if (!_thumb || id != _thumbId || int(dark) != _shown) {
        // The picture is the line's product's, drawn for the theme.
        delete _thumb;
        _thumb = new CartItemThumb(json::member(line, "id"), 34, dark, this);
        _row->insertWidget(0, _thumb);
        _thumbId = id;
    }
    if (int(dark) != _shown) {
        setTextColour(_name, textColour(dark));
        setTextColour(_notes, colour::argb(dark ? 0xFFFFC857 : 0xFFB7791F));
        setTextColour(_amount, textColour(dark));
        _shown = int(dark);
    }
    if (int(flash) != _flash) {
        setAutoFillBackground(flash);
        if (flash) {
            QPalette pal = palette();
            pal.setColor(QPalette::Window, colour::withOpacity(kAccent, 0.16));
            setPalette(pal);
        }
        _flash = int(flash);
    }
    const QString notes = json::textOr(json::member(line, "notes"));
    const QString variant = json::textOr(json::member(line, "variant"));
    QString text = QStringLiteral("%1 × %2").arg(ResCartLine::qtyOf(line)).arg(json::textOf(json::member(line, "name")));
    if (!variant.isEmpty() && variant.toLower() != QLatin1String("base"))
        text += QStringLiteral(" (") + variant + QLatin1Char(')');
    setTextIfChanged(_name, text);
    setTextIfChanged(_notes, notes);
    _notes->setVisible(!notes.isEmpty());
    setTextIfChanged(_amount,
                     QStringLiteral("₹") + QString::number(qRound64(json::doubleOr(json::member(line, "price")) * ResCartLine::qtyOf(line))));
}
