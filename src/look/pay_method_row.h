#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <utility>

class QWidget;

// The payment methods of a bill as controls, one per method (the board's
// bill, the retail checkout): found by their method, and marked by the
// dialog's refresh as the bill's method and as open to a choice now. How a
// control shows it is the dialog's own `mark`.
class PayMethodRow {
public:
    using Mark = std::function<void(QWidget* control, bool chosen, bool enabled)>;

    explicit PayMethodRow(Mark mark) : _mark(std::move(mark)) { }
    void add(const QString& method, QWidget* control) { _controls.append({method, control}); }
    // The control of `method`; nothing when the bill has none.
    QWidget* control(const QString& method) const
    {
        for (const auto& [m, w] : _controls)
            if (m == method)
                return w;
        return nullptr;
    }
    // Marks each control: chosen when its method is `chosen`, enabled when `enabled` says so.
    void mark(const QString& chosen, const std::function<bool(const QString& method)>& enabled) const
    {
        for (const auto& [m, w] : _controls)
            _mark(w, m == chosen, enabled(m));
    }

private:
    Mark _mark;
    QList<std::pair<QString, QWidget*>> _controls;
};
