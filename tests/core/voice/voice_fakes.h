/*
 * Lets a test drive the voice engine without a server, a network or real devices. FakeMedia makes
 * the rooms, microphones and captures and hands them its own log reference, so calls on all of
 * them land in one list in call order; given the log of FakeServices, the session's calls join
 * that order too. The test scripts an outcome by setting public fields before the engine acts, or
 * holds a call open with a Gate and releases it later. Scripted failures come in two kinds: some
 * are used up by the first throw, others stay until the test clears them. The logs are held by
 * reference and must outlive the objects that write to them.
 */
#pragma once
// Fakes of the voice engine's seams: a session that records what the engine sent and asked for
// (one line per call in `log`), and a media client whose rooms and microphone the test scripts.
#include <QStringList>

#include <deque>
#include <memory>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/dm/dm_call_service.h"
#include "core/services/community/channel_service.h"
#include "core/screen_share/sender_plan.h"
#include "core/voice/voice_room.h"
#include "core/voice/voice_services.h"
#include "core/voice/voice_token_cache.h"

// Lets QVariant carry these types, which a signal spy needs to hand back signal arguments. The
// macro specializes a Qt template, so it stands outside any namespace.
Q_DECLARE_METATYPE(voice::DisconnectReason)
Q_DECLARE_METATYPE(voice::DisconnectEffect)
Q_DECLARE_METATYPE(voice::MicRepublishFailure)

namespace voicetest {

// An answer the test releases later; until then whoever awaits it waits.
template <typename T> struct Gate
{
    // Held through shared pointers so that copies of a Gate are one gate: the test keeps a copy
    // and releases it, and the fake that holds another copy wakes up.
    std::shared_ptr<async::CompletionSignal> open = std::make_shared<async::CompletionSignal>();
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    void release(T v) const
    {
        *value = std::move(v);
        // Completed only after the value is stored, because a waiter reads the value as soon as it
        // resumes.
        open->complete();
    }
    // Both pointers are copied into the coroutine's frame before it suspends, so the wait goes on
    // even if this Gate object is destroyed or replaced meanwhile.
    QCoro::Task<T> wait() const
    {
        auto signal = open;
        auto held = value;
        co_await signal->wait();
        // Copies the value out and leaves it in the gate, so a second waiter on the same gate gets
        // the same answer.
        co_return T(**held);
    }
};

// A token answer: a grant, none, or a failure thrown.
struct TokenAnswer
{
    // Read by fetch() only when `error` is null. With both unset the answer is none().
    std::optional<voice::MediaGrant> grant;
    std::exception_ptr error;
    static TokenAnswer ok() { return {voice::MediaGrant{QStringLiteral("tok"), QStringLiteral("wss://media")}, {}}; }
    static TokenAnswer none() { return {}; }
    static TokenAnswer network()
    {
        return {std::nullopt, std::make_exception_ptr(NetworkException(QStringLiteral("offline")))};
    }
};

class FakeServices final : public QObject, public voice::VoiceServices
{
public:
    // The cache calls back into fetch() on this object, so each request it passes on is counted,
    // logged and answered from `answers`.
    explicit FakeServices(const Clock &clock)
        : tokens(clock, [this](CommunityTarget server, QString room, QString username) {
              return fetch(std::move(server), room, username);
          })
    {}

    QStringList log;
    // Read when the engine asks, not when the target is made, so a test can change the rights of a
    // channel target that already exists.
    qint64 permissions = 0x180;
    std::deque<TokenAnswer> answers; // one per token request; empty: a grant
    // Goes up before the answer is chosen, so requests that fail or bring no grant count as well.
    int tokenRequests = 0;
    voice::VoiceSettings saved;
    std::optional<QString> access = QStringLiteral("fresh");
    bool socketOpens = true;
    std::optional<QString> userId = QStringLiteral("me");
    // Call targets.
    std::function<QCoro::Task<std::optional<dm::DmCallJoin>>(QString)> callJoin;
    // Read on each question, so a test can end a call while its target is in use.
    bool callExists = true;
    voice::VoiceTokenCache tokens;

    // The server of each token request, socket and moderation request, in order.
    QStringList servers;

    // Takes one scripted answer per request. With answers {none, network}, the first request gets
    // a token without a url, the second throws, and the third finds the queue empty and gets a
    // full grant.
    QCoro::Task<std::optional<Json>> fetch(CommunityTarget server, QString room, QString)
    {
        ++tokenRequests;
        log << QStringLiteral("token:") + room;
        servers << QStringLiteral("token ") + server.baseUrl;
        TokenAnswer answer = TokenAnswer::ok();
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        // By now the request is logged and its answer removed, so a retry gets the next answer and
        // not the same failure again.
        if (answer.error)
            std::rethrow_exception(answer.error);
        // No grant is still a JSON reply, one without the "url" key. It is not an empty optional.
        if (!answer.grant)
            co_return Json{{"token", "tok"}};
        co_return Json{{"token", answer.grant->token.toStdString()}, {"url", answer.grant->url.toStdString()}};
    }

