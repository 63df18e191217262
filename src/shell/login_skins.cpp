/*
 * Draws the sign-in screen's restaurant and retail looks around a body of controls that is handed
 * in. LoginSkinChoice keeps which look applies and emits changed() when that is loaded or altered.
 * LoginSkinPage puts a backdrop, a showcase panel, a card and sometimes a switch together, and
 * builds its content anew when the arrangement or the band height changes; the card itself is kept
 * and moved over. Both cards lay a blurred picture of the backdrop under their frame and keep the
 * result in a PaintCache, which has to be cleared when the card moves or its colours change.
 */
#include "shell/login_skins.h"

#include "core/colour.h"
#include "core/display_settings.h"
#include "look/backdrop_blur.h"
#include "look/blur.h"
#include "look/elided_label.h"
#include "look/face_cache.h"
#include "look/floating_messages.h"
#include "look/icons.h"
#include "look/loop_clock.h"
#include "look/metrics.h"
#include "look/see_through_scroll.h"
#include "look/shadow.h"
#include "look/slim_scroll_bar.h"
#include "shell/login_card.h"
#include "shell/login_decorations.h"
#include "shell/login_decorations_geometry.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>

using namespace logindeco;

namespace {

// The palette is copied, changed and set back, so every role but the text colour keeps its value.
void setInk(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

QLabel* text(const QString& s, const QFont& f, const QColor& c, QWidget* parent, Qt::Alignment a = Qt::AlignHCenter)
{
    auto* l = new QLabel(s, parent);
    l->setFont(f);
    l->setAlignment(a);
    setInk(l, c);
    // Mouse events pass through the caption to whatever lies beneath it.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A painted round badge with an icon (the cards' headings).
class HeadingBadge : public QWidget {
public:
    HeadingBadge(bool retail, QWidget* parent) : QWidget(parent), _retail(retail)
    {
        // Room around the circle for the retail glow.
        const double side = retail ? 74 + 2 * 26 : 44 + 2 * 15;
        // Retail gets 126 units a side (a 74 circle with 26 of glow room all round), restaurant 74
        // (a 44 icon with 15 around it). draw() works outwards from the centre of this square.
        setFixedSize(look::dpSize(side, side));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Nothing in the picture depends on light or dark, so the badge has no setDark and its cache
    // is not cleared.
    void paintEvent(QPaintEvent* e) override
    {
        QPainter out(this);
        _cache.paint(this, out, e->region(), [this](QPainter& p) { draw(p); });
    }

private:
    void draw(QPainter& p)
    {
        const double u = look::dp(1);
        const QPointF c(width() / 2.0, height() / 2.0);
        if (_retail) {
            const double r = 37 * u;
            const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
            // With no offset the glow spreads evenly. The circle's 37 and the glow's 26 add up to
            // 63, half of the 126 the widget was given.
            shadow::paint(p, box, r, BoxShadow{colour::withOpacity(kEmerald, 0.45), QPointF(0, 0), 26 * u, 1 * u});
            QLinearGradient g(box.topLeft(), box.bottomRight());
            g.setColorAt(0, QColor::fromRgba(kEmerald));
            g.setColorAt(1, QColor::fromRgba(0xFF0E7490));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(box);
            icons::paint(p, QRectF(c.x() - 17 * u, c.y() - 17 * u, 34 * u, 34 * u), QStringLiteral("storefront"),
                         Qt::white);
        } else {
            const double r = (44 / 2.0 + 15) * u;
            p.setBrush(colour::withOpacity(kRed, 0.10));
            p.setPen(QPen(colour::withOpacity(kRed, 0.35), 1));
            // The radius of 37 units reaches the widget's edge. The pen is centred on the outline,
            // so half a pixel is taken off to keep its outer half from being cut.
            p.drawEllipse(c, r - 0.5, r - 0.5);
            icons::paint(p, QRectF(c.x() - 22 * u, c.y() - 22 * u, 44 * u, 44 * u), QStringLiteral("point_of_sale"),
                         QColor::fromRgba(kRed));
        }
    }

    bool _retail;
    logindeco::PaintCache _cache;
};

// Holds the card and paints the card's shadow beneath it, where the card
// itself could not (a widget cannot paint beyond its own bounds).
class CardStage : public QWidget {
public:
    CardStage(QWidget* card, std::optional<BoxShadow> shadow, double radius)
        : _card(card), _shadow(std::move(shadow)), _radius(radius)
    {
        // The card is used at once and must not be null; layoutContent puts in a plain widget
        // instead of a scroller when it has no card.
        card->installEventFilter(this);
    }
    // Lets a change between light and dark swap the shadow without building the stage again. An
    // empty value paints no shadow.
    void setShadow(std::optional<BoxShadow> shadow)
    {
        _shadow = std::move(shadow);
        update();
    }

protected:
    // The shadow reaches beyond the card: when the card grows, shrinks or
    // moves, the shadow of its old place is wiped with the rest of the stage.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == _card && _shadow && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
            update();
        // The event is only watched: the base class returns false, so the card still handles it.
        return QWidget::eventFilter(watched, e);
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!_shadow || !_card || !_card->isVisible())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        shadow::paint(p, QRectF(_card->geometry()), _radius, *_shadow);
    }

private:
    QPointer<QWidget> _card;
    std::optional<BoxShadow> _shadow;
    double _radius;
};

// A vertical scroll view that centres the card, at most `maxWidth` wide.
QScrollArea* cardScroller(QWidget* card, const QMargins& padding, double maxWidth, std::optional<BoxShadow> shadow,
                          QWidget* parent, QPointer<QWidget>& stage)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The stage is stretched to fill the viewport, which gives the stretches around the card room
    // to centre it. When the card needs more height than there is, the stage keeps its minimum and
    // the view scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    auto* inner = new CardStage(card, std::move(shadow), look::dp(25));
    // Handed back so that the page can give the stage a new shadow when the look turns dark or
    // light.
    stage = inner;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(padding);
    col->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    card->setMaximumWidth(look::dpi(maxWidth));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A stretch of 100 against 1 on each side gives the card nearly the whole row until it reaches
    // its maximum width. What is left then goes to both sides equally: in a row of 1000 a card
    // limited to 430 has 285 on each side.
    row->addWidget(card, 100);
    row->addStretch(1);
    col->addLayout(row);
    col->addStretch(1);
    look::setSeeThroughWidget(scroll, inner);  // the skin's backdrop shows through
    look::styleSlimScrollBar(scroll);
    FloatingMessages::keepClear(scroll);  // the lasting skin message must leave the card's foot reachable
    return scroll;
}

// The line between showcase and card in the wide restaurant layout. Its width is a plain 1, not
// scaled with the other sizes.
class VerticalRule : public QWidget {
public:
    VerticalRule(bool dark, QWidget* parent) : QWidget(parent)
    {
        setFixedWidth(1);
        setDark(dark);
    }
    void setDark(bool dark)
    {
        _c = dark ? colour::withOpacity(0xFFFFFFFF, 0.08) : colour::withOpacity(0xFF000000, 0.08);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _c); }

private:
    QColor _c;
};
}  // namespace

