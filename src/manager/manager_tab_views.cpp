/*
 * Drives one tab through loading, content and error, showing a single child widget at a time.
 * load() ignores calls while a request is open; _load() starts fetch(), and both of its handlers
 * clear _loading before deciding what to show.
 */
#include "manager/manager_tab_views.h"

#include "look/metrics.h"
#include "manager/manager_api.h"
#include "manager/console_lock_out.h"
#include "manager/manager_theme.h"
#include "manager/mgr_components.h"
#include "platform/coro_callback.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

ManagerTabView::ManagerTabView(QWidget* parent) : QWidget(parent), _layout(new QVBoxLayout(this))
{
    _layout->setContentsMargins(look::dpMargins(20));
    // Subclasses are complete once the event loop runs again.
    QTimer::singleShot(0, this, [this] { load(); });
}

void ManagerTabView::load()
{
    if (_loading)
        return;
    _load();
}

void ManagerTabView::_put(QWidget* w)
{
    // Deferred deletion matters for the retry: its click handler is still running inside the error
    // panel when load() puts the loader in that panel's place.
    if (_shown)
        _shown->deleteLater();
    _shown = w;
    _layout->addWidget(w);
}

QCoro::Task<> ManagerTabView::_load()
{
    _loading = true;
    // Only the first load shows the loader; a reload leaves the old content up until new data
    // arrives.
    if (!_hasData)
        _put(new MgrLoader(QString::fromUtf8("Loading…"), this));
    return corocallback::whileAlive(
        this, fetch(),
        [this](Json data) {
            _loading = false;
            _data = std::move(data);
            _hasData = true;
            _put(buildContent(_data));
        },
        [this](const ManagerApiException& e) {
            _loading = false;
            if (e.rejected) {
                consolelock::lockOut(this, e.message);
                return;
            }
            // A failed reload keeps what is on screen.
            if (!_hasData)
                _put(new MgrError(
                    e.message, [this] { load(); }, this));
        });
}

void ManagerTabView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Mgr::of(this).bg());
}