    std::unique_ptr<voice::ChannelVoiceTarget> channelTarget(Json channel, CommunityTarget server) override
    {
        // Answers the same bits for whatever id it is asked about. It captures this object, which
        // must therefore outlive the target.
        auto bits = [this](QString) -> QCoro::Task<ChannelPermissionsResult> {
            ChannelPermissionsResult result;
            result.permissions = permissions;
            co_return result;
        };
        return std::make_unique<voice::ChannelVoiceTarget>(std::move(channel), std::move(server), bits, tokens);
    }
    std::unique_ptr<voice::DmCallTarget> callTarget(QString conversationId, QString title) override
    {
        voice::DmCallPort port;
        // `callJoin` has no default, and calling an empty std::function throws
        // std::bad_function_call. A test that joins a call sets it first.
        port.join = [this](QString id) { return callJoin(id); };
        port.exists = [this](const QString &) { return callExists; };
        return std::make_unique<voice::DmCallTarget>(std::move(conversationId), std::move(title), std::move(port));
    }
    void invalidateToken(const CommunityTarget &server, const QString &roomName) override
    {
        log << QStringLiteral("invalidate:") + roomName;
        servers << QStringLiteral("invalidate ") + server.baseUrl;
        // Passed on to the cache besides being logged; a log line alone would leave the cached
        // token in place.
        tokens.invalidate(server, roomName);
    }
    // An empty `userId` plays a session with no known user.
    std::optional<QString> currentUserId() override { return userId; }
    // Fixed to the id "me", which matches the default `userId` and the user FakeRoom lists.
    // Changing `userId` does not change this profile.
    QCoro::Task<std::optional<User>> myProfile() override
    {
        co_return User::fromJson(Json{{"id", "me"}, {"username", "ada"}, {"display_name", "Ada"}});
    }
    std::optional<Json> communityProfile(const User &, const CommunityTarget &server) override
    {
        // Recorded although the answer is none, so a test can check which server was asked.
        servers << QStringLiteral("profile ") + server.baseUrl;
        return std::nullopt;
    }
    QCoro::Task<voice::VoiceSettings> settings() override { co_return voice::VoiceSettings(saved); }
    QString baseUrlOf(const CommunityTarget &server) override { return server.baseUrl; }
    // Not owned. Null until the test sets it, and soundboard() hands out that null.
    soundboard::SoundboardService *soundboardService = nullptr; // the engine tells it about the call
    soundboard::SoundboardService *soundboard() override { return soundboardService; }
    soundboard::ClipOptOut *clipConsentOf = nullptr;        // the member's consent to being clipped
    soundboard::ClipController *clipControllerOf = nullptr; // the call's clip buffer
    soundboard::ClipOptOut *clipConsent() override { return clipConsentOf; }
    soundboard::ClipController *clipController() override { return clipControllerOf; }
    QCoro::Task<bool> openVoiceSocket(CommunityTarget server) override
    {
        log << QStringLiteral("socket:open");
        servers << QStringLiteral("socket ") + server.baseUrl;
        // The attempt is logged whether or not it succeeds; `socketOpens` decides only the result.
        co_return socketOpens;
    }
    void closeVoiceSocket() override { log << QStringLiteral("socket:close"); }
    reactive::Subscription onVoiceFrame(QObject *owner, const QString &type,
                                        std::function<void(const Json &)> listener) override
    {
        // The type's list is made on first use. frame() looks up the same list, so a frame of a
        // type without listeners reaches an empty list and does nothing.
        return frames[type].listen(owner, std::move(listener));
    }
    // The listener is dropped and the subscription is empty: this fake has no reconnect to
    // announce. The same goes for signing out below.
    reactive::Subscription onVoiceSocketConnected(QObject *, std::function<void()>) override { return {}; }
    reactive::Subscription onSignedOut(QObject *, std::function<void()>) override { return {}; }
    void sendVoiceJoin(const voice::VoiceJoinFrame &f) override
    {
        // Booleans are written as 1 and 0, so joining c1 with the microphone on gives
        // "voice_join:c1 mic=1 deaf=0".
        log << QStringLiteral("voice_join:%1 mic=%2 deaf=%3").arg(f.channelId).arg(f.micEnabled).arg(f.deafened);
    }
    void sendVoiceStateUpdate(const voice::VoiceStateFrame &f) override
    {
        // The share mark is added only while sharing: "voice_state_update:c1 mic=0 share=1"
        // against "voice_state_update:c1 mic=0". An exact match on the short form therefore also
        // proves that no share was announced.
        log << QStringLiteral("voice_state_update:%1 mic=%2").arg(f.channelId).arg(f.micEnabled) +
                   (f.screenSharing ? QStringLiteral(" share=1") : QString());
    }
    void sendVoicePing(const QString &channelId) override { log << QStringLiteral("voice_ping:") + channelId; }
    void sendVoiceLeave(const QString &channelId) override { log << QStringLiteral("voice_leave:") + channelId; }
    void leaveCall(const QString &conversationId) override { log << QStringLiteral("call_leave:") + conversationId; }
    // Copies: co_return moves from a member it is given.
    QCoro::Task<std::optional<QString>> accessToken() override { co_return std::optional<QString>(access); }
    void postLeaveBeacon(const QString &baseUrl, const QString &token) override
    {
        // The two-argument form of arg() fills both places in one pass, so a percent sign inside
        // the address is not taken for a place marker.
        log << QStringLiteral("beacon:%1 %2").arg(baseUrl, token);
    }
    QList<home::Snack> snacks;
    // Where the session's snack bars go on from here (a session's voice hands its window's).
    std::function<void(const home::Snack &)> snackSink;
    void showSnack(const home::Snack &snack) override
    {
        // Logged and kept before the sink runs, so a sink that looks at the log already finds this
        // snack there.
        log << QStringLiteral("snack:") + snack.key;
        snacks << snack;
        if (snackSink)
            snackSink(snack);
    }
    // The stored screen-share options and their saves.
    ScreenShareOptions shareOptions;
    QCoro::Task<ScreenShareOptions> screenShareOptions() override { co_return ScreenShareOptions(shareOptions); }
    QCoro::Task<bool> saveScreenShareOptions(ScreenShareOptions options) override
    {
        log << QStringLiteral("save:share ") + options.toString();
        // Written back, unlike the microphone, deafen and camera saves, so the next
        // screenShareOptions() answers what was saved.
        shareOptions = options;
        co_return true;
    }
    // The sound is logged as its enum number, so reordering SoundType changes the expected lines.
    void playSound(SoundType type) override { log << QStringLiteral("sound:%1").arg(int(type)); }
    // This save and the deafen and push-to-talk ones below only log. `saved` keeps what the test
    // put there, so settings() and savedMicEnabled() do not see the new value.
    void saveMicEnabled(bool on) override { log << QStringLiteral("save:mic %1").arg(on); }
    void saveDeafened(bool on) override { log << QStringLiteral("save:deafened %1").arg(on); }
    QCoro::Task<> savePushToTalk(bool on) override
    {
        log << QStringLiteral("save:ptt %1").arg(on);
        co_return;
    }
    // Swallowed without a log line, as are the input and output volume saves; a test cannot see
    // them through `log`.
    QCoro::Task<> saveMuteSounds(bool) override { co_return; }
    QCoro::Task<> saveInputVolume(double) override { co_return; }
    QCoro::Task<bool> savedMicEnabled() override { co_return saved.micEnabled; }
    QHash<QString, double> userVolumes;
    QCoro::Task<QHash<QString, double>> loadUserVolumes() override { co_return QHash<QString, double>(userVolumes); }
    void saveUserVolume(const QString &userId, double volume) override
    {
        // A volume of 0.5 for u1 gives "save:volume u1 0.5". `userVolumes` is left alone, so a
        // later load does not return it.
        log << QStringLiteral("save:volume %1 %2").arg(userId).arg(volume);
    }
    QCoro::Task<> saveOutputVolume(double) override { co_return; }
    std::optional<QString> cameraDevice;
    QString backgroundEffect = QStringLiteral("none");
    std::optional<QString> backgroundImage;
    QCoro::Task<std::optional<QString>> savedCameraDeviceId() override { co_return std::optional<QString>(cameraDevice); }
    QCoro::Task<> saveCameraDeviceId(QString deviceId) override
    {
        // `cameraDevice` stays as the test set it, so savedCameraDeviceId() does not return this
        // id.
        log << QStringLiteral("save:camera ") + deviceId;
        co_return;
    }
    QCoro::Task<QString> savedBackgroundEffect() override { co_return QString(backgroundEffect); }
    QCoro::Task<std::optional<QString>> savedBackgroundImage() override
    {
        co_return std::optional<QString>(backgroundImage);
    }
    // Records which kind of device was missing and under what id, and offers no replacement.
    QCoro::Task<std::optional<QString>> deviceFallback(QString kind, QString missingId, QStringList) override
    {
        log << QStringLiteral("fallback:%1 %2").arg(kind, missingId);
        co_return std::nullopt;
    }
    // Only the event's name is kept. FakeCapture writes its stops under the same "capture:"
    // prefix, so lines("capture:") returns both kinds when they share this log.
    void capture(const QString &event, const Json &) override { log << QStringLiteral("capture:") + event; }
    bool moderationTaken = true;
    QCoro::Task<bool> moderate(CommunityTarget server, voice::MemberAction action) override
    {
        using K = voice::MemberAction::Kind;
        // Mute, deafen and move are told apart; any other kind is written as a disconnect. Muting
        // u1 gives "moderate:mute u1 1" and unmuting gives "moderate:mute u1 0".
        const QString what =
            action.kind == K::serverMute     ? QStringLiteral("mute %1 %2").arg(action.userId).arg(action.on)
            : action.kind == K::serverDeafen ? QStringLiteral("deafen %1 %2").arg(action.userId).arg(action.on)
            : action.kind == K::move         ? QStringLiteral("move %1 %2").arg(action.userId, action.channelId)
                                             : QStringLiteral("disconnect ") + action.userId;
        log << QStringLiteral("moderate:") + what;
        servers << QStringLiteral("moderate ") + server.baseUrl;
        // The request is recorded first, so a refused one shows in the log too.
        co_return moderationTaken;
    }

