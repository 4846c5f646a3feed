#pragma once
// What a discovery card shows of a server, without drawing it: its chips (the category, three
// tags and a "+n" for the rest), the join area (banned, joined, full or the button), the activity
// line, the pictures' addresses and the clan's flag with its label. The card's painter reads these;
// tests read them in tables.
#include <QList>
#include <QString>

#include <optional>

#include "core/models/server.h"

namespace cosmetics {
struct BannerItem;
}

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

// Whether the card shows the server's pet: its "pet_coat" names a known coat.
bool showsPet(const Server &server);
// The clan's flag over the banner's lower edge: the catalogue banner the server's "clan_banner_id"
// names, unless the server shows a pet (whose cloth stands there); none for an id outside the
// catalogue.
const cosmetics::BannerItem *clanFlagOf(const Server &server);
// The flag's tooltip and accessible name: "clan_banner_of" with the server's clan tag, or
// "clan_banner_title" for a server without one.
QString clanLabelOf(const Server &server);

} // namespace discovery
