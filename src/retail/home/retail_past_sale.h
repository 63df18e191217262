#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

// A past sale as the retail home lists it, from the day's sales of the server
// or a row of the offline queue: its keys are read here once, and the list's
// rows and the delete read the fields.
struct RetailPastSale {
    QString id;                            // the text of "id"
    QString invoiceNumber;                 // the text of "invoice_number"
    bool pending = false;                  // still queued on this till ("is_offline" true)
    bool refused = false;                  // refused by the server from the queue ("is_refused" true)
    qsizetype itemCount = 0;               // the lines of "items" (0 when it is no list)
    Json createdAt;                        // as stored
    QString totalText;                     // "total_amount" as the record wrote it
    std::optional<QString> paymentMethod;  // none for a sale on credit
    Json customer;                         // an object, or null for walk-in

    static RetailPastSale fromJson(const Json& sale);
    bool hasCustomer() const { return customer.is_object(); }
    // The queued sale's offline id: "OFFLINE-" left off the id.
    QString offlineId() const;
};
