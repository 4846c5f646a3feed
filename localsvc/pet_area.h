#pragma once
// The kitten of each community: its egg and hatching, where it sits, whether it sleeps, the
// members' hearts, its food and tricks, and its coat (routes_pets.cpp). Kept in memory.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "recent_events.h"
#include "service_core.h"

namespace localsvc {

class PetArea
{
public:
    explicit PetArea(Core &shared) : core(shared) {}

    // Community GET "/pet", POST "/pet/pet", POST "/pet/trick", PUT "/pet/coat".
    HttpResponse petRoutes(Ctx &ctx, const QStringList &seg);
    // Central GET "/servers/<id>/pet": the pet and egg as the central service keeps them.
    HttpResponse centralPet(Ctx &ctx, const QString &communityId);

    // Operator switches: an egg for a community without one, its lively days, hatching it into a
    // kitten of that coat, and the kitten's food. Each tells the community's sockets.
    void givePetEgg(const QString &communityId);
    void setEggDays(const QString &communityId, qint64 days);
    bool hatchPet(const QString &communityId, const QString &coat);
    void setPetFood(const QString &communityId, qint64 food);

private:
    struct Pet
    {
        bool hatched = false;
        QString coat = QStringLiteral("ginger");
        std::optional<QString> name;
        qint64 food = 0;
        qint64 eggDays = 0;
        qint64 foundAtMs = 0;
        qint64 hatchedAtMs = 0;
        bool asleep = false;
        QString placeKind = QStringLiteral("hidden");
        QString placeChannel;
        QString tz = QStringLiteral("UTC");
        qint64 answersPerDay = 20;
        QHash<QString, qint64> hearts;  // member -> hearts (at most kMaxHearts)
        QHash<QString, qint64> answers; // member and day -> answers given that day
    };

    Json petJson(const QString &communityId, const Pet &pet) const;
    Json eggJson(const QString &communityId, const Pet &pet) const;
    Json stateFrame(const Pet &pet) const;
    Pet &petOf(const QString &communityId);
    bool managesPets(const QString &communityId, const QString &userId);

    Core &core;
    QHash<QString, Pet> m_pets; // only communities with an egg or a kitten
    RecentEvents m_tricks;
};

} // namespace localsvc
