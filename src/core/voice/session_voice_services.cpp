// The voice engine's services over a session context.
#include <QNetworkRequest>
#include <QPointer>

#include "core/analytics/analytics.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/http.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/dm/dm_call_service.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/moderation_service.h"
#include "core/services/profile_service.h"
#include "core/services/settings_service.h"
#include "core/services/voice_presence_service.h"
#include "core/services/voice_volumes.h"
#include "core/sound/sound_notification_service.h"
#include "core/utils/media/audio_devices.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "core/voice/voice_services.h"
#include "core/voice/voice_token_cache.h"

namespace voice {

namespace {

// Bounds openVoiceSocket's whole wait, counted from just before the connect starts.
constexpr std::chrono::seconds kVoiceSocketBound{5};
constexpr std::chrono::seconds kBeaconLimit{5};

// The session is held through a QPointer because targets, coroutines and the destructor can run
// after it has gone. Being a QObject itself lets this class own its detached tasks and be watched
// by a QPointer across the wait in openVoiceSocket.
class SessionVoiceServices final : public QObject, public VoiceServices
{
public:
    SessionVoiceServices(SessionContext &session, std::function<void(const home::Snack &)> snacks)
        : m_session(&session), m_snacks(std::move(snacks))
    {}
    // The presence service holds the voice socket as its default, so it has to be cleared here or
    // it would outlast the call's services.
    ~SessionVoiceServices() override { closeVoiceSocket(); }

    // The permission lookup captures the session pointer and the server, not this object, so it
    // does not depend on these services still existing when the target asks.
    std::unique_ptr<ChannelVoiceTarget> channelTarget(Json channel, CommunityTarget server) override
    {
        QPointer<SessionContext> session = m_session;
        auto permissions = [session, server](QString channelId) -> QCoro::Task<ChannelPermissionsResult> {
            // With the session gone the answer comes at once and no request is made.
            if (!session)
                co_return ChannelPermissionsResult{0, true};
            auto asking = session->channels().getMyChannelPermissionsResult(server, channelId);
            const ChannelPermissionsResult result = co_await std::move(asking);
            co_return result;
        };
        return std::make_unique<ChannelVoiceTarget>(std::move(channel), std::move(server), std::move(permissions),
                                                    m_session->voiceTokens());
    }

    // The port ties the target to the session's call service without handing it the session. Both
    // functions check the session each time they run: once it has gone, a join yields nothing and
    // exists says false.
    std::unique_ptr<DmCallTarget> callTarget(QString conversationId, QString title) override
    {
        QPointer<SessionContext> session = m_session;
        DmCallPort port;
        port.join = [session](QString id) -> QCoro::Task<std::optional<dm::DmCallJoin>> {
            if (!session)
                co_return std::nullopt;
            auto joining = session->dmCalls().join(id);
            std::optional<dm::DmCallJoin> joined = co_await std::move(joining);
            co_return joined;
        };
        // Looked up anew on each call, so the target sees a call that ended after the target was
        // made.
        port.exists = [session](const QString &id) { return session && session->dmCalls().callIn(id).has_value(); };
        return std::make_unique<DmCallTarget>(std::move(conversationId), std::move(title), std::move(port));
    }

    // Works on the same token cache that channelTarget hands to its targets, so the next join
    // through any of them no longer finds the dropped entry.
    void invalidateToken(const CommunityTarget &server, const QString &roomName) override
    {
        m_session->voiceTokens().invalidate(server, roomName);
    }

    std::optional<QString> currentUserId() override { return m_session->app().tokens().currentUserId(); }
    QCoro::Task<std::optional<User>> myProfile() override { return m_session->profiles().getMyProfile(); }
    // Without a valid server there is no community profile, and the caller gets nullopt. Otherwise
    // the profile is built from the user, the overlay found for that user id on that server, and
    // the session's cosmetics.
    std::optional<Json> communityProfile(const User &user, const CommunityTarget &server) override
    {
        if (!server.isValid())
            return std::nullopt;
        return profiles::buildChannelProfileMap(user, profiles::overlayOn(m_session->caches(), server, user.id()),
                                                server, m_session->cosmetics());
    }

