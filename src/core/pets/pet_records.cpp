/*
 * Turns JSON answers and event frames into pet records, writes places and settings back, and
 * merges views. The fromJson readers look up members by key and pass a pointer, which may be null,
 * to the pet_json helpers, which settle the fallback. PetView::fromJson() builds a view from one
 * answer, withCore() lays the central answer over it, and withCommunity() later takes a fresh
 * community answer while keeping what the central one supplied. Both merges return a new view and
 * leave their source unchanged.
 */
#include "core/pets/pet_records.h"

#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/models/record_rules.h"

namespace pet_json {

bool flag(const Json *value)
{
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<qint64> integerOrNone(const Json *value)
{
    if (!value)
        return std::nullopt;
    return rules::numberValue(*value);
}

qint64 integer(const Json *value)
{
    return integerOrNone(value).value_or(0);
}

std::optional<QString> textOrNone(const Json *value)
{
    if (!value)
        return std::nullopt;
    return json::text(*value);
}

QString textOrEmpty(const Json *value)
{
    return textOrNone(value).value_or(QString());
}

std::optional<QString> nonEmpty(const Json *value)
{
    auto text = textOrNone(value);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> nonBlank(const Json *value)
{
    auto text = textOrNone(value);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QDateTime> time(const Json *value)
{
    const auto text = textOrNone(value);
    if (!text)
        return std::nullopt;
    // Two formats are tried in turn. Text that neither accepts gives none, so callers never
    // receive an invalid QDateTime.
    QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(*text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

} // namespace pet_json

namespace {

using namespace pet_json;

const Json *at(const Json &object, std::string_view key)
{
    return json::member(object, key);
}

const Json *objectAt(const Json &object, std::string_view key)
{
    // A member of another type reads as missing, so callers need only a null check.
    const Json *v = at(object, key);
    return v && v->is_object() ? v : nullptr;
}

// T needs a static fromJson(const Json &). Elements that are not objects are skipped, so [{...},
// 3, {...}] gives two records and positions may differ from the array's.
template <typename T> QList<T> objectsOf(const Json *array)
{
    QList<T> out;
    if (!array || !array->is_array())
        return out;
    for (const Json &element : *array)
        if (element.is_object())
            out.append(T::fromJson(element));
    return out;
}

QString coatOr(const Json *value)
{
    const QString coat = textOrEmpty(value);
    return coat.isEmpty() ? QStringLiteral("ginger") : coat;
}

const Json &emptyObject()
{
    // The object is static so that callers can bind a reference to it and use pointers to its
    // members after the call.
    static const Json empty = Json::object();
    return empty;
}

} // namespace

QString petPlaceKindName(PetPlaceKind kind)
{
    switch (kind) {
    case PetPlaceKind::text:
        return QStringLiteral("text");
    case PetPlaceKind::voice:
        return QStringLiteral("voice");
    case PetPlaceKind::away:
        return QStringLiteral("away");
    case PetPlaceKind::hidden:
        break;
    }
    return QStringLiteral("hidden");
}

PetPlace PetPlace::fromJson(const Json *object)
{
    PetPlace place;
    if (!object || !object->is_object())
        return place;
    const QString kind = textOrEmpty(at(*object, "kind"));
    // An unknown or missing kind leaves the place hidden, the record's default.
    if (kind == QLatin1String("text"))
        place.kind = PetPlaceKind::text;
    else if (kind == QLatin1String("voice"))
        place.kind = PetPlaceKind::voice;
    else if (kind == QLatin1String("away"))
        place.kind = PetPlaceKind::away;
    // An id sent with an away or hidden place is ignored. A text or voice place without one keeps
    // its kind but has no channelId, so petHomeHere() finds it in no channel.
    if (place.kind == PetPlaceKind::text || place.kind == PetPlaceKind::voice)
        place.channelId = nonEmpty(at(*object, "channel_id"));
    return place;
}

Json PetPlace::toJson() const
{
    // Each inner pair starts with a string, which makes nlohmann build an object and not an array.
    // Reading the result back restores a missing channel, since fromJson() treats empty text as
    // none.
    return Json{{"kind", petPlaceKindName(kind)}, {"channel_id", channelId.value_or(QString())}};
}

PetCan PetCan::fromJson(const Json *object)
{
    const Json &o = object && object->is_object() ? *object : emptyObject();
    // The values are positional: their order must follow the fields of PetCan, and as all three
    // are bools a swap would still compile.
    return {flag(at(o, "manage")), flag(at(o, "feed_server")), flag(at(o, "summon"))};
}

PetPack PetPack::fromJson(const Json &object)
{
    return {textOrEmpty(at(object, "id")), integer(at(object, "sparks")), integer(at(object, "answers"))};
}

QList<PetPack> PetPack::defaults()
{
    // Each pack gives ten answers a spark, for example 250 for 25. A view starts with this list,
    // and withCore() returns to it when the answer brings no packs.
    return {{QStringLiteral("snack"), 5, 50}, {QStringLiteral("meal"), 10, 100}, {QStringLiteral("feast"), 25, 250}};
}

NameTally NameTally::fromJson(const Json &object)
{
    return {textOrEmpty(at(object, "name")), integer(at(object, "votes"))};
}

PetNamedResult PetNamedResult::fromJson(const Json &object)
{
    // The total is read as sent and not summed from the top list, so the two need not agree.
    return {textOrEmpty(at(object, "name")), integer(at(object, "total")), objectsOf<NameTally>(at(object, "top"))};
}

PetRemote PetRemote::fromJson(const Json &object)
{
    PetRemote pet;
    pet.serverId = textOrEmpty(at(object, "server_id"));
    pet.coat = coatOr(at(object, "coat"));
    pet.name = textOrNone(at(object, "name"));
    pet.personality = textOrEmpty(at(object, "personality"));
    pet.food = integer(at(object, "food"));
    const Json *talk = at(object, "talk_enabled");
    // Unlike flag(), this defaults to true: only an explicit boolean false turns talking off,
    // while a missing or mistyped value leaves it on.
    pet.talkEnabled = !(talk && talk->is_boolean() && !talk->get<bool>());
    pet.nameVoteEndsAt = time(at(object, "name_vote_ends_at"));
    pet.hatchedAt = time(at(object, "hatched_at"));
    if (const Json *result = objectAt(object, "name_vote_result"))
        pet.nameVoteResult = PetNamedResult::fromJson(*result);
    return pet;
}

std::optional<PetNamedResult> PetRemote::namedResult() const
{
    // A result for "Mochi" still counts when the pet is called "mochi", but not after a rename to
    // something else or while the pet has no name.
    if (!nameVoteResult || !name || nameVoteResult->name.compare(*name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return nameVoteResult;
}

EggView EggView::fromJson(const Json &object)
{
    EggView egg;
    egg.livelyDays = integer(at(object, "lively_days"));
    // Every element adds an entry here, whereas the faces of EggToday skip elements without text.
    if (const Json *found = at(object, "found_by"); found && found->is_array())
        for (const Json &element : *found)
            egg.foundBy.append(rules::plainText(element));
    return egg;
}

EggToday EggToday::fromJson(const Json &object)
{
    EggToday today;
    today.active = integer(at(object, "active"));
    if (const Json *faces = at(object, "faces"); faces && faces->is_array())
        for (const Json &element : *faces)
            if (auto face = nonEmpty(&element))
                today.faces.append(*face);
    today.paused = flag(at(object, "paused"));
    return today;
}

PetVisit PetVisit::fromJson(const Json &object)
{
    PetVisit visit;
    visit.id = textOrEmpty(at(object, "id"));
    visit.state = textOrEmpty(at(object, "state"));
    visit.hostServer = textOrEmpty(at(object, "host_server"));
    visit.petServerName = textOrEmpty(at(object, "pet_server_name"));
    visit.hostServerName = textOrEmpty(at(object, "host_server_name"));
    visit.petName = textOrNone(at(object, "pet_name"));
    visit.petCoat = coatOr(at(object, "pet_coat"));
    visit.petServerOnline = integer(at(object, "pet_server_online"));
    return visit;
}

VisitHost VisitHost::fromJson(const Json &object)
{
    return {textOrEmpty(at(object, "id")), textOrEmpty(at(object, "name")), integer(at(object, "online_count"))};
}

PetSettings PetSettings::fromJson(const Json &object)
{
    PetSettings s;
    // A missing key reads as false, so an empty object turns greet, diary and sleep off although a
    // default-built PetSettings has them on.
    s.greet = flag(at(object, "greet"));
    s.diary = flag(at(object, "diary"));
    s.diaryChannel = textOrNone(at(object, "diary_channel"));
    s.sleep = flag(at(object, "sleep"));
    s.sleepFrom = integer(at(object, "sleep_from"));
    s.sleepTo = integer(at(object, "sleep_to"));
    s.tz = textOrEmpty(at(object, "tz"));
    // A missing number becomes 1, not the 20 of a default-built record. An explicit 0 stays 0,
    // because only none is replaced.
    s.answersPerDay = integerOrNone(at(object, "answers_per_day")).value_or(1);
    s.visitsOpen = flag(at(object, "visits_open"));
    return s;
}

Json PetSettings::toJson(bool withTz) const
{
    Json out = Json::object();
    out["greet"] = greet;
    out["diary"] = diary;
    // The key is written even without a channel, as null, so the output always states the choice.
    out["diary_channel"] = diaryChannel ? Json(*diaryChannel) : Json(nullptr);
    out["sleep"] = sleep;
    out["sleep_from"] = sleepFrom;
    out["sleep_to"] = sleepTo;
    if (withTz)
        out["tz"] = tz;
    out["answers_per_day"] = answersPerDay;
    out["visits_open"] = visitsOpen;
    return out;
}

PetView PetView::fromJson(const Json &object)
{
    PetView view;
    // The pet, the egg and both visit lists sit inside "remote"; without that object they stay
    // empty. The packs, tally and own vote are not read here and keep their defaults until
    // withCore() fills them.
    if (const Json *remote = objectAt(object, "remote")) {
        if (const Json *pet = objectAt(*remote, "pet"))
            view.pet = PetRemote::fromJson(*pet);
        if (const Json *egg = objectAt(*remote, "egg"))
            view.egg = EggView::fromJson(*egg);
        view.visitsOut = objectsOf<PetVisit>(at(*remote, "visits_out"));
        view.visitsIn = objectsOf<PetVisit>(at(*remote, "visits_in"));
    }
    if (const Json *today = objectAt(object, "egg_today"))
        view.eggToday = EggToday::fromJson(*today);
    // The place and permission readers accept a null pointer, so a missing object gives a hidden
    // place and no permissions.
    view.place = PetPlace::fromJson(objectAt(object, "place"));
    view.asleep = flag(at(object, "asleep"));
    if (const Json *settings = objectAt(object, "settings"))
        view.settings = PetSettings::fromJson(*settings);
    if (const Json *bond = objectAt(object, "my_bond")) {
        view.myHearts = integer(at(*bond, "hearts"));
        view.myPoints = integer(at(*bond, "points"));
    }
    view.can = PetCan::fromJson(objectAt(object, "can"));
    view.visitorChannelId = nonEmpty(at(object, "visitor_channel_id"));
    return view;
}

PetView PetView::withCore(const std::optional<Json> &core) const
{
    if (!core)
        return *this;
    // An answer that is present but not an object acts like an empty one: pet and egg stay, the
    // tally and own vote are emptied, and the packs return to the defaults. Only none skips the
    // merge altogether.
    const Json &c = core->is_object() ? *core : emptyObject();
    PetView view = *this;
    view.packs = objectsOf<PetPack>(at(c, "packs"));
    if (view.packs.isEmpty())
        view.packs = PetPack::defaults();
    // There are three outcomes: no member found keeps the pet the view has, an object replaces it,
    // and a value of another type removes it. The egg follows the same rule.
    if (const Json *pet = at(c, "pet"))
        view.pet = pet->is_object() ? std::optional(PetRemote::fromJson(*pet)) : std::nullopt;
    if (const Json *egg = at(c, "egg"))
        view.egg = egg->is_object() ? std::optional(EggView::fromJson(*egg)) : std::nullopt;
    view.tally = objectsOf<NameTally>(at(c, "tally"));
    view.myVote = textOrNone(at(c, "my_vote"));
    return view;
}

PetView PetView::withCommunity(const PetView &fresh) const
{
    // Starting from the fresh view means a newly added field is taken from the community answer
    // unless it is copied back below.
    PetView view = fresh;
    // The pet already held wins, so a new food count in the fresh answer does not reach a view
    // that has a pet; the fresh pet only fills a gap. The egg has no such fallback and is kept
    // even when it is none.
    view.pet = pet ? pet : fresh.pet;
    view.egg = egg;
    view.tally = tally;
    view.myVote = myVote;
    view.packs = packs;
    return view;
}

std::optional<PetVisit> PetView::visitor() const
{
    // List order decides between several active visits, and the caller gets a copy that does not
    // depend on the list.
    for (const PetVisit &v : visitsIn)
        if (v.isActive())
            return v;
    return std::nullopt;
}

bool PetView::visiting() const
{
    return std::any_of(visitsOut.cbegin(), visitsOut.cend(), [](const PetVisit &v) { return v.isActive(); });
}

PetTrickEvent PetTrickEvent::fromJson(const Json &object)
{
    // An empty "visit" becomes none, so PetPerchRules::trickEvent() treats the trick as the own
    // pet's; a visit with text makes it ignore the event.
    return {textOrEmpty(at(object, "trick")), nonEmpty(at(object, "by")), nonEmpty(at(object, "visit")),
            nonEmpty(at(object, "reason"))};
}

PetStateEvent PetStateEvent::fromJson(const Json &object)
{
    PetStateEvent event;
    event.place = PetPlace::fromJson(objectAt(object, "place"));
    event.asleep = flag(at(object, "asleep"));
    event.food = integer(at(object, "food"));
    event.name = textOrNone(at(object, "name"));
    // No default coat is filled in here, unlike in PetRemote: an empty coat remains visible as
    // empty.
    event.coat = textOrEmpty(at(object, "coat"));
    event.visiting = flag(at(object, "visiting"));
    // An empty array gives an empty list, meaning no visitors, while a missing or mistyped member
    // leaves none. The list is built apart and then moved in to keep that difference. Entries
    // without an id are dropped.
    if (const Json *visitors = at(object, "visitors"); visitors && visitors->is_array()) {
        QList<PetVisit> list;
        for (const Json &element : *visitors) {
            if (!element.is_object())
                continue;
            PetVisit visit = PetVisit::fromJson(element);
            if (!visit.id.isEmpty())
                list.append(std::move(visit));
        }
        event.visitors = std::move(list);
    }
    event.visitorChannelId = nonEmpty(at(object, "visitor_channel_id"));
    return event;
}

PetPettedEvent PetPettedEvent::fromJson(const Json &object)
{
    // The heart count stays none when it is absent, so it can be told from a real 0.
    return {nonEmpty(at(object, "by")), integerOrNone(at(object, "bond_hearts_for_by"))};
}
