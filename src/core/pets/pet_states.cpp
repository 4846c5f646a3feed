/*
 * Keeps one Server object for each watched server id and publishes its pet as a PetLoad. Watches
 * are counted: the first creates and builds the Server, the last release deletes it. The view
 * changes along two paths, by loads from the service and by changes laid on the current view after
 * a socket frame or an accepted request. A generation number discards outdated loads, and changes
 * made through Server::apply during a load are repeated on its answer. Reloads prompted by frames
 * or a new connection share one delayed timer.
 */
#include "core/pets/pet_states.h"

#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_tricks.h"

namespace {

std::chrono::milliseconds defaultJitter()
{
    // The bound is exclusive: the delay runs from 0 to one millisecond under kReloadJitter.
    return std::chrono::milliseconds(QRandomGenerator::global()->bounded(int(PetStates::kReloadJitter.count())));
}

} // namespace

// One watched server's pet: its state, its socket and its pending reload.
class PetStates::Server : public QObject
{
public:
    Server(PetStates &owner, QString serverId) : QObject(&owner), m_owner(owner), m_id(std::move(serverId)) {}
    ~Server() override { teardown(); }

    state::Provider<PetLoad> state;
    reactive::Broadcast<PetTrickEvent> tricks;

    // Subscribes, then loads at once (or once the address comes, at most kServerListWait).
    void build()
    {
        // build also serves as the rebuild, so the old listeners, timers and any load under way
        // must go first. The view already shown is kept, marked as loading.
        teardown();
        if (m_state_keepsView())
            state.set(PetLoad{PetLoad::Status::loading, state.read().view, {}});
        else
            state.set(PetLoad{});
        m_builtUrl = service().apiUrlOf(m_id);
        m_socket = service().wsOf(m_id);
        bindSocket();
        m_changes = service().socketChanges().listen(this, [this](const int &) { socketMaybeChanged(); });
        // The wait applies only while the address is unknown and the server list is still to come.
        // noteServerList can end it early by rebuilding; otherwise the load starts without an
        // address when the time is up.
        if (!m_builtUrl && m_owner.m_serverListPending) {
            m_addressWait = m_owner.m_timers.start(this, kServerListWait, [this] {
                // Cleared first because needsRebuild reads a set handle as still waiting, and
                // would ask for a rebuild at the next list even with an unchanged address.
                m_addressWait.reset();
                startLoad(true, true);
            });
        } else {
            startLoad(true, true);
        }
    }

    void teardown()
    {
        m_changes.cancel();
        unbindSocket();
        if (m_reloadTimer)
            m_reloadTimer->cancel();
        if (m_addressWait)
            m_addressWait->cancel();
        m_reloadTimer.reset();
        m_addressWait.reset();
        m_reloadWithCore = false;
        // Makes a load under way stop at its next check. That load then returns without touching
        // m_loading, so the flag is cleared here.
        ++m_generation;
        m_loading = false;
    }

    // A rebuild is due: the address arrived or changed.
    bool needsRebuild() const { return m_addressWait || service().apiUrlOf(m_id) != m_builtUrl; }

    void startLoad(bool full, bool first, QString tz = {})
    {
        async::detach(this, load(full, first, std::move(tz)), "pets: load");
    }

