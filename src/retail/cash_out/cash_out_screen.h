#pragma once
#include "core/json.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

struct OutboxResult;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
namespace retail_form {
class FormColumns;
}

// The Cash Out tab of the retail home: the cash the drawer should hold today
// (with the day's UPI and card takings), cash taken out of it recorded as a
// transfer from the cash source, and today's transfers. A transfer is posted
// at once when there is a network and queued in the retail offline queue when
// there is none or the server cannot be reached.
//
// Once confirmed, a transfer is never dropped: if the operator leaves the tab
// while it is being posted and the server then cannot be reached, it is still
// queued (only this screen's own updates are skipped).
class CashOutScreen : public QWidget {
    Q_OBJECT
public:
    explicit CashOutScreen(QWidget* parent = nullptr);
    ~CashOutScreen() override;

    bool isLoading() const { return _isLoading; }
    const Json& stats() const { return _stats; }
    const Json& logs() const { return _logs; }
    QLineEdit* amountField() const { return _amountCtrl; }
    QLineEdit* remarksField() const { return _remarksCtrl; }
    // The page's scroll area (pull it down to refresh).
    QScrollArea* scrollArea() const { return _scroll; }

    QCoro::Task<> _fetchStats();
    double _availableCash() const;
    QCoro::Task<> _submitCashOut();
    void _cashOutAnswered(const OutboxResult& result);
    static QString _formatTime(const QString& createdAt);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Queues the transfer whether or not the screen is still shown, then
    // (while it is) empties the fields and tells the operator.
    void _toast(const QString& message, const QColor& background, const QColor& text = Qt::white);
    void _buildView();
    // Builds the view again (display scale or theme changed), keeping the state.
    void _rebuildView();
    void _refresh();
    void _rebuildTransfers();
    QWidget* _miniStat(const QString& label, const QString& icon, bool dark, QLabel** value);

    bool _isLoading = true;
    Json _stats;
    Json _logs = Json::array();
    QLineEdit* _amountCtrl = nullptr;
    QLineEdit* _remarksCtrl = nullptr;

    QWidget* _background = nullptr;
    QWidget* _host = nullptr;
    QStackedLayout* _pages = nullptr;
    QScrollArea* _scroll = nullptr;
    retail_form::FormColumns* _columns = nullptr;
    QLabel* _cashValue = nullptr;
    QLabel* _upiValue = nullptr;
    QLabel* _cardValue = nullptr;
    QVBoxLayout* _transfers = nullptr;
    QWidget* _refreshSpinner = nullptr;
    int _pullStartY = -1;
    int _pullDistance = 0;
    bool _dark = false;
};
