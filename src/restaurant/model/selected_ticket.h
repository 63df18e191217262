#pragma once
#include "core/json.h"

#include <QString>
#include <QStringList>

// The ticket the order screen works on. Every change goes through here, and so
// does the one rule for which ticket takes over when none is selected or the
// selected one goes away.
class SelectedTicket {
public:
    const QString& name() const { return _name; }
    bool isEmpty() const { return _name.isEmpty(); }

    void select(const QString& ticket) { _name = ticket; }
    void clear() { _name.clear(); }

    // The first open ticket, else the shop's first table, else none.
    static QString fallbackOf(const QStringList& openTickets, const Json& tables);
    // Selects `fallbackOf`, or none.
    void fallBack(const QStringList& openTickets, const Json& tables) { _name = fallbackOf(openTickets, tables); }
    // As `fallBack`, only while none is selected; a selection stays.
    void fallBackIfNone(const QStringList& openTickets, const Json& tables);

private:
    QString _name;
};
