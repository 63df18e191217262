#include "retail/home/retail_day_stats.h"

#include "look/retail_customer_text.h"

#include <QRegularExpression>
#include <algorithm>

double RetailDayStats::_d(const Json& value) { return json::toDouble(value).value_or(0.0); }

std::optional<QDateTime> RetailDayStats::parseSaleTime(const QString& text)
{
    QString t = text.trimmed();
    if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    // Qt reads at most milliseconds.
    if (const int dot = t.indexOf(QLatin1Char('.'), 19); dot >= 0) {
        static const QRegularExpression frac(QStringLiteral("(\\.\\d{3})\\d+"));
        t.replace(frac, QStringLiteral("\\1"));
    }
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    return dt.toLocalTime();
}

double RetailDayStats::collectedShare() const
{
    if (!(totalSales > 0))
        return 0;
    return std::clamp(collected / totalSales, 0.0, 1.0);
}

RetailDayStats RetailDayStats::from(const Json& sales, const Json& pending, const Json& summary)
{
    RetailDayStats s;
    double salesSum = 0, paidSum = 0, discSum = 0, dueSum = 0;

    QList<QString> productKeys;  // first-met order
    QHash<QString, ProductStat> products;
    QList<QString> customerKeys;
    QHash<QString, double> spend;
    QHash<QString, Json> customers;

    const Json emptyList = Json::array();
    const Json& saleList = sales.is_array() ? sales : emptyList;
    for (const Json& sale : saleList) {
        if (!sale.is_object())
            continue;
        const double total = _d(json::member(sale, "total_amount"));
        const double paid = _d(json::member(sale, "paid_amount"));
        const double disc = _d(json::member(sale, "discount"));
        if (total - paid > 0.009)
            dueSum += total - paid;

        const Json& created = json::member(sale, "created_at");
        if (created.is_string()) {
            if (auto at = parseSaleTime(json::toQ(created.get<std::string>()))) {
                s.hourly[size_t(at->time().hour())] += total;
                if (!s.lastSaleAt || *at > *s.lastSaleAt)
                    s.lastSaleAt = *at;
            }
        }

        const Json& customer = json::member(sale, "customer");
        const Json& customerId = json::member(customer, "id");
        if (customer.is_object() && !customerId.is_null()) {
            const QString key = json::textOf(customerId);
            if (!spend.contains(key))
                customerKeys << key;
            spend[key] += total;
            customers[key] = customer;
        }

        const Json& items = json::member(sale, "items");
        if (items.is_array()) {
            for (const Json& line : items) {
                if (!line.is_object())
                    continue;
                const double qty = _d(json::member(line, "quantity"));
                const Json& product = json::member(line, "product");
                Json keyValue = json::member(line, "product_id");
                if (keyValue.is_null() && product.is_object())
                    keyValue = json::member(product, "id");
                if (keyValue.is_null())
                    keyValue = json::member(line, "name");
                const QString key = keyValue.is_null() ? QStringLiteral("?") : json::textOf(keyValue);

                QString name;
                if (product.is_object() && !json::member(product, "name").is_null())
                    name = json::textOf(json::member(product, "name"));
                else if (!json::member(line, "name").is_null())
                    name = json::textOf(json::member(line, "name"));
                else
                    name = QStringLiteral("Item");

                const Json& subtotal = json::member(line, "subtotal");
                const double amount = subtotal.is_null() ? _d(json::member(line, "price")) * qty : _d(subtotal);

                if (!products.contains(key)) {
                    productKeys << key;
                    products.insert(key, ProductStat{name, 0, 0});
                }
                ProductStat& p = products[key];
                p.qty += qty;
                p.revenue += amount;
                s.lineCount += 1;
                s.itemQty += qty;
            }
        }

        salesSum += total;
        paidSum += paid;
        discSum += disc;
    }

    QList<ProductStat> ranked;
    for (const QString& k : productKeys)
        ranked << products.value(k);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const ProductStat& a, const ProductStat& b) { return a.revenue > b.revenue; });
    s.topProducts = ranked.mid(0, 5);
    s.productCount = int(productKeys.size());

    double best = 0;
    for (int h = 0; h < 24; ++h)
        if (s.hourly[size_t(h)] > best) {
            best = s.hourly[size_t(h)];
            s.peakHour = h;
        }

    double bestSpend = 0;
    for (const QString& k : customerKeys)
        if (spend.value(k) > bestSpend) {
            bestSpend = spend.value(k);
            const Json& c = customers[k];
            s.bestCustomerName = retailCustomerName(c);
            s.bestCustomerVillage = retailCustomerVillage(c);
            s.bestCustomerAmount = bestSpend;
        }

    auto summaryOr = [&](const char* key, double own) {
        const double v = _d(json::member(summary, key));
        return v > 0 ? v : own;
    };
    s.totalSales = summaryOr("total_sales_amount", salesSum);
    s.collected = summaryOr("total_sold_amount", paidSum);
    s.discount = summaryOr("total_discount", discSum);
    // The collections come from the summary alone (a negative figure reads as 0).
    s.cashCollection = summaryOr("cash_collection", 0);
    s.upiCollection = summaryOr("upi_collection", 0);
    s.cardCollection = summaryOr("card_collection", 0);
    s.dueGiven = dueSum;

    s.billCount = sales.is_array() ? int(sales.size()) : 0;
    s.pendingCount = pending.is_array() ? int(pending.size()) : 0;
    return s;
}
