#pragma once
// The rewards calls of the central service: the user's own rewards, wearing, visibility, the
// introduction and seen marks, the Quorin Kingdom report, another user's collection and a
// server's community quests. None throws: a failure is logged under the call's name and gives
// none (an empty list for the quests); in offgrid mode nothing is sent. Stateless; RewardsState
// holds what the answers change.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/json.h"
#include "core/models/rewards.h"

class ApiClients;
class AppModeState;

namespace rewards {

// The bodies of the three wear calls ("hat_id": "" and "weapon_id": "" take off, "item_id":
// null gets off the vehicle).
Json wearHatBody(const std::optional<QString> &hatId);
Json wearWeaponBody(const std::optional<QString> &weaponId);
Json wearVehicleBody(const std::optional<QString> &vehicleId);
// The "data" list of a quests reply: objects only; anything but a list is empty. A quest of the
// wrong shape throws RecordParseError (the call then answers no quests).
QList<CommunityQuest> communityQuestsFrom(const Json &reply);
// true only for "first": true.
bool firstOnboarding(const Json &reply);

class RewardRequests
{
public:
    RewardRequests(ApiClients &api, const AppModeState &mode) : m_api(api), m_mode(mode) {}

    QCoro::Task<std::optional<Rewards>> loadMine();
    QCoro::Task<std::optional<Rewards>> wearHat(std::optional<QString> hatId);
    QCoro::Task<std::optional<Rewards>> wearWeapon(std::optional<QString> weaponId);
    QCoro::Task<std::optional<Rewards>> wearVehicle(std::optional<QString> vehicleId);
    QCoro::Task<std::optional<Rewards>> setCollectionPublic(bool visible);
    QCoro::Task<QList<CommunityQuest>> loadCommunityQuests(QString serverId);
    // Whether this was the first introduction; none when the call failed.
    QCoro::Task<std::optional<bool>> markOnboarded();
    // A refusal is not even logged.
    QCoro::Task<> markSeen();
    QCoro::Task<std::optional<RewardCollection>> loadUserCollection(QString userId);
    QCoro::Task<std::optional<Rewards>> reportQuorinKingdom();

private:
    QCoro::Task<std::optional<Rewards>> rewardsCall(QString method, QString path, std::optional<Json> body,
                                                    QString name);

    ApiClients &m_api;
    const AppModeState &m_mode;
};

} // namespace rewards
