// A look change is a change of the display scale or of light and dark.
#include "look/metrics.h"
#include "look/theme.h"
#include "look/ui_scale.h"

#include <memory>

namespace look {

void onLookChanged(QObject* context, std::function<void()> fn)
{
    auto shared = std::make_shared<std::function<void()>>(std::move(fn));
    QObject::connect(UiScale::value().notifier(), &ObservableNotifier::changed, context, [shared] { (*shared)(); });
    QObject::connect(theme::darkValue().notifier(), &ObservableNotifier::changed, context, [shared] { (*shared)(); });
}

}  // namespace look
