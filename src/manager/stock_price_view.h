#pragma once
#include "manager/stock_tab.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class ManagerApiException;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;
class RetailPullRefresh;
class StockFormCard;
class StockListCard;
class TextField;

// The "Stock & Price" tab of the manager console: the shop's products with
// stock, prices and status, searched and filtered, the "Manage Stock" card,
// and every manager write of the tab through one runner. Loads are numbered:
// only the newest one's reply is applied.
class StockPriceView : public QWidget, public StockTab {
    Q_OBJECT
public:
    // At or above this width (design px) the card and the list sit side by side.
    static constexpr double kWideFrom = 1024;

    explicit StockPriceView(ManagerApi::Session session, QWidget* parent = nullptr);
    ~StockPriceView() override;

    std::vector<int> _visible() const override;
    QString searchText() const;
    void setSearchText(const QString& text);
    void setFilter(const QString& key) override;
    void clearSearchAndFilter() override;
    bool wide() const { return _wide; }
    StockListCard* listCard() const override { return _listCard; }
    QObject* tabObject() override { return this; }
    StockFormCard* formCard() const { return _formCard; }

    QCoro::Task<> _load() override;
    QCoro::Task<> _run(QObject* context, std::function<QCoro::Task<Json>()> call, Done done) override;
    void _loadFailed(quint64 gen, const ManagerApiException& e);
    void _flash(qint64 id) override;

    QCoro::Task<> _togglePos(qint64 id) override;
    QCoro::Task<> _edit(qint64 id) override;
    QCoro::Task<> _removeCombo(qint64 id) override;
    void _editCombo(qint64 id) override;
    QCoro::Task<> _addons(qint64 id) override;
    // Opens the bulk add-ons page; the list reloads when it closes.
    QCoro::Task<> _openPage();

Q_SIGNALS:
    // The products, the list filter or a row's state changed.
    void listChanged();
    // A load was applied (forms refresh their choices).
    void catalogueApplied();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void _restore();
    void _apply(stock::LoadedCatalog loaded);
    void _showState();
    void _arrange();
    void _buildHero();

    quint64 _loadGen = 0;
    bool _wide = true;
    bool _arranged = false;
    QVBoxLayout* _root;
    QWidget* _loader = nullptr;
    QWidget* _error = nullptr;
    QWidget* _page;
    QWidget* _progress;
    QWidget* _hero;  // kept across arrangements
    StockFormCard* _formCard;
    StockListCard* _listCard;
    QWidget* _body = nullptr;
    QVariantAnimation* _spin;
    QVariantAnimation* _flashAnim;
};
