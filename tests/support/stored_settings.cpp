#include "support/stored_settings.h"

#include "core/prefs_store.h"

#include <QTest>

void storeAsBefore(TempAppDir& dir, const QString& key, const QByteArray& value)
{
    if (!value.isEmpty()) {
        const auto parsed = json::parse(value);
        QVERIFY2(parsed.has_value(), value.constData());
        QVERIFY(PrefsStore::instance().setValue(key, *parsed));
    }
    QVERIFY(dir.reopenStore());
}
