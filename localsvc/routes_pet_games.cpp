// The pet's chat games. A "rather" or "guess" trick (routes_pets.cpp) writes a pet message in the
// channel the pet talks in: a would-you-rather question or a guess-the-number game.
//
// - POST "/pet/rather" {"message_id", "option"}: one vote per member and question, a new one
//   replacing the old; 404 for a message that asks nothing here or a closed question, 429 past
//   one move per member every kMoveGapMs. Tells the community ("pet_rather" with the counts).
// - GET "/pet/rather/<message>": the counts and the caller's own vote; 404 as above.
// - POST "/pet/guess" {"number", "channel_id"}: 404 without an open game in that channel (once
//   someone was right the game is over), 400 for a number outside its range, 429 as above. Each
//   try is a "guess_try" system row of the pet; the answer is "higher", "lower" or "right".
#include <QRandomGenerator>

#include "database.h"
#include "handler_support.h"
#include "messages_area.h"
#include "pet_area.h"

namespace localsvc {

namespace {

// Runs the pet's two chat games, from the trick that opens one to the moves members make in it.
// startGame writes the opening message through postAsPet and then records the game, a question
// under its message id and a number game under its channel id. gameRoutes finds the game by that
// same key and checks its community before it takes a move. The running state lives in m_rathers
// and m_guesses; the message row keeps just the event that was shown.
constexpr qint64 kMoveGapMs = 1000;
constexpr qint64 kGuessLow = 1;
constexpr qint64 kGuessHigh = 10;
// Author id of the rows postAsPet writes. The report query matches author_id against its own copy,
// kPetWriter, so the two must stay equal or no pet message can be reported.
constexpr char16_t kPetAuthor[] = u"00000000-0000-0000-0000-000000000000";

const QList<std::pair<QString, QString>> &questions()
{
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("Nap in a sunbeam"), QStringLiteral("Chase a laser dot")},
        {QStringLiteral("Fish for dinner"), QStringLiteral("Chicken for dinner")},
        {QStringLiteral("A cardboard box"), QStringLiteral("A warm keyboard")},
    };
    return list;
}

} // namespace

// A pet placed in a text channel talks there; otherwise the community's text channel with the
// lowest position is used. An empty result means there is no such channel, and callers check for
// it before they post.
QString PetArea::talkChannel(const QString &communityId, const Pet &pet) const
{
    if (pet.placeKind == QLatin1String("text") && !pet.placeChannel.isEmpty())
        return pet.placeChannel;
    const auto first = core.db->one(QStringLiteral("SELECT id FROM channels WHERE community_id = ? AND type = 'text'"
                                                   " ORDER BY position LIMIT 1"),
                                    {communityId});
    return first ? first->value(QStringLiteral("id")).toString() : QString();
}

// Posts in two steps: postMessage creates the row, then the UPDATE fills in the pet columns. The
// row is read again after that, so the broadcast and the returned JSON are built with those
// columns set. A system row gets no persona.
Json PetArea::postAsPet(const QString &communityId, const QString &channelId, const Json &event, const QString &content,
                        bool system, const Pet &pet)
{
    const Json posted = core.community->postMessage(channelId, QString::fromUtf16(kPetAuthor), content);
    const QString id = q(posted["id"].get<std::string>());
    QVariant persona;
    if (!system) {
        // "unnamed" tells a pet without a name from one really called Kitten, as both carry the
        // same "name" here.
        const Json p{{"name", pet.name ? s(*pet.name) : std::string("Kitten")},
                     {"source", "pet"},
                     {"unnamed", !pet.name.has_value()},
                     {"avatar_url", s(QStringLiteral("pet://") + pet.coat + QStringLiteral("/front-sit"))}};
        persona = q(p.dump());
    }
    core.db->exec(QStringLiteral("UPDATE messages SET pet_event = ?, pet_persona = ?, pet_system = ? WHERE id = ?"),
                  {q(event.dump()), persona, system ? 1 : 0, id});
    // The LEFT JOIN keeps the message even when no user row has the pet's author id; the
    // dereference needs a row to be found.
    const Json message = core.community->messageJson(
        *core.db->one(QStringLiteral("SELECT m.*, u.username, u.display_name, u.avatar_url FROM messages m"
                                     " LEFT JOIN users u ON u.id = m.author_id WHERE m.id = ?"),
                      {id}));
    core.broadcastLater(communityId, MessagesArea::messageFrame("new_message", message));
    return message;
}

// Returns false, with nothing posted or stored, when the trick is not a game or the pet has no
// channel to talk in.
bool PetArea::startGame(const QString &communityId, const QString &trick, Pet &pet)
{
    const bool rather = trick == QLatin1String("rather");
    if (!rather && trick != QLatin1String("guess"))
        return false;
    const QString channelId = talkChannel(communityId, pet);
    if (channelId.isEmpty())
        return false;
    Json event{{"kind", rather ? "rather" : "guess"}, {"pet", pet.name ? s(*pet.name) : std::string()}};
    if (rather) {
        // Questions take turns in list order, on one counter for all communities: with three
        // entries, counter values 0, 1, 2, 3 pick entries 0, 1, 2, 0. The counter moves only after
        // the channel check, so a failed start skips no question.
        const auto &[a, b] = questions()[m_questionsAsked++ % questions().size()];
        event["options"] = Json::array({s(a), s(b)});
        const Json message = postAsPet(communityId, channelId, event,
                                       QStringLiteral("Would you rather: %1, or %2?").arg(a, b), false, pet);
        m_rathers.insert(q(message["id"].get<std::string>()), Rather{communityId, {}, true});
        return true;
    }
    event["range"] = Json::array({kGuessLow, kGuessHigh});
    const Json message = postAsPet(
        communityId, channelId, event,
        QStringLiteral("I am thinking of a number from %1 to %2.").arg(kGuessLow).arg(kGuessHigh), false, pet);
    // bounded leaves out its upper end, hence the + 1: bounded(1, 11) yields 1 to 10. The channel
    // is the key, so a new game there takes the place of one still running.
    m_guesses.insert(channelId, Guess{communityId, q(message["id"].get<std::string>()), kGuessLow, kGuessHigh,
                                      QRandomGenerator::global()->bounded(kGuessLow, kGuessHigh + 1)});
    return true;
}