    // Delivers a socket frame to the engine's listeners now.
    void frame(const QString &type, const Json &payload) { frames[type].callNow(payload); }
    // The lines of `log` that start with `prefix`.
    QStringList lines(const QString &prefix) const
    {
        // Keeps the order of the calls and the full text of the lines: "save:" returns the logged
        // saves of all kinds, "save:mic" only those of the microphone.
        QStringList out;
        for (const QString &line : log)
            if (line.startsWith(prefix))
                out << line;
        return out;
    }

private:
    // A std::map keeps a type's list at the same address while other types are added, which a
    // QHash would not promise.
    std::map<QString, reactive::detail::Listeners<Json>> frames;
};

// A microphone track with a fixed id, so two tracks cannot be told apart by id. Repeated stops are
// logged each time, which shows a double stop.
class FakeMic final : public voice::MicTrack
{
public:
    explicit FakeMic(QStringList &log) : m_log(log) {}
    QString id() const override { return QStringLiteral("mic"); }
    void stop() override { m_log << QStringLiteral("mic:stop"); }

private:
    QStringList &m_log;
};

// A screen capture that says its picture's size and records its stops.
class FakeCapture final : public voice::ShareCapture
{
public:
    // `gaps` and `stopFailure` point into the media client instead of being copied, so a test can
    // change them after the capture began. The client must outlive the capture. Null means no gap
    // data and no failure.
    FakeCapture(QStringList &log, QString id, bool sound, std::optional<QSize> first,
                const std::optional<media::DesktopCaptureGaps> *gaps = nullptr, const QString *stopFailure = nullptr)
        : m_log(log), m_id(std::move(id)), m_sound(sound), m_first(first), m_gaps(gaps), m_stopFailure(stopFailure)
    {}
    QCoro::Task<std::optional<media::DesktopCaptureGaps>> gaps() override
    {
        co_return m_gaps ? *m_gaps : std::nullopt;
    }
    // Turns empty once the picture is stopped, so code that logs or compares the id afterwards
    // sees an empty string.
    QString videoTrackId() const override { return m_videoStopped ? QString() : m_id; }
    // For a capture "cap1" this is "cap1-sound"; empty when the capture has no sound or its sound
    // was stopped.
    QString audioTrackId() const override { return m_sound && !m_audioStopped ? m_id + QStringLiteral("-sound") : QString(); }
    QCoro::Task<std::optional<QSize>> firstFrame() override { co_return m_first; }
    // Repeats the first frame's size, and goes on doing so after a stop.
    std::optional<QSize> deliveredSize() const override { return m_first; }
    void stopVideo() override
    {
        // The flag is swapped in the test itself, so a second stop adds no line.
        if (!std::exchange(m_videoStopped, true))
            m_log << QStringLiteral("capture:stop ") + m_id;
        // Checked on repeated stops too, after the capture is marked stopped: a stop that throws
        // still leaves videoTrackId() empty.
        if (m_stopFailure && !m_stopFailure->isEmpty())
            throw std::runtime_error(m_stopFailure->toStdString());
    }
    void stopAudio() override
    {
        // A capture without sound logs nothing here, so a sound stop in the log means there was
        // sound to stop.
        if (m_sound && !std::exchange(m_audioStopped, true))
            m_log << QStringLiteral("capture:stop sound ") + m_id;
    }

private:
    QStringList &m_log;
    QString m_id;
    bool m_sound;
    std::optional<QSize> m_first;
    const std::optional<media::DesktopCaptureGaps> *m_gaps;
    const QString *m_stopFailure; // the picture's stop throws it when set
    bool m_videoStopped = false;
    bool m_audioStopped = false;
};

// The share's sender: takes every plan and keeps the last.
class FakeShareSender final : public screen_share::ScreenShareSender
{
public:
    // One encoding, as the media stack's sender has.
    explicit FakeShareSender(QStringList &log) : m_log(log) { m_parameters.encodings << media::RTCRtpEncoding{}; }
    media::RTCRtpParameters parameters() const override { return m_parameters; }
    // Replaces the encodings with fresh ones and so drops what an earlier plan set on them. At
    // least one is kept: asking for 0 gives 1.
    void setEncodings(int n)
    {
        m_parameters.encodings = QList<media::RTCRtpEncoding>(std::max(n, 1), media::RTCRtpEncoding{});
    }
    bool takes = true; // false: every later plan is refused
    QCoro::Task<bool> setParameters(media::RTCRtpParameters parameters) override
    {
        // A refused plan leaves the parameters of the last one taken, and the logged count is that
        // of the refused plan.
        if (!takes) {
            m_log << QStringLiteral("sender:refused %1").arg(parameters.encodings.size());
            co_return false;
        }
        m_parameters = std::move(parameters);
        // Counted from the member, because the argument has just been moved from.
        m_log << QStringLiteral("sender:plan %1").arg(m_parameters.encodings.size());
        co_return true;
    }

private:
    QStringList &m_log;
    media::RTCRtpParameters m_parameters;
};

class FakeRoom final : public voice::VoiceRoom
{
public:
    // `gate` takes precedence over `fails`: with a gate, its released value alone decides whether
    // the join succeeds.
    FakeRoom(QStringList &log, std::optional<Gate<bool>> gate, bool fails)
        : m_log(log), m_gate(std::move(gate)), m_fails(fails)
    {}

