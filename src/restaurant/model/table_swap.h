#pragma once
#include "core/json.h"

#include <QObject>
#include <QString>
#include <QStringList>

class ResPosScreenState;
class TicketSync;

// Moving the selected ticket's lines onto another table or ticket, merged
// with what the target holds; the source stays, empty, and is reported to
// the server as removed. The customer moves with the lines unless the target
// has its own; parts paid online stay on their lines.
class TableSwap : public QObject {
    Q_OBJECT
public:
    TableSwap(ResPosScreenState& state, TicketSync& sync, QObject* parent = nullptr);

    // Every table (server order) and every other ticket, less the selected
    // one; names with "T-" and a number first by that number, the rest by name.
    QStringList targets() const;
    // The number after the first "T-" (9999 without one; 0 when too long).
    static qint64 swapNumberOf(const QString& name);
    static void sortTargets(QStringList& names);

    // Which lines of the two tickets are one line.
    enum class Match {
        IdVariant,           // id and variant
        IdVariantPriceNotes  // and the unit price (to the paisa) and the notes
    };
    // `target` with each source line merged in: the first line that matches
    // takes the quantity and sent quantity as ResCartLine reads them (a
    // missing quantity is 1, "quantity" read where "qty" is missing); others
    // are appended.
    static Json mergeLines(Json target, const Json& source, Match match = Match::IdVariant);

    // Moves the selected ticket onto `target` and selects it.
    void swapTo(const QString& target);

Q_SIGNALS:
    void cartSheetWanted();

private:
    ResPosScreenState& s;
    TicketSync& _sync;
};
