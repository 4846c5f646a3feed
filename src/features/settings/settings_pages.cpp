// The pages of the user settings, in their order. A feature adds its page here with one line: its
// key (a home::settings_tab value when others open it by name), its title key, its icon and its
// factory. Pages that do not exist yet are left out: the openers of their keys say so instead.
#include "core/home/home_view.h"
#include "features/e2ee/e2ee_settings_pane.h"
#include "features/home/account_pane.h"
#include "features/home/game_library_panel.h"
#include "features/settings/emoji_settings_page.h"
#include "features/settings/settings_window.h"

namespace {
constexpr Glyph kAccountGlyph{0xe853};    // a person in a circle
constexpr Glyph kEmojiGlyph{0xe7f2};      // a smiling face
constexpr Glyph kGamesGlyph{0xe338};      // a game pad
constexpr Glyph kEncryptionGlyph{0xe897}; // a lock
} // namespace

const QList<SettingsPage> &settings_pages::registered()
{
    static const QList<SettingsPage> pages{
        {QString::fromLatin1(home::settings_tab::account), QStringLiteral("settings_tab_account"), kAccountGlyph,
         [](SessionContext &session, const SettingsInputs &) { return makeAccountPane(session, nullptr); }},
        {QString::fromLatin1(home::settings_tab::emojis), QStringLiteral("settings_tab_emojis"), kEmojiGlyph,
         [](SessionContext &session, const SettingsInputs &inputs) { return new EmojiSettingsPage(session, inputs); }},
        {QString::fromLatin1(home::settings_tab::encryption), QStringLiteral("e2ee_title"), kEncryptionGlyph,
         [](SessionContext &session, const SettingsInputs &) { return makeE2eeSettingsPane(session, nullptr); }},
        {QString::fromLatin1(home::settings_tab::games), QStringLiteral("settings_tab_games"), kGamesGlyph,
         [](SessionContext &session, const SettingsInputs &) { return makeGameLibraryPane(session, nullptr); }},
    };
    return pages;
}

settings_pages::FooterFactory settings_pages::footer()
{
    return {};
}
