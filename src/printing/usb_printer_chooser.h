#pragma once
#include "platform/printer_service.h"

#include <QWidget>
#include <optional>

class QVBoxLayout;

// The retail skin's own printer chooser, "Select Printer": an in-window panel
// over a dimmed barrier listing the system's printers (and, when offered, a
// way to the system print dialog). It reports once through `closed`:
// a printer, the system dialog (a choice without a printer) or nothing
// (CANCEL, Escape or a tap on the barrier). It deletes itself afterwards.
class UsbPrinterChooser : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        std::optional<PrinterInfo> printer;  // nothing: use the system print dialog
    };

    UsbPrinterChooser(QWidget* window, const QList<PrinterInfo>& printers, bool offerSystemDialog);

    // Sorted as listed: system default first, then by name in plain
    // character order (upper case before lower case).
    static QList<PrinterInfo> sorted(QList<PrinterInfo> printers);

Q_SIGNALS:
    void closed(std::optional<UsbPrinterChooser::Choice> choice);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePanel();
    void close(std::optional<Choice> choice);
    QWidget* printerRow(const PrinterInfo& p);

    QWidget* _panel;
    bool _closed = false;
};
