// The kitten of a community. A community has none until the operator gives it an egg; the egg
// hatches into a kitten (operator switch) that members pet and ask for tricks. Every route is for
// members only (the router refuses others); the central copy of the pet answers members only too.
//
// - GET "/pet": 404 without egg or kitten. A "tz" query sets the zone of the sleep hours once,
//   while it is still "UTC", and only from a holder of the pet-manage bit or an administrator.
// - POST "/pet/pet": the caller's hearts grow by one up to kMaxHearts; petting a sleeping kitten
//   wakes it. Tells the community ("pet_petted" with "by" and the caller's hearts).
// - POST "/pet/trick" {"trick"}: 400 for an unknown trick, 409 "asleep" / "away", 429 past one
//   trick per member every kTrickGapMs. A trick that talks spends one food while the member has
//   answers left today; past them it gives the "limit" card, and without food it is refused as
//   "hungry" (the frame carries the reason).
// - PUT "/pet/coat" {"coat"}: pet managers and administrators; one of the five coats.
// - PUT "/pet/settings", "/pet/personality": routes_pet_settings.cpp.
// - The games (routes_pet_games.cpp): a "rather" or "guess" trick writes its pet message.
#include <QDateTime>
#include <QTimeZone>

#include "database.h"
#include "handler_support.h"
#include "permissions.h"
#include "pet_area.h"

