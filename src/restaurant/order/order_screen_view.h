#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class CartLineSteps;
class ResPosScreenModel;
class ResPosScreenState;

// What the order screen's parts (the cart panel and sheet, the customer and
// pending sheets, the pending panel, the checkout's wiring) ask of the screen
// they sit on. They know this, not ResPosScreen, which builds them.
class OrderScreenView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual ResPosScreenModel& model() = 0;
    virtual ResPosScreenState& state() = 0;
    virtual CartLineSteps& lineSteps() = 0;
    // The layout width in design pixels.
    virtual int layoutWidth() const = 0;
    virtual QWidget* topBar() const = 0;
    virtual QWidget* titleBlock() const = 0;
    // The menu's area under the rails and the browse bar.
    virtual QWidget* productArea() const = 0;

    virtual QCoro::Task<> _showSwapModal() = 0;
    virtual QCoro::Task<> _editCartLinePrice(int index) = 0;
    virtual QCoro::Task<> _editCartItemNotes(int index) = 0;
    virtual void _flashCartLine(const QString& key) = 0;
    // The key of the cart line that flashes (for a moment after it was added), if any.
    virtual const std::optional<QString>& flashLineKey() const = 0;

Q_SIGNALS:
    // Enter asked for the cart sheet.
    void cartSheetRequested();
    // The customer sheet is asked for (by the footer, the cart sheet or checkout).
    void customerSheetRequested();
};
