// Arbitrary bytes through the JSON parser into every record: fromJson, tryParse, listFrom and
// mapFrom must never crash, and a record's own toJson must read back without an error. A strict
// rule's RecordParseError on the outside value is the expected answer to a wrong kind.
#include "core/base/json.h"
#include "core/models/audit_log.h"
#include "core/models/ban.h"
#include "core/models/bot_command.h"
#include "core/models/category.h"
#include "core/models/channel.h"
#include "core/models/chat_message.h"
#include "core/models/conversation.h"
#include "core/models/custom_emoji.h"
#include "core/models/discovery_facets.h"
#include "core/models/dm_message.h"
#include "core/models/ephemeral_response.h"
#include "core/models/friend.h"
#include "core/models/hosting_status.h"
#include "core/models/interaction.h"
#include "core/models/invite.h"
#include "core/models/member.h"
#include "core/models/message.h"
#include "core/models/message_components.h"
#include "core/models/offgrid_server_info.h"
#include "core/models/permission_override.h"
#include "core/models/person.h"
#include "core/models/pet_event.h"
#include "core/models/poll.h"
#include "core/models/reaction.h"
#include "core/models/record_rules.h"
#include "core/models/rewards.h"
#include "core/models/role.h"
#include "core/models/server.h"
#include "core/models/staff_user.h"
#include "core/models/sticker.h"
#include "core/models/subscription_info.h"
#include "core/models/user.h"
#include "core/models/welcome_overlay.h"
#include "fuzz_support.h"

