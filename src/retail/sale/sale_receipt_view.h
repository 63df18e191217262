#pragma once
#include "core/json.h"
#include "retail/sale/model/retail_sale_receipt.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class AsyncGuard;
class PosScreenState;
class QPushButton;

// The bill of a sale just booked, drawn like a paper slip, with PRINT and
// CLOSE. PRINT offers the network printers and the bill printer, or goes
// straight to the bill printer when no network printer is saved; PRINT takes
// no taps until the chosen print has finished.
class SaleReceiptView : public QWidget {
    Q_OBJECT
public:
    // As tall as the whole receipt; the dialog caps it to the window.
    QSize sizeHint() const override;
    SaleReceiptView(RetailSaleReceipt receipt, PosScreenState& state, QWidget* screen, QWidget* parent = nullptr);

    const RetailSaleReceipt& receipt() const { return _r; }
    QPushButton* printButton() const { return _print; }
    AsyncGuard* printGuard() const { return _guard; }
    // The paper's text, line by line (tests).
    QStringList paperTexts() const;
    // The faces the paper is set in.
    static QList<QFont> paperFonts();
    // Loads those faces ahead of the first receipt, one an event-loop turn,
    // starting kPrepareFontsAfterMs from now; once a process.
    static void preparePaperFonts();
    static constexpr int kPrepareFontsAfterMs = 400;

    QCoro::Task<> _printAction();
    // The chooser: the network printers, then the bill printer; prints what is picked.
    QCoro::Task<> _showSlipPrinterSelection();
    QCoro::Task<bool> _printToIpNatively(QString ip, QString port, QString text);
    QCoro::Task<> _printReceipt();
    // What a failed network print says.
    static QString networkFailure(const Json& printer, const std::optional<QString>& error);

private:
    QWidget* buildPaper();
    bool stillShown() const;

    RetailSaleReceipt _r;
    QPointer<PosScreenState> _s;
    QPointer<QWidget> _screen;
    QWidget* _paper = nullptr;
    class QScrollArea* _scroll = nullptr;
    QPushButton* _print = nullptr;
    AsyncGuard* _guard = nullptr;
};

// Opens the receipt over `screen` no earlier than 300 ms after the checkout
// started; nothing when the screen has gone meanwhile. Completes when it is closed.
QCoro::Task<> showSaleReceipt(QWidget* screen, PosScreenState& state, RetailSaleReceipt receipt);
