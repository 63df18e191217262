/*
 * Tells which delivery channel a ticket or table name stands for, and which channels are enabled.
 * The known channels are a fixed list; questions about order type, aggregator and tax all go
 * through match(), so they agree on what a name means. The enabled slugs live in one process-wide
 * state: setEnabled() replaces them in memory before it hands them to the settings, and
 * loadEnabledFromCache() fills them from there. Until one of these has run, no channel is enabled.
 */
#include "restaurant/model/order_channels.h"

#include "core/colour.h"
#include "restaurant/model/restaurant_settings.h"

namespace {

struct OrderChannelsState {
    QStringList enabledSlugs;  // lower case, no duplicates, in the order set
};

OrderChannelsState& orderChannelsState()
{
    static OrderChannelsState s;
    return s;
}

}  // namespace

QColor OrderChannel::cardColor(bool dark) const { return colour::withOpacity(brandColour, dark ? 0.20 : 0.10); }

QColor OrderChannel::textColor(bool dark) const
{
    if (dark)
        return colour::withOpacity(brandColour, 0.95);
    // Black at 35 % over the opaque brand colour, channel by channel.
    const int alpha = colour::alphaFor(0.35);
    // Black adds nothing to a channel, so only the brand's share is left. With an alpha of 89, inv
    // is 166 and a red of 252 becomes 166 * 252 / 255 = 164.
    const int inv = 255 - alpha;
    const QColor b = brand();
    return QColor((inv * b.red()) / 255, (inv * b.green()) / 255, (inv * b.blue()) / 255);
}

const QList<OrderChannel>& OrderChannels::all()
{
    static const QList<OrderChannel> channels{
        {QStringLiteral("Swiggy"), QStringLiteral("Swiggy"), QStringLiteral("delivery_dining"), 0xFFFC8019, true},
        {QStringLiteral("Zomato"), QStringLiteral("Zomato"), QStringLiteral("ramen_dining"), 0xFFE23744, true},
    };
    return channels;
}

std::optional<OrderChannel> OrderChannels::match(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return std::nullopt;
    for (const OrderChannel& c : all()) {
        const QString slug = c.slug();
        // The "#" is required after the slug: "Zomato #4411" and "zomato#4411" match, while
        // "zomato 4411" does not.
        if (t == slug || t.startsWith(slug + QStringLiteral(" #")) || t.startsWith(slug + QLatin1Char('#')))
            return c;
    }
    return std::nullopt;
}

std::optional<QString> OrderChannels::orderTypeOf(const QString& text)
{
    if (const auto c = match(text))
        return c->orderType;
    return std::nullopt;
}

bool OrderChannels::isAggregator(const QString& text) { return match(text).has_value(); }

bool OrderChannels::isTaxInclusive(const QString& text)
{
    const auto c = match(text);
    return c && c->taxInclusive;
}

QList<OrderChannel> OrderChannels::enabled()
{
    QList<OrderChannel> out;
    for (const OrderChannel& c : all())
        if (isEnabled(c))
            out.append(c);
    return out;
}

bool OrderChannels::isEnabled(const OrderChannel& channel)
{
    return orderChannelsState().enabledSlugs.contains(channel.slug());
}

QCoro::Task<bool> OrderChannels::setEnabled(QStringList names)
{
    QStringList next;
    for (const QString& n : names) {
        const QString slug = n.toLower();
        if (!next.contains(slug))
            next.append(slug);
    }
    QStringList& current = orderChannelsState().enabledSlugs;
    // Neither list holds duplicates, so equal sizes with every new slug already present mean the
    // same set. A mere change of order answers false, yet the new order is still kept and stored.
    bool changed = next.size() != current.size();
    for (const QString& s : next)
        changed = changed || !current.contains(s);
    current = next;
    RestaurantSettings::setEnabledChannels(next);
    co_return changed;
}

QCoro::Task<> OrderChannels::loadEnabledFromCache()
{
    const auto stored = RestaurantSettings::enabledChannels();
    // With nothing stored the set in memory stays; a stored empty list, by contrast, disables
    // every channel.
    if (!stored)
        co_return;
    QStringList next;
    for (const QString& n : *stored) {
        const QString slug = n.toLower();
        if (!next.contains(slug))
            next.append(slug);
    }
    orderChannelsState().enabledSlugs = next;
    co_return;
}

QStringList OrderChannels::enabledSlugs() { return orderChannelsState().enabledSlugs; }

void OrderChannels::resetForTest() { orderChannelsState() = OrderChannelsState{}; }
