#include "look/ui_scale.h"

#include "core/prefs_store.h"

Observable<double>& UiScale::value()
{
    static Observable<double> v(1.0);
    return v;
}

void UiScale::loadFrom(const PrefsStore& store)
{
    value().set(store.getDouble(QStringLiteral("ui_scale")).value_or(1.0));
}
