/*
 * Splits an online payment over a ticket's lines in whole paise, so the parts can be added up
 * again for the ticket or divided by quantity when part of a line is taken.
 */
#include "restaurant/model/online_part.h"

#include "restaurant/model/res_records.h"

#include <QtGlobal>
#include <cmath>

namespace onlinepart {
Json marked(Json lines, double paid)
{
    if (!lines.is_array() || lines.empty() || paid <= 0)
        return lines;
    double sum = 0;
    for (const Json& l : lines) {
        if (ResCartLine::paidOnlineOf(l) > 0)
            return lines;
        // A negative amount weighs nothing, so it cannot push the other shares above what was
        // paid.
        sum += std::max(0.0, ResCartLine::amountOf(l));
    }
    const qint64 paise = qRound64(paid * 100);
    qint64 given = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].is_object())
            continue;
        qint64 share = 0;
        if (i + 1 == lines.size())
            share = paise - given;
        else if (sum > 0)
            share = qRound64(double(paise) * std::max(0.0, ResCartLine::amountOf(lines[i])) / sum);
        else if (i == 0)
            share = paise;
        // Rounding up could give out too much. With 2 paise over four equal lines each share
        // rounds to 1; the cap leaves 1, 1, 0, 0.
        share = std::min(share, paise - given);
        given += share;
        if (share > 0)
            lines[i]["paid_online"] = double(share) / 100;
    }
    return lines;
}

double paidOf(const Json& lines)
{
    double sum = 0;
    if (lines.is_array())
        for (const Json& l : lines)
            sum += ResCartLine::paidOnlineOf(l);
    return sum;
}

double shareFor(const Json& line, qint64 qty)
{
    const double paid = ResCartLine::paidOnlineOf(line);
    const qint64 all = ResCartLine::qtyOf(line);
    if (paid <= 0 || all <= 0 || qty >= all)
        return paid;
    // A part of 10.00 on 3 units gives 3.33 for one unit.
    return double(qRound64(paid * 100 * double(std::max<qint64>(0, qty)) / double(all))) / 100;
}
}  // namespace onlinepart
