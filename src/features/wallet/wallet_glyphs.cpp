/*
 * Finds an icon's code point by walking a small constant table, with a fixed fallback icon.
 */
#include "features/wallet/wallet_glyphs.h"

namespace wallet {

Glyph historyGlyph(QStringView name)
{
    constexpr ::glyphs::NamedGlyph table[] = {
        {"card_giftcard", Glyph{0xe8f6}}, {"volunteer_activism", Glyph{0xea70}},
        {"add_card", Glyph{0xeb86}},      {"rocket_launch", Glyph{0xeb9b}},
        {"flag", Glyph{0xe153}},          {"emoji_events", Glyph{0xea23}},
        {"storefront", Glyph{0xea12}},    {"undo", Glyph{0xe166}},
        {"gavel", Glyph{0xe90e}},         {"verified", Glyph{0xef76}},
        {"support_agent", Glyph{0xf0e2}}, {"celebration", Glyph{0xea65}},
        {"receipt_long", Glyph{0xef6e}},
    };
    // The comparison is exact and case-sensitive: "flag" finds its entry, while "Flag" runs off
    // the table and gets the fallback.
    for (const ::glyphs::NamedGlyph &g : table)
        if (name == QLatin1String(g.name))
            return g.glyph;
    return Glyph{0xe429}; // tune
}

} // namespace wallet
