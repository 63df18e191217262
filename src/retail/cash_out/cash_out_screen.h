#pragma once
#include "core/json.h"
#include "retail/direct_pay/money_form.h"

#include <QCoro/QCoroTask>
#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The Cash Out tab of the retail home: the cash the drawer should hold today
// (with the day's UPI and card takings), cash taken out of it recorded as a
// transfer from the cash source, and today's transfers. A transfer is posted
// at once when there is a network and queued in the retail offline queue when
// there is none or the server cannot be reached.
class CashOutScreen : public retail_form::MoneyForm {
    Q_OBJECT
public:
    explicit CashOutScreen(QWidget* parent = nullptr);
    ~CashOutScreen() override;

    const Json& stats() const { return _stats; }
    const Json& logs() const { return _logs; }
    // The page's scroll area (pull it down to refresh).
    QScrollArea* scrollArea() const { return _scroll; }

    QCoro::Task<> _fetchStats();
    double _availableCash() const;
    QCoro::Task<> _submitCashOut();
    static QString _formatTime(const QString& createdAt);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _buildView() override;
    void _refresh() override;
    QCoro::Task<> _reload() override { return _fetchStats(); }
    void _rebuildTransfers();
    QWidget* _miniStat(const QString& label, const QString& icon, bool dark, QLabel** value);

    Json _stats;
    Json _logs = Json::array();
    QLabel* _cashValue = nullptr;
    QLabel* _upiValue = nullptr;
    QLabel* _cardValue = nullptr;
    QVBoxLayout* _transfers = nullptr;
    QWidget* _refreshSpinner = nullptr;
    int _pullStartY = -1;
    int _pullDistance = 0;
};