// ---------------------------------------------------------------- the choice

LoginSkinChoice::LoginSkinChoice(QWidget* screen) : QObject(screen), _screen(screen) { }

// Any stored value other than "retail", or none, means the restaurant look. All three flags are
// set before changed() goes out, so a listener sees the finished state.
void LoginSkinChoice::_loadSkin()
{
    const std::optional<QString> stored = DisplaySettings::loginSkin();
    if (!_screen)
        return;
    _retailSkin = stored && *stored == QLatin1String("retail");
    _skinChosen = DisplaySettings::loginSkinChosen();
    _skinLoaded = true;
    Q_EMIT changed();
}

// The choice is stored before the screen is looked at, so it is kept even when the screen has
// gone. Only the flags and the message need the screen.
QCoro::Task<> LoginSkinChoice::_chooseRetailSkin()
{
    DisplaySettings::setLoginSkin(QStringLiteral("retail"));
    if (!_screen)
        co_return;
    _retailSkin = true;
    _skinChosen = true;
    Q_EMIT changed();
    // A message still on show is taken away first, so the new one with its UNDO does not have to
    // wait behind it or share the screen with it.
    FloatingMessages::hideCurrent(_screen);
    FloatingMessage m;
    m.text = QString::fromUtf8(kRetailMessage);
    m.background = QColor::fromRgba(0xFF059669);
    m.textColor = Qt::white;
    m.bold = true;
    m.durationMs = 6000;
    m.persist = true;
    m.actionLabel = QStringLiteral("UNDO");
    m.actionColor = Qt::white;
    // The message may outlive this object, so the action holds a QPointer and does nothing once
    // the object is deleted. The returned task need not be awaited: QCoro tasks start at once and
    // this one has no point at which it suspends.
    m.onAction = [self = QPointer<LoginSkinChoice>(this)] {
        if (self)
            self->_undoSkinChoice();
    };
    FloatingMessages::show(_screen, m);
}

