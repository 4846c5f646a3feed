/*
 * Gives each kind of section its icon glyph, so the rail and the grid headers draw the same
 * picture for it. of() links EmojiSectionIcon to the glyphs, while lock and insertEmoticon have no
 * enumerator and are drawn directly by name.
 */
#pragma once
// Icons of the emoji picker (Material icon font code points).
#include "kit/controls/buttons/glyph.h"
#include "core/emoji/emoji_picker_rules.h"

namespace picker_icons {

inline constexpr Glyph schedule{0xe8b5};
inline constexpr Glyph person{0xe7fd};
inline constexpr Glyph group{0xe7ef};
inline constexpr Glyph dns{0xe875};
inline constexpr Glyph search{0xe8b6};
inline constexpr Glyph emojiEmotions{0xea22};
inline constexpr Glyph pets{0xe91d};
inline constexpr Glyph fastfood{0xe57a};
inline constexpr Glyph directionsRun{0xe566};
inline constexpr Glyph locationCity{0xe7f1};
inline constexpr Glyph lightbulb{0xe0f0};
inline constexpr Glyph emojiSymbols{0xea1e};
inline constexpr Glyph flag{0xe153};
inline constexpr Glyph lock{0xe897};
inline constexpr Glyph add{0xe145};
inline constexpr Glyph close{0xe5cd};
inline constexpr Glyph insertEmoticon{0xe24e}; // the faint outlined face of an empty footer

constexpr Glyph of(EmojiSectionIcon icon)
{
    // There is no default label, so a compiler can warn when an enumerator is added without a
    // case. A new one needs a glyph constant above and a case here.
    switch (icon) {
    case EmojiSectionIcon::clock:
        return schedule;
    case EmojiSectionIcon::person:
        return person;
    case EmojiSectionIcon::group:
        return group;
    case EmojiSectionIcon::server:
        return dns;
    case EmojiSectionIcon::search:
        return search;
    case EmojiSectionIcon::smileys:
        return emojiEmotions;
    case EmojiSectionIcon::animals:
        return pets;
    case EmojiSectionIcon::foods:
        return fastfood;
    case EmojiSectionIcon::activities:
        return directionsRun;
    case EmojiSectionIcon::travel:
        return locationCity;
    case EmojiSectionIcon::objects:
        return lightbulb;
    case EmojiSectionIcon::symbols:
        return emojiSymbols;
    case EmojiSectionIcon::flags:
        return flag;
    }
    // Reached by a value that matches no case; the smiley is used then, so the function still has
    // a result.
    return emojiEmotions;
}

} // namespace picker_icons
