#pragma once
// How others see the signed-in user: the status sent to the servers (with whether a game activity
// is live), the game activity record, and the status picked by hand, kept as a setting on the
// central service so that it follows the user; and the status the user chose last, shown at once
// for the account. One per session context.
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/utils/format/status_helper.h"

class ApiClients;
class AppModeState;
class QObject;
class TokenManager;

// The game activity a record announces; a missing value is sent as the empty text.
struct PresenceActivity
{
    std::optional<QString> gameKey;
    std::optional<QString> activityName;
};

class PresenceService
{
public:
    // `owner`: the session; an offgrid status sent after it ended is not remembered.
    PresenceService(ApiClients &api, const AppModeState &mode, const TokenManager &tokens, std::optional<QString> userId,
                    QObject &owner);

    // The status this account chose last (remembered by the home window as it publishes one).
    display::OwnStatus &ownStatus() { return m_ownStatus; }

    // The picked status from GET "/settings" on the central service; none in offgrid mode, on any
    // failure, or when the stored value is no status.
    QCoro::Task<std::optional<QString>> loadPickedStatus();
    static std::optional<QString> pickedStatusFrom(const Json &answer);
    QCoro::Task<> savePickedStatus(QString status);

    // Sends the status: POST "/profiles/me/presence" on the central service, or in offgrid mode
    // PATCH "/profiles/me" on the self-hosted server unless that status was the last one sent
    // there. Failures are logged, never raised. Answers whether the server has the status now
    // (false: no client, or the request failed).
    QCoro::Task<bool> updateUserStatus(QString status);
    // Publishes (or, without an activity, clears) the game activity record. Failures are raised.
    QCoro::Task<> publishActivityRecord(std::optional<PresenceActivity> activity);

    // Whether a live game activity has been published; installed by the activity service while
    // it runs (none: not live).
    void setActivityLiveHook(std::function<bool()> hook) { m_activityLive = std::move(hook); }
    // Forgets the status last sent to a self-hosted server, so the next one is sent again.
    void clearLastOffgridStatus() { m_lastOffgridStatus.reset(); }
    const std::optional<QString> &lastOffgridStatus() const { return m_lastOffgridStatus; }

private:
    ApiClients &m_api;
    const AppModeState &m_mode;
    const TokenManager &m_tokens;
    QObject &m_owner;
    std::function<bool()> m_activityLive;
    std::optional<QString> m_lastOffgridStatus;
    display::OwnStatus m_ownStatus;
};
