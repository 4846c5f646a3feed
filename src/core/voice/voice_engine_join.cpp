// The join sequence of the voice engine: from idle to an established session.
#include "core/voice/voice_engine.h"

#include <algorithm>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/services/community/channel_service.h"
#include "core/soundboard/clip_opt_out.h"

namespace voice {

namespace {

// Thrown by the join for a failure shown as "error_prefix: <text>".
class JoinFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Rethrowing is how a stored exception_ptr gets its type tested. The token loop in runJoin tries
// again only when this is true; another kind of error ends that loop at its first occurrence.
bool isNetworkFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Gives the text for the log and for the "error" parameter of the join message. The two typed
// handlers stand ahead of std::exception so that their own fields are used; a JoinFailure falls
// through to what(), for example "Failed to get token".
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &e) {
        return e.message;
    } catch (const ApiException &e) {
        return e.error;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Picks out the errors that carry a translation key of their own. failJoin shows such a key by
// itself, and falls back to a general message with the error text when this is empty.
std::optional<QString> refusal(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VoiceJoinRefused &e) {
        return e.key;
    } catch (const VoiceRoomUnavailable &e) {
        return e.key;
    } catch (...) {
        return std::nullopt;
    }
}

// The media server stopped answering: the room's wait was the join's whole time.
bool unanswered(std::exception_ptr error)
{
    // On true, connectRoomWithRetries gives up at once, since another attempt could mean the same
    // full wait again.
    try {
        std::rethrow_exception(error);
    } catch (const VoiceRoomUnavailable &e) {
        return e.unanswered;
    } catch (...) {
        return false;
    }
}

// The message of a failure no rejoin can mend, none for one that may heal.
std::optional<QString> finalRefusal(std::exception_ptr error, const VoiceTarget &target)
{
    // Checked ahead of the error itself: once the call has ended, the answer is the same whatever
    // made this join fail. For a channel target the cast gives null and the error decides.
    if (const auto *call = dynamic_cast<const DmCallTarget *>(&target); call && call->ended())
        return QStringLiteral("voice_call_ended");
    // A VoiceRoomUnavailable has no handler here, unlike in refusal(). It has a message to show,
    // but for the rejoin loop it counts as a failure that may heal.
    try {
        std::rethrow_exception(error);
    } catch (const VoiceJoinRefused &e) {
        return e.key;
    } catch (const MediaTokenRefused &) {
        return QStringLiteral("voice_rejoin_refused");
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// What one join built so far, for its way out.
struct VoiceEngine::JoinRun
{
    // The number beginJoin gave this join. The steps after an await compare it with the guard's
    // current one to learn whether a newer chain has taken over.
    int generation = 0;
    bool fromAutoRejoin = false;
    // Turns true right after sendVoiceJoin. failJoin tells the server about leaving only when this
    // is set, so a join that failed earlier sends no leave.
    bool announced = false;
    std::shared_ptr<VoiceTarget> target;
    // Stays null when no microphone was wanted at that point, so whoever takes it must allow for
    // null.
    std::shared_ptr<PreMic> preMic;
};

// Runs one join from start to finish. runJoin may throw from any step; the error is caught here,
// so cleaning up and showing the message happen in one place, failJoin.
QCoro::Task<> VoiceEngine::connectToVoiceTarget(std::shared_ptr<VoiceTarget> target,
                                                std::optional<QString> fallbackAvatarUrl, bool fromAutoRejoin)
{
    const QString key = target->joinKey();
    const VoiceSessionState &s = state();
    // Asking again for the target that is already connected or connecting does nothing. Another
    // key goes through, and runJoin then tears the present session down.
    if ((s.connected || s.connecting) && s.target && s.target->joinKey() == key)
        co_return;
    if (m_guard.isDuplicateJoin(key))
        co_return;
    async::OwnerGuard owner(this);
    auto run = std::make_shared<JoinRun>();
    run->generation = m_guard.beginJoin(key, fromAutoRejoin);
    run->fromAutoRejoin = fromAutoRejoin;
    run->target = target;
    // Written before the first await, so the record shows the join at once. Starting at attempt 1
    // also means the token loop has nothing to change in its first round.
    apply([](VoiceSessionState &st) {
        st.connecting = true;
        st.connectAttempt = 1;
    });
    // The run is shared with the coroutine, so after a throw failJoin still sees how far it got:
    // whether it was announced and which microphone it had begun to open.
    auto joining = caught(runJoin(run, std::move(fallbackAvatarUrl)));
    const Caught<void> joined = co_await std::move(joining);
    if (!owner)
        co_return;
    if (joined.error)
        failJoin(joined.error, *run);
    m_guard.endJoin(run->generation);
}

// Failures take two ways out. Early ones (permission, no user) show or keep their message here and
// only clear the connecting flag; later ones throw, and failJoin undoes what was built. A stale
// chain simply returns, apart from releasing what it alone holds.
QCoro::Task<> VoiceEngine::runJoin(std::shared_ptr<JoinRun> run, std::optional<QString> fallbackAvatarUrl)
{
    async::OwnerGuard owner(this);
    const int generation = run->generation;
    const std::shared_ptr<VoiceTarget> target = run->target;
    const auto stopQuietly = [&] { apply([](VoiceSessionState &st) { st.connecting = false; }); };

    // Ask for everything at once; await in order.
    auto permissions = async::SharedTask<ChannelPermissionsResult>::start(target->loadPermissions());
    auto profile = async::SharedTask<std::optional<User>>::start(m_services.myProfile());
    auto settings = async::SharedTask<VoiceSettings>::start(m_services.settings());
    auto inputs = async::SharedTask<QStringList>::start(m_media.audioInputs());

    auto checking = caught(permissions.result());
    const Caught<ChannelPermissionsResult> checked = co_await std::move(checking);
    if (stale(generation, owner))
        co_return;
    if (checked.error || checked.value->failed) {
        m_services.showSnack({QStringLiteral("voice_permission_check_failed"), {}});
        stopQuietly();
        co_return;
    }
    const qint64 bits = checked.value->permissions;
    if (!(bits & (permissions::kAdministrator | permissions::kConnect))) {
        // A rejoin shows nothing itself: the refusal is kept for the loop, which would otherwise
        // repeat the message on each try.
        if (run->fromAutoRejoin)
            m_rejoinRefusal = QStringLiteral("no_connect_permission");
        else
            m_services.showSnack({QStringLiteral("no_connect_permission"), {}});
        stopQuietly();
        co_return;
    }
    m_guard.setPermissions(bits);

    // A session on another target goes first; its teardown is awaited before the new socket.
    async::SharedTask<void> previous;
    // Started here but awaited only after the token has arrived, so leaving the old session and
    // fetching the new grant overlap.
    if (state().connected)
        previous = async::SharedTask<void>::start(teardown(false));

    const std::optional<QString> userId = m_services.currentUserId();
    if (!userId) {
        stopQuietly();
        co_return;
    }

    auto profiling = caught(profile.result());
    const Caught<std::optional<User>> profiled = co_await std::move(profiling);
    if (stale(generation, owner))
        co_return;
    // A profile that could not be loaded does not stop the join. Both an error and an empty result
    // leave `me` empty, and the identity is then built without a user.
    const std::optional<User> me = profiled.value.value_or(std::nullopt);
    const VoiceIdentity identity = target->identity(
        me, fallbackAvatarUrl,
        me && target->community() ? m_services.communityProfile(*me, *target->community()) : std::nullopt);
    m_avatarUrl = identity.avatarUrl;
    m_displayName = identity.displayName;

    // The token request needs the display name, so it cannot start with the others above. It runs
    // while the settings and the device list are awaited.
    auto firstToken = async::SharedTask<std::optional<MediaGrant>>::start(target->fetchToken(identity.displayName));

    auto reading = caught(settings.result());
    const Caught<VoiceSettings> read = co_await std::move(reading);
    if (stale(generation, owner))
        co_return;
    // Settings that could not be read are replaced by the defaults of VoiceSettings; the join goes
    // on.
    const VoiceSettings saved = read.value.value_or(VoiceSettings());
    applySaved(saved, bits);
    const bool isolation = saved.inputProfile == QLatin1String("isolation_expensive") ||
                           saved.inputProfile == QLatin1String("isolation_simple");
    auto listing = caught(inputs.result());
    const Caught<QStringList> listed = co_await std::move(listing);
    if (stale(generation, owner))
        co_return;
    // A device list that failed to load counts as empty. A saved microphone is then dropped too,
    // and the default one is used.
    std::optional<QString> inputDevice = saved.inputDeviceId;
    // A saved microphone that is not plugged in: the system's default one.
    if (inputDevice && !inputDevice->isEmpty() && !listed.value.value_or(QStringList()).contains(*inputDevice))
        inputDevice.reset();

    // Token: up to three tries; transport failures wait 1 s, then 2 s.
    std::optional<MediaGrant> grant;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt != state().connectAttempt)
            apply([&](VoiceSessionState &st) { st.connectAttempt = attempt; });
        // The first round only collects the request started above; later rounds send a new one.
        auto fetching = attempt == 1 ? caught(firstToken.result()) : caught(target->fetchToken(identity.displayName));
        const Caught<std::optional<MediaGrant>> fetched = co_await std::move(fetching);
        if (stale(generation, owner))
            co_return;
        if (!fetched.error) {
            // A fetch can succeed and still bring no grant. That ends the loop as well, and the
            // check below turns it into a failure.
            grant = *fetched.value;
            break;
        }
        if (attempt == kAttempts || !isNetworkFailure(fetched.error))
            std::rethrow_exception(fetched.error);
        auto waiting = wait(joinRetryDelay(attempt));
        co_await std::move(waiting);
        if (stale(generation, owner))
            co_return;
    }
    if (!grant || grant->token.isEmpty() || grant->url.isEmpty())
        throw JoinFailure("Failed to get token");

    // The old session must be gone before the socket, the target and the room are set below,
    // because its teardown works on the same members. An error in it does not stop the new join.
    if (previous.isValid()) {
        auto finishing = caught(previous.result());
        co_await std::move(finishing);
        if (stale(generation, owner))
            co_return;
    }
    // Set again, so the record says connecting whatever the awaited teardown left in it.
    apply([](VoiceSessionState &st) { st.connecting = true; });
    if (isolation) {
        auto isolating = caught(m_media.setIsolation(saved.inputProfile));
        co_await std::move(isolating);
        if (stale(generation, owner))
            co_return;
        m_isolationOn = true;
    }

    // The channel's own socket; a call has none.
    m_services.closeVoiceSocket();
    if (const CommunityTarget *server = target->community()) {
        auto opening = caught(m_services.openVoiceSocket(*server));
        co_await std::move(opening);
        if (stale(generation, owner)) {
            if (owner)
                m_services.closeVoiceSocket();
            co_return;
        }
    }
    subscribeModeration();

    m_target = target;
    // From here the record says connected while connecting is still true and m_room may still be
    // empty. Code that needs the room must check m_room, not this flag.
    apply([&](VoiceSessionState &st) {
        st.connected = true;
        st.target = target->info();
    });
    sendVoiceJoin();
    run->announced = true;

    const CaptureOptions capture{inputDevice && !inputDevice->isEmpty() ? inputDevice : std::nullopt, isolation};
    if (micPublishWanted()) {
        run->preMic = std::make_shared<PreMic>();
        // The lambda takes what it needs as parameters, not captures: the closure is a temporary
        // that dies at the end of this statement, while the coroutine's frame keeps its parameters
        // until it finishes.
        run->preMic->track = async::SharedTask<std::shared_ptr<MicTrack>>::start(
            [](VoiceMediaClient &media, CaptureOptions options,
               std::shared_ptr<PreMic> mic) -> QCoro::Task<std::shared_ptr<MicTrack>> {
                auto creating = caught(media.createMicTrack(options));
                const Caught<std::shared_ptr<MicTrack>> created = co_await std::move(creating);
                // Set on success and on failure alike. publishAfterConnect uses it to tell a
                // microphone that is still opening from one that failed, as both show up there
                // without a track.
                mic->settled = true;
                if (created.error) {
                    qCWarning(lcVoice).noquote() << "[voice] pre-create mic failed: " + async::describe(created.error);
                    co_return std::shared_ptr<MicTrack>();
                }
                co_return *created.value;
            }(m_media, capture, run->preMic));
    }

    const RenewGrant renew = [this, target, name = identity.displayName] {
        if (auto *channel = dynamic_cast<ChannelVoiceTarget *>(target.get()))
            m_services.invalidateToken(channel->server(), channel->roomName());
        return target->fetchToken(name);
    };
    auto connecting = connectRoomWithRetries(*grant, renew, capture, generation);
    const std::shared_ptr<VoiceRoom> room = co_await std::move(connecting);
    // This room is not in m_room yet, so no one else would dispose of it. disposeRoom is static
    // and works even when the engine is gone; discardPreMic is a member and needs the owner.
    if (stale(generation, owner)) {
        if (room)
            disposeRoom(*room);
        if (owner)
            discardPreMic(run->preMic);
        co_return;
    }
    if (!room)
        throw JoinFailure("Failed to connect to voice room");
    // Must be set before publishAfterConnect, which takes the room from this member.
    m_room = room;
    // The soundboard hears the room's sounds from here on (a new room is a new call); the consent
    // to being clipped is read afresh for each call.
    if (soundboard::ClipOptOut *consent = m_services.clipConsent())
        async::detach(this, consent->load(), "clip consent");
    syncSoundboard();

    // The controls and the record each keep their own microphone switch, so both are turned off.
    if (!state().canSpeak()) {
        m_mic->state().micEnabled = false;
        apply([](VoiceSessionState &st) { st.micEnabled = false; });
    }

    auto publishing = publishAfterConnect(run->preMic, generation);
    co_await std::move(publishing);
    if (stale(generation, owner))
        co_return;
    // The microphone's gain and push-to-talk gate, deafened remote tracks, then the saved
    // per-user volumes (not awaited).
    if (m_room->publishedMic())
        m_mic->applyMicGateForCurrentMode();
    else
        m_mic->updatePttGate();
    applyDeafenedToRemote();
    async::detach(
        this,
        [](QPointer<VoiceEngine> self, VoiceServices &services) -> QCoro::Task<> {
            auto loading = caught(services.loadUserVolumes());
            const Caught<QHash<QString, double>> loaded = co_await std::move(loading);
            // The volumes may arrive after the engine is gone or the call is over; they are then
            // dropped. A failed load leaves the volumes as they are.
            if (!self || loaded.error || !self->state().connected)
                co_return;
            self->m_volumes->setUserVolumes(*loaded.value);
            self->applyVolumesToRemote();
            const QHash<QString, double> volumes = self->m_volumes->userVolumes();
            self->apply([&](VoiceSessionState &s) { s.userVolumes = volumes; });
        }(QPointer<VoiceEngine>(this), m_services),
        "voice volumes");

    // Output: the saved device when it is plugged in, else the system's default (followed).
    const bool followsDefault = !saved.outputDeviceId || saved.outputDeviceId->isEmpty();
    // Output starts on the default in either case. A saved device takes over only once the listing
    // shows it: with "B" saved and only "A" present, the empty id stays.
    m_routing->setOutput(QString(), followsDefault);
    if (!followsDefault)
        async::detach(
            this,
            [](QPointer<VoiceEngine> self, VoiceMediaClient &media, QString wanted) -> QCoro::Task<> {
                auto listing = caught(media.audioOutputs());
                const Caught<QStringList> outputs = co_await std::move(listing);
                if (!self || outputs.error || !outputs.value->contains(wanted))
                    co_return;
                self->m_routing->setOutput(wanted, false);
                auto selecting = caught(media.selectAudioOutput(wanted));
                co_await std::move(selecting);
            }(QPointer<VoiceEngine>(this), m_media, *saved.outputDeviceId),
            "voice output");

    apply([](VoiceSessionState &st) {
        st.connecting = false;
        st.rejoining = false;
        st.connectAttempt = 0;
    });
    updateParticipants(true);
    applyVolumesToRemote();
    if (m_pttHotkeySync)
        m_pttHotkeySync();
    qCInfo(lcVoice).noquote() << QStringLiteral("[VOICE] joined (auto_rejoin=%1)").arg(run->fromAutoRejoin);
    startSessionTimers();
    // A rejoin continues the same call, so the recoveries counted before the room was lost are
    // kept.
    if (!run->fromAutoRejoin)
        m_playout->resetRecoveries();
    startMediaWatch();
    m_services.playSound(SoundType::voiceChannelJoined);

    // Fetched now so that the leave beacon has its token at hand later. The call already runs at
    // this point, and an error merely leaves the token empty.
    auto tokening = caught(m_services.accessToken());
    const Caught<std::optional<QString>> token = co_await std::move(tokening);
    if (stale(generation, owner))
        co_return;
    m_beaconToken = token.value.value_or(std::nullopt);
    // The leave beacon goes to the call's server, whichever server is open when it leaves.
    const CommunityTarget *server = target->community();
    m_beaconBaseUrl = server ? std::optional(m_services.baseUrlOf(*server)) : std::nullopt;
    notifySessionChanged();
}

// Fills the microphone controls first and then copies them into the record, so the two start out
// equal. Switches left from an earlier session, such as a server mute, are reset.
void VoiceEngine::applySaved(const VoiceSettings &saved, qint64 bits)
{
    MicState &mic = m_mic->state();
    mic.pushToTalk = saved.pushToTalk;
    // Push-to-talk wins over the saved switch: with both saved as on, the microphone starts off
    // and waits for the key.
    mic.micEnabled = saved.pushToTalk ? false : saved.micEnabled;
    mic.pttActive = false;
    mic.pttMuted = false;
    mic.serverMuted = false;
    mic.serverDeafened = false;
    mic.inputVolume = std::clamp(saved.inputVolume, 0.0, 1.0);
    mic.muteSoundsEnabled = saved.muteSoundsEnabled;
    // Example: saved deafened with the microphone on and no push-to-talk gives micBeforeDeafen
    // true and micEnabled false. With push-to-talk, micBeforeDeafen is false, since line of the
    // switch above has already turned it off.
    if (saved.deafened) {
        // Deafened as saved: the microphone waits, off, for the undeafen.
        mic.micBeforeDeafen = mic.micEnabled;
        mic.pttMutedBeforeDeafen = false;
        mic.deafened = true;
        mic.micEnabled = false;
    } else {
        mic.deafened = false;
    }
    // The remote tracks play at this volume from the first one on.
    m_volumes->restoreOutputVolume(saved.outputVolume);
    // The output volume is read back from the controls after the restore. The share volume may go
    // up to 2.0, so 2.5 becomes 2.0, while the input volume above stops at 1.0.
    apply([&](VoiceSessionState &st) {
        st.permissions = bits;
        st.pushToTalk = mic.pushToTalk;
        st.micEnabled = mic.micEnabled;
        st.deafened = mic.deafened;
        st.pttActive = false;
        st.pttMuted = false;
        st.serverMuted = false;
        st.serverDeafened = false;
        st.inputVolume = mic.inputVolume;
        st.outputVolume = m_volumes->outputVolume();
        st.screenShareVolume = std::clamp(saved.screenShareVolume, 0.0, 2.0);
    });
}

// Returns the joined room, null when the chain went stale, or throws the last error. The room is
// handed over without a stale check after a successful join, so the caller has to check and
// dispose of it.
QCoro::Task<std::shared_ptr<VoiceRoom>> VoiceEngine::connectRoomWithRetries(MediaGrant grant, RenewGrant renew,
                                                                            CaptureOptions capture, int generation)
{
    async::OwnerGuard owner(this);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (stale(generation, owner))
            co_return std::shared_ptr<VoiceRoom>();
        // The token loop may have left the counter at 3; the first room attempt sets it back to 1.
        if (attempt != state().connectAttempt)
            apply([&](VoiceSessionState &st) { st.connectAttempt = attempt; });
        std::shared_ptr<VoiceRoom> room = m_media.makeRoom(capture, kMicBitrate);
        // Wired before the join, so that events raised while connecting are heard, and tied to
        // this generation.
        wireRoom(*room, generation);
        auto connecting = caught(room->join(grant.url, grant.token));
        const Caught<void> connected = co_await std::move(connecting);
        if (!connected.error)
            co_return room;
        // Each attempt makes its own room, and a failed one is disposed of before the error is
        // judged, so no way out of the loop leaves it behind.
        disposeRoom(*room);
        qCWarning(lcVoice).noquote() << QStringLiteral("[VOICE] connectRoom attempt %1 failed: ").arg(attempt) +
                                            errorText(connected.error);
        // A media stack that could not be opened stays so: no attempt can mend it.
        if (attempt == kAttempts || stale(generation, owner) || m_guard.userLeaving() || unanswered(connected.error) ||
            m_media.mediaUnavailable())
            std::rethrow_exception(connected.error);
        // A kept grant may name a media server that has moved or restarted since: the next try
        // goes with a new one (or the kept one again when none came).
        if (grant.kept) {
            auto renewing = caught(renew());
            const Caught<std::optional<MediaGrant>> renewed = co_await std::move(renewing);
            if (stale(generation, owner))
                co_return std::shared_ptr<VoiceRoom>();
            // Only a grant with both token and address replaces the old one. Renewing does not
            // count as an attempt, and the delay below still follows.
            if (!renewed.error && *renewed.value && !(*renewed.value)->token.isEmpty() &&
                !(*renewed.value)->url.isEmpty())
                grant = **renewed.value;
        }
        auto waiting = wait(joinRetryDelay(attempt));
        co_await std::move(waiting);
    }
    co_return std::shared_ptr<VoiceRoom>();
}

