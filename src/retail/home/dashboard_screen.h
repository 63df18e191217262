#pragma once
#include "core/json.h"
#include "look/home_sign_out.h"
#include "offline/database_helper.h"
#include "retail/home/retail_home_insights.h"
#include "retail/home/retail_sale_list.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

struct RetailJournalRow;
class OfflineSync;
class QLabel;
class RetailGlassBackground;
class RetailHomeBottomBar;
class RetailHomeDrawer;
class RetailSaleRow;
class SignedInShop;

// The retail home: four tabs (the day at a glance, the sale screen, Direct
// Pay, Cash Out) with the retail app bar (not on the sale tab), the bottom
// bar and the drawer. While it is open it runs the retail queue drainer and
// follows the queue: rows sent or a change of the pending count reload the
// day's list.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kGreen = 0xFF059669;
    static constexpr quint32 kRedAccent = 0xFFFF5252;
    static constexpr quint32 kRed = 0xFFF44336;

    // `session`: the signed-in shop; its drainer runs while this home is open.
    // The home attaches itself: the session's close closes its dialogs and
    // its tab's screen first.
    // bodyAfterFirstFrame: the tab's screen is built and its data asked for
    // once the home's frame is on screen (a cold start shows the frame first).
    explicit DashboardScreen(SignedInShop& session, int initialTab = 1, QWidget* parent = nullptr,
                             bool bodyAfterFirstFrame = false);
    ~DashboardScreen() override;

    // --- shell ---------------------------------------------------------
    void _onItemTapped(int index);
    QWidget* _buildBodyContent();
    QString _getAppBarTitle() const;
    QCoro::Task<> _loadUserData();
    QCoro::Task<> _openPinSetup();
    QCoro::Task<> handleLogout();
    void _onPendingChanged();
    void _onQueueSynced();
    void openDrawer();

    // --- the day's sales (tab 0) -----------------------------------------
    QCoro::Task<> _fetchDashboardData();
    QCoro::Task<> _loadOfflineSales();
    void _queuedSalesRead(const QList<OfflineQueueRow>& rows, const QList<RetailJournalRow>& refused);
    QWidget* _buildDashboardView();
    // A sale's time "02:05 PM"; "" for null; for text that does not read as
    // an ISO date and time, its hours and minutes (characters 11 to 15), or
    // the text itself when it is shorter.
    static QString _formatTime(const Json& text);
    // The list row of a sale still in the offline queue; nothing when its
    // payload is not a JSON object.
    static std::optional<Json> pendingSaleRow(const OfflineQueueRow& row);
    // The delete of a sale after the operator confirmed it (and the manager PIN).
    QCoro::Task<> _deleteSale(Json sale);
    // The confirmation dialog with the manager PIN; true to delete.
    QCoro::Task<bool> _confirmDelete(Json sale);
    // The same for the row of the list; deletes itself when a reload replaced the row meanwhile.
    QCoro::Task<bool> _confirmDeleteFor(Json sale, QPointer<RetailSaleRow> row, std::shared_ptr<bool> deleting);

    // State, for the views and tests.
    int selectedIndex() const { return _selectedIndex; }
    QString userName() const { return _userName; }
    bool isLoading() const { return _isLoading; }
    const Json& summary() const { return _summary; }
    const Json& sales() const { return *_sales; }
    const Json& offlineSales() const { return *_offlineSales; }
    // The sales of the list: pending rows first, then the server's.
    Json listedSales() const;
    QWidget* body() const { return _body; }
    QWidget* appBar() const { return _appBar; }
    RetailHomeDrawer* drawer() const { return _drawer; }
    RetailHomeBottomBar* bottomBar() const { return _bottomBar; }
    RetailHomeInsights* insights() const { return _insights; }
    // The rows that exist now: the list makes only those in and near view.
    QList<RetailSaleRow*> rows() const;
    RetailSaleList* saleList() const;
    bool _stillShown() const;

    // Text colours of the home view in the current theme.
    static QColor textColour(bool dark);
    static QColor subduedColour(bool dark);
    static QColor fillColour(bool dark);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void _showTab();
    void _restyle();
    // Rebuilds tab 0 after a change of its data (the view lives on; the
    // panel's figures move to the new ones).
    void _rebuildHome();
    void _fillRows();

    bool _closing = false;  // set first thing in the destructor
    // The session closes: the dialogs over the home and its tab's screen close.
    void closeForSessionEnd();

    QPointer<SignedInShop> _session;
    HomeSignOut _signOut;
    QPointer<OfflineSync> _drainer;  // the session's; gone with it at sign-out
    QString _userName = QStringLiteral("Salesman");
    int _selectedIndex = 1;
    bool _isLoading = true;
    Json _summary = Json::object();
    // Replaced whole when they change, never edited: the list shares them.
    std::shared_ptr<const Json> _sales = std::make_shared<const Json>(Json::array());
    std::shared_ptr<const Json> _offlineSales = std::make_shared<const Json>(Json::array());
    // Grows when the sales, the queued ones or the summary change.
    quint64 _dataRevision = 0;
    quint64 _insightsRevision = ~quint64(0);

    QWidget* _frame = nullptr;  // everything, under the retail type scope
    RetailGlassBackground* _background = nullptr;
    QWidget* _appBar = nullptr;
    QLabel* _title = nullptr;
    QWidget* _bodyHost = nullptr;
    QPointer<QWidget> _body;
    RetailHomeBottomBar* _bottomBar = nullptr;
    RetailHomeDrawer* _drawer = nullptr;
    // Parts of the home view while it is shown.
    QPointer<RetailHomeInsights> _insights;
    QPointer<QWidget> _rowsBox;
    QPointer<RetailSaleList> _saleList;
    QPointer<QWidget> _noSales;
};
