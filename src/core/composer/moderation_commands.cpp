/*
 * Turns a typed slash line into a moderation command and carries it out through the moderation
 * service. parseModerationCommand finds the row in the command table, splits the rest into target,
 * length and reason, and leaves a complaint in the command's error field, which
 * runModerationCommand reports before making a request. A command then goes one of three ways: a
 * group is counted, confirmed and acted on; an unban resolves an id through the profile search;
 * the rest find a member in the given list and must pass ladderRefusal. A name that fits two
 * members or two roles counts as not found.
 */
#include "core/composer/moderation_commands.h"

#include <QRegularExpression>

#include <limits>

#include "core/l10n/translations.h"
#include "core/models/member.h"
#include "core/services/community/moderation_service.h"
#include "core/services/profile_service.h"
#include "core/utils/permissions/permissions.h"
#include "core/utils/text/text_basics.h"

namespace composer {

namespace {

const QRegularExpression &durationRe()
{
    // \z matches just the very end, where $ would also accept a trailing newline. The unit may be
    // absent, which leaves group 2 empty.
    static const QRegularExpression re(QStringLiteral("^(\\d+)([smhd]?)\\z"));
    return re;
}

const QRegularExpression &userIdRe()
{
    // The range covers 32 bare hex digits as well as the 36 characters of a hyphenated UUID. A
    // shorter hex-like name such as "deadbeef" is still searched as a user name.
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F-]{32,40}\\z"));
    return re;
}

QString displayNameOf(const Member &m)
{
    if (m.nickname() && !m.nickname()->isEmpty())
        return *m.nickname();
    if (m.profile()) {
        if (m.profile()->displayName() && !m.profile()->displayName()->isEmpty())
            return *m.profile()->displayName();
        if (!m.profile()->username().isEmpty())
            return m.profile()->username();
    }
    return i18n::tr(QStringLiteral("user"));
}

QString withoutAt(const QString &s)
{
    return s.startsWith(QLatin1Char('@')) ? s.mid(1) : s;
}

// Runs of whitespace yield no empty words, so an unquoted name or reason joined again from these
// words has single spaces throughout.
QStringList wordsOf(const QString &s)
{
    QStringList words;
    QString word;
    for (const QChar c : s) {
        if (text::isWhiteSpace(c.unicode())) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

// The highest position among the non-default roles. A member with none gets -1, which ranks below
// a role at position 0.
qint64 rankOf(const Member &m)
{
    qint64 rank = -1;
    for (const Role &r : m.roles())
        if (!r.isDefault())
            rank = std::max(rank, r.position());
    return rank;
}

// Serves both the dry run and the real call, so the two differ in nothing but dryRun. It is a
// plain function that passes the reference to server on, so the caller keeps server alive until
// the returned task has finished.
QCoro::Task<GroupTimeoutResult> groupCall(ModerationService &moderation, const CommunityTarget &server, bool lift,
                                          std::optional<QString> roleId, std::chrono::seconds length, QString reason,
                                          bool dryRun)
{
    if (lift)
        return moderation.clearGroupTimeout(server, std::move(roleId), dryRun);
    return moderation.timeoutGroup(server, std::move(roleId), length.count(), std::move(reason), dryRun);
}

// Works in two passes: a dry run to learn how many members are affected, then, after a yes, the
// same call for real. command.group must be set, as it is dereferenced at once;
// runModerationCommand checks it. The reason is copied into the first call because the second
// needs it again.
QCoro::Task<ModerationOutcome> runGroup(ModerationService &moderation, CommunityTarget server,
                                        ParsedModerationCommand command, ConfirmGroup confirm)
{
    const ModerationGroup group = *command.group;
    const QString label = group.label();
    const bool lift = command.action == ModerationAction::untimeout;
    const std::chrono::seconds length = command.duration.value_or(kDefaultTimeout);
    const QString lengthText = formatTimeoutLength(length);
    auto dryCall = groupCall(moderation, server, lift, group.roleId, length, command.reason, true);
    const GroupTimeoutResult dry = co_await std::move(dryCall);
    if (dry.errorKey)
        co_return ModerationOutcome{false, *dry.errorKey, {{QStringLiteral("name"), label}}};
    // Ends before the question is asked, so nobody confirms an action that would affect no one.
    if (dry.affected == 0)
        co_return ModerationOutcome{false,
                                    lift ? QStringLiteral("cmd_group_nobody_to_lift")
                                         : QStringLiteral("cmd_group_nobody"),
                                    {{QStringLiteral("name"), label}}};
    // Without a confirm callback this stays false and the command ends as cancelled, so a group
    // action never runs unasked.
    bool go = false;
    if (confirm) {
        auto asked = confirm(group, dry.affected, lift ? std::nullopt : std::optional(length));
        go = co_await std::move(asked);
    }
    if (!go)
        co_return ModerationOutcome{false, QStringLiteral("cmd_group_cancelled"), {}};
    auto realCall = groupCall(moderation, server, lift, group.roleId, length, command.reason, false);
    const GroupTimeoutResult done = co_await std::move(realCall);
    if (done.errorKey)
        co_return ModerationOutcome{false, *done.errorKey, {{QStringLiteral("name"), label}}};
    co_return ModerationOutcome{true,
                                lift ? QStringLiteral("cmd_group_timeout_cleared")
                                     : QStringLiteral("cmd_group_timed_out"),
                                {{QStringLiteral("name"), label},
                                 {QStringLiteral("count"), QString::number(done.affected)},
                                 {QStringLiteral("duration"), lengthText}}};
}

} // namespace

// The list is static, so the pointer parseModerationCommand takes into it stays valid. Names must
// be lower case, because the typed word is lowered before it is compared.
const QList<ModerationCommandSpec> &moderationCommandTable()
{
    static const QList<ModerationCommandSpec> table = {
        {ModerationAction::timeout, QStringLiteral("timeout"), permissions::kTimeoutMembers, QStringLiteral("timer"),
         true},
        {ModerationAction::untimeout, QStringLiteral("untimeout"), permissions::kTimeoutMembers,
         QStringLiteral("timer_off"), false},
        {ModerationAction::kick, QStringLiteral("kick"), permissions::kManageMembers, QStringLiteral("person_remove"),
         false},
        {ModerationAction::ban, QStringLiteral("ban"), permissions::kManageMembers, QStringLiteral("gavel"), false},
        {ModerationAction::unban, QStringLiteral("unban"), permissions::kManageMembers, QStringLiteral("lock_open"),
         false},
    };
    return table;
}

QList<ModerationCommandSpec> moderationCommandsFor(qint64 permissions)
{
    QList<ModerationCommandSpec> rows;
    const bool admin = (permissions & permissions::kAdministrator) != 0;
    for (const ModerationCommandSpec &row : moderationCommandTable())
        if (admin || (permissions & row.permission) != 0)
            rows.append(row);
    return rows;
}

// Translation keys are built from the name: kick gives cmd_kick_desc and cmd_kick_usage. The two
// commands that can act on a group get a second row right after their own, so a new or renamed
// command needs matching keys.
QList<ModerationPickerEntry> moderationPickerEntriesFor(qint64 permissions)
{
    QList<ModerationPickerEntry> entries;
    for (const ModerationCommandSpec &row : moderationCommandsFor(permissions)) {
        const QString key = QStringLiteral("cmd_") + row.name;
        entries.append(
            {QLatin1Char('/') + row.name, key + QStringLiteral("_desc"), key + QStringLiteral("_usage"), row.icon});
        if (row.action == ModerationAction::timeout || row.action == ModerationAction::untimeout)
            entries.append({QLatin1Char('/') + row.name + QStringLiteral(" @everyone"),
                            key + QStringLiteral("_everyone_desc"), key + QStringLiteral("_everyone_usage"),
                            QStringLiteral("groups")});
    }
    return entries;
}

// "2h" gives 2 * 3600 = 7200 seconds and a bare "90" gives 90 * 60 = 5400. The shortest and
// longest lengths are not applied here, so "0" parses to zero seconds; parseModerationCommand
// checks the limits.
std::optional<std::chrono::seconds> parseTimeoutDuration(const QString &token)
{
    const QRegularExpressionMatch m = durationRe().match(text::trimmed(token).toLower());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern allows any number of digits, so the conversion itself can overflow.
    const qint64 number = m.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QString unit = m.captured(2);
    const qint64 scale = unit == QLatin1String("s")   ? 1
                         : unit == QLatin1String("h") ? 3600
                         : unit == QLatin1String("d") ? 86400
                                                      : 60;
    // Checked before multiplying: a huge count of hours would wrap around.
    if (number > std::numeric_limits<qint64>::max() / scale)
        return std::nullopt;
    return std::chrono::seconds(number * scale);
}

// Tries days first, so 129600 seconds, a day and a half, is no whole number of days and becomes
// "36h". parseTimeoutDuration reads the text back to the same length, which lets lineFor put it in
// a command line.
QString formatTimeoutLength(std::chrono::seconds length)
{
    const qint64 s = length.count();
    if (s % 86400 == 0)
        return QString::number(s / 86400) + QLatin1Char('d');
    if (s % 3600 == 0)
        return QString::number(s / 3600) + QLatin1Char('h');
    if (s % 60 == 0)
        return QString::number(s / 60) + QLatin1Char('m');
    return QString::number(s) + QLatin1Char('s');
}

// Compares the whole name, ignoring case. Two different members that match give null instead of a
// guess, for instance one nicknamed "Sam" and another with the user name "sam". The result points
// into members, so it is valid only while that list is unchanged.
const Member *findMemberNamed(const QList<Member> &members, const QString &name)
{
    const QString wanted = text::trimmed(name).toLower();
    if (wanted.isEmpty())
        return nullptr;
    const Member *found = nullptr;
    for (const Member &m : members) {
        // One flag for all the comparisons, so a member whose nickname equals their user name
        // still counts as a single match. wanted is not empty here, so blank fields never match.
        const bool matches = m.userId().toLower() == wanted || (m.nickname() && m.nickname()->toLower() == wanted) ||
                             (m.profile() && m.profile()->username().toLower() == wanted) ||
                             displayNameOf(m).toLower() == wanted;
        if (!matches)
            continue;
        if (found)
            return nullptr;
        found = &m;
    }
    return found;
}

// "everyone" stands for the whole server and never names a role. Two roles with the same name give
// none, so a timeout cannot land on the wrong one.
std::optional<Role> findRoleNamed(const QList<Role> &roles, const QString &name)
{
    const QString wanted = text::trimmed(name).toLower();
    if (wanted.isEmpty() || wanted == QLatin1String("everyone"))
        return std::nullopt;
    std::optional<Role> found;
    for (const Role &r : roles) {
        if (r.name().toLower() != wanted)
            continue;
        if (found)
            return std::nullopt;
        found = r;
    }
    return found;
}

// Gathers the roles from the members themselves, each id once, in order of first appearance. A
// role that nobody in the list holds is unknown to the parser and cannot be used as a group.
QList<Role> rolesHeldBy(const QList<Member> &members)
{
    QList<Role> roles;
    QSet<QString> seen;
    for (const Member &m : members)
        for (const Role &r : m.roles())
            if (!r.id().isEmpty() && !r.name().isEmpty() && !seen.contains(r.id())) {
                seen.insert(r.id());
                roles.append(r);
            }
    return roles;
}

// None means the line is no moderation command at all; a recognised command with something wrong
// comes back with error set. Without members, an unquoted target is just the first word and
// @everyone is the only group that can be found.
std::optional<ParsedModerationCommand> parseModerationCommand(const QString &line, const QList<Member> *members)
{
    const QString trimmed = text::trimmed(line);
    if (!trimmed.startsWith(QLatin1Char('/')))
        return std::nullopt;
    qsizetype wordEnd = 1;
    while (wordEnd < trimmed.size() && !text::isWhiteSpace(trimmed[wordEnd].unicode()))
        ++wordEnd;
    const QString word = trimmed.mid(1, wordEnd - 1).toLower();
    const ModerationCommandSpec *spec = nullptr;
    for (const ModerationCommandSpec &row : moderationCommandTable())
        if (row.name == word)
            spec = &row;
    if (!spec)
        return std::nullopt;

    ParsedModerationCommand command;
    command.action = spec->action;
    const QString rest = text::trimmed(trimmed.mid(wordEnd));
    const auto needsMember = [&command] {
        command.target.clear();
        command.error = QStringLiteral("cmd_needs_a_member");
        return command;
    };
    if (rest.isEmpty())
        return needsMember();

    const bool groupable = spec->action == ModerationAction::timeout || spec->action == ModerationAction::untimeout;
    QString target, remainder;
    // Quotes fix where the name ends: in /ban "Ann Lee" spam the target is Ann Lee and the reason
    // is spam. Quoted text is never read as a group, and an opening quote without a closing one
    // counts as a missing member.
    if (rest.startsWith(QLatin1Char('"'))) {
        const qsizetype close = rest.indexOf(QLatin1Char('"'), 1);
        if (close < 0)
            return needsMember();
        target = rest.mid(1, close - 1);
        remainder = text::trimmed(rest.mid(close + 1));
    } else {
        const QStringList words = wordsOf(rest);
        qsizetype taken = 1;
        if (groupable && words.first().compare(QLatin1String("@everyone"), Qt::CaseInsensitive) == 0) {
            command.group = ModerationGroup{std::nullopt, QStringLiteral("everyone")};
        } else if (members) {
            const QList<Role> roles = rolesHeldBy(*members);
            // Tries the longest run of words first, so names with spaces need no quotes. With a
            // member called Ann Lee, "@Ann Lee 10m spam" fails at four and three words and matches
            // at two. Counting up from one word would stop early at a member called Ann.
            for (qsizetype n = words.size(); n >= 1; --n) {
                const QString candidate = withoutAt(words.mid(0, n).join(QLatin1Char(' ')));
                if (findMemberNamed(*members, candidate)) {
                    taken = n;
                    break;
                }
                // A role needs the @ and a command that can act on groups. The member is tried
                // first, so at equal length a member wins over a role with the same name.
                if (groupable && words.first().startsWith(QLatin1Char('@'))) {
                    if (const auto role = findRoleNamed(roles, candidate)) {
                        taken = n;
                        command.group = ModerationGroup{role->id(), role->name()};
                        break;
                    }
                }
            }
        }
        // When nothing matched, taken is still 1: the first word becomes the target and the lookup
        // is left to runModerationCommand.
        target = words.mid(0, taken).join(QLatin1Char(' '));
        remainder = words.mid(taken).join(QLatin1Char(' '));
    }
    command.target = withoutAt(target);
    if (command.target.isEmpty())
        return needsMember();

    if (spec->takesDuration) {
        if (remainder.isEmpty()) {
            command.duration = kDefaultTimeout;
        } else {
            // The word after the target must be a length, so "/timeout @ann spam" is refused and a
            // reason can only follow a length. Both limits are inclusive: 60s and 7d pass, 59s and
            // 8d do not.
            const qsizetype space = remainder.indexOf(QLatin1Char(' '));
            const QString token = space < 0 ? remainder : remainder.left(space);
            const auto length = parseTimeoutDuration(token);
            if (!length || *length < kShortestTimeout || *length > kLongestTimeout) {
                command.error = QStringLiteral("cmd_bad_duration");
                return command;
            }
            command.duration = length;
            command.reason = space < 0 ? QString() : text::trimmed(remainder.mid(space + 1));
        }
    } else {
        command.reason = remainder;
    }
    return command;
}

// The order of the tests matters. The owner is refused as a target even to themselves, then
// oneself or a member without an id is refused, and only then does an owner pass without a rank
// check. Equal rank is a refusal, so two members at -1 cannot act on each other. When the
// signed-in user is not in members, ranks are not compared.
std::optional<QString> ladderRefusal(const QList<Member> &members, const Member &target, const QString &myUserId)
{
    const Member *owner = nullptr;
    const Member *me = nullptr;
    for (const Member &m : members) {
        if (m.isOwner())
            owner = &m;
        if (m.userId() == myUserId)
            me = &m;
    }
    if (target.isOwner() || (owner && owner->userId() == target.userId()))
        return QStringLiteral("cmd_target_owner");
    if (target.userId().isEmpty() || target.userId() == myUserId)
        return QStringLiteral("cmd_target_outranks");
    if (me && me->isOwner())
        return std::nullopt;
    if (me && rankOf(target) >= rankOf(*me))
        return QStringLiteral("cmd_target_outranks");
    return std::nullopt;
}

// Everything but the two services is taken by value, so the coroutine owns it while a request is
// pending. The services are references and must outlive the task.
QCoro::Task<ModerationOutcome> runModerationCommand(ModerationService &moderation, ProfileService &profiles,
                                                    CommunityTarget server, ParsedModerationCommand command,
                                                    ConfirmGroup confirm, QList<Member> members, QString myUserId)
{
    if (command.error)
        co_return ModerationOutcome{false, *command.error, {{QStringLiteral("name"), command.target}}};
    if (command.group) {
        auto group = runGroup(moderation, server, command, std::move(confirm));
        const ModerationOutcome outcome = co_await std::move(group);
        co_return outcome;
    }

    const i18n::Args named{{QStringLiteral("name"), command.target}};
    // Handled before the member lookup, because a banned user is not expected to be in members.
    if (command.action == ModerationAction::unban) {
        // Only a full user id or a user name that matches exactly: the first search hit could be
        // somebody else whose name merely begins the same way.
        const QString target = text::trimmed(command.target);
        QString userId;
        if (userIdRe().match(target).hasMatch()) {
            userId = target;
        } else {
            const QList<User> found = co_await profiles.searchByUsername(target);
            for (const User &user : found)
                if (user.username().compare(target, Qt::CaseInsensitive) == 0) {
                    userId = user.id();
                    break;
                }
        }
        if (userId.isEmpty())
            co_return ModerationOutcome{false, QStringLiteral("cmd_member_not_found"), named};
        const bool ok = co_await moderation.unbanUser(server, userId);
        co_return ok ? ModerationOutcome{true, QStringLiteral("cmd_unbanned"), named}
                     : ModerationOutcome{false, QStringLiteral("action_failed"), {}};
    }

    const Member *found = findMemberNamed(members, command.target);
    if (!found)
        co_return ModerationOutcome{false, QStringLiteral("cmd_member_not_found"), named};
    const Member member = *found;
    const i18n::Args who{{QStringLiteral("name"), member.effectiveName()}};
    if (const auto refusal = ladderRefusal(members, member, myUserId))
        co_return ModerationOutcome{false, *refusal, who};

    bool ok = false;
    QString success, failure = QStringLiteral("action_failed");
    switch (command.action) {
    case ModerationAction::timeout:
        ok = co_await moderation.timeoutMember(server, member.userId(),
                                               command.duration.value_or(kDefaultTimeout).count(), command.reason);
        success = QStringLiteral("cmd_timed_out");
        failure = QStringLiteral("timeout_failed");
        break;
    case ModerationAction::untimeout:
        ok = co_await moderation.clearTimeout(server, member.userId());
        success = QStringLiteral("cmd_timeout_cleared");
        failure = QStringLiteral("clear_timeout_failed");
        break;
    case ModerationAction::kick:
        ok = co_await moderation.kickMember(server, member.userId());
        success = QStringLiteral("cmd_kicked");
        break;
    case ModerationAction::ban:
        ok = co_await moderation.banMember(server, member.userId(), command.reason);
        success = QStringLiteral("cmd_banned");
        break;
    // Unban has already returned above; the case is here so that the switch names each action.
    case ModerationAction::unban:
        break;
    }
    co_return ok ? ModerationOutcome{true, success, who} : ModerationOutcome{false, failure, {}};
}

} // namespace composer
