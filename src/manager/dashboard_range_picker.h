#pragma once
#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>
#include <optional>
#include <utility>

class QCalendarWidget;

// A date-range picker: two calendars (first and last day) limited to the
// selectable dates, opened on an initial range; "Save" returns the range.
class DateRangePicker : public QWidget {
    Q_OBJECT
public:
    DateRangePicker(QDate first, QDate last, std::pair<QDate, QDate> initial, QWidget* parent = nullptr);
    std::pair<QDate, QDate> range() const;
    void setRange(QDate from, QDate to);
    QCalendarWidget* fromCalendar() const { return _from; }
    QCalendarWidget* toCalendar() const { return _to; }
    void confirm();

    // Opens the picker over `context`; nothing when it is dismissed.
    static QCoro::Task<std::optional<std::pair<QDate, QDate>>> pick(QWidget* context, QDate first, QDate last,
                                                                    std::pair<QDate, QDate> initial);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCalendarWidget* _from;
    QCalendarWidget* _to;
};