// The stored choice is removed, not replaced by another value: with nothing stored, _loadSkin
// settles on the restaurant look as well.
QCoro::Task<> LoginSkinChoice::_undoSkinChoice()
{
    DisplaySettings::forgetLoginSkin();
    if (!_screen)
        co_return;
    _retailSkin = false;
    _skinChosen = false;
    Q_EMIT changed();
}

// The restaurant look is what applies with no choice stored, so choosing it is the same as undoing
// the retail one and leaves _skinChosen false. The message goes first, as its UNDO would have
// nothing left to undo.
QCoro::Task<> LoginSkinChoice::_chooseRestaurantSkin()
{
    if (_screen)
        FloatingMessages::hideCurrent(_screen);
    co_await _undoSkinChoice();
}

// ---------------------------------------------------------------- colours and fields

SkinPalette skinPalette(bool retail, bool dark)
{
    // The colours are given by position, so their order must follow the members of SkinPalette.
    // The last two are the same in light and dark.
    if (retail)
        return {QColor::fromRgba(dark ? 0xFF04100C : 0xFFEFF7F3),
                dark ? QColor(Qt::white) : QColor::fromRgba(0xFF082018),
                dark ? colour::withOpacity(0xFFFFFFFF, 0.70) : QColor::fromRgba(0xFF5A6E67),
                QColor::fromRgba(0xFF059669), QColor::fromRgba(0xFF059669)};
    return {QColor::fromRgba(dark ? 0xFF0A0A0F : 0xFFF6F7FB),
            dark ? QColor(Qt::white) : colour::withOpacity(0xFF000000, 0.87),
            dark ? colour::withOpacity(0xFFFFFFFF, 0.54) : colour::withOpacity(0xFF000000, 0.54),
            QColor::fromRgba(kRed), QColor::fromRgba(0xFFE5303B)};
}

// ---------------------------------------------------------------- cards

RestaurantLoginCard::RestaurantLoginCard(bool dark, const QColor& title, const QColor& secondary, double maxWidth,
                                         QWidget* body, QWidget* parent)
    : QWidget(parent), _dark(dark)
{
    Q_UNUSED(secondary);
    setObjectName(QStringLiteral("login-card"));
    setMaximumWidth(look::dpi(maxWidth));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(36));
    col->setSpacing(0);
    col->addWidget(new HeadingBadge(false, this), 0, Qt::AlignHCenter);
    col->addSpacing(look::dpi(18));
    _title = text(QStringLiteral("WELCOME BACK"), look::font(22, 900, 2), title, this);
    col->addWidget(_title);
    col->addWidget(text(QStringLiteral("Quillfern-POS"), look::font(13, 700, 1.2), QColor::fromRgba(kRed), this));
    col->addSpacing(look::dpi(34));
    if (body)
        col->addWidget(body);
}

void RestaurantLoginCard::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    // Only the title's ink depends on the look; the badge and the red line under the title keep
    // their colours.
    setInk(_title, skinPalette(false, dark).title);
    _cache.clear();  // the frame and the page beneath it are drawn again once
    update();
}

// The cached frame holds a blurred picture of what lay behind the card at one place. Kept after a
// move, it would show the wrong part of the grid and glows.
void RestaurantLoginCard::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    _cache.clear();
}

void RestaurantLoginCard::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    _cache.clear();
}

