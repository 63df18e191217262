#include "retail/direct_pay/retail_form_parts.h"

#include "look/icons.h"
#include "look/metrics.h"

#include <QEvent>
#include <QMouseEvent>
#include <exception>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

using look::dp;
using look::dpi;

namespace retail_form {

QColor primaryText(bool dark) { return dark ? QColor(Qt::white) : QColor::fromRgba(0xFF0B1714); }
QColor secondaryText(bool dark) { return QColor::fromRgba(dark ? 0xFFC5D4CE : 0xFF3E4F48); }

QLabel* caption(const QString& text, double size, double spacing, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(look::font(size, 900, spacing));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(kDeepGreen));
    l->setPalette(pal);
    return l;
}

FormField::FormField(bool dark, const QString& hint, const QString& icon, double iconSize, const QColor& iconColour,
                     QWidget* parent)
    : QWidget(parent), _dark(dark)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, dpi(4), dpi(16), dpi(4));
    row->setSpacing(0);
    auto* iconBox = new QWidget(this);
    iconBox->setFixedSize(dpi(48), dpi(48));
    auto* iconLay = new QHBoxLayout(iconBox);
    iconLay->setContentsMargins(0, 0, 0, 0);
    _icon = new IconView(icon, iconSize, iconColour, iconBox);
    iconLay->addWidget(_icon, 0, Qt::AlignCenter);
    row->addWidget(iconBox);
    _edit = new QLineEdit(this);
    _edit->setFrame(false);
    _edit->setPlaceholderText(hint);
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, primaryText(dark));
    pal.setColor(QPalette::PlaceholderText, secondaryText(dark));
    _edit->setPalette(pal);
    _edit->setFont(look::font(14));
    _edit->installEventFilter(this);
    row->addWidget(_edit, 1);
}

void FormField::setIconColour(const QColor& c) { _icon->setColour(c); }

void FormField::setTextStyle(double size, int weight, const QColor& colour)
{
    _edit->setFont(look::font(size, weight));
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Text, colour);
    _edit->setPalette(pal);
}

bool FormField::eventFilter(QObject* o, QEvent* e)
{
    if (o == _edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(o, e);
}

void FormField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = _edit->hasFocus();
    const double w = dp(focused ? 1.8 : 1.2);
    const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setBrush(QColor::fromRgba(_dark ? 0x0FFFFFFF : 0xB3FFFFFF));
    p.setPen(QPen(focused ? QColor::fromRgba(kGreen) : QColor::fromRgba(_dark ? 0x29FFFFFF : 0xFFD2E0DA), w));
    p.drawRoundedRect(r, dp(16), dp(16));
}

Chip::Chip(bool dark, const QString& label, const QString& icon, QColor accent, double fontSize, QMargins padding,
           QWidget* parent)
    : QWidget(parent), _dark(dark), _accent(accent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(dpi(padding.left()), dpi(padding.top()), dpi(padding.right()), dpi(padding.bottom()));
    lay->setSpacing(dpi(4));
    if (!icon.isEmpty()) {
        _icon = new IconView(icon, fontSize + 2, Qt::white, this);
        lay->addWidget(_icon, 0, Qt::AlignVCenter);
    }
    _label = new QLabel(label, this);
    _label->setFont(look::font(fontSize, 400, 0.3));
    lay->addWidget(_label);
    _recolour();
}

void Chip::setSelected(bool on)
{
    if (on == _selected)
        return;
    _selected = on;
    _recolour();
}

void Chip::setLabel(const QString& label) { _label->setText(label); }
QString Chip::label() const { return _label->text(); }

void Chip::_recolour()
{
    QColor c = _selected ? QColor(Qt::white) : _dark ? QColor::fromRgba(0xDBFFFFFF) : _accent;
    if (!_selected && !_dark)
        c.setAlpha(242);
    if (_icon)
        _icon->setColour(c);
    QPalette pal = _label->palette();
    pal.setColor(QPalette::WindowText, c);
    _label->setPalette(pal);
    update();
}

void Chip::mousePressEvent(QMouseEvent* e) { e->accept(); }

