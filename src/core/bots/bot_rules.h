#pragma once
// What the bot screens decide without widgets: a discovered bot as its card reads it, the card
// grid's columns and widths, when a card's add button shows only its icon, the direction a bot's
// own text reads in, the permission switches a bot's grant is chosen with and the bits that go
// out, the picker's search, and the order of the servers a bot may be added to.
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "core/base/json.h"
#include "core/models/server.h"
#include "core/services/app_mode.h"
#include "core/utils/permissions/permissions.h"

namespace bot_rules {

// ---- a bot of the central service's directory
struct BotCardData
{
    QString id;          // "" when missing
    QString name;        // the id when missing
    QString description; // trimmed
    QString iconUrl;
    qint64 commandCount = 0;
    qint64 serverCount = 0;
    qint64 requestedPermissions = 0;

    // Lenient: a missing or mistyped key takes its default; numbers are truncated.
    static BotCardData fromJson(const Json &bot);
    // What its placeholder's tint is derived from: the id, else the name.
    QString tintKey() const;
};

// The bots a discovery page shows: the objects among the answer's entries, empty ones dropped, at
// most kDiscoveryLimit of them.
QList<Json> discoveredBots(const QList<Json> &bots);

// ---- the card grid
inline constexpr int kNarrowPadding = 12; // px at each side on a narrow window
inline constexpr int kWidePadding = 24;   // px
inline constexpr int kCardGap = 10;       // px between cards and between rows
inline constexpr int kTwoColumnsFrom = 640;
inline constexpr int kThreeColumnsFrom = 1000;
inline constexpr int kDiscoveryLimit = 20; // bots asked for; there is no paging

int pagePadding(bool narrowWindow);
// Columns for the width left inside the page padding: 1 below 640 px, 2 below 1000, else 3.
int gridColumns(double availableWidth);
double cardWidth(double availableWidth, int columns);
int gridRows(int count, int columns);

// ---- a card's add button
inline constexpr int kCardPadding = 14;       // px inside a card
inline constexpr int kCardAvatar = 44;        // px
inline constexpr int kLongLabelFrom = 480;    // px of card width
inline constexpr int kCompactBelow = 150;     // px of free width
inline constexpr double kCompactShare = 0.48; // of the card's width
inline constexpr int kButtonLabelRoom = 44;   // px the button takes beside its label

// "add_bot_to_server" on a card at least 480 px wide, else "bot_card_add".
QString addLabelKey(double cardWidth);
// Whether the button shows its icon alone, for a label `labelWidth` px wide on one line.
bool addButtonCompact(double cardWidth, double labelWidth);
// The tooltip is left out only where the long label shows in full.
bool addButtonHasTooltip(double cardWidth, bool compact);

// ---- text direction
// Right-to-left when more than 40 % of the words that carry letters begin with a right-to-left
// letter; left-to-right otherwise (also for text without letters).
Qt::LayoutDirection guessDirection(const QString &text);

// ---- the permissions dialog
struct AskedGroup
{
    QString name; // the group's name as the table holds it
    std::vector<permissions::PermissionInfo> entries;
};
// The switches: the offered table entries whose bit is requested, grouped as the role editor
// groups them, the groups in the order of their first entry.
QList<AskedGroup> askedGroups(qint64 requested, AppMode mode);
// The bits of every switch shown.
qint64 shownBits(const QList<AskedGroup> &groups);
// Installing (no grant): the requested bits without the administrator bit; editing: the requested
// bits that are also granted now.
qint64 initialAllowedBits(qint64 requested, std::optional<qint64> granted);
// What a confirmation answers: none when there is no switch; else the allowed bits, of which only
// those whose switch was shown go out (a bit nobody saw is never granted).
std::optional<qint64> confirmedBits(qint64 allowed, const QList<AskedGroup> &groups);

// ---- the bot picker
// The bots whose lower-cased "name" or "description" contains the lower-cased, trimmed query, in
// the given order; all of them for an empty query.
QList<Json> pickerMatches(const QList<Json> &bots, const QString &query);

// ---- the server picker
// A server's check: allowed 2, still checking 1, refused 0.
int serverRank(std::optional<bool> answer);
// The servers by rank, highest first, then by lower-cased name; `answers` by server id.
QList<Server> orderedServers(const QList<Server> &servers, const QHash<QString, bool> &answers);
// The name a server shows: its name, else its id.
QString serverLabel(const Server &server);

} // namespace bot_rules