void RestaurantLoginCard::paintEvent(QPaintEvent* e)
{
    QPainter out(this);
    _cache.paint(this, out, e->region(), [this](QPainter& p) { drawFrame(p); });
    // The sign-in button's red glow falls on the card, under the button.
    out.setRenderHint(QPainter::Antialiasing);
    // The buttons may sit at any depth in the body, so all descendants are searched and each place
    // is mapped to the card's coordinates. The glow is painted outside the cache: a button that is
    // hidden or loses its glow needs only a repaint, not a new blur.
    for (LoginButton* b : findChildren<LoginButton*>())
        if (b->hasGlow() && b->isVisibleTo(this))
            shadow::paint(out, QRectF(QPointF(b->mapTo(this, QPoint())), QSizeF(b->size())), look::dp(15),
                          LoginButton::glowShadow());
}

void RestaurantLoginCard::drawFrame(QPainter& p)
{
    const double u = look::dp(1);
    const double r = 25 * u;
    // The inset of 0.6 is half the 1.2 border, so the whole stroke stays within the widget.
    const QRectF box = QRectF(rect()).adjusted(0.6 * u, 0.6 * u, -0.6 * u, -0.6 * u);
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    // What lies behind is static (grid and glows), so the frame is drawn once per place.
    const QImage blurred = blur::gaussian(backdrop::beneath(this), 20 * devicePixelRatioF());
    // The clip rounds off the square blurred picture. It is lifted before the border is drawn, or
    // the outer half of that line would be cut away.
    p.save();
    p.setClipPath(path);
    p.drawImage(QRectF(rect()), blurred);
    p.restore();
    p.fillPath(path, colour::withOpacity(0xFFFFFFFF, _dark ? 0.04 : 0.72));
    p.setPen(QPen(colour::withOpacity(0xFFFFFFFF, _dark ? 0.12 : 0.90), 1.2 * u));
    p.drawPath(path);
}

RetailLoginCard::RetailLoginCard(bool dark, double maxWidth, QWidget* body, QWidget* parent)
    : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("login-card"));
    setMaximumWidth(look::dpi(maxWidth));
    const SkinPalette s = skinPalette(true, dark);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(30, 34, 30, 32));
    col->setSpacing(0);
    auto* badge = new HeadingBadge(true, this);
    col->addWidget(badge, 0, Qt::AlignHCenter);
    col->addSpacing(look::dpi(18) - look::dpi(26));  // the badge's glow room stands in for part of the gap
    _title = text(QStringLiteral("RETAIL TERMINAL"), look::font(21, 900, 3), s.title, this);
    col->addWidget(_title);
    col->addSpacing(look::dpi(5));
    auto* status = new QHBoxLayout;
    status->setSpacing(0);
    status->addStretch(1);
    status->addWidget(new LivePulseDot(this));
    // One line, cut with an ellipsis when the card is too narrow.
    auto* line = new ElidedLabel(QStringLiteral("SYSTEM READY · SIGN IN TO OPEN COUNTER"), this);
    line->setFont(look::font(9.5, 800, 0.9));
    line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _status = line;
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The label may grow to its text and hardly further. Without this limit its stretch of 100
    // would take almost the whole row, and the dot and the text would sit at the left instead of
    // the middle.
    line->setMaximumWidth(line->fontMetrics().horizontalAdvance(line->text()) + look::dpi(2));
    status->addWidget(line, 100);  // takes the room first, the side stretches centre the rest
    status->addStretch(1);
    col->addLayout(status);
    col->addSpacing(look::dpi(30));
    if (body)
        col->addWidget(body);
    col->addSpacing(look::dpi(18));
    _footer = text(QStringLiteral("Quillfern·POS  //  RETAIL EDITION"), look::font(9, 700, 2.2), s.secondary, this);
    col->addWidget(_footer);
    // Runs only now because it needs all three labels. It also thins the footer, made above in the
    // full secondary colour, to 0.75.
    styleTexts();
    // The clock is told its interval in beats, so the backdrop's milliseconds are divided by the
    // length of one beat.
    auto* clock = new LoopClock(this, kBackdropMs / LoopClock::kBeatMs);
    // A tick that finds the card hidden does no work; showEvent makes a full refresh when the card
    // comes back.
    connect(clock, &LoopClock::ticked, this, [this] {
        if (isVisible())
            refreshBackdrop();
    });
    clock->start();
    new PauseWhileHidden(this, {}, {}, {clock});
}