// Waits for the track or for kPreMicWait, whichever comes first, and does not say which it was;
// the caller asks the track with isDone().
QCoro::Task<> VoiceEngine::waitForPreMic(std::shared_ptr<PreMic> preMic)
{
    auto done = std::make_shared<async::CompletionSignal>();
    const auto timer = m_timers.start(done.get(), kPreMicWait, [d = done.get()] { d->complete(); });
    // QCoro runs a coroutine at once, and it goes on although its task is dropped here. It may
    // outlast this wait when the timer wins, so it holds its own reference to the signal.
    [](async::SharedTask<std::shared_ptr<MicTrack>> track,
       std::shared_ptr<async::CompletionSignal> d) -> QCoro::Task<> {
        co_await track.settled();
        d->complete();
    }(preMic->track, done);
    co_await done->wait();
    timer->cancel();
}

// Ends in one of four ways: the microphone is not wanted and the early track is dropped, it is
// still opening and is published later, it is published now, or publishing fails and the user only
// listens.
QCoro::Task<> VoiceEngine::publishAfterConnect(std::shared_ptr<PreMic> preMic, int generation)
{
    async::OwnerGuard owner(this);
    if (preMic) {
        auto waiting = waitForPreMic(preMic);
        co_await std::move(waiting);
        if (stale(generation, owner)) {
            if (owner) {
                if (m_room)
                    disposeRoom(*std::exchange(m_room, nullptr));
                discardPreMic(preMic);
            }
            co_return;
        }
    }
    std::shared_ptr<MicTrack> track;
    if (preMic && preMic->track.isDone()) {
        auto taking = caught(preMic->track.result());
        const Caught<std::shared_ptr<MicTrack>> taken = co_await std::move(taking);
        track = taken.value.value_or(nullptr);
    }
    // True only when the microphone is still opening after the wait. If opening has already
    // failed, this is false and the room is asked below to make a microphone itself.
    const bool pending = preMic && !track && !preMic->settled;
    // A copy of the pointer keeps the room alive across the awaits below, even if m_room is
    // cleared meanwhile.
    const std::shared_ptr<VoiceRoom> room = m_room;
    if (!micPublishWanted()) {
        discardPreMic(preMic);
        auto switching = caught(room->setMicrophoneEnabled(state().micEnabled && state().canSpeak()));
        co_await std::move(switching);
        co_return;
    }
    // Detached, so a slow microphone does not hold up the rest of the join.
    if (pending) {
        async::detach(this, publishPreMicWhenReady(preMic, generation), "voice late mic");
        co_return;
    }
    auto publishing = track ? caught(room->publishMic(track, kMicBitrate)) : caught(room->setMicrophoneEnabled(true));
    const Caught<void> published = co_await std::move(publishing);
    if (stale(generation, owner))
        co_return;
    // Not thrown on: a microphone that cannot be published costs the user the voice, not the call.
    if (published.error) {
        discardPreMic(preMic);
        listenOnly("[voice] mic publish failed, joining listen-only: " + errorText(published.error));
        co_return;
    }
    // With push-to-talk the track is published but carries no sound until the key opens it.
    if (state().pushToTalk)
        room->setMicMediaEnabled(false);
}

