/*
 * Draws a row of three segments for choosing the theme and keeps it in step with the current mode.
 * A tap asks AppThemeMode to change and leaves the segment's own look alone; the mode's notifier
 * then calls refresh(), which sets the subtitle and tells the segments which of them is chosen. A
 * segment turns that flag into a progress value its painting reads, so the selection follows the
 * mode wherever it was changed from.
 */
#include "look/app_theme_tile.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "look/shadow.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace look;

class ThemeSegment : public QWidget {
public:
    ThemeSegment(ThemeMode mode, const QString& icon, const QString& label, const SettingsTileStyle& s, QWidget* parent)
        : QWidget(parent), _mode(mode), _icon(icon), _label(label), _s(s)
    {
        setCursor(Qt::PointingHandCursor);
        setProperty("text", label);
        _anim.setDuration(170);
        connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _t = v.toDouble();
            update();
        });
    }
    // A call with the value already held returns early, so a repeated refresh() does not restart a
    // running change.
    void setSelected(bool on)
    {
        if (on == _selected)
            return;
        _selected = on;
        const double target = on ? 1.0 : 0.0;
        // While the tile is being constructed its segments are not visible yet, so the first
        // selection appears at once instead of animating in.
        if (!isVisible() || !Navigator::animationsEnabled()) {
            _anim.stop();
            _t = target;
            update();
            return;
        }
        _anim.stop();
        // Starting from the current _t lets a change reversed half way turn back without a jump:
        // at 0.4 it runs from 0.4 to 0.
        _anim.setStartValue(_t);
        _anim.setEndValue(target);
        _anim.start();
    }
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // _t runs from 0 (not chosen) to 1 (chosen) over the change.
        const double t = _t;
        const double r = dp(11);
        const double bw = dp(1.0 + 0.4 * t);
        // A pen is centred on its path, so the box is inset by half the border's width to keep the
        // stroke inside the widget: at t = 1 the border is dp(1.4) and the inset half of that.
        const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        // No room around the segment: the glow shows only inside it.
        if (t > 0)
            shadow::paintWithin(p, box, r,
                                BoxShadow{colour::withOpacity(_s.accent, 0.35 * t), QPointF(0, dp(4)), dp(10), 0});
        p.setBrush(colour::mix(colour::withOpacity(_s.accent, 0), _s.accent, t));
        p.setPen(QPen(colour::mix(_s.border, _s.accent, t), bw));
        p.drawRoundedRect(box, r, r);
        const QColor fg = colour::mix(_s.subtitle, QColor(Qt::white), t);
        const QFont f = look::font(9.5, 900);
        const double iconS = dp(15);
        const double textH = QFontMetricsF(f).height();
        // Icon, gap and text are centred as one block: with a height of 44, an icon of 15, a gap
        // of 2 and text of 13, top is 7.
        const double top = (height() - iconS - dp(2) - textH) / 2;
        icons::paint(p, QRectF((width() - iconS) / 2, top, iconS, iconS), _icon, fg);
        p.setFont(f);
        p.setPen(fg);
        p.drawText(QRectF(0, top + iconS + dp(2), width(), textH), Qt::AlignCenter, _label);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so letting go outside cancels the tap.
        if (rect().contains(e->position().toPoint()))
            AppThemeMode::set(_mode);
    }

private:
    ThemeMode _mode;
    QString _icon;
    QString _label;
    SettingsTileStyle _s;
    bool _selected = false;
    double _t = 0;
    QVariantAnimation _anim;

    friend class AppThemeTile;
};

AppThemeTile::AppThemeTile(const SettingsTileStyle& s, QWidget* parent)
    : SettingsTile(s, s.dark ? QStringLiteral("dark_mode") : QStringLiteral("light_mode"), QStringLiteral("Appearance"),
                   parent)
{
    auto* row = _row = new QHBoxLayout;
    const struct {
        ThemeMode mode;
        const char* icon;
        const char* label;
    } segs[] = {{ThemeMode::Light, "light_mode", "Light"},
                {ThemeMode::Dark, "dark_mode", "Dark"},
                {ThemeMode::System, "brightness_auto", "Auto"}};
    for (const auto& sg : segs) {
        auto* w = new ThemeSegment(sg.mode, QString::fromLatin1(sg.icon), QString::fromLatin1(sg.label), s, this);
        _segments << w;
        row->addWidget(w, 1);
    }
    body()->addLayout(row);
    connect(AppThemeMode::value().notifier(), &ObservableNotifier::changed, this, [this] { refresh(); });
    // Both calls need the row and the segments made above: the first sizes them, the second gives
    // the initial subtitle and selection.
    applyMetrics();
    refresh();
}

void AppThemeTile::applyMetrics()
{
    SettingsTile::applyMetrics();
    if (!_row)
        return;
    _row->setContentsMargins(0, dpi(10), 0, 0);
    _row->setSpacing(dpi(6));
    for (ThemeSegment* s : _segments)
        s->setFixedHeight(dpi(44));
}

QString AppThemeTile::subtitleFor(ThemeMode m)
{
    switch (m) {
    case ThemeMode::Light:
        return QStringLiteral("Light — best under bright lights");
    case ThemeMode::Dark:
        return QStringLiteral("Dark — easier on the eyes at night");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("Following the system setting");
}

void AppThemeTile::refresh()
{
    const ThemeMode m = AppThemeMode::value().value();
    setSubtitle(subtitleFor(m));
    for (ThemeSegment* s : _segments)
        s->setSelected(s->_mode == m);
}
