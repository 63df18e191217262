/*
 * Draws the font picker tile: a header that opens and closes a list with one button per family. A
 * header click goes to setExpanded(), which runs one animation for the chevron and one for the
 * height of the list. A row click goes to RetailFont::set(), and the change comes back through the
 * family's notifier, which repaints header and rows; the tile keeps no selection of its own.
 * Header and rows read colours and chevron position straight from the tile's members, so they
 * depend on the tile that owns them. rebuild() applies the sizes again after a look change.
 */
#include "look/retail_font_tile.h"

#include "core/colour.h"
#include "look/curves.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/retail_font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Shared by the header's hover shape and the tile's outline, so their corners match.
constexpr double kRadius = 16;

QColor accentAt(double p) { return colour::withOpacity(RetailFontTile::kAccent, p); }

void drawText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& c,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(font);
    p.setPen(c);
    // Measured with the same font that draws it, so text too wide for its box ends in an ellipsis
    // instead of being cut off.
    p.drawText(box, int(align), QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
}

// The tap target of the header row.
class TileHeader : public QAbstractButton {
public:
    // Keeps a reference and a pointer, not copies. Both must point at members of the tile, never
    // at a temporary, because each paint reads them.
    TileHeader(const RetailFontTile::Settings& s, const double* chevron, QWidget* parent)
        : QAbstractButton(parent), _s(s), _chevron(chevron)
    {
        setText(QStringLiteral("Font Style"));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves, which the underMouse()
        // test in paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return {look::dpi(240), look::dpi(12 + 30 + 12)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QPainterPath ink;
            ink.addRoundedRect(rect(), look::dp(kRadius), look::dp(kRadius));
            p.fillPath(ink, accentAt(0.05));
        }
        // The family's observable can be set directly, without the table check in
        // RetailFont::set(), so an unknown value is shown as the first option.
        const RetailFontOption* chosen = RetailFont::option(RetailFont::current());
        if (!chosen)
            chosen = &RetailFont::options().first();
        const QRectF square(look::dp(12), (height() - look::dp(30)) / 2, look::dp(30), look::dp(30));
        QPainterPath sq;
        sq.addRoundedRect(square, look::dp(10), look::dp(10));
        p.fillPath(sq, accentAt(_s.dark ? 0.22 : 0.12));
        const QRectF glyph(square.center() - QPointF(look::dp(8), look::dp(8)), QSizeF(look::dp(16), look::dp(16)));
        icons::paint(p, glyph, QStringLiteral("font_download"), QColor::fromRgba(RetailFontTile::kAccent));

        const double chevronSize = look::dp(22);
        const double textLeft = square.right() + look::dp(10);
        // Text gets what the square, the gaps and the chevron leave. At a width of 240 with
        // look::dp() giving one to one, it runs from 52 to 208, which is 156 wide.
        const double textRight = width() - look::dp(10) - chevronSize;
        const QFont title = look::font(13.5, 700);
        // Only the second line is in the chosen family, as a sample of it; the title stays in the
        // general look font.
        const QFont sub = RetailFont::font(11.5);
        const double th = QFontMetricsF(title).height();
        const double sh = QFontMetricsF(sub).height();
        const double top = (height() - th - sh) / 2;
        drawText(p, QRectF(textLeft, top, textRight - textLeft, th), text(), title, _s.titleColor);
        drawText(p, QRectF(textLeft, top + th, textRight - textLeft, sh), chosen->label, sub, _s.subtitleColor);

        p.save();
        const QRectF chev(textRight, (height() - chevronSize) / 2, chevronSize, chevronSize);
        // Moves the origin to the chevron's centre and back, so it turns in place. A value of 0.5
        // gives 180 degrees, which points it upward.
        p.translate(chev.center());
        p.rotate(360.0 * *_chevron);
        p.translate(-chev.center());
        icons::paint(p, chev, QStringLiteral("expand_more"), _s.subtitleColor);
        p.restore();
    }

