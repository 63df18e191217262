// The stock tab's add-on actions: a product row's "Add-ons" and the head's
// "Bulk Add-ons" page.
#include "look/navigator.h"
#include "look/transition.h"
#include "manager/addons_dialog.h"
#include "manager/bulk_addons_page.h"
#include "manager/stock_price_view.h"
#include "platform/coro_callback.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace {
// Fades in while sliding in from 4 % of the page's width to the right.
Transition slideIn()
{
    Transition t;
    t.forwardMs = 320;
    t.reverseMs = 320;
    const QEasingCurve curve(QEasingCurve::OutCubic);
    t.paint = [curve](QPainter& p, const QPixmap& snap, const QRectF& area, double v, bool) {
        // OutCubic is steep at first: at v = 0.5 it gives 0.875, so a page 1000 wide is already
        // 87.5 % opaque and 5 to the right of its place. The clamp keeps the opacity within 0 to
        // 1.
        const double e = std::clamp(curve.valueForProgress(v), 0.0, 1.0);
        p.setOpacity(e);
        p.drawPixmap(area.translated(area.width() * 0.04 * (1 - e), 0), snap, QRectF(snap.rect()));
    };
    return t;
}
}  // namespace

QCoro::Task<> StockPriceView::_addons(qint64 id)
{
    const ManagerProduct* p = _byId(id);
    if (!p || stock::isCombo(*p))
        co_return;
    // Own copies go to the dialog, so a reload of the catalogue while it is open cannot pull them
    // away.
    ManagerProduct row = *p;
    Json raws = _rawMaterials;
    QCoro::Task<> editing = corocallback::whileAlive(
        this, showAddonsDialog(this, _session, std::move(row), std::move(raws)), [this](bool saved) {
            if (saved)
                _load();
        });
    co_await std::move(editing);
}

QCoro::Task<> StockPriceView::_openPage()
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        co_return;
    RouteOptions o = RouteOptions::page(QStringLiteral("bulk_addons"), slideIn());
    // Unlike the add-ons dialog, which reloads only after a save, the page reloads the list when
    // it closes, without looking at a result.
    QCoro::Task<> shown =
        corocallback::whileAlive(this, nav->pushRoute(new BulkAddonsPage(_session), o), [this] { _load(); });
    co_await std::move(shown);
}
