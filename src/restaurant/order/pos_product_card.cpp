/*
 * Lays out, paints and hit-tests a restaurant product card inside whatever rectangle it is given.
 * The geometry() helper turns that rectangle and the Config into sub-rectangles, and both painting
 * and hit testing start from it, so a target is where its picture is. PosProductCard::paint()
 * takes one of two routes: cached pixmaps of the face, outline and pulse ring with the badge and
 * count drawn live between them, or the same helpers drawn straight onto the painter. The cached
 * route relies on keys that name every input of a layer, so a new input to a helper has to reach
 * its key too. Placeholders, shadows and faces live in static caches without locks, so painting
 * belongs on the GUI thread, as QPixmap does.
 */
#include "restaurant/order/pos_product_card.h"

#include "core/colour.h"
#include "look/face_cache.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/restaurant_glass.h"

#include <QCache>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {
// Also the colour of the diet mark for a diet other than Veg, see dietMark().
constexpr quint32 kAccent = 0xFFE5303B;
constexpr quint32 kVeg = 0xFF12B76A;

// Rectangles in the same coordinates as the card's own. action is the square add button at
// quantity 0 and the whole stepper above it; minus and plus stay null rectangles until there is a
// quantity.
struct Geometry {
    QRectF picture, text, name, subtitle, price, from, action, minus, plus;
};

// Adds up the rows of the text area in dp: paddings, two name lines at 1.25 times their font size,
// the subtitle and the button row. With a name size of 12 on a card that is not compact this is 10
// + 30 + 14 + 36 + 8 = 98 dp.
double textAreaHeight(bool compact, double nameSize, double priceSize)
{
    const double name = ProductCardInfo::nameFontSize(nameSize, compact);
    const double price = ProductCardInfo::priceFontSize(priceSize, compact);
    return look::dp(10 + name * 1.25 * 2 + 14 + price * 1.3 + (compact ? 34 : 36) - price * 1.3 + 8);
}

double textAreaHeight(const PosProductCard::Config& c) { return textAreaHeight(c.compact, c.nameSize, c.priceSize); }

// Height in dp of the picture that a short card keeps. minimumHeight() adds the same strip to the
// text area, so a card at its minimum height still shows its whole text.
constexpr double kProductCardPictureStrip = 44;

// Splits the card into picture and text. Taking dp(x) as x and a wanted text height of 100: a card
// 200 high gets text 100 and picture 100; one 120 high gets max(66, 76) = 76 for text and 44 for
// the picture; one 80 high gets max(44, 36) = 44 for text, as the 55% share then wins. The name
// hangs from the top of the text area, the price and buttons stand on its bottom.
Geometry geometry(const QRectF& r, const PosProductCard::Config& c)
{
    Geometry g;
    // A card held short by the screen keeps its whole text; the picture gives way.
    const double textH =
        std::min(textAreaHeight(c), std::max(r.height() * 0.55, r.height() - look::dp(kProductCardPictureStrip)));
    g.picture = QRectF(r.left(), r.top(), r.width(), r.height() - textH);
    g.text = QRectF(r.left(), g.picture.bottom(), r.width(), textH);
    const double pad = look::dp(10);
    const double nameSize = ProductCardInfo::nameFontSize(c.nameSize, c.compact);
    // Two lines of 1.25 times the pixel size give the factor 2.5, in step with the 1.25 * 2 in
    // textAreaHeight().
    g.name =
        QRectF(g.text.left() + pad, g.text.top() + look::dp(8), g.text.width() - 2 * pad, look::textPx(nameSize) * 2.5);
    g.subtitle = QRectF(g.name.left(), g.name.bottom(), g.name.width(), look::dp(14));
    const double side = look::dp(c.compact ? 30 : 32);
    const double bottom = g.text.bottom() - look::dp(8);
    // The stepper is two targets with 24 dp between them for the count: 2 * 30 + 24 = 84 dp wide
    // when compact, 2 * 28 + 24 = 80 dp otherwise. It grows leftwards from the right padding,
    // which narrows the price beside it.
    if (c.quantity > 0) {
        const double tw = look::dp(c.compact ? 30 : 28), th = look::dp(c.compact ? 32 : 30);
        const double qtyW = look::dp(24);
        g.action = QRectF(g.text.right() - pad - (2 * tw + qtyW), bottom - th, 2 * tw + qtyW, th);
        g.minus = QRectF(g.action.left(), g.action.top(), tw, th);
        g.plus = QRectF(g.action.right() - tw, g.action.top(), tw, th);
    } else {
        g.action = QRectF(g.text.right() - pad - side, bottom - side, side, side);
    }
    // The price gets what the action leaves, less a 4 dp gap. On a narrow card this width can drop
    // below zero, so paintOver() clamps it before eliding the text.
    g.price = QRectF(g.name.left(), bottom - look::dp(24), g.action.left() - g.name.left() - look::dp(4), look::dp(24));
    // Sits directly on top of the price row, so it moves with it and shares its width.
    g.from = QRectF(g.price.left(), g.price.top() - look::dp(11), g.price.width(), look::dp(11));
    return g;
}

