#pragma once
#include "core/json.h"
#include "printing/paper_size.h"
#include "restaurant/history/model/history_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class ResSalesHistoryState;

namespace history {

// One open dialog asking for the account's pass code: the admin PIN that
// opens the all-salesmen view, or the pass code of a void. Wrong codes count
// towards the account pass code's PinLock; while it locks, nothing is sent. The code is never
// stored or logged. A view shows it and closes it on `finished`.
class PinGate : public QObject {
    Q_OBJECT
public:
    enum class Kind { AdminPin, VoidPasscode };
    static constexpr int kMaxLength = 4;

    PinGate(Kind kind, ResSalesHistoryState& state, std::function<void()> onAccepted, int timeoutMs,
            QObject* parent = nullptr);

    Kind kind() const { return _kind; }
    QString title() const;
    QString text() const;
    QString confirmLabel() const;
    bool busy() const { return _busy; }
    bool isFinished() const { return _finished; }

    // Empty, busy or locked: nothing is sent. Accepted: `finished(true)`, then
    // the action, once. Otherwise the reason in red and the dialog stays.
    QCoro::Task<bool> submit(QString code);
    // CANCEL (ignored while busy).
    void cancel();

Q_SIGNALS:
    void busyChanged(bool busy);
    void clearField();
    void finished(bool accepted);

private:
    void finish(bool accepted);
    ResSalesHistoryState& s;
    Kind _kind;
    std::function<void()> _onAccepted;
    int _timeoutMs;
    bool _busy = false;
    bool _finished = false;
};

// "Receive Payment": money received later against a bill, posted once as a
// credit on the customer's account with a client id that stays the same for
// the same amount and method, so a retry after a lost answer books it once.
class PayLaterRequest : public QObject {
    Q_OBJECT
public:
    PayLaterRequest(ResSalesHistoryState& state, const ResSaleRecord& sale, qint64 customerId, double due,
                    QObject* parent = nullptr);

    qint64 customerId() const { return _customerId; }
    double due() const { return _due; }
    std::optional<double> liveBalance() const { return _liveBalance; }
    QString subtitle() const;                   // "Anil • INV-2"
    QString hint() const;                       // "Bill due ₹150 — edit if paying more/less"
    std::optional<QString> balanceBox() const;  // "Account balance: Due ₹700 (incl. previous)"
    quint32 balanceColour() const;
    QString amountText;
    QString method = QStringLiteral("CASH");  // or "UPI"
    bool busy() const { return _busy; }
    QString clientId() const { return _clientId; }

    // "Received ₹500 • was Due ₹700 → now Due ₹200": only the balances the server gave as numbers.
    static QString receivedText(double amount, std::optional<double> previous, std::optional<double> now);
    // Digits and "." only, as the field takes them.
    static QString digitsOnly(const QString& text);

    // True when the server booked it (the dialog closes and the history reloads).
    QCoro::Task<bool> submit();

Q_SIGNALS:
    void changed();
    void finished(bool booked);

private:
    ResSalesHistoryState& s;
    qint64 _customerId;
    double _due;
    std::optional<double> _liveBalance;
    QString _invoice, _customerName;
    bool _busy = false;
    QString _clientId, _clientFor;
};

// The mark dialog of a bill's customer: mark as suspicious with a reason, or remove the mark.
class SuspiciousMarkRequest : public QObject {
    Q_OBJECT
public:
    SuspiciousMarkRequest(ResSalesHistoryState& state, const ResSaleRecord& sale, qint64 customerId,
                          QObject* parent = nullptr);

    qint64 customerId() const { return _id; }
    bool wasMarked() const { return _wasMarked; }
    QString title() const;
    QString customerText() const;
    QString note() const { return _note; }
    QString confirmLabel() const;
    bool busy() const { return _busy; }

    QCoro::Task<bool> submit(QString reason);

Q_SIGNALS:
    void changed();
    void finished(bool saved);

private:
    ResSalesHistoryState& s;
    qint64 _id;
    bool _wasMarked;
    QString _note, _customerText;
    bool _busy = false;
};

// What a bill can do from the history: the admin lock, voiding, receiving
// payment, the suspicious mark and the reprint. Messages go out through the
// state's `message`; dialogs are asked of the view through the signals.
class HistoryActions : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 kGreen = 0xFF43A047;

    explicit HistoryActions(ResSalesHistoryState& state, QObject* parent = nullptr);

    // Limits the requests of these flows wait for; tests shorten them.
    int verifyTimeoutMs = 15000;
    int voidTimeoutMs = 15000;
    int directPrintWaitMs = 3000;
    int pickedPrintWaitMs = 5000;
    int slowPrintWaitMs = 60000;

    // --- Admin lock.
    enum class LockTap { Closed, NoPasscode, Asked, Locked };
    LockTap _onAdminLockTap();

    // --- Voiding. Refused for a queued bill (id below 0); otherwise asks for the confirmation.
    bool _confirmDelete(qint64 id);
    // VOID in the confirmation: the pass code first unless the loaded history says the account has none.
    void voidConfirmed(qint64 id);
    bool passcodeRequired() const;
    QCoro::Task<bool> _deleteSale(qint64 id);

    // --- Receiving payment and the mark; nothing for a bill without a customer id above 0.
    PayLaterRequest* _showPayLaterDialog(const ResSaleRecord& sale, double due);
    SuspiciousMarkRequest* _toggleSuspicious(const ResSaleRecord& sale);

    // --- Reprint: the saved receipt printer first (3 s); when it refuses, the
    // picker. When it has not answered in time, the cashier is told and
    // chooses: the job may still print, so nothing prints elsewhere by itself.
    QCoro::Task<> _reprintReceipt(QPointer<QObject> context, ResSaleRecord sale);
    QByteArray reprintPdf(const ResSaleRecord& sale, const PaperSize& paper, int* pages = nullptr) const;
    QString reprintText(const ResSaleRecord& sale) const;

Q_SIGNALS:
    void pinRequested(history::PinGate* gate);
    void voidConfirmRequested(qint64 id);
    void payLaterRequested(history::PayLaterRequest* request);
    void suspiciousRequested(history::SuspiciousMarkRequest* request);
    // The saved printer has not answered; `printElsewhere` opens the picker.
    void printerSlow(const QString& text, std::function<void()> printElsewhere);

private:
    QCoro::Task<> _printOnPicked(QPointer<QObject> context, QByteArray pdf, PaperSize paper, QString jobName);
    void printError(const QString& why);
    ResSalesHistoryState& s;
};

}  // namespace history
