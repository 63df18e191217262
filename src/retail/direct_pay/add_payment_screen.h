#pragma once
#include "core/json.h"
#include "offline/retail_catalog_cache.h"
#include "retail/direct_pay/money_form.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class CustomerPickerField;
class GlassChip;
class QLabel;
class TextField;

namespace direct_pay {
class TypeTile;
}

// The Direct Pay tab of the retail home: a customer's payment towards the
// account ("payment", by cash, UPI or card) or a due charged to it
// ("adjustment_charge"). Posted at once when there is a network; queued in the
// retail offline queue when there is none or the server cannot be reached.
class AddPaymentScreen : public retail_form::MoneyForm {
    Q_OBJECT
public:
    // `catalogue`: the session's catalogue cache, where the customers are read first.
    explicit AddPaymentScreen(RetailCatalogCache catalogue = {}, QWidget* parent = nullptr);
    ~AddPaymentScreen() override;

    // State, in the order the form keeps it.
    const Json& customers() const { return _customers; }
    std::optional<QString> selectedId() const { return _selectedId; }
    QString type() const { return _type; }
    QString paymentMethod() const { return _paymentMethod; }
    CustomerPickerField* customerField() const { return _picker; }

    void setSelectedId(std::optional<QString> id);
    void setType(const QString& type);
    void setPaymentMethod(const QString& method);

    QCoro::Task<> _fetchCustomers();
    std::optional<double> _selectedBalance() const;
    QCoro::Task<> _submitPayment();
    // Empties the amount and the remarks, and goes back to a cash payment from no one.
    void _resetForm();

private:
    void _buildView() override;
    void _refresh() override;
    QCoro::Task<> _reload() override { return _fetchCustomers(); }
    void _clearForm() override { _resetForm(); }
    AsyncActionButton::Options _confirmOptions(bool payment);

    RetailCatalogCache _catalogue;
    Json _customers = Json::array();
    std::optional<QString> _selectedId;
    QString _type = QStringLiteral("payment");
    QString _paymentMethod = QStringLiteral("cash");

    direct_pay::TypeTile* _payTile = nullptr;
    direct_pay::TypeTile* _chargeTile = nullptr;
    CustomerPickerField* _picker = nullptr;
    QWidget* _balanceCard = nullptr;
    QLabel* _balanceLabel = nullptr;
    QLabel* _balanceAmount = nullptr;
    TextField* _amountBox = nullptr;
    QWidget* _settleRow = nullptr;
    GlassChip* _settleChip = nullptr;
    QWidget* _methodSection = nullptr;
    QList<GlassChip*> _methodChips;
    AsyncActionButton* _confirm = nullptr;
};