    // A full load takes the whole view from the service, a light one fetches less and joins it to
    // the view at hand. The newest load wins: if load 4 is waiting when load 5 starts, 4 finds the
    // generation changed and returns without writing anything.
    QCoro::Task<> load(bool full, bool first, QString tz)
    {
        const quint64 generation = ++m_generation;
        m_loading = true;
        m_changesSinceLoad.clear(); // made before this load left: its answer holds them
        async::OwnerGuard guard(this);
        PetService &pets = service();
        const QString id = m_id;
        Caught<PetView> result;
        if (full) {
            auto loading = caught(pets.load(id, tz, true));
            result = co_await std::move(loading);
        } else {
            auto loading = caught(pets.load(id, tz, false));
            Caught<PetView> fresh = co_await std::move(loading);
            // The guard must be tested first, since this object may have been deleted during the
            // wait and m_generation would then be gone.
            if (!guard || generation != m_generation)
                co_return;
            // Read after the wait, so the light answer is joined to the view as it is now, with
            // the frames that came meanwhile.
            const std::optional<PetView> &current = state.read().view;
            if (fresh.failed()) {
                result = std::move(fresh);
            } else if (current && current->pet.has_value() == fresh.value->pet.has_value() &&
                       current->egg.has_value() == fresh.value->egg.has_value()) {
                result.value = current->withCommunity(*fresh.value);
            } else if (!fresh.value->pet && !fresh.value->egg) {
                result = std::move(fresh);
            } else {
                auto adding = caught(pets.addCore(id, *fresh.value));
                result = co_await std::move(adding);
            }
        }
        if (!guard || generation != m_generation)
            co_return;
        m_loading = false;
        const std::vector<std::function<void(PetView &)>> since = std::exchange(m_changesSinceLoad, {});
        if (result.failed()) {
            // A failed reload leaves the view on show untouched. Only a first load, or one with no
            // view to fall back on, turns into an error.
            if (!first && state.read().hasView())
                co_return;
            state.set(PetLoad{PetLoad::Status::error, state.read().view, async::describe(result.error)});
            co_return;
        }
        // The answer left before the changes made meanwhile (an accepted ask, a frame): they are
        // made again on it, never lost under it.
        for (const auto &change : since)
            change(*result.value);
        state.set(PetLoad{PetLoad::Status::data, std::move(result.value), {}});
    }

    // `change` holds its own values: it is kept, to be made again on a load under way.
    void apply(const std::function<void(PetView &)> &change)
    {
        if (!state.read().hasView())
            return;
        PetView view = *state.read().view;
        change(view);
        // The change runs now on the shown view and again on the load's answer, so it must work
        // from whichever view it is given and must not rely on the first one.
        if (m_loading)
            m_changesSinceLoad.push_back(change);
        state.set(PetLoad{PetLoad::Status::data, std::move(view), {}});
    }

    bool loading() const { return m_loading; }

private:
    PetService &service() const { return *m_owner.m_service; }
    bool m_state_keepsView() const { return state.read().hasView(); }

    void bindSocket()
    {
        unbindSocket();
        if (!m_socket)
            return;
        for (const char *type : {"pet_state", "pet_petted", "pet_visit_asked", "pet_trick"})
            m_eventSubs.push_back(
                m_socket->on(QString::fromLatin1(type)).listen(this, [this](const Json &event) { onEvent(event); }));
        m_connectionSub = m_socket->connectionStateStream().listen(this, [this](const WsConnectionState &s) {
            if (s == WsConnectionState::connected && !m_loading)
                scheduleReload(catchUpNeedsCore());
        });
    }

    void unbindSocket()
    {
        for (auto &sub : m_eventSubs)
            sub.cancel();
        m_eventSubs.clear();
        m_connectionSub.cancel();
    }

    void socketMaybeChanged()
    {
        // The signal does not tell whose socket changed, so the pointers are compared. A socket
        // that went away is only unbound; a new one also brings a reload, for frames missed in
        // between.
        auto socket = service().wsOf(m_id);
        if (socket == m_socket)
            return;
        m_socket = std::move(socket);
        bindSocket();
        if (m_socket)
            scheduleReload(catchUpNeedsCore());
    }

    // Without a view, with an unnamed pet or with an egg, a missed frame may have been the naming
    // or the hatching, for which onState asks a full reload too. Otherwise the light load is
    // enough.
    bool catchUpNeedsCore() const
    {
        const auto &view = state.read().view;
        if (!view)
            return true;
        if (view->pet && !view->pet->name)
            return true;
        return view->egg.has_value();
    }

