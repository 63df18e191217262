#pragma once
#include "core/json.h"
#include "manager/dashboard_charts.h"
#include "manager/manager_api.h"
#include "manager/model/dashboard_rules.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLineEdit;
class QScrollArea;
class QTimer;
class QAction;
class QAbstractButton;
class QVariantAnimation;

// The "Business Dashboard" tab: the figures of one period in one request,
// as a scrolling page of head, period filter, tiles, cards and bills. While
// the period is today it reloads quietly every 60 s for as long as it lives,
// also behind the stock tab, but never while a load is in flight. Only the
// reply of the newest request is shown.
class BusinessDashboardView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 60000;
    static constexpr int kChipMs = 180;

    explicit BusinessDashboardView(ManagerApi::Session session, QWidget* parent = nullptr);
    ~BusinessDashboardView() override;

    const QString& rangeKey() const { return _range; }
    int page() const { return _page; }
    const QString& searchText() const { return _q; }
    bool isLoading() const { return _loads.loading(); }
    const std::optional<Json>& data() const { return _data; }
    const std::optional<QString>& error() const { return _error; }
    std::optional<QDate> customFrom() const { return _from; }
    std::optional<QDate> customTo() const { return _to; }
    QTimer* pollTimer() const { return _poll; }
    QLineEdit* searchField() const { return _search; }
    // The design width the page was last laid out for.
    double layoutWidth() const { return _builtFor; }
    // How selected a period chip is drawn, 0 to 1, and whether the chips are changing.
    double chipLevel(const QString& key) const;
    bool chipsMoving() const;

    void _load(bool quiet = false);
    void _setRange(const QString& key);
    QCoro::Task<> _pickCustom();
    void _goPage(int page);
    void _clearSearch();
    void _showSale(qint64 id);

protected:
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    ManagerApi::Session _session;
    // Enter in the search field: page 1 of the typed text.
    void _submitSearch();
    // The poll timer's tick: a quiet reload of today, never over a load in flight.
    void _pollTick();
    QCoro::Task<> _run(bool quiet);
    void _answered(int generation, bool quiet, std::optional<Json> reply, std::optional<ManagerApiException> failure);
    void _rebuild();
    void _showBusy();
    void _syncChips();
    QWidget* _pageWidget(double w);
    QWidget* _head(double w);
    QWidget* _filter(double w);
    QWidget* _chip(const QString& key, const QString& label, bool calendar);
    int _widthClass(double w) const;

    QString _range = dash::kToday;
    std::optional<QDate> _from, _to;
    QString _q;
    int _page = 1;
    std::optional<Json> _data;
    std::optional<QString> _error;
    dash::Loads _loads;

    QLineEdit* _search;
    QAction* _clear;
    QTimer* _poll;
    QWidget* _face = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _progress;
    QAbstractButton* _refresh = nullptr;
    QHash<QString, QList<int>> _hiddenSlices;
    ChartMemory _charts;
    QList<QPointer<QAbstractButton>> _chips;
    QVariantAnimation* _chipAnim;
    QString _chipFrom;
    double _chipT = 1;
    double _builtFor = -1;
    int _builtClass = -1;
};
