#pragma once
#include "look/app_theme_mode.h"
#include "look/settings_tile.h"

// The "Appearance" tile of the home drawers: light, dark or following the
// system, in three segments. It rebuilds whenever the theme mode changes.
class AppThemeTile : public SettingsTile {
    Q_OBJECT
public:
    explicit AppThemeTile(const SettingsTileStyle& s, QWidget* parent = nullptr);
    static QString subtitleFor(ThemeMode m);

protected:
    void applyMetrics() override;

private:
    void refresh();
    QList<class ThemeSegment*> _segments;
    class QHBoxLayout* _row = nullptr;
};