    State roomState = State::Disconnected;
    // What a failing join throws (else a plain refusal).
    std::optional<voice::VoiceRoomUnavailable> failure;
    // Stays set when the microphone is switched off and after leave(), so a test can still look at
    // the track.
    std::shared_ptr<voice::MicTrack> mic;
    bool micOn = false;
    // The publish failures still to come, as their texts.
    std::deque<QString> publishFailures;

    // The others in the room, after the user.
    QList<voice::VoiceParticipant> others;
    // The clip attributes: ours as announced, the others' by identity.
    QHash<QString, QString> clipOwn;
    QHash<QString, QHash<QString, QString>> clipRemote;
    void setClipAttributes(const QHash<QString, QString> &attributes) override
    {
        // Replaces the whole set instead of merging into it. A missing key is logged as empty, so
        // "1" for the first and nothing for the second gives "room:clip 1/".
        clipOwn = attributes;
        m_log << QStringLiteral("room:clip %1/%2")
                     .arg(attributes.value(QStringLiteral("vebrin.clip")),
                          attributes.value(QStringLiteral("vebrin.clipping")));
        // Emitted after the new values are stored, so a listener reads them. Nothing else in this
        // class emits a signal: a test that alters `others`, `shares` or `roomState` has to emit
        // the change itself.
        Q_EMIT changed();
    }
    QHash<QString, QString> clipAttributes() const override { return clipOwn; }
    QHash<QString, QHash<QString, QString>> remoteClipAttributes() const override { return clipRemote; }

