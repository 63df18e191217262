#pragma once
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPainter;
class QToolButton;

// The restaurant skin's glass look: translucent surfaces over a tinted
// background. Every piece is a pure function of its arguments; callers pass
// the dark flag of the current theme and rebuild on a theme change.

// White at 16 % (dark) or 85 % (light).
QColor glassBorderColor(bool dark);
// White at 7 % (dark) or 60 % (light).
QColor glassCardColor(bool dark);
// White at 9 % (dark) or 70 % (light).
QColor glassHeaderColor(bool dark);
// The edge of a field or of a choice drawn as a box on a dialog panel: white
// at 45 % (dark) or a mid grey (light), at least 3:1 against the panel.
QColor glassFieldEdge(bool dark);
// The fill of a field on a dialog panel: white at 7 % (dark) or a pale grey
// (light), so the field reads as a place to type.
QColor glassFieldFill(bool dark);
// A field's hint: white at 60 % (dark) or a slate grey (light), 4.5:1 on
// its fill.
QColor glassFieldHint(bool dark);
// The fill of a pill that carries white words, from its `accent`: deepened
// until the words read at 4.5:1 on it (a little over, for the edges' shading).
QColor glassPillFill(const QColor& accent);
// Almost opaque: 0xF215151C (dark) or 0xF7FFFFFF (light).
QColor glassDialogColor(bool dark);
// The fill of a dialog's panel: glassDialogColor at full strength, so nothing
// of the screen beneath shows through it (only the backdrop around a dialog is
// dimmed). Every restaurant dialog panel is painted with it.
QColor glassPanelColor(bool dark);
// A dialog panel: `box` filled with glassPanelColor, corner `radius`, a 1 px
// glassBorderColor frame drawn inside.
void paintGlassPanel(QPainter& p, const QRectF& box, double radius, bool dark);

// The red-tinted, blurred surface of the restaurant app bars; the same in
// both themes (only what shows through the blur differs).
class GlassBarSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBlurSigma = 20;
    explicit GlassBarSurface(QWidget* parent = nullptr);
    // The surface without the blur: the gradient and the bottom line.
    static void paintTint(QPainter& p, const QRectF& r);

protected:
    void paintEvent(QPaintEvent*) override;
};
GlassBarSurface* glassBarSurface(QWidget* parent = nullptr);

// An app bar over the glass surface: white title, not centred, no actions of
// its own. The drawer's menu button shows when the screen has a drawer
// (setMenuButtonVisible) and emits menuRequested.
class GlassAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 56;
    GlassAppBar(QWidget* title, QWidget* parent = nullptr);

    QWidget* title() const { return _title; }
    void setTitle(QWidget* title);
    void setMenuButtonVisible(bool on);
    QToolButton* menuButton() const { return _menu; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void menuRequested();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void relayout();

    GlassBarSurface* _surface;
    QToolButton* _menu;
    QPointer<QWidget> _title;
};
// An app bar whose title is `title` as white text.
GlassAppBar* glassAppBar(const QString& title, QWidget* parent = nullptr);

// The full-screen background of the restaurant screens: a vertical gradient
// with four soft colour blobs, cut off at its own rectangle. Stack it beneath
// the content; it takes no pointer input.
class LiquidGlassBackground : public QWidget {
    Q_OBJECT
public:
    explicit LiquidGlassBackground(bool dark, QWidget* parent = nullptr);
    bool dark() const { return _dark; }
    void setDark(bool dark);
    static void paint(QPainter& p, const QRectF& r, bool dark);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _dark;
    // The background as last painted: a screen repainted under changing
    // content copies its exposed part instead of drawing the gradients again.
    QPixmap _painted;
};
