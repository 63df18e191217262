#pragma once
#include <QWidget>

class PosScreenState;
class QLabel;
class QVBoxLayout;

// The cart beside the finder (or in the drawer on a narrow window): its lines
// with their quantities and amounts, and the total. A plain list until the
// full cart panel with steppers and price points takes its place.
class SaleCartPanel : public QWidget {
    Q_OBJECT
public:
    SaleCartPanel(PosScreenState& state, bool dark, QWidget* parent = nullptr);
    void refresh();
    int lineCount() const;
    QString totalText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PosScreenState& _s;
    bool _dark;
    QLabel* _title;
    QVBoxLayout* _rows;
    QLabel* _total;
};