    // The screen share: what the next publish and swap do, and what was announced.
    QString sharePublishFailure;
    QString shareReplaceFailure;
    // Decides canShare() and whether setShareAttribute() takes a value; publishShare() does not
    // look at it.
    bool shareGranted = true;
    QString attribute;
    bool canShare() const override { return shareGranted; }
    // The others' shares, what their receivers read, the share connection's reports and the data
    // sent.
    QList<voice::RemoteShare> shares;
    QHash<QString, screen_share::ShareReceiverReading> readings;
    QList<media::StatsReport> shareReports;
    QStringList sent;
    QList<voice::RemoteShare> remoteShares() const override { return shares; }
    void setShareViewSize(const QString &identity, QSize size) override
    {
        // An invalid QSize is -1 by -1. Clamping writes it as "0x0", the same as an empty view.
        m_log << QStringLiteral("room:view %1 %2x%3").arg(identity).arg(std::max(0, size.width())).arg(std::max(0, size.height()));
    }
    // The receiver reads asked for; the next one waits for `readingGate` when one is set.
    int readingReads = 0;
    std::optional<Gate<bool>> readingGate;
    QCoro::Task<std::optional<screen_share::ShareReceiverReading>> shareReading(QString identity) override
    {
        // Counted before the wait, so a test can tell that a read has begun while it is still
        // held.
        ++readingReads;
        // The gate is taken out before waiting, so only this read is held and one that starts
        // meanwhile goes straight through. The released value is ignored.
        if (auto gate = std::exchange(readingGate, std::nullopt)) {
            auto waiting = gate->wait();
            co_await std::move(waiting);
        }
        // Looked up after the wait: a reading set while the gate is closed is the one returned.
        if (!readings.contains(identity))
            co_return std::nullopt;
        co_return readings.value(identity);
    }
    // The share sound's bitrates asked for, and whether its sender takes them.
    QList<int> audioBitrates;
    bool audioBitrateTaken = true;
    QCoro::Task<bool> setShareAudioBitrate(int kbps) override
    {
        audioBitrates << kbps;
        co_return audioBitrateTaken;
    }
    // The next statistics read waits for it, then answers what it was released with.
    std::optional<Gate<QList<media::StatsReport>>> statsGate;
    int statsReads = 0;
    QCoro::Task<QList<media::StatsReport>> shareStats() override
    {
        ++statsReads;
        // Taken out as above, but here the released list is the answer and `shareReports` is not
        // read.
        if (auto gate = std::exchange(statsGate, std::nullopt)) {
            auto waiting = gate->wait();
            co_return co_await std::move(waiting);
        }
        co_return shareReports;
    }
    bool sendData(const QString &topic, const QByteArray &payload) override
    {
        // Topic and payload are joined by one space, and the payload is read as UTF-8.
        sent << topic + QLatin1Char(' ') + QString::fromUtf8(payload);
        return true;
    }
    // The sender is sized and the call logged before a scripted failure is thrown, so a failed
    // publish leaves both behind.
    QCoro::Task<> publishShare(std::shared_ptr<voice::ShareCapture> capture, qint64 videoMaxBitrate, int,
                               int videoLayers) override
    {
        // The sender takes the layers asked for, or the one encoding a plain sender has.
        if (!shareSenderFake)
            shareSenderFake = std::make_shared<FakeShareSender>(m_log);
        shareSenderFake->setEncodings(senderTakesLayers ? videoLayers : 1);
        // The bitrate is cut to whole thousands and the layers are those asked for, not those the
        // sender took: 2500000 with 3 layers and sound gives "room:share cap1 2500k/3 +sound".
        m_log << QStringLiteral("room:share %1 %2k/%3%4")
                     .arg(capture->videoTrackId())
                     .arg(videoMaxBitrate / 1000)
                     .arg(videoLayers)
                     .arg(capture->audioTrackId().isEmpty() ? QString() : QStringLiteral(" +sound"));
        // Emptied as it is thrown, so the retry succeeds. The unpublish and replace failures work
        // the same way.
        if (!sharePublishFailure.isEmpty())
            throw std::runtime_error(std::exchange(sharePublishFailure, QString()).toStdString());
        co_return;
    }
    QString shareUnpublishFailure;   // the next unpublish throws it
    QString attributeClearFailure;   // emptying the announcement throws it
    QCoro::Task<> unpublishShare() override
    {
        // Only logs: the announced attribute and the sender stay as they are, and the attribute is
        // cleared by its own call.
        m_log << QStringLiteral("room:unshare");
        if (!shareUnpublishFailure.isEmpty())
            throw std::runtime_error(std::exchange(shareUnpublishFailure, QString()).toStdString());
        co_return;
    }
    QCoro::Task<> replaceShareVideo(std::shared_ptr<voice::ShareCapture> capture) override
    {
        m_log << QStringLiteral("room:replace ") + capture->videoTrackId();
        if (!shareReplaceFailure.isEmpty())
            throw std::runtime_error(std::exchange(shareReplaceFailure, QString()).toStdString());
        co_return;
    }
    // Null until publishShare() or shareSender() needs it, and both keep one that is already
    // there. A test that wants the first plan refused puts its own sender here beforehand.
    std::shared_ptr<FakeShareSender> shareSenderFake; // made on first use (the log is bound later)
    bool senderTakesLayers = true; // false: a sender of one encoding, whatever is asked
    QCoro::Task<std::shared_ptr<screen_share::ScreenShareSender>> shareSender() override
    {
        if (!shareSenderFake)
            shareSenderFake = std::make_shared<FakeShareSender>(m_log);
        co_return std::shared_ptr<screen_share::ScreenShareSender>(shareSenderFake);
    }
    void setShareAttribute(const QString &value) override
    {
        // Emptying is allowed without the grant; only a real value needs it. Both checks come
        // before the change, so a throw leaves `attribute` and the log untouched.
        if (!value.isEmpty() && !shareGranted)
            throw std::runtime_error("the media token does not grant attribute updates");
        // Not used up by the throw: clearing keeps failing until the test empties the text.
        if (value.isEmpty() && !attributeClearFailure.isEmpty())
            throw std::runtime_error(attributeClearFailure.toStdString());
        attribute = value;
        m_log << QStringLiteral("room:attribute ") + value;
    }

