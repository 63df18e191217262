/*
 * Hands out kitchen-ticket numbers that restart each day and holds the option to print SKU codes.
 * The values live in one in-memory state that load() fills from the preferences; until then the
 * defaults apply. Changes are made in memory first and then written out together by persist(). A
 * new day is noticed when a number is taken, not at midnight.
 */
#include "printing/kot_settings.h"

#include "core/dates.h"
#include "core/prefs_store.h"
#include "platform/clock.h"

namespace {
struct State {
    bool showSku = true;
    QString serialDate;
    int serialNo = 0;
};
State& st()
{
    static State s;
    return s;
}
}  // namespace

// Loading and resetting the state do not bump the tick; only taking or releasing a number does.
Observable<int>& KotSettings::serialTick()
{
    static Observable<int> tick(0);
    return tick;
}

void KotSettings::load() { loadFrom(PrefsStore::instance()); }

void KotSettings::loadFrom(const PrefsStore& store)
{
    st().showSku = store.getBool(QLatin1String(kShowSkuKey)).value_or(true);
    st().serialDate = store.getString(QLatin1String(kSerialDateKey)).value_or(QString());
    st().serialNo = int(store.getInt(QLatin1String(kSerialNoKey)).value_or(0));
}

QCoro::Task<> KotSettings::persist()
{
    auto& store = PrefsStore::instance();
    // The batch groups the three writes until commit(), so the date and the number that belongs to
    // it go out together.
    PrefsStore::Batch batch(store);
    store.setBool(QLatin1String(kShowSkuKey), st().showSku);
    store.setString(QLatin1String(kSerialDateKey), st().serialDate);
    store.setInt(QLatin1String(kSerialNoKey), st().serialNo);
    batch.commit();
    co_return;
}

QString KotSettings::_today() { return dates::ymd(Clock::now().date()); }

QCoro::Task<int> KotSettings::takeSerial()
{
    const QString t = _today();
    // With 41 stored from yesterday the count goes back to 0 and this call returns 1.
    if (st().serialDate != t) {
        st().serialDate = t;
        st().serialNo = 0;
    }
    // The number is kept in a local, so the result does not depend on what happens to the shared
    // counter during the wait below.
    const int n = ++st().serialNo;
    serialTick().bump(serialTick().value() + 1);
    co_await persist();
    co_return n;
}

QCoro::Task<> KotSettings::releaseSerial(int n)
{
    // With 5 and 6 taken, releasing 5 does nothing, since lowering the count would hand out 6
    // again. Releasing 6 sets the count to 5, and the next ticket gets 6.
    if (st().serialDate == _today() && n == st().serialNo && n > 0) {
        st().serialNo = n - 1;
        serialTick().bump(serialTick().value() + 1);
        co_await persist();
    }
}

QString KotSettings::label(int n) { return QStringLiteral("KOT - ") + QString::number(n); }

// Answers 0 when the stored date is another day, without changing the state; serialNo() still
// gives the old number then.
int KotSettings::lastSerialToday() { return st().serialDate == _today() ? st().serialNo : 0; }

bool KotSettings::showSku() { return st().showSku; }

QCoro::Task<> KotSettings::setShowSku(bool flag)
{
    st().showSku = flag;
    co_await persist();
}

QString KotSettings::serialDate() { return st().serialDate; }
int KotSettings::serialNo() { return st().serialNo; }

// Restores the defaults in memory only; the stored preferences stay.
void KotSettings::resetForTest() { st() = State{}; }
