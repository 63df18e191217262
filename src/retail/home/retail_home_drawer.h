#pragma once
#include "look/side_drawer.h"

#include <QColor>
#include <QPointer>
#include <functional>

class QLabel;

// The retail home's drawer: a panel in the screen's background colour that
// slides in from the left over a scrim. Its content (header, the four tabs,
// the manager section, the look tiles, "Set / Change Login PIN" and "Logout")
// is built when it opens and dropped when it closes.
class RetailHomeDrawer : public SideDrawer {
    Q_OBJECT
public:
    static constexpr quint32 kRedAccent = 0xFFFF5252;

    explicit RetailHomeDrawer(QWidget* host);

    void open(const QString& userName, bool dark);
    void setUserName(const QString& name);
    QString userName() const;

    // One entry: the icon and the title in 16-point text; the sign-out entry
    // draws both in the red accent.
    static QWidget* _buildDrawerItem(const QString& icon, const QString& title, std::function<void()> onTap, bool dark,
                                     bool isLogout = false);

Q_SIGNALS:
    void tabChosen(int index);
    void pinRequested();
    void printersRequested();
    void logoutRequested();

private:
    void build(const QString& userName, bool dark);
    void rebuildPanel() override;

    QPointer<QLabel> _name;
};
