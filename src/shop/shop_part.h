#pragma once
#include <QCoro/QCoroTask>

// What one kind of account adds to the signed-in shop (a restaurant's ticket
// store, alerts and upload loop). The session owns it and knows it only
// through the steps of its close; the library of that kind builds it, so the
// arrow runs from that kind to the shop and never back.
class ShopPart {
public:
    virtual ~ShopPart() = default;

    // Whether the close waits for this part's last push (`homesPush`: an
    // attached home edits what it pushes).
    virtual bool hasLastPush(bool homesPush) const = 0;
    // The last push; false when something did not reach the server (it stays
    // stored for the next session).
    virtual QCoro::Task<bool> lastPush() = 0;
    // Whether an upload of this kind's queues is running (a sign-out waits for it).
    virtual bool isUploading() const = 0;
    // A staff member's session ends: what they saw must not be shown to the next.
    virtual void forgetForNextUser() = 0;
    // Nothing of it runs on (the close's last step).
    virtual void stop() = 0;
};
