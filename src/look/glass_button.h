#pragma once
#include "look/face_cache.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <functional>

class QVariantAnimation;

struct GlassButtonOptions {
    std::function<void()> onTap;  // without it the button is disabled
    QString label;
    QString icon;
    bool busy = false;
    double height = 52;
    QList<QColor> colors{QColor::fromRgba(0xFF10B981), QColor::fromRgba(0xFF059669)};
    double fontSize = 15;
};

// The retail look's full-width gradient button. Disabled (no tap handler or
// busy) it is drawn at opacity 0.55 and ignores taps; busy it shows only a
// white spinner. The widget is `height` plus a little room for the shadow.
class GlassButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit GlassButton(const GlassButtonOptions& o, QWidget* parent = nullptr);
    void setOptions(const GlassButtonOptions& o);
    const GlassButtonOptions& options() const { return _o; }
    bool isActive() const { return _o.onTap && !_o.busy; }
    double drawnOpacity() const { return isActive() ? 1.0 : 0.55; }
    QSize sizeHint() const override;
    // The drawn box: `height` high; the widget keeps room below it for the shadow.
    QRectF buttonBox() const;
    static constexpr double kShadowRoom = 14;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintFace(QPainter& p);
    GlassButtonOptions _o;
    look::KeptFace _face;
    QVariantAnimation* _spin;
};