void RetailLoginCard::styleTexts()
{
    const SkinPalette s = skinPalette(true, _dark);
    setInk(_title, s.title);
    setInk(_status, s.secondary);
    setInk(_footer, colour::withOpacity(s.secondary, 0.75));
}

void RetailLoginCard::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    styleTexts();
    // A visible card is refreshed by force, as the usual comparison would leave pixels of the old
    // look wherever they differ by no more than the step. A hidden one just drops its glass, which
    // showEvent makes again.
    if (isVisible())
        refreshBackdrop(true);
    else
        _frosted = QImage();
    _cache.clear();
}

void RetailLoginCard::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    RetailAuroraBackdrop* aurora = RetailAuroraBackdrop::behind(this);
    if (aurora)
        aurora->setQuietArea(this);
    // Over the aurora the card paints its corners from the aurora's picture
    // itself, so its refreshes leave everything beneath it alone.
    setAttribute(Qt::WA_OpaquePaintEvent, aurora != nullptr);
    // Comes after the attribute is set, because drawFrame reads it to decide whether to paint the
    // aurora beneath. Forced, since the glass may be missing or date from when the card was last
    // shown.
    refreshBackdrop(true);
}

// Only the cached picture is dropped here. The glass stays as it was until the next refresh, which
// renders the aurora at the card's new offset.
void RetailLoginCard::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    _cache.clear();  // the aurora in its corners is of its old place
}

namespace {
// The card's fill: a diagonal wash of white over the glass.
QLinearGradient retailCardFill(QSizeF size, bool dark)
{
    // The gradient runs from corner to corner of the given size, so it looks the same laid over
    // the small glass as over the full card.
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, colour::withOpacity(0xFFFFFFFF, dark ? 0.10 : 0.86));
    g.setColorAt(1, colour::withOpacity(0xFFFFFFFF, dark ? 0.03 : 0.58));
    return g;
}

constexpr int kCardRadius = 26;

// The squares at the card's corners that hold its rounding: there the aurora shows.
QRegion cardCorners(QSize size)
{
    // One pixel more than the radius takes in the soft edge of the curve. With a radius of 26
    // pixels the squares are 27 wide, and in a card of 400 by 500 they start at x 0 and 373 and at
    // y 0 and 473.
    const int c = look::dpi(kCardRadius) + 1, w = size.width(), h = size.height();
    QRegion corners;
    for (const QPoint& at : {QPoint(0, 0), QPoint(w - c, 0), QPoint(0, h - c), QPoint(w - c, h - c)})
        corners += QRect(at, QSize(c, c));
    return corners;
}

// Takes into `shown` the pixels of `now` (both of one size) that differ from
// it by more than `step` in some channel; returns the blocks of `block`
// pixels square that hold such pixels, each grown by one pixel.
QList<QRect> takeChanged(const QImage& now, QImage& shown, int step, int block)
{
    // Both images must hold 32 bits per pixel, as their lines are read as quint32. The caller
    // compares size and format before it comes here.
    QList<QRect> blocks;
    const int w = now.width(), h = now.height();
    for (int by = 0; by < h; by += block)
        for (int bx = 0; bx < w; bx += block) {
            bool any = false;
            for (int y = by; y < std::min(h, by + block); ++y) {
                const auto* a = reinterpret_cast<const quint32*>(now.constScanLine(y));
                auto* b = reinterpret_cast<quint32*>(shown.scanLine(y));
                for (int x = bx; x < std::min(w, bx + block); ++x) {
                    const quint32 p = a[x], q = b[x];
                    bool far = false;
                    // The four bytes of a pixel are compared one by one, so it does not matter
                    // which channel each holds. The loop ends at the first that is too far off.
                    for (int k = 0; k < 32 && !far; k += 8)
                        far = std::abs(int((p >> k) & 0xff) - int((q >> k) & 0xff)) > step;
                    if (far) {
                        // Only pixels beyond the step are taken over; the others keep the value
                        // last drawn, so slow drift adds up against it instead of being lost. With
                        // a step of 3, a channel drawn as 100 is left alone at 102 and 103 and
                        // taken at 104.
                        b[x] = p;
                        any = true;
                    }
                }
            }
            // The extra pixel is needed because the glass is scaled up smoothly and a changed
            // pixel tints its neighbours too. A block at 0, 0 therefore starts at -1, -1, and
            // blocks at the far edges may reach past the image; the caller cuts both off.
            if (any)
                blocks << QRect(bx - 1, by - 1, block + 2, block + 2);
        }
    return blocks;
}
}  // namespace

