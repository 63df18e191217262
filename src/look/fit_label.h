#pragma once
#include <QLabel>

// A one-line label drawn smaller when its text does not fit its width.
class FitLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};
