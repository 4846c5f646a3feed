#pragma once
// A session's soundboard: the REST operations on each server's community API, the play message
// out, the played and change events in, and the map of who is playing what. A played sound is
// never mixed into the outgoing voice: `play` sends one socket message, the server broadcasts
// "soundboard_played", and every member's service (the player's too) resolves the sound and
// plays it locally when it belongs to the member's call.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/base/json_fwd.h"
#include "core/base/reactive.h"
#include "core/models/member.h"
#include "core/soundboard/soundboard_records.h"

class ApiClient;
class DeviceSettingsStore;
class TimerHandle;
class TimerSource;
class WsClient;

namespace soundboard {

class SoundboardPlayer;

// `play` found no connected socket for the server; shown as "soundboard_not_connected".
class SoundboardNotConnected : public std::runtime_error
{
public:
    SoundboardNotConnected() : std::runtime_error("soundboard: not connected") {}
    static constexpr char kTextKey[] = "soundboard_not_connected";
};

// The MIME type of an audio file by its extension; none for any other.
std::optional<QString> mimeForFilename(const QString &fileName);

class SoundboardService : public QObject
{
    Q_OBJECT
public:
    struct Wiring
    {
        // A server's community API address; none or empty when the server list does not hold it.
        std::function<std::optional<QString>(const QString &serverId)> apiUrlOf;
        // Completes once the server list has loaded.
        std::function<QCoro::Task<>()> waitForServers;
        // The session's REST client of the server at that address.
        std::function<std::shared_ptr<ApiClient>(const QString &apiUrl)> apiClientFor;
        // The voice-presence socket (the voice channel's, during a call) and the community
        // socket with the address it serves; either may be null.
        std::function<std::shared_ptr<WsClient>()> voiceSocket;
        std::function<std::shared_ptr<WsClient>()> communitySocket;
        std::function<QString()> communitySocketUrl;
        std::function<QString()> currentUserId;
        // Where the volume and mute preferences live; none: their defaults.
        DeviceSettingsStore *deviceSettings = nullptr;
        // Milliseconds since the epoch; none: the system clock.
        std::function<qint64()> nowMs;
    };

    SoundboardService(TimerSource &timers, Wiring wiring, SoundboardPlayer &player, QObject *parent = nullptr);
    ~SoundboardService() override;

    QCoro::Task<SoundboardState> load(QString serverId);
    std::optional<SoundboardState> cached(const QString &serverId) const;
    // Sends "soundboard_play"; throws SoundboardNotConnected when no connected socket serves it.
    void play(const QString &serverId, const QString &channelId, const QString &soundId);
    QCoro::Task<> upload(QString serverId, QByteArray bytes, QString fileName, QString contentType, QString name,
                         QString emoji, qint64 startMs, qint64 endMs, std::optional<QString> channelId = std::nullopt);
    QCoro::Task<> rename(QString serverId, QString soundId, QString name, QString emoji);
    QCoro::Task<> remove(QString serverId, QString soundId);
    QCoro::Task<> setDefaultHidden(QString serverId, QString soundId, bool hidden);
    QCoro::Task<> setBlocked(QString serverId, QString userId, bool blocked);

    // Handling a server's events, counted per server: the last detach ends it.
    void attach(const QString &serverId);
    void detach(const QString &serverId);
    bool attached(const QString &serverId) const { return m_bindings.contains(serverId); }
    // The socket that serves a server may have changed: every binding follows it.
    void rebind();

    // What the voice link writes: the call the member is in and whether they are deafened.
    // Deafening stops every sound at once, and so does leaving the call or moving to another.
    void setCallState(std::optional<SoundboardCall> call, bool deafened);
    const std::optional<SoundboardCall> &call() const { return m_call; }
    SoundboardPlayer &player() { return m_player; }
    bool deafened() const { return m_deafened; }
    // Server mute in the call: the board refuses to play while it holds; playback ignores it.
    void setServerMuted(bool muted) { m_serverMuted = muted; }
    bool serverMuted() const { return m_serverMuted; }
    // The API address of a server learnt from elsewhere (the call's server), asked before `apiUrlOf`.
    void rememberApiUrl(const QString &serverId, const QString &apiUrl);

    // User id → what that member is playing; every change publishes a new map.
    reactive::ValueNotifier<QHash<QString, SoundboardPlaying>> &nowPlaying() { return m_nowPlaying; }
    // A server's soundboard or the member's own roles changed (its id).
    reactive::SyncBroadcast<QString> &changed() { return m_changed; }
    // A server's soundboard was loaded anew (its id); `cached` holds it.
    reactive::SyncBroadcast<QString> &loaded() { return m_loaded; }
    // The call changed: joined, left or swapped (`call` holds the new one).
    reactive::SyncBroadcast<bool> &callChanged() { return m_callChanged; }

    // The member's own timeout on an attached server, from GET "/members/me" (`loadTimeout`) and
    // the server's "member_timed_out" / "member_timeout_cleared"; it ends by itself when over.
    QCoro::Task<> loadTimeout(QString serverId);
    bool timedOut(const QString &serverId) const { return m_timeouts.contains(serverId); }
    reactive::SyncBroadcast<QString> &timeoutChanged() { return m_timeoutChanged; }
    // Timers of the platform count at most this far: a longer timeout is armed again in steps.
    static constexpr std::chrono::milliseconds kTimeoutStep{std::chrono::hours(24 * 24)};

    void stopSounds();
    void dispose();

private:
    struct Binding;
    QCoro::Task<std::shared_ptr<ApiClient>> api(QString serverId);
    std::optional<QString> apiUrlOf(const QString &serverId) const;
    std::shared_ptr<WsClient> socketFor(const QString &serverId) const;
    void bind(const QString &serverId, Binding &binding);
    QCoro::Task<std::optional<SoundboardSound>> resolve(QString serverId, QString soundId);
    QCoro::Task<> onPlayed(QString serverId, SoundboardPlayed event);
    void clearEntry(const QString &userId, qint64 generation);
    void setTimeout(const QString &serverId, std::optional<MemberTimeout> timeout);
    void armTimeout(const QString &serverId);
    qint64 nowMs() const;

    TimerSource &m_timers;
    Wiring m_wiring;
    SoundboardPlayer &m_player;
    QHash<QString, SoundboardState> m_cache;
    QHash<QString, std::shared_ptr<Binding>> m_bindings;
    reactive::ValueNotifier<QHash<QString, SoundboardPlaying>> m_nowPlaying;
    reactive::SyncBroadcast<QString> m_changed;
    reactive::SyncBroadcast<QString> m_loaded;
    reactive::SyncBroadcast<bool> m_callChanged;
    reactive::SyncBroadcast<QString> m_timeoutChanged;
    QHash<QString, MemberTimeout> m_timeouts;
    QHash<QString, std::shared_ptr<TimerHandle>> m_timeoutTimers;
    QHash<QString, qint64> m_generations;
    QHash<QString, std::shared_ptr<TimerHandle>> m_clearTimers;
    qint64 m_counter = 0;
    std::optional<SoundboardCall> m_call;
    QHash<QString, QString> m_apiUrls;
    bool m_deafened = false;
    bool m_serverMuted = false;
    bool m_disposed = false;
};

} // namespace soundboard