void RetailLoginCard::refreshBackdrop(bool force)
{
    // The moving aurora behind, blurred: drawn small from the backdrop itself,
    // far cheaper than grabbing the screen, and only a few times a second. The
    // fill is laid over it at that size too (both are smooth).
    RetailAuroraBackdrop* aurora = RetailAuroraBackdrop::behind(this);
    // With no aurora behind, the glass stays empty and drawFrame lays the plain fill instead.
    if (!aurora) {
        _frosted = QImage();
    } else {
        constexpr int kDown = 8;
        const QImage small = aurora->renderArea(QRectF(aurora->offsetOf(this), QSizeF(size())), kDown);
        // The picture is an eighth of the card's size, so the blur shrinks by the same factor: 24
        // pixels become 3.
        QImage glass = blur::gaussianExact(small, look::dp(24) / kDown);
        {
            // The painter lives only in this block, so it has let go of the image before the image
            // is compared or stored.
            QPainter p(&glass);
            p.fillRect(glass.rect(), retailCardFill(glass.size(), _dark));
        }
        // A drift of a level or two is not to be seen: the card, and
        // everything on it, is left as it is until the change adds up, and
        // then drawn again only where it has.
        if (!force && glass.size() == _frosted.size() && glass.format() == _frosted.format()) {
            // These factors take glass pixels back to card pixels, about 8 each way. A rectangle
            // that starts at 15 and is 18 wide then starts at 120 and is 144 wide; toAlignedRect
            // rounds outwards, so no partly covered pixel is missed.
            const double sx = double(width()) / glass.width(), sy = double(height()) / glass.height();
            QRegion changed;
            for (const QRect& b : takeChanged(glass, _frosted, kBackdropStep, kBackdropBlock))
                changed += QRectF(b.x() * sx, b.y() * sy, b.width() * sx, b.height() * sy).toAlignedRect() & rect();
            if (changed.isEmpty())
                return;
            // The corners show the aurora itself, which moves on beside them.
            changed += cardCorners(size());
            // Counts the refreshes that lead to a repaint; one that finds nothing changed has
            // returned before this.
            ++_backdropRepaints;
            // takeChanged has already written the new pixels into _frosted, so drawFrame finds
            // them there. The cache is brought up to date before the update, which then has only
            // to copy this region.
            _cache.redraw(this, changed, [this](QPainter& p) { drawFrame(p); });
            update(changed);
            return;
        }
        // Reached when forced, for the first glass and after a change of size: there is nothing to
        // compare with, or the comparison is not wanted, so the glass and the cached picture are
        // replaced whole.
        _frosted = glass;
    }
    ++_backdropRepaints;
    _cache.clear();
    update();
}

void RetailLoginCard::paintEvent(QPaintEvent* e)
{
    // Composed once per refresh, so the streak and the dot over the card only cost a copy.
    QPainter out(this);
    _cache.paint(this, out, e->region(), [this](QPainter& p) { drawFrame(p); });
}

void RetailLoginCard::drawFrame(QPainter& p)
{
    const double r = look::dp(kCardRadius);
    // Without this attribute Qt paints what lies beneath the card by itself, and the card adds
    // only its own layer.
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        if (RetailAuroraBackdrop* aurora = RetailAuroraBackdrop::behind(this)) {
            // The glass covers all but the corners outside its rounding.
            const QRegion under = _frosted.isNull() ? QRegion(rect()) : cardCorners(size());
            // A painter that comes with a clip is drawing part of the card again, so the aurora is
            // kept to where that part and the needed area meet.
            aurora->paintUnder(p, this, p.hasClipping() ? under & p.clipRegion() : under);
        }
    QPainterPath path;
    path.addRoundedRect(rect(), r, r);
    p.setClipPath(path, Qt::IntersectClip);  // within what is being drawn again
    // The glass is stretched to about eight times its size here; without smooth scaling its pixels
    // would show as squares.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QLinearGradient fill = retailCardFill(size(), _dark);
    look::paintInBands(p, QRectF(rect()), [&] {
        if (!_frosted.isNull())
            p.drawImage(QRectF(rect()), _frosted);  // the fill is in it
        else
            p.fillRect(rect(), fill);
    });
}

