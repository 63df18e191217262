/*
 * Lets a coroutine wait for a dialog without a nested event loop, by turning its finished and
 * destroyed signals into one latch.
 */
#include "platform_gui/dialog_wait.h"

#include <QDialog>

namespace asyncwait {

QCoro::Task<int> dialogResult(QDialog* dialog)
{
    // Stays Rejected if the dialog is destroyed without finishing.
    auto result = std::make_shared<int>(QDialog::Rejected);
    Latch latch;
    QObject::connect(dialog, &QDialog::finished, &latch, [result, &latch](int r) {
        *result = r;
        latch.fire();
    });
    QObject::connect(dialog, &QObject::destroyed, &latch, [&latch] { latch.fire(); });
    co_await qCoro(&latch, &Latch::fired);
    co_return *result;
}

}  // namespace asyncwait