    void scheduleReload(bool withCore)
    {
        // Requests made while the timer runs are merged, and the core flag can only be raised: a
        // light request followed by a full one gives a single full reload at the time first set.
        m_reloadWithCore = m_reloadWithCore || withCore;
        if (m_reloadTimer)
            return;
        const auto delay = m_owner.m_jitter ? m_owner.m_jitter() : defaultJitter();
        m_reloadTimer = m_owner.m_timers.start(this, delay, [this] {
            // The handle is dropped before the load starts, so a frame arriving during that load
            // can schedule another reload.
            m_reloadTimer.reset();
            const bool withCore = std::exchange(m_reloadWithCore, false);
            startLoad(withCore, false);
        });
    }

    void onEvent(const Json &event)
    {
        const QString type = pet_json::textOrEmpty(json::member(event, "type"));
        if (type == QLatin1String("pet_state"))
            onState(PetStateEvent::fromJson(event));
        else if (type == QLatin1String("pet_petted"))
            onPetted(PetPettedEvent::fromJson(event));
        else if (type == QLatin1String("pet_visit_asked"))
            onVisitAsked(event);
        else if (type == QLatin1String("pet_trick"))
            onTrick(PetTrickEvent::fromJson(event));
    }

    void onState(const PetStateEvent &event)
    {
        const std::optional<PetStateEvent> previous = std::exchange(m_lastState, event);
        // Without a view there is nothing to lay the frame on. Only the first frame ever seen asks
        // for a load, and only when none is under way.
        if (!state.read().hasView()) {
            if (!m_loading && !previous)
                scheduleReload(true);
            return;
        }
        PetView view = *state.read().view;
        // The pet is copied before the view is changed, because the choice of reload at the end
        // needs the name it had before this frame.
        const std::optional<PetRemote> pet = view.pet;
        const bool nameChanged = pet && event.name && pet->name != event.name;
        // The previous frame keeps this to one report per hatching: with no pet in the view and
        // coats of "", "grey", "grey" in turn, only the second frame counts as hatched.
        const bool hatched = !pet && !event.coat.isEmpty() && (!previous || previous->coat.isEmpty());
        const bool wasVisiting = previous ? previous->visiting : view.visiting();

        view.place = event.place;
        view.asleep = event.asleep;
        if (view.pet) {
            view.pet->food = event.food;
            // An empty coat or a missing name means the frame does not tell it, so the known value
            // stays.
            if (!event.coat.isEmpty())
                view.pet->coat = event.coat;
            if (event.name)
                view.pet->name = event.name;
        }
        // The frame's list replaces the active visits, while visits not active and not listed are
        // kept. With visit 1 active and 2 and 3 asked, a frame listing only 3 leaves 2 and 3.
        if (event.visitors) {
            QSet<QString> ids;
            for (const PetVisit &v : *event.visitors)
                ids.insert(v.id);
            QList<PetVisit> kept;
            for (const PetVisit &v : view.visitsIn)
                if (!v.isActive() && !ids.contains(v.id))
                    kept.append(v);
            std::optional<QString> channel = event.visitorChannelId;
            // The old channel is held only as long as a kept visit is still asked; otherwise a
            // frame without a channel clears it.
            if (!channel && std::any_of(kept.cbegin(), kept.cend(), [](const PetVisit &v) { return v.isAsked(); }))
                channel = view.visitorChannelId;
            view.visitsIn = kept + *event.visitors;
            view.visitorChannelId = channel;
        }
        if (nameChanged)
            view.clearVote();
        state.set(PetLoad{PetLoad::Status::data, std::move(view), {}});

        // Hatching and the first name need the core again. A later renaming is already complete in
        // the view, and a change in visiting needs only the light load.
        if (hatched || (nameChanged && !pet->name))
            scheduleReload(true);
        else if (event.visiting != wasVisiting)
            scheduleReload(false);
    }

