#pragma once
#include "look/gradient.h"

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <optional>

struct GlassCardOptions {
    bool dark = false;
    double radius = 16;
    double blur = 0;  // no effect while retail::kRetailLiteGlass is set
    QMarginsF padding{16, 16, 16, 16};
    QMarginsF margin;
    std::optional<QColor> borderColor;  // retailBorderColor(dark) when absent
    double borderWidth = 1.2;
    std::optional<LinearGradient> gradient;  // the default fill of the theme when absent
};

// A pale glass pane around one child: a clipped rounded box with a gradient
// fill, a border and a soft shadow that shows only through the translucent fill.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    GlassCard(QWidget* child, const GlassCardOptions& o, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }
    const GlassCardOptions& options() const { return _o; }
    void setOptions(const GlassCardOptions& o);
    QColor borderColor() const;
    LinearGradient fill() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void applyMargins();
    void paintFace(QPainter& p, const QSizeF& size) const;
    QPointer<QWidget> _child;
    GlassCardOptions _o;
};
