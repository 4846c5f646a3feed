/*
 * Runs the local user's screen share through its life: start, change of quality or source, and
 * end. A start picks a source, opens a capture, publishes it to the room and fits the sender's
 * encodings to the captured size; a change either plans the running sender anew or swaps the
 * capture under it. m_video and m_audio hold the captures whose picture and sound go out, while
 * m_plan and m_capture describe what was last applied and are the base for the next change. The
 * work is done in coroutines, and an OwnerGuard tells a resumed one whether this object still
 * exists before it touches members.
 */
#include "core/voice/voice_screen_share.h"

#include <QPointer>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/screen_share/sender_plan.h"
#include "core/screen_share/share_announcement.h"
#include "core/voice/voice_room.h"

namespace voice {

namespace {

using screen_share::ScreenShareCaptureState;
using screen_share::ScreenShareChangeDecision;
using screen_share::ScreenShareChangeKind;
using screen_share::ScreenShareProfile;

// Without noquote() the debug stream would put the whole line in quotes and escape characters
// inside it.
void say(const QString &line)
{
    qCInfo(lcShare).noquote() << QStringLiteral("[ScreenShare] ") + line;
}

QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

ScreenShareControls::ScreenShareControls(ScreenShareHost &host, QObject *parent) : QObject(parent), m_host(host) {}

// A destructor cannot wait for a coroutine, so only the synchronous teardown runs here.
ScreenShareControls::~ScreenShareControls()
{
    teardown();
}

// The result depends on what the sender last took: once takeLayers has seen a single encoding, the
// same settings and source are planned without simulcast.
ScreenShareProfile ScreenShareControls::resolveProfile(const ScreenShareSettings &settings,
                                                       std::optional<QSize> source) const
{
    return ScreenShareProfile::of(settings, source, m_simulcastAccepted, m_lightLowerLayers);
}

// Plans as if simulcast were accepted, whatever the sender took before, so that a new publication
// can ask for the layers again. Two lower layers plus the top one give 3; no lower layer gives 1.
int ScreenShareControls::wantedLayers(const ScreenShareSettings &settings, std::optional<QSize> source) const
{
    return int(ScreenShareProfile::of(settings, source, true, m_lightLowerLayers).lower.size()) + 1;
}

// Call it after takeLayers has read the sender, because only then is the flag up to date. A
// profile with two lower layers comes back with none if the sender has one encoding; its top layer
// is untouched.
ScreenShareProfile ScreenShareControls::accepted(ScreenShareProfile profile) const
{
    if (!m_simulcastAccepted)
        profile.lower.clear(); // the profile planned without simulcast: the same top layer alone
    return profile;
}

// One entry for both directions, chosen by m_sharing. The right to stream is asked for only when
// starting, so a running share can still be ended after that right is gone. Failures of either
// direction are shown to the user here and do not leave this coroutine.
QCoro::Task<> ScreenShareControls::toggleScreenShare()
{
    const std::shared_ptr<VoiceRoom> room = m_host.room();
    if (!room || (!m_host.canStream() && !m_sharing))
        co_return;
    // A start that still runs (the picker closed, the capture opening) takes no second one.
    if (!m_sharing && m_starting)
        co_return;
    async::OwnerGuard guard(this);
    bool report = true;
    std::exception_ptr error;
    if (m_sharing) {
        auto ending = caught(endScreenShare());
        const Caught<void> ended = co_await std::move(ending);
        error = ended.error;
    } else {
        // Set before the first suspension, so a second toggle during the picker sees it. caught()
        // turns a failure into a value, which lets the flag be cleared after a failed start too;
        // otherwise no later start would get through.
        m_starting = true;
        auto starting = caught(start());
        const Caught<bool> started = co_await std::move(starting);
        if (!guard)
            co_return;
        m_starting = false;
        error = started.error;
        // The value is read only when there is no error. A cancelled picker gives no error and
        // false, so nothing is reported; a completed start gives true and is reported.
        report = started.error || *started.value;
    }
    if (!guard)
        co_return;
    // A failed start and a failed end both arrive here, and both leave the controls as not
    // sharing. After an end this repeats what endScreenShare has set, and setWakeLock ignores the
    // repeated release.
    if (error) {
        const QString text = async::describe(error);
        say(QStringLiteral("share failed: ") + text);
        m_host.showSnack({QStringLiteral("screen_sharing_error_with"), {{QStringLiteral("error"), text}}});
        m_sharing = false;
        m_host.setSharing(false);
        setWakeLock(false);
        m_host.reportSharing(false);
        co_return;
    }
    if (report)
        m_host.reportSharing(m_sharing);
}

// Returns true once the share is running, and false when the user cancelled, the session changed
// or this object went away. A real failure is thrown, for toggleScreenShare to show.
QCoro::Task<bool> ScreenShareControls::start()
{
    async::OwnerGuard guard(this);
    auto loading = m_host.loadOptions();
    ScreenShareOptions options = co_await std::move(loading);
    if (!guard)
        co_return false;
    bool cursor = options.showCursor;
    std::optional<QString> sourceId;
    bool isWindow = false;
    // Without a picker the loaded options are used as they are, sourceId stays empty and the share
    // does not count as a window.
    if (m_screens.pickSource) {
        auto picking = m_screens.pickSource(ScreenShareScreens::PickRequest{options, false, std::nullopt});
        const std::optional<ScreenShareScreens::Picked> picked = co_await std::move(picking);
        if (!guard)
            co_return false;
        // Leaves before saveOptions, so a cancelled picker changes no stored option.
        if (!picked) {
            say(QStringLiteral("user cancelled source picker"));
            co_return false;
        }
        isWindow = picked->isWindow;
        options = picked->options;
        // Window capture here cannot draw the pointer.
        cursor = isWindow ? false : options.showCursor;
        sourceId = picked->sourceId;
        say(QStringLiteral("selected source: id=%1, name=%2, type=%3, cursor=%4, %5")
                .arg(picked->sourceId, picked->name, isWindow ? QStringLiteral("window") : QStringLiteral("screen"),
                     flag(cursor), options.toString()));
        // The options are saved with the user's own showCursor. Only the local cursor value is
        // switched off for a window, so the wish is kept for a later screen share.
        auto saving = m_host.saveOptions(options);
        co_await std::move(saving);
        if (!guard)
            co_return false;
    }
    const bool sound = options.shareAudio;
    // A new share asks for its layers afresh; the sender says again what it takes.
    m_simulcastAccepted = true;
    // Both resets must come before captureScreenShare, which plans its profile with the flag: a
    // false left by the last share would plan the top layer alone.
    m_encodingScales.clear();
    say(QStringLiteral("creating screen share tracks (sourceId=%1, desktop=%2, sound=%3)")
            .arg(sourceId.value_or(QStringLiteral("null")), flag(bool(m_screens.pickSource)), flag(sound)));
    auto capturing = captureScreenShare(options, cursor, sourceId, sound);
    Captured capture = co_await std::move(capturing);
    // At this point the local variable is what holds the new capture; m_video does not know it
    // yet, so teardown could not have stopped it.
    if (!guard) {
        capture.capture->stopVideo();
        capture.capture->stopAudio();
        co_return false;
    }
    const std::shared_ptr<VoiceRoom> room = m_host.room();
    // The room is taken once and handed on, so that after the waits it can be compared with the
    // host's current room to notice a session that ended or changed.
    auto publishing =
        caught(publish(room, capture, sourceId.value_or(QString()), isWindow, cursor, options));
    const Caught<void> published = co_await std::move(publishing);
    if (!guard)
        co_return false;
    // C++ allows no co_await inside a catch handler. The error is therefore carried as a value
    // past the cleanup and thrown again afterwards.
    if (published.error) {
        auto cleaning = cleanUpFailedStart(room, capture.capture);
        co_await std::move(cleaning);
        std::rethrow_exception(published.error);
    }
    // The session ended meanwhile: its room took the feed; nothing of this share is kept.
    if (m_host.room() != room) {
        // publish has already filled the plan and the capture state and marked the sound as
        // stereo, so these are taken back along with stopping the capture.
        m_plan.reset();
        m_capture.reset();
        if (!capture.capture->audioTrackId().isEmpty())
            m_host.markStereo(capture.capture->audioTrackId(), false);
        capture.capture->stopVideo();
        capture.capture->stopAudio();
        co_return false;
    }
    say(QStringLiteral("tracks published successfully"));
    // The members take the capture only after publishing succeeded. One capture object can stand
    // in both m_video and m_audio; a later swap of the picture alone makes them differ.
    m_video = capture.capture;
    m_audio = capture.capture->audioTrackId().isEmpty() ? nullptr : capture.capture;
    m_sharing = true;
    m_host.setSharing(true);
    m_startedAt = QDateTime::currentDateTime();
    setWakeLock(true);
    m_host.playStreamStarted();
    m_host.shareStarted();
    co_return true;
}

// Publishes first, then reads or plans the sender, then announces: the sender's parameters decide
// whether the lower layers stay in the announced profile. What it sets before a failure is undone
// by cleanUpFailedStart.
QCoro::Task<> ScreenShareControls::publish(std::shared_ptr<VoiceRoom> room, Captured capture, QString sourceId,
                                           bool isWindow, bool cursor, ScreenShareOptions options)
{
    async::OwnerGuard guard(this);
    if (!room)
        throw std::runtime_error("no voice room");
    say(QStringLiteral("publishing video track"));
    // The track id decides, not the option: the user may have asked for sound and the capture
    // still come without it.
    const bool sound = !capture.capture->audioTrackId().isEmpty();
    if (sound) {
        say(QStringLiteral("publishing screen share audio track"));
        m_host.markStereo(capture.capture->audioTrackId(), true);
    } else if (options.shareAudio) {
        say(QStringLiteral("sound was requested but the platform returned no audio track"));
    }
    // The layer count is the lower layers plus the top one, so a profile with two lower layers
    // asks for 3. How many the sender really has is read afterwards.
    auto publishing = room->publishShare(capture.capture, capture.profile.top.bitrate, kAudioMaxBitrate,
                                         int(capture.profile.lower.size()) + 1);
    co_await std::move(publishing);
    if (!guard)
        co_return;
    // Only a known capture size can be planned for. Without one the sender's layers are merely
    // read, and m_plan stays empty.
    if (capture.captured) {
        auto planning = applyPlan(room, capture.profile, *capture.captured);
        co_await std::move(planning);
        if (!guard)
            co_return;
        // Must follow applyPlan, which may have just found that the sender has one encoding.
        capture.profile = accepted(capture.profile);
        m_plan = AppliedPlan{capture.profile, *capture.captured};
    } else {
        auto learning = learnLayers(room);
        co_await std::move(learning);
        if (!guard)
            co_return;
        capture.profile = accepted(capture.profile);
    }
    // The record a later change is compared with. It holds the effective cursor and the sound
    // really captured, not the wishes; an empty source id becomes no id again.
    m_capture = ScreenShareCaptureState{sourceId.isEmpty() ? std::nullopt : std::optional(sourceId),
                                        isWindow,
                                        cursor,
                                        options.settings,
                                        options.settings.maxFps,
                                        capture.captured,
                                        sound};
    announce(capture.profile);
}

// Takes the capture as an argument because m_video is not set until a start succeeds. An error
// while unpublishing is only logged, so the user is shown the failure that ended the start.
QCoro::Task<> ScreenShareControls::cleanUpFailedStart(std::shared_ptr<VoiceRoom> room,
                                                      std::shared_ptr<ShareCapture> capture)
{
    m_plan.reset();
    m_capture.reset();
    if (room) {
        auto unpublishing = caught(room->unpublishShare());
        const Caught<void> unpublished = co_await std::move(unpublishing);
        if (unpublished.error)
            say(QStringLiteral("unpublishing a failed share: ") + async::describe(unpublished.error));
    }
    if (!capture->audioTrackId().isEmpty())
        m_host.markStereo(capture->audioTrackId(), false);
    capture->stopVideo();
    capture->stopAudio();
}

// Opens the capture, with sound if asked, then waits for its first frame to learn the real size. A
// caller gets either a capture with a video track or an exception.
QCoro::Task<ScreenShareControls::Captured> ScreenShareControls::captureScreenShare(ScreenShareOptions options,
                                                                                   bool cursor,
                                                                                   std::optional<QString> sourceId,
                                                                                   bool sound)
{
    const ScreenShareSettings settings = options.settings;
    // A provisional profile, planned without a source size, because the request needs target
    // dimensions before any frame exists. It is replaced once the first frame is measured.
    ScreenShareProfile profile = resolveProfile(settings, std::nullopt);
    ShareCaptureRequest request;
    request.sourceId = sourceId;
    request.cursor = cursor;
    request.contentHint = settings.optimizeFor == ScreenShareOptimizeFor::motion ? QStringLiteral("motion")
                                                                                 : QStringLiteral("detail");
    request.target = profile.top.dimensions;
    request.fps = settings.maxFps;
    request.sound = sound;
    std::shared_ptr<ShareCapture> capture;
    if (sound) {
        auto withAudio = caught(m_host.media().captureScreen(request));
        Caught<std::shared_ptr<ShareCapture>> made = co_await std::move(withAudio);
        // Failing sound does not fail the share: the error is logged, capture stays null and the
        // request below is made again without sound.
        if (made.error) {
            say(QStringLiteral("system audio capture failed, sharing video only: ") + async::describe(made.error));
        } else {
            capture = *made.value;
        }
    }
    // Reached in three cases: no sound was asked for, the capture with sound failed, or it
    // returned null. An error of this second request is not caught here and ends the attempt.
    if (!capture) {
        request.sound = false;
        auto videoOnly = m_host.media().captureScreen(request);
        capture = co_await std::move(videoOnly);
    }
    // A capture without a picture is stopped before the throw, since the caller never receives it
    // and could not stop it.
    if (!capture || capture->videoTrackId().isEmpty()) {
        if (capture) {
            capture->stopVideo();
            capture->stopAudio();
        }
        throw std::runtime_error("No video track from screen share");
    }
    auto probing = capture->firstFrame();
    const std::optional<QSize> first = co_await std::move(probing);
    // Both sides must be at least 16. A first frame of 640x8 counts as an unknown size, so the
    // provisional profile is kept and captured stays empty.
    if (first && first->width() >= 16 && first->height() >= 16) {
        profile = resolveProfile(settings, *first);
        say(QStringLiteral("captured %1 -> %2").arg(screen_share::sizeText(*first), profile.toString()));
        co_return Captured{capture, profile, *first};
    }
    say(QStringLiteral("capture size unknown, publishing the requested ") + profile.top.toString());
    co_return Captured{capture, profile, std::nullopt};
}

// Returns whether the sender took the plan. A failed search for the sender is logged and gives
// false, so the caller decides whether that matters.
QCoro::Task<bool> ScreenShareControls::applyPlan(std::shared_ptr<VoiceRoom> room, ScreenShareProfile profile,
                                                 QSize size)
{
    async::OwnerGuard guard(this);
    auto finding = caught(room->shareSender());
    const Caught<std::shared_ptr<screen_share::ScreenShareSender>> sender = co_await std::move(finding);
    if (!guard)
        co_return false;
    if (sender.error) {
        say(QStringLiteral("no share sender: ") + async::describe(sender.error));
        co_return false;
    }
    const std::shared_ptr<screen_share::ScreenShareSender> found = *sender.value;
    // Read before planning, so the layer count is known even if the plan is then refused; callers
    // trim their profile by it with accepted().
    if (found)
        takeLayers(found->parameters());
    auto applying = screen_share::applyScreenShareSenderPlan(found, profile, size);
    const bool applied = co_await std::move(applying);
    if (!guard)
        co_return false;
    // The scales the sender took, for the guards' reading of the capture size.
    if (applied && found)
        takeLayers(found->parameters());
    co_return applied;
}

// Reads the layers without planning, for a share whose size is unknown. If the sender cannot be
// found, the flag keeps the value true that start gave it.
QCoro::Task<> ScreenShareControls::learnLayers(std::shared_ptr<VoiceRoom> room)
{
    async::OwnerGuard guard(this);
    auto finding = caught(room->shareSender());
    const Caught<std::shared_ptr<screen_share::ScreenShareSender>> sender = co_await std::move(finding);
    if (guard && !sender.error && *sender.value)
        takeLayers((*sender.value)->parameters());
}

// Refreshes the simulcast flag and the scales together, from what the sender reports. An empty
// list says nothing about the layers, so the earlier knowledge stays.
void ScreenShareControls::takeLayers(const media::RTCRtpParameters &parameters)
{
    if (parameters.encodings.isEmpty())
        return;
    const bool layers = parameters.encodings.size() > 1;
    if (layers != m_simulcastAccepted)
        say(layers ? QStringLiteral("the sender sends simulcast layers")
                   : QStringLiteral("the sender sends one layer: the top layer alone is planned"));
    m_simulcastAccepted = layers;
    m_encodingScales.clear();
    // A sender of one encoding has no scaler: its frames are the capture's size whatever scale it
    // was given. The layers of a simulcast sender are scaled as they were asked.
    for (const media::RTCRtpEncoding &e : parameters.encodings)
        m_encodingScales.append({e.rid, layers ? e.scaleResolutionDownBy : std::optional(1.0)});
}

// Empty when no stored encoding has this rid, as after a start has cleared the list and before the
// sender was read. If a rid occurs twice, the later entry wins.
std::optional<double> ScreenShareControls::encodingScale(const std::optional<QString> &rid) const
{
    std::optional<double> scale;
    for (const auto &[id, factor] : m_encodingScales)
        if (id == rid)
            scale = factor;
    return scale;
}

// No profile means an empty attribute. m_announced changes only after the room accepted the value,
// so it never names a refused one. A refusal is logged and the share goes on.
void ScreenShareControls::announce(const std::optional<ScreenShareProfile> &profile)
{
    const QString value =
        profile ? screen_share::ScreenShareAnnouncement::fromProfile(*profile).encode() : QString();
    const std::shared_ptr<VoiceRoom> room = m_host.room();
    if (!room)
        return;
    try {
        room->setShareAttribute(value);
        m_announced = value;
    } catch (const std::exception &e) {
        say(QStringLiteral("announcing the layers failed: ") + QString::fromUtf8(e.what()));
    }
}

// Passes on changes only: a second release in a row does not reach the platform's callback. The
// state is kept even where there is no callback.
void ScreenShareControls::setWakeLock(bool held)
{
    if (held == m_wakeLockHeld)
        return;
    m_wakeLockHeld = held;
    if (m_screens.wakeLock)
        m_screens.wakeLock(held);
}

QCoro::Task<> ScreenShareControls::endScreenShare()
{
    // Every step runs even when one before it failed; the first failure is reported at the end.
    std::exception_ptr first;
    // If unpublishing and stopping the video both fail, the unpublishing error is the one kept.
    const auto keep = [&first](std::exception_ptr error) {
        if (error && !first)
            first = error;
    };
    async::OwnerGuard guard(this);
    std::optional<std::chrono::milliseconds> duration;
    // The time comes from the wall clock, which can be set back during a share. A start at
    // 10:00:00 and an end at 09:59:50 give -10000 ms, which becomes 0. Without a start time the
    // duration stays empty.
    if (m_startedAt)
        duration = std::chrono::milliseconds(std::max<qint64>(0, m_startedAt->msecsTo(QDateTime::currentDateTime())));
    m_startedAt.reset();
    // Cleared before the first suspension, so a change still waiting for its picker finds the
    // share ended when it resumes and gives up.
    m_sharing = false;
    keep(caughtCall([this] { m_host.setSharing(false); }).error);
    keep(caughtCall([this] { m_host.reportSharing(false); }).error);
    if (const std::shared_ptr<VoiceRoom> room = m_host.room()) {
        auto unpublishing = caught(room->unpublishShare());
        const Caught<void> unpublished = co_await std::move(unpublishing);
        keep(unpublished.error);
        // If the object went away during the wait, its destructor has already stopped the captures
        // through teardown.
        if (!guard)
            co_return;
    }
    m_plan.reset();
    m_capture.reset();
    // The announcement is emptied here even when the room refuses to hear it.
    m_announced.clear();
    // The room is asked for again, because the session may have ended while the unpublishing was
    // awaited.
    if (const std::shared_ptr<VoiceRoom> room = m_host.room())
        keep(caughtCall([&room] { room->setShareAttribute(QString()); }).error);
    // The member is emptied before the stop, so even a throwing stopVideo leaves no old capture
    // behind for a later call to stop again.
    if (const std::shared_ptr<ShareCapture> video = std::exchange(m_video, nullptr))
        keep(caughtCall([&video] { video->stopVideo(); }).error);
    // This may be an older capture than the one just stopped: a swap that kept the sound left
    // m_audio where it was. Stopping only the current video capture would leave that sound
    // running.
    if (const std::shared_ptr<ShareCapture> audio = std::exchange(m_audio, nullptr)) {
        keep(caughtCall([this, &audio] { m_host.markStereo(audio->audioTrackId(), false); }).error);
        keep(caughtCall([&audio] { audio->stopAudio(); }).error);
    }
    keep(caughtCall([this] { setWakeLock(false); }).error);
    say(QStringLiteral("share ended"));
    keep(caughtCall([this, &duration] { m_host.shareEnded(duration); }).error);
    // The error reaches toggleScreenShare only now, after the wake lock is released and the host
    // has been told of the end.
    if (first)
        std::rethrow_exception(first);
}

// The ending that needs no waiting: it stops the captures and sets the state back, but unpublishes
// nothing and does not report to the host that sharing ended.
void ScreenShareControls::teardown()
{
    m_sharing = false;
    m_starting = false;
    m_changeBusy = false;
    m_plan.reset();
    m_capture.reset();
    m_startedAt.reset();
    m_lightLowerLayers = false;
    m_simulcastAccepted = true;
    m_encodingScales.clear();
    m_measuredCaptureSize.reset();
    m_announced.clear();
    if (const std::shared_ptr<ShareCapture> video = std::exchange(m_video, nullptr))
        video->stopVideo();
    if (const std::shared_ptr<ShareCapture> audio = std::exchange(m_audio, nullptr)) {
        m_host.markStereo(audio->audioTrackId(), false);
        audio->stopAudio();
    }
    setWakeLock(false);
}

// The user can leave the dialog open for long, so m_sharing is checked again after each wait up to
// the choice. The choice is saved before it is applied, so it stays stored even if the running
// share cannot take it. m_changeBusy is not held meanwhile; applyScreenShareChange checks it
// again.
QCoro::Task<> ScreenShareControls::changeScreenShareQuality()
{
    if (!m_sharing || !m_video || !m_capture || m_changeBusy || !m_screens.pickQuality)
        co_return;
    async::OwnerGuard guard(this);
    auto loading = m_host.loadOptions();
    ScreenShareOptions current = co_await std::move(loading);
    if (!guard || !m_sharing)
        co_return;
    auto asking = m_screens.pickQuality(current);
    const std::optional<ScreenShareOptions> chosen = co_await std::move(asking);
    if (!guard || !chosen || !m_sharing)
        co_return;
    auto saving = m_host.saveOptions(*chosen);
    co_await std::move(saving);
    if (!guard)
        co_return;
    auto applying = applyScreenShareChange(*chosen);
    co_await std::move(applying);
}

QCoro::Task<> ScreenShareControls::changeScreenShareSource()
{
    if (!m_sharing || !m_video || !m_capture || m_changeBusy)
        co_return;
    async::OwnerGuard guard(this);
    // Without a picker the only way to another source is a forced new capture with the share's
    // present settings, cursor and sound.
    if (!m_screens.pickSource) {
        ScreenShareOptions same{m_capture->settings, m_capture->cursor, m_capture->audio};
        auto applying = applyScreenShareChange(same, std::nullopt, false, true);
        co_await std::move(applying);
        co_return;
    }
    auto loading = m_host.loadOptions();
    const ScreenShareOptions options = co_await std::move(loading);
    // m_capture is checked again because the request below reads its source id, and a share ended
    // during the wait has reset it.
    if (!guard || !m_sharing || !m_capture)
        co_return;
    auto picking = m_screens.pickSource(ScreenShareScreens::PickRequest{options, true, m_capture->sourceId});
    const std::optional<ScreenShareScreens::Picked> picked = co_await std::move(picking);
    if (!guard || !picked || !m_sharing)
        co_return;
    auto saving = m_host.saveOptions(picked->options);
    co_await std::move(saving);
    if (!guard)
        co_return;
    auto applying = applyScreenShareChange(picked->options, picked->sourceId, picked->isWindow);
    co_await std::move(applying);
}

// Lets one change run at a time. A change that comes while another runs is dropped, not queued.
QCoro::Task<> ScreenShareControls::applyScreenShareChange(ScreenShareOptions options, std::optional<QString> sourceId,
                                                          bool isWindow, bool forceRecapture, bool forceEncoderApply)
{
    if (!m_video || !m_capture || !m_host.room() || m_changeBusy)
        co_return;
    m_changeBusy = true;
    async::OwnerGuard guard(this);
    auto running = caught(applyChange(std::move(options), std::move(sourceId), isWindow, forceRecapture,
                                      forceEncoderApply));
    const Caught<void> ran = co_await std::move(running);
    if (!guard)
        co_return;
    // Cleared after success and failure alike; left set, it would turn away the following changes.
    // A failure is shown to the user and does not itself end the share.
    m_changeBusy = false;
    if (ran.error) {
        const QString text = async::describe(ran.error);
        say(QStringLiteral("change failed: ") + text);
        m_host.showSnack({QStringLiteral("screen_share_change_failed"), {{QStringLiteral("error"), text}}});
    }
}

// Takes one of two ways: plan the present sender anew, or swap the capture and plan for the new
// one. m_plan and m_capture are written only near the end of each, so an earlier throw leaves the
// old record in place.
QCoro::Task<> ScreenShareControls::applyChange(ScreenShareOptions options, std::optional<QString> sourceId,
                                               bool isWindow, bool forceRecapture, bool forceEncoderApply)
{
    async::OwnerGuard guard(this);
    const bool desktop = bool(m_screens.pickSource);
    // A quality change names no source, so the kind comes from the running share and the argument
    // is ignored. A shared window stays a window, and its cursor stays off even with showCursor
    // set.
    if (!sourceId)
        isWindow = m_capture->isWindow;
    const bool cursor = isWindow ? false : options.showCursor;
    ScreenShareOptions request = options;
    // m_capture holds the effective cursor, so the request must too. For a window with showCursor
    // on, the comparison is then false with false, not false with true.
    request.showCursor = cursor;
    const ScreenShareChangeDecision decision = screen_share::decideScreenShareChange(
        desktop, m_host.media().captureScales(), *m_capture, forceRecapture, {request, sourceId});
    say(QStringLiteral("change requested: ") + decision.toString());
    if (decision.deferred)
        m_host.showSnack({QStringLiteral("screen_share_applies_next_time"), {}});
    // From here the flag alone selects the encoder path, so a caller can also force a new plan
    // when the decision is that nothing changed.
    if (decision.kind == ScreenShareChangeKind::encoderOnly)
        forceEncoderApply = true;
    if (decision.kind == ScreenShareChangeKind::none && !forceEncoderApply)
        co_return;
    const ScreenShareSettings settings = options.settings;
    const std::shared_ptr<VoiceRoom> room = m_host.room();
    if (!room)
        throw std::runtime_error("no voice room");

    if (forceEncoderApply) {
        const ScreenShareProfile profile = resolveProfile(settings, m_capture->captured);
        // The size is looked for in order: the measured first frame, the size the capture has
        // delivered, the size measured elsewhere, and finally the profile's own top dimensions. A
        // substitute is used for planning only; captured in the record stays as it was.
        std::optional<QSize> size = m_capture->captured;
        if (!size)
            size = m_video->deliveredSize();
        if (!size)
            size = m_measuredCaptureSize;
        const QSize plannedFor = size.value_or(profile.top.dimensions);
        auto planning = applyPlan(room, profile, plannedFor);
        const bool applied = co_await std::move(planning);
        // An end during the wait resets m_capture, which is read again below.
        if (!guard || !m_capture)
            co_return;
        // A plan the sender did not take leaves the share as it was sending.
        if (!applied)
            throw std::runtime_error("the share's sender did not take the new plan");
        const ScreenShareProfile sent = accepted(profile);
        m_plan = AppliedPlan{sent, plannedFor};
        m_capture = m_capture->copyWith(m_capture->captured, settings);
        ++m_changesTaken;
        announce(sent);
        say(QStringLiteral("encoder settings applied: ") + sent.toString());
        co_return;
    }

    // With no new source named, the new capture opens the one already shared.
    const std::optional<QString> source = sourceId ? sourceId : m_capture->sourceId;
    auto swapping = swapCapture(decision, options, cursor, source);
    const Captured swapped = co_await std::move(swapping);
    if (!guard)
        co_return;
    const QSize size = swapped.captured.value_or(swapped.profile.top.dimensions);
    auto planning = applyPlan(room, swapped.profile, size);
    co_await std::move(planning);
    if (!guard)
        co_return;
    // The plan and the capture state follow the capture that now goes out.
    const ScreenShareProfile sent = accepted(swapped.profile);
    m_plan = AppliedPlan{sent, size};
    // The sound is read from m_audio, not from the new capture: when the old sound was kept, the
    // new capture has none of its own but the share still does.
    m_capture = ScreenShareCaptureState{source, isWindow, cursor, settings, settings.maxFps, swapped.captured,
                                        m_audio != nullptr};
    ++m_changesTaken;
    announce(sent);
    say(QStringLiteral("capture swapped: ") + m_capture->toString());
}

// Opens the new capture before touching the old one, so a capture that fails to open leaves the
// share running as it was. Then it either publishes the feed again, if sound comes or goes, or
// replaces just the picture.
QCoro::Task<ScreenShareControls::Captured> ScreenShareControls::swapCapture(ScreenShareChangeDecision decision,
                                                                            ScreenShareOptions options, bool cursor,
                                                                            std::optional<QString> sourceId)
{
    async::OwnerGuard guard(this);
    const std::shared_ptr<VoiceRoom> room = m_host.room();
    if (!room)
        throw std::runtime_error("screen share has no sender");
    // A kept sound goes on from the capture it came with; only a new one is asked for.
    auto capturing = captureScreenShare(options, cursor, sourceId, decision.addAudio);
    Captured capture = co_await std::move(capturing);
    if (!guard) {
        capture.capture->stopVideo();
        capture.capture->stopAudio();
        co_return capture;
    }
    const bool soundChanges = decision.addAudio || decision.dropAudio;
    if (soundChanges) {
        // The share feed's tracks change: it is published again with the new set.
        const std::shared_ptr<ShareCapture> oldVideo = m_video;
        const std::shared_ptr<ShareCapture> oldAudio = m_audio;
        auto unpublishing = room->unpublishShare();
        co_await std::move(unpublishing);
        if (!guard)
            co_return capture;
        if (oldAudio)
            m_host.markStereo(oldAudio->audioTrackId(), false);
        // Asking for sound may still have ended in a capture of video only, so the track id
        // decides here as well.
        const bool newSound = !capture.capture->audioTrackId().isEmpty();
        if (newSound)
            m_host.markStereo(capture.capture->audioTrackId(), true);
        // The profile may have been planned for a sender with one layer. Counting its layers would
        // then ask for 1 again, while wantedLayers asks for 3 if the settings allow two lower
        // ones.
        auto publishing = caught(room->publishShare(capture.capture, capture.profile.top.bitrate, kAudioMaxBitrate,
                                                    wantedLayers(options.settings, capture.captured)));
        const Caught<void> published = co_await std::move(publishing);
        if (!guard)
            co_return capture;
        // The members move to the new capture even if publishing failed: the old tracks are
        // already unpublished, and a later end must find the new capture to stop it. The error is
        // thrown after the old one has stopped.
        m_video = capture.capture;
        m_audio = newSound ? capture.capture : nullptr;
        if (oldVideo)
            oldVideo->stopVideo();
        if (oldAudio)
            oldAudio->stopAudio();
        if (published.error)
            std::rethrow_exception(published.error);
        co_return capture;
    }
    // Only the picture is exchanged and nothing is unpublished, so a kept sound is not
    // interrupted.
    auto replacing = caught(room->replaceShareVideo(capture.capture));
    const Caught<void> replaced = co_await std::move(replacing);
    if (!guard) {
        capture.capture->stopVideo();
        co_return capture;
    }
    // m_video still holds the old capture here, so after stopping the new one the share goes on
    // with its former picture.
    if (replaced.error) {
        capture.capture->stopVideo();
        capture.capture->stopAudio();
        std::rethrow_exception(replaced.error);
    }
    // The old picture stops; a sound captured with it keeps running.
    const std::shared_ptr<ShareCapture> old = std::exchange(m_video, capture.capture);
    if (old)
        old->stopVideo();
    co_return capture;
}

} // namespace voice