    void onPetted(const PetPettedEvent &event)
    {
        // The hearts in the frame are those of the member who petted: only that member's own.
        if (!state.read().hasView() || !event.heartsForBy || !event.by)
            return;
        // Without a known own id the frame is ignored, as its hearts could belong to another
        // member.
        const std::optional<QString> self = m_owner.m_selfId ? m_owner.m_selfId() : std::nullopt;
        if (!self || *self != *event.by)
            return;
        apply([hearts = *event.heartsForBy](PetView &view) { view.myHearts = hearts; });
    }

    void onVisitAsked(const Json &event)
    {
        if (!state.read().hasView())
            return;
        const Json *visitJson = json::member(event, "visit");
        if (!visitJson || !visitJson->is_object())
            return;
        const PetVisit visit = PetVisit::fromJson(*visitJson);
        if (visit.id.isEmpty())
            return;
        const std::optional<QString> channel = pet_json::nonEmpty(json::member(event, "visitor_channel_id"));
        apply([visit, channel](PetView &view) {
            // Removing the same id first keeps one entry when a frame is repeated or this change
            // is made again on a load's answer.
            view.visitsIn.removeIf([&](const PetVisit &v) { return v.id == visit.id; });
            view.visitsIn.append(visit);
            if (channel)
                view.visitorChannelId = channel;
        });
    }

    void onTrick(const PetTrickEvent &event)
    {
        // Names that isPetTrick does not know stop here, so listeners of `tricks` receive known
        // tricks only.
        if (!isPetTrick(event.trick))
            return;
        tricks.add(event);
    }

    PetStates &m_owner;
    const QString m_id;
    std::optional<QString> m_builtUrl;
    std::shared_ptr<WsClient> m_socket;
    std::vector<reactive::Subscription> m_eventSubs;
    reactive::Subscription m_connectionSub;
    reactive::Subscription m_changes;
    std::shared_ptr<TimerHandle> m_reloadTimer;
    std::shared_ptr<TimerHandle> m_addressWait;
    bool m_reloadWithCore = false;
    bool m_loading = false;
    std::vector<std::function<void(PetView &)>> m_changesSinceLoad; // while m_loading
    quint64 m_generation = 0;
    // Kept through teardown, so the first frame after a rebuild is still compared with the last
    // one before it.
    std::optional<PetStateEvent> m_lastState;
};

// Does not raise the count itself: PetStates::watch has done so already, and the destructor gives
// that count back. A PetWatch made directly would release a count nobody took.
PetWatch::PetWatch(PetStates &states, QString serverId) : m_states(&states), m_serverId(std::move(serverId)) {}

PetWatch::~PetWatch()
{
    if (m_states)
        m_states->release(m_serverId);
}

state::Provider<PetLoad> &PetWatch::state()
{
    // The lookup finds a Server because this watch's own count keeps the entry in place.
    return m_states->server(m_serverId)->state;
}

reactive::Broadcast<PetTrickEvent> &PetWatch::tricks()
{
    return m_states->server(m_serverId)->tricks;
}

PetStates::PetStates(ApiClients &api, VoicePresenceService *voicePresence, TimerSource &timers, SelfId selfId,
                     QObject *parent)
    : QObject(parent), m_service(std::make_unique<PetService>(api, voicePresence)), m_timers(timers),
      m_selfId(std::move(selfId))
{}

PetStates::~PetStates()
{
    // Deleted by hand because QObject would delete its children only after the members of
    // PetStates, the service among them, are gone.
    for (Entry &e : m_servers)
        delete e.server;
    m_servers.clear();
}

void PetStates::setJitter(Jitter jitter)
{
    m_jitter = std::move(jitter);
}

void PetStates::noteServerList(const QList<QPair<QString, QString>> &idsAndUrls)
{
    for (const auto &[id, url] : idsAndUrls)
        m_service->rememberApiUrl(id, url);
    // Must follow the addresses and precede the rebuilds: build reads both, and with the flag
    // still set a server without an address would start waiting again.
    m_serverListPending = false;
    for (Entry &e : m_servers)
        if (e.server->needsRebuild())
            e.server->build();
}

