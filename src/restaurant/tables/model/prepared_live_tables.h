#pragma once
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <optional>
#include <string>
#include <vector>

// A live-tables reply read off the interface thread: its data object and, for
// each map of its two lists in order, what the poll's cache and ticket-store
// writes need of it, made there too: the record's text, a copy of its cart
// lines and their text. The board still reconciles the data itself; a record
// it leaves as received is written from these.
struct PreparedLiveTables {
    struct Record {
        QString name;
        std::string text;
        Json lines;
        std::string linesText;
    };
    Json data;
    std::vector<Record> dineIn, special;

    // Prepares `data` (the reply's data object) on the calling thread.
    static PreparedLiveTables of(Json data);
    // Reads a whole reply body; nothing when it holds no data object.
    static std::optional<PreparedLiveTables> read(const QByteArray& body);
    // The same on a worker thread.
    static QCoro::Task<std::optional<PreparedLiveTables>> readOnWorker(QByteArray body);

    // For each record of `shown` (a list the board made from `received`), the
    // prepared record it is unchanged from, or null: records named in
    // `touched` (those reconciliation may have replaced, freed or dropped) get
    // null. Reconciliation keeps the order and drops only touched names.
    static std::vector<Record*> aligned(const Json& shown, std::vector<Record>& received, const QSet<QString>& touched);
    // The JSON text of `shown`, the same as dumping it: aligned records give their prepared text.
    static std::string listText(const Json& shown, const std::vector<Record*>& from);
};
