/*
 * Draws a row of selectable roll-width chips and a separate star toggle for the default printer.
 * The picker creates a chip per paper size, places the chips itself through flow() instead of a
 * layout, and hands them the caller's callback. A tap travels from the chip straight to that
 * callback and changes nothing on screen; the new state comes back through setSelected(), which
 * makes the affected chips change their fill. The toggle follows the same split between its tap
 * callback and setDefault().
 */
#include "printing_views/paper_size_picker.h"

#include "look/navigator.h"
#include "printing/paper_size.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace {

// Used by both flow() and sizeHint(). The two must agree, or a picker given its hinted width could
// wrap its last chip.
constexpr int kSpacing = 6;

QColor textColour(bool dark) { return dark ? QColor(Qt::white) : QColor(0xFF1F2937); }

// One chip, painted by hand. It has Q_OBJECT inside a .cpp file, which is why the .moc file is
// included at the end.
class PaperChip : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    PaperChip(const PaperSize& paper, bool selected, bool dark, PaperSizePicker::Look look, QWidget* parent)
        : QWidget(parent), _mm(paper.mm()), _text(paper.label()), _dark(dark), _look(look), _selected(selected)
    {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("%1 · %2 characters per line").arg(paper.description()).arg(paper.charsPerLine()));
        // target() reads _selected, _dark and _look, so it runs here, once the members are set.
        // The first paint has its final colour without a fade.
        _fill = target();
    }

    QString text() const { return _text; }
    int mm() const { return _mm; }
    std::function<void(int)> onTap;

    void setSelected(bool selected)
    {
        // The picker calls this on every chip, so a chip whose state stays the same must not start
        // an animation.
        if (selected == _selected)
            return;
        _selected = selected;
        // Starts from the colour now on screen, not from a fixed one, so the fade begins without a
        // jump. Text colour and border read _selected and switch at once; only the fill is
        // blended.
        const QColor from = _fill;
        const QColor to = target();
        if (!Navigator::animationsEnabled()) {
            _fill = to;
            update();
            return;
        }
        auto* anim = new QVariantAnimation(this);
        anim->setDuration(_look.fillMs);
        anim->setStartValue(from);
        anim->setEndValue(to);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _fill = v.value<QColor>();
            update();
        });
        // The animation deletes itself when it ends; as a child of the chip it also goes if the
        // chip is destroyed first.
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }

    QSize sizeHint() const override
    {
        // Measured with the same semi-bold font that paintEvent() uses, as the normal weight could
        // give too narrow a chip. The extra 28 and 14 px leave 14 px at each side and 7 px above
        // and below.
        const QFontMetrics fm(chipFont());
        return QSize(fm.horizontalAdvance(_text) + 28, fm.height() + 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(_selected ? QPen(Qt::NoPen) : QPen(_look.border, 1));
        p.setBrush(_fill);
        p.drawRoundedRect(box, 8, 8);
        p.setFont(chipFont());
        p.setPen(_selected ? QColor(Qt::white) : textColour(_dark));
        p.drawText(rect(), Qt::AlignCenter, _text);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A press that is dragged off the chip and released outside does not count as a tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap)
            onTap(_mm);
    }

private:
    QFont chipFont() const
    {
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QColor target() const
    {
        if (_selected)
            return _look.accent;
        return _dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 8);
    }

    int _mm;
    QString _text;
    bool _dark;
    PaperSizePicker::Look _look;
    bool _selected;
    QColor _fill;
};

}  // namespace

PaperSizePicker::Look PaperSizePicker::restaurantLook(bool dark)
{
    // The border uses the four-number QColor form because the constructor taking one 0xAARRGGBB
    // number ignores the alpha.
    return Look{QColor(0xFFE5303B), dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30), 160};
}

PaperSizePicker::PaperSizePicker(int selectedMm, std::function<void(int)> onChanged, bool dark, QWidget* parent)
    : PaperSizePicker(selectedMm, std::move(onChanged), dark, restaurantLook(dark), parent)
{
}

PaperSizePicker::PaperSizePicker(int selectedMm, std::function<void(int)> onChanged, bool dark, Look look,
                                 QWidget* parent)
    : QWidget(parent), _selected(selectedMm)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Narrower widths need more rows, so layouts have to ask heightForWidth() for the height.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    for (const PaperSize& paper : PaperSize::all()) {
        // If selectedMm matches no paper size, no chip is filled, though selected() still returns
        // that number.
        auto* chip = new PaperChip(paper, paper.mm() == selectedMm, dark, look, this);
        chip->onTap = onChanged;
        _chips << chip;
    }
    flow(width(), true);
}

