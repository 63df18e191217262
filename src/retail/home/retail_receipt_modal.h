#pragma once
#include "core/json.h"
#include "session/business_info.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QPushButton;

// The receipt of one sale of the retail home's list, as a dialog over the
// home: the sale's lines, units and totals, with SHARE (a copy of the receipt
// PDF saved where the operator chooses) and REPRINT (the PDF on the bill
// printer). The dialog stays open after either action.
class RetailReceiptModal : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kGreen = 0xFF4CAF50;
    static constexpr quint32 kRedAccent = 0xFFFF5252;

    // Opens the receipt of `sale` over `home` (the retail home's view, which
    // also shows the floating messages), headed by the session's business
    // details `shop`. Returns the dialog, or nullptr when `home` is in no
    // navigator.
    static RetailReceiptModal* _showReceiptModal(QWidget* home, const Json& sale, const BusinessInfo& shop,
                                                 const QColor& text, const QColor& subdued, const QColor& fill);

    RetailReceiptModal(QWidget* home, Json sale, BusinessInfo shop, QColor text, QColor subdued, QColor fill,
                       QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool isSharing() const { return _sharing; }
    bool isPrinting() const { return _printing; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* buildHeader();
    QWidget* buildBody();
    QWidget* buildFooter();
    void setBusy(QPushButton* button, bool busy, const QString& idleText, const QString& busyText);
    QCoro::Task<> _share();
    QCoro::Task<> _reprint();
    bool compact() const;

    QPointer<QWidget> _home;
    BusinessInfo _shop;
    Json _sale;
    QColor _text, _subdued, _fill;
    QPushButton* _shareButton = nullptr;
    QPushButton* _printButton = nullptr;
    bool _sharing = false;
    bool _printing = false;
};