// Takes over when the microphone needed longer than the join was ready to wait. There is no time
// limit here, so everything is checked anew once the track arrives.
QCoro::Task<> VoiceEngine::publishPreMicWhenReady(std::shared_ptr<PreMic> preMic, int generation)
{
    async::OwnerGuard owner(this);
    auto taking = caught(preMic->track.result());
    const Caught<std::shared_ptr<MicTrack>> taken = co_await std::move(taking);
    const std::shared_ptr<MicTrack> track = taken.value.value_or(nullptr);
    if (!track)
        co_return;
    // The owner is tested first, because the other conditions read members. The check of
    // publishedMic() keeps a second track out of a room that got one in the meantime.
    const bool publish = owner && m_guard.isCurrent(generation) && state().connected && m_room &&
                         m_room->hasLocalParticipant() && !m_room->publishedMic() && micPublishWanted();
    if (!publish) {
        // Nobody else will use this track, so it is stopped here to release the device.
        track->stop();
        co_return;
    }
    const std::shared_ptr<VoiceRoom> room = m_room;
    auto publishing = caught(room->publishMic(track, kMicBitrate));
    const Caught<void> published = co_await std::move(publishing);
    if (published.error) {
        qCWarning(lcVoice).noquote() << "[voice] late mic publish failed: " + errorText(published.error);
        track->stop();
        co_return;
    }
    if (!owner)
        co_return;
    m_mic->applyMicGateForCurrentMode();
    updateParticipants();
}