    QCoro::Task<ScreenShareOptions> screenShareOptions() override
    {
        return m_session->app().settings().getScreenShareOptions();
    }
    QCoro::Task<bool> saveScreenShareOptions(ScreenShareOptions options) override
    {
        return m_session->app().settings().setScreenShareOptions(std::move(options));
    }
    // Reads the settings one after another and returns only after the last one. The result is not
    // a single snapshot: a value saved while a later one is being read is missing from the fields
    // already filled.
    QCoro::Task<VoiceSettings> settings() override
    {
        SettingsService &s = m_session->app().settings();
        VoiceSettings out;
        auto mic = s.getVoiceMicEnabled();
        out.micEnabled = co_await std::move(mic);
        auto deafened = s.getVoiceDeafened();
        out.deafened = co_await std::move(deafened);
        auto ptt = s.getVoicePushToTalk();
        out.pushToTalk = co_await std::move(ptt);
        auto input = s.getVoiceInputVolume();
        out.inputVolume = co_await std::move(input);
        auto output = s.getVoiceOutputVolume();
        out.outputVolume = co_await std::move(output);
        auto share = s.getVoiceScreenShareVolume();
        out.screenShareVolume = co_await std::move(share);
        auto profile = s.getVoiceInputProfile();
        out.inputProfile = co_await std::move(profile);
        auto inputDevice = s.getVoiceInputDeviceId();
        out.inputDeviceId = co_await std::move(inputDevice);
        auto outputDevice = s.getVoiceOutputDeviceId();
        out.outputDeviceId = co_await std::move(outputDevice);
        auto sounds = s.getVoiceMuteSoundsEnabled();
        out.muteSoundsEnabled = co_await std::move(sounds);
        co_return out;
    }

    QString baseUrlOf(const CommunityTarget &server) override { return m_session->api().baseUrlOf(server); }

    // This and the next two return null once the session has gone, so a caller has to test the
    // pointer on each use rather than keep it.
    soundboard::SoundboardService *soundboard() override { return m_session ? &m_session->soundboard() : nullptr; }
    soundboard::ClipOptOut *clipConsent() override { return m_session ? &m_session->clipConsent() : nullptr; }
    soundboard::ClipController *clipController() override { return m_session ? &m_session->clipController() : nullptr; }

    // Races the connect against a timer: whichever ends first completes the shared signal, and the
    // socket's own state then decides the result. For example, a connect that needs 7 seconds is
    // given up at 5: the state is not yet connected, the socket is disconnected and the caller
    // gets false.
    QCoro::Task<bool> openVoiceSocket(CommunityTarget server) override
    {
        // The previous call's socket goes first, so that presence frames sent during the connect
        // cannot reach the old server through it.
        closeVoiceSocket();
        // Set before the connect and kept when it fails, because communitySocketFollowsCall needs
        // the call's server to decide whether the community socket can serve instead.
        m_voiceServer = server;
        // These services may be destroyed during the wait below; after it, members may be touched
        // only once this pointer has been tested.
        QPointer<SessionVoiceServices> self(this);
        std::shared_ptr<WsClient> socket = m_session->api().makeSocket(baseUrlOf(server));
        // Shared between this coroutine and the connecting one, as either may finish last. After a
        // timeout the connecting coroutine still completes the signal, which must exist then.
        auto done = std::make_shared<async::CompletionSignal>();
        const auto bound =
            m_session->app().timers().start(done.get(), kVoiceSocketBound, [d = done.get()] { d->complete(); });
        // The lambda captures nothing and takes both pointers as parameters, which are copied into
        // the coroutine's frame. Captures would live in the temporary lambda, which is gone by the
        // time the connect resumes.
        [](std::shared_ptr<WsClient> ws, std::shared_ptr<async::CompletionSignal> d) -> QCoro::Task<> {
            auto connecting = caught([&] { return ws->connect(); });
            co_await std::move(connecting);
            d->complete();
        }(socket, done);
        co_await done->wait();
        bound->cancel();
        // Covers a failed connect, a timeout and services destroyed meanwhile. The signal carries
        // no result, so only the state tells these from success. The local pointer is used for the
        // disconnect because the member may no longer exist.
        if (!self || socket->state() != WsConnectionState::connected) {
            socket->disconnect();
            co_return false;
        }
        // Only a connected socket is stored and made the presence default; until this point
        // socket() falls back to the community socket or to none.
        m_voiceWs = socket;
        m_session->voicePresence().defaultWs().set(socket);
        co_return true;
    }

    // Can be called repeatedly, and with no socket open. It leaves m_voiceServer as it is, so the
    // choice of the community socket still goes by the last call's server.
    void closeVoiceSocket() override
    {
        // Cleared before the disconnect, so that the presence service no longer holds a socket
        // that is closing.
        if (m_session)
            m_session->voicePresence().defaultWs().set(nullptr);
        // The member is emptied before the disconnect runs, so code that comes back here from a
        // state change finds nothing left to close.
        if (auto socket = std::exchange(m_voiceWs, nullptr))
            socket->disconnect();
    }

