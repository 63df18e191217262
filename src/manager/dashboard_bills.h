#pragma once
// The dashboard's "All bills" card: one page of bills drawn as painted rows
// (a table when wide, cards when narrow), the pager, and the bill dialog.
#include "core/json.h"
#include "manager/manager_api.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QLineEdit;

// One page of bills, painted: no widget per bill.
class DashboardBillsList : public QWidget {
    Q_OBJECT
public:
    DashboardBillsList(const Json& bills, bool wide, QWidget* parent = nullptr);
    int rowCount() const { return int(_bills.size()); }
    bool wide() const { return _wide; }
    // The cells of row i as shown (title, date, customer, type, billed by, method, total, status).
    QStringList rowTexts(int i) const;
    QRect viewRect(int i) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;

Q_SIGNALS:
    void viewBill(qint64 id);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QRect rowRect(int i) const;
    int rowAt(const QPoint& p) const;
    Json _bills;
    bool _wide;
    int _hover = -1;
    bool _hoverView = false;
};

struct DashboardBillsActions {
    std::function<void(int page)> goPage;
    std::function<void(qint64 id)> viewBill;
};

// The bills card for the reply's `bills`, the submitted search `q`, at the
// dashboard's width; the search field belongs to the dashboard and is placed in it.
QWidget* dashboardBillsCard(const Json& overview, const QString& q, double width, QLineEdit* search,
                            const DashboardBillsActions& actions);

// Opens the bill dialog for a sale and completes when it closes.
QCoro::Task<> showSaleDialog(QWidget* context, ManagerApi::Session session, qint64 id);
