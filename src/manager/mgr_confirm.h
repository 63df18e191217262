#pragma once
#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// A small question over the console: true only when `yes` was tapped;
// "Cancel" or a tap outside answer false.
// `name` is the dialog's object name (tests find it by that).
QCoro::Task<bool> mgrConfirm(QWidget* context, QString title, QString text, QString yes, bool danger = false,
                             QString name = QStringLiteral("MgrConfirm"));
