/*
 * Seeds the preference store with one raw JSON value and reloads it from its file, and builds
 * QtTest data tables of matching columns and rows.
 */
#include "support/stored_settings.h"

#include "core/prefs_store.h"

#include <QTest>

void storeAsBefore(TempAppDir& dir, const QString& key, const QByteArray& value)
{
    if (!value.isEmpty()) {
        const auto parsed = json::parse(value);
        // A check that fails here returns from this helper only; the calling test carries on.
        QVERIFY2(parsed.has_value(), value.constData());
        QVERIFY(PrefsStore::instance().setValue(key, *parsed));
    }
    QVERIFY(dir.reopenStore());
}

namespace storedsettings {

void columns()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("read");
}

void row(const char* name, const char* key, const QByteArray& stored, const char* read)
{
    QTest::newRow(name) << QString::fromLatin1(key) << stored << QString::fromUtf8(read);
}

}  // namespace storedsettings
