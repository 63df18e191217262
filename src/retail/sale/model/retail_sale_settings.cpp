/*
 * Keeps the remembered quick amounts as one text under a single preference key; the text is
 * neither parsed nor checked here.
 */
#include "retail/sale/model/retail_sale_settings.h"

#include "core/prefs_store.h"

std::optional<QString> RetailSaleSettings::quickAmountMemory()
{
    return PrefsStore::instance().getString(QString::fromLatin1(kQuickAmountMemory));
}

void RetailSaleSettings::setQuickAmountMemory(const QString& text)
{
    PrefsStore::instance().setValue(QString::fromLatin1(kQuickAmountMemory), json::toStd(text),
                                    PrefsStore::Write::Soon);
}
