#pragma once
#include "look/side_drawer.h"

#include <QColor>
#include <QPointer>
#include <functional>

class QLabel;
class QScrollArea;

// The restaurant home's drawer: a frosted panel sliding in from the left over
// a scrim. Its content (header, tab entries, the device tiles, the
// kitchen-ticket section, "Login PIN", "Logout" and the footer) is built when
// it opens and dropped when it closes, so its tiles live only while shown.
class ResDashboardDrawer : public SideDrawer {
    Q_OBJECT
public:
    static constexpr double kBlurSigma = 22;

    explicit ResDashboardDrawer(QWidget* host);

    void open(const QString& userName, const QString& version, int selected, bool dark);
    // Builds the open drawer again in the look of `dark` and the current
    // display scale when these differ from the ones it shows, keeping where
    // its list was scrolled to.
    void restyle(bool dark);
    bool shownDark() const { return _dark; }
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
    void rebuildInLook();

    QPointer<QLabel> _name;
    QPointer<QScrollArea> _scroll;
    QString _version;
    int _selected = 0;
    bool _dark = false;
    double _scale = 1.0;
};
