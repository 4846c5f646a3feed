// A kitten's visits to another community that lets pets in.
//
// - GET "/pet/visit-hosts": the other communities whose pet lets visitors in, with their names
//   and how many members are online.
// - POST "/pet/visits" {"host_server_id"}: pet managers; 409 "busy" while the pet has a visit
//   asked or under way, "same_server" for its own community, "visits_closed" when the host does
//   not take visitors (404 for an unknown one). The host's pet managers hear "pet_visit_asked".
// - POST "/pet/visits/<id>/answer" {"accept"}: the host's pet managers; 409 "not_yours" for a
//   visit to another community, "not_asked" once it was answered. Let in, the visit is active,
//   the guest sits in the host's first text channel and its home shows it away; both
//   communities hear "pet_state". Declined, the visit ends.
// - POST "/pet/visitor-trick" {"visit_id", "trick"}: one of the guest's moves and sounds on the
//   host (400 for any other trick); 404 once the visit has ended.
#include <QSet>

#include "community_area.h"
#include "database.h"
#include "handler_support.h"
#include "permissions.h"
#include "pet_area.h"

namespace localsvc {

// Moves a pet from its home community to a host and back. m_visits holds a visit from the moment
// it is asked until it is declined or ended, and being in that list is what makes a pet busy.
// visitRoutes takes the request from the home's managers and the answer from the host's; accepting
// saves the pet's place in the visit and marks the pet away, and endPetVisits puts the place back.
// Frames are built from m_visits and m_pets as they stand, so the change has to come before the
// telling.
QString PetArea::communityName(const QString &communityId) const
{
    const auto row = core.db->one(QStringLiteral("SELECT name FROM communities WHERE id = ?"), {communityId});
    return row ? row->value(QStringLiteral("name")).toString() : QString();
}

// Collects user ids in a set, so a member with two open connections counts once.
qint64 PetArea::onlineCount(const QString &communityId) const
{
    QSet<QString> online;
    for (const Peer *peer : core.peers)
        if (peer && peer->authenticated && peer->scope == communityId)
            online.insert(peer->userId);
    return online.size();
}

// pet_name and pet_coat are missing when the home has no pet in m_pets; pet_name is null when the
// pet is there but has no name.
Json PetArea::visitJson(const Visit &visit) const
{
    const auto pet = m_pets.constFind(visit.petCommunity);
    Json out{{"id", s(visit.id)},
             {"state", s(visit.state)},
             {"host_server", s(visit.hostCommunity)},
             {"host_server_name", s(communityName(visit.hostCommunity))},
             {"pet_server", s(visit.petCommunity)},
             {"pet_server_name", s(communityName(visit.petCommunity))},
             {"pet_server_online", onlineCount(visit.petCommunity)}};
    if (pet != m_pets.cend()) {
        out["pet_name"] = pet->name ? Json(s(*pet->name)) : Json(nullptr);
        out["pet_coat"] = s(pet->coat);
    }
    return out;
}

// With out true it lists the visits this community's pet makes, otherwise those it hosts. Visits
// still waiting for an answer are in both lists.
Json PetArea::visitsJson(const QString &communityId, bool out) const
{
    Json list = Json::array();
    for (const Visit &v : m_visits)
        if ((out ? v.petCommunity : v.hostCommunity) == communityId)
            list.push_back(visitJson(v));
    return list;
}

// The host's own pet state with its active guests added. A host without a pet still gets a frame,
// with its place hidden, so the guests can be shown there too.
Json PetArea::visitorsFrame(const QString &hostCommunity) const
{
    Json visitors = Json::array();
    QString channel;
    for (const Visit &v : m_visits)
        if (v.hostCommunity == hostCommunity && v.state == QLatin1String("active")) {
            visitors.push_back(visitJson(v));
            channel = v.channelId;
        }
    const auto host = m_pets.constFind(hostCommunity);
    Json frame =
        host != m_pets.cend() ? stateFrame(*host) : Json{{"type", "pet_state"}, {"place", {{"kind", "hidden"}}}};
    frame["visitors"] = visitors;
    frame["visitor_channel_id"] = channel.isEmpty() ? Json(nullptr) : Json(s(channel));
    return frame;
}

// The visit's state decides "visiting" for the home, so a declined visit reports false. The host's
// frame is read from m_visits instead, so the list must be up to date before this call.
void PetArea::tellVisit(const Visit &visit)
{
    const auto home = m_pets.constFind(visit.petCommunity);
    if (home != m_pets.cend()) {
        Json frame = stateFrame(*home);
        frame["visiting"] = visit.state == QLatin1String("active");
        core.broadcastLater(visit.petCommunity, frame);
    }
    core.broadcastLater(visit.hostCommunity, visitorsFrame(visit.hostCommunity));
}

void PetArea::sendToManagers(const QString &communityId, const Json &frame)
{
    for (const QVariantMap &row :
         core.db->all(QStringLiteral("SELECT user_id FROM members WHERE community_id = ?"), {communityId})) {
        const QString userId = row.value(QStringLiteral("user_id")).toString();
        if (managesPets(communityId, userId))
            core.sendToUserIn(communityId, userId, frame);
    }
}

// The host list and the guest's tricks come before the permission check and so do not need it. Of
// the rest, a path of two segments asks for a visit and a longer one answers it.
HttpResponse PetArea::visitRoutes(Ctx &ctx, const QStringList &seg)
{
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    const QString what = seg.value(1);
    if (what == QLatin1String("visit-hosts")) {
        Json hosts = Json::array();
        for (auto it = m_pets.cbegin(); it != m_pets.cend(); ++it)
            if (const QString &id = it.key(); id != communityId && it->visitsOpen && it->hatched)
                hosts.push_back(Json{{"id", s(id)}, {"name", s(communityName(id))}, {"online_count", onlineCount(id)}});
        return jsonResponse(200, Json{{"hosts", hosts}});
    }
    if (what == QLatin1String("visitor-trick")) {
        const QString visitId = *ctx.text("visit_id");
        const QString trick = *ctx.text("trick");
        if (!isFreeTrick(trick))
            refuse(400, "INVALID_FIELD", QStringLiteral("Unknown trick"), QStringLiteral("trick"));
        // The visit must be active and hosted by the caller's community; one still waiting for its
        // answer gets the same 404 as an unknown id.
        const auto it = std::find_if(m_visits.cbegin(), m_visits.cend(), [&](const Visit &v) {
            return v.id == visitId && v.hostCommunity == communityId && v.state == QLatin1String("active");
        });
        if (it == m_visits.cend())
            refuse(404, "VISIT_NOT_FOUND", QStringLiteral("The visit has ended"));
        core.broadcastLater(communityId,
                            Json{{"type", "pet_trick"}, {"trick", s(trick)}, {"by", s(myId)}, {"visit", s(visitId)}});
        return jsonResponse(200, Json{{"trick", s(trick)}});
    }
    if (!managesPets(communityId, myId))
        refuse(403, "MISSING_PERMISSION", QStringLiteral("That needs the Manage pets permission"));
    if (seg.size() == 2) {
        // Asking: this community's pet goes to the host.
        Pet &pet = petOf(communityId);
        if (!pet.hatched)
            refuse(404, "NO_PET", QStringLiteral("The egg has not hatched"));
        const QString hostId = *ctx.text("host_server_id");
        if (hostId == communityId)
            refuse(409, "SAME_SERVER", QStringLiteral("same_server"));
        if (!core.db->one(QStringLiteral("SELECT id FROM communities WHERE id = ?"), {hostId}))
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
        // No state is tested, because declined and ended visits are erased: whatever is left is
        // asked or active.
        for (const Visit &v : m_visits)
            if (v.petCommunity == communityId)
                refuse(409, "BUSY", QStringLiteral("busy"));
        // A community without a pet is refused in the same way as one that takes no visitors.
        if (!m_pets.contains(hostId) || !m_pets.value(hostId).visitsOpen)
            refuse(409, "VISITS_CLOSED", QStringLiteral("visits_closed"));
        Visit visit;
        // The counter goes up before it is used and is not lowered when a visit ends, so ids do
        // not repeat: 0 and then 1 give visit-1 and visit-2.
        visit.id = QStringLiteral("visit-%1").arg(++m_visitsMade);
        visit.petCommunity = communityId;
        visit.hostCommunity = hostId;
        visit.state = QStringLiteral("asked");
        m_visits.append(visit);
        Json frame{{"type", "pet_visit_asked"}, {"visit", visitJson(visit)}};
        // Names the channel the guest would sit in. It is not stored yet, and a host without a
        // text channel gets the frame without this member.
        if (const auto first =
                core.db->one(QStringLiteral("SELECT id FROM channels WHERE community_id = ? AND type = 'text'"
                                            " ORDER BY position LIMIT 1"),
                             {hostId}))
            frame["visitor_channel_id"] = s(first->value(QStringLiteral("id")).toString());
        sendToManagers(hostId, frame);
        return jsonResponse(200, visitJson(visit));
    }
    // The answer, on the host.
    const QString visitId = seg.value(2);
    // Searched by id alone, so that a visit to another community can be told apart from an unknown
    // one below.
    const auto it = std::find_if(m_visits.begin(), m_visits.end(), [&](const Visit &v) { return v.id == visitId; });
    if (it == m_visits.end())
        refuse(404, "VISIT_NOT_FOUND", QStringLiteral("No such visit"));
    if (it->hostCommunity != communityId)
        refuse(409, "NOT_YOURS", QStringLiteral("not_yours"));
    if (it->state != QLatin1String("asked"))
        refuse(409, "NOT_ASKED", QStringLiteral("not_asked"));
    const std::optional<bool> accept = ctx.flag("accept");
    if (!accept)
        refuse(400, "INVALID_FIELD", QStringLiteral("accept is true or false"), QStringLiteral("accept"));
    // A copy, because declining erases the entry while the frames and the answer still need its
    // data.
    Visit visit = *it;
    if (!*accept) {
        // Erasing comes before tellVisit and leaves the home's pet free to ask again at once.
        m_visits.erase(it);
        visit.state = QStringLiteral("declined");
        tellVisit(visit);
        return jsonResponse(200, visitJson(visit));
    }
    it->state = QStringLiteral("active");
    const auto first = core.db->one(QStringLiteral("SELECT id FROM channels WHERE community_id = ? AND type = 'text'"
                                                   " ORDER BY position LIMIT 1"),
                                    {communityId});
    it->channelId = first ? first->value(QStringLiteral("id")).toString() : QString();
    if (auto home = m_pets.find(it->petCommunity); home != m_pets.end()) {
        // The old place must be saved before it is overwritten, as endPetVisits has no other
        // record of it. A pet at "text" in some channel becomes "away" with no channel, and later
        // returns to both values.
        it->homeKind = home->placeKind;
        it->homeChannel = home->placeChannel;
        home->placeKind = QStringLiteral("away");
        home->placeChannel.clear();
    }
    tellVisit(*it);
    return jsonResponse(200, visitJson(*it));
}

// Changes only the flag; visits already asked or active go on. A community without a pet is
// ignored.
void PetArea::setPetVisitsOpen(const QString &communityId, bool open)
{
    if (const auto it = m_pets.find(communityId); it != m_pets.end())
        it->visitsOpen = open;
}

// Ends the visits this community's pet makes as well as those it hosts, whether asked or active.
void PetArea::endPetVisits(const QString &communityId)
{
    QList<Visit> ended;
    // erase returns the next entry, so the iterator is advanced only when nothing was removed.
    for (auto it = m_visits.begin(); it != m_visits.end();) {
        if (it->petCommunity == communityId || it->hostCommunity == communityId) {
            ended.append(*it);
            it = m_visits.erase(it);
        } else {
            ++it;
        }
    }
    // A second pass, so that all ended visits are out of m_visits before the first frame is built
    // and no frame still shows a guest who has left.
    for (Visit &v : ended) {
        // Only an active visit moved the pet. An asked one has an empty homeKind, so restoring
        // from it would hide a pet that never left. The state is tested here, before it becomes
        // "ended" below.
        if (auto home = m_pets.find(v.petCommunity); home != m_pets.end() && v.state == QLatin1String("active")) {
            home->placeKind = v.homeKind.isEmpty() ? QStringLiteral("hidden") : v.homeKind;
            home->placeChannel = v.homeChannel;
        }
        v.state = QStringLiteral("ended");
        // Built after the place is restored, so the home sees its pet back where it was. Without a
        // pet there, nothing is sent to the home.
        Json homeFrame = m_pets.contains(v.petCommunity) ? stateFrame(m_pets.value(v.petCommunity)) : Json();
        if (!homeFrame.is_null())
            core.broadcast(v.petCommunity, homeFrame);
        core.broadcast(v.hostCommunity, visitorsFrame(v.hostCommunity));
    }
}

} // namespace localsvc
