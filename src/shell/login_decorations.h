#pragma once
#include "look/face_cache.h"
#include "look/loop_clock.h"
#include "shell/login_decorations_geometry.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class QAbstractAnimation;
class QTextLayout;
class QTimer;
class QVariantAnimation;

// The decorations of the sign-in skins. Pure decoration: each animated piece
// owns its driver and repaints only itself; none reacts to typing or focus.
// Every piece takes the dark flag from the skin; setDark() restyles a piece
// in place, its drivers and timers going on where they were.
namespace logindeco {

// Pauses the given animations and timers while `w` is hidden (its own hide,
// an ancestor's, a minimised window) and resumes those it paused on show.
class PauseWhileHidden : public QObject {
    Q_OBJECT
public:
    PauseWhileHidden(QWidget* w, QList<QAbstractAnimation*> anims, QList<QTimer*> timers = {},
                     QList<LoopClock*> clocks = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QAbstractAnimation>> _anims, _pausedAnims;
    QList<QPointer<QTimer>> _timers;
    QList<QPair<QPointer<QTimer>, int>> _stoppedTimers;  // with the time they had left
    QList<QPointer<LoopClock>> _clocks, _pausedClocks;
};

// An animation value 0..1 over a period, repeating or back and forth. Owned
// by a widget, it pauses while that widget is hidden. Every driver ticks on
// the common beat of the looping decorations (LoopClock), so the pieces on
// screen repaint in one frame.
class Driver : public QObject {
    Q_OBJECT
public:
    enum Mode { Repeat, BackAndForth };
    // `frameMs`: the time between two ticks, a whole number of beats.
    Driver(int periodMs, Mode mode, QObject* parent, int frameMs = LoopClock::kSlowFrameMs);
    double value() const { return _value; }
    bool isRunning() const;
    // How long the driver has run, all its rounds counted.
    int elapsedMs() const;
    void setValueForTest(double v);
Q_SIGNALS:
    void ticked();

private:
    LoopClock* _clock;
    Mode _mode;
    int _periodMs;
    double _value = 0;
};

// Draws a static piece once per size and blits it after that, so the frames
// of the moving backdrop behind it cost a copy, not a repaint.
using PaintCache = look::KeptFace;

// Painters, in the painter's units (design pixels already scaled by the caller).
void paintMeshGrid(QPainter& p, QSizeF size, bool dark, double unit);
// Grid lines every `step` from 0; `look(i)` gives line i's colour and width.
void paintGridLines(QPainter& p, QSizeF size, double step, const std::function<std::pair<QColor, double>(int)>& look);
void paintGlow(QPainter& p, QPointF centre, double diameter, const QColor& colour, double opacity);
void paintAurora(QPainter& p, QSizeF size, double t, bool dark, double unit);
void paintScanRing(QPainter& p, QSizeF size, double t, bool dark, double unit);
void paintScanBorder(QPainter& p, const QRectF& box, double radius, double t, bool dark, double unit);

// The restaurant backdrop's picture: the page colour, the mesh grid and the two red glows.
void paintRestaurantBackdrop(QPainter& p, QSizeF size, bool dark, double unit);

// The restaurant skin's backdrop: the mesh grid and the two red glows, drawn
// once per size and brightness.
class RestaurantBackdrop : public QWidget {
    Q_OBJECT
public:
    RestaurantBackdrop(bool dark, QWidget* parent = nullptr);
    bool isDark() const { return _dark; }
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _dark;
    QImage _cache;
};

// The typing banner with its magnifying lens. Its script runs on a loop
// clock: what it shows follows from the clock's time alone, and each beat
// repaints only what changed (the letters typed and the caret, the lens, the
// line marks).
class TypewriterMagnifierText : public QWidget {
    Q_OBJECT
public:
    TypewriterMagnifierText(bool dark, double fontSize, QWidget* parent = nullptr);
    ~TypewriterMagnifierText() override;

