#pragma once
#include <QPointer>
#include <QWidget>

class AppLoader;
class QComboBox;
class QPushButton;
namespace history {
class HistoryActions;
}
class LazyRows;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class ResSalesHistoryState;

// The third tab of the restaurant home: the day's bills with today's queued
// ones first, the summary of the day (collections per method, dues, expenses,
// drawer cash), each salesman's collection, the order-type chips, a search
// field, and the earlier days still waiting to upload. Each bill is one plain
// row. It shows ResSalesHistoryState and keeps nothing of its own.
class ResSalesHistoryScreen : public QWidget {
    Q_OBJECT
public:
    // `account`: the signed-in account (the caches are theirs); empty reads the stored session.
    explicit ResSalesHistoryScreen(const QString& account = QString(), QWidget* parent = nullptr);
    ~ResSalesHistoryScreen() override;

    ResSalesHistoryState& state() const { return *_state; }
    LazyRows* rows() const { return _rows; }
    QLineEdit* searchField() const { return _search; }
    history::HistoryActions& actions() const { return *_actions; }
    QPushButton* lockButton() const { return _lock; }
    QComboBox* billerBox() const { return _biller; }
    // Opens a bill's details (its row in the filtered list).
    void _showSaleDetails(int row);
    // The text of bill row `i` of the filtered list.
    static QString rowText(const ResSalesHistoryState& s, int i);

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void rebuild();
    void rebuildChips();
    void rebuildSalesmen();
    void rebuildEarlierDays();
    void showMessage(const QString& text, quint32 colour, int ms);

    void rebuildLock();
    void wireActions();
    // Whether bill row `i` is in or next to the part of the list in sight (yes while that is not known).
    bool rowInSight(int i) const;
    // Fills the rows left out of sight by the last new list (or only those now in sight).
    void fillStaleRows(bool inSightOnly = false);

    ResSalesHistoryState* _state = nullptr;
    history::HistoryActions* _actions = nullptr;
    QPushButton* _lock = nullptr;
    QComboBox* _biller = nullptr;
    QStackedLayout* _stack = nullptr;
    AppLoader* _loader = nullptr;
    QScrollArea* _scroll = nullptr;
    QLabel* _title = nullptr;
    QLineEdit* _search = nullptr;
    QLabel* _caption = nullptr;
    QLabel* _collected = nullptr;
    QLabel* _salesLine = nullptr;
    QLabel* _expenseLine = nullptr;
    QLabel* _allSalesLine = nullptr;
    QList<QLabel*> _boxes;  // CASH, UPI, CARD, APP, DUE values
    QWidget* _dueBox = nullptr;
    QLabel* _explanation = nullptr;
    QWidget* _cashChip = nullptr;
    QLabel* _cashChipTitle = nullptr;
    QLabel* _cashChipAmount = nullptr;
    QLabel* _inDrawer = nullptr;
    QWidget* _salesmen = nullptr;
    QHBoxLayout* _salesmenRow = nullptr;
    QHBoxLayout* _chipsRow = nullptr;
    QLabel* _empty = nullptr;
    LazyRows* _rows = nullptr;
    QVBoxLayout* _earlier = nullptr;
    QWidget* _earlierBox = nullptr;
    // What the lock, the salesman strip and the chips show now: a search
    // keystroke that changes none of them leaves their widgets alone.
    QStringList _lockShown, _salesmenShown, _chipsShown;
    QList<QPointer<QWidget>> _staleRows;
    class QTimer* _staleTimer = nullptr;
};
