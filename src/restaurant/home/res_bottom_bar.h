#pragma once
#include <QColor>
#include <QList>
#include <QWidget>

class QAbstractButton;

// The home's frosted bottom navigation bar: the three tabs, the selected one
// in red, the others in the secondary text colour.
class ResBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 68;
    static constexpr double kBlurSigma = 18;

    explicit ResBottomBar(QWidget* parent = nullptr);
    void setState(int selected, bool dark);
    int selected() const { return _selected; }
    QAbstractButton* item(int index) const { return _items.value(index); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<QAbstractButton*> _items;
    int _selected = 0;
    bool _dark = false;
};
