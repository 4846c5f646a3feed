/*
 * rebuild turns a member list into the suggestion list and the lookup maps, and the other methods
 * of Tables read those. It first compares the server key and the text from signature with those of
 * the last build, so an unchanged list costs only the signature. Names go through nameOf in both
 * places, which lets a name that becomes known later show up as a change. Name maps are keyed in
 * lower case, and forChannel goes through them to decide which members a restricted channel
 * offers.
 */
#include "core/chat/mention_tables.h"

#include <QStringList>

#include <algorithm>

#include "core/models/user.h"
#include "core/utils/format/role_look.h"
#include "core/utils/permissions/permissions.h"

namespace mention {
namespace {

// Separators keep field borders visible in the signature; without them "ab" followed by "c" would
// read the same as "a" followed by "bc".
const QChar kFieldSep(0x0000);
const QChar kEntrySep(0x0001);

QString orEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

} // namespace

std::optional<QString> nameOf(const Member &member, const KnownName &knownName)
{
    if (!orEmpty(member.nickname()).isEmpty())
        return member.nickname();
    if (const auto &user = member.profile()) {
        if (!orEmpty(user->displayName()).isEmpty())
            return user->displayName();
        if (!user->username().isEmpty())
            return user->username();
    }
    // The callback may be empty, so it is tested before the call. An empty answer from it counts
    // as no name.
    if (!member.userId().isEmpty() && knownName) {
        const std::optional<QString> known = knownName(member.userId());
        if (known && !known->isEmpty())
            return known;
    }
    return std::nullopt;
}

QString signature(const QList<Member> &members, const KnownName &knownName)
{
    if (members.isEmpty())
        return QString();
    QStringList entries;
    entries.reserve(members.size());
    for (const Member &member : members) {
        QStringList fields{member.userId(), orEmpty(nameOf(member, knownName)), orEmpty(member.nickname()),
                           orEmpty(member.avatarUrl()), member.id()};
        for (const Role &role : member.roles())
            fields << role.id() << role.name() << role.color() << QString::number(role.position());
        entries.append(fields.join(kFieldSep));
    }
    // Sorting makes the signature independent of the order of the members, so a list that is
    // merely reordered causes no rebuild. The roles inside an entry keep their order, and a change
    // there does count.
    entries.sort();
    return entries.join(kEntrySep);
}

std::optional<QRgb> parseHexColor(const QString &text)
{
    QString hex = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    // "#1A2B3C" becomes "FF1A2B3C" and so 0xFF1A2B3C, with full alpha in the top byte. Eight
    // digits are taken as they stand, alpha first.
    if (hex.size() == 6)
        hex.prepend(QStringLiteral("FF"));
    if (hex.size() != 8)
        return std::nullopt;
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QRgb(value);
}

bool Tables::rebuild(const QString &communityKey, const QList<Member> &members, const KnownName &knownName)
{
    // The tables stay readable while the list is empty, but with the key gone the next list that
    // has members is built in full, even if it equals the last one.
    if (members.isEmpty()) {
        m_builtKey.reset();
        return false;
    }
    const QString sig = signature(members, knownName);
    if (m_builtKey == communityKey && m_builtSignature == sig)
        return false;
    m_builtKey = communityKey;
    m_builtSignature = sig;
    m_all.clear();
    m_memberIdByName.clear();
    m_userIdByName.clear();
    m_memberRoleIds.clear();
    m_colourByUser.clear();
    m_colourByName.clear();

    QStringList memberNames;
    QStringList roleNames;
    for (const Member &member : members) {
        // Without a user id a member gets neither a suggestion nor an entry in the maps, and its
        // roles are not collected from it either.
        if (member.userId().isEmpty())
            continue;
        const QString name = orEmpty(nameOf(member, knownName));
        if (!name.isEmpty()) {
            if (!memberNames.contains(name))
                memberNames.append(name);
            // insert replaces an existing entry, so of several members with the same lower-case
            // name the last one is found by both maps.
            m_memberIdByName.insert(name.toLower(), member.id());
            m_userIdByName.insert(name.toLower(), member.userId());
        }
        QSet<QString> roleIds;
        QList<display::RoleColorInput> colours;
        for (const Role &role : member.roles()) {
            if (!role.id().isEmpty())
                roleIds.insert(role.id());
            // Added before the name check, so a role without a name still counts towards the
            // colour of its member.
            colours.append({role.color(), int(role.position())});
            if (role.name().isEmpty())
                continue;
            if (!roleNames.contains(role.name()))
                roleNames.append(role.name());
            // A role whose colour does not parse gets no entry here, and colourOfName can then
            // return none for its name.
            if (const auto colour = parseHexColor(role.color()))
                m_colourByName.insert(role.name().toLower(), *colour);
        }
        m_memberRoleIds.insert(member.id(), roleIds);
        if (const auto hex = display::highestRoleColorHex(colours)) {
            if (const auto colour = parseHexColor(*hex)) {
                m_colourByUser.insert(member.userId(), *colour);
                // Written after this member's roles, so the member's colour replaces that of a
                // role of its own that bears the same name.
                if (!name.isEmpty())
                    m_colourByName.insert(name.toLower(), *colour);
            }
        }
    }
    m_all.append({QStringLiteral("everyone"), Suggestion::Kind::group});
    for (const QString &name : std::as_const(memberNames))
        m_all.append({name, Suggestion::Kind::member});
    for (const QString &name : std::as_const(roleNames))
        m_all.append({name, Suggestion::Kind::role});
    return true;
}

void Tables::invalidate()
{
    // The tables themselves stay in place, so lookups go on answering from the last build until
    // rebuild runs again.
    m_builtKey.reset();
    m_builtSignature.clear();
}

std::optional<QRgb> Tables::colourOfUser(const QString &userId) const
{
    const auto it = m_colourByUser.constFind(userId);
    return it == m_colourByUser.constEnd() ? std::nullopt : std::optional<QRgb>(*it);
}

std::optional<QRgb> Tables::colourOfName(const QString &lowerName) const
{
    const auto it = m_colourByName.constFind(lowerName);
    return it == m_colourByName.constEnd() ? std::nullopt : std::optional<QRgb>(*it);
}

std::optional<QString> Tables::userIdByName(const QString &lowerName) const
{
    const auto it = m_userIdByName.constFind(lowerName);
    return it == m_userIdByName.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QList<Suggestion> Tables::forChannel(const QString &visibility,
                                     const std::optional<QList<PermissionOverride>> &overrides) const
{
    if (visibility.isEmpty() || visibility == QLatin1String("public"))
        return m_all;
    QSet<QString> memberTargets;
    QSet<QString> roleTargets;
    // Missing overrides are treated as an empty list: both target sets stay empty, no member is
    // allowed, and the group and the roles remain.
    for (const PermissionOverride &o : overrides.value_or(QList<PermissionOverride>())) {
        // Only the allow bits are read; an override without the view-channel bit among them adds
        // no target.
        if (!(o.allow() & permissions::kViewChannel))
            continue;
        if (o.targetType() == QLatin1String("member"))
            memberTargets.insert(o.targetId());
        else if (o.targetType() == QLatin1String("role"))
            roleTargets.insert(o.targetId());
    }
    QSet<QString> allowed;
    for (auto it = m_memberIdByName.constBegin(); it != m_memberIdByName.constEnd(); ++it) {
        const QString &memberId = it.value();
        const QSet<QString> roles = m_memberRoleIds.value(memberId);
        // A member override may name either the user id or the member id. With a single override
        // allowing role r1, the members holding r1 pass through the role test and the others are
        // left out.
        if (memberTargets.contains(m_userIdByName.value(it.key())) || memberTargets.contains(memberId) ||
            std::any_of(roles.begin(), roles.end(), [&](const QString &r) { return roleTargets.contains(r); }))
            allowed.insert(it.key());
    }
    QList<Suggestion> out;
    for (const Suggestion &s : m_all) {
        // The filter applies to members alone. Names are lowered to match the keys of the maps
        // that `allowed` was filled from.
        if (s.kind != Suggestion::Kind::member || allowed.contains(s.name.toLower()))
            out.append(s);
    }
    return out;
}

} // namespace mention
