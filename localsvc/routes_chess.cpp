// Finished chess games of a voice channel (POST "/voice/<channel>/chess/games/<game>/attest"):
// each account that watched a game reports it once; the channel must be a voice channel the
// member may connect to, and the report must name both players and hold only text moves.
#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {

namespace {

// A null pointer fails like a wrong type, so callers can pass null for a missing field. An empty
// array passes. The limit of 64 counts the bytes of the UTF-8 string, not its characters.
bool allTexts(const Json *list, std::size_t most)
{
    if (!list || !list->is_array() || list->size() > most)
        return false;
    for (const Json &item : *list)
        if (!item.is_string() || item.get_ref<const std::string &>().size() > 64)
            return false;
    return true;
}

} // namespace

std::optional<HttpResponse> CommunityArea::chessRoutes(Ctx &ctx, const QStringList &seg)
{
    if (seg.size() != 6 || seg[0] != QLatin1String("voice") || seg[2] != QLatin1String("chess") ||
        seg[3] != QLatin1String("games") || seg[5] != QLatin1String("attest") || !ctx.is("POST"))
        return std::nullopt;
    const QString &channelId = seg[1];
    const QString &gameId = seg[4];
    const QString myId = ctx.userId();
    MemberAccess access = core.accessOf(ctx.communityId, myId);
    // Both permission bits are demanded together, and the channel row that comes back supplies the
    // type tested next.
    const QVariantMap channel = access.require(channelId, kViewChannel | kConnect);
    if (channel.value(QStringLiteral("type")).toString() != QLatin1String("voice"))
        refuse(404, "NOT_VOICE_CHANNEL", QStringLiteral("That is not a voice channel"));
    if (gameId.isEmpty() || gameId.size() > 128)
        refuse(400, "INVALID_GAME", QStringLiteral("The game id is not valid"));
    const Json &body = ctx.body();
    // contains() has to come before the lookup, because operator[] on a const object must not be
    // given a missing key. A null pointer then stands for an absent field and fails the test
    // below.
    const Json *white = body.is_object() && body.contains("white") ? &body["white"] : nullptr;
    const Json *black = body.is_object() && body.contains("black") ? &body["black"] : nullptr;
    if (!white || !white->is_string() || !black || !black->is_string() ||
        !allTexts(body.contains("sans") ? &body["sans"] : nullptr, 1000) ||
        !allTexts(body.contains("watchersAtStart") ? &body["watchersAtStart"] : nullptr, 500) ||
        !allTexts(body.contains("watchersAtEnd") ? &body["watchersAtEnd"] : nullptr, 500))
        refuse(400, "INVALID_BODY", QStringLiteral("The game report is not valid"));
    // The key joins community, channel and game, so the same game id in another channel is counted
    // separately.
    const QString key = ctx.communityId + QLatin1Char('|') + channelId + QLatin1Char('|') + gameId;
    // The first report of a game creates its empty set here. The reference lets the insert below
    // change the stored set itself.
    QSet<QString> &reporters = m_chessAttests[key];
    if (reporters.contains(myId))
        refuse(409, "ALREADY_ATTESTED", QStringLiteral("You already reported this game"));
    reporters.insert(myId);
    // The caller is already in the set, so the first reporter reads 1 and the second 2.
    return jsonResponse(201, Json{{"game_id", s(gameId)}, {"attestations", int(reporters.size())}});
}

} // namespace localsvc
