#pragma once
// The signed-in user's rewards as the screens watch them, one per session context
// (SessionContext::rewards()): the user's Rewards with the worn hat, each server's community
// quests, and the wear and visibility changes that refresh every surface showing the user's
// cosmetics. Loads are numbered: an answer is taken in only when no newer load was started, and
// what was shown stays while a reload runs. The core socket's "reward_granted" and
// "banners_changed" and the app's reward announcer reload; nothing here outlives the session.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/async.h"
#include "core/base/json_fwd.h"
#include "core/base/reactive.h"
#include "core/base/state.h"
#include "core/models/rewards.h"
#include "core/rewards/reward_requests.h"

class ApiClients;
class AppModeState;
class ProfileService;
class RewardService;
class WornCosmetics;

namespace rewards {

// What the rewards holder shows.
struct RewardsView
{
    std::optional<Rewards> rewards; // the last answer; kept while a reload runs
    bool loading = false;
    bool failed = false; // the last load gave nothing (the screen offers a retry)
    quint64 serial = 0;  // raised by every answer taken in

    friend bool operator==(const RewardsView &a, const RewardsView &b)
    {
        return a.serial == b.serial && a.loading == b.loading && a.failed == b.failed;
    }
};

class RewardsState : public QObject
{
    Q_OBJECT
public:
    // Servers whose community quests are kept; the oldest goes first.
    static constexpr int kMaxQuestServers = 64;

    struct Services
    {
        ApiClients &api;
        AppModeState &mode;
        std::optional<QString> userId; // the session's account
        WornCosmetics &cosmetics;
        ProfileService &profiles;
        RewardService &announcer; // the app's: feedback rewards and quests announce there
    };
    RewardsState(Services services, QObject *parent = nullptr);
    ~RewardsState() override;

    state::Provider<RewardsView> &rewards() { return m_rewards; }
    // The catalogue hat the user wears, from the rewards shown (none before the first answer and
    // after a failed load).
    state::Provider<std::optional<QString>> &wornHat() { return m_wornHat; }
    // Loads unless a load was asked for already.
    void ensureLoaded();
    // Starts a load and completes once the rewards shown answer it: when a newer load started
    // meanwhile, once that one's answer is in.
    QCoro::Task<> reload();
    // Loads again when anything asked for the rewards so far; nothing otherwise.
    void invalidate();
    int loadsStarted() const { return m_loadsStarted; }

    // A server's community quests, loaded once per session (callers during the load share it).
    QCoro::Task<> ensureCommunityQuests(QString serverId);
    std::optional<QList<CommunityQuest>> communityQuests(const QString &serverId) const;
    reactive::ValueNotifier<qint64> &questChanges() { return m_questChanges; }

    // Wearing and visibility: true when the service took the change, after which the rewards
    // and the user's profile load again. None takes the item off.
    QCoro::Task<bool> wearHat(std::optional<QString> hatId);
    QCoro::Task<bool> wearWeapon(std::optional<QString> weaponId);
    QCoro::Task<bool> wearVehicle(std::optional<QString> vehicleId);
    QCoro::Task<bool> setCollectionPublic(bool visible);
    // Marks every new grant seen, then reloads (also when the call failed).
    QCoro::Task<> markSeen();
    // Whether this was the first introduction (none: the call failed); a value reloads.
    QCoro::Task<std::optional<bool>> markOnboarded();
    // Sent once per session: after a success (or while one runs) none at once; a failure lets
    // the next call send again.
    QCoro::Task<std::optional<Rewards>> reportQuorinKingdom();
    QCoro::Task<std::optional<RewardCollection>> loadUserCollection(QString userId);
    // The rewards, the user's own profile and the member lists that show the user load again.
    void refreshWornSurfaces();
    // Raised by every wear change the service took: member cards and lists of the user reload.
    reactive::ValueNotifier<qint64> &wornChanges() { return m_wornChanges; }

    // Of the last catalogue taken in: whether the item is sold in the forge (it has a price),
    // and the king's sword's art variant (kept when a catalogue names none).
    bool isForgeItem(const QString &itemId) const { return m_forgeItems.contains(itemId); }
    std::optional<QString> kingsSwordVariant() const { return m_kingsSwordVariant; }

    // The socket subscriptions held now (tests).
    bool listensToSocket() const { return m_listening; }

private:
    QCoro::Task<> load(int number);
    void takeIn(const std::optional<Rewards> &answer);
    QCoro::Task<> loadQuests(QString serverId);
    void subscribe();
    void onBannersChanged(const Json &frame);
    void onRewardGranted();
    QString userId() const { return m_userId.value_or(QString()); }

    RewardRequests m_requests;
    ApiClients &m_api;
    AppModeState &m_mode;
    std::optional<QString> m_userId;
    WornCosmetics &m_cosmetics;
    ProfileService &m_profiles;

    state::Provider<RewardsView> m_rewards;
    state::Provider<std::optional<QString>> m_wornHat;
    bool m_wanted = false;
    int m_loadsStarted = 0;
    // Reloads whose own answer was dropped, waiting for the newest one.
    std::vector<std::shared_ptr<async::CompletionSignal>> m_answerWaiters;
    bool m_closing = false;
    QSet<QString> m_forgeItems;
    std::optional<QString> m_kingsSwordVariant;
    bool m_quorinReported = false;

    QHash<QString, QList<CommunityQuest>> m_quests;
    QStringList m_questOrder; // oldest first
    QHash<QString, async::SharedTask<void>> m_questLoads;
    reactive::ValueNotifier<qint64> m_questChanges{0};
    reactive::ValueNotifier<qint64> m_wornChanges{0};

    bool m_listening = false;
    reactive::Subscription m_grantedSub;
    reactive::Subscription m_bannersSub;
    reactive::Subscription m_modeSub;
};

} // namespace rewards
