#pragma once
#include "core/json.h"
#include "look/home_sign_out.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class GlassAppBar;
class QLabel;
class ResBottomBar;
class ResDashboardDrawer;
class ResPosScreen;
class SignedInShop;

// The restaurant home: one of three tabs (table board, order screen, sales
// history) under the glass app bar, a frosted bottom bar and the drawer. The
// board and the history close when another tab is chosen; the order screen is
// built the first time it is chosen and kept, paused out of sight, so a
// waiter's return to it is immediate.
// While it is shown it runs the new-order and kitchen-ready alerts and shows
// the kitchen-ready dialogs one at a time over any tab.
class ResDashboardScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kRed = 0xFFF44336;

    // `session`: the signed-in shop of a restaurant account (RestaurantShop::of
    // answers its part); its alert services run while this home
    // is shown, and the tabs use its ticket store. The home attaches itself:
    // the session's close closes its dialogs and screens first.
    // bodyAfterFirstFrame: the tab's screen is built, and the uploads and
    // alerts start, once the home's frame is on screen (a cold start shows
    // the frame first).
    explicit ResDashboardScreen(SignedInShop& session, int initialTab = 0, QWidget* parent = nullptr,
                                bool bodyAfterFirstFrame = false);
    ~ResDashboardScreen() override;

    void _onItemTapped(int index);
    QWidget* _buildBodyContent();
    QString _getAppBarTitle() const;
    QCoro::Task<> _loadUserData();
    void _loadAppVersion();
    QCoro::Task<> _openPinSetup();
    QCoro::Task<> handleLogout();
    QCoro::Task<> _showKitchenReady(Json order);
    void _startServices();
    QCoro::Task<> _showNextKitchenReady();

    int selectedIndex() const { return _selectedIndex; }
    QString userName() const { return _userName; }
    QString appVersion() const { return _appVersion; }
    QString businessName() const { return _businessName; }
    QWidget* body() const { return _body; }
    GlassAppBar* appBar() const { return _appBar; }
    ResBottomBar* bottomBar() const { return _bottomBar; }
    ResDashboardDrawer* drawer() const { return _drawer; }
    int queuedKitchenOrders() const { return int(_kitchenQueue.size()); }
    void openDrawer();
    // Whether the home's route is still in its navigator (not closed or leaving).
    bool _stillShown() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void restyle();
    void showTab();
    // The session closes: the dialogs over the home (queued ones are
    // dropped), the tab's screen and the kept order screen close.
    void closeForSessionEnd();

    QPointer<SignedInShop> _session;
    HomeSignOut _signOut;
    QString _userName = QStringLiteral("Staff");
    QString _appVersion;
    QString _businessName;
    int _selectedIndex = 0;
    bool _kitchenBusy = false;
    QList<Json> _kitchenQueue;

    GlassAppBar* _appBar = nullptr;
    QLabel* _title = nullptr;
    QWidget* _bodyHost = nullptr;
    QPointer<QWidget> _body;
    QPointer<ResPosScreen> _posScreen;  // kept from its first showing
    ResBottomBar* _bottomBar = nullptr;
    ResDashboardDrawer* _drawer = nullptr;
};
