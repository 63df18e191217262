#include "core/json.h"

#include <charconv>
#include <cmath>

namespace json {

namespace {

// Forwards to `Base` and stops the parse at the first level past kMaxDepth.
template <typename Base>
struct DepthLimited : Base {
    using Base::Base;
    int depth = 0;
    bool tooDeep = false;
    std::string message;  // the parser's own words for a syntax error

    bool enter()
    {
        if (++depth > kMaxDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    }
    bool start_object(std::size_t n) { return enter() && Base::start_object(n); }
    bool start_array(std::size_t n) { return enter() && Base::start_array(n); }
    bool end_object() { --depth; return Base::end_object(); }
    bool end_array() { --depth; return Base::end_array(); }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& ex)
    {
        message = ex.what();
        return Base::parse_error(position, token, ex);
    }
};

// Builds nothing: only checks the text and notes its outer kind.
struct Checker {
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;
    bool outerObject = false;
    bool started = false;
    bool scalar() { started = true; return true; }
    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(number_integer_t) { return scalar(); }
    bool number_unsigned(number_unsigned_t) { return scalar(); }
    bool number_float(number_float_t, const string_t&) { return scalar(); }
    bool string(string_t&) { return scalar(); }
    bool binary(binary_t&) { return scalar(); }
    bool start_object(std::size_t)
    {
        if (!started)
            outerObject = true;
        started = true;
        return true;
    }
    bool key(string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { started = true; return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

using DomParser = DepthLimited<nlohmann::detail::json_sax_dom_parser<Json>>;

} // namespace

std::optional<Json> parse(std::string_view text, QString* error)
{
    Json value;
    DomParser sax(value, /*allow_exceptions=*/false);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, Json::input_format_t::json, /*strict=*/true);
    if (!ok || sax.is_errored() || value.is_discarded()) {
        if (error)
            *error = sax.tooDeep           ? QStringLiteral("The JSON text is nested too deeply")
                     : sax.message.empty() ? QStringLiteral("The text is not valid JSON")
                                           : QString::fromStdString(sax.message);
        return std::nullopt;
    }
    return value;
}

std::optional<Json> parse(const QByteArray& text, QString* error)
{
    return parse(std::string_view(text.constData(), size_t(text.size())), error);
}

bool isObjectText(std::string_view text)
{
    DepthLimited<Checker> sax;
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, Json::input_format_t::json, /*strict=*/true);
    return ok && !sax.tooDeep && sax.outerObject;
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