// ---------------------------------------------------------------- pages

LoginSkinPage::LoginSkinPage(bool retail, bool dark, bool showSwitch, std::function<void()> onSwitch, QWidget* card,
                             QWidget* parent)
    : QWidget(parent), _retail(retail), _dark(dark), _card(card)
{
    setObjectName(retail ? QStringLiteral("login-skin-retail") : QStringLiteral("login-skin-restaurant"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, skinPalette(retail, dark).page);
    setPalette(pal);
    if (retail)
        _backdrop = new RetailAuroraBackdrop(dark, this);
    else
        _backdrop = new RestaurantBackdrop(dark, this);
    _backdrop->setObjectName(QStringLiteral("login-backdrop"));
    // The retail page has its way back to the restaurant look in any case; showSwitch decides only
    // for the restaurant page. Without a switch _switch stays unset, which is why the later code
    // tests it.
    if (retail) {
        auto* s =
            new SkinSwitch(dark, std::move(onSwitch), QStringLiteral("restaurant"), QStringLiteral("Restaurant login"),
                           QColor::fromRgba(kRed), QColor::fromRgba(0xFFB91C1C), this);
        s->setObjectName(QStringLiteral("login-skin-switch-restaurant"));
        _switch = s;
    } else if (showSwitch) {
        auto* s = new SkinSwitch(dark, std::move(onSwitch), QStringLiteral("storefront"),
                                 QStringLiteral("Retail terminal"), QColor::fromRgba(kEmerald), std::nullopt, this);
        s->setObjectName(QStringLiteral("login-skin-switch"));
        _switch = s;
    }
    // A widget that is not yet shown gets its resize event only when it is shown, so the first
    // layout is made directly from this size. The later event finds _laidOut set and builds again
    // only if the arrangement differs.
    resize(parent ? parent->size() : QSize(1280, 800));
    layoutContent();
}

namespace {
// Used both when the stage is built and when the look changes, so the two give the same shadow.
std::optional<BoxShadow> restaurantCardShadow(bool dark)
{
    return BoxShadow{colour::withOpacity(0xFF000000, dark ? 0.35 : 0.08), QPointF(0, look::dp(12)), look::dp(30), 0};
}
}  // namespace

void LoginSkinPage::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, skinPalette(_retail, dark).page);
    setPalette(pal);
    // Back to front, so a card that blurs what lies beneath sees the new page.
    if (auto* b = qobject_cast<RestaurantBackdrop*>(_backdrop))
        b->setDark(dark);
    else if (auto* a = qobject_cast<RetailAuroraBackdrop*>(_backdrop))
        a->setDark(dark);
    if (auto* p = qobject_cast<PosShowcasePanel*>(_showcase))
        p->setDark(dark);
    else if (auto* r = qobject_cast<RetailShowcasePanel*>(_showcase))
        r->setDark(dark);
    // VerticalRule and CardStage carry no Q_OBJECT, so qobject_cast cannot tell them. The static
    // casts hold as long as _rule and _stage are given nothing but these two types. The rule
    // exists only in the wide restaurant layout.
    if (_rule)
        static_cast<VerticalRule*>(_rule.data())->setDark(dark);
    // The retail stage was built without a shadow and must not be given one here.
    if (_stage && !_retail)
        static_cast<CardStage*>(_stage.data())->setShadow(restaurantCardShadow(dark));
    // The retail card may come wrapped in a ScanBorder, so the border and the card inside it are
    // both told.
    if (auto* border = qobject_cast<ScanBorder*>(_card)) {
        border->setDark(dark);
        if (auto* card = qobject_cast<RetailLoginCard*>(border->child()))
            card->setDark(dark);
    } else if (auto* card = qobject_cast<RestaurantLoginCard*>(_card)) {
        card->setDark(dark);
    }
    if (auto* s = qobject_cast<SkinSwitch*>(_switch))
        s->setDark(dark);
}