private:
    const RetailFontTile::Settings& _s;
    const double* _chevron;
};

// One family: its label and a preview line, both in the family's own face.
class FontRow : public QAbstractButton {
public:
    FontRow(const RetailFontOption& o, const RetailFontTile::Settings& s, QWidget* parent)
        : QAbstractButton(parent), _o(o), _s(s)
    {
        setText(o.label);
        setObjectName(QStringLiteral("retail-font-row"));
        setProperty("family", o.family);
        // Keeps a surrounding RetailTypeScope from replacing the row's face with the chosen one.
        // It is set before setFont(), because the font change already reaches the scope's event
        // filter.
        setProperty("retailFontFixed", true);
        setCursor(Qt::PointingHandCursor);
        // Building the font registers the family's files, so creating the tile loads every family
        // of the table.
        setFont(labelFont());
        connect(this, &QAbstractButton::clicked, this, [family = o.family] { RetailFont::set(family); });
    }
    QFont labelFont() const { return RetailFont::fontIn(_o.family, {QStringLiteral("Roboto")}, 15); }
    QFont previewFont() const { return RetailFont::fontIn(_o.family, {QStringLiteral("Roboto")}, 11); }
    QString preview() const { return QStringLiteral("Shirt Blue XL · ₹1,299  —  ") + _o.note; }
    QSize sizeHint() const override
    {
        // Both line heights, the gap of 2 between them and 16 of padding, rounded up so that no
        // fraction is cut off. paintEvent() centres the same stack, so a change to the gap belongs
        // in both places.
        const double h = QFontMetricsF(labelFont()).height() + look::dp(2) + QFontMetricsF(previewFont()).height();
        return {look::dpi(220), int(std::ceil(h + look::dp(16)))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = RetailFont::current() == _o.family;
        const double bw = selected ? 1.5 : 1.0;
        // A stroke lies half on each side of its path. Moving the path in by half the pen width,
        // 0.75 for a selected row, keeps the whole outline inside the widget.
        const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        QPainterPath path;
        path.addRoundedRect(r, look::dp(12), look::dp(12));
        if (selected)
            p.fillPath(path, accentAt(_s.dark ? 0.2 : 0.1));
        p.setPen(QPen(selected ? QColor::fromRgba(RetailFontTile::kAccent) : _s.borderColor, bw));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);

        const double icon = look::dp(19);
        const QRectF iconBox(width() - look::dp(10) - icon, (height() - icon) / 2, icon, icon);
        icons::paint(p, iconBox, selected ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                     selected ? QColor::fromRgba(RetailFontTile::kAccent) : _s.subtitleColor);

        const double left = look::dp(10);
        const double w = iconBox.left() - look::dp(8) - left;
        const QFont lf = labelFont();
        const QFont pf = previewFont();
        const double lh = QFontMetricsF(lf).height();
        const double ph = QFontMetricsF(pf).height();
        const double top = (height() - lh - look::dp(2) - ph) / 2;
        drawText(p, QRectF(left, top, w, lh), _o.label, lf, _s.titleColor);
        drawText(p, QRectF(left, top + lh + look::dp(2), w, ph), preview(), pf, _s.subtitleColor);
    }

private:
    RetailFontOption _o;
    const RetailFontTile::Settings& _s;
};
}  // namespace

