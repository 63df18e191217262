#pragma once
#include "look/bottom_nav_bar.h"

// The home's frosted bottom navigation bar: the three tabs, the selected one
// in red on a red pill, the others outlined in the secondary text colour.
class ResBottomBar : public BottomNavBar {
    Q_OBJECT
public:
    static constexpr double kHeight = 68;
    static constexpr double kBlurSigma = 18;

    explicit ResBottomBar(QWidget* parent = nullptr);
    void setState(int selected, bool dark);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _dark = false;
};