// Hands the card over so that it outlives the page: without a parent it is not deleted along with
// it, and the caller has to give it a new one. Returns null if there is no card, and a second call
// does too.
QWidget* LoginSkinPage::takeCard()
{
    QWidget* c = _card;
    if (c)
        c->setParent(nullptr);
    _card = nullptr;
    return c;
}

void LoginSkinPage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    _backdrop->setGeometry(rect());
    const double w = look::logical(width());
    const double h = look::logical(height());
    const bool wide = w >= (_retail ? kRetailWide : kRestaurantWide);
    // Must work out the same values as layoutContent, or the test below would rebuild the content
    // at every resize. A narrow retail page has a band of 210 from kRetailTall upwards and 150
    // below it, so a change of height alone can call for a new layout; 0 stands for the wide one.
    const int band = wide ? 0 : (_retail ? (h >= kRetailTall ? 210 : 150) : 200);
    if (wide != _wide || band != _bandHeight || !_laidOut)
        layoutContent();
    if (_content)
        _content->setGeometry(rect());
    if (_switch) {
        const int room = look::dpi(16);  // the switch's glow room
        // The switch widget is larger than its visible part by the glow room on each side. Moving
        // it to 12 - 16 = -4 and 10 - 16 = -6 puts the visible part at 12, 10.
        _switch->move(look::dpi(12) - room, look::dpi(10) - room);
        _switch->raise();
    }
}

void LoginSkinPage::layoutContent()
{
    const double w = look::logical(width());
    const double h = look::logical(height());
    _wide = w >= (_retail ? kRetailWide : kRestaurantWide);
    _bandHeight = _wide ? 0 : (_retail ? (h >= kRetailTall ? 210 : 150) : 200);
    _laidOut = true;
    // The card sits inside the old content and would be deleted with it, so it is taken out first.
    // The showcase, the rule and the stage are not saved: they are made anew below.
    if (_card)
        _card->setParent(nullptr);
    delete _content;

    _content = new QWidget(this);
    _content->setGeometry(rect());
    QBoxLayout* box = _wide ? static_cast<QBoxLayout*>(new QHBoxLayout(_content))
                            : static_cast<QBoxLayout*>(new QVBoxLayout(_content));
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    QWidget* showcase = _retail ? static_cast<QWidget*>(new RetailShowcasePanel(_dark, !_wide, _content))
                                : static_cast<QWidget*>(new PosShowcasePanel(_dark, !_wide, _content));
    showcase->setObjectName(QStringLiteral("login-showcase"));
    QMargins pad;
    double maxWidth;
    if (_wide) {
        pad = _retail ? look::dpMargins(32) : look::dpMargins(32);
        maxWidth = _retail ? 430 : 440;
    } else {
        pad = _retail ? look::dpMargins(20, 8, 20, 24) : look::dpMargins(24);
        maxWidth = 460;
        showcase->setFixedHeight(look::dpi(_bandHeight));
    }
    _showcase = showcase;
    std::optional<BoxShadow> shadow;
    if (!_retail)  // the restaurant card's shadow, painted behind it by its stage
        shadow = restaurantCardShadow(_dark);
    // Without a card a blank widget takes its place, so the showcase keeps its share of the page.
    QWidget* cardArea = _card ? static_cast<QWidget*>(cardScroller(_card, pad, maxWidth, shadow, _content, _stage))
                              : new QWidget(_content);
    // The stretches share out the width: on a retail page 1800 wide, 5 to 4 gives the showcase
    // 1000 and the card 800, as far as their minimum sizes allow. The restaurant page splits
    // evenly on both sides of the rule.
    if (_wide) {
        box->addWidget(showcase, _retail ? 5 : 1);
        if (!_retail) {
            _rule = new VerticalRule(_dark, _content);
            box->addWidget(_rule);
        }
        box->addWidget(cardArea, _retail ? 4 : 1);
    } else {
        box->addWidget(showcase);
        box->addWidget(cardArea, 1);
    }
    // A child added to a parent that is already visible stays hidden until it is shown, as happens
    // when a resize leads here.
    _content->show();
    // The new content is the youngest child and lies on top, so the switch has to be lifted above
    // it again to be seen and clicked.
    if (_switch)
        _switch->raise();
}
