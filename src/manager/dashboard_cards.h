#pragma once
// The dashboard's tiles and summary cards, each built afresh from the
// current overview reply; none keeps state of its own except the doughnuts'
// hidden slices and the charts' last frames, which the dashboard keeps by place.
#include "core/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class QWidget;
struct ChartShown;
using ChartMemory = QHash<QString, ChartShown>;

struct DashboardCardContext {
    const Json& o;  // the overview reply
    double width;   // the dashboard's width (design px)
    double gap;     // the gap between blocks
    bool compact;   // the window is narrower than 700
    std::function<void(qint64)> viewBill;
    QHash<QString, QList<int>>* hiddenSlices;  // by chart place
    ChartMemory* charts = nullptr;             // the frame each chart place last drew
};

namespace dashcards {
QList<QWidget*> kpis(const DashboardCardContext& c);
QList<QWidget*> minis(const DashboardCardContext& c);
QWidget* trendCard(const DashboardCardContext& c);
QWidget* productPieCard(const DashboardCardContext& c);
QWidget* orderTypesCard(const DashboardCardContext& c);
QWidget* methodsCard(const DashboardCardContext& c);
QWidget* hoursCard(const DashboardCardContext& c);
QWidget* billedByCard(const DashboardCardContext& c);
QWidget* takenByCard(const DashboardCardContext& c);
QWidget* topProductsCard(const DashboardCardContext& c);
QWidget* pendingCard(const DashboardCardContext& c);
QWidget* expensesCard(const DashboardCardContext& c);
}  // namespace dashcards