    // The community socket stands in for the voice socket only while it follows the call's server.
    bool communitySocketFollowsCall() const
    {
        // Before any voice socket was asked for there is no server to compare, and the community
        // socket is accepted. After that both sides are compared as base URLs: with the community
        // socket on server A and the call on server B the answer is false, even if the user was on
        // B when joining.
        ApiClients &api = m_session->api();
        return !m_voiceServer || CommunityTarget::atUrl(api.communityWsUrl).baseUrl == api.baseUrlOf(*m_voiceServer);
    }
    // The call's own socket wins; the community socket is the fallback only on the same server.
    // Null means that no socket reaches the call.
    std::shared_ptr<WsClient> socket() const
    {
        if (m_voiceWs)
            return m_voiceWs;
        return communitySocketFollowsCall() ? m_session->api().communityWs : nullptr;
    }
    // Presence frames are best effort: one that has no socket on the call's server is dropped.
    bool presenceReachesCall() const { return m_voiceWs || communitySocketFollowsCall(); }

    // Binds to the socket chosen at this moment. A socket opened later is not followed, so
    // listeners have to be registered again after openVoiceSocket. With no socket the subscription
    // is empty and the listener is not called.
    reactive::Subscription onVoiceFrame(QObject *owner, const QString &type,
                                        std::function<void(const Json &)> listener) override
    {
        const std::shared_ptr<WsClient> ws = socket();
        return ws ? ws->on(type).listen(owner, std::move(listener)) : reactive::Subscription();
    }

    // Also bound to the current socket only. Other states are filtered out, so the listener hears
    // of connects, including a reconnect of the same socket, and not of drops.
    reactive::Subscription onVoiceSocketConnected(QObject *owner, std::function<void()> listener) override
    {
        const std::shared_ptr<WsClient> ws = socket();
        if (!ws)
            return {};
        return ws->connectionStateStream().listen(owner, [listener = std::move(listener)](WsConnectionState state) {
            if (state == WsConnectionState::connected)
                listener();
        });
    }

    reactive::Subscription onSignedOut(QObject *owner, std::function<void()> listener) override
    {
        return m_session->app().tokens().authStateStream().listen(owner,
                                                                  [listener = std::move(listener)](AuthStatus status) {
                                                                      // Every status other than authenticated counts as
                                                                      // signed out, so a status added to the enum later
                                                                      // would end up here too.
                                                                      if (status != AuthStatus::authenticated)
                                                                          listener();
                                                                  });
    }

    void sendVoiceJoin(const VoiceJoinFrame &f) override
    {
        if (!presenceReachesCall())
            return;
        // The values go by position, with deafened ahead of micEnabled; keep the order in step
        // with the presence service's signature.
        m_session->voicePresence().sendVoiceJoin(f.avatarUrl, f.channelId, f.deafened, f.micEnabled, f.displayName);
    }
    void sendVoiceStateUpdate(const VoiceStateFrame &f) override
    {
        if (!presenceReachesCall())
            return;
        // The flags stand next to each other and go by position, with the channel id after the
        // camera flag, so a changed order would report one state as another.
        m_session->voicePresence().sendVoiceStateUpdate(f.cameraEnabled, f.channelId, f.deafened, f.micEnabled,
                                                        f.pttActive, f.screenSharing);
    }
    void sendVoicePing(const QString &channelId) override
    {
        if (presenceReachesCall())
            m_session->voicePresence().sendVoicePing(channelId);
    }
    void sendVoiceLeave(const QString &channelId) override
    {
        if (presenceReachesCall())
            m_session->voicePresence().sendVoiceLeave(channelId);
    }
    void leaveCall(const QString &conversationId) override
    {
        // Owned by the session rather than by these services, since the services may be torn down
        // as the call ends.
        async::detach(m_session.data(), m_session->dmCalls().leave(conversationId), "voice call leave");
    }

    QCoro::Task<std::optional<QString>> accessToken() override
    {
        return m_session->app().tokens().getValidAccessToken();
    }

    void postLeaveBeacon(const QString &baseUrl, const QString &token) override
    {
        const QUrl url(baseUrl + QStringLiteral("/voice/leave-beacon"));
        // QUrl accepts relative addresses as valid, so the scheme is tested separately: a base of
        // "host" gives "host/voice/leave-beacon", which is valid but has nowhere to go.
        if (!url.isValid() || url.scheme().isEmpty())
            return;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // The session's client of the community servers: its certificate rules and pins apply.
        auto sending = http::send(m_session->api().communityHttp(), request, "POST", json::dump(Json{{"token", token}}),
                                  kBeaconLimit, nullptr, http::kMaxReplyBytes, this);
        // The send task is moved into the coroutine's parameter and so lives until the reply or
        // the time limit. A failure is logged and not retried, and the caller is not told.
        async::detach(
            this,
            [](QCoro::Task<http::Result> task) -> QCoro::Task<> {
                const http::Result sent = co_await std::move(task);
                if (!sent.ok())
                    qCInfo(lcVoice).noquote() << "[VOICE] leave beacon not delivered: " + sent.errorText;
            }(std::move(sending)),
            "voice leave beacon");
    }