    bool isDark() const { return _dark; }
    void setDark(bool dark);
    int lineIndex() const { return _now.line; }
    QString shownText() const { return _now.shown; }
    bool caretOn() const { return _now.caretOn; }
    bool magnifying() const { return _now.magnify; }
    // How far the script has run; setting it shows that moment at once.
    qint64 elapsedMs() const;
    void setElapsedMs(qint64 ms);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The banner's own box (text, caret and line marks) and how far the lens
    // reaches beyond it; the widget is the box grown by the overflow.
    QSize bannerSizeHint() const;
    QMargins overflow() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void showState(const TypewriterState& next);
    void _measure(int line);
    // How wide `st`'s text is.
    double advance(const TypewriterState& st) const;
    // The text's scale for `shown`: shrunk to the box's width, never enlarged.
    double textScale(const TypewriterState& st) const;
    // A rectangle of the text line (its own units, the line's middle at y 0) on the widget.
    QRect onWidget(const QRectF& inText, double scale) const;
    QRect lensBox(double lens) const;
    QRect marksBox() const;
    // The lens with its glow and handle at text scale `scale`, drawn once.
    const QImage& lensSprite(double scale);
    // The box's height: the text line (2.7 f), the 14 gap and the 7 marks.
    double bannerHeight() const;

    bool _dark;
    double _f;
    QFont _font;
    LoopClock* _clock;
    TypewriterState _now;
    int _measured = -1;  // the line laid out and measured
    std::unique_ptr<QTextLayout> _layout;
    QList<double> _prefix;  // the width of its first 0, 1, … characters
    QList<double> _centres;
    QList<double> _widths;  // each character's own width
    double _total = 0;
    QImage _lensSprite;
    QPointF _lensSpriteAt;  // its top left from the lens centre
    std::tuple<double, bool, qreal> _lensSpriteKey;
};

// The restaurant skin's left panel (or the band above the card when compact).
class PosShowcasePanel : public QWidget {
    Q_OBJECT
public:
    PosShowcasePanel(bool dark, bool compact, QWidget* parent = nullptr);
    TypewriterMagnifierText* banner() const { return _banner; }
    bool isDark() const { return _dark; }
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void styleTitle();
    bool _dark;
    bool _compact;
    QWidget* _title;
    TypewriterMagnifierText* _banner;
    QWidget* _bannerSlot;
    QWidget* _badge;
    double _badgeIcon;
};

// The pill in the top-left corner that switches skins; shows its label while hovered.
class SkinSwitch : public QWidget {
    Q_OBJECT
public:
    SkinSwitch(bool dark, std::function<void()> onTap, const QString& icon, const QString& label, const QColor& accent,
               std::optional<QColor> labelColor = std::nullopt, QWidget* parent = nullptr);
    QString label() const { return _label; }
    bool hovered() const { return _hover; }
    Driver* driver() const { return _c; }
    bool isDark() const { return _dark; }
    void setDark(bool dark);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void setHover(bool on);
    bool _dark;
    std::function<void()> _onTap;
    QString _icon;
    QString _label;
    QColor _accent;
    std::optional<QColor> _labelColor;
    bool _hover = false;
    double _open = 0;  // 0 closed, 1 label shown
    // The glow, the pill with its label, the border and the icon, each at full strength.
    QImage _layers[4];
    QString _layersKey;
    Driver* _c;
    QVariantAnimation* _openAnim;
};

// The pixels of a still layer, row by row (for a layer of thin lines).
struct AuroraGridPixels {
    std::vector<qsizetype> rowStart;  // row y's pixels: [rowStart[y], rowStart[y + 1])
    std::vector<int> x;
    std::vector<quint32> pixel;
};

// The retail skin's moving backdrop.
class RetailAuroraBackdrop : public QWidget {
    Q_OBJECT
public:
    RetailAuroraBackdrop(bool dark, QWidget* parent = nullptr);
    Driver* driver() const { return _c; }
    bool isDark() const { return _dark; }
    void setDark(bool dark);
    // The backdrop's colours under `area` (in this widget's coordinates), at
    // 1/`downscale` resolution: what a frosted card over it blurs.
    QImage renderArea(const QRectF& area, int downscale) const;
    // A widget over the backdrop that refreshes itself at its own pace: the
    // backdrop's frames leave its area alone, so it is not repainted with them.
    void setQuietArea(QWidget* w) { _quiet = w; }
    // The picture of this moment, the whole backdrop (composed if it is due).
    const QImage& currentFrame();
    // The backdrop behind `w` (a direct child of one of its ancestors), if any.
    static RetailAuroraBackdrop* behind(const QWidget* w);
    // Where `w`'s top left lies on this backdrop.
    QPoint offsetOf(const QWidget* w) const;
    // Paints the picture under `region` of `w` (in w's coordinates) with `p`, a painter on `w`.
    void paintUnder(QPainter& p, const QWidget* w, const QRegion& region);

