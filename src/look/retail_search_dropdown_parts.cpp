#include "look/retail_search_dropdown_parts.h"

#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace retail_pick {

QColor primaryText(bool dark) { return dark ? QColor(Qt::white) : QColor::fromRgba(0xFF0B1714); }
QColor mutedText(bool dark) { return QColor::fromRgba(dark ? 0xFFC5D4CE : 0xFF3E4F48); }
QColor borderColor(bool dark) { return QColor::fromRgba(dark ? 0x29FFFFFF : 0xFFD2E0DA); }

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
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
    const bool tap = _pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    _pressed = false;
    if (tap && onTap) {
        auto fn = onTap;  // the tap may rebuild (and delete) this box
        fn();
    }
}

SearchField::SearchField(bool dark, const QString& hint, double iconSize, double textSize, bool clearable, QWidget* parent)
    : QWidget(parent), _dark(dark)
{
    setFixedHeight(look::dpi(40));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(look::dpi(4), 0, look::dpi(clearable ? 4 : 12), 0);
    row->setSpacing(0);
    auto* iconBox = new QWidget(this);
    iconBox->setFixedSize(look::dpi(34), look::dpi(34));
    auto* iconLay = new QHBoxLayout(iconBox);
    iconLay->setContentsMargins(0, 0, 0, 0);
    iconLay->addWidget(new IconView(QStringLiteral("search"), iconSize, QColor::fromRgba(kDeepEmerald), iconBox), 0,
                       Qt::AlignCenter);
    row->addWidget(iconBox);
    edit = new QLineEdit(this);
    edit->setFrame(false);
    edit->setPlaceholderText(hint);
    edit->setFont(look::font(textSize));
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, primaryText(dark));
    pal.setColor(QPalette::PlaceholderText, mutedText(dark));
    edit->setPalette(pal);
    edit->installEventFilter(this);
    row->addWidget(edit, 1);
    if (clearable) {
        auto* clear = new TapBox(this);
        clear->setObjectName(QStringLiteral("clearSearch"));
        clear->setFixedSize(look::dpi(32), look::dpi(32));
        auto* lay = new QHBoxLayout(clear);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(new IconView(QStringLiteral("close"), 16, mutedText(dark), clear), 0, Qt::AlignCenter);
        clear->onTap = [this] { edit->clear(); };
        clear->setVisible(false);
        connect(edit, &QLineEdit::textChanged, clear, [clear](const QString& t) { clear->setVisible(!t.isEmpty()); });
        row->addWidget(clear);
        _clear = clear;
    }
}

bool SearchField::eventFilter(QObject* o, QEvent* e)
{
    if (o == edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(o, e);
}

void SearchField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = edit->hasFocus();
    const double w = look::dp(focused ? 1.8 : 1.2);
    const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setBrush(QColor::fromRgba(_dark ? 0x0FFFFFFF : 0xB3FFFFFF));
    p.setPen(QPen(focused ? QColor::fromRgba(kEmerald) : borderColor(_dark), w));
    p.drawRoundedRect(r, look::dp(12), look::dp(12));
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
    return QSize(int(std::ceil(fm.horizontalAdvance(text()) + look::dp(16))), int(std::ceil(fm.height() + look::dp(4))));
}

void CountBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const double radius = std::min(look::dp(20), r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(_dark ? 0x0FFFFFFF : 0xFFF1F5F3));
    p.drawRoundedRect(r, radius, radius);
    p.setFont(font());
    p.setPen(mutedText(_dark));
    p.drawText(r, Qt::AlignCenter, text());
}

} // namespace retail_pick
