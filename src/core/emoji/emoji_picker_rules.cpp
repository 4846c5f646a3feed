/*
 * Builds, orders and searches the picker's sections, and decides what a pick inserts and whether
 * it is allowed. The list starts with initialSections, grows through addSections, which restores
 * the rank order, and is read through effectiveSections, which leaves it untouched. Most-used
 * entries are plain texts: one starting with "<" is treated as a custom emoji token, anything else
 * as an ordinary emoji. They persist in Preferences, where recordMostUsed rewrites the list that
 * readMostUsed returns.
 */
#include "core/emoji/emoji_picker_rules.h"

#include <QRegularExpression>

#include <algorithm>

#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/l10n/translations.h"

namespace {

constexpr int kPanelWidth = 440;     // px
constexpr int kPanelMargin = 12;     // px from the window's sides
constexpr int kPanelMaxHeight = 400; // px
constexpr int kPanelMinHeight = 260; // px
constexpr int kPanelGap = 8;         // px between the panel's bottom and the anchor's top

// Most-used entries: case matters (unlike the token patterns of message text).
const QRegularExpression &mostUsedTokenRe()
{
    // Group 1 is the name, 2 the id, and 3 the optional server part with its "@". For
    // <:wave:0123abcd@89abcdef> they are "wave", "0123abcd" and "@89abcdef". The pattern is not
    // anchored, so it may match inside a longer text. The static is built on the first call and
    // shared afterwards.
    static const QRegularExpression re(
        QStringLiteral("<a?:([a-z0-9_]{2,32}):([a-f0-9-]{8,})(@[a-f0-9-]{8,})?>"));
    return re;
}

const QRegularExpression &serverSuffixRe()
{
    // Here the group leaves out the "@", so the capture compares directly with a server id. The
    // closing ">" ties the match to the end of a token.
    static const QRegularExpression re(QStringLiteral("@([a-f0-9-]{8,})>"));
    return re;
}

} // namespace

int EmojiSection::rank() const
{
    // Locking moves a personal section from 1 to 4 and another server's from 3 to 5, so those fall
    // behind the usable custom sections yet stay ahead of Unicode. The open server's rank ignores
    // the lock. There is no default case, which lets the compiler warn when a new kind is not
    // handled.
    switch (kind) {
    case EmojiSectionKind::mostUsed:
        return 0;
    case EmojiSectionKind::personal:
        return locked ? 4 : 1;
    case EmojiSectionKind::currentServer:
        return 2;
    case EmojiSectionKind::externalServer:
        return locked ? 5 : 3;
    case EmojiSectionKind::unicode:
        return 6;
    }
    return 6;
}

