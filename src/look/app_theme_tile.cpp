#include "look/app_theme_tile.h"

#include "core/colour.h"
#include "look/icons.h"
#include "look/metrics.h"
#include "look/shadow.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace look;

class ThemeSegment : public QWidget {
public:
    ThemeSegment(ThemeMode mode, const QString& icon, const QString& label, const SettingsTileStyle& s, QWidget* parent)
        : QWidget(parent), _mode(mode), _icon(icon), _label(label), _s(s)
    {
        setFixedHeight(dpi(44));
        setCursor(Qt::PointingHandCursor);
        setProperty("text", label);
    }
    void setSelected(bool on)
    {
        _selected = on;
        update();
    }
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = dp(11);
        const double bw = dp(_selected ? 1.4 : 1.0);
        const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        if (_selected) {
            shadow::paint(p, box, r, BoxShadow{colour::withOpacity(_s.accent, 0.35), QPointF(0, dp(4)), dp(10), 0});
            p.setBrush(_s.accent);
            p.setPen(QPen(_s.accent, bw));
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(_s.border, bw));
        }
        p.drawRoundedRect(box, r, r);
        const QColor fg = _selected ? QColor(Qt::white) : _s.subtitle;
        const QFont f = look::font(9.5, 900);
        const double iconS = dp(15);
        const double textH = QFontMetricsF(f).height();
        const double top = (height() - iconS - dp(2) - textH) / 2;
        icons::paint(p, QRectF((width() - iconS) / 2, top, iconS, iconS), _icon, fg);
        p.setFont(f);
        p.setPen(fg);
        p.drawText(QRectF(0, top + iconS + dp(2), width(), textH), Qt::AlignCenter, _label);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (rect().contains(e->position().toPoint()))
            AppThemeMode::set(_mode);
    }

private:
    ThemeMode _mode;
    QString _icon;
    QString _label;
    SettingsTileStyle _s;
    bool _selected = false;

    friend class AppThemeTile;
};

AppThemeTile::AppThemeTile(const SettingsTileStyle& s, QWidget* parent)
    : SettingsTile(s, s.dark ? QStringLiteral("dark_mode") : QStringLiteral("light_mode"), QStringLiteral("Appearance"), parent)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, dpi(10), 0, 0);
    row->setSpacing(dpi(6));
    const struct {
        ThemeMode mode;
        const char* icon;
        const char* label;
    } segs[] = {{ThemeMode::Light, "light_mode", "Light"}, {ThemeMode::Dark, "dark_mode", "Dark"}, {ThemeMode::System, "brightness_auto", "Auto"}};
    for (const auto& sg : segs) {
        auto* w = new ThemeSegment(sg.mode, QString::fromLatin1(sg.icon), QString::fromLatin1(sg.label), s, this);
        _segments << w;
        row->addWidget(w, 1);
    }
    body()->addLayout(row);
    connect(AppThemeMode::value().notifier(), &ObservableNotifier::changed, this, [this] { refresh(); });
    refresh();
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
