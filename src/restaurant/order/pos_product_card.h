#pragma once
#include "restaurant/model/product_card_info.h"

#include <QPixmap>
#include <QRectF>

class QPainter;

// The tile of one product in the menu grid, painted by the grid for the cells
// in view (no widget per card). It only draws and tells where a point falls;
// the grid turns taps into the order screen's add, plus and minus.
class PosProductCard {
public:
    struct Config {
        ProductCardInfo info;
        qint64 quantity = 0;
        bool dark = false;
        bool compact = false;
        double nameSize = 12, priceSize = 13;  // proposed by the grid, clamped here
    };
    // Per-card animation values.
    struct Looks {
        bool hover = false, pressed = false;
        double pulse = 0;     // sin(π × progress) of the 520 ms pulse
        double badgePop = 0;  // sin(π × progress) of the 430 ms badge pop
        double zoom = 0;      // 0..1 of the hover zoom
        // 0..1, eased over 180 ms: the lift with its deeper shadow, the
        // in-ticket outline and glow, the hovered outline.
        double raise = 0, inCart = 0, hoverLine = 0;
        // The resting values for a card in this state (no animation).
        static Looks resting(bool hover, bool inCart);
    };
    enum class Hit { None, Card, Minus, Plus };

    static constexpr double kRadius = 18;

    // `picture` may be null: the placeholder with the monogram is drawn.
    static void paint(QPainter& p, const QRectF& r, const Config& c, const Looks& looks, const QPixmap* picture);
    static Hit hitTest(const QRectF& r, const Config& c, const QPointF& pos);
    // The picture area of a card (pictures are decoded at its width).
    static QRectF pictureRect(const QRectF& r, const Config& c);
    // Where the card's line under the name (its category) is painted.
    static QRectF subtitleRect(const QRectF& r, const Config& c);
    // The least height that still shows the whole text area (name, price and
    // "+") over a strip of the picture.
    static double minimumHeight(bool compact, double nameSize, double priceSize);

    static bool _inCart(const Config& c) { return c.quantity > 0; }

    // A card at rest draws its face (everything but the badge and the action
    // button) from a pixmap kept per product, size, theme, text sizes, scale
    // and picture; any change of these makes a new face. Off: every card is
    // drawn stroke by stroke (tests compare the two).
    static void setFaceCacheEnabled(bool on);
    static bool faceCacheEnabled();
    // Faces drawn into the cache so far (tests: a repaint at rest draws none).
    static int facesDrawn();
};

// Paints the rows of a combo's parts: arrow, "<qty>× " and the name.
namespace combocontents {
void paint(QPainter& p, const QRectF& r, const ComboContents& parts, const QColor& text, double fontSize,
           const QColor* accent);
double height(const ComboContents& parts, double fontSize);
}  // namespace combocontents
