#pragma once
#include "look/bottom_nav_bar.h"

// The retail home's bottom navigation: Home, POS, Direct-Pay and Cash Out,
// the selected tab in deep emerald. It lies on white at 6 % (dark) or 72 %
// (light) with a top line in the retail border colour; no blur.
class RetailHomeBottomBar : public BottomNavBar {
    Q_OBJECT
public:
    static constexpr double kHeight = 66;

    explicit RetailHomeBottomBar(QWidget* parent = nullptr);
    void setState(int selected, bool dark);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _dark = false;
};
