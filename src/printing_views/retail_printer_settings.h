#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class TextField;
class PaperSizePicker;

// The retail printer settings: the network printers (kept only in
// printers_list) with a roll width each, a test print and removal, the adding
// of a printer, the Windows bill printer with its roll, and the way into the
// bill-margin calibrator. Opened from the retail home's drawer (and the sale
// screen's printer button).
class RetailPrinterSettings : public QWidget {
    Q_OBJECT
public:
    // Called with the whole list after each addition or removal.
    using OnChange = std::function<void(const Json& printers)>;
    using OnAdded = std::function<QCoro::Task<>(Json printer)>;

    // Completes when the dialog is closed.
    static QCoro::Task<> showSettings(QWidget* context, QString businessName, OnChange onChange, Json printers);
    // The add-printer dialog; `onAdded` is awaited with the new printer before it closes.
    // `nameLabel` names the first field ("Printer Name (e.g. Counter)" on the retail side).
    static QCoro::Task<> _showAddPrinter(QWidget* context, OnAdded onAdded, QString nameLabel = QString());

    RetailPrinterSettings(QString businessName, OnChange onChange, Json printers, QMap<QString, int> lanPaper,
                          int usbMm, bool narrow, bool dark);
    const Json& printers() const { return _printers; }

    QCoro::Task<> _addPrinter();
    QCoro::Task<> _testPrint(Json printer);
    QCoro::Task<> _remove(int index);
    QCoro::Task<> _setLanPaper(Json printer, int mm);
    QCoro::Task<> _chooseUsbPrinter();
    QCoro::Task<> _setUsbPaper(int mm);
    QCoro::Task<> _adjustMargins();

    // "Standard (default) · bills print 80 mm wide".
    static QString usbPaperLine(int mm);

private:
    QCoro::Task<> _added(Json printer);
    void _showTestResult(const QString& name, const std::optional<QString>& error);
    void rebuild();
    QWidget* printerCard(const Json& printer, int index, QWidget* parent);
    QWidget* usbCard(QWidget* parent);

    QString _businessName;
    OnChange _onChange;
    Json _printers;
    QMap<QString, int> _lanPaper;
    int _usbMm;
    bool _narrow;
    bool _dark;
    QScrollArea* _scroll = nullptr;
};

// The add-printer dialog's content.
class AddPrinterDialog : public QWidget {
    Q_OBJECT
public:
    AddPrinterDialog(RetailPrinterSettings::OnAdded onAdded, bool narrow, bool dark, QString nameLabel = QString());
    QCoro::Task<> _save();
    // The message under the fields when the address or port cannot be used.
    QString problemText() const;

private:
    RetailPrinterSettings::OnAdded _onAdded;
    TextField* _name;
    TextField* _ip;
    TextField* _port;
    QLabel* _problem;
    PaperSizePicker* _picker;
    int _mm = 80;
    bool _saving = false;
    bool _dark;
};