namespace {

// What a parsed record offers is used: its text form, its JSON, and that JSON read back (which
// must never fail: the record wrote it itself).
template <typename R, typename Parse> void exercise(const R &record, Parse reparse)
{
    // The requires test is settled at compile time for each record type, so a type without
    // toString() still fits this template and skips the step.
    if constexpr (requires { record.toString(); })
        (void)record.toString();
    if constexpr (requires { record.toJson(); }) {
        // Only a throw from the re-read counts. Its result is dropped, so neither an empty
        // optional nor a record that differs from the first one is noticed here.
        const Json written = record.toJson();
        try {
            (void)reparse(written);
        } catch (const RecordParseError &) {
            // A trap and not a rethrow: every caller catches RecordParseError as the normal answer
            // to outside input, so a throw from here would pass for an ordinary refusal.
            __builtin_trap(); // a record that cannot read its own output
        }
    }
}

// Reads one value as R and hands the record to exercise(). The catch covers the first read; a
// failed re-read has already trapped inside exercise().
template <typename R> void fromJsonOf(const Json &value)
{
    try {
        // Some records' fromJson returns an optional and others return the record itself. The
        // has_value() probe tells them apart at compile time; an empty optional is a refusal and
        // leaves nothing to exercise.
        if constexpr (requires { R::fromJson(value).has_value(); }) {
            if (const auto record = R::fromJson(value))
                exercise(*record, [](const Json &j) { return R::fromJson(j); });
        } else {
            exercise(R::fromJson(value), [](const Json &j) { return R::fromJson(j); });
        }
    } catch (const RecordParseError &) {
    }
}

// For records whose reader answers with an optional. The catch is still needed, as a strict rule
// further down may throw through tryParse.
template <typename R> void tryParseOf(const Json &value)
{
    try {
        if (const auto record = R::tryParse(value))
            exercise(*record, [](const Json &j) { return R::tryParse(j); });
    } catch (const RecordParseError &) {
    }
}

// For records read as a list. A record's toJson() gives a single element, so the re-read wraps it
// as a one-element array, [j], the shape listFrom is given for a list.
template <typename R> void listFromOf(const Json &value)
{
    try {
        for (const auto &record : R::listFrom(value))
            exercise(record, [](const Json &j) { return R::listFrom(Json::array({j})); });
    } catch (const RecordParseError &) {
    }
}

// Gives the same value to every reader, whatever its shape. Each call catches its own parse error,
// so a refusal by one type does not keep the later types from being tried. A new record type needs
// its own line here.
void everyRecord(const Json &value)
{
    fromJsonOf<AuditEntry>(value);
    fromJsonOf<AuditPage>(value);
    fromJsonOf<Ban>(value);
    fromJsonOf<CommandOption>(value);
    fromJsonOf<BotCommand>(value);
    listFromOf<BotCommand>(value);
    fromJsonOf<Category>(value);
    fromJsonOf<Channel>(value);
    fromJsonOf<ChatMessage>(value);
    fromJsonOf<Participant>(value);
    fromJsonOf<Conversation>(value);
    fromJsonOf<CustomEmoji>(value);
    fromJsonOf<CategoryFacet>(value);
    fromJsonOf<TagFacet>(value);
    fromJsonOf<DiscoveryFacets>(value);
    fromJsonOf<AttachmentRef>(value);
    fromJsonOf<DmMessage>(value);
    listFromOf<ModalField>(value);
    fromJsonOf<InteractionModal>(value);
    fromJsonOf<EphemeralResponse>(value);
    fromJsonOf<FriendProfile>(value);
    fromJsonOf<Friend>(value);
    fromJsonOf<HostingStatus>(value);
    fromJsonOf<Interaction>(value);
    fromJsonOf<Invite>(value);
    tryParseOf<MemberTimeout>(value);
    fromJsonOf<Member>(value);
    fromJsonOf<Message>(value);
    fromJsonOf<ButtonComponent>(value);
    fromJsonOf<SelectComponent>(value);
    listFromOf<ComponentRow>(value);
    fromJsonOf<EmbedAuthor>(value);
    fromJsonOf<MessageEmbed>(value);
    listFromOf<MessageEmbed>(value);
    try {
        // Written out by hand because this fromJson also takes an address, which fromJsonOf cannot
        // pass. The re-read uses another address than the first read, so it must succeed without
        // the two matching.
        const auto info = OffgridServerInfo::fromJson(QStringLiteral("https://offgrid.example"), value);
        exercise(info,
                 [](const Json &j) { return OffgridServerInfo::fromJson(QStringLiteral("https://o.example"), j); });
    } catch (const RecordParseError &) {
    }
    fromJsonOf<PermissionOverride>(value);
    fromJsonOf<Answer>(value);
    fromJsonOf<PersonAnswers>(value);
    fromJsonOf<Person>(value);
    tryParseOf<PetEvent>(value);
    fromJsonOf<PollOption>(value);
    fromJsonOf<Poll>(value);
    fromJsonOf<Reaction>(value);
    fromJsonOf<Tipper>(value);
    fromJsonOf<RewardItem>(value);
    fromJsonOf<RewardGrant>(value);
    fromJsonOf<RewardRule>(value);
    fromJsonOf<QuestProgress>(value);
    fromJsonOf<CommunityQuest>(value);
    fromJsonOf<Rewards>(value);
    fromJsonOf<Role>(value);
    fromJsonOf<Server>(value);
    fromJsonOf<StaffUserServer>(value);
    fromJsonOf<StaffUser>(value);
    fromJsonOf<Sticker>(value);
    tryParseOf<Sticker>(value);
    fromJsonOf<SubscriptionInfo>(value);
    tryParseOf<ProfileBirthday>(value);
    fromJsonOf<User>(value);
    tryParseOf<WelcomeOverlay>(value);
    // The map is only read, not passed to exercise(): this step tests that mapFrom ends in a
    // result or a RecordParseError.
    try {
        (void)WelcomeOverlay::mapFrom(value);
    } catch (const RecordParseError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The whole input is the JSON text; no byte is set aside to choose a record.
    const auto parsed = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!parsed)
        return 0;
    // The whole value goes first, then its direct children, one level deep. For {"a":[1],"b":{}}
    // the readers see the object, then [1], then {}, but not the inner 1 by itself. Object keys
    // are not passed, as iterating a Json object yields its values.
    everyRecord(*parsed);
    // Records are mostly read from an object's member or an array's element: each one as well.
    if (parsed->is_object() || parsed->is_array())
        for (const Json &member : *parsed)
            everyRecord(member);
    return 0;
}
