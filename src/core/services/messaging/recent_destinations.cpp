#include "core/services/messaging/recent_destinations.h"

#include <algorithm>

#include "core/base/preferences.h"

QString RecentDestination::key() const
{
    return kind == Kind::dm ? QStringLiteral("d:") + id : QStringLiteral("c:") + serverId + QLatin1Char(':') + id;
}

Json RecentDestination::toJson() const
{
    Json out = Json::object();
    out["k"] = kind == Kind::dm ? "d" : "c";
    if (kind == Kind::channel)
        out["s"] = serverId;
    out["id"] = id;
    out["t"] = timeMs;
    return out;
}

std::optional<RecentDestination> RecentDestination::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json *id = json::member(value, "id");
    const Json *time = json::member(value, "t");
    const Json *kind = json::member(value, "k");
    if (!id || !id->is_string() || !time || !time->is_number_integer() || !kind || !kind->is_string())
        return std::nullopt;
    RecentDestination d;
    d.id = QString::fromStdString(id->get<std::string>());
    d.timeMs = time->is_number_unsigned() ? qint64(std::min<quint64>(time->get<quint64>(), quint64(INT64_MAX)))
                                          : time->get<qint64>();
    const std::string k = kind->get<std::string>();
    if (k == "d") {
        d.kind = Kind::dm;
        return d;
    }
    const Json *server = json::member(value, "s");
    if (k == "c" && server && server->is_string()) {
        d.kind = Kind::channel;
        d.serverId = QString::fromStdString(server->get<std::string>());
        return d;
    }
    return std::nullopt;
}

RecentDestinations::RecentDestinations(std::function<Preferences &()> preferences,
                                       std::function<std::optional<QString>()> userId)
    : m_preferences(std::move(preferences)), m_userId(std::move(userId))
{}

QList<RecentDestination> RecentDestinations::parseList(const QString &text)
{
    QList<RecentDestination> list;
    const std::optional<Json> parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_array())
        return list;
    for (const Json &entry : *parsed)
        if (auto d = RecentDestination::fromJson(entry))
            list.append(std::move(*d));
    std::stable_sort(list.begin(), list.end(),
                     [](const RecentDestination &a, const RecentDestination &b) { return a.timeMs > b.timeMs; });
    return list;
}

QList<RecentDestination> RecentDestinations::read(const QString &userId) const
{
    const std::optional<QString> stored = m_preferences().string(QString::fromLatin1(kPrefix) + userId);
    if (!stored || stored->isEmpty())
        return {};
    return parseList(*stored);
}

QList<RecentDestination> RecentDestinations::load() const
{
    const std::optional<QString> user = m_userId();
    return user ? read(*user) : QList<RecentDestination>();
}

void RecentDestinations::record(const RecentDestination &destination)
{
    const std::optional<QString> user = m_userId();
    if (!user)
        return;
    // The read, change and write happen in one step on the UI thread, so two quick sends never
    // overwrite each other.
    QList<RecentDestination> list = read(*user);
    const QString key = destination.key();
    list.removeIf([&key](const RecentDestination &d) { return d.key() == key; });
    list.prepend(destination);
    if (list.size() > kLimit)
        list.resize(kLimit);
    Json array = Json::array();
    for (const RecentDestination &d : list)
        array.push_back(d.toJson());
    (void)m_preferences().setValue(QString::fromLatin1(kPrefix) + *user, Json(json::dumpText(array)));
}

void RecentDestinations::recordChannel(const QString &serverId, const QString &channelId, qint64 nowMs)
{
    record({RecentDestination::Kind::channel, serverId, channelId, nowMs});
}

void RecentDestinations::recordConversation(const QString &conversationId, qint64 nowMs)
{
    record({RecentDestination::Kind::dm, QString(), conversationId, nowMs});
}
