#pragma once
#include "core/json.h"
#include "restaurant/model/line_addons.h"

#include <QObject>
#include <QString>
#include <optional>

class ResPosScreenState;
class PasscodeGuard;
class TicketSync;

// The price editor's view of a line, taken when it opens.
struct PriceEdit {
    QString ticket, key;  // the line's ticket and identity (id|variant|notes)
    QString name;
    double price = 0, base = 0;
    qint64 qty = 1, sent = 0;
    double addonPart() const { return price - base; }
    // "" when the price is 0 or less; 2 decimals unless whole.
    QString initialText() const;
    // "Price for ONE — the line has <qty>" when qty is 2 or more.
    QString note() const;
};

// The notes and add-ons editor's working values.
struct NotesEdit {
    QString ticket, key;
    QString name;
    QStringList options;
    QHash<QString, double> prices;
    lineaddons::AddonPicks picks;
    QStringList extrasAtOpening;
    QString freeText;
    // "Extra " + option, and "  +₹" + price when it has one.
    QString extraChipText(const QString& option) const;
};

// The two editors of a line of the selected ticket. Each writes to the line
// found again by its identity when it saves: a poll or another terminal may
// have replaced the lines while the editor or the passcode was open; a line
// that is gone is reported and nothing changes.
class LineEditors : public QObject {
    Q_OBJECT
public:
    LineEditors(ResPosScreenState& state, TicketSync& sync, PasscodeGuard& guard, QObject* parent = nullptr);

    // Nothing when the index is outside the selected ticket's cart.
    std::optional<PriceEdit> openPrice(int index) const;
    // A negative amount does nothing; a sent line asks for the passcode first.
    void savePrice(const PriceEdit& edit, double amount);

    std::optional<NotesEdit> openNotes(int index) const;
    // Lowering the price of a line already sent to the kitchen asks for the
    // passcode first, as every price cut of a sent line does.
    void saveNotes(const NotesEdit& edit);

    static const QString& goneMessage();

private:
    // The line's position now, or nothing (then the message is shown).
    std::optional<int> find(const QString& ticket, const QString& key) const;
    void write(const QString& ticket, int index, const Json& line);
    ResPosScreenState& s;
    TicketSync& _sync;
    PasscodeGuard& _guard;
};