    // The faint scan band sweeps at 5 frames a second (a step of about 2 %
    // of its light, a level or two of colour: too little to be seen as a
    // step); the lights, which drift far slower and softer, are drawn again
    // on every `kLightsEvery`-th frame.
    static constexpr int kFrameMs = 200;
    static constexpr int kLightsEvery = 2;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void frame();
    // The device rows the scan band covers at `t`: the first and how many.
    std::pair<int, int> bandRows(double t) const;
    bool _dark;
    Driver* _c;
    QPointer<QWidget> _quiet;
    int _frames = 0;
    QImage _grid;  // the static grid lines, per size
    AuroraGridPixels _gridPixels;
    QImage _low;                      // the lights at low resolution, drawn again into the same image
    QImage _wide;                     // _low's rows scaled to the full width
    QImage _frame;                    // _low scaled up with the grid and the band over it, reused
    int _bandTop = 0, _bandRows = 0;  // the band's rows in _frame
    bool _stale = true;               // the lights are drawn again at the next paint
};

class TelemetryChip : public QWidget {
    Q_OBJECT
public:
    TelemetryChip(const QString& icon, const QString& label, bool dark, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _icon, _label;
    bool _dark;
    PaintCache _cache;
};

// The pixels of a thin round shape (a ring, a card's border) grouped by
// their angle round its centre, so that a tick recolours and repaints only
// the sectors a moving arc leaves and enters, not the whole shape.
struct ArcSectors {
    static constexpr int kCount = 72;
    std::array<size_t, kCount + 1> begin{};  // sector k: pixels [begin[k], begin[k + 1]), sorted by sector
    std::array<QRect, kCount> box{};         // its device pixels' bounds
};

// The square with the turning scan ring.
class ScanRing : public QWidget {
    Q_OBJECT
public:
    ScanRing(bool dark, double side, double iconSize, QWidget* parent = nullptr);
    Driver* driver() const { return _c; }
    bool isDark() const { return _dark; }
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _dark;
    double _icon;
    Driver* _c;
    // A device pixel near one of the rings, from the ring's centre.
    struct RingPixel {
        qsizetype offset;
        float x, y, radius, angle;  // angle: degrees clockwise from the x axis, 0..360
    };
    void prepare(qreal dpr);
    void compose(double t);
    // What the arcs and beads at `t` cover, in this widget's pixels.
    QRegion arcsRegion(double t) const;
    // The sectors of each ring the arcs at `t` may colour.
    void markArcs(double t, std::array<bool, ArcSectors::kCount>& outer,
                  std::array<bool, ArcSectors::kCount>& inner) const;
    void updateArcs();
    // One bead, its halo included, drawn once for each quarter-pixel offset.
    const QImage& beadSprite(int fx, int fy);
    void paintBeads(QPainter& p, double t);
    QImage _still;  // the rings and the icon, per size and brightness
    QImage _frame;  // _still with the two arcs of the last tick over it
    QImage _beads[16];
    QRegion _lastArcs;  // what the arcs and beads of the last tick covered
    std::vector<RingPixel> _outer, _inner;
    ArcSectors _outerSectors, _innerSectors;
    double _composedAt = -1;
    double _updatedAt = -1;  // the value the last repaint asked for showed
};

class RetailShowcasePanel : public QWidget {
    Q_OBJECT
public:
    RetailShowcasePanel(bool dark, bool compact, QWidget* parent = nullptr);
    ScanRing* ring() const { return _ring; }
    void setDark(bool dark);

private:
    ScanRing* _ring;
    QList<QWidget*> _captions;
};

// Draws a streak running round its child (the retail card, radius 26).
class ScanBorder : public QWidget {
    Q_OBJECT
public:
    ScanBorder(QWidget* child, bool dark, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }
    Driver* driver() const { return _c; }
    bool isDark() const;
    void setDark(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;
    QPointer<QWidget> _child;
    Overlay* _overlay;
    Driver* _c;
};

class LivePulseDot : public QWidget {
    Q_OBJECT
public:
    explicit LivePulseDot(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    Driver* driver() const { return _c; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Driver* _c;
    PaintCache _face;
};

}  // namespace logindeco
