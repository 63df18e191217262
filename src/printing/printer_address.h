#pragma once
#include "core/json.h"

#include <QString>
#include <optional>

// The address of a network printer as the operator types it.
class PrinterAddress {
public:
    static constexpr const char* kDefaultPort = "9100";

    // Why the address cannot be used, or nothing: the address must be a
    // dotted IPv4 address or a host name, the port (blank: 9100) a whole
    // number from 1 to 65535. Blanks around either are ignored.
    static std::optional<QString> problem(const QString& ip, const QString& port);
    static bool isIpv4(const QString& text);
    static bool isHostName(const QString& text);

    // {"name", "ip", "port"}, all three trimmed texts; a blank port is "9100".
    static Json newPrinter(const QString& name, const QString& ip, const QString& port);
};