// An outlined rounded box with a dot in its middle, both in the diet's colour. All proportions
// follow the side: at 13 dp the dot is 13 * 5 / 13 = 5 dp across.
void dietMark(QPainter& p, const QPointF& topLeft, DietMark diet, bool dark, double side)
{
    const QColor c = colour::argb(diet == DietMark::Veg ? kVeg : kAccent);
    const QRectF box(topLeft, QSizeF(side, side));
    p.setPen(QPen(c, look::dp(1.5)));
    p.setBrush(dark ? QColor(0, 0, 0, 66) : QColor(Qt::white));
    p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), side * 0.27, side * 0.27);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double d = side * 5 / 13;
    p.drawEllipse(box.center(), d / 2, d / 2);
}
// The gradient, the large faint glyph and the monogram, drawn once per look:
// a glyph that large is drawn as a path, far too slow for every frame.
QPixmap placeholder(const QSizeF& size, const QColor& tint, const QString& monogram, bool dark, bool compact, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    // Each argument that changes the picture is part of the key. Sizes are rounded to whole units,
    // so cards whose sizes round alike share one pixmap; the pixel ratio is included because it
    // decides how many pixels are drawn.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(tint.rgba())
                            .arg(monogram)
                            .arg(qRound(size.width()))
                            .arg(qRound(size.height()))
                            .arg(dark)
                            .arg(compact)
                            .arg(dpr);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // The cache is emptied as a whole once it passes 600 entries. Copies already handed out stay
    // valid, since QPixmap shares its data by reference count.
    if (cache.size() > 600)
        cache.clear();
    // At least one pixel each way, because a QPainter cannot open on a null pixmap.
    QPixmap pix(QSize(qMax(1, qRound(size.width() * dpr)), qMax(1, qRound(size.height() * dpr))));
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), size);
    QLinearGradient grad(r.topLeft(), r.bottomRight());
    grad.setColorAt(0, colour::withOpacity(tint, dark ? 0.55 : 0.28));
    grad.setColorAt(1, colour::withOpacity(tint, dark ? 0.25 : 0.10));
    p.fillRect(r, grad);
    // The glyph is meant to run off the corner: at a height of 100 it is 90 across and starts 63
    // from the right and bottom edges, so 27 of it are cut away on both sides.
    const double glyph = r.height() * 0.9;
    icons::paint(p, QRectF(r.right() - glyph * 0.7, r.bottom() - glyph * 0.7, glyph, glyph),
                 QStringLiteral("restaurant"), colour::withOpacity(tint, 0.12));
    p.setFont(look::font(compact ? 26 : 32, 900));
    p.setPen(dark ? QColor(255, 255, 255, 235) : colour::mix(tint, Qt::black, 0.3));
    p.drawText(r, Qt::AlignCenter, monogram);
    // Painting must end before the pixmap is copied into the cache, as a pixmap still being
    // painted on cannot simply share its data.
    p.end();
    cache.insert(key, pix);
    return pix;
}
// A soft shadow under a card of this size, deeper as the card rises; drawn
// once per step of the lift and reused by every card of that size.
QPixmap cardShadow(const QSizeF& size, double raise, bool dark, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    // The lift is rounded to tenths, so an animation from 0 to 1 needs at most 11 shadows per size
    // and look. A raise of 0.37 becomes step 4 and is drawn as 0.4, with a spread of 6 + 4 = 10
    // dp.
    const int step = qRound(raise * 10);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(qRound(size.width()))
                            .arg(qRound(size.height()))
                            .arg(step)
                            .arg(dark)
                            .arg(dpr);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() > 200)
        cache.clear();
    const double r = step / 10.0;
    // Margin around the card on all four sides of the pixmap. paint() works it out again from the
    // pixmap's width to place the shadow, so the margin has to stay equal on the left and right.
    const double spread = look::dp(6 + 10 * r);
    QPixmap pix(QSize(qRound((size.width() + 2 * spread) * dpr), qRound((size.height() + 2 * spread) * dpr)));
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double alpha = (dark ? 0.30 : 0.10) + (dark ? 0.15 : 0.08) * r;
    const int layers = 6;
    const QRectF card(spread, spread, size.width(), size.height());
    look::paintInBands(p, QRectF(QPointF(0, 0), QSizeF(pix.size()) / dpr), [&] {
        // Six faint rounded rectangles, each reaching a sixth of the spread further than the next
        // smaller one. Where they overlap the darkness adds up, so the shadow is strongest at the
        // card and fades outwards without a blur.
        for (int i = layers; i >= 1; --i) {
            const double grow = spread * i / layers;
            p.setBrush(QColor(0, 0, 0, qRound(255 * alpha / layers)));
            const double radius = look::dp(PosProductCard::kRadius) + grow;
            p.drawRoundedRect(card.adjusted(-grow, -grow, grow, grow), radius, radius);
        }
    });
    p.end();
    cache.insert(key, pix);
    return pix;
}
}  // namespace

// The end state without animation. Hovering and being in the ticket raise the card equally, and
// the values are exactly 0 or 1, which is what atRest() asks for before a cached layer may be
// used.
PosProductCard::Looks PosProductCard::Looks::resting(bool hover, bool inCart)
{
    Looks l;
    l.hover = hover;
    l.raise = hover || inCart ? 1 : 0;
    l.inCart = inCart ? 1 : 0;
    l.hoverLine = hover ? 1 : 0;
    return l;
}

// At this height geometry() gives the text its full share and leaves exactly the picture strip
// above it; any lower and the text area starts to shrink.
double PosProductCard::minimumHeight(bool compact, double nameSize, double priceSize)
{
    return textAreaHeight(compact, nameSize, priceSize) + look::dp(kProductCardPictureStrip);
}

QRectF PosProductCard::pictureRect(const QRectF& r, const Config& c) { return geometry(r, c).picture; }

QRectF PosProductCard::subtitleRect(const QRectF& r, const Config& c) { return geometry(r, c).subtitle; }

