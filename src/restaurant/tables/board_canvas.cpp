/*
 * Paints the whole table board in one widget and turns clicks on it into actions. layoutAll reads
 * the state and gives each card a place and a key, while a card's facts and rows are worked out by
 * prepare() when it is first needed, such as when it is painted or tapped. A card is drawn once
 * into a picture kept under its key and drawn again when its signature changes; the waiting badge
 * is painted over the picture, so a passing minute costs little. Held orders and address lines are
 * real child widgets laid over the painting. Layout, painting and hit testing share the same
 * measures and have to change together.
 */
#include "restaurant/tables/board_canvas.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/restaurant_glass.h"
#include "look/tap_burst.h"
#include "look/theme.h"
#include "platform/clock.h"
#include "restaurant/tables/marquee_text.h"
#include "restaurant/tables/model/board_layout.h"
#include "restaurant/tables/model/live_table.h"
#include "restaurant/tables/model/res_table_management_state.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <cmath>
#include <QScrollBar>
#include <QSet>

namespace {
constexpr quint32 kCanvasRed = 0xFFE53935;
constexpr quint32 kCanvasGreen = 0xFF4CAF50;
constexpr quint32 kCanvasGrey = 0xFF9E9E9E;
constexpr quint32 kCanvasOrange = 0xFFFB8C00;
constexpr quint32 kCanvasBlue = 0xFF1E88E5;
constexpr quint32 kCanvasViolet = 0xFF7C4DFF;

using CanvasRow = BoardCanvas::Row;

// Fonts and their line heights, made once per size and display scale (hundreds of cards ask for the same few).
struct CanvasFace {
    QFont font;
    int height = 0;
};
// The reference points into the hash, which may move its entries when a new face is added, so a
// caller copies what it needs at once, as canvasFont does.
const CanvasFace& canvasFace(double size, int weight, bool italic = false)
{
    static QHash<QString, CanvasFace> faces;
    // The display scale is part of the key, so a changed scale makes new fonts and does not find
    // the old ones. Size 13, weight 800, upright at scale 1 gives "13/800/0/1".
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(size).arg(weight).arg(italic).arg(look::scale());
    auto it = faces.find(key);
    if (it == faces.end()) {
        QFont f = look::font(size, weight);
        f.setItalic(italic);
        it = faces.insert(key, CanvasFace{f, QFontMetrics(f).height()});
    }
    return *it;
}
QFont canvasFont(double size, int weight, bool italic = false) { return canvasFace(size, weight, italic).font; }

// A text's colour on the card, as laid over `face` and deepened (or
// lightened) until it reads at 4.5:1 there (aimed a little higher, so a
// rounding of the picture keeps it there).
constexpr double kCanvasReadable = 4.6;
// A translucent ink is first laid over the face, because contrast can only be measured between two
// opaque colours.
QColor canvasInkOn(const QColor& fg, const QColor& face)
{
    return colour::readableOn(colour::mix(face, QColor(fg.rgb()), fg.alphaF()), face, kCanvasReadable);
}

// A waiting badge's row: its tint and edge in the badge's colour (bg), its
// figures in that colour made readable on the tint (fg).
void canvasBadgeColours(BoardCanvas::Row& r, const QColor& shade, const QColor& face, bool dark)
{
    r.bg = shade;
    // The 0.18 and 0.12 are the strengths paintCard fills the badge with. If they differ, the
    // figures are made readable on a colour that is not the one behind them.
    const QColor tint = colour::mix(face, QColor(shade.rgb()), dark ? 0.18 : 0.12);
    r.fg = colour::readableOn(QColor(shade.rgb()), tint, kCanvasReadable);
}

// Builds the card's column from top to bottom: what the facts lack gets no row, and the order here
// is the order on screen. The rows carry their text, font, height and colours, so that layoutCard,
// paintCard and paintedWords can walk the same list.
std::vector<CanvasRow> canvasRowsOf(const BoardCanvas::Card& c, bool narrow, bool dark, const QString& badgeText,
                                    const std::optional<TableCard::WaitBadge>& badge)
{
    using R = CanvasRow;
    const auto& f = c.facts;
    const auto col = TableCard::coloursOf(f, dark);
    // Measuring a font is slow when repeated for hundreds of cards, so the heights are kept by the
    // font's key.
    const auto lineH = [](const QFont& font) {
        static QHash<QString, int> heights;
        const QString k = font.key();
        auto it = heights.constFind(k);
        if (it == heights.constEnd())
            it = heights.insert(k, QFontMetrics(font).height());
        return *it;
    };
    std::vector<R> rows;
    const QColor face = boardCardFace(col, dark);
    // Cards in the wide form are a quarter larger: the name goes from 13 to 16.25 and the icon
    // from 22 to 27.5. Tables use the narrow form whatever the window's width.
    const double s = narrow ? 1.0 : 1.25;
    rows.push_back({R::Icon, look::dpi(22 * s)});
    QFont nameFont = canvasFont(13 * s, 800);
    rows.push_back({R::Text, lineH(nameFont), f.name, QString(), nameFont, col.text});
    // A free table ends here with an icon, its name and "Empty". It has no button or badge row,
    // and hit() looks for buttons only on occupied cards.
    if (!f.occupied) {
        QFont e = canvasFont(11 * s, 400, true);
        rows.push_back(
            {R::Text, lineH(e), QStringLiteral("Empty"), QString(), e, canvasInkOn(colour::argb(kCanvasGrey), face)});
        return rows;
    }
    const QFont small = canvasFont(10 * s, 600);
    if (!f.addedBy.isEmpty()) {
        QFont by = canvasFont(10 * s, 500, true);
        rows.push_back({R::Text, lineH(by), QStringLiteral("by ") + f.addedBy, QString(), by,
                        canvasInkOn(colour::withOpacity(col.text, 0.65), face)});
    }
    if (!f.appPaidPill.isEmpty())
        rows.push_back({R::Pill, lineH(small) + look::dpi(4), f.appPaidPill, QString(), small, Qt::white,
                        glassPillFill(colour::argb(kCanvasGreen))});
    for (const QString& l : f.customerLines)
        rows.push_back({R::Text, lineH(small), l, QString(), small, canvasInkOn(col.text, face)});
    // This row only keeps room in the column, and the marquee widget is laid over it. The font
    // sizes 10 and 16 and the heights 14 and 22 are repeated in placeMarquee and have to match.
    if (c.address) {
        QFont a = canvasFont(narrow ? 10 : 16, 600, true);
        rows.push_back(
            {R::Address, look::dpi(narrow ? 14 : 22), *c.address, QString(), a, colour::withOpacity(col.text, 0.85)});
    }
    {
        // A special or partly paid order gets a status word beside the amount, and the colour
        // follows the online payment: green with "Paid", red with "Due" or "Pending". Other tables
        // show the amount alone in the card's accent colour.
        const bool pill = f.special || f.partlyPaid;
        const QColor status = glassPillFill(pill ? colour::argb(f.paidOnline ? kCanvasGreen : kCanvasRed) : col.accent);
        QFont m = canvasFont(12 * s, 800);
        const QString paidText = f.paidOnline ? QStringLiteral("Paid")
            : f.partlyPaid                    ? QStringLiteral("Due")
                                              : QStringLiteral("Pending");
        rows.push_back(
            {R::Money, lineH(m) + look::dpi(6), f.amountText, pill ? paidText : QString(), m, Qt::white, status});
    }
    // The buttons are square, so the row's height is also the width of each.
    rows.push_back({R::Buttons, look::dpi(narrow ? 26 : 34)});
    if (f.pickup)
        rows.push_back({R::Complete, look::dpi(narrow ? 24 : 30), QStringLiteral("MARK COMPLETED"), QString(),
                        canvasFont(10 * s, 800), Qt::white, glassPillFill(colour::argb(kCanvasBlue))});
    // The time is shown until the KOT is sent; after that the pill below takes over. A pickup
    // order shows no time here, and a missing time reads "BOOKED".
    if (!f.kotSent && !f.pickup) {
        const QString t = f.timeText.isEmpty() ? QStringLiteral("BOOKED") : f.timeText;
        rows.push_back(
            {R::Text, lineH(small), t, QString(), small, canvasInkOn(colour::withOpacity(col.text, 0.8), face)});
    }
    if (f.kotSent) {
        QString t = QStringLiteral("✓ KOT SENT");
        if (c.kotAt)
            t += QStringLiteral(" • ") + LiveTable::_formatClockTime(*c.kotAt);
        rows.push_back(
            {R::Pill, lineH(small) + look::dpi(4), t, QString(), small, Qt::white,
             glassPillFill(colour::argb(kCanvasGreen))});
    }
    // The badge comes last in the column. Its text and caption are set here, its colours by
    // canvasBadgeColours once the row is in the list.
    if (badge) {
        QFont b = canvasFont(13 * s, 900);
        rows.push_back({R::Badge, lineH(b) + look::dpi(14 * s), badgeText, badge->caption, b});
        canvasBadgeColours(rows.back(), badge->colour(), face, dark);
    }
    return rows;
}

// The space after a row, counted after the last one too. The places that walk the rows add it in
// the same way, otherwise buttons and badge would drift from their tap areas.
int canvasGap() { return look::dpi(4); }

// `top` laid over the opaque `under`.
QColor over(const QColor& top, const QColor& under)
{
    // Each channel is weighted by the alpha of `top`: at 0.25 the result is a quarter `top` and
    // three quarters `under`. It comes out opaque, which is right only while `under` is opaque
    // too.
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a));
}

