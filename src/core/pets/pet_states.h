#pragma once
// The live pet of each watched server (SessionContext::pets()). A server's state is made when the
// first watch of it starts and torn down when the last one ends (its timers stopped, a load still
// running dropped). It loads from both servers, follows the socket that serves the server
// (rebinding when the community socket, the voice room's socket or the server's address
// changes), applies the "pet_state", "pet_petted" and "pet_visit_asked" frames in place, and
// reloads after a reconnect or a change the frames cannot carry, after a random wait below 15 s
// so that all clients do not ask at once. Tricks arrive on tricks(). UI thread only.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/reactive.h"
#include "core/base/state.h"
#include "core/pets/pet_records.h"

class ApiClients;
class TimerSource;
class VoicePresenceService;
class PetService;

// A server's pet as screens see it: loading, a view, or the failure of the first load. The last
// view stays in it while a reload runs and after a rebuild.
struct PetLoad
{
    enum class Status { loading, data, error };
    Status status = Status::loading;
    std::optional<PetView> view;
    QString error;

    bool hasView() const { return view.has_value(); }
    bool operator==(const PetLoad &) const = default;
};

class PetStates;

// Keeps a server's pet state alive; the state goes with the last watch.
class PetWatch
{
public:
    PetWatch(PetStates &states, QString serverId);
    ~PetWatch();
    PetWatch(const PetWatch &) = delete;
    PetWatch &operator=(const PetWatch &) = delete;

    const QString &serverId() const { return m_serverId; }
    state::Provider<PetLoad> &state();
    // Tricks the server's pet starts (unknown trick ids are dropped).
    reactive::Broadcast<PetTrickEvent> &tricks();

private:
    QPointer<PetStates> m_states;
    QString m_serverId;
};

class PetStates : public QObject
{
    Q_OBJECT
public:
    // The longest a new state waits for the server's address while the server list loads.
    static constexpr std::chrono::milliseconds kServerListWait{5000};
    // Reload waits are drawn from [0, kReloadJitter).
    static constexpr std::chrono::milliseconds kReloadJitter{15000};

    using Jitter = std::function<std::chrono::milliseconds()>;
    using SelfId = std::function<std::optional<QString>()>;

    PetStates(ApiClients &api, VoicePresenceService *voicePresence, TimerSource &timers, SelfId selfId,
              QObject *parent = nullptr);
    ~PetStates() override;

    PetService &service() { return *m_service; }
    void setJitter(Jitter jitter);

    // The member's servers with their API addresses: each remembered, and a state that waits for
    // its address loads (a changed address rebuilds it, keeping its view). Ends the pending list.
    void noteServerList(const QList<QPair<QString, QString>> &idsAndUrls);
    // The names of the member's servers, as the server list gives them (an empty name is none).
    void noteServerNames(const QList<QPair<QString, QString>> &idsAndNames);
    // The listed server's name; none while it is not listed or its name is empty.
    std::optional<QString> serverName(const QString &serverId) const;
    // Whether the server list is still on its first load (a state without an address then waits
    // for it, at most kServerListWait).
    void setServerListPending(bool pending);

    // Starts (or joins) watching the server's pet.
    std::shared_ptr<PetWatch> watch(const QString &serverId);
    bool isWatched(const QString &serverId) const;
    // The watched server's state; nullptr when nobody watches it.
    state::Provider<PetLoad> *provider(const QString &serverId);

    // A full load now (community and central).
    QCoro::Task<> reload(QString serverId);
    // A community load carrying the device's zone name.
    QCoro::Task<> claimZone(QString serverId, QString tz);
    // Changes the shown view; nothing while there is none. A load under way when it is made
    // left before it: the change is kept (with its own values, captured by copy) and made again
    // on that load's answer.
    void apply(const QString &serverId, const std::function<void(PetView &)> &change);
    // Sends the coat, then shows it; a failure reaches the caller and the view stays.
    QCoro::Task<> setCoat(QString serverId, QString coat);
    QCoro::Task<> setPersonality(QString serverId, QString text);
    // The member's name vote (trimmed), sent centrally; on success the shown tally takes it at
    // once (petTallyWithVote) and a full load follows. A refusal reaches the caller, nothing
    // changed.
    QCoro::Task<> vote(QString serverId, QString name);
    QCoro::Task<PetSettings> saveSettings(QString serverId, PetSettings settings, bool withTz);

    class Server;

private:
    friend class PetWatch;
    void release(const QString &serverId);
    Server *server(const QString &serverId) const;

    std::unique_ptr<PetService> m_service;
    TimerSource &m_timers;
    SelfId m_selfId;
    Jitter m_jitter;
    bool m_serverListPending = false;
    QHash<QString, QString> m_serverNames;
    struct Entry
    {
        Server *server = nullptr; // child
        int watchers = 0;
    };
    QHash<QString, Entry> m_servers;
};
