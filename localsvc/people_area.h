#pragma once
// The own account, friends and the people directory.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "recent_events.h"
#include "service_core.h"

namespace localsvc {

class PeopleArea
{
public:
    explicit PeopleArea(Core &shared) : core(shared) {}

    // The own account, friends and the people directory (routes_people.cpp).
    HttpResponse myProfile(Ctx &ctx, const QStringList &seg);
    HttpResponse memberClan(Ctx &ctx, const QString &communityId, const QString &userId);
    HttpResponse friends(Ctx &ctx, const QStringList &seg);
    HttpResponse people(Ctx &ctx, const QStringList &seg);
    void addAccountFields(Json &user, const QVariantMap &row, bool self);
    QString friendState(const QString &myId, const QString &otherId);
    bool seedCatalogue(QString *error);
    void seedDemoPeople(const QString &firstId, const QString &secondId);

private:
    Json friendJson(const QVariantMap &relation, const QString &otherId);

    Core &core;
    RecentEvents m_friendRequests;  // per requester
    RecentEvents m_friendCoolDowns; // per "<requester>|<addressee>": a request taken back or declined
};

} // namespace localsvc
