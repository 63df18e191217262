#include "manager/manager_tab_views.h"

#include "look/metrics.h"
#include "manager/manager_api.h"
#include "manager/manager_console.h"
#include "manager/manager_theme.h"
#include "manager/mgr_components.h"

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
    if (_shown)
        _shown->deleteLater();
    _shown = w;
    _layout->addWidget(w);
}

QCoro::Task<> ManagerTabView::_load()
{
    QPointer<ManagerTabView> self(this);
    _loading = true;
    if (!_hasData)
        _put(new MgrLoader(QString::fromUtf8("Loading…"), this));
    try {
        Json data = co_await fetch();
        if (!self)
            co_return;
        _loading = false;
        _data = std::move(data);
        _hasData = true;
        _put(buildContent(_data));
    } catch (const ManagerApiException& e) {
        if (!self)
            co_return;
        _loading = false;
        if (e.rejected) {
            ManagerConsole::lockOut(this, e.message);
            co_return;
        }
        // A failed reload keeps what is on screen.
        if (!_hasData)
            _put(new MgrError(
                e.message, [this] { load(); }, this));
    }
}

void ManagerTabView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Mgr::of(this).bg());
}
