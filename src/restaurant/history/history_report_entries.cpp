/*
 * Wires the sales history screen to its day sheets and the expense page. install() puts a tap
 * filter on the two plain widgets and connects two new buttons; the handlers share weak pointers
 * to the screen and the state, so a late click finds null instead of a dead object. Three handlers
 * open a sheet directly, while the expense one starts a coroutine that waits for its page to close
 * and then reloads the history.
 */
#include "restaurant/history/history_report_entries.h"

#include "look/icons.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "platform/coro_callback.h"
#include "restaurant/history/model/res_sales_history_state.h"
#include "restaurant/history/report_sheets.h"
#include "restaurant/history/res_expense_screen.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <functional>

namespace {

// A tap (press and release inside) on a widget that is not a button.
class EntryTap : public QObject {
public:
    // As a child of `target` the filter is deleted with it, which is why install() can drop the
    // pointer it gets from new.
    EntryTap(QWidget* target, std::function<void()> tap) : QObject(target), _tap(std::move(tap))
    {
        target->setCursor(Qt::PointingHandCursor);
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* w = static_cast<QWidget*>(watched);
        // Consuming the press keeps it from travelling on to the parent widgets.
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            return true;
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Qt sends the release to the widget that took the press even when the pointer has
            // left it, so the rect test lets a user cancel by dragging away.
            if (m->button() == Qt::LeftButton && w->rect().contains(m->position().toPoint()) && _tap)
                _tap();
            return true;
        }
        return false;
    }

private:
    std::function<void()> _tap;
};

constexpr quint32 kEntryRed = 0xFFE53935;

// An outlined red button with its icon.
QPushButton* entryButton(const QString& text, const QString& icon, QWidget* parent)
{
    const QColor red = QColor::fromRgba(kEntryRed);
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(look::font(12, 800));
    b->setIcon(icons::icon(icon, red, look::dpi(18)));
    b->setMinimumHeight(look::dpi(40));
    // name() gives #rrggbb without the alpha, here #e53935, and the single arg() fills both %1
    // places.
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %1;"
                                    "border-radius:10px;padding:6px 12px;}")
                         .arg(red.name()));
    return b;
}

}  // namespace

namespace historyentries {

void install(QWidget* screen, ResSalesHistoryState& state, QWidget* dueBox, QWidget* cashChip, QBoxLayout* buttons)
{
    QPointer<QWidget> s(screen);
    QPointer<ResSalesHistoryState> st(&state);
    if (dueBox)
        new EntryTap(dueBox, [s, st] {
            if (s && st)
                historysheets::showDuesSheet(s, *st);
        });
    if (cashChip)
        new EntryTap(cashChip, [s, st] {
            if (s && st)
                historysheets::showCashSheet(s, *st);
        });
    // The taps are already in place here, so a caller without a button row still gets both sheets.
    if (!buttons)
        return;
    // A layout not yet set on a widget has no parent widget; the screen then owns the buttons for
    // the time being.
    QWidget* parent = buttons->parentWidget() ? buttons->parentWidget() : screen;
    auto* expense = entryButton(QStringLiteral("ADD EXPENSE"), QStringLiteral("add_card"), parent);
    expense->setObjectName(QStringLiteral("add-expense"));
    QObject::connect(expense, &QPushButton::clicked, screen, [s, st] {
        if (s && st)
            _openExpenseScreen(s, *st);
    });
    auto* items = entryButton(QStringLiteral("ITEMS SOLD"), QStringLiteral("restaurant_menu"), parent);
    items->setObjectName(QStringLiteral("items-sold"));
    QObject::connect(items, &QPushButton::clicked, screen, [s, st] {
        if (s && st)
            historysheets::showProductsSold(s, *st);
    });
    buttons->addWidget(expense, 1);
    buttons->addWidget(items, 1);
}

QCoro::Task<> _openExpenseScreen(QWidget* screen, ResSalesHistoryState& state)
{
    Navigator* nav = Navigator::of(screen);
    if (!nav)
        co_return;
    RouteFuture closed = nav->pushRoute(new ResExpenseScreen, RouteOptions::page(QStringLiteral("add-expense")));
    // The lambda holds a plain reference to the state, and the page can stay open for long, so the
    // wait is tied to &state through whileAlive. `closed` is moved in and must not be used
    // afterwards.
    QCoro::Task<> shown =
        corocallback::whileAlive(&state, std::move(closed), [&state] { return state.fetchHistory(false); });
    co_await std::move(shown);
}

}  // namespace historyentries