// Undoes what a failed join built. The early microphone goes in any case, as it belongs to this
// run; the room and the record are touched only while the run is current, since they may already
// be a newer chain's.
void VoiceEngine::failJoin(std::exception_ptr error, const JoinRun &run)
{
    const std::optional<QString> refused = refusal(error);
    const QString text = errorText(error);
    qCWarning(lcVoice).noquote() << "[VOICE] join failed: " + text;
    discardPreMic(run.preMic);
    if (!m_guard.isCurrent(run.generation))
        return;
    if (m_room) {
        // The signals are cut first, so that disposing of the room does not come back as a lost
        // connection.
        QObject::disconnect(m_room.get(), nullptr, this, nullptr);
        disposeRoom(*std::exchange(m_room, nullptr));
    }
    const VoiceTargetInfo info = run.target->info();
    if (run.announced) {
        if (info.isCall())
            m_services.leaveCall(info.id);
        else
            m_services.sendVoiceLeave(info.id);
    }
    // The next join then asks for a new grant instead of meeting the one that was in use when this
    // join failed.
    if (auto *channel = dynamic_cast<ChannelVoiceTarget *>(run.target.get()))
        m_services.invalidateToken(channel->server(), channel->roomName());
    const bool rejoining = m_guard.rejoining();
    // An empty result means the failure may heal; a key is the message the rejoin loop ends with.
    if (rejoining && run.fromAutoRejoin)
        m_rejoinRefusal = finalRefusal(error, *run.target);
    // During a rejoin the target stays, here and in the record, so the loop and the display keep
    // the channel between tries.
    if (!rejoining)
        m_target.reset();
    apply([&](VoiceSessionState &st) {
        st.connecting = false;
        st.connected = false;
        st.connectAttempt = 0;
        if (!rejoining) {
            st.rejoining = false;
            st.target.reset();
        }
    });
    if (rejoining)
        return;
    // The most specific message wins: the error's own key, then a media stack that could not be
    // opened, then the plain error text.
    if (refused)
        m_services.showSnack({*refused, {}});
    else if (const std::optional<QString> unavailable = m_media.mediaUnavailable())
        m_services.showSnack({QStringLiteral("voice_media_unavailable"), {{QStringLiteral("error"), *unavailable}}});
    else
        m_services.showSnack({QStringLiteral("voice_join_error"), {{QStringLiteral("error"), text}}});
}

} // namespace voice
