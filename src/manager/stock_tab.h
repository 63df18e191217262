#pragma once
#include "core/json.h"
#include "manager/manager_api.h"
#include "manager/model/manager_catalog.h"
#include "manager/model/product_create.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QObject;
class StockListCard;

// What the "Stock & Price" tab's cards (StockFormCard, StockTable,
// StockListCard) read of the tab and ask of it: the state of its last applied
// load, its list state and its actions. StockPriceView is the tab; the cards
// know it only through this, so they need not include it.
class StockTab {
public:
    // The session the tab's requests are made for.
    ManagerApi::Session _session;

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
    virtual std::vector<int> _visible() const = 0;
    virtual void setFilter(const QString& key) = 0;
    virtual void clearSearchAndFilter() = 0;
    virtual StockListCard* listCard() const = 0;
    // The tab as an object: what work started for it is tied to.
    virtual QObject* tabObject() = 0;

    // Fetches the catalogue and applies it, unless a newer load started meanwhile.
    virtual QCoro::Task<> _load() = 0;
    // Runs one manager write: `done` gets its reply, or nothing after a
    // manager error (a refused pass code locks the console, any other shows a
    // red toast on the tab); only while `context` (the tab or a widget
    // inside it) lives.
    using Done = std::function<void(std::optional<Json> reply)>;
    virtual QCoro::Task<> _run(QObject* context, std::function<QCoro::Task<Json>()> call, Done done) = 0;
    virtual void _flash(qint64 id) = 0;

    // Row actions.
    virtual QCoro::Task<> _togglePos(qint64 id) = 0;
    virtual QCoro::Task<> _edit(qint64 id) = 0;
    virtual QCoro::Task<> _removeCombo(qint64 id) = 0;
    virtual void _editCombo(qint64 id) = 0;
    virtual QCoro::Task<> _addons(qint64 id) = 0;

protected:
    ~StockTab() = default;
};
