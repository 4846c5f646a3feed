#pragma once
// What the home state asks of its window: snack bars, confirmations and the other dialogs, work
// after the first frame. The window implements it (HomeScreen); tests use a recording fake. No
// widget type appears here, so the state stays in the core library.
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/json.h"
#include "core/models/rewards.h"

#include "core/home/round_results.h"
#include "core/home/share_destination.h"
#include "core/services/community/moderation_service.h"
#include "core/services/messaging/recent_destinations.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"
#include "core/voice_view/room_modes.h"

namespace home {

// A snack bar: its text as a translation key with arguments.
struct Snack
{
    QString key;
    QHash<QString, QString> args;
    // Failed actions and notices stay 4 s unless a caller says otherwise.
    static constexpr std::chrono::milliseconds kDuration{4000};
    std::chrono::milliseconds duration{kDuration};
    bool operator==(const Snack &) const = default;
};

// A question with two answers, each text a translation key. `id` names the question for tests
// and object names ("switch_voice", ...).
struct Confirmation
{
    QString id;
    QString titleKey;
    QString bodyKey;
    QHash<QString, QString> args;
    QString confirmKey = QStringLiteral("confirm");
    QString cancelKey = QStringLiteral("cancel");
    bool destructive = false;
    bool operator==(const Confirmation &) const = default;
};

// The pages of the user settings that other features open by name.
namespace settings_tab {
inline constexpr char emojis[] = "emojis";
inline constexpr char voice[] = "voice";
inline constexpr char sparks[] = "sparks";
inline constexpr char rewards[] = "rewards";
inline constexpr char bots[] = "bots";
inline constexpr char encryption[] = "encryption";
inline constexpr char account[] = "account";
inline constexpr char games[] = "games";
} // namespace settings_tab

} // namespace home

class HomeView
{
public:
    virtual ~HomeView() = default;

    // ---- shared (C) ----
    virtual void showSnack(const home::Snack &snack) = 0;
    // True when the user took the confirming answer; false when cancelled or the window went.
    virtual QCoro::Task<bool> confirm(home::Confirmation question) = 0;
    // Runs `fn` after the window's next frame, in the order the calls were made.
    virtual void afterFirstFrame(std::function<void()> fn) = 0;

    // ---- state and main road (C) ----
    // One moderation notice in a dialog that only its button closes; completes when it closed.
    virtual QCoro::Task<> showModerationNotice(ModerationNotice notice) = 0;
    // The sign-in dialog of a self-hosted server in the saved list; none when cancelled or failed.
    virtual QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>>
    promptOffgridLogin(OffgridBookmark bookmark) = 0;
    // The dialog that adds a self-hosted server by address; none when cancelled.
    virtual QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>> promptOffgridConnect() = 0;
    // The password change screen a self-hosted server asked for; completes when it closed.
    virtual QCoro::Task<> openForcedPasswordChange() = 0;
    // The one-time banner inviting a guest who joined a server to upgrade the account.
    virtual void showGuestUpgradeBanner() = 0;

    // ---- events and timers (D) ----
    // The dialog telling the user they were removed from the open server: a ban when `reason` is
    // "ban" (with the ban's reason when not empty), else a kick. Only its button closes it.
    virtual void showKickedBannedDialog(const QString &reason, const QString &banReason) = 0;

    // ---- left panel, links, payloads, share (E) ----
    // Each has a default for a window that does not offer it yet.
    // The share destination sheet for `share`; none when dismissed.
    virtual QCoro::Task<std::optional<home::ShareDestination>> pickShareDestination(PendingShare share);
    // The status menu opened on `current`; the picked status, none when dismissed.
    virtual QCoro::Task<std::optional<QString>> pickStatus(QString current);
    // The add-server menu (create a server, join by invite); the id of the server made or joined,
    // none when nothing was.
    virtual QCoro::Task<std::optional<QString>> showServerAddMenu();
    // A server's Sparks dialog.
    virtual void showServerSparks(const Server &server);
    // The notice of a round result of the global game, whose action runs `onView`.
    virtual void announceRoundResult(const home::RoundResult &result, std::function<void()> onView);
    // The result card of a round; true when the user asks to go to the game.
    virtual QCoro::Task<bool> showRoundResultCard(home::RoundResult result);
    // Switches the voice view's mode ("kesso_trail", "quorin_world") and keeps it as preferred.
    virtual QCoro::Task<> requestVoiceViewMode(voice_view::VoiceViewMode mode);
    // Closes every window and sheet above the home screen.
    virtual void closeWindowsAbove();
    // The user settings on page `tab` (a home::settings_tab value; none: the first page).
    virtual void openSettings(std::optional<QString> tab) = 0;
    // One reward unlock pop-up; `more` counts the grants of the batch that get none. True only
    // when the user chose to wear the item; false however else it closed (or when not offered).
    virtual QCoro::Task<bool> showRewardUnlock(RewardGrant grant, int more);
};
