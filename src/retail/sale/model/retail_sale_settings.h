#pragma once
#include <QString>
#include <optional>

// What the retail sale screen keeps in the preference store: the prices it
// remembers for the quick amounts under a cart line (`retail_prices::Memory`,
// kept as its JSON text).
class RetailSaleSettings {
public:
    static constexpr const char* kQuickAmountMemory = "retail_quick_amount_memory";

    // The stored text; nothing when missing or not text.
    static std::optional<QString> quickAmountMemory();
    // Written to the file a moment later, on a worker: a sale's turn does not
    // wait for the disk.
    static void setQuickAmountMemory(const QString& text);
};
