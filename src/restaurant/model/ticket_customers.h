#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class ResPosScreenState;
class TicketSync;

// The customer of the selected ticket: the sheet's search and its creation
// (through the server, else kept locally and queued for upload), the banner's
// texts and the floating button's rule.
class TicketCustomers : public QObject {
    Q_OBJECT
public:
    TicketCustomers(ResPosScreenState& state, TicketSync& sync, QObject* parent = nullptr);

    // The customers whose lower-case name contains q in lower case, or whose
    // mobile contains q as typed; all of them for an empty q; list order kept.
    static Json filter(const Json& customers, const QString& q);
    // The mobile number to create a customer with when the search found
    // nobody and q, trimmed, is ten or more digits and nothing else.
    static std::optional<QString> createModeMobile(const Json& filtered, const QString& q);

    // A row tapped: the ticket gets this customer.
    void pick(const Json& customer);
    // SAVE & USE: the new customer, or nothing when a text is empty, a
    // creation is already waiting, or the customer could not be kept.
    QCoro::Task<std::optional<Json>> saveAndUse(QString name, QString mobile);
    bool creating() const { return _creating; }
    // The banner's ×: the ticket has no customer any more.
    void clearCustomer();

    // Appends one {name, mobile} to `offline_customers`; false when it
    // could not be written.
    static bool _queueOfflineCustomer(const QString& name, const QString& mobile);

    // The floating customer button shows on a delivery, pickup or channel
    // ticket that has lines.
    bool fabShown() const;
    // The banner's balance: as the shop's list holds it.
    double bannerBalance() const;

private:
    void useCustomer(const QString& ticket, const Json& customer);
    ResPosScreenState& s;
    TicketSync& _sync;
    bool _creating = false;
};
