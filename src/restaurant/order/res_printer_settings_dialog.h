#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;
class ResPosScreenState;
class ResPrinterSettings;

// "Printer Settings" of the order screen: the network kitchen printers (paper,
// default, delete, add), the USB bill printer with its roll and margins, and
// whether kitchen tickets print on it. Every change is stored at once.
class ResPrinterSettingsDialog : public QWidget {
    Q_OBJECT
public:
    struct Working {
        QMap<QString, int> lanPaper;
        int usbMm = 80;
        std::optional<QString> usbName;
        bool usbKot = false;
        std::optional<QString> defaultId;
        bool compact = false;
    };

    // Loads the working values, then opens the dialog; completes when it closes.
    static QCoro::Task<> _showPrinterSettings(QWidget* context, ResPosScreenState& state, ResPrinterSettings& settings);

    ResPrinterSettingsDialog(ResPosScreenState& state, ResPrinterSettings& settings, Working working, bool dark);
    const Working& working() const { return _w; }

    QCoro::Task<> _showAddPrinterModal();
    QCoro::Task<> _setLanPaper(Json entry, int mm);
    QCoro::Task<> _toggleDefault(Json entry);
    QCoro::Task<> _delete(int index);
    QCoro::Task<> _chooseUsbPrinter();
    QCoro::Task<> _setUsbPaper(int mm);
    QCoro::Task<> _setUsbKot(bool on);
    QCoro::Task<> _adjustMargins();

    void rebuild();

private:
    QWidget* printerRow(const Json& entry, int index, QWidget* parent);
    QWidget* usbSection(QWidget* parent);
    void _lanPaperRead(QMap<QString, int> lanPaper);
    void _defaultRead(std::optional<QString> id);

    ResPosScreenState& s;
    QPointer<ResPrinterSettings> _settings;
    Working _w;
    bool _dark;
    QVBoxLayout* _list = nullptr;
    QVBoxLayout* _usb = nullptr;
};
