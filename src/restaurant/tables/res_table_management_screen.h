#pragma once
#include "core/json.h"

#include <QStringList>
#include <QWidget>

class MasterCarts;
class QLabel;
class QListView;
class QStringListModel;
class ResTableManagementScreenState;

// The table board, the restaurant home's first tab: every live table and
// special order of the shop, one plain row each with its name and amount.
// Its state (ResTableManagementScreenState) starts with the screen and ends
// with it: closing the tab stops the poll, the repaint and the socket.
class ResTableManagementScreen : public QWidget {
    Q_OBJECT
public:
    // `store`: the session's ticket store, shared with the order screen.
    explicit ResTableManagementScreen(MasterCarts* store, QWidget* parent = nullptr);
    ~ResTableManagementScreen() override;

    ResTableManagementScreenState& state() const { return *_state; }
    // The rows as shown (section titles included).
    QStringList rows() const { return _rows; }

signals:
    // A table or special order was tapped: `record` is its live record as the board holds it.
    void recordActivated(const Json& record, bool special);

private:
    void refresh();

    ResTableManagementScreenState* _state = nullptr;
    QLabel* _status = nullptr;
    QListView* _list = nullptr;
    QStringListModel* _model = nullptr;
    QStringList _rows;
};