// Each vote is used as an array index, so votes may hold only 0 or 1; gameRoutes checks that
// before it inserts. Votes 0, 1, 1 give [1, 2].
Json PetArea::ratherCounts(const Rather &question) const
{
    qint64 counts[2] = {0, 0};
    for (const int option : question.votes)
        ++counts[option];
    return Json::array({counts[0], counts[1]});
}

HttpResponse PetArea::gameRoutes(Ctx &ctx, const QStringList &seg, Pet &pet)
{
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    // One key for both games, so a vote and a guess share the same one-second gap. Moves in
    // another community count separately.
    const QString moveKey = communityId + QLatin1Char('/') + myId;
    // A question of another community is refused just like an unknown id. Returning *it relies on
    // refuse not coming back.
    const auto questionOf = [&](const QString &messageId) -> Rather & {
        const auto it = m_rathers.find(messageId);
        if (it == m_rathers.end() || it->communityId != communityId)
            refuse(404, "NOT_FOUND", QStringLiteral("No such question"));
        return *it;
    };
    if (seg[1] == QLatin1String("rather")) {
        if (seg.size() == 3 && ctx.is("GET")) {
            const Rather &question = questionOf(seg[2]);
            const auto mine = question.votes.constFind(myId);
            // "mine" is null for a caller who has not voted, because 0 is a real option.
            return jsonResponse(200, Json{{"counts", ratherCounts(question)},
                                          {"mine", mine == question.votes.cend() ? Json(nullptr) : Json(*mine)}});
        }
        if (seg.size() != 2 || !ctx.is("POST"))
            refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
        const QString messageId = *ctx.text("message_id");
        const std::optional<qint64> option = ctx.integer("option");
        if (!option || (*option != 0 && *option != 1))
            refuse(400, "INVALID_FIELD", QStringLiteral("option must be 0 or 1"), QStringLiteral("option"));
        Rather &question = questionOf(messageId);
        if (!question.open)
            refuse(404, "GAME_OVER", QStringLiteral("This question is closed"));
        // Taken after the other checks, so a refused vote does not use up the member's move.
        refuseWhileWaiting(m_gameMoves.take(moveKey, 1, kMoveGapMs, core.nowMs()), QStringLiteral("Too fast"));
        question.votes.insert(myId, int(*option));
        const Json counts = ratherCounts(question);
        core.broadcastLater(communityId,
                            Json{{"type", "pet_rather"}, {"message_id", s(messageId)}, {"counts", counts}});
        return jsonResponse(200, Json{{"counts", counts}, {"mine", *option}});
    }
    if (seg.size() != 2 || !ctx.is("POST"))
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    const std::optional<qint64> number = ctx.integer("number");
    const QString channelId = *ctx.text("channel_id");
    if (!number)
        refuse(400, "FIELD_REQUIRED", QStringLiteral("number is required"), QStringLiteral("number"));
    const auto game = m_guesses.find(channelId);
    if (game == m_guesses.end() || game->communityId != communityId)
        refuse(404, "GAME_OVER", QStringLiteral("No game in this channel"));
    if (*number < game->low || *number > game->high)
        refuse(400, "INVALID_FIELD", QStringLiteral("The number is outside the game's range"),
               QStringLiteral("number"));
    refuseWhileWaiting(m_gameMoves.take(moveKey, 1, kMoveGapMs, core.nowMs()), QStringLiteral("Too fast"));
    // The result says where the answer lies as seen from the guess: with answer 7, a 4 gives
    // "higher", a 9 "lower".
    const QString result = *number == game->answer  ? QStringLiteral("right")
                           : *number < game->answer ? QStringLiteral("higher")
                                                    : QStringLiteral("lower");
    const Json event{{"kind", "guess_try"},
                     {"actor", s(myId)},
                     {"pet", pet.name ? s(*pet.name) : std::string()},
                     {"number", *number},
                     {"result", s(result)}};
    // The iterator is dead after the erase; what follows uses only the number and the result.
    if (result == QLatin1String("right"))
        m_guesses.erase(game);
    postAsPet(communityId, channelId, event, QStringLiteral("%1: %2").arg(*number).arg(result), true, pet);
    return jsonResponse(200, Json{{"result", s(result)}});
}

// The question stays in the map, so its counts can still be read while new votes are refused. An
// unknown id is ignored.
void PetArea::closeRather(const QString &messageId)
{
    if (const auto it = m_rathers.find(messageId); it != m_rathers.end())
        it->open = false;
}

// Empty when the channel has no running game, which includes one already guessed right.
std::optional<qint64> PetArea::guessAnswer(const QString &channelId) const
{
    const auto it = m_guesses.constFind(channelId);
    return it == m_guesses.cend() ? std::nullopt : std::optional<qint64>(it->answer);
}

} // namespace localsvc
