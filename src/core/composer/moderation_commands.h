#pragma once
// Moderation typed into a channel's composer: /timeout, /untimeout, /kick, /ban and /unban. The
// grammar turns a line into a ParsedModerationCommand (pure); running one calls the moderation
// service on the composer's server and always ends in a ModerationOutcome.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/api/community_target.h"
#include "core/l10n/translations.h"

class Member;
class ModerationService;
class ProfileService;
class Role;

namespace composer {

enum class ModerationAction { timeout, untimeout, kick, ban, unban };

constexpr std::chrono::seconds kDefaultTimeout{10 * 60};
constexpr std::chrono::seconds kShortestTimeout{60};
constexpr std::chrono::seconds kLongestTimeout{7 * 24 * 3600};

struct ModerationCommandSpec
{
    ModerationAction action;
    QString name;
    qint64 permission;
    QString icon;
    bool takesDuration;
};

struct ModerationGroup
{
    std::optional<QString> roleId; // none: everyone
    QString name;                  // the role's name, or "everyone"
    QString label() const { return QLatin1Char('@') + name; }
    bool operator==(const ModerationGroup &other) const = default;
};

struct ParsedModerationCommand
{
    ModerationAction action = ModerationAction::kick;
    QString target;
    std::optional<ModerationGroup> group;
    std::optional<std::chrono::seconds> duration; // timeout only
    QString reason;
    std::optional<QString> error; // "cmd_needs_a_member" or "cmd_bad_duration"
    bool operator==(const ParsedModerationCommand &other) const = default;
};

struct ModerationOutcome
{
    bool ok = false;
    QString key;
    i18n::Args args;
    bool operator==(const ModerationOutcome &other) const = default;
};

struct ModerationPickerEntry
{
    QString command;
    QString descriptionKey;
    QString usageKey;
    QString icon;
};

const QList<ModerationCommandSpec> &moderationCommandTable();
// The rows a permission mask grants, in table order (all of them with the administrator bit).
QList<ModerationCommandSpec> moderationCommandsFor(qint64 permissions);
QList<ModerationPickerEntry> moderationPickerEntriesFor(qint64 permissions);

// A number and an optional unit (s, m, h, d; none is minutes). None for anything else and for a
// length that does not fit.
std::optional<std::chrono::seconds> parseTimeoutDuration(const QString &token);
// "10m", "2h", "1d", "45s": the largest unit that divides the length.
QString formatTimeoutLength(std::chrono::seconds length);

const Member *findMemberNamed(const QList<Member> &members, const QString &name);
std::optional<Role> findRoleNamed(const QList<Role> &roles, const QString &name);
QList<Role> rolesHeldBy(const QList<Member> &members);

std::optional<ParsedModerationCommand> parseModerationCommand(const QString &line,
                                                              const QList<Member> *members = nullptr);

// "cmd_target_owner" or "cmd_target_outranks" when the signed-in user may not act on `target`.
std::optional<QString> ladderRefusal(const QList<Member> &members, const Member &target, const QString &myUserId);

// Asked before a group timeout or lift with the group, the members affected and the length
// (none for a lift); true goes on.
using ConfirmGroup = std::function<QCoro::Task<bool>(ModerationGroup, qint64, std::optional<std::chrono::seconds>)>;

// Every request goes to `server`, the one the command was typed in.
QCoro::Task<ModerationOutcome> runModerationCommand(ModerationService &moderation, ProfileService &profiles,
                                                    CommunityTarget server, ParsedModerationCommand command,
                                                    ConfirmGroup confirm, QList<Member> members, QString myUserId);

} // namespace composer
