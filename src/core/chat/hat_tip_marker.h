#pragma once
// The hat-tip line: a message whose whole content is "[tiphat:<hat>:<target>(:<name>)]", with "-"
// for a missing hat or target and the name in URI component encoding.
#include <QList>
#include <QString>

#include <optional>

struct HatTipMarker
{
    std::optional<QString> hatId;
    std::optional<QString> targetUserId;
    std::optional<QString> targetName;

    // A marker only when the whole content is one: "[tiphat]" or "[tiphat:" with at most three
    // fields and "]" at the end, and a name that decodes. Anything else is an ordinary message.
    static std::optional<HatTipMarker> parse(const QString &content);
    QString encode() const;

    friend bool operator==(const HatTipMarker &, const HatTipMarker &) = default;
};

namespace hat_tip {

struct Candidate
{
    QString userId;
    QString effectiveName; // nickname, else display name, else username, else "User"
};

// The member a "/tiphat" argument names: "@" and blanks dropped, compared without letter case; a
// member whose whole name matches wins over the first whose name only starts with the text.
std::optional<QString> resolveTarget(const QString &argument, const QList<Candidate> &members);

} // namespace hat_tip