void PetStates::noteServerNames(const QList<QPair<QString, QString>> &idsAndNames)
{
    // Each list replaces the one before, so a server missing from it, or listed with an empty
    // name, has no name afterwards.
    m_serverNames.clear();
    for (const auto &[id, name] : idsAndNames)
        if (!name.isEmpty())
            m_serverNames.insert(id, name);
}

std::optional<QString> PetStates::serverName(const QString &serverId) const
{
    const auto found = m_serverNames.constFind(serverId);
    if (found == m_serverNames.cend())
        return std::nullopt;
    return *found;
}

void PetStates::setServerListPending(bool pending)
{
    m_serverListPending = pending;
}

std::shared_ptr<PetWatch> PetStates::watch(const QString &serverId)
{
    Entry &entry = m_servers[serverId];
    ++entry.watchers;
    if (!entry.server) {
        entry.server = new Server(*this, serverId);
        entry.server->build();
    }
    return std::make_shared<PetWatch>(*this, serverId);
}

bool PetStates::isWatched(const QString &serverId) const
{
    return m_servers.contains(serverId);
}

PetStates::Server *PetStates::server(const QString &serverId) const
{
    // An unknown id yields a default Entry, whose null server is what the callers test for.
    return m_servers.value(serverId).server;
}

state::Provider<PetLoad> *PetStates::provider(const QString &serverId)
{
    Server *s = server(serverId);
    return s ? &s->state : nullptr;
}

void PetStates::release(const QString &serverId)
{
    auto it = m_servers.find(serverId);
    if (it == m_servers.end() || --it->watchers > 0)
        return;
    Server *gone = it->server;
    // Erased before the deletion, so code run by the Server's destruction finds the id unwatched
    // instead of a dying object.
    m_servers.erase(it);
    delete gone;
}

QCoro::Task<> PetStates::reload(QString serverId)
{
    if (Server *s = server(serverId))
        co_await s->load(true, false, {});
}

QCoro::Task<> PetStates::claimZone(QString serverId, QString tz)
{
    // The zone travels with a light load, so a failed claim is treated like a failed reload and a
    // view on show stays.
    if (Server *s = server(serverId))
        co_await s->load(false, false, std::move(tz));
}

void PetStates::apply(const QString &serverId, const std::function<void(PetView &)> &change)
{
    if (Server *s = server(serverId))
        s->apply(change);
}

QCoro::Task<> PetStates::setCoat(QString serverId, QString coat)
{
    QPointer<PetStates> self(this);
    // A refusal throws out of this line, so the view changes only after the service has accepted
    // the coat.
    co_await m_service->setCoat(serverId, coat);
    if (self)
        apply(serverId, [coat](PetView &view) {
            if (view.pet)
                view.pet->coat = coat;
        });
}

QCoro::Task<> PetStates::vote(QString serverId, QString name)
{
    QPointer<PetStates> self(this);
    const QString trimmed = name.trimmed();
    co_await m_service->vote(serverId, trimmed);
    if (!self)
        co_return;
    apply(serverId, [trimmed](PetView &view) {
        // The tally must be worked out first, as it needs the earlier vote that the next line
        // overwrites. The reload below then brings the server's own count.
        view.tally = petTallyWithVote(view.tally, view.myVote, trimmed);
        view.myVote = trimmed;
    });
    co_await reload(serverId);
}

QCoro::Task<> PetStates::setPersonality(QString serverId, QString text)
{
    QPointer<PetStates> self(this);
    co_await m_service->setPersonality(serverId, text);
    if (self)
        apply(serverId, [text](PetView &view) {
            if (view.pet)
                view.pet->personality = text;
        });
}

QCoro::Task<PetSettings> PetStates::saveSettings(QString serverId, PetSettings settings, bool withTz)
{
    QPointer<PetStates> self(this);
    PetSettings saved = co_await m_service->saveSettings(serverId, settings, withTz);
    if (self)
        apply(serverId, [saved](PetView &view) { view.settings = saved; });
    // Returned even when this object is gone, because the form takes the saved settings as its new
    // base.
    co_return saved;
}
