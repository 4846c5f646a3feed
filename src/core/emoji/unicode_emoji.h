#pragma once
// The Unicode emoji set of the picker: eight categories, each an ordered list of emoji with their
// English names, compiled in from a table generated at build time (src/tools/emoji_table_gen.cpp
// over unicode-data's emoji-test.txt). Fully-qualified emoji only, no skin-tone variants.
#include <QList>
#include <QString>

#include <array>

struct UnicodeEmoji
{
    QString text;
    QString name;      // English name as the data set gives it ("grinning face", "flag: Japan")
    QString nameLower; // the name in lower case, for search
};

enum class EmojiCategory { smileys, animals, foods, activities, travel, objects, symbols, flags };

struct UnicodeEmojiCategory
{
    EmojiCategory category;
    QString idPart;   // "smileys", "animals", ...
    QString labelKey; // "emoji_cat_smileys", ...
    QList<UnicodeEmoji> emojis;
};

namespace unicode_emoji {

inline constexpr int kCategoryCount = 8;

// The eight categories in the picker's order, read from the compiled table on first use (UI
// thread; a few hundred microseconds) and kept for the process.
const std::array<UnicodeEmojiCategory, kCategoryCount> &categories();

// Every emoji of every category (1,800 and more with the current data set).
int totalCount();

} // namespace unicode_emoji
