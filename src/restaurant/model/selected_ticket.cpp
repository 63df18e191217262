/*
 * Chooses a ticket name from the open tickets first and the table list second; an empty name
 * stands for no ticket throughout.
 */
#include "restaurant/model/selected_ticket.h"

QString SelectedTicket::fallbackOf(const QStringList& openTickets, const Json& tables)
{
    if (!openTickets.isEmpty())
        return openTickets.first();
    if (tables.is_array() && !tables.empty())
        return json::textOf(json::member(tables.front(), "name"));
    return {};
}

void SelectedTicket::fallBackIfNone(const QStringList& openTickets, const Json& tables)
{
    if (_name.isEmpty())
        fallBack(openTickets, tables);
}
