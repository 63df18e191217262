#pragma once
#include <QString>
#include <optional>

// Where a money record is on this till. Stored by name.
//   Written:  recorded before its request left; a stopped till left it unanswered
//   Sent:     its request left this till; no answer yet
//   Booked:   the server took it
//   Queued:   waiting to be sent again with its id (not reached, or recovered)
//   Refused:  the server said no; kept with the server's message, never sent again
//   SetAside: a stored row this till could not have written; never sent
enum class MoneyState { Written, Sent, Booked, Queued, Refused, SetAside };

inline QString moneyStateName(MoneyState s)
{
    switch (s) {
    case MoneyState::Written:
        return QStringLiteral("written");
    case MoneyState::Sent:
        return QStringLiteral("sent");
    case MoneyState::Booked:
        return QStringLiteral("booked");
    case MoneyState::Queued:
        return QStringLiteral("queued");
    case MoneyState::Refused:
        return QStringLiteral("refused");
    case MoneyState::SetAside:
        return QStringLiteral("set_aside");
    }
    return QString();
}

inline std::optional<MoneyState> moneyStateOf(const QString& name)
{
    for (MoneyState s : {MoneyState::Written, MoneyState::Sent, MoneyState::Booked, MoneyState::Queued,
                         MoneyState::Refused, MoneyState::SetAside})
        if (moneyStateName(s) == name)
            return s;
    return std::nullopt;
}
