#pragma once
#include "core/json.h"
#include "retail/sale/model/retail_cart_line.h"

#include <QWidget>
#include <functional>

class GlassButton;
class GlassChip;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The quantity dialog's content: sell by the pack or loose, the entry unit,
// the quantity with plus, minus and quick steps, the stock check and the
// action button. It adds through `onAdd` and closes itself.
class QuantityDialog : public QWidget {
    Q_OBJECT
public:
    using AddFn = std::function<void(const QString& unitMode, double quantity)>;
    QuantityDialog(const Json& product, const retail_cart::Cart* cart, bool dark, AddFn onAdd,
                   QWidget* parent = nullptr);

    QuantityChoice& choice() { return _choice; }
    QLineEdit* field() const { return _field; }
    GlassButton* actionButton() const { return _action; }
    QLabel* warningLabel() const { return _warning; }
    // The action button's press.
    void press();

protected:
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void refresh();
    void rebuildChips();

    QuantityChoice _choice;
    bool _dark;
    AddFn _onAdd;
    QLabel* _stock = nullptr;
    QLabel* _after = nullptr;
    QWidget* _modeRow = nullptr;
    GlassChip* _packTile = nullptr;
    GlassChip* _looseTile = nullptr;
    QWidget* _unitRow = nullptr;
    GlassChip* _unitLoose = nullptr;
    GlassChip* _unitSub = nullptr;
    QLineEdit* _field = nullptr;
    QLabel* _fieldUnit = nullptr;
    QHBoxLayout* _steps = nullptr;
    QLabel* _summaryLeft = nullptr;
    QLabel* _summaryRight = nullptr;
    QLabel* _warning = nullptr;
    GlassButton* _action = nullptr;
    QString _stepsKey;
};

// Opens the dialog over the window (black 45 % barrier, a tap outside closes it).
void showQuantityDialog(QWidget* context, const Json& product, const retail_cart::Cart* cart, bool dark,
                        QuantityDialog::AddFn onAdd);
