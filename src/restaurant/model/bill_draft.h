#pragma once
#include <QString>
#include <optional>

// The bill being worked on for the selected ticket: its discount (a percent
// or a flat amount, never both) and the method it is paid by.
class BillDraft {
public:
    double percentDiscount() const { return _percent; }
    const std::optional<double>& flatDiscount() const { return _flat; }
    const QString& paymentMethod() const { return _method; }

    void setPercentDiscount(double pct)
    {
        _percent = pct;
        _flat.reset();
    }
    void setFlatDiscount(std::optional<double> amount)
    {
        _flat = amount;
        _percent = 0;
    }
    void clearDiscount() { setPercentDiscount(0); }
    void setPaymentMethod(const QString& method) { _method = method; }

    // A fresh bill: no discount, paid in cash.
    void reset()
    {
        clearDiscount();
        _method = QStringLiteral("CASH");
    }

private:
    double _percent = 0;
    std::optional<double> _flat;
    QString _method = QStringLiteral("CASH");
};