    State state() const override { return roomState; }
    QList<voice::VoiceParticipant> participants() const override
    {
        // The user comes first and is listed whatever the room's state. The fifth value follows
        // whether a track is held, not `micOn`, so switching the microphone off does not change
        // it.
        return QList<voice::VoiceParticipant>{voice::VoiceParticipant{QStringLiteral("me"), QStringLiteral("Ada"), true,
                                                                      false, bool(mic), false, false}} +
               others;
    }
    bool hasLocalParticipant() const override { return roomState != State::Disconnected; }
    // Suspends only when the room was given a gate. The gate stays in place, so a second join on
    // this room reads the same released value.
    QCoro::Task<> join(QString, QString) override
    {
        m_log << QStringLiteral("room:join");
        bool ok = !m_fails;
        if (m_gate) {
            auto waiting = m_gate->wait();
            ok = co_await std::move(waiting);
        }
        // The typed failure wins when one is set; otherwise a plain runtime_error stands for a
        // refusal. Either way `roomState` is not touched.
        if (!ok && failure)
            throw *failure;
        if (!ok)
            throw std::runtime_error("room refused");
        roomState = State::Connected;
    }
    std::shared_ptr<voice::MicTrack> publishedMic() const override { return mic; }
    QCoro::Task<> publishMic(std::shared_ptr<voice::MicTrack> track, int) override
    {
        m_log << QStringLiteral("room:publish");
        // Stores the track without setting `micOn`; only setMicrophoneEnabled() changes that.
        mic = std::move(track);
        co_return;
    }
    QCoro::Task<> setMicrophoneEnabled(bool on) override
    {
        m_log << QStringLiteral("room:mic %1").arg(on);
        // Only switching on uses up a failure. With two texts queued the first two attempts throw
        // them in order and the third works; a failed attempt leaves `mic` and `micOn` as they
        // were.
        if (on && !publishFailures.empty()) {
            const QString text = publishFailures.front();
            publishFailures.pop_front();
            throw std::runtime_error(text.toStdString());
        }
        // A track published earlier is kept, so switching off and on again does not swap it.
        if (on && !mic)
            mic = std::make_shared<FakeMic>(m_log);
        micOn = on;
        co_return;
    }
    void setMicMediaEnabled(bool on) override { m_log << QStringLiteral("room:media %1").arg(on); }
    void setMicVolume(double gain) override { m_log << QStringLiteral("room:gain %1").arg(gain); }
    // The others' audio tracks and whether each plays.
    QList<voice::RemoteAudioTrack> remote;
    QHash<QString, bool> remoteOn;
    QList<voice::RemoteAudioTrack> remoteAudio() const override { return remote; }
    void setRemoteVolume(const QString &trackId, double volume) override
    {
        m_log << QStringLiteral("room:volume %1 %2").arg(trackId).arg(volume);
    }
    // A track without an entry counts as enabled, so only the ones switched off need to be in the
    // map.
    bool remoteEnabled(const QString &trackId) const override { return remoteOn.value(trackId, true); }
    void setRemoteEnabled(const QString &trackId, bool enabled) override { remoteOn[trackId] = enabled; }
    void setPublicationEnabled(const QString &, const QString &trackId, bool enabled) override
    {
        m_log << QStringLiteral("room:sent %1 %2").arg(trackId).arg(enabled);
    }
    // The receive counters the next polls read, one entry a poll (the last one stays).
    std::deque<voice::PlayoutSamples> stats;
    QCoro::Task<voice::PlayoutSamples> receiveStats() override
    {
        m_log << QStringLiteral("room:stats");
        if (stats.empty())
            co_return voice::PlayoutSamples{};
        // Copied, not referenced, because the entry may be popped next. With entries a and b the
        // polls read a, b, b.
        const voice::PlayoutSamples now = stats.front();
        if (stats.size() > 1)
            stats.pop_front();
        co_return now;
    }
    QCoro::Task<> setSubscribed(QString trackId, bool subscribed) override
    {
        m_log << QStringLiteral("room:subscribed %1 %2").arg(trackId).arg(subscribed);
        co_return;
    }
    bool playing = true;
    bool startsAudio = true;
    bool canPlaybackAudio() const override { return playing; }
    QCoro::Task<> startAudio() override
    {
        m_log << QStringLiteral("room:start audio");
        // Playback takes the scripted result: with `startsAudio` false it stays blocked after the
        // attempt, and the call itself does not throw.
        playing = startsAudio;
        co_return;
    }
    QString micDevice;
    QString micDeviceId() const override { return micDevice; }
    QString restartFailure; // every restart of the microphone throws it when set
    QCoro::Task<> restartMic(std::optional<QString> deviceId) override
    {
        m_log << QStringLiteral("room:restart mic ") + deviceId.value_or(QStringLiteral("-"));
        // Thrown before the device changes, so a failed restart leaves the old id in `micDevice`.
        if (!restartFailure.isEmpty())
            throw std::runtime_error(restartFailure.toStdString());
        // No device asked for is logged as "-" and stored as an empty id.
        micDevice = deviceId.value_or(QString());
        co_return;
    }
    std::optional<voice::CameraTrack> camera;
    QString cameraFailure; // the next switch on fails with it
    std::optional<voice::CameraTrack> publishedCamera() const override { return camera; }
    QCoro::Task<> setCameraEnabled(bool enabled, std::optional<voice::CameraCapture>) override
    {
        m_log << QStringLiteral("room:camera %1").arg(enabled);
        // Checked only when switching on, and the text stays set, so switching off works and
        // further attempts to switch on fail until the test empties it.
        if (enabled && !cameraFailure.isEmpty())
            throw std::runtime_error(cameraFailure.toStdString());
        // Wrapped in an optional so that both branches of the conditional have a common type with
        // nullopt.
        camera = enabled ? std::optional(voice::CameraTrack{QStringLiteral("cam"), QString()}) : std::nullopt;
        co_return;
    }
    QCoro::Task<> retargetCamera(QString trackId, std::optional<QString> deviceId, voice::CameraPosition) override
    {
        // The published camera is left as it is; the new device shows only in the log, with "-"
        // for none.
        m_log << QStringLiteral("room:retarget %1 %2").arg(trackId, deviceId.value_or(QStringLiteral("-")));
        co_return;
    }
    void leave() override
    {
        m_log << QStringLiteral("room:leave");
        // Nothing but the state is reset: the tracks, the camera and the attribute stay for the
        // test to inspect.
        roomState = State::Disconnected;
    }

private:
    QStringList &m_log;
    std::optional<Gate<bool>> m_gate;
    bool m_fails;
};

class FakeMedia final : public voice::VoiceMediaClient
{
public:
    explicit FakeMedia(QStringList &log) : m_log(log) {}

