/*
 * Implements the small widgets the retail pickers share: an eliding label, a tap box, a search row
 * and a count pill. The label keeps its whole text and cuts it while painting, so a resize needs
 * no new text. In the search row the field merely draws the close icon, and a TapBox laid over it
 * takes the tap. The edit's textChanged signal drives both, so icon and tap target come and go
 * together.
 */
#include "look/retail_search_dropdown_parts.h"

#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/retail_glass.h"
#include "look/text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace retail_pick {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    // An ignored width lets the layout squeeze the label below its text; a long text is then
    // elided rather than widening its row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedLabel::setTextColour(const QColor& c)
{
    _colour = c;
    update();
}

void ElidedLabel::setFullText(const QString& t)
{
    if (t == text())
        return;
    // The old text must be kept before setText replaces it. A hidden label changes at once, and a
    // change during a fade drops the oldest text and restarts from 0 with the one that was fading
    // in.
    if (_fadeMs > 0 && Navigator::animationsEnabled() && isVisible()) {
        _old = text();
        if (!_fade) {
            _fade = new QVariantAnimation(this);
            _fade->setStartValue(0.0);
            _fade->setEndValue(1.0);
            connect(_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
            connect(_fade, &QVariantAnimation::finished, this, [this] {
                _old.clear();
                update();
            });
        }
        _fade->stop();
        _fade->setDuration(_fadeMs);
        _fade->start();
    }
    setText(t);
}

QSize ElidedLabel::sizeHint() const
{
    // Rounding up plus one spare pixel keeps fractional widths from eliding a text at its own
    // hint: 40.2 gives 42.
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(text()))) + 1, int(std::ceil(fm.height())));
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    const QFontMetricsF fm(font());
    const QRectF r = contentsRect();
    auto draw = [&](const QString& t, double opacity) {
        p.setOpacity(opacity);
        p.setPen(_colour.isValid() ? _colour : palette().color(foregroundRole()));
        p.drawText(r, int(alignment() | Qt::TextSingleLine), fm.elidedText(t, Qt::ElideRight, r.width()));
    };
    // At 0.25 the old text is drawn at 0.75 opacity and the new one at 0.25; with no fade running
    // v is 1 and the new text stands alone.
    const bool fading = _fade && _fade->state() == QAbstractAnimation::Running;
    const double v = fading ? _fade->currentValue().toDouble() : 1.0;
    if (fading && !_old.isEmpty())
        draw(_old, 1.0 - v);
    draw(text(), v);
}

TapBox::TapBox(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TapBox::enterEvent(QEnterEvent*)
{
    _hover = true;
    hoverChanged();
}

void TapBox::leaveEvent(QEvent*)
{
    _hover = false;
    hoverChanged();
}

void TapBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        _pressed = true;
        e->accept();
    }
}

void TapBox::mouseReleaseEvent(QMouseEvent* e)
{
    // A tap needs its press to have started in this box. Releasing any button clears the flag, so
    // a right release during a left press cancels the tap.
    const bool tap = _pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    _pressed = false;
    if (tap && onTap) {
        auto fn = onTap;  // the tap may rebuild (and delete) this box
        fn();
    }
}

SearchField::SearchField(bool dark, const QString& hint, double iconSize, double textSize, bool clearable,
                         QWidget* parent)
    : QWidget(parent), _dark(dark), _hint(hint), _iconSize(iconSize), _textSize(textSize)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* field = new TextField(FieldDecoration{}, this);
    edit = field;
    lay->addWidget(field);
    if (clearable) {
        auto* clear = new TapBox(this);
        clear->setObjectName(QStringLiteral("clearSearch"));
        clear->setFixedSize(look::dpi(32), look::dpi(32));
        clear->setCursor(Qt::PointingHandCursor);
        clear->onTap = [this] { edit->clear(); };
        clear->setVisible(false);
        _clear = clear;
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) {
            _clear->setVisible(!t.isEmpty());
            _decorate(!t.isEmpty());
        });
    }
    _decorate(false);
}

void SearchField::_decorate(bool withClear)
{
    RetailFieldOptions o;
    o.dense = true;
    o.hint = _hint;
    o.prefixIcon = QStringLiteral("search");
    if (withClear)
        o.suffixIcon = QStringLiteral("close");
    FieldDecoration d = retailFieldDecoration(_dark, o);
    d.prefixIconColor = QColor::fromRgba(retail::kDeepEmerald);
    d.prefixIconSize = _iconSize;
    d.suffixIconSize = 16;
    d.textSize = _textSize;
    d.textColor = retail::primaryText(_dark);
    // The cast holds because the constructor puts a TextField into `edit`; assigning another kind
    // of QLineEdit there would break it.
    static_cast<TextField*>(edit)->setDecoration(d);
}

void SearchField::resizeEvent(QResizeEvent*)
{
    // The tap target sits over the close icon that the field draws.
    if (_clear)
        _clear->move(width() - _clear->width() - look::dpi(4), (height() - _clear->height()) / 2);
}

CountBadge::CountBadge(int count, bool dark, QWidget* parent) : QLabel(QString::number(count), parent), _dark(dark)
{
    setFont(look::font(11));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CountBadge::sizeHint() const
{
    const QFontMetricsF fm(font());
    // The text is centred, so the extra 16 and 4 become 8 at either side and 2 above and below.
    return QSize(int(std::ceil(fm.horizontalAdvance(text()) + look::dp(16))),
                 int(std::ceil(fm.height() + look::dp(4))));
}

void CountBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // Capping the radius at half the height keeps the ends round: a badge 18 high with a larger
    // limit uses 9.
    const double radius = std::min(look::dp(20), r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(_dark ? 0x0FFFFFFF : 0xFFF1F5F3));
    p.drawRoundedRect(r, radius, radius);
    p.setFont(font());
    p.setPen(retail::mutedText(_dark));
    p.drawText(r, Qt::AlignCenter, text());
}

}  // namespace retail_pick