// Works on the layout of the rectangle as passed; the lift and the press or pulse scale that
// paint() adds are not applied here. At quantity 0 the add button is no target of its own: a tap
// on it is a tap on the card.
PosProductCard::Hit PosProductCard::hitTest(const QRectF& r, const Config& c, const QPointF& pos)
{
    if (!r.contains(pos))
        return Hit::None;
    if (c.quantity > 0) {
        const Geometry g = geometry(r, c);
        if (g.minus.contains(pos))
            return Hit::Minus;
        if (g.plus.contains(pos))
            return Hit::Plus;
        if (g.action.contains(pos))
            return Hit::None;  // the quantity between the targets
    }
    return Hit::Card;
}

namespace {
// While false, faceFits() refuses each card and paint() draws it directly.
bool gFaceCache = true;
// Counts the pixmaps rendered on a cache miss, outlines and pulse rings as well as faces. A hit
// leaves it unchanged.
int gFacesDrawn = 0;

// Anchored at the picture's right edge, so more digits widen the badge to the left. The font must
// match the one in paintBadge(), or the text would no longer fit the measured width.
QRectF badgeRect(const PosProductCard::Config& c, const Geometry& g)
{
    const QString t = QStringLiteral("×") + QString::number(c.quantity);
    const double w = QFontMetricsF(look::font(11, 900)).horizontalAdvance(t) + look::dp(14);
    const double pad = look::dp(8);
    return QRectF(g.picture.right() - pad - w, g.picture.top() + pad, w, look::dp(22));
}

// The dark box listing a combo's parts, or a null rectangle when there are none. It ends 24 dp
// above the padding to clear the 18 dp kind pill below it. Its height is capped by the picture:
// with a 44 dp strip only 44 - 16 - 24 = 4 dp remain, and paintOver() clips the rows to that.
QRectF comboBox(const PosProductCard::Config& c, const Geometry& g)
{
    const ProductCardInfo& info = c.info;
    if (!info.isCombo || info.combo.isEmpty())
        return QRectF();
    const double pad = look::dp(8);
    const double fs = c.compact ? 9.5 : 10.5;
    const double w = std::min(look::dp(c.compact ? 150 : 190), g.picture.width() - 2 * pad);
    const double h =
        std::min(combocontents::height(info.combo, fs) + look::dp(10), g.picture.height() - 2 * pad - look::dp(24));
    return QRectF(g.picture.left() + pad, g.picture.bottom() - pad - look::dp(24) - h, w, h);
}

// The 26 dp beside the text are 19 for the icon at its left and 7 at its right; paintOver() starts
// the text at those 19 dp and must use the same font. Null when the product has no kind.
QRectF kindPillRect(const PosProductCard::Config& c, const Geometry& g)
{
    const QString kind = c.info.kindPill();
    if (kind.isEmpty())
        return QRectF();
    const double pad = look::dp(8);
    const double w = QFontMetricsF(look::font(8, 800, 0.4)).horizontalAdvance(kind) + look::dp(26);
    return QRectF(g.picture.left() + pad, g.picture.bottom() - pad - look::dp(18), w, look::dp(18));
}

// Beneath the badge: the picture (or placeholder), its shade and the diet mark.
void paintUnder(QPainter& p, const PosProductCard::Config& c, const Geometry& g, const QPixmap* picture, double zoom)
{
    const ProductCardInfo& info = c.info;
    if (picture && !picture->isNull()) {
        p.save();
        // Intersecting keeps the card's rounded clip in force while stopping the enlarged picture
        // from spilling over the text area.
        p.setClipRect(g.picture, Qt::IntersectClip);
        const double z = 1.0 + 0.07 * zoom;
        const QSizeF src = picture->size() / picture->devicePixelRatio();
        // The larger ratio makes the picture cover its area, cropping the excess evenly about the
        // centre. A 400 x 300 source in a 200 x 100 area gets max(0.5, 0.33) = 0.5 and is drawn
        // 200 x 150, losing 25 at top and bottom. Full zoom enlarges that by a further 7%.
        const double k = std::max(g.picture.width() / src.width(), g.picture.height() / src.height()) * z;
        const QSizeF drawn = src * k;
        const QRectF target(g.picture.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The source rectangle counts in the pixmap's own pixels, hence size() undivided here,
        // while the scale above used the size in logical units.
        p.drawPixmap(target, *picture, QRectF(QPointF(0, 0), picture->size()));
        p.restore();
    } else {
        p.drawPixmap(g.picture.topLeft(),
                     placeholder(g.picture.size(), colour::argb(info.tint), info.monogram, c.dark, c.compact,
                                 p.device()->devicePixelRatioF()));
    }
    // Soft shade over the picture's top and bottom edges.
    QLinearGradient shade(g.picture.topLeft(), g.picture.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 50));
    shade.setColorAt(0.25, QColor(0, 0, 0, 0));
    shade.setColorAt(0.8, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 40));
    p.fillRect(g.picture, shade);

    const double pad = look::dp(8);
    if (info.diet != DietMark::None) {
        // The plate is near white in both looks, which is why dietMark() is asked for its light
        // form even on a dark card. A 13 dp mark in 21 dp leaves 4 dp around it.
        const QRectF pill(g.picture.left() + pad, g.picture.top() + pad, look::dp(21), look::dp(21));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawRoundedRect(pill, look::dp(7), look::dp(7));
        dietMark(p, pill.center() - QPointF(look::dp(6.5), look::dp(6.5)), info.diet, false, look::dp(13));
    }
}