    // Counted as rooms are made, not as they join: with 2, the first two rooms refuse and the
    // third lets the engine in.
    int roomFailures = 0;               // the first rooms that fail to join
    // Given to each new room, but thrown only when its join fails, be it by the count or by a gate
    // released with false.
    std::optional<voice::VoiceRoomUnavailable> roomFailure; // how they fail
    std::optional<Gate<bool>> roomGate; // the next room's join waits for it
    // Stays in place after use, unlike `roomGate`, so later openings read the same released value
    // until the test resets it. While it is set, `micFails` is not consulted.
    std::optional<Gate<bool>> micGate;  // the microphone opens when released (true) or fails
    bool micFails = false;
    int inputListings = 0;
    std::optional<Gate<bool>> listGate;
    // The caller of makeRoom() owns the rooms. A QPointer turns null when its room is destroyed,
    // so the list keeps its length and its order.
    QList<QPointer<FakeRoom>> rooms;

    QCoro::Task<QStringList> audioInputs() override
    {
        ++inputListings;
        // Holds each listing while set; the released value is ignored.
        if (listGate) {
            auto waiting = listGate->wait();
            co_await std::move(waiting);
        }
        co_return QStringList{QStringLiteral("default")};
    }
    QCoro::Task<QStringList> audioOutputs() override { co_return QStringList{QStringLiteral("default")}; }
    QCoro::Task<> selectAudioOutput(QString id) override
    {
        m_log << QStringLiteral("output:") + id;
        co_return;
    }
    // Seen by devices() alone; audioInputs() and audioOutputs() answer "default" whatever is
    // listed here.
    QList<voice::AudioDevice> deviceList{{QStringLiteral("default"), QStringLiteral("audioinput"), true},
                                         {QStringLiteral("sink"), QStringLiteral("audiooutput"), true}};
    int deviceListings = 0;
    QCoro::Task<QList<voice::AudioDevice>> devices() override
    {
        ++deviceListings;
        co_return QList<voice::AudioDevice>(deviceList);
    }
    // The engine's callback, empty until it registers one. After changing `deviceList` the test
    // calls it to announce the change; `faults` is called by the test in the same way.
    std::function<void()> devicesChanged;
    void setDevicesChanged(std::function<void()> changed) override { devicesChanged = std::move(changed); }
    std::function<void(const voice::MediaFault &)> faults;
    void setMediaFaults(std::function<void(const voice::MediaFault &)> fault) override { faults = std::move(fault); }
    std::optional<QString> unavailable; // why the media stack could not be opened
    std::optional<QString> mediaUnavailable() const override { return unavailable; }
    QCoro::Task<QHash<QString, QString>> cameraLabels() override { co_return QHash<QString, QString>{}; }
    bool effects = true;
    // The result of applying, apart from `effects`, which says only whether effects are supported.
    // applyEffect() does not check the latter.
    bool effectApplies = true;
    QCoro::Task<bool> effectsSupported() override { co_return effects; }
    QCoro::Task<bool> applyEffect(QString trackId, voice::BackgroundEffect effect) override
    {
        m_log << QStringLiteral("effect:%1 %2").arg(trackId, effect.mode);
        co_return effectApplies;
    }
    QCoro::Task<std::shared_ptr<voice::MicTrack>> createMicTrack(voice::CaptureOptions) override
    {
        m_log << QStringLiteral("mic:create");
        bool ok = !micFails;
        if (micGate) {
            auto waiting = micGate->wait();
            ok = co_await std::move(waiting);
        }
        // Reached after the creation was logged, so a failed opening still shows as "mic:create".
        if (!ok)
            throw std::runtime_error("no microphone");
        co_return std::make_shared<FakeMic>(m_log);
    }
    QCoro::Task<> setIsolation(QString profile) override
    {
        m_log << QStringLiteral("isolation:") + profile;
        co_return;
    }
    std::unique_ptr<voice::VoiceRoom> makeRoom(voice::CaptureOptions, int) override
    {
        // The gate is moved out, so only this room waits for it. The failure count is read here,
        // before it goes down below.
        auto room = std::make_unique<FakeRoom>(m_log, std::exchange(roomGate, std::nullopt), roomFailures > 0);
        room->failure = roomFailure;
        roomFailures = std::max(0, roomFailures - 1);
        // Noted before ownership leaves this method, as the test has no other way to reach the
        // room.
        rooms << room.get();
        return room;
    }
    // The newest room, or null when none was made or the newest was destroyed; it does not fall
    // back to an older one.
    FakeRoom *room() const { return rooms.isEmpty() ? nullptr : rooms.last().data(); }

