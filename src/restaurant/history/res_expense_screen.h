#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>

struct OutboxResult;
class AppLoader;
class LazyRows;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QWidget;
class ResExpenseState;
class Spinner;

// "Add Expense": cash taken out of the till (an expense) or put into it (till
// cash), with an amount and a remark, confirmed with the user's own PIN,
// posted or queued; under the form the user's own entries and their totals.
// Opened by the sales history as a page; it shows ResExpenseState.
class ResExpenseScreen : public QWidget {
    Q_OBJECT
public:
    explicit ResExpenseScreen(QWidget* parent = nullptr);
    ~ResExpenseScreen() override;

    ResExpenseState& state() const { return *_state; }
    QLineEdit* amountField() const { return _amount; }
    QLineEdit* remarkField() const { return _remark; }
    QPushButton* saveButton() const { return _save; }
    QPushButton* cashSegment() const { return _cashSeg; }
    QPushButton* retryButton() const { return _retryButton; }
    // Reloads the list (F5 too); disabled, with a spinner beside it, while a load runs.
    QPushButton* refreshButton() const { return _refreshButton; }
    QWidget* unsavedTile() const { return _unsavedTile; }
    LazyRows* list() const { return _list; }
    QLabel* totalsLeft() const { return _countLabel; }
    QLabel* tillCashLabel() const { return _tillCash; }
    QLabel* expensesLabel() const { return _expenses; }

    QCoro::Task<> _onSavePressed();
    // The PIN dialog; true only when the PIN was accepted.
    QCoro::Task<bool> _verifyPasscode();

private:
    void rebuild();
    void _showRefreshing();
    void _snack(const QString& text, quint32 colour);
    void _restyleToggle();
    QCoro::Task<> _retry();
    void _expenseAnswered(const OutboxResult& r);

    ResExpenseState* _state = nullptr;
    QStackedLayout* _stack = nullptr;
    AppLoader* _loader = nullptr;
    QLabel* _header = nullptr;
    QPushButton* _refreshButton = nullptr;
    Spinner* _refreshSpinner = nullptr;
    QPushButton* _expenseSeg = nullptr;
    QPushButton* _cashSeg = nullptr;
    QLineEdit* _amount = nullptr;
    QLineEdit* _remark = nullptr;
    QPushButton* _save = nullptr;
    QLabel* _countLabel = nullptr;
    QLabel* _tillCash = nullptr;
    QLabel* _expenses = nullptr;
    QWidget* _unsavedTile = nullptr;
    QLabel* _unsavedText = nullptr;
    QPushButton* _retryButton = nullptr;
    QWidget* _empty = nullptr;
    QWidget* _listArea = nullptr;
    LazyRows* _list = nullptr;
};