RetailFontTile::RetailFontTile(const Settings& settings, QWidget* parent) : QWidget(parent), _s(settings)
{
    RetailFont::ensureLoaded();
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);

    // As tall as its content: the header, then the body as far as it is open.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Hands over the tile's own copy of the settings, not the constructor argument, which may be
    // gone after this call.
    _header = new TileHeader(_s, &_chevron, this);
    _header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    outer->addWidget(_header);
    connect(_header, &QAbstractButton::clicked, this, [this] { setExpanded(!_expanded); });

    _body = new QWidget(this);
    _rowsLayout = new QVBoxLayout(_body);
    _rowsLayout->setSpacing(0);
    for (const RetailFontOption& o : RetailFont::options()) {
        _rowsLayout->addSpacing(look::dpi(6));
        _rowsLayout->addWidget(new FontRow(o, _s, _body));
    }
    // Collapsed means a height limit of 0, not a hidden widget, so the body's size hint still
    // gives the full height to open to.
    _body->setMaximumHeight(0);
    _body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    outer->addWidget(_body);
    outer->addStretch(1);

    _turn = new QVariantAnimation(this);
    _turn->setDuration(220);
    _turn->setEasingCurve(curves::linear());
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _chevron = v.toDouble();
        _header->update();
    });
    _height = new QVariantAnimation(this);
    _height->setDuration(260);
    _height->setEasingCurve(curves::easeOutCubic());
    // The tile's vertical policy is Fixed, so the surrounding layout follows its size hint;
    // updateGeometry() makes it ask again at each step.
    connect(_height, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _body->setMaximumHeight(v.toInt());
        updateGeometry();
    });

    // Repainting is enough here: row heights depend on each row's own family, and the header's
    // height is constant.
    connect(RetailFont::family().notifier(), &ObservableNotifier::changed, this, [this] {
        _header->update();
        for (QAbstractButton* r : rows())
            r->update();
    });
    look::onLookChanged(this, [this] { rebuild(); });
    rebuild();
}

QList<QAbstractButton*> RetailFontTile::rows() const
{
    // Found by object name, so only the family rows are returned, in the order in which the
    // constructor created them.
    QList<QAbstractButton*> out;
    for (QAbstractButton* b : _body->findChildren<QAbstractButton*>(QStringLiteral("retail-font-row")))
        out << b;
    return out;
}

void RetailFontTile::setExpanded(bool expanded)
{
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    // A widget's size hint ignores its own maximum height, so this is the full list height even
    // while the body is closed.
    const int full = _body->sizeHint().height();
    for (QVariantAnimation* a : {_turn, _height})
        a->stop();
    // Both animations start from the present position. A click while the chevron stands at 0.3 on
    // its way to 0.5 turns it back from 0.3 without a jump.
    _turn->setStartValue(_chevron);
    _turn->setEndValue(expanded ? 0.5 : 0.0);
    _height->setStartValue(std::min(_body->maximumHeight(), full));
    _height->setEndValue(expanded ? full : 0);
    _turn->start();
    _height->start();
}

void RetailFontTile::rebuild()
{
    layout()->setContentsMargins(look::dpMargins(4, 6, 4, 6));
    _rowsLayout->setContentsMargins(look::dpMargins(8, 0, 8, 8));
    for (QAbstractButton* r : rows()) {
        // The cast holds because rows() matches a name that only FontRow sets here. Geometry is
        // announced separately, since the row's size hint is computed from labelFont() and not
        // from the widget's font.
        r->setFont(static_cast<FontRow*>(r)->labelFont());
        r->updateGeometry();
    }
    _header->updateGeometry();
    // An open body needs the new full height as its limit. While the animation runs, its next step
    // would overwrite the value, and a collapsed body must stay at 0.
    if (_expanded && _height->state() != QAbstractAnimation::Running)
        _body->setMaximumHeight(_body->sizeHint().height());
    update();
}

void RetailFontTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // These margins repeat the layout margins set in rebuild(), so the frame encloses header and
    // body exactly; change both together.
    const QRectF frame = QRectF(rect()).marginsRemoved(QMarginsF(look::dp(4), look::dp(6), look::dp(4), look::dp(6)));
    QPainterPath path;
    path.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), look::dp(kRadius), look::dp(kRadius));
    p.fillPath(path, colour::withOpacity(0xFFFFFFFFu, _s.dark ? 0.05 : 0.55));
    p.setPen(QPen(_s.borderColor, 1));
    p.drawPath(path);
}
