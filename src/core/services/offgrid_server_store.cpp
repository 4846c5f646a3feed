#include "core/services/offgrid_server_store.h"

#include <QUrl>

#include <algorithm>

#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/models/server.h"

namespace {
// A text field: absent or null gives `fallback`; another JSON type makes the entry unreadable.
bool readText(const Json &object, const char *key, QString &out)
{
    const Json *v = json::member(object, key);
    if (!v || v->is_null())
        return true;
    if (!v->is_string())
        return false;
    out = *json::text(*v);
    return true;
}

bool readOptionalText(const Json &object, const char *key, std::optional<QString> &out)
{
    const Json *v = json::member(object, key);
    if (!v || v->is_null())
        return true;
    if (!v->is_string())
        return false;
    out = *json::text(*v);
    return true;
}

QString hostOr(const QString &url, const QString &fallback)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty() ? parsed.host() : fallback;
}
} // namespace

// ---- OffgridBookmark ----------------------------------------------------------------------------

std::optional<OffgridBookmark> OffgridBookmark::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    OffgridBookmark b;
    if (!readText(object, "url", b.url) || !readText(object, "server_id", b.serverId) ||
        !readText(object, "name", b.name) || !readText(object, "owner_id", b.ownerId) ||
        !readOptionalText(object, "icon_url", b.iconUrl) || !readText(object, "user_id", b.userId) ||
        !readOptionalText(object, "username", b.username) ||
        !readOptionalText(object, "last_channel_id", b.lastChannelId))
        return std::nullopt;
    if (const Json *p = json::member(object, "position"); p && !p->is_null()) {
        if (!p->is_number_integer())
            return std::nullopt;
        b.position = p->is_number_unsigned() ? qint64(std::min<quint64>(p->get<quint64>(), quint64(INT64_MAX)))
                                             : p->get<qint64>();
    }
    return b;
}

Json OffgridBookmark::toJson() const
{
    return Json{{"url", url},
                {"server_id", serverId},
                {"name", name},
                {"owner_id", ownerId},
                {"icon_url", rules::nullable(iconUrl)},
                {"user_id", userId},
                {"username", rules::nullable(username)},
                {"position", position},
                {"last_channel_id", rules::nullable(lastChannelId)}};
}

OffgridBookmark OffgridBookmark::copyWith(const Changes &c) const
{
    OffgridBookmark b = *this;
    b.serverId = rules::keepOr(c.serverId, serverId);
    b.name = rules::keepOr(c.name, name);
    b.ownerId = rules::keepOr(c.ownerId, ownerId);
    b.iconUrl = c.iconUrl.applyTo(iconUrl);
    b.userId = rules::keepOr(c.userId, userId);
    b.username = c.username.applyTo(username);
    b.position = rules::keepOr(c.position, position);
    b.lastChannelId = c.lastChannelId.applyTo(lastChannelId);
    return b;
}

Server OffgridBookmark::toServer() const
{
    return Server::fromJson(Json{{"id", serverId},
                                 {"owner_id", ownerId},
                                 {"name", name.isEmpty() ? hostOr(url, url) : name},
                                 {"slug", ""},
                                 {"icon_url", rules::nullable(iconUrl)},
                                 {"api_url", url},
                                 {"is_public", true},
                                 {"public_listing_banned", false},
                                 {"tags", Json::array()},
                                 {"member_count", 0},
                                 {"online", true},
                                 {"is_official", false},
                                 {"search_indexing", true},
                                 {"banner_position", 0.5},
                                 {"position", position},
                                 {"last_channel_id", rules::nullable(lastChannelId)}});
}

QString OffgridBookmark::displayHost() const
{
    return name.isEmpty() ? hostOr(url, url) : name;
}

// ---- OffgridServerStore -------------------------------------------------------------------------

OffgridServerStore::OffgridServerStore(std::shared_ptr<Preferences> preferences)
    : m_store(std::move(preferences)), m_prefs(*m_store)
{}

QString OffgridServerStore::normalizeUrl(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    if (!t.startsWith(QLatin1String("http://")) && !t.startsWith(QLatin1String("https://")))
        t.prepend(QLatin1String("https://"));
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    // IPv6 literals keep their brackets, so the address stays a usable base URL.
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString out = scheme + QStringLiteral("://") + host;
    const int port = url.port();
    const int standard = scheme == QLatin1String("https") ? 443 : 80;
    if (port >= 0 && port != standard)
        out += QLatin1Char(':') + QString::number(port);
    return out;
}

