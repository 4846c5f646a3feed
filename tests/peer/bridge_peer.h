#pragma once
// A scripted import bridge on a loopback port: it answers the bridge's routes from a small state
// (linked or not, the guild's structure, the channel pairs) that a test changes as it goes, and
// records every request through its TestPeer.
#include <QFile>
#include <QSet>
#include <QUrlQuery>

#include "core/base/json.h"
#include "test_peer.h"

namespace testpeer {

class BridgePeer
{
public:
    TestPeer peer;
    Json guild = Json::object(); // the structure reply ("pairs" is filled from `pairs`)
    bool linked = false;
    // When above 0: the link appears after this many status checks.
    int linkAfterChecks = 0;
    QString botId = QStringLiteral("bridge-bot");
    QString startUrl = QStringLiteral("https://discord.com/oauth2/authorize?client_id=1");
    QList<QPair<QString, QString>> pairs; // Discord channel id, channel id here
    QSet<QString> refusePairs;            // Discord channel ids the bridge will not pair

    // The small guild of tests/fixtures/discord/small_guild.json; an empty object when unreadable.
    static Json smallGuild()
    {
        QFile f(qEnvironmentVariable("VEBRIN_TEST_FIXTURES") + QStringLiteral("/discord/small_guild.json"));
        if (!f.open(QIODevice::ReadOnly))
            return Json::object();
        return json::parse(f.readAll()).value_or(Json::object());
    }

    bool listen()
    {
        peer.routeHandler("GET", QStringLiteral("/info"), [this](const Request &) {
            return Reply::json(200, json::dump(Json{{"linkable", true}, {"bot_id", botId}, {"permissions", 3}}));
        });
        peer.routeHandler("GET", QStringLiteral("/link/status"), [this](const Request &) {
            if (linkAfterChecks > 0 && --linkAfterChecks == 0)
                linked = true;
            Json list = Json::array();
            for (const auto &[discordId, here] : pairs)
                list.push_back(Json{{"vebrin", here}, {"discord_name", channelName(discordId)}});
            return Reply::json(200, json::dump(Json{{"linked", linked}, {"guild_name", guildName()}, {"pairs", list}}));
        });
        peer.routeHandler("POST", QStringLiteral("/link/start"), [this](const Request &) {
            if (linked)
                return Reply::json(200, json::dump(Json{{"linked", true}, {"guild_name", guildName()}}));
            return Reply::json(200, json::dump(Json{{"linked", false}, {"url", startUrl}}));
        });
        peer.routeHandler("POST", QStringLiteral("/link/remove"), [this](const Request &) {
            linked = false;
            pairs.clear();
            return Reply::json(200, "{}");
        });
        peer.routeHandler("POST", QStringLiteral("/link/pairs"), [this](const Request &r) {
            const Json body = json::parse(r.body).value_or(Json::object());
            Json made = Json::array();
            if (const Json *list = json::member(body, "pairs"); list && list->is_array()) {
                for (const Json &p : *list) {
                    if (!p.is_object())
                        continue;
                    const QString d = json::text(p.value("discord", Json())).value_or(QString());
                    const QString v = json::text(p.value("vebrin", Json())).value_or(QString());
                    if (d.isEmpty() || refusePairs.contains(d))
                        continue;
                    pairs.append({d, v});
                    made.push_back(Json{{"discord", d}, {"vebrin", v}});
                }
            }
            return Reply::json(200, json::dump(Json{{"linked", made}}));
        });
        peer.routeHandler("POST", QStringLiteral("/import/history"),
                          [](const Request &) { return Reply::json(200, R"({"started":true})"); });
        peer.routeHandler("GET", QStringLiteral("/discord/structure"), [this](const Request &) {
            Json reply = guild;
            Json list = Json::array();
            for (const auto &[discordId, here] : pairs)
                list.push_back(Json{{"discord", discordId}, {"vebrin", here}});
            reply["pairs"] = list;
            return Reply::json(200, json::dump(reply));
        });
        return peer.listen();
    }

    QString baseUrl() const { return peer.baseUrl(); }

    // The JSON body of the last request of a route (an empty object when there was none).
    Json lastBody(const QByteArray &method, const QString &path) const
    {
        const QList<Request> list = peer.requests(method, path);
        return list.isEmpty() ? Json::object() : json::parse(list.last().body).value_or(Json::object());
    }
    static QString queryValue(const Request &r, const QString &key)
    {
        return QUrlQuery(r.query).queryItemValue(key, QUrl::FullyDecoded);
    }

private:
    QString guildName() const { return json::text(guild.value("guild_name", Json(""))).value_or(QString()); }
    QString channelName(const QString &discordId) const
    {
        if (const Json *list = json::member(guild, "channels"); list && list->is_array()) {
            for (const Json &c : *list) {
                if (json::text(c.value("id", Json())).value_or(QString()) == discordId)
                    return json::text(c.value("name", Json(""))).value_or(QString());
            }
        }
        return {};
    }
};

} // namespace testpeer
