#pragma once
#include "core/json.h"
#include "restaurant/model/cart_adding.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "CUSTOMIZE ORDER": the sizes with their prices, the quantity, the "Remove
// Item" and "Add Extra" chips of the chosen size, a note and the button
// "ADD TO CART • ₹…". The button hands the choice to the order screen.
class VariantChooser : public QWidget {
    Q_OBJECT
public:
    VariantChooser(Json product, bool dark, bool compact, QWidget* parent = nullptr);
    VariantChoice& choice() { return _choice; }
    QPushButton* addButton() const { return _add; }
    QLineEdit* noteField() const { return _note; }
    // Rebuilds the parts that follow a change (sizes, chips, button).
    void refresh();

Q_SIGNALS:
    void confirmed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    VariantChoice _choice;
    bool _dark;
    QWidget* _sizes;
    QLabel* _qty;
    QWidget* _chips;
    QLineEdit* _note;
    QPushButton* _add;
};

namespace variantchooser {
// Opens the chooser above the order screen; the add runs through `adding`.
QCoro::Task<> _showVariantModal(QWidget* context, CartAdding& adding, Json product);
}  // namespace variantchooser

// A chip of the add-on rows: red when a picked "No", green when a picked "Extra".
class QPushButton* addonChip(const QString& text, bool picked, bool removal, bool dark, QWidget* parent);
