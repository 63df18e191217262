#pragma once
#include "restaurant/model/kitchen_output.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

// The kitchen-ticket dialogs of the order screen.
namespace kotdialogs {
// "Select KOT Printer": one row per network printer; a tap closes it and
// prints there. CANCEL or a tap outside closes it without sending.
QCoro::Task<> showPrinterChooser(QWidget* context, KitchenOutput& kitchen);
// The same chooser over a printer list; a tap closes it and passes the row's index on.
QCoro::Task<> showPrinterList(QWidget* context, Json printers, std::function<void(int)> pick);
// "KOT Sent": the printer and what went out; closes itself after 3 s.
QCoro::Task<> showSent(QWidget* context, QList<KotSentItem> items, QString printerName);
inline constexpr int kSentCloseMs = 3000;
}  // namespace kotdialogs

// The full-screen tick of a sent ticket: 54 % black, a white disc with a red
// check that springs in over 500 ms.
class KotTickOverlay : public QWidget {
    Q_OBJECT
public:
    explicit KotTickOverlay(QWidget* parent);
    void play();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double _scale = 0;
};
