#pragma once
#include "manager/manager_api.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

class QStackedWidget;
class ManagerSplash;
class QTimer;

// The console's tabs, in the order of its stack of views.
enum class ManagerTab { dashboard = 0, stock = 1 };

// The full-screen manager console: a header (title, business name, the two
// tabs, "Lock & Exit") over the current tab's view, covered for its first
// 1600 ms by the opening splash. A tab's view is built on its first visit and
// kept until the console closes.
class ManagerConsole : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSplashMs = 1600;
    // Narrow header below this window width (design pixels).
    static constexpr double kWideFrom = 760;

    // Its views make their requests for `session`.
    ManagerConsole(ManagerTab tab, ManagerApi::Session session, QWidget* parent = nullptr);

    ManagerTab tab() const { return _tab; }
    bool visited(ManagerTab t) const { return _visited.contains(int(t)); }
    bool splashShown() const { return _splashShown; }
    QWidget* viewOf(ManagerTab t) const;
    ManagerSplash* splash() const { return _splash; }
    bool narrowHeader() const { return _narrow; }

    void _go(ManagerTab tab);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void _buildHeader();
    QWidget* _tabBtn(ManagerTab tab, const QString& icon, const QString& label, bool narrow, QWidget* parent);
    void _showTab();

    ManagerApi::Session _session;
    ManagerTab _tab;
    QSet<int> _visited;
    bool _splashShown = true;
    bool _narrow = false;
    bool _headerBuilt = false;
    QWidget* _header;
    QStackedWidget* _stack;
    QPointer<QWidget> _views[2];
    ManagerSplash* _splash;
    QTimer* _splashTimer;
};
