#pragma once
// What the member list of a server gives the chat: the names a composer offers after "@" (the
// group "everyone", members, roles), role colours by user and by name, and which members a
// non-public channel may offer. One set per session, shared by the views of its server and
// rebuilt only when the member list changed in a way that shows.
#include <QHash>
#include <QList>
#include <QRgb>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "core/models/member.h"
#include "core/models/permission_override.h"

namespace mention {

struct Suggestion
{
    enum class Kind { group, member, role };
    QString name;
    Kind kind = Kind::member;
    friend bool operator==(const Suggestion &, const Suggestion &) = default;
};

// A name for a user id from what is cached elsewhere (users, member overlays), or none.
using KnownName = std::function<std::optional<QString>(const QString &userId)>;

// The nickname, else the member's own display name or username, else the known name; none when
// all are empty.
std::optional<QString> nameOf(const Member &member, const KnownName &knownName);

// One text per member list that changes whenever anything the tables or the overlays hold
// changes: user ids, mention names, server nicknames and avatars, and each role's id, name,
// colour and position. "" for an empty list.
QString signature(const QList<Member> &members, const KnownName &knownName);

// "#RRGGBB" or "RRGGBB" opaque, "AARRGGBB" with its own alpha; none for anything else.
std::optional<QRgb> parseHexColor(const QString &text);

class Tables
{
public:
    // Rebuilds the tables for `members` of the server at `communityKey`; nothing happens (false)
    // when the key and the signature are those of the last build. An empty list keeps the tables.
    bool rebuild(const QString &communityKey, const QList<Member> &members, const KnownName &knownName);
    // Forgets which list the tables were built from, so the next rebuild runs in full.
    void invalidate();

    // "everyone", then members, then roles, each in the order first seen.
    const QList<Suggestion> &all() const { return m_all; }
    std::optional<QRgb> colourOfUser(const QString &userId) const;
    // By a lower-case mention or role name; a member's own name wins over a role of that name.
    std::optional<QRgb> colourOfName(const QString &lowerName) const;
    std::optional<QString> userIdByName(const QString &lowerName) const;

    // The suggestions a channel offers. A public channel (or one without a visibility) offers all;
    // any other offers the group and the roles, and only the members with an explicit
    // view-channel allow on themselves or one of their roles. Without overrides (`overrides` none:
    // their request failed) no member is offered.
    QList<Suggestion> forChannel(const QString &visibility,
                                 const std::optional<QList<PermissionOverride>> &overrides) const;

private:
    std::optional<QString> m_builtKey;
    QString m_builtSignature;
    QList<Suggestion> m_all;
    QHash<QString, QString> m_memberIdByName;      // lower-case name -> member id
    QHash<QString, QString> m_userIdByName;        // lower-case name -> user id
    QHash<QString, QSet<QString>> m_memberRoleIds; // member id -> role ids
    QHash<QString, QRgb> m_colourByUser;
    QHash<QString, QRgb> m_colourByName;
};

} // namespace mention
