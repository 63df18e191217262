#pragma once
#include "look/settings_tile.h"

class QSlider;
class QLabel;

// The "Display Size" tile of the home drawers: the current percentage, step
// buttons around a slider (stored when the drag ends), three presets and Reset.
class UiScaleTile : public SettingsTile {
    Q_OBJECT
public:
    explicit UiScaleTile(const SettingsTileStyle& s, QWidget* parent = nullptr);
    static QString percentText(double scale);
    QSlider* slider() const { return _slider; }
    QWidget* zoomOutButton() const;
    QWidget* zoomInButton() const;
    // Whether a step button reacts (the "−" one at 0.6 and the "+" one at 1.4 do not).
    static bool isStepActive(const QWidget* stepButton);

protected:
    void applyMetrics() override;

private:
    void refresh();
    class QHBoxLayout* _stepRow = nullptr;
    class QHBoxLayout* _presetRow = nullptr;
    class QHBoxLayout* _resetRow = nullptr;
    QLabel* _resetLabel = nullptr;
    QLabel* _pill;
    QSlider* _slider;
    class StepButton* _minus;
    class StepButton* _plus;
    QList<class PresetChip*> _presets;
};
