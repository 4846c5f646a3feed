// Arbitrary bytes as a member list reply of a community server: the reader and the member record
// may only fail by throwing; each entry becomes a member with and without a profile, as owner and
// not, and the member keeps the entry's user id and bot flag and reads back from its own JSON.
#include <cstdlib>
#include <exception>
#include <optional>

#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/models/user.h"
#include "core/services/community/member_service.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)fuzzing::appContext().session(); // profile maps remember server avatars there
    const std::optional<Json> reply = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!reply)
        return 0;
    QList<MemberListEntry> entries;
    try {
        entries = MemberService::readMemberList(*reply);
    } catch (const std::exception &) {
        return 0; // "members" is no list, or holds something other than objects
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const MemberListEntry &e = entries.at(i);
        const User profile = User::fromJson(Json{{"id", e.userId}, {"username", "someone"}});
        std::optional<Member> plainOr;
        std::optional<Member> withProfileOr;
        try {
            plainOr = MemberService::memberOf(e, i % 2 == 0, nullptr, QString());
            withProfileOr = MemberService::memberOf(e, i % 2 == 1, &profile, QString());
        } catch (const std::exception &) {
            continue; // a key of the wrong type fails the record (and the whole load, in the service)
        }
        const Member &plain = *plainOr;
        const Member &withProfile = *withProfileOr;
        if (plain.userId() != e.userId || plain.isBot() != e.overlay.isBot || plain.isOwner() != (i % 2 == 0))
            std::abort();
        if (withProfile.userId() != e.userId || !withProfile.profile() || withProfile.isOwner() != (i % 2 == 1))
            std::abort();
        (void)withProfile.effectiveName();
        (void)withProfile.effectiveAvatarUrl(QString());
        (void)Member::fromJson(plain.toJson());
    }
    return 0;
}
