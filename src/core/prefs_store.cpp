#include "core/prefs_store.h"

#include "core/files.h"
#include "core/log.h"
#include "platform/app_paths.h"

#include <QFileInfo>

PrefsStore& PrefsStore::instance()
{
    static PrefsStore* store = new PrefsStore;  // lives for the process
    return *store;
}

QString PrefsStore::defaultPath() { return AppPaths::supportFile(QString::fromLatin1(kFileName)); }

void PrefsStore::resetCaches()
{
    _textCache.clear();
    _revisions.clear();
    _baseRevision = ++_counter;
}

quint64 PrefsStore::revisionOf(const QString& key) const
{
    auto it = _revisions.find(json::toStd(key));
    return it == _revisions.end() ? _baseRevision : std::max(_baseRevision, it->second);
}

bool PrefsStore::open(const QString& path)
{
    resetCaches();
    _open = false;
    _path = path;
    _data = Json::object();
    _persisted = true;
    if (!QFileInfo::exists(path)) {
        _open = true;
        return true;
    }
    const auto bytes = files::readAll(path);
    if (!bytes) {
        qCWarning(lcCore) << "preference file unreadable" << path;
        return false;
    }
    const auto parsed = json::parse(*bytes);
    if (!parsed || !parsed->is_object()) {
        qCWarning(lcCore) << "preference file is not a JSON object" << path;
        return false;
    }
    _data = *parsed;
    _open = true;
    return true;
}

void PrefsStore::openInMemory(const QString& path)
{
    resetCaches();
    _path = path;
    _data = Json::object();
    _open = true;
    _persisted = false;
}

bool PrefsStore::contains(const QString& key) const { return _data.contains(json::toStd(key)); }

QStringList PrefsStore::keys() const
{
    QStringList out;
    for (auto it = _data.begin(); it != _data.end(); ++it)
        out << json::toQ(it.key());
    return out;
}

const Json& PrefsStore::value(const QString& key) const { return json::member(_data, json::toStd(key)); }

std::optional<QString> PrefsStore::getString(const QString& key) const
{
    const Json& v = value(key);
    if (!v.is_string())
        return std::nullopt;
    return json::toQ(v.get_ref<const std::string&>());
}

std::optional<qint64> PrefsStore::getInt(const QString& key) const
{
    const Json& v = value(key);
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.get<qint64>();
    return std::nullopt;
}

std::optional<double> PrefsStore::getDouble(const QString& key) const
{
    const Json& v = value(key);
    if (v.is_number())
        return v.get<double>();
    return std::nullopt;
}

std::optional<bool> PrefsStore::getBool(const QString& key) const
{
    const Json& v = value(key);
    if (v.is_boolean())
        return v.get<bool>();
    return std::nullopt;
}

std::optional<QStringList> PrefsStore::getStringList(const QString& key) const
{
    const Json& v = value(key);
    if (!v.is_array())
        return std::nullopt;
    QStringList out;
    for (const auto& e : v) {
        if (!e.is_string())
            return std::nullopt;
        out << json::toQ(e.get_ref<const std::string&>());
    }
    return out;
}

bool PrefsStore::setValue(const QString& key, const Json& v)
{
    const std::string k = json::toStd(key);
    _data[k] = v;
    _textCache.erase(k);
    _revisions[k] = ++_counter;
    const bool ok = changedNow();
    Q_EMIT changed(key);
    return ok;
}

bool PrefsStore::setString(const QString& key, const QString& v) { return setValue(key, json::toStd(v)); }
bool PrefsStore::setInt(const QString& key, qint64 v) { return setValue(key, v); }
bool PrefsStore::setDouble(const QString& key, double v) { return setValue(key, v); }
bool PrefsStore::setBool(const QString& key, bool v) { return setValue(key, v); }
bool PrefsStore::setStringList(const QString& key, const QStringList& v)
{
    return setValue(key, json::fromStringList(v));
}

bool PrefsStore::remove(const QString& key)
{
    const std::string k = json::toStd(key);
    if (!_data.contains(k))
        return _persisted || changedNow();
    _data.erase(k);
    _textCache.erase(k);
    _revisions[k] = ++_counter;
    const bool ok = changedNow();
    Q_EMIT changed(key);
    return ok;
}

bool PrefsStore::clear()
{
    _data = Json::object();
    resetCaches();
    const bool ok = changedNow();
    Q_EMIT changed(QString());
    return ok;
}

bool PrefsStore::flush() { return write(); }

bool PrefsStore::changedNow()
{
    if (_batchDepth > 0) {
        _batchDirty = true;
        return true;
    }
    return write();
}

PrefsStore::Batch::Batch(PrefsStore& store) : _store(store) { ++_store._batchDepth; }

PrefsStore::Batch::~Batch() { commit(); }

bool PrefsStore::Batch::commit()
{
    if (_done)
        return _store._persisted;
    _done = true;
    if (--_store._batchDepth > 0 || !_store._batchDirty)
        return _store._persisted;
    _store._batchDirty = false;
    return _store.write();
}

bool PrefsStore::write()
{
    if (_path.isEmpty())
        return false;
    // The same text as dumping the whole object, built from per-member pieces.
    QByteArray text;
    text.reserve(qsizetype(_textCache.size() * 16 + 2));
    text += '{';
    bool first = true;
    for (auto it = _data.begin(); it != _data.end(); ++it) {
        auto cached = _textCache.find(it.key());
        if (cached == _textCache.end()) {
            std::string piece = json::dump(Json(it.key()));
            piece += ':';
            piece += json::dump(it.value());
            cached = _textCache.emplace(it.key(), std::move(piece)).first;
        }
        if (!first)
            text += ',';
        first = false;
        text.append(cached->second.data(), qsizetype(cached->second.size()));
    }
    text += '}';
    _persisted = files::writeAtomic(_path, text);
    if (!_persisted)
        qCWarning(lcCore) << "preference file could not be written; will retry on the next change";
    return _persisted;
}
