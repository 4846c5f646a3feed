#pragma once
// What a discovery card shows of a server, without drawing it: its chips (the category, three
// tags and a "+n" for the rest), the join area (banned, joined, full or the button), the activity
// line and the pictures' addresses. The card's painter reads these; tests read them in tables.
#include <QList>
#include <QString>

#include <optional>

#include "core/models/server.h"

namespace discovery {

struct CardChip
{
    enum class Kind { category, tag, more };
    Kind kind = Kind::tag;
    QString label;
    QString value; // the category slug or the tag; empty for "more"
    friend bool operator==(const CardChip &, const CardChip &) = default;
};
// The category chip first, then the first three tags, then "+n" for the tags not shown.
QList<CardChip> cardChips(const Server &server);
inline constexpr int kTagChips = 3;

enum class JoinArea { banned, joined, full, button };
// A cap of 1 or more that the member count has reached (none, 0 or below: no cap).
bool atCap(const Server &server);
JoinArea joinAreaOf(const Server &server, bool member, bool banned, bool full);
// The whole card opens the server only for a member who was not refused as banned.
inline bool cardOpens(bool member, bool banned)
{
    return member && !banned;
}

struct Activity
{
    enum class Marker { onlineDot, people, offlineDot };
    Marker marker = Marker::offlineDot;
    QString text;
    friend bool operator==(const Activity &, const Activity &) = default;
};
Activity activityOf(const Server &server);

// The card's picture addresses, resolved against the server's API address.
QString iconUrlOf(const Server &server);
QString bannerUrlOf(const Server &server);
// The letter of the avatar: the first character of the name, upper-cased; "?" for none.
QString avatarLetter(const QString &name);

} // namespace discovery
