#pragma once
#include "core/json.h"
#include "restaurant/history/model/day_totals.h"
#include "restaurant/history/model/history_filters.h"
#include "server/api_service.h"
#include "session/account/shop_session.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QTimer;

// The state of the sales history, without widgets: the day's bills (today's
// queued ones first), deposits, expenses and side figures, loaded from the
// server every 5 s, kept in the history caches for a failed load, and the
// filters over them. The view rebuilds on `changed`.
//
// The caches belong to the signed-in account: they are used only for the
// account that wrote them (and only on the day they were written), and sign-out
// removes them. Loads are numbered; a reply that arrives after a newer one was
// applied is dropped.
class ResSalesHistoryState : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 5000;
    static constexpr quint32 kRed = 0xFFE53935;
    static constexpr quint32 kOrange = 0xFFFB8C00;

    // `account`: who is signed in (accountKey(); the caches are theirs); empty reads the stored keys.
    explicit ResSalesHistoryState(QString account = QString(), QObject* parent = nullptr);
    ~ResSalesHistoryState() override;

    // Set-up: the user, the first load, the business header, the enabled
    // channels and the 5 s silent refresh.
    void initState();

    ApiService api;
    bool _isLoading = true;
    bool _isFetching = false;
    Json _aggregates = Json::object();
    history::HistoryDay day;    // _allSales, _deposits, _expenses
    QList<int> _filteredSales;  // positions in day.sales
    QString _selectedFilter = history::kAll;
    QString _searchText;
    QString _selectedBiller = history::kAll;
    Json _business;  // null until known
    QList<history::ResSaleRecord> _olderOfflineSales;
    QList<history::ExpenseRecord> _olderOfflineExpenses;
    QString _currentUserName;
    bool _adminUnlocked = false;
    QTimer* _refreshTimer = nullptr;

    // Whether the screen is in sight: out of sight (an opaque page over the
    // home, the window minimised) the 5 s refresh stops; back in sight it
    // starts again, at once when a refresh fell due meanwhile.
    void setShown(bool shown);

    QCoro::Task<> fetchHistory(bool silent = false);
    // A shown record was changed here (a void's mark): the next reply is laid
    // over it even when its bytes equal the last one applied.
    void noteLocalEdit() { ++_localEdits; }
    QCoro::Task<> _fetchBusinessInfo();
    void _loadCurrentUser();

    // The filters; each recomputes `_filteredSales` and rebuilds.
    void _applyFilter(const QString& type);
    void setSearchText(const QString& text);
    void setSelectedBiller(const QString& biller);
    void setAdminUnlocked(bool unlocked);

    history::HistoryFilter filter() const;
    QString _effBiller() const { return filter().biller.effBiller(); }
    QList<int> _visibleSales() const;
    int _getCountForType(const QString& type) const;
    QStringList _billerNames() const;
    // Each order type's bills among the visible ones, voided ones not counted.
    const QHash<QString, int>& visibleTypeCounts() const;
    // Every biller's collection of the day, whatever the filters.
    const history::SalesmanCollections& salesmanCollections() const;
    history::DayTotals _getDynamicTotals() const;
    bool hasPasscode() const { return history::hasPasscode(_aggregates); }
    const history::ResSaleRecord& sale(int filteredRow) const { return day.sales[_filteredSales[filteredRow]]; }

    QString account() const { return _account; }
    // The key of an account's caches: its e-mail, else its user name, trimmed and lower-cased.
    static QString accountKey(const ShopSession::Account& account);
    // Removes the history caches (sign-out does the same).
    static void clearCaches();

    // How many loads have been applied, and how many replies were dropped as older.
    int appliedLoads() const { return _appliedLoads; }
    int droppedReplies() const { return _droppedReplies; }

Q_SIGNALS:
    void changed();
    void message(const QString& text, quint32 colour, int durationMs);

private:
    QElapsedTimer _sinceFetch;  // since the last fetch started
    struct OfflineRead {
        QList<history::ResSaleRecord> todaySales;
        QList<history::ExpenseRecord> todayExpenses;
    };
    OfflineRead _readOffline();
    void _applyServer(history::HistoryPayload payload, const QByteArray& body, const OfflineRead& offline);
    void _applyFallback(bool silent, const OfflineRead& offline);
    void _setDay(QList<history::ResSaleRecord> serverBills, const OfflineRead& offline);
    QCoro::Task<> _writeCaches();
    // Recomputes the list; `dayFigures` also drops what was worked out of the
    // day and the biller view (a search keeps it).
    void _refilter(bool dayFigures);
    // The cached bills and figures when they are this account's and today's.
    bool _readCaches(QList<history::ResSaleRecord>& bills);

    QString _account;
    quint64 _fetchSeq = 0;
    quint64 _appliedSeq = 0;
    int _appliedLoads = 0;
    int _droppedReplies = 0;
    // What the last applied server reply was made of, to skip an unchanged day.
    QByteArray _lastBody;
    quint64 _localEdits = 0, _appliedLocalEdits = 0;
    QString _lastDay;
    quint64 _lastSalesRev = 0, _lastExpensesRev = 0;
    QList<history::ResSaleRecord> _serverBills;
    // Worked out of the day once, until the day, a bill or the biller view changes.
    struct DayFigures {
        std::optional<QList<int>> visible;
        std::optional<QHash<QString, int>> typeCounts;
        std::optional<QStringList> billers;
        std::optional<history::SalesmanCollections> collections;
    };
    mutable DayFigures _figures;
};
