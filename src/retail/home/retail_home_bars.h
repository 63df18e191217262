#pragma once
#include <QColor>
#include <QList>
#include <QWidget>

class QAbstractButton;

// The retail home's bottom navigation: Home, POS, Direct-Pay and Cash Out,
// the selected tab in deep emerald. It lies on white at 6 % (dark) or 72 %
// (light) with a top line in the retail border colour; no blur.
class RetailHomeBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 66;

    explicit RetailHomeBottomBar(QWidget* parent = nullptr);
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
