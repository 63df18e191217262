#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;

// A bottom navigation bar: one item a tab, its icon above its label, the
// selected item in the accent colour. Subclasses paint the bar's surface.
class BottomNavBar : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        QString icon;
        QString label;
    };
    struct ItemLook {
        QColor selected;
        QColor other;
        bool pill = false;           // the accent at 12 % as a pill behind the selected icon
        bool outlineOthers = false;  // the others draw only their icon's outline
    };

    BottomNavBar(const QList<Tab>& tabs, double height, QWidget* parent);
    int selected() const { return _selected; }
    QAbstractButton* item(int index) const { return _items.value(index); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped(int index);

protected:
    void applyLook(int selected, const ItemLook& look);

private:
    QList<QAbstractButton*> _items;
    int _selected = 0;
    double _height;
};
