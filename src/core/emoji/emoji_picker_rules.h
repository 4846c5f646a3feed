#pragma once
// The emoji picker's rules without widgets: its sections and their order, the search, the value a
// pick hands over, the most-used list in the preferences, the policy locks and the geometry of the
// anchored panel. The picker's state and loading are in emoji_picker_state.h, its screen in
// src/features/emoji/.
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/emoji/unicode_emoji.h"
#include "core/models/custom_emoji.h"

class Preferences;

enum class EmojiSectionKind { mostUsed, personal, currentServer, externalServer, unicode };

// The picture of a section in its header and, without a server icon, in the rail.
enum class EmojiSectionIcon {
    clock,
    person,
    group,
    server,
    search,
    smileys,
    animals,
    foods,
    activities,
    travel,
    objects,
    symbols,
    flags,
};

struct EmojiSection
{
    QString id;    // "mostUsed", "personal", "current", "server_<id>", "unicode_<category>", "results"
    QString label; // translated (or the server's name)
    EmojiSectionKind kind = EmojiSectionKind::unicode;
    EmojiSectionIcon icon = EmojiSectionIcon::smileys;
    std::optional<QString> iconUrl;
    QList<CustomEmoji> customEmojis;
    QList<UnicodeEmoji> unicodeEmojis;
    QStringList mostUsed;
    std::optional<QString> serverId;
    bool locked = false;

    // 0 most used, 1 personal (4 locked), 2 open server, 3 other server (5 locked), 6 Unicode.
    int rank() const;
    // Cells of the section: most-used entries, then custom emoji, then Unicode emoji.
    int cellCount() const { return int(mostUsed.size() + customEmojis.size() + unicodeEmojis.size()); }
    // The number its header shows (custom plus Unicode).
    int emojiCount() const { return int(customEmojis.size() + unicodeEmojis.size()); }
};

// A custom most-used entry, read with the case-sensitive pattern of the list.
struct MostUsedToken
{
    QString name;
    QString id;
    std::optional<QString> serverId;
    bool animated = false;
};

namespace emoji_picker {

inline constexpr int kMostUsedLimit = 32;
inline constexpr auto kMostUsedKey = "emoji_picker_mru";
inline constexpr auto kMostUsedId = "mostUsed";
inline constexpr auto kResultsId = "results";

// The sections a picker starts with: the (still empty) most-used section and the eight Unicode
// categories in order.
QList<EmojiSection> initialSections();
EmojiSection mostUsedSection(const QStringList &entries);
EmojiSection unicodeSection(const UnicodeEmojiCategory &category);
EmojiSectionIcon iconOf(EmojiCategory category);

// Appends `added`, sorts the whole list by rank (equal ranks keep their order).
void addSections(QList<EmojiSection> &sections, QList<EmojiSection> added);

// What the picker shows for a search text: every section for a blank text; else one "results"
// section (custom matches by name, then Unicode matches by name; unlocked sections only; most-used
// entries not searched), or none when nothing matches.
QList<EmojiSection> effectiveSections(const QList<EmojiSection> &sections, const QString &searchText);

// The first match of the most-used token pattern in `entry` (case matters); none without one.
std::optional<MostUsedToken> parseMostUsedToken(const QString &entry);

// The value of a custom pick from a section owned by `sectionServerId` (none for personal, open
// server and results): ":" + name + ":" with `preferShortcode` and no section server, else the
// token. The token is what goes into the most-used list either way.
QString customPickValue(const CustomEmoji &emoji, const std::optional<QString> &sectionServerId,
                        bool preferShortcode);

struct MostUsedPick
{
    QString value;
    bool record = false; // false for a custom-looking entry that does not parse
};
MostUsedPick mostUsedPickValue(const QString &entry, bool preferShortcode);

// Whether a most-used entry is blocked by the open server's policy.
bool isMostUsedBlocked(const QString &entry, bool allowPersonal, bool allowExternal,
                       const std::optional<QString> &openServerId);

// The stored most-used list ("emoji_picker_mru"); empty when missing or not a list of texts
// (texts inside a list of mixed values are kept).
QStringList readMostUsed(const Preferences &prefs);
// Moves `entry` to the front, keeps the first 32. False when the store refused the write.
bool recordMostUsed(Preferences &prefs, const QString &entry);

// The anchored panel in window coordinates: 440 wide, its bottom 8 above the anchor's top, its
// height min(anchorTop - 20, 400) clamped to 260 .. H - 24. In a window under 284 high the minimum
// gives way: the panel is H - 24 high (never less than 0).
QRect anchoredPanelGeometry(const QRect &anchor, const QSize &window);

// "External emojis are blocked on {server}" + " · " + the section's label.
QString lockedNotice(const QString &openServerName, const QString &sectionLabel);

} // namespace emoji_picker
