/*
 * Checks a typed printer address and port, and builds the JSON entry for a new printer. problem()
 * trims both texts and accepts the address if it passes as IPv4 or as a host name. newPrinter()
 * trims in the same way but checks nothing, so problem() has to be asked first.
 */
#include "printing/printer_address.h"

#include <QStringList>

namespace {

bool allDigits(const QString& s)
{
    // Without this the loop would pass an empty text, and "10..0.1" would count as IPv4.
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

}  // namespace

bool PrinterAddress::isIpv4(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        // The digit test rules out signs and blanks, and the length limit keeps toInt() far from
        // overflow. "256" fails on value, "0001" on length, while "001" passes.
        if (!allDigits(p) || p.size() > 3 || p.toInt() > 255)
            return false;
    }
    return true;
}

bool PrinterAddress::isHostName(const QString& text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    const QStringList labels = text.split(QLatin1Char('.'));
    bool allNumeric = true;
    for (const QString& l : labels) {
        // An empty label comes from a leading, trailing or doubled dot, so "printer." is refused.
        if (l.isEmpty() || l.size() > 63 || l.startsWith(QLatin1Char('-')) || l.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : l) {
            const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                c == QLatin1Char('-');
            if (!ok)
                return false;
        }
        // Stays true only while each label so far is digits: "10.0.0" ends true and is refused,
        // "10.0.0.a" ends false and passes.
        allNumeric = allNumeric && allDigits(l);
    }
    // Digits and dots only is a mistyped IPv4 address, not a name.
    return !allNumeric;
}

std::optional<QString> PrinterAddress::problem(const QString& ip, const QString& port)
{
    const QString address = ip.trimmed();
    if (!isIpv4(address) && !isHostName(address))
        return QStringLiteral("Enter the printer's IPv4 address (four numbers with dots) or its host name.");
    const QString p = port.trimmed();
    if (!p.isEmpty()) {
        // Five digits are enough for 65535 and always fit an int. "00080" passes as 80; "65536"
        // passes here but fails the range test below.
        bool ok = allDigits(p) && p.size() <= 5;
        const int n = ok ? p.toInt() : 0;
        if (!ok || n < 1 || n > 65535)
            return QStringLiteral("The port must be a whole number from 1 to 65535.");
    }
    return std::nullopt;
}

Json PrinterAddress::newPrinter(const QString& name, const QString& ip, const QString& port)
{
    const QString p = port.trimmed();
    Json printer = Json::object();
    printer["name"] = json::toStd(name.trimmed());
    printer["ip"] = json::toStd(ip.trimmed());
    // The port is kept as text, exactly as typed apart from outer blanks, so "09100" is not
    // normalised.
    printer["port"] = p.isEmpty() ? std::string(kDefaultPort) : json::toStd(p);
    return printer;
}
