/*
 * Parses the compiled emoji table into one list per category. The table is a single text of lines,
 * each an emoji, a tab and its name; build() walks it once with one pointer, and kCategoryRows
 * tells how many lines go to each category. The order of kInfo, of the row counts and of the lines
 * must therefore agree, or emoji land in the wrong category.
 */
#include "core/emoji/unicode_emoji.h"

namespace emoji_table {
// Generated (see unicode_emoji.h).
extern const int kCategoryRows[unicode_emoji::kCategoryCount];
extern const char kRows[];
} // namespace emoji_table

namespace unicode_emoji {
namespace {

struct CategoryInfo
{
    EmojiCategory category;
    const char *idPart;
    const char *labelKey;
};

constexpr std::array<CategoryInfo, kCategoryCount> kInfo{{
    {EmojiCategory::smileys, "smileys", "emoji_cat_smileys"},
    {EmojiCategory::animals, "animals", "emoji_cat_animals"},
    {EmojiCategory::foods, "foods", "emoji_cat_foods"},
    {EmojiCategory::activities, "activities", "emoji_cat_activities"},
    {EmojiCategory::travel, "travel", "emoji_cat_travel"},
    {EmojiCategory::objects, "objects", "emoji_cat_objects"},
    {EmojiCategory::symbols, "symbols", "emoji_cat_symbols"},
    {EmojiCategory::flags, "flags", "emoji_cat_flags"},
}};

std::array<UnicodeEmojiCategory, kCategoryCount> build()
{
    std::array<UnicodeEmojiCategory, kCategoryCount> out;
    const char *p = emoji_table::kRows;
    for (int c = 0; c < kCategoryCount; ++c) {
        UnicodeEmojiCategory &category = out[size_t(c)];
        category.category = kInfo[size_t(c)].category;
        category.idPart = QString::fromLatin1(kInfo[size_t(c)].idPart);
        category.labelKey = QString::fromLatin1(kInfo[size_t(c)].labelKey);
        category.emojis.reserve(emoji_table::kCategoryRows[c]);
        // The test of *p stops at the closing zero, so a row count larger than the table gives a
        // shorter list and no read past the end.
        for (int i = 0; i < emoji_table::kCategoryRows[c] && *p; ++i) {
            const char *tab = p;
            while (*tab && *tab != '\t')
                ++tab;
            const char *end = *tab ? tab + 1 : tab;
            while (*end && *end != '\n')
                ++end;
            UnicodeEmoji emoji;
            emoji.text = QString::fromUtf8(p, tab - p);
            emoji.name = *tab ? QString::fromUtf8(tab + 1, end - tab - 1) : QString();
            emoji.nameLower = emoji.name.toLower();
            category.emojis.append(std::move(emoji));
            // Steps over a newline but never over the closing zero, which the loop test still has
            // to see.
            p = *end ? end + 1 : end;
        }
    }
    return out;
}

} // namespace

const std::array<UnicodeEmojiCategory, kCategoryCount> &categories()
{
    static const std::array<UnicodeEmojiCategory, kCategoryCount> table = build();
    return table;
}

int totalCount()
{
    int n = 0;
    for (const auto &category : categories())
        n += int(category.emojis.size());
    return n;
}

} // namespace unicode_emoji
