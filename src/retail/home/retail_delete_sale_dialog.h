#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QPushButton;

// "DELETE SALE?": the invoice and amount of the sale about to go, CANCEL and
// DELETE. DELETE asks for the manager PIN on every delete and closes the
// dialog with true only when it was given; a wrong or cancelled PIN leaves
// the dialog open. CANCEL closes it with false.
class RetailDeleteSaleDialog : public QWidget {
    Q_OBJECT
public:
    static QString pinReason(const QString& invoice);

    RetailDeleteSaleDialog(Json sale, bool dark, QWidget* parent = nullptr);
    QPushButton* deleteButton() const { return _delete; }
    QPushButton* cancelButton() const { return _cancel; }

    QCoro::Task<> _onDelete();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Json _sale;
    bool _dark;
    bool _asking = false;
    QPushButton* _cancel;
    QPushButton* _delete;
};
