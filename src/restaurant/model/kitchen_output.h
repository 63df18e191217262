#pragma once
#include "core/json.h"
#include "printing/raw_printer_stream.h"
#include "restaurant/model/res_records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class ResPosScreenState;
class ResPrinterSettings;
class TicketSync;

// One due line as it went to the kitchen (the "KOT Sent" dialog lists them).
struct KotSentItem {
    QString name;                           // the display name
    qint64 qty = 0;                         // the quantity sent
    std::optional<QStringList> comboLines;  // printer paths only
};

// The two ticket layouts: the order screen's and the table board's.
enum class KotLayout { OrderScreen, TableBoard };

// What one kitchen ticket is made from, taken when a send starts: the
// ticket marked and pushed afterwards is this one, whatever is selected by then.
struct KotSnapshot {
    QString ticket;
    Json lines = Json::array();
    Json customer;  // null or object
};

// The kitchen output of the order screen: where a kitchen order ticket (KOT)
// goes (USB printer, default or chosen network printer, kitchen display),
// its text, marking the sent lines, the status push, the cash drawer pulse.
// The view shows the dialogs this asks for.
class KitchenOutput : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 1500;
    static constexpr int kPushTries = 3;
    static constexpr int kPushRetryMs = 700;
    // The two ESC p pulses: pin 2 then pin 5, 50 ms on, 500 ms off.
    static QByteArray drawerPulse();

    // Kitchen tickets and the drawer go to `printers`' list.
    KitchenOutput(ResPosScreenState& state, TicketSync& sync, ResPrinterSettings& printers, QObject* parent = nullptr);
    ResPrinterSettings& printerSettings() const { return _printers; }

    // The view the USB printer picker opens over (none in model tests).
    void setViewContext(QObject* view);

    // --- Lines
    // Not marked "(NK)" in its SKU.
    static bool isKitchenLine(const ResCartLine& line);
    // A kitchen line with at least one not yet sent.
    static bool isDue(const ResCartLine& line);
    // The due lines of a ticket's stored lines.
    static QList<KotSentItem> collectDue(const Json& lines, bool withCombo);
    bool hasUnsentKotItems() const;
    KotSnapshot snapshot() const;

    // --- Text
    QString generateReceiptText(int number, int width) const;
    // The ticket text. The board's layout: centred double-height head, "Table:",
    // "Cust:", "Date:", emphasised item lines with the quantity in 4 columns,
    // "  * Note: " and five line ends; the sender adds the reset and the cut.
    static QString kotText(const KotSnapshot& snap, int number, int width, bool showSku, const QDateTime& at,
                           KotLayout layout = KotLayout::OrderScreen);

    // --- Sending
    // "KOT": the checks, then the routing. Other kinds belong to the receipt.
    QCoro::Task<> printReceipt(QString kind);
    QCoro::Task<> _showKOTPrinterSelectionModal();
    QCoro::Task<> printKotTo(int index);
    QCoro::Task<> _printKotToUsb();
    // Prints the ticket on a network printer under the next serial number; a
    // ticket that did not print gives its number back.
    static QCoro::Task<std::optional<RawPrinterStream::Failure>> printOnLan(KotSnapshot snap, Json entry);
    // One ticket to a network printer: reset, the text, the cut. Nothing when it went out.
    static QCoro::Task<std::optional<RawPrinterStream::Failure>> sendTicket(QString ip, QString port, QString text,
                                                                            int connectTimeoutMs = 0);
    // `push` up to three times, 700 ms apart after a failure; true at the first success.
    // `push` is the caller's named local: a by-value argument made inside a
    // co_await expression was destroyed twice (GCC 12).
    static QCoro::Task<bool> pushWithRetries(const std::function<QCoro::Task<bool>()>& push);
    QCoro::Task<> sendKotToDevice();
    // A send to the kitchen display is on its way (a second tap waits for it).
    bool sendingToDevice() const { return _sendingToDevice; }
    // Pushes the ticket's lines up to three times; false when none was taken
    // (the ticket then waits in pendingKotStatus for the poll).
    QCoro::Task<bool> _syncKotSentStatus(QString ticket);
    void triggerKOTAnimation();
    // The "KOT sent" tick shows (for kAnimationMs after a ticket went).
    bool showKotAnimation() const { return _showKotAnimation; }
    // Raises sent_qty to the stored qty of the snapshot's kitchen lines
    // (found again by id, variant and notes), saves and syncs the ticket.
    void markSent(const KotSnapshot& snap);
    // `current` with each kitchen line found in `sent` (by id, variant and
    // notes, in order for repeats) marked sent up to the qty it was sent with.
    static Json markSentLines(Json current, const Json& sent);
    QString sendKey() const { return QStringLiteral("pos:") + _stateTicket(); }

    // --- Cash drawer and errors
    QCoro::Task<> _openCashTill();
    static QString _describePrintError(const RawPrinterStream::Failure& failure);

    static QString notConfiguredText();
    static void setPushRetryForTest(int ms);  // 0: back to 700 ms

Q_SIGNALS:
    // No default printer: the view shows "Select KOT Printer" and calls printKotTo.
    void kotPrinterChoiceWanted();
    // The "KOT Sent" dialog.
    void kotSent(const QList<KotSentItem>& items, const QString& printerName);

private:
    QString _stateTicket() const;
    bool shown() const;
    ResPosScreenState& s;
    TicketSync& _sync;
    ResPrinterSettings& _printers;
    bool _sendingToDevice = false;
    bool _showKotAnimation = false;
    std::optional<QString> _lastPrintError;
    QPointer<QObject> _view;
};
