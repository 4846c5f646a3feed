// The pages of the user settings, one per visible tab in its order: the tab rules (core/settings)
// say which tabs show; each tab's factory is here. A tab whose screen has not landed shows a
// placeholder page.
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/settings/settings_tabs.h"
#include "features/e2ee/e2ee_settings_pane.h"
#include "features/forge/spark_forge_screen.h"
#include "features/home/account_pane.h"
#include "features/people/blocked_people_list.h"
#include "features/rewards/rewards_screen.h"
#include "features/settings/account_tab.h"
#include "features/settings/appearance_tab.h"
#include "features/settings/bots_tab.h"
#include "features/settings/emoji_settings_page.h"
#include "features/settings/general_tab.h"
#include "features/settings/language_tab.h"
#include "features/settings/notifications_tab.h"
#include "features/settings/settings_window.h"
#include "features/settings/video_tab.h"
#include "features/settings/voice_tab.h"
#include "features/sparks/my_sparks_tab.h"

using user_settings::Tab;

namespace {

using Factory = std::function<QWidget *(SessionContext &session, const SettingsInputs &inputs)>;

// Only picks a callable and builds no widget: SettingsWindow::showPage runs it the first time a
// tab is shown, so an unopened tab costs nothing. The switch has no default label, which lets a
// compiler with switch warnings on point out a new Tab value that has no case.
Factory factoryOf(Tab tab)
{
    switch (tab) {
    case Tab::account:
        return [](SessionContext &session, const SettingsInputs &inputs) { return new AccountTab(session, inputs); };
    case Tab::emojis:
        return [](SessionContext &session, const SettingsInputs &inputs) {
            return new EmojiSettingsPage(session, inputs);
        };
    case Tab::encryption:
        return [](SessionContext &session, const SettingsInputs &) { return makeE2eeSettingsPane(session, nullptr); };
    case Tab::general:
        return [](SessionContext &session, const SettingsInputs &) { return new GeneralTab(session); };
    case Tab::appearance:
        return [](SessionContext &session, const SettingsInputs &) { return new AppearanceTab(session); };
    case Tab::language:
        return [](SessionContext &session, const SettingsInputs &inputs) { return new LanguageTab(session, inputs); };
    case Tab::notifications:
        return [](SessionContext &session, const SettingsInputs &) { return new NotificationsTab(session); };
    case Tab::blocked:
        return
            [](SessionContext &session, const SettingsInputs &) { return new people_ui::BlockedPeopleList(session); };
    case Tab::voice:
        return [](SessionContext &session, const SettingsInputs &inputs) { return new VoiceTab(session, inputs); };
    case Tab::bots:
        return [](SessionContext &session, const SettingsInputs &) { return new BotsSettingsScreen(session); };
    case Tab::video:
        return [](SessionContext &session, const SettingsInputs &inputs) { return new VideoTab(session, inputs); };
    case Tab::rewards:
        // The app mode is read when the page is made, so onOpenForge is set only if the forge tab
        // shows in that mode. Otherwise the option keeps its default.
        return [](SessionContext &session, const SettingsInputs &inputs) {
            RewardsScreen::Options options;
            options.serverId = inputs.selectedServerId;
            const auto shown = user_settings::visibleTabs(user_settings::conditionsOf(session.app().mode()));
            // The callback has to be in the options before the screen exists, so it captures a
            // shared holder that is filled right after construction. The QPointer inside turns
            // null when the screen is destroyed. A call before the fill or after the destruction
            // therefore does nothing.
            auto self = std::make_shared<QPointer<QWidget>>();
            if (user_settings::tabShown(Tab::forge, shown))
                options.onOpenForge = [self] {
                    // SettingsWindow::of climbs the parents from the screen. On a screen that is
                    // not inside a settings window it gives null, and the request is dropped.
                    if (*self)
                        if (SettingsWindow *window = SettingsWindow::of(*self))
                            window->showPage(user_settings::tabKey(Tab::forge));
                };
            auto *screen = new RewardsScreen(session, std::move(options));
            *self = screen;
            return screen;
        };
    case Tab::sparks:
        return [](SessionContext &session, const SettingsInputs &) {
            MySparksTab::Options options;
            const auto shown = user_settings::visibleTabs(user_settings::conditionsOf(session.app().mode()));
            // This callback is handed the widget it is called from, so it can find the window
            // without the shared holder the rewards and forge pages use.
            if (user_settings::tabShown(Tab::forge, shown))
                options.onOpenForge = [](QWidget *from) {
                    if (SettingsWindow *window = SettingsWindow::of(from))
                        window->showPage(user_settings::tabKey(Tab::forge));
                };
            return new MySparksTab(session, std::move(options));
        };
    case Tab::forge:
        return [](SessionContext &session, const SettingsInputs &) {
            SparkForgeScreen::Options options;
            const auto shown = user_settings::visibleTabs(user_settings::conditionsOf(session.app().mode()));
            // Same holder as on the rewards page, for the way back: the forge page links to the
            // sparks tab, and only if that tab is visible in this mode.
            auto self = std::make_shared<QPointer<QWidget>>();
            if (user_settings::tabShown(Tab::sparks, shown))
                options.openSparks = [self] {
                    if (*self)
                        if (SettingsWindow *window = SettingsWindow::of(*self))
                            window->showPage(user_settings::tabKey(Tab::sparks));
                };
            auto *screen = new SparkForgeScreen(session, std::move(options));
            *self = screen;
            return screen;
        };
    }
    // An empty function, which would throw when called. showPage calls the factory without testing
    // it, so a new tab needs its case before visibleTabs can list it.
    return {}; // every tab has its case above
}

} // namespace

// The order of visibleTabs becomes the order of the navigation, and its first entry is the page
// shown when no tab is asked for. The list reflects the app mode at the time of the call; a later
// change of mode does not alter it.
QList<SettingsPage> settings_pages::forSession(SessionContext &session)
{
    QList<SettingsPage> pages;
    // The fields are filled by position, so this order must match the declaration of SettingsPage.
    // An empty groupKey means no group heading, and an empty labelKey makes the navigation row use
    // the title instead.
    for (const user_settings::TabInfo &info :
         user_settings::visibleTabs(user_settings::conditionsOf(session.app().mode())))
        pages.append({user_settings::tabKey(info.tab), user_settings::titleKey(info.tab), Glyph{info.icon},
                      factoryOf(info.tab), info.groupKey, info.labelKey, info.accent});
    return pages;
}

// Gives the window a factory rather than a widget; the window's constructor runs it once and keeps
// the result below the navigation rows.
settings_pages::FooterFactory settings_pages::footer()
{
    return [](SessionContext &session, const SettingsInputs &inputs) -> QWidget * {
        AccountPane::Options options;
        options.serverId = inputs.selectedServerId;
        // Copies removeServer into the callback, because the pane may call it long after the
        // inputs reference has ended. The callback is set even when no removeServer was given; it
        // then does nothing.
        options.onForgetServer = [remove = inputs.removeServer](const QString &serverId) {
            if (remove)
                remove(serverId, false);
        };
        return new AccountPane(session, std::move(options));
    };
}
