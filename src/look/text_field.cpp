#include "look/text_field.h"

#include "look/icons.h"
#include "look/metrics.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTimerEvent>

using namespace look;

namespace {
// The application's style without a text cursor. QLineEdit draws its cursor
// with the pen of the text, so a field whose cursor has a colour of its own
// hides that one and paints its own in the same place.
class CursorlessStyle : public QProxyStyle {
public:
    CursorlessStyle() : QProxyStyle(baseStyle()) { }
    int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override
    {
        if (m == PM_TextCursorWidth)
            return 0;
        return QApplication::style()->pixelMetric(m, o, w);
    }
    int styleHint(StyleHint h, const QStyleOption* o, const QWidget* w, QStyleHintReturn* r) const override
    {
        return QApplication::style()->styleHint(h, o, w, r);
    }

private:
    static QStyle* baseStyle()
    {
        const QString name = QApplication::style()->name();
        QStyle* s = name.isEmpty() ? nullptr : QStyleFactory::create(name);
        return s ? s : QStyleFactory::create(QStringLiteral("Fusion"));
    }
};

QStyle* cursorlessStyle()
{
    // One for every such field; the fields do not own it.
    static QPointer<QStyle> style;
    if (!style) {
        style = new CursorlessStyle;
        style->setParent(qApp);
    }
    return style;
}

// The caret's column is padded in cursorRect(): 5 before it, 4 after it.
constexpr int kCursorRectLead = 5;
}  // namespace

TextField::TextField(const FieldDecoration& d, QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(this, &QLineEdit::textChanged, this, [this] { update(); });
    // Typing or moving the cursor shows it at once, as QLineEdit does.
    auto wake = [this] {
        if (_ownCursor && hasFocus())
            restartBlink();
    };
    connect(this, &QLineEdit::cursorPositionChanged, this, wake);
    connect(this, &QLineEdit::textChanged, this, wake);
    // A caret at rest (no flash time) stays shown; the blink comes back with the flash time.
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, wake);
    connect(this, &QLineEdit::selectionChanged, this, [this] {
        if (_ownCursor)
            update();
    });
    setDecoration(d);
}

void TextField::setDecoration(const FieldDecoration& d)
{
    _d = d;
    _frame.clear();
    setFont(look::font(d.textSize, d.textWeight, d.letterSpacing));
    setAlignment(d.textAlignment | Qt::AlignVCenter);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, d.textColor);
    pal.setColor(QPalette::PlaceholderText, Qt::transparent);  // the hint is drawn with its own style
    setPalette(pal);
    useOwnCursor(d.cursorColor.isValid() && d.cursorColor != d.textColor);
    applyMargins();
    updateGeometry();
    update();
}

void TextField::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
    // Under a style sheet set on a parent the line edit's panel is drawn with
    // that sheet's background, over the field's fill and outline: a rule of
    // its own keeps the panel clear.
    if (e->type() == QEvent::StyleChange)
        keepPanelClear();
}

bool TextField::event(QEvent* e)
{
    if (e->type() == QEvent::Polish)
        keepPanelClear();
    return QLineEdit::event(e);
}

void TextField::keepPanelClear()
{
    if (styleSheet().isEmpty() && style()->inherits("QStyleSheetStyle"))
        setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
}

void TextField::useOwnCursor(bool on)
{
    if (on == _ownCursor)
        return;
    _ownCursor = on;
    setStyle(on ? cursorlessStyle() : nullptr);
    if (on && hasFocus())
        restartBlink();
    else
        _blink.stop();
    update();
}

void TextField::restartBlink()
{
    _blinkOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash >= 2)
        _blink.start(flash / 2, this);
    else
        _blink.stop();  // no blinking: always shown
    update(cursorRect());
}

void TextField::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != _blink.timerId()) {
        QLineEdit::timerEvent(e);
        return;
    }
    _blinkOn = !_blinkOn;
    update(cursorRect());
}

bool TextField::cursorShown() const
{
    if (!_ownCursor || !hasFocus() || isReadOnly() || !inputMask().isEmpty() || !_blinkOn)
        return false;
    QStyleOptionFrame o;
    initStyleOption(&o);
    return !hasSelectedText() || style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &o, this);
}

QRectF TextField::cursorBar() const
{
    const QRect r = cursorRect();
    const int w = std::max(1, QApplication::style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    return QRectF(r.x() + kCursorRectLead, r.y(), w, r.height() - 1);
}

namespace {
// The label's styles: the resting label at the default label size, the
// floating one at three quarters of it; neither takes the text's spacing.
QFont restingLabelFont() { return look::font(16, 400); }
QFont floatingLabelFont() { return look::font(12, 400); }
}  // namespace

double TextField::labelInset() const
{
    return _d.label.isEmpty() ? 0.0 : QFontMetricsF(floatingLabelFont()).height() / 2;
}

double TextField::prefixBox() const
{
    if (_d.prefixIcon.isEmpty())
        return 0;
    return std::max(_d.prefixMinBox, _d.prefixIconSize + 24);
}

void TextField::applyMargins()
{
    const QMarginsF& p = _d.contentPadding;
    const double left = _d.prefixIcon.isEmpty() ? p.left() : prefixBox();
    const double right = p.right() + (_d.suffixIcon.isEmpty() ? 0 : _d.suffixIconSize + 12);
    setTextMargins(dpi(left), int(std::lround(labelInset())), dpi(right) + int(std::ceil(suffixRoom())), 0);
}

double TextField::suffixRoom() const
{
    if (_d.suffix.isEmpty())
        return 0;
    return QFontMetricsF(look::font(_d.textSize, _d.textWeight)).horizontalAdvance(_d.suffix) + dp(4);
}

QSize TextField::sizeHint() const
{
    const QFontMetricsF fm(font());
    const double text = fm.height();
    const double h = std::max(dp(_d.contentPadding.top() + _d.contentPadding.bottom()) + text,
                              _d.prefixIcon.isEmpty() ? 0.0 : dp(_d.prefixMinBox));
    return {dpi(200), int(std::ceil(h + labelInset()))};
}

QSize TextField::minimumSizeHint() const { return {dpi(40), sizeHint().height()}; }

bool TextField::labelFloats() const { return !_d.label.isEmpty() && (hasFocus() || !text().isEmpty()); }

void TextField::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    if (_ownCursor)
        restartBlink();
    update();
}