namespace localsvc {

namespace {

// Petting stops adding at this cap. The bond points in the GET answer are ten per heart, so they
// end at 50.
constexpr qint64 kMaxHearts = 5;
constexpr qint64 kTrickGapMs = 2000;

// Built on the first call and handed out by reference afterwards. The coat route and hatchPet both
// check against this one list, so a new coat added here is accepted by both.
const QStringList &coats()
{
    static const QStringList list = {QStringLiteral("ginger"), QStringLiteral("cream"), QStringLiteral("snow"),
                                     QStringLiteral("grey"), QStringLiteral("void")};
    return list;
}

// These cost neither food nor a daily answer, and isFreeTrick reads the same list. A name must not
// also stand among the talking tricks: the trick route looks there first and would charge for it.
const QStringList &freeTricks()
{
    static const QStringList list = {QStringLiteral("flip"), QStringLiteral("spin"),     QStringLiteral("chase"),
                                     QStringLiteral("dead"), QStringLiteral("nap"),      QStringLiteral("dance"),
                                     QStringLiteral("five"), QStringLiteral("fetch"),    QStringLiteral("purr"),
                                     QStringLiteral("yawn"), QStringLiteral("drumroll"), QStringLiteral("howl"),
                                     QStringLiteral("cheer")};
    return list;
}

const QStringList &talkingTricks()
{
    static const QStringList list = {QStringLiteral("joke"), QStringLiteral("fortune"), QStringLiteral("roast"),
                                     QStringLiteral("poem"), QStringLiteral("rather"),  QStringLiteral("guess")};
    return list;
}

// UTC with milliseconds, whatever zone the pet itself has: 0 becomes "1970-01-01T00:00:00.000Z".
QString isoOf(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

bool PetArea::isFreeTrick(const QString &trick)
{
    return freeTricks().contains(trick);
}

// Hands back the stored pet itself, so what a route changes through the reference stays changed.
// Without an entry refuse() ends the request, and the end iterator is never read.
PetArea::Pet &PetArea::petOf(const QString &communityId)
{
    auto it = m_pets.find(communityId);
    if (it == m_pets.end())
        refuse(404, "NO_PET", QStringLiteral("This server has no pet"));
    return *it;
}

// Either bit is enough, so an administrator passes without holding the pet bit.
bool PetArea::managesPets(const QString &communityId, const QString &userId)
{
    return (core.memberPermissions(communityId, userId) & (kManagePets | kAdministrator)) != 0;
}

// Null until the egg hatches. eggJson is null from then on, so a stored pet fills exactly one of
// the two fields and a reader can tell the stage from which one is set.
Json PetArea::petJson(const QString &communityId, const Pet &pet) const
{
    if (!pet.hatched)
        return Json(nullptr);
    return Json{{"server_id", s(communityId)},
                {"coat", s(pet.coat)},
                {"name", pet.name ? Json(s(*pet.name)) : Json(nullptr)},
                {"personality", s(pet.personality)},
                {"food", pet.food},
                {"talk_enabled", true},
                {"hatched_at", s(isoOf(pet.hatchedAtMs))}};
}

Json PetArea::eggJson(const QString &communityId, const Pet &pet) const
{
    if (pet.hatched)
        return Json(nullptr);
    return Json{{"server_id", s(communityId)},
                {"lively_days", pet.eggDays},
                {"found_by", Json::array()},
                {"found_at", s(isoOf(pet.foundAtMs))}};
}

// The whole public state in one frame, sent after changes to coat, food, place or sleep. The coat
// stays an empty string while the pet is an egg, and the name key is left out, not null, when
// there is no name.
Json PetArea::stateFrame(const Pet &pet) const
{
    Json frame{{"type", "pet_state"},
               {"place", {{"kind", s(pet.placeKind)}, {"channel_id", s(pet.placeChannel)}}},
               {"asleep", pet.asleep},
               {"food", pet.food},
               {"coat", pet.hatched ? s(pet.coat) : std::string()},
               {"visiting", false}};
    if (pet.name)
        frame["name"] = s(*pet.name);
    return frame;
}

// The order of the branches matters: reports come before petOf, which would answer 404 once the
// pet is gone, and the game paths come before the two-segment check, which would refuse longer
// ones. Whatever is left at the end must be a POST to a hatched pet.
HttpResponse PetArea::petRoutes(Ctx &ctx, const QStringList &seg)
{
    // Reports outlive the pet: they are about messages it wrote.
    if (seg.size() >= 2 && seg[1] == QLatin1String("reports"))
        return reportRoutes(ctx, seg);
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    Pet &pet = petOf(communityId);
    if (seg.size() == 1 && ctx.is("GET")) {
        // An unknown zone id or a caller without the right is passed over in silence, and the GET
        // still answers in full with the old zone.
        const QString tz = ctx.param("tz").trimmed();
        if (!tz.isEmpty() && pet.tz == QLatin1String("UTC") && managesPets(communityId, myId) &&
            QTimeZone::isTimeZoneIdAvailable(tz.toUtf8()))
            pet.tz = tz;
        const bool manage = managesPets(communityId, myId);
        const qint64 bits = core.memberPermissions(communityId, myId);
        // Hearts are read with value(), which gives 0 for a member who never petted and adds no
        // entry. Three hearts show as 30 points.
        Json answer{{"remote",
                     {{"pet", petJson(communityId, pet)},
                      {"egg", eggJson(communityId, pet)},
                      {"visits_out", visitsJson(communityId, true)},
                      {"visits_in", visitsJson(communityId, false)}}},
                    {"place", {{"kind", s(pet.placeKind)}, {"channel_id", s(pet.placeChannel)}}},
                    {"asleep", pet.asleep},
                    {"settings", settingsJson(pet)},
                    {"my_bond", {{"hearts", pet.hearts.value(myId)}, {"points", pet.hearts.value(myId) * 10}}},
                    {"can",
                     {{"manage", manage},
                      {"feed_server", (bits & (kFeedPetsFromWallet | kAdministrator)) != 0},
                      {"summon", (bits & (kSummonPets | kAdministrator)) != 0}}}};
        // The key is present only while visitorsFrame names a channel; otherwise it is left out.
        if (const Json frame = visitorsFrame(communityId); !frame["visitor_channel_id"].is_null())
            answer["visitor_channel_id"] = frame["visitor_channel_id"];
        if (!pet.hatched)
            answer["egg_today"] = Json{{"active", 0}, {"faces", Json::array()}, {"paused", false}};
        return jsonResponse(200, answer);
    }
    if (seg.size() >= 2 && (seg[1] == QLatin1String("rather") || seg[1] == QLatin1String("guess")))
        return gameRoutes(ctx, seg, pet);
    if (seg.size() != 2)
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    const QString what = seg[1];
    if ((what == QLatin1String("settings") || what == QLatin1String("personality")) && ctx.is("PUT"))
        return settingsRoutes(ctx, what, pet);
    if (what == QLatin1String("coat") && ctx.is("PUT")) {
        // Checked in the order right, coat name, hatched: an unknown coat gets 400 even while the
        // pet is still an egg.
        if (!managesPets(communityId, myId))
            refuse(403, "MISSING_PERMISSION", QStringLiteral("That needs the Manage pets permission"));
        const QString coat = *ctx.text("coat");
        if (!coats().contains(coat))
            refuse(400, "INVALID_FIELD", QStringLiteral("Unknown coat"), QStringLiteral("coat"));
        if (!pet.hatched)
            refuse(404, "NO_PET", QStringLiteral("The egg has not hatched"));
        pet.coat = coat;
        core.broadcastLater(communityId, stateFrame(pet));
        return jsonResponse(200, Json{{"coat", s(coat)}});
    }
    if (!ctx.is("POST"))
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    if (!pet.hatched)
        refuse(404, "NO_PET", QStringLiteral("The egg has not hatched"));
    if (what == QLatin1String("pet")) {
        // A first petting goes from 0 to 1, the fourth to fifth from 4 to 5, and later ones stay
        // at 5 but are still announced.
        const qint64 hearts = std::min(kMaxHearts, pet.hearts.value(myId) + 1);
        pet.hearts.insert(myId, hearts);
        // Reads the old value and clears it in one step, so only the petting that really ended the
        // sleep reports "woke" and sends the extra state frame.
        const bool woke = std::exchange(pet.asleep, false);
        core.broadcastLater(communityId, Json{{"type", "pet_petted"}, {"by", s(myId)}, {"bond_hearts_for_by", hearts}});
        if (woke)
            core.broadcastLater(communityId, stateFrame(pet));
        return jsonResponse(200, Json{{"hearts", hearts}, {"woke", woke}});
    }
    if (what != QLatin1String("trick"))
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    const QString trick = *ctx.text("trick");
    // Kept for later, because it also decides whether the trick is charged below.
    const bool talks = talkingTricks().contains(trick);
    if (!talks && !freeTricks().contains(trick))
        refuse(400, "INVALID_FIELD", QStringLiteral("Unknown trick"), QStringLiteral("trick"));
    if (pet.asleep)
        refuse(409, "asleep", QStringLiteral("The pet is asleep"));
    if (pet.placeKind == QLatin1String("away"))
        refuse(409, "away", QStringLiteral("The pet is away"));
    // The limiter comes after the checks for unknown trick, sleep and absence, so those refusals
    // do not use up the member's turn. A trick that ends as "limit" or "hungry" does use it. The
    // key joins community and member, so members do not hold each other up.
    const qint64 now = core.nowMs();
    refuseWhileWaiting(m_tricks.take(communityId + QLatin1Char('/') + myId, 1, kTrickGapMs, now),
                       QStringLiteral("One trick at a time"));
    Json frame{{"type", "pet_trick"}, {"trick", s(trick)}, {"by", s(myId)}};
    QString card;
    if (talks) {
        // The day is the UTC day of the same clock reading the limiter used. It is part of the
        // counter's key, so a new day starts from a fresh zero without any reset.
        const QString day = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).date().toString(Qt::ISODate);
        qint64 &given = pet.answers[myId + QLatin1Char('/') + day];
        // The daily limit is tested before the food, so a member past it sees "limit" even when
        // the bowl is empty. With answersPerDay at 3, counts 0, 1 and 2 pass and the fourth
        // request is stopped.
        if (given >= pet.answersPerDay) {
            card = QStringLiteral("limit");
            frame["reason"] = "limit";
        } else if (pet.food <= 0) {
            frame["reason"] = "hungry";
        } else {
            // Counter and food change before the state frame is built, so the frame carries the
            // food that is left.
            ++given;
            --pet.food;
            core.broadcastLater(communityId, stateFrame(pet));
            startGame(communityId, trick, pet);
        }
    }
    // Goes out for refused talking tricks too, then with "reason" set. The caller also gets 200 in
    // that case and must look at "reason", not at the status.
    core.broadcastLater(communityId, frame);
    Json answer{{"trick", s(trick)}, {"food", pet.food}};
    if (!card.isEmpty())
        answer["card"] = s(card);
    if (frame.contains("reason"))
        answer["reason"] = frame["reason"];
    return jsonResponse(200, answer);
}

// Does its own membership check, first 404 for an unknown community and then 403. Unlike petOf, a
// community without a pet is a normal 200 with null fields here.
HttpResponse PetArea::centralPet(Ctx &ctx, const QString &communityId)
{
    if (!core.db->one(QStringLiteral("SELECT id FROM communities WHERE id = ?"), {communityId}))
        refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
    if (!core.community->isMember(communityId, ctx.userId()))
        refuse(403, "NOT_A_MEMBER", QStringLiteral("Not a member of this server"));
    // A const lookup, so asking about a community never creates a pet for it.
    const auto it = m_pets.constFind(communityId);
    if (it == m_pets.cend())
        return jsonResponse(200,
                            Json{{"pet", nullptr}, {"egg", nullptr}, {"tally", Json::array()}, {"my_vote", nullptr}});
    const auto mine = it->nameVotes.constFind(ctx.userId());
    return jsonResponse(200, Json{{"pet", petJson(communityId, *it)},
                                  {"egg", eggJson(communityId, *it)},
                                  {"tally", tallyJson(*it)},
                                  {"my_vote", mine == it->nameVotes.cend() ? Json(nullptr) : Json(s(*mine))},
                                  {"packs",
                                   {{{"id", "snack"}, {"sparks", 5}, {"answers", 50}},
                                    {{"id", "meal"}, {"sparks", 10}, {"answers", 100}},
                                    {{"id", "feast"}, {"sparks", 25}, {"answers", 250}}}}});
}

// Does nothing when the community already has an egg or a kitten, so a repeated call cannot reset
// a living pet.
void PetArea::givePetEgg(const QString &communityId)
{
    if (m_pets.contains(communityId))
        return;
    // The lookup creates the entry with its default values, which is why the contains() test has
    // to come first.
    Pet &pet = m_pets[communityId];
    pet.foundAtMs = core.nowMs();
    // The news of a given egg (nobody found it), where the pet will talk.
    if (const QString channelId = talkChannel(communityId, pet); !channelId.isEmpty())
        postAsPet(communityId, channelId, Json{{"kind", "egg_found"}, {"players", Json::array()}},
                  QStringLiteral("This server got an egg."), true, pet);
    // Sent even when there was no channel to post the news in.
    core.broadcast(communityId, stateFrame(pet));
}

// Only an egg takes the value; negative days become 0. No frame is sent, so clients see the change
// at their next GET.
void PetArea::setEggDays(const QString &communityId, qint64 days)
{
    auto it = m_pets.find(communityId);
    if (it == m_pets.end() || it->hatched)
        return;
    it->eggDays = std::max<qint64>(0, days);
}

// False when there is no egg, when it has already hatched or when the coat is unknown; nothing is
// changed then.
bool PetArea::hatchPet(const QString &communityId, const QString &coat)
{
    auto it = m_pets.find(communityId);
    if (it == m_pets.end() || it->hatched || !coats().contains(coat))
        return false;
    // The fields are set before the message and the frame, since stateFrame shows the coat only
    // for a hatched pet.
    it->hatched = true;
    it->coat = coat;
    it->hatchedAtMs = core.nowMs();
    if (const QString channelId = talkChannel(communityId, *it); !channelId.isEmpty())
        postAsPet(communityId, channelId, Json{{"kind", "hatched"}, {"coat", s(coat)}},
                  QStringLiteral("The egg hatched. This server has a kitten!"), true, *it);
    core.broadcast(communityId, stateFrame(*it));
    return true;
}

void PetArea::setPetFood(const QString &communityId, qint64 food)
{
    auto it = m_pets.find(communityId);
    if (it == m_pets.end())
        return;
    // Sets the amount, it does not add to it. A value of -4 is stored as 0, and the next talking
    // trick is then "hungry".
    it->food = std::max<qint64>(0, food);
    core.broadcast(communityId, stateFrame(*it));
}

void PetArea::setPetPlace(const QString &communityId, const QString &kind, const QString &channelId)
{
    auto it = m_pets.find(communityId);
    if (it == m_pets.end())
        return;
    // Only "text" and "voice" keep their channel id. "away" stays as it is and blocks tricks, and
    // every other word is stored as "hidden"; both of these clear the channel, so no old id stays
    // behind.
    const bool inChannel = kind == QLatin1String("text") || kind == QLatin1String("voice");
    it->placeKind = inChannel || kind == QLatin1String("away") ? kind : QStringLiteral("hidden");
    it->placeChannel = inChannel ? channelId : QString();
    core.broadcast(communityId, stateFrame(*it));
}

} // namespace localsvc
