#pragma once
#include "manager/manager_console.h"

#include <QColor>
#include <QWidget>

// The "MANAGER" block of the retail home's drawer: "Business Dashboard" and
// "Stock & Price", each closing the drawer and opening the pass-code gate
// for `session`, the signed-in shop whose home holds the drawer.
class ManagerDrawerSection : public QWidget {
    Q_OBJECT
public:
    ManagerDrawerSection(const QColor& itemColour, const QColor& captionColour, const QColor& dividerColour,
                         ManagerApi::Session session, QWidget* parent = nullptr);

    void _open(ManagerTab tab);

private:
    ManagerApi::Session _session;
};
