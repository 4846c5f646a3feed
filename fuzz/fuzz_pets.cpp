// Arbitrary bytes as the pet's answers and socket frames: the community answer, the central part
// merged into it and a community-only reload on top, the "pet_state", "pet_petted", "pet_trick"
// and "pet_visit_asked" frames, and the settings object; the visit hosts, a visit's answer, the
// voice presence counts, the channels the pet may be called to with their permission answers, the
// member's and the server's Sparks and the feed answers into the feed sheet's choice. No reader
// may throw (but the channel and Sparks records, which refuse a field of the wrong kind or out of
// range); every view keeps its
// rules (a coat always named, a channel only for a text or voice place, the food packs never
// empty), settings read back from what they write, a summon place is a candidate the member may
// call to, and the sheet's selected pack is one of its packs that its payer covers.
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/models/channel.h"
#include "core/pets/pet_feed_rules.h"
#include "core/pets/pet_records.h"
#include "core/pets/pet_summon_rules.h"
#include "core/pets/pet_tricks.h"
#include "core/services/voice_presence_service.h"
#include "core/sparks/sparks_records.h"
#include "fuzz_support.h"

namespace {

void checkView(const PetView &view)
{
    if (view.pet && view.pet->coat.isEmpty())
        std::abort();
    const bool placed = view.place.kind == PetPlaceKind::text || view.place.kind == PetPlaceKind::voice;
    if (view.place.channelId && (!placed || view.place.channelId->isEmpty()))
        std::abort();
    if (view.packs.isEmpty())
        std::abort();
    if (view.visitorChannelId && view.visitorChannelId->isEmpty())
        std::abort();
    for (const PetVisit &v : view.visitsIn)
        if (v.petCoat.isEmpty())
            std::abort();
}

const Json *listAt(const Json &value, const char *key)
{
    const Json *list = json::member(value, key);
    return list && list->is_array() ? list : nullptr;
}

// The summon dialog's places: the channels' candidates, each with the permission answer at its
// place in "permissions" (none past the end or for a non-number).
void checkSummon(const Json &value)
{
    QList<Channel> channels;
    if (const Json *list = listAt(value, "channels"))
        for (const Json &c : *list) {
            if (!c.is_object())
                continue;
            try {
                channels.append(Channel::fromJson(c));
            } catch (const RecordParseError &) {
                // A channel record refuses a field of the wrong kind; the service's load fails.
            }
        }
    const QList<Channel> candidates = petSummonCandidates(channels);
    QList<std::optional<qint64>> answers;
    const Json *permissions = listAt(value, "permissions");
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const Json *answer = permissions && size_t(i) < permissions->size() ? &(*permissions)[size_t(i)] : nullptr;
        answers.append(answer ? pet_json::integerOrNone(answer) : std::nullopt);
    }
    const QList<Channel> places = petSummonPlaces(candidates, answers);
    if (places.size() > candidates.size())
        std::abort();
    for (const Channel &place : places)
        if (!petSummonCandidate(place))
            std::abort();
}

// The feed sheet from the pet's packs, the balance and wallet answers and a "hosting" refusal.
void checkFeed(const Json &value, const PetView &view)
{
    PetFeedInputs in;
    in.packs = view.packs;
    in.canFeedServer = view.can.feedServer;
    try {
        if (const Json *mine = json::member(value, "me"); mine && mine->is_object())
            in.mine = MySparks::fromJson(*mine).balance;
        if (const Json *wallet = json::member(value, "wallet"); wallet && wallet->is_object())
            in.wallet = ServerWallet::fromJson(*wallet);
    } catch (const RecordParseError &) {
        in.walletFailed = true;
    }
    if (const Json *refused = json::member(value, "hosting"); refused && refused->is_object())
        in.refused = PetFeedRefusal{pet_json::integerOrNone(json::member(*refused, "days_left")),
                                    pet_json::integerOrNone(json::member(*refused, "sparks"))};
    in.mineFailed = pet_json::flag(json::member(value, "mine_failed"));
    if (const auto pack = pet_json::textOrNone(json::member(value, "pack")))
        in.pack = *pack;
    if (pet_json::flag(json::member(value, "server")))
        in.payer = PetFeedPayer::server;
    if (in.wallet && petWalletReserve(*in.wallet) < 0)
        std::abort();
    const PetFeedChoice choice = petFeedChoice(in);
    if (choice.selected) {
        if (!in.packs.contains(*choice.selected) || !choice.packEnabled(in, *choice.selected))
            std::abort();
    }
    for (const PetPack &pack : in.packs)
        (void)choice.packEnabled(in, pack);
    (void)pet_json::integer(json::member(value, "food")); // a feed's answer
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> parsed = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!parsed)
        return 0;
    const Json &value = *parsed;

    const PetView community = PetView::fromJson(value);
    checkView(community);
    const PetView merged = community.withCore(value);
    checkView(merged);
    checkView(merged.withCommunity(community));
    const Json *core = json::member(value, "core");
    checkView(community.withCore(core ? std::optional<Json>(*core) : std::nullopt));

    const PetStateEvent state = PetStateEvent::fromJson(value);
    if (state.visitors)
        for (const PetVisit &v : *state.visitors)
            if (v.id.isEmpty())
                std::abort();
    if (state.visitorChannelId && state.visitorChannelId->isEmpty())
        std::abort();
    const PetPettedEvent petted = PetPettedEvent::fromJson(value);
    if (petted.by && petted.by->isEmpty())
        std::abort();
    const PetTrickEvent trick = PetTrickEvent::fromJson(value);
    (void)isPetTrick(trick.trick);
    if (const Json *visit = json::member(value, "visit"); visit && visit->is_object())
        (void)PetVisit::fromJson(*visit);

    if (const Json *hosts = listAt(value, "hosts"))
        for (const Json &host : *hosts)
            if (host.is_object())
                (void)VisitHost::fromJson(host);
    if (value.is_object() && PetVisit::fromJson(value).petCoat.isEmpty())
        std::abort();
    const VoicePresence presence = VoicePresenceService::parsePresence(value);
    for (auto it = presence.channels.cbegin(); it != presence.channels.cend(); ++it)
        if (it.value().isEmpty())
            std::abort();
    const QHash<QString, int> counts = petVoiceCounts(presence.channels);
    for (const int n : counts)
        if (n <= 0)
            std::abort();
    checkSummon(value);
    checkFeed(value, community);

    if (value.is_object()) {
        const PetSettings settings = PetSettings::fromJson(value);
        if (PetSettings::fromJson(settings.toJson(true)) != settings)
            std::abort();
    }
    return 0;
}