void TextField::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    _blink.stop();
    _blinkOn = false;
    update();
}

void TextField::paintEvent(QPaintEvent* e)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = hasFocus();
        const double bw = dp(focused ? _d.focusedBorderWidth : _d.borderWidth);
        const QColor bc = focused ? _d.focusedBorder : _d.border;
        const double r = dp(_d.radius);
        // The outline leaves room above it for the upper half of a floating label.
        const double inset = labelInset();
        const QRectF box = QRectF(rect()).adjusted(0, inset, 0, 0);

        const bool floating = labelFloats();
        const QFont labelFont = floatingLabelFont();
        const QFontMetricsF lfm(labelFont);
        const double labelW = lfm.horizontalAdvance(_d.label);
        // A centred field floats its label centred as well.
        const double labelX =
            (_d.textAlignment & Qt::AlignHCenter) ? (width() - labelW) / 2 : dp(_d.contentPadding.left());
        // The fill, the outline and the icons change only with focus and the
        // label's place: kept as a picture, so that a repaint of what lies
        // beneath (a moving backdrop) copies them instead of filling paths again.
        const QString key = QStringLiteral("%1|%2|%3|%4").arg(focused).arg(floating).arg(labelX).arg(dp(1));
        _frame.paint(this, p, e->region(), key, [&](QPainter& f) {
            QPainterPath shape;
            shape.addRoundedRect(box, r, r);
            f.fillPath(shape, _d.fill);
            if (bc.alpha() > 0 && bw > 0) {
                // Drawn inside the outline; a floating label cuts a gap into its top edge.
                f.save();
                if (floating) {
                    const double x0 = labelX - dp(_d.labelGap);
                    const double w = labelW + 2 * dp(_d.labelGap);
                    QPainterPath clip;
                    clip.addRect(QRectF(rect()));
                    QPainterPath gap;
                    gap.addRect(QRectF(x0, 0, w, inset + bw + 1));
                    f.setClipPath(clip.subtracted(gap));
                }
                f.setPen(QPen(bc, bw));
                f.setBrush(Qt::NoBrush);
                f.drawRoundedRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), std::max(0.0, r - bw / 2),
                                  std::max(0.0, r - bw / 2));
                f.restore();
            }
            if (!_d.prefixIcon.isEmpty()) {
                const double s = dp(_d.prefixIconSize);
                const double bx = dp(prefixBox());
                icons::paint(f, QRectF((bx - s) / 2, box.center().y() - s / 2, s, s), _d.prefixIcon,
                             _d.prefixIconColor);
            }
            if (!_d.suffixIcon.isEmpty()) {
                const double s = dp(_d.suffixIconSize);
                icons::paint(f, QRectF(width() - dp(_d.contentPadding.right()) - s, box.center().y() - s / 2, s, s),
                             _d.suffixIcon, _d.suffixIconColor);
            }
        });
        const QRectF textBox = box.marginsRemoved(QMarginsF(textMargins().left(), 0, textMargins().right(), 0));
        if (!_d.suffix.isEmpty() && (hasFocus() || !text().isEmpty())) {
            p.setFont(look::font(_d.textSize, _d.textWeight));
            p.setPen(_d.suffixColor);
            p.drawText(QRectF(textBox.right(), box.top(), suffixRoom(), box.height()),
                       Qt::AlignVCenter | Qt::AlignRight, _d.suffix);
        }
        if (!_d.label.isEmpty()) {
            if (floating) {
                p.setFont(labelFont);
                p.setPen(_d.labelColor);
                p.drawText(QPointF(labelX, inset - lfm.height() / 2 + lfm.ascent()), _d.label);
            } else if (text().isEmpty()) {
                p.setFont(restingLabelFont());
                p.setPen(_d.labelColor);
                p.drawText(textBox, Qt::AlignVCenter | _d.textAlignment, _d.label);
            }
        }
        if (text().isEmpty() && !_d.hint.isEmpty() && (_d.label.isEmpty() || floating)) {
            p.setFont(_d.hintSize > 0 ? look::font(_d.hintSize, _d.hintWeight)
                                      : look::font(_d.textSize, _d.hintWeight));
            p.setPen(_d.hintColor);
            p.drawText(textBox, Qt::AlignVCenter | _d.textAlignment,
                       QFontMetricsF(p.font()).elidedText(_d.hint, Qt::ElideRight, textBox.width()));
        }
    }
    QLineEdit::paintEvent(e);
    if (cursorShown()) {
        QPainter p(this);
        p.fillRect(cursorBar(), _d.cursorColor);
    }
}