void Chip::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) {
        auto fn = onTap;
        fn();
    }
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(dp(0.5), dp(0.5), -dp(0.5), -dp(0.5));
    const double r = std::min(dp(30), box.height() / 2);
    QColor a = _accent;
    if (_selected) {
        QColor end = _accent;
        end.setAlpha(184);
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, _accent);
        g.setColorAt(1, end);
        p.setBrush(g);
        p.setPen(QPen(QColor::fromRgba(0x66FFFFFF), dp(1)));
    } else if (_dark) {
        p.setBrush(QColor::fromRgba(0x14FFFFFF));
        a.setAlpha(89);
        p.setPen(QPen(a, dp(1)));
    } else {
        QColor fill = _accent;
        fill.setAlpha(26);
        p.setBrush(fill);
        a.setAlpha(71);
        p.setPen(QPen(a, dp(1)));
    }
    p.drawRoundedRect(box, r, r);
}

Card::Card(bool dark, double radius, QMargins padding, QWidget* parent) : QWidget(parent), _dark(dark), _radius(radius)
{
    setContentsMargins(dpi(padding.left()), dpi(padding.top()), dpi(padding.right()), dpi(padding.bottom()));
    _border = QColor::fromRgba(dark ? 0x29FFFFFF : 0xFFD2E0DA);
    _from = QColor::fromRgba(dark ? 0x24FFFFFF : 0xFFFFFFFF);
    _to = QColor::fromRgba(dark ? 0x0AFFFFFF : 0xFFF8FBFA);
}

void Card::setBorder(const QColor& colour, double width)
{
    _border = colour;
    _borderWidth = width;
    update();
}

void Card::setGradient(const QColor& from, const QColor& to)
{
    _from = from;
    _to = to;
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = dp(_borderWidth);
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, _from);
    g.setColorAt(1, _to);
    p.setBrush(g);
    p.setPen(QPen(_border, bw));
    p.drawRoundedRect(box, dp(_radius), dp(_radius));
}

ActionButton::ActionButton(const QString& label, const QString& busyLabel, const QString& icon, double height,
                           double fontSize, QWidget* parent)
    : QPushButton(label, parent), _label(label), _busyLabel(busyLabel), _iconName(icon), _fontSize(fontSize)
{
    setFixedHeight(dpi(height));
    setCursor(Qt::PointingHandCursor);
    setFont(look::font(fontSize, 700, 0.6));
    _colours = {QColor::fromRgba(kGreen), QColor::fromRgba(kDeepGreen)};
    connect(this, &QPushButton::clicked, this, [this] { run(); });
}

void ActionButton::setColours(const QList<QColor>& colours)
{
    _colours = colours;
    update();
}

void ActionButton::setLabel(const QString& label)
{
    _label = label;
    if (!_busy)
        setText(label);
}

QCoro::Task<> ActionButton::run()
{
    if (_busy || !action)
        co_return;
    QPointer<ActionButton> self(this);
    _busy = true;
    setText(_busyLabel);
    update();
    auto act = action;
    try {
        co_await act();
    } catch (const std::exception& e) {
        qWarning("while running a guarded retail action: %s", e.what());
    } catch (...) {
        qWarning("while running a guarded retail action");
    }
    if (!self)
        co_return;
    self->_busy = false;
    self->setText(self->_label);
    self->update();
}

void ActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_busy ? 0.55 : 1.0);
    const QRectF box = QRectF(rect()).adjusted(dp(0.5), dp(0.5), -dp(0.5), -dp(0.5));
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    for (int i = 0; i < _colours.size(); ++i)
        g.setColorAt(_colours.size() == 1 ? 0.0 : double(i) / (_colours.size() - 1), _colours[i]);
    p.setBrush(g);
    p.setPen(QPen(QColor::fromRgba(0x59FFFFFF), dp(1)));
    p.drawRoundedRect(box, dp(16), dp(16));
    if (_busy)
        return;
    p.setPen(Qt::white);
    p.setFont(font());
    const QFontMetricsF fm(font());
    const double iconSize = dp(20);
    const double textW = fm.horizontalAdvance(_label);
    const double total = iconSize + dp(8) + textW;
    double x = box.center().x() - total / 2;
    icons::paint(p, QRectF(x, box.center().y() - iconSize / 2, iconSize, iconSize), _iconName, Qt::white);
    x += iconSize + dp(8);
    p.drawText(QRectF(x, box.top(), textW + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

} // namespace retail_form
