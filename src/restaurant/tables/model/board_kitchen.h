#pragma once
#include "core/json.h"
#include "restaurant/model/kitchen_output.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class ResTableManagementScreenState;

// Kitchen tickets sent from the table board: to a network printer (numbered
// per day) or, without printers, to the kitchen display through the live
// cart. The order screen's kitchen output builds the text, finds the due
// lines and marks them; this adds the board's routing, its marking of a
// table's record and its pushes. The view shows the dialogs this asks for.
class BoardKitchen : public QObject {
    Q_OBJECT
public:
    // A printer that does not take the connection by then is reported as timed out.
    static constexpr int kConnectTimeoutMs = 5000;

    explicit BoardKitchen(ResTableManagementScreenState& board, QObject* parent = nullptr);

    // --- Records of the board
    // The record of that name as the board shows it now (special orders first); none when gone.
    static Json* shownRecord(ResTableManagementScreenState& board, const QString& name);
    // The cart lines of a record: a list, a map's items, or JSON text of either.
    static Json linesOf(const Json& record);
    // `cart` with its lines replaced: a map keeps its other keys, anything else becomes the list.
    static Json withLines(const Json& cart, Json lines);

    // --- Text
    // What one ticket is made of: the record's lines and the customer it names
    // (else the table's held customer).
    KotSnapshot snapshotOf(const Json& record) const;
    QList<KotSentItem> _extractUnsentKotItems(const Json& record) const;
    QString _generateKOTText(const Json& record, int number, int width) const;

    // --- Sending
    // The list holds only the legacy printer the operator never set up: nothing goes there.
    bool printersUnconfirmed() const;
    QCoro::Task<> _showKOTPrinterSelectionModal(Json record);
    QCoro::Task<> printKotTo(Json record, int index);
    // Prints on `printer` (none: the kitchen display), then marks the lines
    // sent and tells the server. False only when the print failed.
    QCoro::Task<bool> _processKOTNatively(Json record, std::optional<Json> printer);
    QCoro::Task<bool> _printToIpNatively(QString ip, QString port, QString text);
    QCoro::Task<> sendKotToDevice(Json record);

    static void setConnectTimeoutForTest(int ms);  // 0: back to 5 s
    static int connectTimeoutMs();

Q_SIGNALS:
    // No default printer: the view shows "Select KOT Printer" and calls printKotTo.
    void kotPrinterChoiceWanted(const Json& record);
    void kotSent(const QList<KotSentItem>& items, const QString& printerName);
    // The "KOT Failed" dialog.
    void kotFailed(const QString& message);
    void message(const QString& text, quint32 colour, int durationMs);
    // A record's new values (lines marked, status); an open dialog of it takes them.
    void recordChanged(const Json& record);

private:
    // Marks what `record` held as sent in the table's current cart and pushes it.
    QCoro::Task<> recordSend(Json record);
    ResTableManagementScreenState& b;
};
