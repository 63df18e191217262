/*
 * Shows two calendars side by side and hands the chosen dates back through the navigator. pick()
 * pushes the picker as a dialog route and waits; confirm() pops that route with a list of two
 * dates, which pick() turns back into a pair. Leaving by Cancel pops without a list, and pick()
 * then returns nothing. While the picker is open, the selection in the first calendar sets the
 * earliest day of the second.
 */
#include "manager/dashboard_range_picker.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "look/navigator.h"
#include "manager/manager_theme.h"
#include "manager/mgr_components.h"
#include "manager/model/dashboard_rules.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

using look::dp;
using look::dpi;

namespace {
constexpr quint32 kDashboardRangePickerTeal = 0xFF0D9488;
constexpr quint32 kDashboardRangePickerGreen = 0xFF10B981;

// The limits are set before the selection because QCalendarWidget moves a selected date outside
// them to the nearest allowed day.
QCalendarWidget* calendar(QDate first, QDate last, QDate selected, QWidget* parent)
{
    auto* c = new QCalendarWidget(parent);
    c->setMinimumDate(first);
    c->setMaximumDate(last);
    c->setSelectedDate(selected);
    c->setGridVisible(false);
    c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Fixes the language of month and day names, whatever the system locale is.
    c->setLocale(QLocale(QLocale::English, QLocale::India));
    QPalette pal = c->palette();
    // The calendar paints its selected day with the palette's highlight colours.
    pal.setColor(QPalette::Highlight, QColor::fromRgba(kDashboardRangePickerTeal));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    c->setPalette(pal);
    QTextCharFormat head;
    head.setForeground(QColor::fromRgba(kDashboardRangePickerGreen));
    c->setHeaderTextFormat(head);
    return c;
}
}  // namespace

DateRangePicker::DateRangePicker(QDate first, QDate last, std::pair<QDate, QDate> initial, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DateRangePicker"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(look::dpMargins(20, 16, 20, 16));
    col->setSpacing(dpi(12));
    col->addWidget(mgr::label(
        QStringLiteral("Choose dates"), 17, 800, [](const Mgr& m) { return m.ink(); }, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(dpi(16));
    // Adds one titled column to `row`. It captures by reference, so it may only be used within
    // this constructor.
    auto side = [&](const QString& title, QCalendarWidget* c) {
        auto* box = new QVBoxLayout;
        box->setSpacing(dpi(6));
        box->addWidget(mgr::label(
            title, 12, 800, [](const Mgr& m) { return m.muted(); }, this, 0.6));
        box->addWidget(c);
        row->addLayout(box);
    };
    _from = calendar(first, last, initial.first, this);
    _to = calendar(first, last, initial.second, this);
    // Done by hand for the opening range, as the connection below reacts only to later changes.
    // Raising the minimum also moves an earlier selection: with the first day on the 12th and the
    // last on the 8th, the last becomes the 12th.
    _to->setMinimumDate(std::max(first, initial.first));
    side(QStringLiteral("FROM"), _from);
    side(QStringLiteral("TO"), _to);
    col->addLayout(row);
    // The last day never comes before the first.
    connect(_from, &QCalendarWidget::selectionChanged, this,
            [this, first] { _to->setMinimumDate(std::max(first, _from->selectedDate())); });
    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    auto* cancel = new QToolButton(this);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setAutoRaise(true);
    cancel->setFont(look::font(14, 700));
    connect(cancel, &QToolButton::clicked, this, [this] { Navigator::popOnce(this); });
    foot->addWidget(cancel);
    auto* save = new MgrButton(
        QStringLiteral("Save"), QString(), [this] { confirm(); }, false, Mgr::brandGradient(), this);
    save->setObjectName(QStringLiteral("rangeSave"));
    foot->addWidget(save);
    col->addLayout(foot);
}

std::pair<QDate, QDate> DateRangePicker::range() const { return {_from->selectedDate(), _to->selectedDate()}; }

void DateRangePicker::setRange(QDate from, QDate to)
{
    // The first day must be set before the last. Going from 10-20 to 1-5 in the other order, the
    // 5th would be moved up to the 10th, still the second calendar's minimum.
    _from->setSelectedDate(from);
    _to->setSelectedDate(to);
}

void DateRangePicker::confirm()
{
    const auto [from, to] = range();
    // pick() expects exactly this form, two dates with the first day in front. std::max keeps the
    // pair in order even if the calendars should disagree.
    Navigator::popOnce(this, QVariantList{from, std::max(from, to)});
}

void DateRangePicker::paintEvent(QPaintEvent*)
{
    const Mgr m = Mgr::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(m.card());
    p.setPen(QPen(m.line(), dp(1)));
    // Insetting by half a pixel keeps the border line inside the widget instead of clipping its
    // outer half.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), dp(20), dp(20));
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>> DateRangePicker::pick(QWidget* context, QDate first, QDate last,
                                                                          std::pair<QDate, QDate> initial)
{
    // `context` is used only here, before the coroutine suspends, so it need not outlive the
    // dialog.
    Navigator* nav = Navigator::of(context);
    if (!nav)
        co_return std::nullopt;
    auto* picker = new DateRangePicker(first, last, initial);
    RouteOptions o = RouteOptions::dialog(colour::withOpacity(0xFF020617, 0.6), true);
    o.name = QStringLiteral("date_range");
    o.barrierLabel = QStringLiteral("Choose dates");
    o.insets = look::dpMargins(16);
    const QVariant result = co_await nav->pushRoute(picker, o);
    const QVariantList list = result.toList();
    // A route closed without a result gives an invalid QVariant, whose toList() is empty, so it
    // ends here as no choice.
    if (list.size() != 2)
        co_return std::nullopt;
    co_return std::make_pair(list[0].toDate(), list[1].toDate());
}
