/*
 * Holds the user's rewards and what is derived from them, plus the quests of recently loaded
 * servers, and reloads when an event or a change makes them stale. Loads are numbered, and only
 * the newest one's answer reaches takeIn, which feeds the cosmetics, publishes the view and wakes
 * the reloads still waiting. Wear calls do not publish their reply as the rewards; they ask for a
 * reload. Until something sets m_wanted, invalidate does nothing, so events alone do not cause a
 * first load.
 */
#include "core/rewards/rewards_state.h"

#include <QPointer>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/json.h"
#include "core/services/app_mode.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/profile_service.h"
#include "core/services/reward_service.h"

namespace rewards {

namespace {

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// The own profile read again, so that every avatar drawn from it shows what is worn now.
QCoro::Task<> refetchProfile(ProfileService *profiles, QString userId)
{
    auto fetching = profiles->getProfile(std::move(userId));
    co_await std::move(fetching);
}

} // namespace

RewardsState::RewardsState(Services services, QObject *parent)
    : QObject(parent), m_requests(services.api, services.mode), m_api(services.api), m_mode(services.mode),
      m_userId(services.userId), m_cosmetics(services.cosmetics), m_profiles(services.profiles)
{
    // A change announced anywhere in the program (a feedback reward, a quest's strike) reloads.
    connect(&services.announcer, &RewardService::changed, this, [this](bool) {
        if (!m_mode.offgrid())
            invalidate();
    });
    subscribe();
    m_modeSub = m_mode.notifier().listen(this, [this](const AppMode &) { subscribe(); });
}

void RewardsState::subscribe()
{
    // Runs again on every mode change, so the old subscriptions go first; otherwise one frame
    // could be handled twice. In offgrid mode or without a socket the state stays unsubscribed.
    m_grantedSub.cancel();
    m_bannersSub.cancel();
    m_listening = false;
    const std::shared_ptr<WsClient> core = m_api.coreWs;
    if (m_mode.offgrid() || !core)
        return;
    m_grantedSub = core->on(QStringLiteral("reward_granted")).listen(this, [this](const Json &) { onRewardGranted(); });
    m_bannersSub = core->on(QStringLiteral("banners_changed")).listen(this, [this](const Json &frame) {
        onBannersChanged(frame);
    });
    m_listening = true;
}

void RewardsState::onRewardGranted()
{
    // Hats and collections shown on profiles are read again.
    m_profiles.invalidateAll();
    invalidate();
}

void RewardsState::onBannersChanged(const Json &frame)
{
    const Json *banners = json::member(frame, "banners");
    if (!banners || !banners->is_object())
        return;
    for (const auto &[user, banner] : banners->items())
        m_cosmetics.rememberBanner(QString::fromStdString(user), banner);
    // Other users' banners only update the cosmetics; the rewards are reloaded when the own id is
    // among the keys.
    if (m_userId && banners->contains(m_userId->toStdString()))
        invalidate();
}

void RewardsState::ensureLoaded()
{
    // The counterpart of invalidate: this acts only before the first reload, invalidate only after
    // it. A failed first load is therefore not repeated from here.
    if (!m_wanted)
        async::detach(this, reload(), "loading the rewards");
}

void RewardsState::invalidate()
{
    if (m_wanted)
        async::detach(this, reload(), "reloading the rewards");
}

RewardsState::~RewardsState()
{
    // Must be set before the waiters wake: their QPointer is still valid during this destructor,
    // and without the flag reload's loop could park on a new signal that nobody completes.
    m_closing = true;
    for (const auto &waiter : std::exchange(m_answerWaiters, {}))
        waiter->complete();
}

QCoro::Task<> RewardsState::reload()
{
    QPointer<RewardsState> self(this);
    m_wanted = true;
    // If load 2 starts while load 1 is out, load 1's answer is dropped as 1 != 2, and the first
    // caller stays in the loop below until load 2 has been taken in.
    const int number = ++m_loadsStarted;
    m_rewards.update([](RewardsView &view) { view.loading = true; });
    auto loading = load(number);
    co_await std::move(loading);
    // This answer was older than a load started meanwhile: a caller that reads the rewards next
    // wants that load's answer, not the value shown before either.
    while (self && !self->m_closing && self->m_rewards.read().loading) {
        auto answered = std::make_shared<async::CompletionSignal>();
        self->m_answerWaiters.push_back(answered);
        co_await answered->wait();
    }
}

QCoro::Task<> RewardsState::load(int number)
{
    async::OwnerGuard guard(this);
    auto call = m_requests.loadMine();
    const std::optional<Rewards> answer = co_await std::move(call);
    // A load started after this one answers for both: this answer is older than what it shows.
    if (!guard || number != m_loadsStarted)
        co_return;
    takeIn(answer);
}

void RewardsState::takeIn(const std::optional<Rewards> &answer)
{
    // A failed load keeps the remembered cosmetics, the sword variant and the forge items, while
    // the view below loses its rewards and is marked as failed.
    if (answer) {
        const QString me = userId();
        // Null is passed on when nothing is worn, so that an item taken off replaces the one
        // remembered before.
        m_cosmetics.rememberWeapon(me, textOrNull(answer->wornWeaponId()));
        m_cosmetics.rememberBanner(me, textOrNull(answer->wornBannerId()));
        m_cosmetics.rememberVehicle(me, textOrNull(answer->wornVehicleId()));
        if (auto variant = answer->kingsSwordVariantFromCatalog())
            m_kingsSwordVariant = std::move(variant);
        // Rebuilt from nothing, so that an item that no longer has a Sparks price drops out.
        m_forgeItems.clear();
        for (const RewardItem &item : answer->items())
            if (item.priceSparks())
                m_forgeItems.insert(item.id());
    }
    m_rewards.update([&answer](RewardsView &view) {
        view.rewards = answer;
        view.loading = false;
        view.failed = !answer;
        ++view.serial;
    });
    m_wornHat.set(answer ? cosmetics::resolveGlobalHat(textOrNull(answer->wornHatId())) : std::nullopt);
    // The list is taken out before the wake, so a waiter added meanwhile lands in the fresh list
    // and is not lost. The view is already updated, so those who wake find loading off.
    for (const auto &waiter : std::exchange(m_answerWaiters, {}))
        waiter->complete();
}

QCoro::Task<> RewardsState::ensureCommunityQuests(QString serverId)
{
    // A stored empty list counts as loaded too and causes no new request.
    if (serverId.isEmpty() || m_quests.contains(serverId))
        co_return;
    auto running = m_questLoads.value(serverId);
    // Callers for the same server share one running load. The isDone test also covers a load that
    // finished before its entry was inserted below, when its own removal found nothing to remove.
    if (!running.isValid() || running.isDone()) {
        running = async::SharedTask<void>::start(loadQuests(serverId));
        m_questLoads.insert(serverId, running);
    }
    auto waiting = running.result();
    co_await std::move(waiting);
}

QCoro::Task<> RewardsState::loadQuests(QString serverId)
{
    async::OwnerGuard guard(this);
    auto call = m_requests.loadCommunityQuests(serverId);
    QList<CommunityQuest> quests = co_await std::move(call);
    if (!guard)
        co_return;
    m_questLoads.remove(serverId);
    // m_questOrder lists the keys of m_quests in order of arrival. At the limit the server loaded
    // longest ago goes, however recently it was read.
    if (m_questOrder.size() >= kMaxQuestServers)
        m_quests.remove(m_questOrder.takeFirst());
    m_quests.insert(serverId, std::move(quests));
    m_questOrder.append(serverId);
    // A counter rather than a flag, so that each stored answer is a change of value for the
    // listeners.
    m_questChanges.set(m_questChanges.value() + 1);
}

std::optional<QList<CommunityQuest>> RewardsState::communityQuests(const QString &serverId) const
{
    // None means not loaded or dropped again; an empty list means an answer was stored without
    // quests in it.
    const auto it = m_quests.constFind(serverId);
    if (it == m_quests.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<bool> RewardsState::wearHat(std::optional<QString> hatId)
{
    async::OwnerGuard guard(this);
    auto call = m_requests.wearHat(std::move(hatId));
    const std::optional<Rewards> answer = co_await std::move(call);
    // The reply only proves success here; what is worn now arrives with the reload. False also
    // comes back when this object went away during the call.
    if (!answer || !guard)
        co_return false;
    refreshWornSurfaces();
    co_return true;
}

QCoro::Task<bool> RewardsState::wearWeapon(std::optional<QString> weaponId)
{
    async::OwnerGuard guard(this);
    auto call = m_requests.wearWeapon(std::move(weaponId));
    const std::optional<Rewards> answer = co_await std::move(call);
    if (!answer || !guard)
        co_return false;
    // Avatars drawn before the reload answers already hold the new weapon.
    m_cosmetics.rememberWeapon(userId(), textOrNull(answer->wornWeaponId()));
    refreshWornSurfaces();
    co_return true;
}

QCoro::Task<bool> RewardsState::wearVehicle(std::optional<QString> vehicleId)
{
    async::OwnerGuard guard(this);
    auto call = m_requests.wearVehicle(std::move(vehicleId));
    const std::optional<Rewards> answer = co_await std::move(call);
    if (!answer || !guard)
        co_return false;
    refreshWornSurfaces();
    co_return true;
}

QCoro::Task<bool> RewardsState::setCollectionPublic(bool visible)
{
    async::OwnerGuard guard(this);
    auto call = m_requests.setCollectionPublic(visible);
    const std::optional<Rewards> answer = co_await std::move(call);
    if (!answer || !guard)
        co_return false;
    // invalidate does nothing while m_wanted is off, so it is raised first to make the new
    // visibility load even if no one asked for the rewards before.
    m_wanted = true;
    invalidate();
    co_return true;
}

QCoro::Task<> RewardsState::markSeen()
{
    async::OwnerGuard guard(this);
    auto call = m_requests.markSeen();
    co_await std::move(call);
    // The request gives no result, so the reload follows a failed mark as well.
    if (guard)
        invalidate();
}

QCoro::Task<std::optional<bool>> RewardsState::markOnboarded()
{
    async::OwnerGuard guard(this);
    auto call = m_requests.markOnboarded();
    const std::optional<bool> first = co_await std::move(call);
    // An answer of false reloads too; only a failed call does not.
    if (first && guard)
        invalidate();
    co_return first;
}

QCoro::Task<std::optional<Rewards>> RewardsState::reportQuorinKingdom()
{
    // One report per object: the flag goes up before the request, so a second call gets none even
    // while the first is still out. A failed report lowers it again and allows another try.
    if (m_quorinReported)
        co_return std::nullopt;
    m_quorinReported = true;
    async::OwnerGuard guard(this);
    auto call = m_requests.reportQuorinKingdom();
    std::optional<Rewards> answer = co_await std::move(call);
    if (!guard)
        co_return std::nullopt;
    if (!answer) {
        m_quorinReported = false;
        co_return std::nullopt;
    }
    m_cosmetics.rememberWeapon(userId(), textOrNull(answer->wornWeaponId()));
    invalidate();
    co_return answer;
}

QCoro::Task<std::optional<RewardCollection>> RewardsState::loadUserCollection(QString userId)
{
    // Nothing of this object is touched after the await, so no guard is needed.
    auto call = m_requests.loadUserCollection(std::move(userId));
    co_return co_await std::move(call);
}

void RewardsState::refreshWornSurfaces()
{
    m_wanted = true;
    invalidate();
    if (m_userId && !m_userId->isEmpty()) {
        // The cached profile is dropped before the fetch, which could otherwise be answered with
        // the look from before the change.
        m_profiles.invalidateCache(*m_userId);
        async::detach(this, refetchProfile(&m_profiles, *m_userId), "reading the own profile after a wear");
    }
    m_wornChanges.set(m_wornChanges.value() + 1);
}

} // namespace rewards