OffgridServerStore::Decoded OffgridServerStore::decode(const Json &stored)
{
    Decoded out;
    std::optional<Json> parsed;
    if (stored.is_string()) {
        const QString text = *json::text(stored);
        if (text.isEmpty())
            return out;
        parsed = json::parse(text.toUtf8());
    } else if (stored.is_array()) {
        parsed = stored;
    } else if (stored.is_null()) {
        return out;
    }
    if (!parsed || !parsed->is_array()) {
        out.complete = false;
        return out;
    }
    for (const Json &entry : *parsed) {
        const auto bookmark = OffgridBookmark::fromJson(entry);
        if (!bookmark) {
            out.complete = false;
            continue;
        }
        if (!bookmark->url.isEmpty())
            out.bookmarks.append(*bookmark);
    }
    std::stable_sort(out.bookmarks.begin(), out.bookmarks.end(),
                     [](const OffgridBookmark &a, const OffgridBookmark &b) { return a.position < b.position; });
    return out;
}

const QList<OffgridBookmark> &OffgridServerStore::cached()
{
    if (m_cache)
        return *m_cache;
    const auto stored = m_prefs.value(QLatin1String(kListKey));
    Decoded decoded = stored ? decode(*stored) : Decoded{};
    if (!decoded.complete) {
        m_unreadable = *stored;
        qCWarning(lcPrefs).noquote()
            << QStringLiteral("[prefs] saved servers partly unreadable; kept %1").arg(decoded.bookmarks.size());
    }
    m_cache = std::move(decoded.bookmarks);
    return *m_cache;
}

void OffgridServerStore::persist(QList<OffgridBookmark> list)
{
    Json array = Json::array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        list[i].position = i;
        array.push_back(list[i].toJson());
    }
    m_cache = std::move(list);
    if (m_unreadable) {
        // What could not be read is kept aside before it is replaced.
        if (m_prefs.setValue(QLatin1String(kBackupKey), *m_unreadable))
            m_unreadable.reset();
    }
    if (!m_prefs.setValue(QLatin1String(kListKey), json::dumpText(array)))
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] saved servers kept for this run only");
}

QList<OffgridBookmark> OffgridServerStore::listNow()
{
    return cached();
}

std::optional<OffgridBookmark> OffgridServerStore::byUrlNow(const QString &url)
{
    const QString address = normalizeUrl(url);
    if (address.isEmpty())
        return std::nullopt;
    for (const OffgridBookmark &b : cached())
        if (b.url == address)
            return b;
    return std::nullopt;
}

void OffgridServerStore::upsertNow(const OffgridBookmark &bookmark)
{
    const QString address = normalizeUrl(bookmark.url);
    if (address.isEmpty())
        return;
    QList<OffgridBookmark> list = cached();
    const auto it = std::find_if(list.begin(), list.end(), [&](const OffgridBookmark &b) { return b.url == address; });
    if (it == list.end()) {
        OffgridBookmark added = bookmark;
        added.url = address;
        added.position = list.size();
        list.append(added);
    } else {
        const auto text = [](const QString &given, const QString &old) { return given.isEmpty() ? old : given; };
        it->serverId = text(bookmark.serverId, it->serverId);
        it->name = text(bookmark.name, it->name);
        it->ownerId = text(bookmark.ownerId, it->ownerId);
        it->userId = text(bookmark.userId, it->userId);
        if (bookmark.iconUrl)
            it->iconUrl = bookmark.iconUrl;
        if (bookmark.username)
            it->username = bookmark.username;
        if (bookmark.lastChannelId)
            it->lastChannelId = bookmark.lastChannelId;
    }
    persist(std::move(list));
}

void OffgridServerStore::removeNow(const QString &url)
{
    const QString address = normalizeUrl(url);
    QList<OffgridBookmark> list = cached();
    list.removeIf([&](const OffgridBookmark &b) { return b.url == address; });
    persist(std::move(list));
    if (lastSelectedUrlNow() == address)
        (void)m_prefs.remove(QLatin1String(kLastSelectedKey));
}

void OffgridServerStore::clearAccountStateNow(const QString &url)
{
    const QString address = normalizeUrl(url);
    if (address.isEmpty())
        return;
    QList<OffgridBookmark> list = cached();
    const auto it = std::find_if(list.begin(), list.end(), [&](const OffgridBookmark &b) { return b.url == address; });
    if (it == list.end())
        return;
    *it = it->copyWith({.userId = QString(), .username = std::nullopt, .lastChannelId = std::nullopt});
    persist(std::move(list));
}

std::optional<QString> OffgridServerStore::lastSelectedUrlNow()
{
    if (const auto last = m_prefs.string(QLatin1String(kLastSelectedKey)); last && !last->isEmpty())
        return last;
    const auto &list = cached();
    if (!list.isEmpty())
        return list.first().url;
    return std::nullopt;
}

void OffgridServerStore::setLastSelectedNow(const QString &url)
{
    (void)m_prefs.setValue(QLatin1String(kLastSelectedKey), normalizeUrl(url));
}

QList<Server> OffgridServerStore::serversNow()
{
    QList<Server> out;
    for (const OffgridBookmark &b : cached())
        out.append(b.toServer());
    return out;
}

std::optional<OffgridBookmark> OffgridServerStore::byServerIdNow(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    for (const OffgridBookmark &b : cached())
        if (b.serverId == id)
            return b;
    return std::nullopt;
}
