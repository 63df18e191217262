#include "core/json.h"

#include <charconv>
#include <cmath>

namespace json {

std::optional<Json> parse(std::string_view text)
{
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> parse(const QByteArray& text)
{
    return parse(std::string_view(text.constData(), size_t(text.size())));
}

std::optional<Json> parse(const QString& text) { return parse(text.toUtf8()); }

std::string dump(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QByteArray dumpBytes(const Json& value) { return QByteArray::fromStdString(dump(value)); }

const Json& member(const Json& obj, std::string_view key)
{
    static const Json null;
    if (!obj.is_object())
        return null;
    auto it = obj.find(key);
    return it == obj.end() ? null : *it;
}

QString doubleText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    const double a = std::fabs(v);
    if (v != 0.0 && (a < 1e-6 || a >= 1e21)) {
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        std::string s(buf, r.ptr);
        // "1e-07" -> "1e-7", "1.5e+21" kept with its sign.
        auto e = s.find('e');
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        char sign = exp[0];
        exp = exp.substr(1);
        while (exp.size() > 1 && exp[0] == '0')
            exp.erase(0, 1);
        return QString::fromStdString(mant + "e" + (sign == '-' ? "-" : "+") + exp);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    if (s.find('.') == std::string::npos)
        s += ".0";
    return QString::fromStdString(s);
}

QString textOf(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return toQ(value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        return doubleText(value.get<double>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null:
    case Json::value_t::discarded:
        return QString();
    default:
        return QString::fromStdString(dump(value));
    }
}

std::optional<double> toDouble(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> toDouble(const Json& value)
{
    if (value.is_number()) {
        const double v = value.get<double>();
        if (!std::isfinite(v))
            return std::nullopt;
        return v;
    }
    if (value.is_string())
        return toDouble(toQ(value.get_ref<const std::string&>()));
    return std::nullopt;
}

double doubleOr(const Json& value, double fallback) { return toDouble(value).value_or(fallback); }

std::optional<qint64> toInt(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_unsigned())
        return qint64(value.get<quint64>());
    if (value.is_number_float() || value.is_string()) {
        if (value.is_string()) {
            bool ok = false;
            const qint64 i = toQ(value.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
            if (ok)
                return i;
        }
        auto d = toDouble(value);
        if (!d || std::fabs(*d) > 9.0e18)
            return std::nullopt;
        return qint64(std::trunc(*d));
    }
    return std::nullopt;
}

qint64 intOr(const Json& value, qint64 fallback) { return toInt(value).value_or(fallback); }

bool flagOf(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() == 1.0;
    if (value.is_string()) {
        const QString t = toQ(value.get_ref<const std::string&>()).trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("1");
    }
    return false;
}

QString textOr(const Json& value, const QString& fallback)
{
    if (value.is_string() || value.is_number())
        return textOf(value);
    return fallback;
}

QStringList toStringList(const Json& value)
{
    QStringList out;
    if (!value.is_array())
        return out;
    for (const auto& v : value)
        out << textOf(v);
    return out;
}

Json fromStringList(const QStringList& list)
{
    Json arr = Json::array();
    for (const auto& s : list)
        arr.push_back(toStd(s));
    return arr;
}

} // namespace json