    // The screen captures: the size of each one's first frame (none: it never came), a failure
    // of the next capture with sound, and whether the capturer scales.
    std::optional<QSize> captureSize = QSize(1920, 1080);
    // Thrown once and then emptied. A capture without sound neither throws it nor uses it up.
    QString soundCaptureFailure;
    bool scales = true;
    // What every capture says of its gaps so far (none: it cannot tell).
    std::optional<media::DesktopCaptureGaps> captureGaps;
    QString captureStopFailure; // every capture's picture stop throws it when set
    int captures = 0;
    QCoro::Task<std::shared_ptr<voice::ShareCapture>> captureScreen(voice::ShareCaptureRequest request) override
    {
        // A request without a source, at 1920 by 1080 and 30 frames with sound, gives "capture -
        // 1920x1080@30 +sound".
        m_log << QStringLiteral("capture %1 %2x%3@%4%5")
                     .arg(request.sourceId.value_or(QStringLiteral("-")))
                     .arg(request.target.width())
                     .arg(request.target.height())
                     .arg(request.fps)
                     .arg(request.sound ? QStringLiteral(" +sound") : QString());
        // Comes before the number is drawn, so a failed capture takes no id: if the first attempt
        // fails, the second is "cap1".
        if (request.sound && !soundCaptureFailure.isEmpty())
            throw std::runtime_error(std::exchange(soundCaptureFailure, QString()).toStdString());
        // The size is copied now, while the gaps and the stop failure are passed by address, so
        // later changes to those two reach captures that are already running.
        co_return std::make_shared<FakeCapture>(m_log, QStringLiteral("cap%1").arg(++captures), request.sound,
                                                captureSize, &captureGaps,
                                                &captureStopFailure);
    }
    bool captureScales() const override { return scales; }
    QSet<QString> stereo;
    // Holds the tracks marked at the moment, not a history: unmarking removes the id.
    void markStereo(const QString &trackId, bool on) override
    {
        if (on)
            stereo.insert(trackId);
        else
            stereo.remove(trackId);
    }

private:
    QStringList &m_log;
};

} // namespace voicetest