namespace emoji_picker {

EmojiSectionIcon iconOf(EmojiCategory category)
{
    switch (category) {
    case EmojiCategory::smileys:
        return EmojiSectionIcon::smileys;
    case EmojiCategory::animals:
        return EmojiSectionIcon::animals;
    case EmojiCategory::foods:
        return EmojiSectionIcon::foods;
    case EmojiCategory::activities:
        return EmojiSectionIcon::activities;
    case EmojiCategory::travel:
        return EmojiSectionIcon::travel;
    case EmojiCategory::objects:
        return EmojiSectionIcon::objects;
    case EmojiCategory::symbols:
        return EmojiSectionIcon::symbols;
    case EmojiCategory::flags:
        return EmojiSectionIcon::flags;
    }
    return EmojiSectionIcon::smileys;
}

EmojiSection mostUsedSection(const QStringList &entries)
{
    EmojiSection s;
    s.id = QString::fromLatin1(kMostUsedId);
    s.label = i18n::tr(QStringLiteral("emoji_most_used"));
    s.kind = EmojiSectionKind::mostUsed;
    s.icon = EmojiSectionIcon::clock;
    s.mostUsed = entries;
    return s;
}

EmojiSection unicodeSection(const UnicodeEmojiCategory &category)
{
    EmojiSection s;
    s.id = QStringLiteral("unicode_") + category.idPart;
    // The label is stored already translated, so a section keeps the language it was built in
    // until it is built again.
    s.label = i18n::tr(category.labelKey);
    s.kind = EmojiSectionKind::unicode;
    s.icon = iconOf(category.category);
    s.unicodeEmojis = category.emojis;
    return s;
}

QList<EmojiSection> initialSections()
{
    QList<EmojiSection> out;
    out.reserve(1 + unicode_emoji::kCategoryCount);
    // Most used (rank 0) goes before the Unicode sections (rank 6), so the list is in rank order
    // without a sort.
    out.append(mostUsedSection({}));
    for (const auto &category : unicode_emoji::categories())
        out.append(unicodeSection(category));
    return out;
}

void addSections(QList<EmojiSection> &sections, QList<EmojiSection> added)
{
    for (auto &s : added)
        sections.append(std::move(s));
    // Stability keeps the categories in their given order, as they all rank 6. Adding an external
    // server (3) and then a personal section (1) to the initial list gives 0, 1, 3, 6 and so on.
    // Nothing is matched by id, so adding the same section twice shows it twice.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const EmojiSection &a, const EmojiSection &b) { return a.rank() < b.rank(); });
}

QList<EmojiSection> effectiveSections(const QList<EmojiSection> &sections, const QString &searchText)
{
    // Trimming makes a search of spaces alone count as blank, which brings the full list back.
    const QString query = searchText.trimmed().toLower();
    if (query.isEmpty())
        return sections;
    QList<CustomEmoji> custom;
    QList<UnicodeEmoji> unicode;
    for (const EmojiSection &s : sections) {
        // Locked sections are left out here because the merged results carry no lock of their own.
        if (s.locked)
            continue;
        for (const CustomEmoji &e : s.customEmojis)
            if (e.name().contains(query))
                custom.append(e);
        for (const UnicodeEmoji &e : s.unicodeEmojis)
            if (e.nameLower.contains(query))
                unicode.append(e);
    }
    if (custom.isEmpty() && unicode.isEmpty())
        return {};
    // Plain comparison of the texts (upper-case sorts before lower-case).
    std::stable_sort(custom.begin(), custom.end(),
                     [](const CustomEmoji &a, const CustomEmoji &b) { return a.name() < b.name(); });
    std::stable_sort(unicode.begin(), unicode.end(),
                     [](const UnicodeEmoji &a, const UnicodeEmoji &b) { return a.name < b.name; });
    EmojiSection results;
    results.id = QString::fromLatin1(kResultsId);
    results.label = i18n::tr(QStringLiteral("emoji_search_results"));
    // The results section has no serverId and is not locked, so a pick made with its server id is
    // treated by customPickValue like one from a personal section.
    results.kind = EmojiSectionKind::personal;
    results.icon = EmojiSectionIcon::search;
    results.customEmojis = std::move(custom);
    results.unicodeEmojis = std::move(unicode);
    return {results};
}

std::optional<MostUsedToken> parseMostUsedToken(const QString &entry)
{
    const QRegularExpressionMatch m = mostUsedTokenRe().match(entry);
    if (!m.hasMatch())
        return std::nullopt;
    MostUsedToken token;
    token.name = m.captured(1);
    token.id = m.captured(2);
    // Drops the leading "@" from the group. Without a server part serverId stays unset, which is
    // distinct from an empty id.
    if (m.hasCaptured(3))
        token.serverId = m.captured(3).mid(1);
    token.animated = entry.startsWith(QLatin1String("<a:"));
    return token;
}

QString customPickValue(const CustomEmoji &emoji, const std::optional<QString> &sectionServerId,
                        bool preferShortcode)
{
    if (preferShortcode && !sectionServerId)
        return QLatin1Char(':') + emoji.name() + QLatin1Char(':');
    return emoji.toToken(sectionServerId);
}

// Works on the stored text alone, without the emoji's record. With preferShortcode,
// <:wave:0123abcd> becomes ":wave:", while <:wave:0123abcd@89abcdef> stays a token, because a
// short code could not say which server it comes from.
MostUsedPick mostUsedPickValue(const QString &entry, bool preferShortcode)
{
    if (!entry.startsWith(QLatin1Char('<')))
        return {entry, true};
    const QRegularExpressionMatch m = mostUsedTokenRe().match(entry);
    if (!m.hasMatch())
        return {entry, false};
    if (preferShortcode && !m.hasCaptured(3))
        return {QLatin1Char(':') + m.captured(1) + QLatin1Char(':'), true};
    return {entry, true};
}

// The order of the checks is the policy: an ordinary emoji is never blocked, a token without a
// server part follows allowPersonal, and one from the open server passes even when external emoji
// are off. With no server open, each token with a server part counts as external.
bool isMostUsedBlocked(const QString &entry, bool allowPersonal, bool allowExternal,
                       const std::optional<QString> &openServerId)
{
    if (!entry.startsWith(QLatin1Char('<')))
        return false;
    const QRegularExpressionMatch m = serverSuffixRe().match(entry);
    if (!m.hasMatch())
        return !allowPersonal;
    if (openServerId && m.captured(1) == *openServerId)
        return false;
    return !allowExternal;
}

// The limit is not applied here: a longer stored list is returned whole until the next
// recordMostUsed trims it.
QStringList readMostUsed(const Preferences &prefs)
{
    QStringList out;
    const std::optional<Json> stored = prefs.value(QString::fromLatin1(kMostUsedKey));
    if (!stored || !stored->is_array())
        return out;
    for (const Json &item : *stored)
        if (item.is_string())
            out.append(QString::fromStdString(item.get<std::string>()));
    return out;
}

bool recordMostUsed(Preferences &prefs, const QString &entry)
{
    QStringList list = readMostUsed(prefs);
    // Removing before prepending keeps a repeated pick from growing the list. A new entry on a
    // full list makes 33, and the resize drops the oldest.
    list.removeOne(entry);
    list.prepend(entry);
    if (list.size() > kMostUsedLimit)
        list.resize(kMostUsedLimit);
    // The array is rebuilt from the texts that were read, so stored items of other types disappear
    // with this write.
    Json array = Json::array();
    for (const QString &e : list)
        array.push_back(e.toStdString());
    return prefs.setValue(QString::fromLatin1(kMostUsedKey), array);
}

QRect anchoredPanelGeometry(const QRect &anchor, const QSize &window)
{
    const int x = anchor.x();
    const int y = anchor.y();
    // Centred on the anchor, then clamped. An anchor at x 1200, 40 wide, in a window 1280 wide
    // gives 1000, which would end at 1440, so left becomes 1280 - 440 - 12 = 828.
    int left = x + anchor.width() / 2 - kPanelWidth / 2;
    if (left + kPanelWidth > window.width() - kPanelMargin)
        left = window.width() - kPanelWidth - kPanelMargin;
    // Checked after the right edge so that the left margin wins in a window too narrow for both:
    // at 400 wide the step above gives -52, and this makes it 12.
    if (left < kPanelMargin)
        left = kPanelMargin;
    const int maxHeight = window.height() - 2 * kPanelMargin;
    // The 20 is the gap plus the top margin (8 + 12): an anchor at y 300 gives height 280 and top
    // 300 - 8 - 280 = 12, exactly the margin.
    int height = std::min(y - 20, kPanelMaxHeight);
    // In a window under 284 high the minimum (260) would not fit: the maximum wins.
    height = std::max(height, kPanelMinHeight);
    // The outer max keeps the height from going negative in a window lower than its two margins.
    height = std::max(0, std::min(height, maxHeight));
    int top = y - kPanelGap - height;
    // A panel that would start above the window slides down so that its search field stays
    // visible (it then overlaps the anchor rather than losing its top).
    if (top < kPanelMargin)
        top = std::min(kPanelMargin, std::max(0, window.height() - height));
    return {left, top, kPanelWidth, height};
}

QString lockedNotice(const QString &openServerName, const QString &sectionLabel)
{
    return i18n::trArgs(QStringLiteral("emoji_external_blocked"), {{QStringLiteral("server"), openServerName}}) +
           QStringLiteral(" · ") + sectionLabel;
}

} // namespace emoji_picker