    QCoro::Task<std::optional<QString>> savedCameraDeviceId() override
    {
        return m_session->app().settings().getVoiceCameraDeviceId();
    }
    QCoro::Task<> saveCameraDeviceId(QString deviceId) override
    {
        auto saving = m_session->app().settings().setVoiceCameraDeviceId(std::move(deviceId));
        co_await std::move(saving);
    }
    QCoro::Task<QString> savedBackgroundEffect() override
    {
        return m_session->app().settings().getVoiceBackgroundEffect();
    }
    QCoro::Task<std::optional<QString>> savedBackgroundImage() override
    {
        return m_session->app().settings().getVoiceBackgroundImage();
    }
    QCoro::Task<std::optional<QString>> deviceFallback(QString kind, QString missingId,
                                                       QStringList availableIds) override
    {
        return media::AudioDeviceHistory::fallback(m_session->app().preferences(), std::move(kind),
                                                   std::move(missingId), std::move(availableIds));
    }
    void capture(const QString &event, const Json &properties) override
    {
        // Nobody waits for the event, and it belongs to the session, so it does not depend on the
        // call's services.
        async::detach(m_session.data(), m_session->app().analytics().capture(event, properties), "voice analytics");
    }

    QCoro::Task<bool> moderate(CommunityTarget server, MemberAction action) override
    {
        return moderateMember(m_session->moderation(), std::move(server), std::move(action));
    }

    void showSnack(const home::Snack &snack) override
    {
        if (m_snacks)
            m_snacks(snack);
    }
    void playSound(SoundType type) override { m_session->app().sounds().play(type); }

    // The microphone and deafen switches return at once and leave the write to save(), while the
    // savers that return a task let the caller wait until the write is done.
    void saveMicEnabled(bool on) override { save(m_session->app().settings().setVoiceMicEnabled(on)); }
    void saveDeafened(bool on) override { save(m_session->app().settings().setVoiceDeafened(on)); }
    QCoro::Task<> savePushToTalk(bool on) override
    {
        // The setter's result is not passed on: the caller learns when the write ended, not
        // whether it worked, and save()'s warning does not cover it.
        auto saving = m_session->app().settings().setVoicePushToTalk(on);
        co_await std::move(saving);
    }
    QCoro::Task<> saveMuteSounds(bool on) override
    {
        auto saving = m_session->app().settings().setVoiceMuteSoundsEnabled(on);
        co_await std::move(saving);
    }
    QCoro::Task<> saveInputVolume(double volume) override
    {
        auto saving = m_session->app().settings().setVoiceInputVolume(volume);
        co_await std::move(saving);
    }
    QCoro::Task<bool> savedMicEnabled() override { return m_session->app().settings().getVoiceMicEnabled(); }
    QCoro::Task<QHash<QString, double>> loadUserVolumes() override
    {
        return m_session->voiceVolumes().loadPreferences();
    }
    void saveUserVolume(const QString &userId, double volume) override
    {
        save(m_session->voiceVolumes().setPreference(userId, volume));
    }
    QCoro::Task<> saveOutputVolume(double volume) override
    {
        auto saving = m_session->app().settings().setVoiceOutputVolume(volume);
        co_await std::move(saving);
    }

private:
    // Runs a write in the background for callers that cannot wait. The task is moved into the
    // coroutine's parameter so that it stays alive until it ends; a false result becomes a log
    // line only, and the value in use is not rolled back.
    void save(QCoro::Task<bool> saving)
    {
        async::detach(
            this,
            [](QCoro::Task<bool> task) -> QCoro::Task<> {
                const bool saved = co_await std::move(task);
                if (!saved)
                    qCWarning(lcVoice).noquote() << "[voice] a voice setting was not saved";
            }(std::move(saving)),
            "voice setting");
    }

    QPointer<SessionContext> m_session;
    std::function<void(const home::Snack &)> m_snacks;
    // The call's own socket, set only once connected; null before that, after a close and after a
    // failed open.
    std::shared_ptr<WsClient> m_voiceWs;
    // The server of the channel whose socket was opened last: the call's.
    std::optional<CommunityTarget> m_voiceServer;
};

} // namespace

// The session is referred to, not owned.
std::unique_ptr<VoiceServices> makeSessionVoiceServices(SessionContext &session,
                                                        std::function<void(const home::Snack &)> snacks)
{
    return std::make_unique<SessionVoiceServices>(session, std::move(snacks));
}

} // namespace voice
