#pragma once
#include "core/json.h"
#include "offline/retail_catalog_cache.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

struct OutboxResult;
class AsyncActionButton;
class CustomerPickerField;
class GlassChip;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class TextField;

namespace direct_pay {
class TypeTile;
}
namespace retail_form {
class FormColumns;
}

// The Direct Pay tab of the retail home: a customer's payment towards the
// account ("payment", by cash, UPI or card) or a due charged to it
// ("adjustment_charge"). Posted at once when there is a network; queued in the
// retail offline queue when there is none or the server cannot be reached.
//
// Once confirmed, an entry is never dropped: if the operator leaves the tab
// while it is being posted and the server then cannot be reached, it is still
// queued (only this screen's own updates are skipped).
class AddPaymentScreen : public QWidget {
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
    bool isLoading() const { return _isLoading; }
    QLineEdit* amountField() const { return _amountCtrl; }
    QLineEdit* remarksField() const { return _remarksCtrl; }
    CustomerPickerField* customerField() const { return _picker; }

    void setSelectedId(std::optional<QString> id);
    void setType(const QString& type);
    void setPaymentMethod(const QString& method);

    QCoro::Task<> _fetchCustomers();
    std::optional<double> _selectedBalance() const;
    QCoro::Task<> _submitPayment();
    void _paymentAnswered(const OutboxResult& result);
    void _resetForm();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Queues the entry whether or not the screen is still shown, then (while
    // it is) empties the form and tells the operator.
    void _toast(const QString& message, const QColor& background, const QColor& text = Qt::white);
    void _buildView();
    // Builds the view again (display scale or theme changed), keeping the state.
    void _rebuildView();
    void _refresh();

    RetailCatalogCache _catalogue;
    Json _customers = Json::array();
    std::optional<QString> _selectedId;
    QString _type = QStringLiteral("payment");
    QString _paymentMethod = QStringLiteral("cash");
    QLineEdit* _amountCtrl = nullptr;
    QLineEdit* _remarksCtrl = nullptr;
    bool _isLoading = true;

    QWidget* _background = nullptr;
    QWidget* _host = nullptr;
    QStackedLayout* _pages = nullptr;
    QScrollArea* _scroll = nullptr;
    retail_form::FormColumns* _columns = nullptr;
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
    bool _dark = false;
};
