#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class AsyncActionButton;
class PosScreenState;
class QLineEdit;

// Creates a customer on the back office in the middle of a checkout and
// makes it the sale's customer. There is no offline road.
class NewCustomerForm : public QWidget {
    Q_OBJECT
public:
    using DialogUpdate = std::function<void(std::function<void()>)>;
    NewCustomerForm(PosScreenState& state, QWidget* screen, DialogUpdate update, bool dark, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return _name; }
    QLineEdit* mobileField() const { return _mobile; }
    QLineEdit* addressField() const { return _address; }
    AsyncActionButton* saveButton() const { return _save; }

private:
    // SAVE: creates the customer; on success it becomes the sale's customer and the form closes.
    QCoro::Task<> _saveCustomer();

    PosScreenState& _s;
    QWidget* _screen;
    DialogUpdate _update;
    QLineEdit* _name;
    QLineEdit* _mobile;
    QLineEdit* _address;
    AsyncActionButton* _save;
    // Fixed as the form opens: every SAVE of it makes one customer at most.
    const QString _clientId;
};

// `screen` shows the failure message (the sale screen under the checkout).
NewCustomerForm* openNewCustomerForm(QWidget* context, QWidget* screen, PosScreenState& state,
                                     NewCustomerForm::DialogUpdate update);
