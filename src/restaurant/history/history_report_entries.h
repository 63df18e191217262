#pragma once
#include <QCoro/QCoroTask>

class QBoxLayout;
class QWidget;
class ResSalesHistoryState;

// What opens the day sheets and the expense screen from the sales history:
// a tap on the DUE box opens the dues sheet, a tap on the cash chip the cash
// and expenses sheet, and two buttons, "ITEMS SOLD" and "ADD EXPENSE", go
// into `buttons`. The expense screen opens as a page; when it closes the
// history loads again (not silently).
namespace historyentries {
void install(QWidget* screen, ResSalesHistoryState& state, QWidget* dueBox, QWidget* cashChip, QBoxLayout* buttons);
QCoro::Task<> _openExpenseScreen(QWidget* screen, ResSalesHistoryState& state);
}  // namespace historyentries