void paintBadge(QPainter& p, const PosProductCard::Config& c, const Geometry& g, double badgePop)
{
    const QColor accent = colour::argb(kAccent);
    const QString t = QStringLiteral("×") + QString::number(c.quantity);
    const QFont f = look::font(11, 900);
    const QRectF badge = badgeRect(c, g);
    // From normal size at 0 to 1.42 times at 1, scaled about the badge's centre. faceFits() and
    // badgeInside() repeat this formula to predict the space the badge takes, so the three must
    // change together.
    const double pop = 1 + 0.42 * badgePop;
    p.save();
    p.translate(badge.center());
    p.scale(pop, pop);
    p.translate(-badge.center());
    QLinearGradient bg(badge.topLeft(), badge.bottomRight());
    bg.setColorAt(0, accent);
    bg.setColorAt(1, colour::mix(accent, Qt::black, 0.2));
    p.setPen(QPen(Qt::white, look::dp(1.5)));
    p.setBrush(bg);
    p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, t);
    p.restore();
}

// Above the badge: the combo's parts, the kind pill, the name, the subtitle and the price.
void paintOver(QPainter& p, const PosProductCard::Config& c, const Geometry& g)
{
    const ProductCardInfo& info = c.info;
    const QColor accent = colour::argb(kAccent);
    const QColor textColour = c.dark ? QColor(Qt::white) : colour::argb(0xFF15151C);
    if (const QRectF box = comboBox(c, g); !box.isNull()) {
        const double fs = c.compact ? 9.5 : 10.5;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 158));
        p.drawRoundedRect(box, look::dp(8), look::dp(8));
        const QColor amber = colour::argb(0xFFFFC857);
        // The box may be lower than its rows need, and combocontents::paint() does not stop at the
        // bottom of its rectangle, so the clip cuts off what is too much.
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
        combocontents::paint(p, box.adjusted(look::dp(6), look::dp(5), -look::dp(6), -look::dp(5)), info.combo,
                             Qt::white, fs, &amber);
        p.restore();
    }
    if (const QString kind = info.kindPill(); !kind.isEmpty()) {
        const QFont f = look::font(8, 800, 0.4);
        // Any kind other than these two gets the last icon.
        const QString glyph = kind == QLatin1String("COMBO") ? QStringLiteral("layers")
            : kind == QLatin1String("SIZES")                 ? QStringLiteral("straighten")
                                                             : QStringLiteral("add_circle_outline");
        const QRectF pill = kindPillRect(c, g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRoundedRect(pill, look::dp(9), look::dp(9));
        icons::paint(p, QRectF(pill.left() + look::dp(5), pill.top() + look::dp(3), look::dp(12), look::dp(12)), glyph,
                     Qt::white);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(pill.adjusted(look::dp(19), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, kind);
    }

    // Text area
    const double nameSize = ProductCardInfo::nameFontSize(c.nameSize, c.compact);
    const double priceSize = ProductCardInfo::priceFontSize(c.priceSize, c.compact);
    const QFont nf = look::font(nameSize, 800);
    p.setFont(nf);
    p.setPen(textColour);
    {
        // Two lines at most, the second cut with an ellipsis.
        const QFontMetricsF fm(nf);
        QString first = info.name, second;
        if (fm.horizontalAdvance(first) > g.name.width()) {
            const QStringList words = info.name.split(QLatin1Char(' '));
            first.clear();
            int i = 0;
            for (; i < words.size(); ++i) {
                const QString t = first.isEmpty() ? words[i] : first + QLatin1Char(' ') + words[i];
                // Words fill the first line until the next one would not fit. A single word wider
                // than the line is still taken, then elided, so the first line is never left blank
                // in its favour. If "Paneer Butter" fits but "Paneer Butter Masala" does not,
                // "Masala" goes to the second line with whatever follows it.
                if (fm.horizontalAdvance(t) > g.name.width() && !first.isEmpty())
                    break;
                first = t;
            }
            second = QStringList(words.mid(i)).join(QLatin1Char(' '));
            first = fm.elidedText(first, Qt::ElideRight, g.name.width());
            second = fm.elidedText(second, Qt::ElideRight, g.name.width());
        }
        const double lh = fm.height();
        p.drawText(QRectF(g.name.left(), g.name.top(), g.name.width(), lh), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!second.isEmpty())
            p.drawText(QRectF(g.name.left(), g.name.top() + lh, g.name.width(), lh), Qt::AlignLeft | Qt::AlignVCenter,
                       second);
    }
    if (const QString sub = info.subtitle(); !sub.isEmpty()) {
        const QFont sf = look::font(c.compact ? 7.5 : 8.5, 700, 0.3);
        p.setFont(sf);
        // Strong enough to read at 4.5:1 on the card, in either look.
        p.setPen(info.isCombo ? accent : (c.dark ? QColor(255, 255, 255, 175) : QColor(0, 0, 0, 175)));
        p.drawText(g.subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(sf).elidedText(sub, Qt::ElideRight, g.subtitle.width()));
    }
    if (info.showsFrom()) {
        p.setFont(look::font(7.5, 800, 0.3));
        p.setPen(c.dark ? QColor(255, 255, 255, 175) : QColor(0, 0, 0, 175));
        p.drawText(g.from, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("FROM"));
    }
    p.setFont(look::font(priceSize, 900));
    p.setPen(textColour);
    p.drawText(g.price, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(look::font(priceSize, 900))
                   .elidedText(info.priceText(), Qt::ElideRight, std::max(0.0, g.price.width())));
}

// The add button, or the stepper of a card in the ticket (without its count).
void paintAction(QPainter& p, const PosProductCard::Config& c, const Geometry& g, bool hover)
{
    const QColor accent = colour::argb(kAccent);
    const QColor tint = colour::argb(c.info.tint);
    // Hover changes nothing but this add button, so faceKey() includes it only at quantity 0; a
    // card with a stepper uses one face with or without the pointer over it.
    if (c.quantity <= 0) {
        if (hover) {
            QLinearGradient bg(g.action.topLeft(), g.action.bottomRight());
            bg.setColorAt(0, accent);
            bg.setColorAt(1, colour::mix(accent, Qt::black, 0.2));
            p.setBrush(bg);
        } else {
            p.setBrush(colour::withOpacity(tint, 0.14));
        }
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(g.action, look::dp(11), look::dp(11));
        icons::paint(p, g.action.adjusted(look::dp(6), look::dp(6), -look::dp(6), -look::dp(6)), QStringLiteral("add"),
                     hover ? QColor(Qt::white) : tint);
    } else {
        p.setPen(QPen(colour::withOpacity(accent, 0.55), look::dp(1.2)));
        p.setBrush(c.dark ? QColor(0, 0, 0, 102) : QColor(Qt::white));
        p.drawRoundedRect(g.action, g.action.height() / 2, g.action.height() / 2);
        // Rounded on the right, square where it meets the quantity; winding
        // fill, so the overlap of the two shapes is not cut out under the plus.
        QPainterPath cap;
        cap.setFillRule(Qt::WindingFill);
        cap.addRoundedRect(g.plus, g.plus.height() / 2, g.plus.height() / 2);
        cap.addRect(g.plus.adjusted(0, 0, -g.plus.width() / 2, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawPath(cap);
        icons::paint(p, g.minus.adjusted(look::dp(7), look::dp(7), -look::dp(7), -look::dp(7)),
                     QStringLiteral("remove"), accent);
        icons::paint(p, g.plus.adjusted(look::dp(7), look::dp(7), -look::dp(7), -look::dp(7)), QStringLiteral("add"),
                     Qt::white);
    }
}

// The quantity between the stepper's minus and plus, drawn last.
void paintCount(QPainter& p, const PosProductCard::Config& c, const Geometry& g)
{
    // Kept apart from paintAction() so that the cached face holds no number: going from 2 to 3
    // redraws the badge and the count over the same face.
    if (c.quantity <= 0)
        return;
    p.setFont(look::font(13, 900));
    p.setPen(c.dark ? QColor(Qt::white) : colour::argb(0xFF15151C));
    p.drawText(QRectF(g.minus.right(), g.action.top(), g.plus.left() - g.minus.right(), g.action.height()),
               Qt::AlignCenter, QString::number(c.quantity));
}

// The face fill, and within the rounded outline all but the badge and the action.
void paintFaceFill(QPainter& p, const QPainterPath& outline, const PosProductCard::Config& c)
{
    const bool inCart = c.quantity > 0;
    p.setPen(Qt::NoPen);
    p.setBrush(c.dark ? QColor(30, 30, 38, inCart ? 245 : 230) : QColor(255, 255, 255, inCart ? 255 : 240));
    p.drawPath(outline);
}

// The in-ticket glow and the outline.
void paintEdge(QPainter& p, const QRectF& r, const PosProductCard::Config& c, const PosProductCard::Looks& l)
{
    const QColor accent = colour::argb(kAccent);
    const double radius = look::dp(PosProductCard::kRadius);
    if (l.inCart > 0.001) {
        p.setPen(QPen(colour::withOpacity(accent, 0.25 * l.inCart), look::dp(4)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(-look::dp(1), -look::dp(1), look::dp(1), look::dp(1)), radius + look::dp(1),
                          radius + look::dp(1));
    }
    {
        // The border is blended twice, first towards the product's tint by hoverLine, then towards
        // the accent by inCart. The line thickens from 1.1 to 1.8 dp along with inCart.
        const QColor rest =
            colour::mix(glassBorderColor(c.dark), colour::withOpacity(colour::argb(c.info.tint), 0.55), l.hoverLine);
        const QColor line = colour::mix(rest, colour::withOpacity(accent, 0.85), l.inCart);
        p.setPen(QPen(line, look::dp(1.1 + 0.7 * l.inCart)));
    }
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The exact comparison is intended: an eased value such as 0.999 is still on its way and must not
// be cached as a rest state.
bool atRest(double v) { return v == 0 || v == 1; }

// Whether this frame of the card can be its cached face, then the badge and
// the count, then its cached outline, pixel for pixel as drawing it whole
// (while the press or the pulse scales the card, as those pictures scaled):
// no lift between rest states, and a badge clear of everything the face
// draws above it.
bool faceFits(const QPainter& p, const PosProductCard::Config& c, const PosProductCard::Looks& l, const Geometry& g,
              const QPixmap* picture)
{
    // The pixmaps are drawn for a plain translation times the device pixel ratio. The painter's
    // own transform may therefore only translate, while the device transform may also hold the
    // ratio's scale.
    if (!gFaceCache || p.transform().type() > QTransform::TxTranslate ||
        p.deviceTransform().type() > QTransform::TxScale)
        return false;
    // In mid-lift the card sits at a new sub-pixel offset nearly every frame, and that offset is
    // part of the key, so each frame would fill the cache with another face.
    if (!atRest(l.raise))
        return false;
    // A zoom between rests would likewise need a face per frame. Without a picture it does not
    // matter, because the placeholder ignores zoom.
    if (picture && !picture->isNull() && !atRest(l.zoom))
        return false;
    if (c.quantity <= 0)
        return true;
    const QRectF badge = badgeRect(c, g);
    const double pop = 1 + 0.42 * l.badgePop;
    const double grow = look::dp(1.5) + 2;  // its stroke and antialiasing
    // The badge's box at its present pop, plus its stroke. At dp(1) = 1 a 30 x 22 badge at full
    // pop is 42.6 x 31.2, and 49.6 x 38.2 with the 3.5 added on each side.
    const QRectF drawn = QRectF(badge.center() - QPointF(badge.width(), badge.height()) * pop / 2, badge.size() * pop)
                             .adjusted(-grow, -grow, grow, grow);
    // Direct drawing puts these over the badge, the cached route puts the badge over the face. The
    // two look the same only where they do not meet, so any overlap sends the card down the direct
    // route.
    for (const QRectF& above : {comboBox(c, g), kindPillRect(c, g), g.text, g.action})
        if (!above.isNull() && above.intersects(drawn))
            return false;
    return true;
}

// Whether the badge at this pop stays clear of the rounded outline (else it
// is drawn within the outline's clip).
bool badgeInside(const QRectF& r, const PosProductCard::Config& c, const Geometry& g, double badgePop)
{
    const QRectF badge = badgeRect(c, g);
    const double pop = 1 + 0.42 * badgePop;
    const double grow = look::dp(1.5) + 2;
    const QRectF drawn = QRectF(badge.center() - QPointF(badge.width(), badge.height()) * pop / 2, badge.size() * pop)
                             .adjusted(-grow, -grow, grow, grow);
    // How far a rounded corner's middle lies in from both sides, plus 2 to spare, so a rectangle
    // inset by this fits wholly within the outline. A radius of 16 gives 16 * 0.293 + 2, about
    // 6.7.
    const double inset = look::dp(PosProductCard::kRadius) * (1 - M_SQRT1_2) + 2;
    return r.adjusted(inset, inset, -inset, -inset).contains(drawn);
}

// Must name everything that the fill, paintUnder(), paintOver() and paintAction() read; an input
// left out would show an outdated face when it changes.
QByteArray faceKey(const QRectF& r, const PosProductCard::Config& c, const PosProductCard::Looks& l,
                   const QPixmap* picture, const QPointF& phase, qreal dpr)
{
    const ProductCardInfo& info = c.info;
    QByteArray k;
    k.reserve(160);
    const auto num = [&k](double v) { k += QByteArray::number(v, 'g', 12) + '|'; };
    // The closing separator keeps neighbouring texts apart: "ab" then "c" gives another key than
    // "a" then "bc".
    const auto text = [&k](const QString& t) { k += t.toUtf8() + '\x1f'; };
    text(info.name);
    text(info.subtitle());
    text(info.priceText());
    text(info.kindPill());
    text(info.monogram);
    for (const auto& row : info.combo.rows) {
        text(row.name);
        num(double(row.qty));
    }
    num(info.tint);
    num(int(info.diet));
    num(info.showsFrom());
    num(info.isCombo);
    // Only whether there is a quantity, not how many, since the number is drawn over the face.
    num(c.quantity > 0);
    num(c.dark);
    num(c.compact);
    num(c.nameSize);
    num(c.priceSize);
    // Stands for the current dp scale, so a change of interface scale leads to new faces instead
    // of stretched old ones.
    num(look::dp(1));
    num(dpr);
    num(r.width());
    num(r.height());
    num(phase.x());
    num(phase.y());
    num(picture && !picture->isNull() ? double(picture->cacheKey()) : 0.0);
    // Left at 0 for a placeholder, so that card keeps a single face while its zoom value moves.
    num(picture && !picture->isNull() ? l.zoom : 0.0);
    num(c.quantity <= 0 && l.hover);
    return k;
}

// Holds faces, outlines and pulse rings together and owns them. Entries are charged in kilobytes,
// so the limit is 64 MB, and the least recently used go first.
QCache<QByteArray, QPixmap>& faces()
{
    static QCache<QByteArray, QPixmap> cache(64 * 1024);  // kilobytes
    return cache;
}
}  // namespace

// Switching off also frees the stored pixmaps; switching on starts with an empty or still filled
// cache as it stands.
void PosProductCard::setFaceCacheEnabled(bool on)
{
    gFaceCache = on;
    if (!on)
        faces().clear();
}

bool PosProductCard::faceCacheEnabled() { return gFaceCache; }

int PosProductCard::facesDrawn() { return gFacesDrawn; }

// The painter's state is saved here and restored on both ways out, so a further early return would
// need its own restore().
void PosProductCard::paint(QPainter& p, const QRectF& cell, const Config& c, const Looks& l, const QPixmap* picture)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The lift moves the card up 2 px over a deeper shadow; press and pulse
    // scale the whole card about its centre.
    const QRectF r = cell.translated(0, -look::dp(2) * l.raise);
    const qreal dpr = p.device()->devicePixelRatioF();
    // A press shrinks the card by 4.5% and a full pulse adds the same, so both at once cancel out
    // to 1. For a card 220 high at pixel ratio 1, a pulse of 0.05 gives 0.00225 * 220 = 0.495
    // pixels, which the test below treats as no scale.
    double s = (l.pressed ? 0.955 : 1.0) + 0.045 * l.pulse;
    // A scale that moves no edge by half a device pixel (a pulse's first
    // frame) is drawn as none: a plain copy, not a filtered one.
    if (std::abs(s - 1) * std::max(r.width(), r.height()) * dpr < 0.5)
        s = 1;
    const double radius = look::dp(kRadius);
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    const Geometry g = geometry(r, c);

    // The face is drawn at the card's own sub-pixel offset, so the pixmap is
    // put down on whole device pixels (before any scale).
    QPixmap* face = nullptr;
    QPointF faceAt;
    // An empty key at drawing time means that this layer is not cached: the outline is then drawn
    // live, and no ring is drawn.
    QByteArray edgeKey, ringKey;
    if (faceFits(p, c, l, g, picture)) {
        // Taken before the press or pulse scale is applied further down; the pixmaps hold the card
        // unscaled and are scaled only when copied.
        const QTransform device = p.deviceTransform();
        const QPointF at = device.map(r.topLeft());
        const QPointF whole(std::floor(at.x()), std::floor(at.y()));
        // The fraction of a device pixel that the card is off the grid. A corner at (100.25, 50.5)
        // gives whole (100, 50) and phase (0.25, 0.5); cards with equal phases can share a face.
        const QPointF phase = at - whole;
        // Room for the glow and the ring outside the card, plus a pixel for soft edges. With dp(4)
        // = 4 at ratio 2 that is 8 + 1 = 9 device pixels a side.
        const int margin = int(std::ceil(look::dp(4) * dpr)) + 1;
        const QSize size(int(std::ceil(phase.x() + r.width() * dpr)) + 2 * margin,
                         int(std::ceil(phase.y() + r.height() * dpr)) + 2 * margin);
        // Cost at four bytes per pixel, at least 1 so that no entry counts as free: 400 x 300
        // pixels come to 468.
        const int kb = std::max(1, size.width() * size.height() * 4 / 1024);
        faceAt = device.inverted().map(whole - QPointF(margin, margin));
        // Returns the pixmap stored under the key, or renders and stores it. All layers get the
        // same size and origin, so they line up when put down at faceAt.
        const auto drawn = [&](const QByteArray& key, const std::function<void(QPainter&)>& draw) -> QPixmap* {
            if (QPixmap* hit = faces().object(key))
                return hit;
            auto* pix = new QPixmap(size);
            pix->setDevicePixelRatio(dpr);
            pix->fill(Qt::transparent);
            {
                // The inner scope ends this painter before insert(), which deletes the pixmap at
                // once if its cost exceeds the whole cache.
                QPainter fp(pix);
                fp.setRenderHint(QPainter::Antialiasing);
                // Whole device pixels apart from the painter's own place,
                // so text lands on the same sub-pixel positions.
                fp.translate((device.map(QPointF(0, 0)) - whole + QPointF(margin, margin)) / dpr);
                draw(fp);
            }
            ++gFacesDrawn;
            return faces().insert(key, pix, kb) ? pix : nullptr;  // none: larger than the whole cache
        };
        // The same layers in the same order as the direct route at the end of paint(), without
        // badge and count. A change to one list of calls has to be made in the other.
        face = drawn(faceKey(r, c, l, picture, phase, dpr), [&](QPainter& fp) {
            paintFaceFill(fp, clip, c);
            fp.setClipPath(clip);
            paintUnder(fp, c, g, picture, l.zoom);
            paintOver(fp, c, g);
            paintAction(fp, c, g, l.hover);
        });
        // The outline at rest; while it eases between rests it is drawn as it goes.
        if (face && atRest(l.inCart) && atRest(l.hoverLine)) {
            edgeKey = "edge|" + QByteArray::number(r.width(), 'g', 12) + '|' + QByteArray::number(r.height(), 'g', 12) +
                '|' + QByteArray::number(phase.x(), 'g', 12) + '|' + QByteArray::number(phase.y(), 'g', 12) + '|' +
                QByteArray::number(dpr) + '|' + QByteArray::number(look::dp(1), 'g', 12) + '|' +
                QByteArray::number(c.dark) + '|' + QByteArray::number(c.info.tint) + '|' +
                QByteArray::number(l.inCart) + '|' + QByteArray::number(l.hoverLine);
            // If the outline cannot be stored, the face is dropped as well and the whole card is
            // drawn directly.
            if (!drawn(edgeKey, [&](QPainter& fp) { paintEdge(fp, r, c, l); }))
                face = nullptr;
        }
        if (face && l.pulse > 0.001) {
            // The pulse ring at full strength, put down at the pulse's opacity.
            ringKey = "ring|" + QByteArray::number(r.width(), 'g', 12) + '|' + QByteArray::number(r.height(), 'g', 12) +
                '|' + QByteArray::number(phase.x(), 'g', 12) + '|' + QByteArray::number(phase.y(), 'g', 12) + '|' +
                QByteArray::number(dpr) + '|' + QByteArray::number(look::dp(1), 'g', 12);
            // Its key has no pulse value, so one ring serves the whole animation for cards of the
            // same size and offset.
            const QPixmap* ring = drawn(ringKey, [&](QPainter& fp) {
                const QColor accent = colour::argb(kAccent);
                fp.setPen(QPen(colour::withOpacity(accent, 0.85), look::dp(2.5)));
                fp.setBrush(colour::withOpacity(accent, 0.1));
                fp.drawRoundedRect(r, radius, radius);
            });
            if (!ring)
                face = nullptr;
        }
    }

    // Moving the centre to the origin, scaling and moving back leaves the centre in place.
    // Everything from here on is scaled, the shadow included.
    if (s != 1.0) {
        p.translate(r.center());
        p.scale(s, s);
        p.translate(-r.center());
    }
    // Scaled copies go in bands (see paintInBands); at rest they are plain copies.
    const auto copy = [&](const QRectF& area, const std::function<void()>& draw) {
        if (s == 1.0)
            draw();
        else
            look::paintInBands(p, area, draw);
    };
    {
        const QPixmap sh = cardShadow(r.size(), l.raise, c.dark, dpr);
        const double spread = (sh.width() / dpr - r.width()) / 2;
        // The shadow falls 2 dp below the card at rest and 6 dp when raised. As the raised card
        // has itself moved up 2 dp, its shadow ends 4 dp below the cell.
        const QPointF at(r.left() - spread, r.top() - spread + look::dp(2 + 4 * l.raise));
        copy(QRectF(at, QSizeF(sh.size()) / dpr), [&] { p.drawPixmap(at, sh); });
    }

    if (face) {
        // Filtering is needed only under a scale; otherwise the pixmap lands on whole device
        // pixels and is copied as it is.
        p.setRenderHint(QPainter::SmoothPixmapTransform, s != 1.0);
        const QRectF faceArea(faceAt, QSizeF(face->size()) / dpr);
        copy(faceArea, [&] { p.drawPixmap(faceAt, *face); });
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (c.quantity > 0) {
            const bool inside = badgeInside(r, c, g, l.badgePop);
            if (!inside) {
                p.save();
                p.setClipPath(clip, Qt::IntersectClip);
            }
            paintBadge(p, c, g, l.badgePop);
            paintCount(p, c, g);
            if (!inside)
                p.restore();
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform, s != 1.0);
        if (!edgeKey.isEmpty()) {
            const QPixmap* edge = faces().object(edgeKey);
            copy(faceArea, [&] { p.drawPixmap(faceAt, *edge); });
        } else {
            // Covers the 3 dp that the glow reaches beyond the card; a tighter area would cut it
            // off.
            const double m = look::dp(3);
            look::paintInBands(p, r.adjusted(-m, -m, m, m), [&] { paintEdge(p, r, c, l); });
        }
        if (!ringKey.isEmpty()) {
            // Set last, so it fades only the ring; the restore() below brings the old opacity
            // back.
            p.setOpacity(l.pulse);
            const QPixmap* ring = faces().object(ringKey);
            look::paintInBands(p, faceArea, [&] { p.drawPixmap(faceAt, *ring); });
        }
        p.restore();
        return;
    }

    // The direct route, for cards that faceFits() turns down and those whose pixmaps are too large
    // to store.
    paintFaceFill(p, clip, c);
    p.save();
    p.setClipPath(clip);
    paintUnder(p, c, g, picture, l.zoom);
    // Between the two layers, so that the combo box, the kind pill and the text cover the badge
    // where it grows into them.
    if (c.quantity > 0)
        paintBadge(p, c, g, l.badgePop);
    paintOver(p, c, g);
    paintAction(p, c, g, l.hover);
    paintCount(p, c, g);
    p.restore();  // clip
    // Has to follow the end of the clip, which would cut away the part of the glow outside the
    // rounded outline.
    paintEdge(p, r, c, l);
    if (l.pulse > 0.001) {
        const QColor accent = colour::argb(kAccent);
        p.setPen(QPen(colour::withOpacity(accent, 0.85 * l.pulse), look::dp(2.5)));
        p.setBrush(colour::withOpacity(accent, 0.1 * l.pulse));
        p.drawRoundedRect(r, radius, radius);
    }
    p.restore();
}

namespace combocontents {

// Must advance per row exactly as paint() below does, since comboBox() sizes its box from it. Two
// rows at 12 px text take 2 * (15 + 1.5) = 33 with dp(1) = 1.
double height(const ComboContents& parts, double fontSize)
{
    const double line = look::textPx(fontSize) * 1.25;
    return parts.rows.size() * (line + look::dp(1.5));
}

// With an accent, arrow and quantity both take it; with a null one the arrow is the text colour at
// 70% and the quantity the plain text colour. Rows are not cut at the bottom of r, so a caller
// with too little height has to clip.
void paint(QPainter& p, const QRectF& r, const ComboContents& parts, const QColor& text, double fontSize,
           const QColor* accent)
{
    if (parts.isEmpty())
        return;
    const double line = look::textPx(fontSize) * 1.25;
    const QColor arrow = accent ? *accent : colour::withOpacity(text, 0.7);
    const QColor qtyColour = accent ? *accent : text;
    const QFont qf = look::font(fontSize, 900), nf = look::font(fontSize, 600);
    double y = r.top();
    for (const auto& row : parts.rows) {
        y += look::dp(1.5);
        const double glyph = look::textPx(fontSize + 1);
        icons::paint(p, QRectF(r.left(), y + (line - glyph) / 2, glyph, glyph),
                     QStringLiteral("subdirectory_arrow_right"), arrow);
        double x = r.left() + glyph + look::dp(3);
        const QString q = QString::number(row.qty) + QStringLiteral("× ");
        p.setFont(qf);
        p.setPen(qtyColour);
        p.drawText(QRectF(x, y, r.right() - x, line), Qt::AlignLeft | Qt::AlignVCenter, q);
        x += QFontMetricsF(qf).horizontalAdvance(q);
        p.setFont(nf);
        p.setPen(text);
        // The name starts right after the measured quantity and is elided to what is left; the
        // clamp keeps that width from going negative when the quantity already fills the row.
        p.drawText(QRectF(x, y, std::max(0.0, r.right() - x), line), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nf).elidedText(row.name, Qt::ElideRight, std::max(0.0, r.right() - x)));
        y += line;
    }
}

}  // namespace combocontents