double luminanceOf(const QColor& c)
{
    // Relative luminance as WCAG defines it, from 0 for black to 1 for white: the channels are
    // made linear before they are weighted, since stored sRGB values are not proportional to
    // light.
    auto channel = [](double s) { return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// The opaque colour a card is filled with before its own (maybe translucent) fill.
QColor canvasCardBase(const TableCard::Colours& col, bool dark)
{
    // An opaque fill is its own base. Under a translucent one lies near black or white, so the
    // card's final colour does not depend on the page behind it.
    return col.fill.alpha() == 255 ? col.fill : QColor(dark ? 0xFF1B1B22 : 0xFFFFFFFF);
}
// A held order on the board, painted in opaque colours worked out over the card base: a translucent
// style sheet on a button darkened with each repaint over the glass page and left black corners.
class BoardHeldCard : public QPushButton {
public:
    BoardHeldCard(const QString& text, bool dark, QWidget* parent) : QPushButton(text, parent), _dark(dark)
    {
        setObjectName(QStringLiteral("heldCard"));
        setCursor(Qt::PointingHandCursor);
        setFont(look::font(11, 700));
        setFlat(true);
    }
    QColor fill() const { return colour::mix(base(), colour::argb(kCanvasOrange), 0.12); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor orange = colour::argb(kCanvasOrange);
        // Moved in by half a pixel so that the border, one pixel wide and centred on the edge,
        // covers whole pixels and stays inside the button.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(colour::mix(base(), orange, isDown() ? 0.8 : 0.5), 1));
        p.setBrush(isDown() ? colour::mix(base(), orange, 0.22) : fill());
        p.drawRoundedRect(box, look::dp(12), look::dp(12));
        const int pad = look::dpi(8), iconSize = look::dpi(18);
        icons::icon(QStringLiteral("pause_circle"), orange, iconSize).paint(&p, QRect(pad, pad, iconSize, iconSize));
        p.setFont(font());
        p.setPen(_dark ? QColor(Qt::white) : colour::argb(0xFF3E2723));
        const QRect text = rect().adjusted(pad + iconSize + look::dpi(6), pad, -pad, -pad);
        const QFontMetrics fm(font());
        int y = text.top();
        for (const QString& line : this->text().split(QLatin1Char('\n'))) {
            // Stops at the first line that would not fit whole. The +1 is there because QRect's
            // bottom is the last pixel inside: in a box from 8 to 96 with lines of 18, four lines
            // end at 80 and a fifth would end at 98.
            if (y + fm.height() > text.bottom() + 1)
                break;
            p.drawText(QRect(text.left(), y, text.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(line, Qt::ElideRight, text.width()));
            y += fm.height();
        }
    }

private:
    QColor base() const { return _dark ? QColor(0x1B, 0x1B, 0x22) : QColor(Qt::white); }
    bool _dark;
};

}  // namespace

BoardCanvas::BoardCanvas(ResTableManagementScreenState* state, QWidget* parent) : QWidget(parent), _state(state)
{
    setMouseTracking(false);
    // The canvas paints no background of its own, so Qt has to keep drawing what lies behind it
    // between the cards.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void BoardCanvas::setScreenWidth(int width)
{
    if (width == _screenWidth)
        return;
    // The screen's width decides the narrow form and the columns of the special orders; the
    // canvas's own width decides how wide the cards become.
    _screenWidth = width;
    layoutAll();
}

// The cards are made anew and unprepared, but their pictures are kept by key, so an order that
// looks the same is not drawn again.
void BoardCanvas::rebuild() { layoutAll(); }

void BoardCanvas::prepare(Card& c)
{
    // Runs once per card after each layoutAll. Putting it off keeps a long board quick to lay out,
    // since cards out of view need only their rectangle.
    if (c.prepared)
        return;
    auto& s = *_state;
    const Json* record = recordOf(c);
    // A card whose record is gone is worked out from an empty object, so the code below needs no
    // null check.
    const Json& r = record ? *record : Json::object();
    c.facts = TableCard::cardFacts(r, c.special, s._taxRates, s.heldCustomerFor(r));
    c.bookedAt = s.shownBookedTime(r, c.special);
    c.kotAt = s.shownKotTime(r, c.special);
    if (c.special)
        c.address = s.addressLineOf(r);
    // Comes after the facts, times and address, because the rows are built from them.
    layoutCard(c, c.narrowForm);
    c.prepared = true;
}

const std::vector<BoardCanvas::Card>& BoardCanvas::cards()
{
    // Prepares the whole board, including cards out of view, so that a caller can read the facts
    // of each one.
    for (Card& c : _cards)
        prepare(c);
    return _cards;
}

QList<QRect> BoardCanvas::tapTargets() const
{
    QList<QRect> out;
    out.reserve(qsizetype(_cards.size()));
    // The rectangles are known from layoutAll, so no card has to be prepared for this.
    for (const Card& c : _cards)
        out << c.rect;
    return out;
}

std::optional<QRect> BoardCanvas::firstTableRect() const
{
    // Special orders stand first in the list and are passed over; a board without tables gives no
    // rectangle.
    for (const Card& c : _cards)
        if (!c.special)
            return c.rect;
    return std::nullopt;
}

bool BoardCanvas::refreshBadge(Card& c, const QDateTime& now)
{
    // The badge counts whole minutes: within the current one nothing changes,
    // and the local time's conversion (a time-zone lookup) is not made again.
    const std::optional<QDateTime>& start = c.facts.kotSent ? c.kotAt : c.bookedAt;
    const qint64 nowMs = Clock::nowMs();
    // The last answer holds within the minute that ends at badgeTurnsMs. The lower bound matters
    // when the clock is set back: a time before that minute is worked out again.
    if (c.badgeTurnsMs > 0 && nowMs < c.badgeTurnsMs && nowMs >= c.badgeTurnsMs - 60000)
        return false;
    if (start) {
        const qint64 startMs = start->toMSecsSinceEpoch();
        // The end of the minute now running, counted from the start: 150000 ms after it, two
        // minutes are full and the badge turns at 180000. A start in the future counts as zero
        // minutes passed.
        c.badgeTurnsMs = startMs + (std::max<qint64>(0, nowMs - startMs) / 60000 + 1) * 60000;
    } else {
        // Without a start there is no minute to wait for, so the next call looks again.
        c.badgeTurnsMs = 0;
    }
    const auto badge = TableCard::waitBadge(start, now, c.facts.kotSent);
    const QString t = badge ? badge->text : QString();
    if (t == c.badgeText)
        return false;
    if (c.badgeText.isEmpty() != t.isEmpty()) {
        layoutCard(c, c.narrowForm);  // a badge came or went: the column changes
        return true;
    }
    c.badgeText = t;
    // Here both the old and the new text are non-empty: equal texts returned above and a badge
    // that came or went was laid out again. So `badge` has a value, and only its row needs the new
    // text and colours.
    for (auto& r : c.rows)
        if (r.kind == CanvasRow::Badge) {
            r.text = t;
            canvasBadgeColours(r, badge->colour(), boardCardFace(TableCard::coloursOf(c.facts, _dark), _dark), _dark);
        }
    c.signature = signatureOf(c);
    return true;
}

QString BoardCanvas::signatureOf(const Card& c)
{
    // The text that tells whether a kept picture still fits the card. The badge's row is left out
    // because it is painted separately; otherwise each new minute would redraw the whole card.
    // Something new that paintCard draws into the picture has to be added here, or the old picture
    // stays on screen.
    QString sig = QStringLiteral("%1x%2|%3|%4|%5|%6")
                      .arg(c.rect.width())
                      .arg(c.rect.height())
                      .arg(c.scale)
                      .arg(c.facts.icon)
                      .arg(c.facts.unsentItems)
                      .arg(int(c.facts.kind));
    for (const Row& r : c.rows)
        if (r.kind != Row::Badge)
            sig += QStringLiteral("|%1:%2:%3:%4:%5:%6")
                       .arg(int(r.kind))
                       .arg(r.height)
                       .arg(r.text, r.text2)
                       .arg(r.fg.rgba())
                       .arg(r.bg.rgba());
    return sig;
}

void BoardCanvas::setVisibleArea(const QRect& area)
{
    _visibleArea = area;
    // Pictures of cards more than a screen away are dropped (drawn again when they come back).
    const QRect near = area.adjusted(0, -area.height(), 0, area.height());
    // With an area from 1000 to 1600 the pictures between 400 and 2200 are kept. A null area means
    // the view is not known, and then nothing is dropped.
    for (const Card& c : _cards)
        if (!area.isNull() && !near.intersects(c.rect))
            _pictures.remove(c.key);
    // The address lines depend on the area just stored: those out of view are hidden and those
    // that came into view are placed.
    placeMarquees();
}

const Json* BoardCanvas::recordOf(const Card& c) const
{
    const Json& list = c.special ? _state->_specialOrders : _state->_dineInTables;
    // The index was taken at the last layout and the list may have become shorter since, so it is
    // checked. The pointer leads into the state's list and is good only until that list changes.
    return c.index >= 0 && c.index < int(list.size()) ? &list[size_t(c.index)] : nullptr;
}

QStringList BoardCanvas::headings() const
{
    QStringList out;
    for (const Heading& h : _headings)
        out << h.text;
    return out;
}

QWidget* BoardCanvas::heldStrip() const { return _held; }

// Works out the rows, the scale and the tap areas from the card's rectangle and facts, which have
// to be set before. It runs again when a badge appears or disappears, since that changes the
// height of the column.
void BoardCanvas::layoutCard(Card& c, bool narrowForm)
{
    const QDateTime now = Clock::now();
    const auto badge = TableCard::waitBadge(c.facts.kotSent ? c.kotAt : c.bookedAt, now, c.facts.kotSent);
    c.badgeText = badge ? badge->text : QString();
    // Zero makes the next refreshBadge work out the running minute again.
    c.badgeTurnsMs = 0;
    c.rows = canvasRowsOf(c, narrowForm, _dark, c.badgeText, badge);
    const auto& rows = c.rows;
    int h = 0;
    for (const auto& r : rows)
        h += r.height + canvasGap();
    c.contentHeight = h;
    const QRect inner = c.rect.adjusted(look::dpi(6), look::dpi(6), -look::dpi(6), -look::dpi(6));
    // Only compact cards shrink, because a table tile has a fixed height while its rows vary: 200
    // of content in 160 of room gives 0.8. Special cards stay at 1.
    c.scale = c.compact && h > inner.height() && h > 0 ? double(inner.height()) / h : 1.0;
    // Shortened to the unscaled width, because the text is shrunk together with the column. This
    // comes before the signature, so the signature holds the text as it is shown.
    for (auto& r : c.rows)
        if (r.kind == CanvasRow::Text)
            r.text = QFontMetrics(r.font).elidedText(r.text, Qt::ElideRight, inner.width());
    c.signature = signatureOf(c);
    // Rects of the badge and buttons in canvas coordinates (scaled about the card's centre).
    const double s = c.scale;
    // The column is centred in the card: with the middle at 100, a content height of 200 and a
    // scale of 0.8, it starts at 20.
    const double top = inner.center().y() - h * s / 2.0;
    const auto place = [&](double y, double rh, double x0, double w) {
        // x is measured from the left edge of the inside and scaled about its middle. The +1 makes
        // up for the fraction int() cuts off, so a tap area does not come out smaller than its
        // picture.
        return QRect(int(inner.center().x() + (x0 - inner.width() / 2.0) * s), int(top + y * s), int(w * s) + 1,
                     int(rh * s) + 1);
    };
    double y = 0;
    for (const auto& r : rows) {
        if (r.kind == CanvasRow::Badge)
            c.badgeRect = place(y, r.height, 0, inner.width());
        else if (r.kind == CanvasRow::Buttons) {
            // Three squares and two gaps, centred: squares of 26 with gaps of 6 take 90, so in a
            // width of 138 they start at 24, 56 and 88. paintCard repeats this sum and has to
            // agree with it.
            const double b = r.height, gap = look::dp(6), total = 3 * b + 2 * gap, x0 = (inner.width() - total) / 2;
            for (int i = 0; i < 3; ++i)
                c.buttons[i] = place(y, b, x0 + i * (b + gap), b);
        } else if (r.kind == CanvasRow::Complete)
            c.completeRect = place(y, r.height, 0, inner.width());
        else if (r.kind == CanvasRow::Address)
            c.addressRect = place(y, r.height, 0, inner.width());
        y += r.height + canvasGap();
    }
}

// Lays the board out from top to bottom, with `y` as the next free line: held orders, special
// orders, then the sections of tables. The card list is emptied first, so an index into it is good
// only until the next layout.
void BoardCanvas::layoutAll()
{
    auto& s = *_state;
    const bool dark = theme::isDark();
    if (dark != _dark)
        _pictures.clear();  // drawn in the other look
    _dark = dark;
    // Until a screen width has been set, the canvas's own width stands in for it.
    const int width = _screenWidth > 0 ? _screenWidth : this->width();
    const bool narrow = BoardLayout::isNarrow(width);
    const int margin = look::dpi(16);
    const int inner = std::max(1, this->width() - 2 * margin);
    _cards.clear();
    _headings.clear();
    _emptyNote.clear();
    _specialNote.clear();
    int y = margin;
    const auto headingFont = canvasFont(12, 800);
    const int headingH = QFontMetrics(headingFont).height() + look::dpi(10);

    // Held orders.
    if (!s._heldCarts.empty()) {
        _heldTitle = QRect(margin, y, inner, headingH);
        y += headingH;
        placeHeldStrip(QRect(margin, y, inner, look::dpi(110)));
        y += look::dpi(110) + look::dpi(12);
    } else {
        _heldTitle = QRect();
        // The null rectangle hides the strip, which is a child widget and would otherwise stay
        // over the board.
        placeHeldStrip(QRect());
    }

    // Special orders.
    _specialColumns = BoardLayout::specialColumns(width);
    if (s._specialOrders.empty()) {
        _specialNote = QStringLiteral("No active delivery or pickup orders.");
        _specialNoteRect = QRect(margin, y, inner, headingH);
        y += headingH + look::dpi(12);
    } else {
        _specialNoteRect = QRect();
        const int gap = look::dpi(12);
        const int cols = _specialColumns;
        // The width is shared out after the gaps: 1000 in four columns with gaps of 12 gives 241
        // each. The height follows from the width, 438 at the wide form's ratio of 0.55.
        const double w = (inner - gap * (cols - 1)) / double(cols);
        const int h = int(w / (narrow ? 0.42 : 0.55));
        for (int i = 0; i < int(s._specialOrders.size()); ++i) {
            const Json& r = s._specialOrders[size_t(i)];
            Card c;
            c.special = true;
            c.index = i;
            // The key names the order and not its place. Pictures, address lines and a press of
            // the mouse are tied to it, so they follow the order when the list shifts.
            c.key = LiveTable::orderKey(r, true);
            c.narrowForm = narrow;
            const int row = i / cols, colIdx = i % cols;
            // The column is multiplied by the exact width and rounded only then, so the lost
            // fractions do not add up along the row.
            c.rect = QRect(margin + int(colIdx * (w + gap)), y + row * (h + gap), int(w), h);
            _cards.push_back(std::move(c));
        }
        // Rounded up, so a last row that is only partly filled still counts: five orders in four
        // columns take (5 + 3) / 4 = 2 rows.
        const int rowsN = (int(s._specialOrders.size()) + cols - 1) / cols;
        y += rowsN * (h + gap) + look::dpi(8);
    }

    // Dine-in area.
    _dineColumns = BoardLayout::dineInColumns(inner);
    const auto sections = BoardLayout::dineInSectionsAt(s._dineInTables);
    const int gap = look::dpi(narrow ? 6 : 8);
    const int tileH = look::dpi(narrow ? 150 : 178);
    const double tileW = (inner - gap * (_dineColumns - 1)) / double(_dineColumns);
    bool first = true;
    for (const auto& sec : sections) {
        if (!first)
            y += look::dpi(18);
        first = false;
        Heading hd{QRect(margin, y, inner, headingH), sec.heading, sec.floorsLabel, sec.count, sec.anyBusy};
        _headings.push_back(hd);
        y += headingH + look::dpi(8);
        // A section without tables keeps its heading and gets one line of text in place of the
        // tiles.
        if (sec.tables.empty()) {
            _emptyNote = QStringLiteral("No tables configured.");
            _emptyNoteRect = QRect(margin, y, inner, headingH);
            y += headingH;
            continue;
        }
        int i = 0;
        for (const int at : sec.tables) {
            Card c;
            // The tile height is fixed, so layoutCard may shrink this card's column to fit.
            c.compact = true;
            // The place in the state's list, not in the section: recordOf looks the record up with
            // it, and a section holds only some of the tables.
            c.index = at;
            c.key = LiveTable::orderKey(s._dineInTables[size_t(at)], false);
            c.narrowForm = true;
            const int row = i / _dineColumns, colIdx = i % _dineColumns;
            c.rect = QRect(margin + int(colIdx * (tileW + gap)), y + row * (tileH + gap), int(tileW), tileH);
            _cards.push_back(std::move(c));
            ++i;
        }
        const int rowsN = (int(sec.tables.size()) + _dineColumns - 1) / _dineColumns;
        y += rowsN * (tileH + gap);
    }
    y += look::dpi(80);
    // The canvas asks for the height of all it laid out, with 80 dp left free below the last row.
    setMinimumHeight(y);
    QSet<QString> keys;
    for (const Card& c : _cards)
        keys.insert(c.key);
    // Orders that left the board lose their pictures here; the others keep theirs and pictureOf
    // checks them by signature. erase() returns the next entry, so the loop steps forward by
    // itself only when it keeps one.
    for (auto it = _pictures.begin(); it != _pictures.end();)
        it = keys.contains(it.key()) ? std::next(it) : _pictures.erase(it);
    // After the card list is complete, since the lines are matched to it by key and take their
    // places from it.
    placeMarquees();
    update();
}

void BoardCanvas::placeHeldStrip(const QRect& r)
{
    auto& s = *_state;
    if (r.isNull()) {
        if (_held)
            _held->hide();
        return;
    }
    // The scroll area is made once and kept; only the row of cards inside it is built anew at each
    // layout.
    if (!_held) {
        _held = new QScrollArea(this);
        _held->setObjectName(QStringLiteral("heldStrip"));
        _held->setFrameShape(QFrame::NoFrame);
        _held->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _held->setWidgetResizable(false);
        _held->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        _held->viewport()->setAutoFillBackground(false);
    }
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(look::dpi(10));
    for (int i = 0; i < int(s._heldCarts.size()); ++i) {
        const Json& e = s._heldCarts[size_t(i)];
        const Json& customer = json::member(e, "customer");
        const QString table = json::textOf(json::member(e, "table"));
        const QString name = json::textOf(json::member(customer, "name"));
        const QString mobile = json::textOf(json::member(customer, "mobile"));
        // An entry without a table reads "Hold" and one without a customer name "Walk-in". A
        // mobile number adds a line only when there is one, so the text has three or four lines.
        QString text = (table.isEmpty() ? QStringLiteral("Hold") : table) + QLatin1Char('\n') +
            (name.isEmpty() ? QStringLiteral("Walk-in") : name);
        if (!mobile.isEmpty())
            text += QLatin1Char('\n') + mobile;
        const double total = json::toDouble(json::member(e, "total")).value_or(0);
        text += QStringLiteral("\n%1 items  %2")
                    .arg(BoardLayout::heldItemCount(json::member(e, "cart")))
                    .arg(TableCard::rupeeText(total));
        auto* b = new BoardHeldCard(text, _dark, row);
        b->setFixedSize(look::dpi(140), look::dpi(104));
        // The index is that of the held order when the row was built, so the row has to be rebuilt
        // whenever the list changes.
        connect(b, &QPushButton::clicked, this, [this, i] { Q_EMIT heldActivated(i); });
        lay->addWidget(b);
    }
    // The scroll area does not resize its widget, so the row has to take its full width itself
    // before it is put in.
    row->adjustSize();
    // takeWidget hands the old row back to be deleted. On the first build it returns null, and
    // deleting null does nothing.
    delete _held->takeWidget();
    _held->setWidget(row);
    row->setAutoFillBackground(false);  // the scroll area fills its widget; the page shows through here
    _held->setGeometry(r);
    _held->show();
}

void BoardCanvas::placeMarquees()
{
    QSet<QString> present;
    for (Card& c : _cards) {
        if (!c.special)
            continue;
        present.insert(c.key);
        placeMarquee(c);
    }
    // Deletes the lines of orders that are gone and drops entries whose widget no longer exists.
    // This is a loop of its own because placeMarquee may also remove an entry, which must not
    // happen while the hash is walked.
    for (auto it = _marquees.begin(); it != _marquees.end();) {
        if (present.contains(it.key()) && it.value()) {
            ++it;
            continue;
        }
        delete it.value().data();
        it = _marquees.erase(it);
    }
    // A backdrop is kept only as long as the line it lies under.
    for (auto it = _backdrops.begin(); it != _backdrops.end();)
        it = _marquees.contains(it.key()) ? std::next(it) : _backdrops.erase(it);
}

void BoardCanvas::placeMarquee(Card& c)
{
    if (!c.special)
        return;
    QPointer<MarqueeText> m = _marquees.value(c.key);
    // Checked before prepare(), so a card out of view is not worked out for its address. The
    // widget is hidden and not deleted, ready for when the card comes back.
    if (!_visibleArea.isNull() && !_visibleArea.intersects(c.rect)) {
        if (m)
            m->hide();
        return;
    }
    prepare(c);
    // An order can lose its address while it is on the board; its line then goes at once.
    if (!c.address) {
        delete m.data();
        _marquees.remove(c.key);
        return;
    }
    const bool narrow = BoardLayout::isNarrow(_screenWidth > 0 ? _screenWidth : width());
    const QColor ink = colour::withOpacity(TableCard::coloursOf(c.facts, _dark).text, 0.85);
    if (!m) {
        m = new MarqueeText(*c.address, canvasFont(narrow ? 10 : 16, 600, true), ink, look::dpi(narrow ? 14 : 22),
                            this);
        m->setObjectName(QStringLiteral("addressLine"));
        _marquees.insert(c.key, m);
    }
    m->setText(*c.address);
    m->setColour(ink);
    m->setGeometry(c.addressRect);
    // Cut from the card's picture at addressRect, so the card has to be prepared and laid out
    // first.
    m->setBackdrop(backdropOf(c));
    m->show();
}

const QPixmap& BoardCanvas::pictureOf(Card& c, bool* redrawn)
{
    const qreal dpr = devicePixelRatioF();
    auto& pic = _pictures[c.key];
    // The kept picture is used while the signature and the display's pixel ratio are the same;
    // moving the window to a denser screen redraws it. An empty rectangle has nothing to draw, and
    // the picture returned for it may be null.
    if (c.rect.isEmpty() || (pic.first == c.signature && !pic.second.isNull() && pic.second.devicePixelRatio() == dpr))
        return pic.second;
    // Made in device pixels, so the card stays sharp: 150 wide at a ratio of 2 gives 300 pixels.
    QPixmap pm(c.rect.size() * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter cp(&pm);
    cp.setRenderHint(QPainter::Antialiasing);
    // paintCard works in canvas coordinates, so the card's corner is moved to the picture's
    // corner.
    cp.translate(-c.rect.topLeft());
    paintCard(cp, c);
    cp.end();
    pic = {c.signature, pm};
    // Set only after a redraw and left alone otherwise, so the caller has to start it at false.
    if (redrawn)
        *redrawn = true;
    return pic.second;
}

QPixmap BoardCanvas::backdropOf(Card& c)
{
    // Asking for the picture first brings it up to date, so the piece cut out below shows the card
    // as it is now.
    const QPixmap& picture = pictureOf(c);
    if (picture.isNull() || c.addressRect.isEmpty())
        return QPixmap();
    Backdrop& kept = _backdrops[c.key];
    // A redrawn picture has another cacheKey, so the piece is cut again when the card was redrawn
    // or the address row moved.
    if (kept.picture == picture.cacheKey() && kept.rect == c.addressRect && !kept.pixmap.isNull())
        return kept.pixmap;
    const qreal dpr = picture.devicePixelRatio();
    QPixmap pm(c.addressRect.size() * dpr);
    pm.setDevicePixelRatio(dpr);
    // Under the line lies the card's inside: its fill, opaque.
    pm.fill(canvasCardBase(TableCard::coloursOf(c.facts, _dark), _dark));
    QPainter bp(&pm);
    bp.drawPixmap(QPointF(0, 0), picture,
                  QRectF(QPointF(c.addressRect.topLeft() - c.rect.topLeft()) * dpr, QSizeF(pm.size())));
    bp.end();
    kept = {picture.cacheKey(), c.addressRect, pm};
    return pm;
}

void BoardCanvas::tick()
{
    // Only cards in view: the others follow the clock when they are painted.
    const QDateTime now = Clock::now();
    for (Card& c : _cards) {
        // A card not yet prepared has no badge to bring up to date; painting works it out. A null
        // visible area means that no card is left out.
        if (!c.prepared || (!_visibleArea.isNull() && !_visibleArea.intersects(c.rect)))
            continue;
        // Copied first, because refreshBadge may lay the card out again and overwrite them. The
        // old rectangle is needed to clear the place the badge had.
        const QRect badge = c.badgeRect;
        const QString signature = c.signature;
        if (!refreshBadge(c, now))
            continue;
        ++_badgeRepaints;
        if (c.signature == signature) {
            update(c.badgeRect);
            continue;
        }
        // A badge came or went: the column moved.
        update(c.rect);
        update(badge);
        placeMarquee(c);
    }
}

void BoardCanvas::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Only a new width moves the cards. The height changes when layoutAll sets the minimum height,
    // and answering that would lay the board out a second time for nothing.
    if (e->size().width() != e->oldSize().width())
        layoutAll();
}

void BoardCanvas::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only what touches this rectangle is drawn, so a badge's update does not repaint the whole
    // board.
    const QRect clip = e->rect();
    const QColor grey = colour::argb(kCanvasGrey);
    const QColor red = colour::argb(kCanvasRed);
    if (!_heldTitle.isNull() && _heldTitle.intersects(clip)) {
        p.setFont(canvasFont(12, 800));
        p.setPen(colour::argb(kCanvasOrange));
        const int icon = _heldTitle.height() - look::dpi(8);
        icons::paint(p, QRectF(_heldTitle.left(), _heldTitle.top() + look::dp(4), icon, icon),
                     QStringLiteral("pause_circle"), colour::argb(kCanvasOrange));
        p.drawText(_heldTitle.adjusted(icon + look::dpi(6), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("HELD ORDERS (POS)"));
    }
    if (!_specialNote.isEmpty() && _specialNoteRect.intersects(clip)) {
        p.setFont(canvasFont(12, 400, true));
        p.setPen(grey);
        p.drawText(_specialNoteRect, Qt::AlignLeft | Qt::AlignVCenter, _specialNote);
    }
    for (const Heading& h : _headings) {
        if (!h.rect.intersects(clip))
            continue;
        const QFont title = canvasFont(12, 800);
        const QFont small = canvasFont(10, 600);
        const QFontMetrics tf(title), sf(small);
        const int space = look::dpi(10);
        const QString pill = h.pill;
        const int marker = sf.height();
        // The total width is summed up before anything is drawn, because the heading is centred
        // with a line on each side. The pill's sum has to match the rectangle drawn for it below.
        int w = tf.horizontalAdvance(h.text);
        if (!pill.isEmpty())
            w += space + sf.horizontalAdvance(pill) + marker + look::dpi(12);
        if (!h.count.isEmpty())
            w += space + sf.horizontalAdvance(h.count);
        const int cy = h.rect.center().y();
        int x = h.rect.center().x() - w / 2;
        p.setPen(QPen(colour::withOpacity(grey, 0.5), 1));
        p.drawLine(h.rect.left(), cy, x - space, cy);
        p.drawLine(x + w + space, cy, h.rect.right(), cy);
        p.setFont(title);
        p.setPen(red);
        p.drawText(QRect(x, h.rect.top(), tf.horizontalAdvance(h.text) + 1, h.rect.height()), Qt::AlignVCenter, h.text);
        x += tf.horizontalAdvance(h.text) + space;
        p.setFont(small);
        if (!pill.isEmpty()) {
            const QRect pr(x, cy - sf.height() / 2 - 2, sf.horizontalAdvance(pill) + marker + look::dpi(12),
                           sf.height() + 4);
            p.setPen(Qt::NoPen);
            p.setBrush(colour::withOpacity(grey, 0.15));
            p.drawRoundedRect(pr, pr.height() / 2.0, pr.height() / 2.0);
            icons::paint(p, QRectF(pr.left() + look::dp(5), pr.top() + 2, marker, marker), QStringLiteral("place"),
                         grey);
            p.setPen(grey);
            p.drawText(pr.adjusted(marker + look::dpi(4), 0, 0, 0), Qt::AlignCenter, pill);
            x += pr.width() + space;
        }
        if (!h.count.isEmpty()) {
            // The page under the board is near white or near black: the green deepens to read on it.
            p.setPen(h.busy ? canvasInkOn(colour::argb(kCanvasGreen), _dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white))
                            : grey);
            p.drawText(QRect(x, h.rect.top(), sf.horizontalAdvance(h.count) + 1, h.rect.height()), Qt::AlignVCenter,
                       h.count);
        }
    }
    if (!_emptyNote.isEmpty() && _emptyNoteRect.intersects(clip)) {
        p.setFont(canvasFont(13, 500));
        p.setPen(grey);
        p.drawText(_emptyNoteRect, Qt::AlignCenter, _emptyNote);
    }
    const QDateTime now = Clock::now();
    for (Card& c : _cards) {
        if (!c.rect.intersects(clip))
            continue;
        prepare(c);
        // Before the picture is asked for, since a badge that appeared or went changes the rows
        // the picture is drawn from.
        refreshBadge(c, now);
        bool redrawn = false;
        const QPixmap& picture = pictureOf(c, &redrawn);
        p.drawPixmap(c.rect.topLeft(), picture);
        if (redrawn)  // the address line over it takes its place and backdrop from the new picture
            if (MarqueeText* m = _marquees.value(c.key)) {
                m->setGeometry(c.addressRect);
                m->setBackdrop(backdropOf(c));
            }
        // The picture holds no badge, so it is painted on top each time the card is drawn.
        if (!c.badgeText.isEmpty() && c.badgeRect.intersects(clip))
            paintCard(p, c, true);
    }
}

namespace {
QRect canvasInnerOf(const BoardCanvas::Card& c)
{
    // The same 6 dp inset as in layoutCard. A difference would shift the painted buttons away from
    // their tap areas.
    return c.rect.adjusted(look::dpi(6), look::dpi(6), -look::dpi(6), -look::dpi(6));
}
// From a card's column (x from its middle, y from the middle of its rows) to the canvas.
QTransform canvasColumnOf(const BoardCanvas::Card& c)
{
    const QRect inner = canvasInnerOf(c);
    QTransform t;
    // The origin becomes the middle of the card's inside. With the middle at 100 and a scale of
    // 0.8, a row at y = -100 lands on 20, the same top that layoutCard works out.
    t.translate(inner.center().x(), inner.center().y());
    t.scale(c.scale, c.scale);
    return t;
}
QFont canvasStatusFont() { return canvasFont(9, 700); }
// A money row at `y`: the status word's pale pill (empty without a word) and the amount's pill.
std::pair<QRectF, QRectF> canvasMoneyBoxes(const CanvasRow& r, double y)
{
    const double pad = look::dp(10);
    const double aw = QFontMetrics(r.font).horizontalAdvance(r.text) + pad * 2;
    const double sw = r.text2.isEmpty() ? 0 : QFontMetrics(canvasStatusFont()).horizontalAdvance(r.text2) + pad;
    const double gap = r.text2.isEmpty() ? 0 : look::dp(6);
    // Both boxes are centred as one group: an amount of 80, a gap of 6 and a word of 40 make 126,
    // so the word runs from -63 to -23 and the amount from -17 to 63.
    const double x = -(aw + sw + gap) / 2;
    const QRectF status = r.text2.isEmpty() ? QRectF() : QRectF(x, y + r.height * 0.15, sw, r.height * 0.7);
    return {status, QRectF(x + sw + gap, y, aw, r.height)};
}
// A waiting badge's box at `y` in a column `w` wide.
QRectF canvasBadgeBox(const CanvasRow& r, double y, double w)
{
    // As wide as the longer of the figures and the caption plus 16 dp, but not wider than the
    // column.
    const double bw = std::min(w, double(std::max(QFontMetrics(r.font).horizontalAdvance(r.text),
                                                  QFontMetrics(canvasFont(8, 800)).horizontalAdvance(r.text2))) +
                                      look::dp(16));
    return {-bw / 2, y, bw, double(r.height)};
}
}  // namespace

// Walks the rows as paintCard does and returns the painted words with their places on the canvas.
// Icons, buttons and the complete row are passed over, and so is the address, which its widget
// draws. The card has to be prepared, otherwise it has no rows.
QList<BoardCanvas::PaintedWord> BoardCanvas::paintedWords(const Card& c) const
{
    QList<PaintedWord> out;
    const QTransform t = canvasColumnOf(c);
    const double w = canvasInnerOf(c).width();
    double y = -c.contentHeight / 2.0;
    const auto add = [&](const QString& text, const QRectF& box) {
        // Each box is scaled to the canvas, widened to whole pixels and cut to the card, as
        // painting is clipped there too.
        if (!text.isEmpty() && !box.isEmpty())
            out.push_back({text, t.mapRect(box).toAlignedRect() & c.rect});
    };
    for (const CanvasRow& r : c.rows) {
        if (r.kind == CanvasRow::Text) {
            const double tw = QFontMetricsF(r.font).horizontalAdvance(r.text) + look::dp(4);
            add(r.text, QRectF(-std::min(w, tw) / 2, y, std::min(w, tw), r.height));
        } else if (r.kind == CanvasRow::Pill) {
            const double tw = std::min(w, QFontMetrics(r.font).horizontalAdvance(r.text) + look::dp(14));
            add(r.text, QRectF(-tw / 2, y, tw, r.height));
        } else if (r.kind == CanvasRow::Money) {
            const auto [status, amount] = canvasMoneyBoxes(r, y);
            add(r.text2, status);
            add(r.text, amount);
        } else if (r.kind == CanvasRow::Badge) {
            add(r.text, canvasBadgeBox(r, y, w));
        }
        y += r.height + canvasGap();
    }
    return out;
}

// Draws in two passes that share one column: without badgeOnly the frame and the rows except the
// badge, for the kept picture; with it the badge alone, straight onto the screen. It works in
// canvas coordinates, so the caller moves the painter when drawing elsewhere.
void BoardCanvas::paintCard(QPainter& p, const Card& c, bool badgeOnly) const
{
    const auto& f = c.facts;
    const auto col = TableCard::coloursOf(f, _dark);
    if (!badgeOnly) {
        // Shadow, fill and border: one picture for every card of the same size and colours.
        const QColor shadow =
            colour::withOpacity(f.occupied ? col.accent : QColor(Qt::black), f.occupied ? 0.18 : 0.06);
        const QColor base = canvasCardBase(col, _dark);
        const QPen border = f.occupied ? QPen(_dark ? colour::withOpacity(col.accent, 0.8) : col.accent, 2)
                                       : QPen(colour::withOpacity(colour::argb(kCanvasGrey), 0.4), 1);
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        // Holds what the frame's look depends on, so cards of the same size and colours share one
        // picture. The pixel ratio belongs to it because the frame is drawn in device pixels.
        const QString key = QStringLiteral("%1x%2@%3|%4|%5|%6|%7|%8")
                                .arg(c.rect.width())
                                .arg(c.rect.height())
                                .arg(dpr)
                                .arg(shadow.rgba())
                                .arg(base.rgba())
                                .arg(col.fill.rgba())
                                .arg(border.color().rgba())
                                .arg(border.widthF());
        auto frame = _frames.constFind(key);
        if (frame == _frames.constEnd()) {
            // Bounds the memory: dragging the window's edge makes a new size again and again.
            // Beyond 64 frames all are dropped and those still needed are drawn anew.
            if (_frames.size() > 64)
                _frames.clear();
            QPixmap pm(c.rect.size() * dpr);
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter fp(&pm);
            fp.setRenderHint(QPainter::Antialiasing);
            // One pixel in on each side, because the widest border is 2 and is centred on the
            // edge; its outer half just fits.
            const QRectF box = QRectF(QPointF(0, 0), QSizeF(c.rect.size())).adjusted(1, 1, -1, -1);
            const double radius = look::dp(16);
            // Shadow: one soft offset fill, cheap enough for hundreds of cards.
            fp.setPen(Qt::NoPen);
            fp.setBrush(shadow);
            fp.drawRoundedRect(box.translated(0, look::dp(3)), radius, radius);
            // The opaque base hides the shadow inside the card, so a translucent fill is laid over
            // a known colour and not over the shadow.
            fp.setBrush(base);
            fp.drawRoundedRect(box, radius, radius);
            if (col.fill.alpha() != 255) {
                fp.setBrush(col.fill);
                fp.drawRoundedRect(box, radius, radius);
            }
            fp.setBrush(Qt::NoBrush);
            fp.setPen(border);
            fp.drawRoundedRect(box, radius, radius);
            fp.end();
            frame = _frames.insert(key, pm);
        }
        p.drawPixmap(c.rect.topLeft(), *frame);
    }

    const auto& rows = c.rows;
    p.save();
    // Set before the transform, so the clip is the card's rectangle in canvas coordinates and is
    // not scaled with the column.
    p.setClipRect(c.rect);
    p.setTransform(canvasColumnOf(c), true);
    const double w = canvasInnerOf(c).width();
    double y = -c.contentHeight / 2.0;
    const double x0 = -w / 2.0;
    for (const CanvasRow& r : rows) {
        // Rows of the other pass are not drawn, but their height still counts; this puts the badge
        // in the same place in the column.
        if (badgeOnly != (r.kind == CanvasRow::Badge)) {
            y += r.height + canvasGap();
            continue;
        }
        const QRectF line(x0, y, w, r.height);
        switch (r.kind) {
        case CanvasRow::Icon:
            icons::paint(p, QRectF(-r.height / 2.0, y, r.height, r.height), f.icon,
                         f.occupied ? col.text : colour::argb(kCanvasGrey));
            break;
        case CanvasRow::Text: {
            p.setFont(r.font);
            p.setPen(r.fg);
            p.drawText(line, Qt::AlignCenter, r.text);
            break;
        }
        case CanvasRow::Pill: {
            p.setFont(r.font);
            const double tw = std::min(w, QFontMetrics(r.font).horizontalAdvance(r.text) + look::dp(14));
            const QRectF pill(-tw / 2, y, tw, r.height);
            p.setPen(Qt::NoPen);
            p.setBrush(r.bg);
            p.drawRoundedRect(pill, r.height / 2.0, r.height / 2.0);
            p.setPen(r.fg);
            // Unlike the text rows, a pill's text was not shortened at layout, so it is cut to the
            // pill's width here.
            p.drawText(pill, Qt::AlignCenter, QFontMetrics(r.font).elidedText(r.text, Qt::ElideRight, int(tw)));
            break;
        }
        case CanvasRow::Money: {
            const QFont sf = canvasStatusFont();
            const auto [sp, ap] = canvasMoneyBoxes(r, y);
            if (!r.text2.isEmpty()) {
                p.setPen(Qt::NoPen);
                p.setBrush(colour::withOpacity(r.bg, 0.15));
                p.drawRoundedRect(sp, sp.height() / 2, sp.height() / 2);
                // boardStatusInk works its contrast out on this same 0.15 tint over the card's
                // face, so the two strengths belong together.
                p.setPen(boardStatusInk(r.bg, boardCardFace(col, _dark), _dark));
                p.setFont(sf);
                p.drawText(sp, Qt::AlignCenter, r.text2);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(r.bg);
            p.drawRoundedRect(ap, r.height / 2, r.height / 2);
            p.setFont(r.font);
            p.setPen(Qt::white);
            p.drawText(ap, Qt::AlignCenter, r.text);
            break;
        }
        case CanvasRow::Buttons: {
            const double b = r.height, gap = look::dp(6), total = 3 * b + 2 * gap;
            const QString names[3] = {QStringLiteral("visibility"), QStringLiteral("print"), QStringLiteral("cast")};
            const QColor tints[3] = {col.text, col.text, colour::argb(kCanvasViolet)};
            for (int i = 0; i < 3; ++i) {
                // The eye is active on every card that has buttons; print and cast only while
                // there are items not yet sent. tapCard follows the same rule, so a grey button
                // does nothing.
                const bool active = i == 0 || f.unsentItems;
                const QRectF bx(-total / 2 + i * (b + gap), y, b, b);
                p.setBrush(active ? colour::withOpacity(tints[i], 0.12)
                                  : colour::withOpacity(colour::argb(kCanvasGrey), 0.12));
                p.setPen(active ? QPen(colour::withOpacity(tints[i], 0.5), 1) : Qt::NoPen);
                p.drawRoundedRect(bx, look::dp(8), look::dp(8));
                icons::paint(p, bx.adjusted(b * 0.22, b * 0.22, -b * 0.22, -b * 0.22), names[i],
                             active ? tints[i] : colour::argb(kCanvasGrey));
            }
            break;
        }
        case CanvasRow::Complete:
            p.setPen(Qt::NoPen);
            p.setBrush(r.bg);
            p.drawRoundedRect(line, look::dp(8), look::dp(8));
            p.setFont(r.font);
            p.setPen(r.fg);
            p.drawText(line, Qt::AlignCenter, r.text);
            break;
        case CanvasRow::Badge: {
            const QFontMetrics fm(r.font);
            QFont cf = canvasFont(8, 800);
            const QRectF bx = canvasBadgeBox(r, y, w);
            p.setBrush(colour::withOpacity(r.bg, _dark ? 0.18 : 0.12));
            p.setPen(QPen(colour::withOpacity(r.bg, 0.5), 1));
            p.drawRoundedRect(bx, look::dp(8), look::dp(8));
            p.setPen(r.fg);
            p.setFont(r.font);
            // The figures take the top of the box and the caption the height that is left under
            // them.
            p.drawText(QRectF(bx.left(), bx.top() + look::dp(2), bx.width(), fm.height()), Qt::AlignCenter, r.text);
            p.setFont(cf);
            p.drawText(
                QRectF(bx.left(), bx.top() + look::dp(2) + fm.height(), bx.width(), r.height - fm.height() - look::dp(2)),
                Qt::AlignHCenter | Qt::AlignTop, r.text2);
            break;
        }
        case CanvasRow::Address:
            break;  // the marquee widget over it
        }
        y += r.height + canvasGap();
    }
    p.restore();
}

// Returns the index of the card under the point and, through `button`, the action of the button
// hit there. A hit on the card beside its buttons leaves no action, and without a card the result
// is -1 and `button` is not touched.
int BoardCanvas::hit(const QPoint& pos, std::optional<Action>* button)
{
    for (int i = 0; i < int(_cards.size()); ++i) {
        Card& c = _cards[size_t(i)];
        if (!c.rect.contains(pos))
            continue;
        // The button areas come from layoutCard, so a card that was not painted yet has to be
        // worked out first.
        prepare(c);
        *button = std::nullopt;
        if (c.facts.occupied) {
            const Action acts[3] = {Action::Open, Action::Kot, Action::KitchenDisplay};
            for (int b = 0; b < 3; ++b)
                if (c.buttons[b].contains(pos))
                    *button = acts[b];
            if (c.facts.pickup && c.completeRect.contains(pos))
                *button = Action::CompletePickup;
        }
        return i;
    }
    return -1;
}

void BoardCanvas::tapCard(int card, std::optional<Action> button)
{
    if (card < 0 || card >= int(_cards.size()))
        return;
    Card& c = _cards[size_t(card)];
    prepare(c);
    const Json* record = recordOf(c);
    if (!record)
        return;
    // A tap beside the buttons, or anywhere on a free table, opens the card.
    const Action a = button.value_or(Action::Open);
    if ((a == Action::Kot || a == Action::KitchenDisplay) && !c.facts.unsentItems)
        return;  // an inactive button ignores taps
    if (a == Action::CompletePickup && !c.facts.pickup)
        return;
    // The order leaves the board: the burst's later taps would land on the
    // card that takes its place.
    if (a == Action::CompletePickup)
        TapBurst::settle(this);
    // Comes last: a receiver may rebuild the board and so replace the cards, and nothing of `c` is
    // read afterwards. The record is a reference into the state's list, not a copy.
    Q_EMIT cardActivated(*record, c.special, a);
}

void BoardCanvas::mousePressEvent(QMouseEvent* e)
{
    std::optional<Action> b;
    _pressed = e->button() == Qt::LeftButton ? hit(e->position().toPoint(), &b) : -1;
    // The key is kept beside the index, because a rebuild between press and release can put
    // another order at the same index.
    _pressedKey = _pressed >= 0 ? _cards[size_t(_pressed)].key : QString();
}

void BoardCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    // The action comes from the button under the pointer at the release; the press only fixes
    // which card is meant.
    std::optional<Action> b;
    const int i = e->button() == Qt::LeftButton ? hit(e->position().toPoint(), &b) : -1;
    // The same card, not another that took its place meanwhile.
    if (i >= 0 && i == _pressed && _cards[size_t(i)].key == _pressedKey)
        tapCard(i, b);
    // Cleared after each release, so a later release without its own press on a card does nothing.
    _pressed = -1;
    _pressedKey.clear();
}

// The one opaque colour behind a card's text, used at layout and at painting, so both judge
// contrast on the same ground.
QColor boardCardFace(const TableCard::Colours& col, bool dark) { return over(col.fill, canvasCardBase(col, dark)); }

QColor boardStatusInk(const QColor& status, const QColor& face, bool dark)
{
    const QColor ground = over(colour::withOpacity(status, 0.15), face);
    const double g = luminanceOf(ground);
    // Lightened on a dark card, deepened on a light one, until it reads at 4.5:1.
    QColor ink = status;
    // Tries the status colour itself first and then mixes in white or black in steps of 5%, so the
    // ink stays as close to the status colour as the contrast allows. If no step is enough, the
    // last and strongest mix is returned.
    for (double t = 0; t <= 1.0; t += 0.05) {
        ink = colour::mix(status, dark ? QColor(Qt::white) : QColor(Qt::black), t);
        const double l = luminanceOf(ink);
        // The WCAG contrast, the lighter luminance over the darker with 0.05 added to each: white
        // on black gives 1.05 / 0.05 = 21. On a ground of 0.9 the ink has to come down to about
        // 0.16.
        if ((std::max(l, g) + 0.05) / (std::min(l, g) + 0.05) >= 4.5)
            break;
    }
    return ink;
}