void PaperSizePicker::setSelected(int mm)
{
    // Does not call the change callback, so a caller may use it from inside that callback without
    // a loop. The cast holds because the constructor puts nothing but PaperChip objects into
    // _chips.
    _selected = mm;
    for (QWidget* w : _chips)
        static_cast<PaperChip*>(w)->setSelected(static_cast<PaperChip*>(w)->mm() == mm);
}

int PaperSizePicker::heightForWidth(int width) const { return flow(width, false); }

QSize PaperSizePicker::sizeHint() const
{
    int w = 0;
    for (QWidget* c : _chips)
        w += c->sizeHint().width() + kSpacing;
    // Removes the gap counted after the last chip; max() keeps an empty list at 0 instead of -6.
    w = std::max(0, w - kSpacing);
    return QSize(w, heightForWidth(w));
}

void PaperSizePicker::resizeEvent(QResizeEvent*) { flow(width(), true); }

int PaperSizePicker::flow(int width, bool move) const
{
    int x = 0, y = 0, rowH = 0;
    for (QWidget* c : _chips) {
        const QSize s = c->sizeHint();
        // Wraps when the chip would pass the right edge. With 60×30 chips and a width of 130, the
        // second ends at 126 and stays; the third would end at 192, so it moves to y = 36 and the
        // result is 66. The x > 0 test keeps a chip wider than the whole width from leaving an
        // empty row above it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += rowH + kSpacing;
            rowH = 0;
        }
        if (move)
            c->setGeometry(x, y, s.width(), s.height());
        x += s.width() + kSpacing;
        rowH = std::max(rowH, s.height());
    }
    return y + rowH;
}

RetailPaperSizePicker::RetailPaperSizePicker(int selectedMm, std::function<void(int)> onChanged, bool dark,
                                             const QColor& border, QWidget* parent)
    : PaperSizePicker(selectedMm, std::move(onChanged), dark, Look{QColor(0xFF10B981), border, 180}, parent)
{
}

DefaultPrinterToggle::DefaultPrinterToggle(bool isDefault, bool dark, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _isDefault(isDefault), _dark(dark), _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    // Also sets the tooltip, which the initialiser list cannot.
    setDefault(isDefault);
}

QString DefaultPrinterToggle::text() const
{
    return _isDefault ? QStringLiteral("DEFAULT") : QStringLiteral("SET DEFAULT");
}

void DefaultPrinterToggle::setDefault(bool isDefault)
{
    _isDefault = isDefault;
    setToolTip(isDefault ? QStringLiteral("KOTs print here without asking — tap to remove default")
                         : QStringLiteral("Set as default KOT printer"));
    // The two texts differ in width, so the layout must ask for sizeHint() again.
    updateGeometry();
    update();
}

QSize DefaultPrinterToggle::sizeHint() const
{
    QFont f = font();
    f.setWeight(QFont::Bold);
    const QFontMetrics fm(f);
    // The width covers the star as well as the text. With a font height of 16 the hint is 26 px
    // high, the star radius 7.28 and the text starts at 30.56, leaving about 9 px of the added 40
    // on the right.
    return QSize(fm.horizontalAdvance(text()) + fm.height() + 24, fm.height() + 10);
}

void DefaultPrinterToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor amber(0xFFF59E0B);
    const QColor grey = _dark ? QColor(0xFF9CA3AF) : QColor(0xFF6B7280);
    const QColor ink = _isDefault ? (_dark ? QColor(0xFFFCD34D) : QColor(0xFFB45309)) : grey;
    const QColor fill =
        _isDefault ? QColor(245, 158, 11, 36) : (_dark ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 8));
    const QColor edge = _isDefault ? QColor(245, 158, 11, 110) : QColor(grey.red(), grey.green(), grey.blue(), 70);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);

    // A five-pointed star.
    const double r = height() * 0.28;
    // Puts the star's box 10 px from the left edge, whatever its radius.
    const QPointF c(10 + r, height() / 2.0);
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        // Even points lie on the outer radius and odd ones on the inner. Starting at -90° puts the
        // first tip at the top, and each step turns 36°.
        const double radius = i % 2 == 0 ? r : r * 0.45;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
        i == 0 ? star.moveTo(pt) : star.lineTo(pt);
    }
    star.closeSubpath();
    p.setPen(QPen(_isDefault ? amber : grey, 1.2));
    p.setBrush(_isDefault ? amber : QColor(Qt::transparent));
    p.drawPath(star);

    QFont f = font();
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(c.x() + r + 6, 0, width() - (c.x() + r + 6), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void DefaultPrinterToggle::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
        _onTap();
}

#include "paper_size_picker.moc"
