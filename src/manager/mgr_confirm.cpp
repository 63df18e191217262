/*
 * Asks a yes/no question in a dialog route and returns the answer to the coroutine that awaits it.
 * The buttons call nothing in the caller: they pop the route with a bool, and that value resumes
 * the coroutine suspended on the push.
 */
#include "manager/mgr_confirm.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "manager/mgr_components.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using look::dp;
using look::dpi;

namespace {

class Alert : public QWidget {
public:
    Alert(const QString& title, const QString& text, const QString& yes, bool danger, const QString& name)
    {
        setObjectName(name);
        setMaximumWidth(dpi(420));
        // Read once here, so the red of a danger button keeps the theme of construction time,
        // while the labels take a colour function and the card colour is fetched again at each
        // paint.
        const Mgr m = Mgr::of(this);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(dpi(22), dpi(20), dpi(22), dpi(14));
        col->setSpacing(dpi(12));
        col->addWidget(mgr::label(
            title, 18, 800, [](const Mgr& mm) { return mm.ink(); }, this));
        auto* t = mgr::label(
            text, 14, 500, [](const Mgr& mm) { return mm.muted(); }, this);
        t->setWordWrap(true);
        col->addWidget(t);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* cancel = new QToolButton(this);
        cancel->setText(QStringLiteral("Cancel"));
        cancel->setAutoRaise(true);
        connect(cancel, &QToolButton::clicked, this, [this] { Navigator::popOnce(this, false); });
        auto* ok = new QToolButton(this);
        Navigator::setEnterButton(ok);
        ok->setText(yes);
        ok->setAutoRaise(true);
        ok->setStyleSheet(
            QStringLiteral("color:%1; font-weight:700").arg(danger ? m.red().name() : QStringLiteral("#7C3AED")));
        connect(ok, &QToolButton::clicked, this, [this] { Navigator::popOnce(this, true); });
        row->addWidget(cancel);
        row->addWidget(ok);
        col->addLayout(row);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Mgr::of(this).card());
        p.drawRoundedRect(QRectF(rect()), dp(20), dp(20));
    }
};

}  // namespace

// The strings are taken by value because a coroutine copies its parameters into its own frame;
// references could dangle once it suspends. `context` is used only before the suspension.
QCoro::Task<bool> mgrConfirm(QWidget* context, QString title, QString text, QString yes, bool danger, QString name)
{
    Navigator* nav = Navigator::of(context);
    // With no navigator the question is never shown and counts as declined.
    if (!nav)
        co_return false;
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF000000, 0.54), true);
    o.name = QStringLiteral("mgr_confirm");
    o.insets = look::dpMargins(24);
    auto* alert = new Alert(title, text, yes, danger, name);
    const QVariant answer = co_await nav->pushRoute(alert, o);
    // A route that closes without a value yields an invalid variant, which reads as "no".
    co_return answer.isValid() && answer.toBool();
}
