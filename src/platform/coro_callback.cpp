/*
 * Passes errors that nobody handled to the installed reporter, or writes them to the log when
 * there is none.
 */
#include "platform/coro_callback.h"

#include <QLoggingCategory>

static Q_LOGGING_CATEGORY(lcCoro, "pos.platform.coro")

    namespace
{
    corocallback::Reporter& reporter()
    {
        static corocallback::Reporter r;
        return r;
    }
}  // namespace

namespace corocallback {

void setReporter(Reporter r) { reporter() = std::move(r); }

void report(std::exception_ptr error, const QString& context)
{
    if (reporter()) {
        reporter()(error, context);
        return;
    }
    QString what = QStringLiteral("unknown error");
    try {
        // An exception_ptr can be read only by rethrowing it, so error must not be null. Anything
        // not derived from std::exception keeps the text "unknown error".
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
    }
    qCWarning(lcCoro).noquote() << what << context;
}

}  // namespace corocallback
