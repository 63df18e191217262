#pragma once
#include "core/json.h"
#include "manager/model/manager_catalog.h"
#include "manager/model/product_create.h"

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
class StockPriceView : public QWidget {
    Q_OBJECT
public:
    // At or above this width (design px) the card and the list sit side by side.
    static constexpr double kWideFrom = 1024;

    explicit StockPriceView(QWidget* parent = nullptr);
    ~StockPriceView() override;

    // ---- state of the last applied load
    stock::StockList _list;
    Json _skuCodes = Json::array();
    Json _rawMaterials = Json::array();
    bool _restaurantMode = false;
    qint64 _ownerId = 0;
    bool _barcodeSupported = false;
    std::optional<QString> _barcodeLast, _barcodeNext;
    bool _loading = true;
    std::optional<QString> _loadError;
    bool _hasData = false;

    // ---- list state
    QString _listFilter = QStringLiteral("all");
    QSet<qint64> _toggling;
    // One client id per product and the state it is flipped from: a retry
    // after a lost reply carries the same id, a flip from the other state a new one.
    QHash<qint64, UploadAttempt> _toggleAttempts;
    // A combo's removal tried again after a lost reply carries the same id.
    QHash<qint64, UploadAttempt> _removeAttempts;
    std::optional<qint64> _flashId;

    const std::vector<ManagerProduct>& products() const { return _list.products(); }
    const stock::StockList& list() const { return _list; }
    const ManagerProduct* _byId(qint64 id) const { return _list.byId(id); }
    std::vector<int> _visible() const;
    QString searchText() const;
    void setSearchText(const QString& text);
    void setFilter(const QString& key);
    void clearSearchAndFilter();
    bool wide() const { return _wide; }
    StockListCard* listCard() const { return _listCard; }
    StockFormCard* formCard() const { return _formCard; }

    // Fetches the catalogue and applies it, unless a newer load started meanwhile.
    QCoro::Task<> _load();
    // Runs one manager write: `done` gets its reply, or nothing after a
    // manager error (a refused pass code locks the console, any other shows a
    // red toast on this view); only while `context` (this view or a widget
    // inside it) lives.
    using Done = std::function<void(std::optional<Json> reply)>;
    QCoro::Task<> _run(QObject* context, std::function<QCoro::Task<Json>()> call, Done done);
    void _loadFailed(quint64 gen, const ManagerApiException& e);
    void _flash(qint64 id);

    // Row actions.
    QCoro::Task<> _togglePos(qint64 id);
    QCoro::Task<> _edit(qint64 id);
    QCoro::Task<> _removeCombo(qint64 id);
    void _editCombo(qint64 id);
    QCoro::Task<> _addons(qint64 id);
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
