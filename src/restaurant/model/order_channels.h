#pragma once
#include "restaurant/model/restaurant_settings.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A food-delivery aggregator whose orders arrive as tickets named after it
// ("Zomato", "Zomato #4411"). Its slug is the display name in lower case.
struct OrderChannel {
    QString orderType;  // the order-type label its sales and tickets carry
    QString displayName;
    QString icon;         // icon-font glyph name
    quint32 brandColour;  // 0xAARRGGBB
    bool taxInclusive;    // prices already include tax: no CGST/SGST on top

    QString slug() const { return displayName.toLower(); }
    QColor brand() const { return QColor::fromRgba(brandColour); }
    // The brand colour at 20 % (dark) or 10 % (light).
    QColor cardColor(bool dark) const;
    // Dark: the brand colour at 95 %. Light: 35 % black laid over the brand colour (opaque).
    QColor textColor(bool dark) const;

    bool operator==(const OrderChannel& o) const { return displayName == o.displayName; }
};

// Recognises ticket, floor and table names as aggregator channels and keeps
// the set of channels the server enabled for the shop (preference
// `aggregator_enabled_channels`). UI thread only.
class OrderChannels {
public:
    static constexpr const char* kEnabledKey = RestaurantSettings::kEnabledChannels;

    static const QList<OrderChannel>& all();

    // The channel a name stands for: the slug alone, or followed by "#" or
    // " #", any case, blanks around ignored. Nothing for a null or blank text.
    static std::optional<OrderChannel> match(const QString& text);
    static std::optional<QString> orderTypeOf(const QString& text);
    static bool isAggregator(const QString& text);
    static bool isTaxInclusive(const QString& text);

    // The enabled channels, in the order of all().
    static QList<OrderChannel> enabled();
    static bool isEnabled(const OrderChannel& channel);
    // Replaces the enabled set at once, then stores it; answers whether it changed.
    static QCoro::Task<bool> setEnabled(QStringList names);
    // Takes the stored set when the key holds a list; a missing key changes nothing.
    static QCoro::Task<> loadEnabledFromCache();

    // The enabled slugs in their stored order.
    static QStringList enabledSlugs();
    static void resetForTest();
};
