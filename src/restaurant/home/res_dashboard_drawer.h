#pragma once
#include "look/side_drawer.h"

#include <QColor>
#include <QPointer>
#include <functional>

class OfflineSyncService;
class QLabel;

// The restaurant home's drawer: a frosted panel sliding in from the left over
// a scrim. Its content (header, tab entries, the device tiles, the
// kitchen-ticket section, "Login PIN", "Logout" and the footer) is built when
// it opens and dropped when it closes, so its tiles live only while shown.
class ResDashboardDrawer : public SideDrawer {
    Q_OBJECT
public:
    static constexpr double kBlurSigma = 22;

    // `uploads`: the session's upload loop, which the offline tile shows.
    ResDashboardDrawer(OfflineSyncService& uploads, QWidget* host);

    void open(const QString& userName, const QString& version, int selected, bool dark);
    // Updates the header's name while open.
    void setUserName(const QString& name);
    QString userName() const;

    // One entry: icon and title; selected entries are red on a red tint with a chevron.
    static QWidget* _buildDrawerItem(const QString& icon, const QString& title, std::function<void()> onTap,
                                     const QColor& iconColor, const QColor& textColor, bool selected = false);

Q_SIGNALS:
    void tabChosen(int index);
    void pinRequested();
    void logoutRequested();

private:
    void build(const QString& userName, const QString& version, int selected, bool dark);
    void rebuildPanel() override;

    QPointer<OfflineSyncService> _uploads;
    QPointer<QLabel> _name;
    QString _version;
    int _selected = 0;
};
