#pragma once
// JSON for data: members keep the order written or received, numbers keep
// their kind (2.0 stays a double). Never QJsonObject for data: it sorts keys.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

using Json = nlohmann::ordered_json;

namespace json {

// Deepest nesting of arrays and objects accepted from outside input; deeper
// text is malformed (the parser and the value's copies recurse per level).
constexpr int kMaxDepth = 256;

// Parses without throwing; nullopt for broken text or nesting deeper than
// kMaxDepth. Every parse of files, replies and datagrams goes through here.
std::optional<Json> parse(std::string_view text, QString* error = nullptr);
std::optional<Json> parse(const QByteArray& text, QString* error = nullptr);
std::optional<Json> parse(const QString& text);
// Whether `text` is one well-formed JSON object within the depth limit,
// checked without building it.
bool isObjectText(std::string_view text);
// Compact text, as the server and the stored files expect.
std::string dump(const Json& value);
QByteArray dumpBytes(const Json& value);

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString toQ(const std::string& s) { return QString::fromStdString(s); }

// The member `key` of an object, or a shared null when `obj` is not an object or lacks it.
const Json& member(const Json& obj, std::string_view key);

// A value's text as the server's JSON wrote it: a string as itself, an
// integer as digits, a double in shortest form with ".0" when whole
// ("2.0"), true/false, "" for null. Arrays and objects give their JSON text.
QString textOf(const Json& value);
// The same rule for a bare double.
QString doubleText(double value);

// Tolerant readers. Numbers may arrive as text; "inf" and "nan" are rejected.
std::optional<double> toDouble(const Json& value);
std::optional<double> toDouble(const QString& text);
double doubleOr(const Json& value, double fallback = 0.0);
// An integer: whole numbers as they are, doubles truncated, numeric text
// parsed; `fallback` (0) when absent or unreadable.
std::optional<qint64> toInt(const Json& value);
qint64 intOr(const Json& value, qint64 fallback = 0);
// A flag sent as true, 1 or "true"/"1" (any case); false otherwise.
bool flagOf(const Json& value);
// Text of a string member, or of a number (textOf); `fallback` otherwise.
QString textOr(const Json& value, const QString& fallback = QString());

QStringList toStringList(const Json& value);
Json fromStringList(const QStringList& list);

}  // namespace json
