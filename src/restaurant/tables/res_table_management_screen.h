#pragma once
#include "core/json.h"

#include <QStringList>
#include <QWidget>

class BoardCanvas;
class MasterCarts;
class ResMenuCache;
class NewOrderAlertService;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class ResTableManagementScreenState;

// The table board, the restaurant home's first tab: held orders, the
// special-order grid and the dine-in tables by series, each a card with its
// status, customer, amount and waiting time. Its state
// (ResTableManagementScreenState) starts with the screen and ends with it:
// closing the tab stops the poll, the repaint and the socket.
class ResTableManagementScreen : public QWidget {
    Q_OBJECT
public:
    // `store`: the session's ticket store, shared with the order screen;
    // `menu`: the session's menu cache, for the menu prices (none: its own).
    // `alerts`: the session's new-order alerts, which take the board's live
    // tables and chime for its new orders (none: no chime).
    explicit ResTableManagementScreen(MasterCarts* store, ResMenuCache* menu = nullptr,
                                      NewOrderAlertService* alerts = nullptr, QWidget* parent = nullptr);
    ~ResTableManagementScreen() override;

    ResTableManagementScreenState& state() const { return *_state; }
    BoardCanvas* canvas() const { return _canvas; }
    // Headings and card names as shown, in order (section headings first, then their cards).
    QStringList rows() const;

    // "EDIT TABLES": the floor and table editor over the dine-in tables.
    void openEditor();
    // "NEW TABLE": the create-table form.
    void _showCreateTableModal();
    // The read-only dialog of a held order.
    void showHeldOrder(int index);

signals:
    // A table or special order was tapped: `record` is its live record as the board holds it.
    void recordActivated(const Json& record, bool special);
    // A card's print button: send its unsent lines to the kitchen.
    void kotRequested(const Json& record, bool special);
    // A card's kitchen-display button.
    void kitchenDisplayRequested(const Json& record, bool special);
    // A pickup card's "MARK COMPLETED".
    void completePickupRequested(const Json& record);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void refresh();
    // On a short window, the board scrolls the dispatch cards up just enough
    // for the first row of tables to be whole in sight, until the operator
    // scrolls by hand.

    ResTableManagementScreenState* _state = nullptr;
    QLabel* _status = nullptr;
    QStackedWidget* _stack = nullptr;
    QScrollArea* _scroll = nullptr;
    BoardCanvas* _canvas = nullptr;
    QPushButton* _edit = nullptr;
};
