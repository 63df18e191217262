#pragma once

// A scanner's burst into `target`: keys stamped 8 ms apart, each handled in a
// turn of its own as they come from the scanner, then Enter (`beforeEnter`
// runs just before it).
#include "core/json.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

// Barcodes a scan adds at once: products sold by the pack, with stock.
template <class Products>
std::vector<QString> benchScanCodes(const Products& products)
{
    std::vector<QString> codes;
    for (const Json& p : products)
        if (json::member(p, "allow_loose_sale") != Json(1) && json::doubleOr(json::member(p, "stock_quantity")) >= 30 &&
            json::member(p, "barcode").is_string())
            codes.push_back(json::textOf(json::member(p, "barcode")));
    return codes;
}

inline void benchScanBurst(QWidget* target, const QString& code, ulong& stamp,
                           const std::function<void()>& beforeEnter = {})
{
    auto press = [&](int key, const QString& text) {
        auto* down = new QKeyEvent(QEvent::KeyPress, key, {}, text);
        down->setTimestamp(stamp);
        QCoreApplication::postEvent(target, down);
        auto* up = new QKeyEvent(QEvent::KeyRelease, key, {}, text);
        up->setTimestamp(stamp + 2);
        QCoreApplication::postEvent(target, up);
        stamp += 8;
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < code.size(); ++i)
        press(Qt::Key_0 + (code[i].unicode() - '0'), code.mid(i, 1));
    if (beforeEnter)
        beforeEnter();
    press(Qt::Key_Return, QStringLiteral("\r"));
}
