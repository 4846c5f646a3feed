// The egg hunt's rounds of a voice channel (under "/voice/<channel>/kesso-trail"): a round is
// started for the players sitting in the channel, its roles seeded by the service (one fox who
// knows the bomb egg, one guide who knows the safe egg, seekers who know neither); one grab ends
// it. Refusals carry lower-case codes as their error text, as the game's server does.
#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {

namespace {

constexpr int kEggs = 9;

[[noreturn]] void refuseKesso(int status, const char *word)
{
    refuse(status, word, QString::fromLatin1(word));
}

QString roundText(const Json &v, const char *key)
{
    return v.contains(key) && v[key].is_string() ? QString::fromStdString(v[key].get<std::string>()) : QString();
}

} // namespace

std::optional<HttpResponse> CommunityArea::kessoTrailRoutes(Ctx &ctx, const QStringList &seg)
{
    if (seg.size() < 3 || seg[0] != QLatin1String("voice") || seg[2] != QLatin1String("kesso-trail"))
        return std::nullopt;
    const QString &channelId = seg[1];
    const QString myId = ctx.userId();
    MemberAccess access = core.accessOf(ctx.communityId, myId);
    const QVariantMap channel = access.require(channelId, kViewChannel | kConnect);
    if (channel.value(QStringLiteral("type")).toString() != QLatin1String("voice"))
        refuseKesso(404, "not_voice_channel");
    const auto present = [&](const QString &userId) { return voiceChannelOf(ctx.communityId, userId) == channelId; };
    if (!present(myId))
        refuseKesso(403, "not_in_voice");
    const QString base = ctx.communityId + QLatin1Char('|') + channelId + QLatin1Char('|');

    if (seg.size() == 4 && seg[3] == QLatin1String("rounds") && ctx.is("POST")) {
        const Json &body = ctx.body();
        if (!body.is_object() || !body.contains("players") || !body["players"].is_array() ||
            body["players"].size() > 64)
            refuseKesso(400, "bad_players");
        QStringList players;
        for (const Json &p : body["players"]) {
            if (!p.is_string())
                refuseKesso(400, "bad_players");
            const QString id = QString::fromStdString(p.get<std::string>());
            if (present(id) && !players.contains(id))
                players << id;
        }
        if (!players.contains(myId))
            players.prepend(myId);
        if (players.size() < 2)
            refuseKesso(409, "not_enough_players");
        // Seeded from the round's number, so a run of the service plays the same rounds.
        const int n = ++m_kessoRoundCount;
        const QString id = QStringLiteral("r%1").arg(n);
        const int fox = n % int(players.size());
        const int guide = (fox + 1) % int(players.size());
        const int bomb = (n * 7 + 3) % kEggs;
        const int safe = (bomb + 1 + n % (kEggs - 1)) % kEggs;
        Json roles = Json::object();
        for (int i = 0; i < players.size(); ++i)
            roles[players[i].toStdString()] = i == fox ? "fox" : i == guide ? "guide" : "seeker";
        Json ids = Json::array();
        for (const QString &p : players)
            ids.push_back(p.toStdString());
        m_kessoRounds[base + id] = Json{{"id", id.toStdString()},
                                        {"players", ids},
                                        {"roles", roles},
                                        {"bomb", bomb},
                                        {"safe", safe},
                                        {"eggs", kEggs},
                                        {"fox", players[fox].toStdString()},
                                        {"over", false}};
        return jsonResponse(201, Json{{"id", id.toStdString()}, {"players", ids}, {"eggs", kEggs}});
    }

    if (seg.size() == 4 && seg[3] == QLatin1String("next") && ctx.is("GET")) {
        // The first of the players present who was not the last fox.
        const QStringList asked = ctx.param("players").split(QLatin1Char(','), Qt::SkipEmptyParts);
        QString lastFox;
        for (auto it = m_kessoRounds.cbegin(); it != m_kessoRounds.cend(); ++it)
            if (it.key().startsWith(base))
                lastFox = roundText(*it, "fox");
        Json next = nullptr;
        for (const QString &p : asked)
            if (present(p) && p != lastFox) {
                next = p.toStdString();
                break;
            }
        return jsonResponse(200, Json{{"next", next}});
    }

    if (seg.size() != 6 || seg[3] != QLatin1String("rounds"))
        return std::nullopt;
    const auto found = m_kessoRounds.find(base + seg[4]);
    if (found == m_kessoRounds.end())
        refuseKesso(404, "no_round");
    Json &round = *found;
    const Json &roles = round["roles"];
    if (!roles.contains(myId.toStdString()))
        refuseKesso(403, "not_in_round");
    const QString role = roundText(roles, myId.toUtf8().constData());
    const QString &action = seg[5];

    if (action == QLatin1String("me") && ctx.is("GET")) {
        // Everything the round holds: the program shows each role only its own secret.
        return jsonResponse(200, Json{{"id", round["id"]},
                                      {"players", round["players"]},
                                      {"eggs", kEggs},
                                      {"role", role.toStdString()},
                                      {"bomb", round["bomb"]},
                                      {"safe", round["safe"]},
                                      {"over", round["over"]}});
    }
    if (action == QLatin1String("grab") && ctx.is("POST")) {
        if (round["over"].get<bool>())
            refuseKesso(409, "round_over");
        if (role == QLatin1String("fox"))
            refuseKesso(403, "fox_cannot_grab");
        const Json &body = ctx.body();
        if (!body.is_object() || !body.contains("egg") || !body["egg"].is_number_integer())
            refuseKesso(400, "bad_egg");
        const qint64 egg = body["egg"].get<qint64>();
        if (egg < 0 || egg >= kEggs)
            refuseKesso(400, "bad_egg");
        const bool boom = egg == round["bomb"].get<int>();
        round["over"] = true;
        round["grabbed"] = egg;
        round["result"] = boom ? "fox" : "seekers";
        round["reason"] = boom ? "bomb" : egg == round["safe"].get<int>() ? "safe" : "egg";
        round["egg_dropped"] = !boom;
    } else if (!(action == QLatin1String("result") && ctx.is("GET"))) {
        return std::nullopt;
    } else if (!round["over"].get<bool>()) {
        refuseKesso(409, "not_over");
    }
    return jsonResponse(200, Json{{"result", round["result"]},
                                  {"reason", round["reason"]},
                                  {"fox", round["fox"]},
                                  {"bomb", round["bomb"]},
                                  {"grabbed", round["grabbed"]},
                                  {"egg_dropped", round["egg_dropped"]}});
}

} // namespace localsvc
