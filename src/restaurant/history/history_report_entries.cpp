#include "restaurant/history/history_report_entries.h"

#include "look/metrics.h"
#include "look/navigator.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/report_sheets.h"
#include "restaurant/history/res_expense_screen.h"
#include "restaurant/history/res_sales_history_screen.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <functional>

namespace {

// A tap (press and release inside) on a widget that is not a button.
class EntryTap : public QObject {
public:
    EntryTap(QWidget* target, std::function<void()> tap) : QObject(target), _tap(std::move(tap))
    {
        target->setCursor(Qt::PointingHandCursor);
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* w = static_cast<QWidget*>(watched);
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            return true;
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton && w->rect().contains(m->position().toPoint()) && _tap)
                _tap();
            return true;
        }
        return false;
    }

private:
    std::function<void()> _tap;
};

QPushButton* entryButton(const QString& text, const QString& colour, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(look::font(12, 800));
    b->setStyleSheet(
        QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:10px;padding:8px 14px;}")
            .arg(colour));
    return b;
}

}  // namespace

namespace historyentries {

void install(ResSalesHistoryScreen* screen, QWidget* dueBox, QWidget* cashChip, QBoxLayout* buttons)
{
    QPointer<ResSalesHistoryScreen> s(screen);
    if (dueBox)
        new EntryTap(dueBox, [s] {
            if (s)
                historysheets::showDuesSheet(s, s->state());
        });
    if (cashChip)
        new EntryTap(cashChip, [s] {
            if (s)
                historysheets::showCashSheet(s, s->state());
        });
    if (!buttons)
        return;
    QWidget* parent = buttons->parentWidget() ? buttons->parentWidget() : screen;
    auto* items = entryButton(QStringLiteral("ITEMS SOLD"), QStringLiteral("#E53935"), parent);
    items->setObjectName(QStringLiteral("items-sold"));
    QObject::connect(items, &QPushButton::clicked, screen, [s] {
        if (s)
            historysheets::showProductsSold(s, s->state());
    });
    auto* expense = entryButton(QStringLiteral("ADD EXPENSE"), QStringLiteral("#FB8C00"), parent);
    expense->setObjectName(QStringLiteral("add-expense"));
    QObject::connect(expense, &QPushButton::clicked, screen, [s] {
        if (s)
            _openExpenseScreen(s);
    });
    buttons->addWidget(items);
    buttons->addWidget(expense);
}

QCoro::Task<> _openExpenseScreen(ResSalesHistoryScreen* screen)
{
    QPointer<ResSalesHistoryScreen> self(screen);
    Navigator* nav = Navigator::of(screen);
    if (!nav)
        co_return;
    RouteFuture closed = nav->pushRoute(new ResExpenseScreen, RouteOptions::page(QStringLiteral("add-expense")));
    co_await closed;
    if (self)
        co_await self->state().fetchHistory(false);
}

}  // namespace historyentries
