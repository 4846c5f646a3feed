// Arbitrary bytes as a member list reply of a community server: the reader and the member record
// may only fail by throwing; each entry becomes a member with and without a profile, as owner and
// not, and the member keeps the entry's user id and bot flag and reads back from its own JSON. The
// members read then become the pane's rows (everyone, and only the first half as viewers): every
// shown member has one row, each heading counts the rows under it, a second build signs alike and
// a list with unique keys compared with itself has no change; each row shows what the member's own
// record gives through the profile's status and game rules, and the moderation ladder read from
// the whole list. A member's profile may come from the entry's "profile" object.
#include <cstdlib>
#include <exception>
#include <optional>

#include <QSet>
#include <QTimeZone>

#include "core/base/json.h"
#include "core/members/member_rows.h"
#include "core/utils/format/status_helper.h"
#include "core/utils/permissions/member_rank.h"
#include "core/context/session_context.h"
#include "core/models/user.h"
#include "core/services/community/member_service.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "fuzz_support.h"

namespace {

// A row against its member read directly (members listed once only: a row names its member by id).
void checkAgainstRecords(const member_rows::Input &input, const member_rows::Rows &rows)
{
    const permissions::ModerationLadder ladder = permissions::ModerationLadder::of(input.members, input.selfId);
    QHash<QString, int> seen;
    for (const Member &m : input.members)
        ++seen[m.userId()];
    QHash<QString, const Member *> byId;
    for (const Member &m : input.members)
        byId.insert(m.userId(), &m);
    for (const member_rows::Row &r : rows.rows) {
        if (r.kind != member_rows::Row::Kind::member || seen.value(r.userId) != 1)
            continue;
        const Member &m = *byId.value(r.userId);
        QString status;
        if (m.isBot())
            status = m.botOnline() ? QStringLiteral("online") : QStringLiteral("offline");
        else if (input.ownStatus && input.selfId && m.userId() == *input.selfId)
            status = *input.ownStatus;
        else
            status = m.profile() ? display::getActualUserStatus(*m.profile(), input.now) : QStringLiteral("offline");
        const bool listedOnline = status == QLatin1String("online") || status == QLatin1String("busy") ||
                                  status == QLatin1String("away");
        const member_rows::Group group = m.isBot()       ? member_rows::Group::bots
                                         : listedOnline ? member_rows::Group::online
                                                        : member_rows::Group::offline;
        QString game;
        if (!m.isBot() && m.profile() && m.profile()->activityName())
            if (const auto active = display::getActiveActivity(*m.profile(), input.now))
                game = active->name;
        if (r.status != status || r.group != group || r.activity != game || r.canAct != ladder.canActOn(m))
            std::abort();
    }
}

void checkBuild(const member_rows::Input &input)
{
    const member_rows::Rows rows = member_rows::buildRows(input);
    checkAgainstRecords(input, rows);
    const QList<Member> shown = member_rows::filterByChannelAccess(input.members, input.viewers);
    if (rows.shown != shown.size())
        std::abort();
    int memberRows = 0;
    int underHeading = -1;
    int headingCount = 0;
    const auto closeHeading = [&] {
        if (underHeading >= 0 && underHeading != headingCount)
            std::abort();
    };
    for (const member_rows::Row &r : rows.rows) {
        if (r.kind == member_rows::Row::Kind::heading) {
            closeHeading();
            underHeading = 0;
            headingCount = r.count;
            continue;
        }
        if (underHeading < 0) // a member row before any heading
            std::abort();
        ++underHeading;
        ++memberRows;
    }
    closeHeading();
    if (memberRows != shown.size())
        std::abort();
    const member_rows::Rows again = member_rows::buildRows(input);
    if (again.rows.size() != rows.rows.size())
        std::abort();
    for (qsizetype i = 0; i < rows.rows.size(); ++i)
        if (again.rows.at(i).signature != rows.rows.at(i).signature || again.rows.at(i).key != rows.rows.at(i).key)
            std::abort();
    // Rows keyed alike (members without a user id, or listed twice) may read as changed.
    QSet<QString> keys;
    for (const member_rows::Row &r : rows.rows)
        keys.insert(r.key);
    if (keys.size() == rows.rows.size() && member_rows::changedRows(rows.rows, again.rows).any())
        std::abort();
}

void checkRows(const QList<Member> &members)
{
    member_rows::Input input;
    input.members = members;
    input.now = QDateTime::fromMSecsSinceEpoch(1780000000000LL, QTimeZone::utc());
    if (!members.isEmpty())
        input.selfId = members.first().userId();
    input.ownStatus = QStringLiteral("busy");
    checkBuild(input);
    const member_rows::Rows all = member_rows::buildRows(input);
    QSet<QString> half;
    for (qsizetype i = 0; i < members.size() / 2; ++i)
        half.insert(members.at(i).userId());
    input.viewers = member_rows::ViewerFilter::only(half);
    checkBuild(input);
    const member_rows::Rows some = member_rows::buildRows(input);
    // What leaves is among what was there, what comes in among what is there now.
    QSet<QString> before, after;
    for (const member_rows::Row &r : all.rows)
        before.insert(r.key);
    for (const member_rows::Row &r : some.rows)
        after.insert(r.key);
    const member_rows::Changes changes = member_rows::changedRows(all.rows, some.rows);
    for (const QString &k : changes.removed)
        if (!before.contains(k))
            std::abort();
    for (const QString &k : changes.added)
        if (!after.contains(k))
            std::abort();
    input.viewers = member_rows::ViewerFilter::nobody();
    checkBuild(input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WornCosmetics &worn = fuzzing::appContext().session().cosmetics(); // profile maps remember server avatars there
    const std::optional<Json> reply = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!reply)
        return 0;
    QList<MemberListEntry> entries;
    try {
        entries = MemberService::readMemberList(*reply);
    } catch (const std::exception &) {
        return 0; // "members" is no list, or holds something other than objects
    }
    QList<Member> members;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const MemberListEntry &e = entries.at(i);
        Json profileJson{{"id", e.userId}, {"username", "someone"}};
        if (const Json *raw = json::member(json::member(*reply, "members")->at(size_t(i)), "profile");
            raw && raw->is_object()) {
            for (auto it = raw->begin(); it != raw->end(); ++it)
                profileJson[it.key()] = it.value();
        }
        std::optional<User> profileOr;
        try {
            profileOr = User::fromJson(profileJson);
        } catch (const std::exception &) {
            profileOr = User::fromJson(Json{{"id", e.userId}, {"username", "someone"}});
        }
        const User &profile = *profileOr;
        std::optional<Member> plainOr;
        std::optional<Member> withProfileOr;
        try {
            plainOr = MemberService::memberOf(e, i % 2 == 0, nullptr, QString(), worn);
            withProfileOr = MemberService::memberOf(e, i % 2 == 1, &profile, QString(), worn);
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
        members.append(i % 3 == 0 ? plain : withProfile);
    }
    checkRows(members);
    return 0;
}
