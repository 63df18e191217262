#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The order screen's own choices and the copies it keeps for a start
// without the server: the order channels the shop turned on and the
// product pictures' addresses.
class RestaurantSettings {
public:
    static constexpr const char* kEnabledChannels = "aggregator_enabled_channels";
    static constexpr const char* kProductImages = "res_product_images";

    // The channels' slugs as stored; nothing when missing or not a list of texts.
    static std::optional<QStringList> enabledChannels();
    static void setEnabledChannels(const QStringList& slugs);

    // Each product's picture address by product id: empty when missing,
    // damaged or not a map.
    static QHash<QString, QString> productImages();
    static void setProductImages(const QHash<QString, QString>& urls);
};
