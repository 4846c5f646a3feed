// The voice engine's screen share: the host through which ScreenShareControls reaches the
// session (its room, record, reports and stored options), and the room's share events.
#include <QPointer>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/boot_support/screen_share_log.h"
#include "core/voice/voice_engine.h"

namespace voice {

// Holds a reference to the engine that owns it and reads the engine's members at each call, so a
// room replaced by a rejoin is seen without rebuilding the host.
class EngineShareHost final : public ScreenShareHost
{
public:
    explicit EngineShareHost(VoiceEngine &engine) : e(engine) {}

    std::shared_ptr<VoiceRoom> room() const override
    {
        // A room without a local participant is handed out as no room.
        return e.m_room && e.m_room->hasLocalParticipant() ? e.m_room : nullptr;
    }
    VoiceMediaClient &media() override { return e.m_media; }
    bool canStream() const override { return e.state().canStream(); }
    // The new value comes as an argument instead of being read from the record, so the report does
    // not depend on whether setSharing ran before it. Calls and unconnected sessions send nothing.
    void reportSharing(bool sharing) override
    {
        const VoiceSessionState &s = e.state();
        if (s.connected && s.target && !s.target->isCall())
            e.m_services.sendVoiceStateUpdate(
                {s.target->id, s.micEnabled, s.deafened, sharing, s.cameraEnabled, false});
    }
    // Repeating the current value does nothing. The viewers' inbox is cleared only on the change
    // from off to on, before the record shows the share.
    void setSharing(bool sharing) override
    {
        if (sharing && !e.state().screenSharing)
            e.m_remote->inbox().clear(); // a new share hears its viewers afresh
        if (e.state().screenSharing != sharing)
            e.apply([&](VoiceSessionState &s) { s.screenSharing = sharing; });
    }
    void showSnack(const home::Snack &snack) override { e.m_services.showSnack(snack); }
    void playStreamStarted() override { e.m_services.playSound(SoundType::streamStarted); }
    QCoro::Task<ScreenShareOptions> loadOptions() override { return e.m_services.screenShareOptions(); }
    QCoro::Task<bool> saveOptions(ScreenShareOptions options) override
    {
        return e.m_services.saveScreenShareOptions(std::move(options));
    }
    void markStereo(const QString &trackId, bool stereo) override { e.m_media.markStereo(trackId, stereo); }
    // Starts the statistics with the top layer of the applied plan, or with no layer when there is
    // no plan. The bitrate goes from bit/s to whole kbit/s: 2500900 becomes 2500.
    void shareStarted() override
    {
        std::optional<screen_share::PublishedLayer> published;
        if (const auto &plan = e.m_share->appliedPlan()) {
            const screen_share::ScreenShareLayer &top = plan->profile.top;
            published = screen_share::PublishedLayer{top.dimensions.width(), top.dimensions.height(),
                                                     int(top.bitrate / 1000), top.fps};
        }
        const auto &capture = e.m_share->captureState();
        e.m_stats->start(published, capture && capture->audio);
    }
    // The order matters: the loop stops, the metrics are taken with the viewers still in the
    // inbox, and only then is the inbox cleared. Without a duration the metrics are still taken,
    // but no survey is asked.
    void shareEnded(std::optional<std::chrono::milliseconds> duration) override
    {
        e.m_stats->stop();
        std::optional<Json> metrics = e.m_stats->take(duration, e.m_remote->inbox().viewers());
        e.m_remote->inbox().clear();
        if (duration && e.m_share->screens().survey)
            e.m_share->screens().survey(duration->count(), std::move(metrics));
    }

private:
    VoiceEngine &e;
};

// What the share's guards read and change: the engine's share.
class EngineGuardHost final : public screen_share::ShareGuardHost
{
public:
    explicit EngineGuardHost(VoiceEngine &engine) : e(engine) {}

    std::optional<ScreenShareSettings> captureSettings() const override
    {
        const auto &capture = e.m_share->captureState();
        return capture ? std::optional(capture->settings) : std::nullopt;
    }
    bool changeBusy() const override { return e.m_share->changeBusy(); }
    std::optional<double> encodingScale(const std::optional<QString> &rid) const override
    {
        return e.m_share->encodingScale(rid);
    }
    void setMeasuredCaptureSize(QSize size) override { e.m_share->setMeasuredCaptureSize(size); }
    void setLightLowerLayers(bool light) override { e.m_share->setLightLowerLayers(light); }
    // Changes only the settings; cursor and audio are copied from the running capture so that a
    // guard step does not alter what the user chose. Without a capture it returns before any
    // notice is shown.
    void applyGuardSettings(const ScreenShareSettings &settings, const QString &notice) override
    {
        const auto &capture = e.m_share->captureState();
        if (!capture)
            return;
        if (!notice.isEmpty())
            e.m_services.showSnack({notice, {{QStringLiteral("quality"), screen_share::guardQuality(settings)}}});
        ScreenShareOptions options;
        options.settings = settings;
        options.showCursor = capture->cursor;
        options.shareAudio = capture->audio;
        // The take-back is fetched before the change starts, so it belongs to this step and not to
        // one recorded while the change is awaited.
        async::detach(&e, step(&e, options, e.m_stats->takeBackLatestStep()), "share guard step");
    }
    void console(const QString &line) override { shareLog(line); }

    // Static and without engine state, so it can also serve as the remote watch's log hook.
    static void shareLog(const QString &line)
    {
        if (screen_share_log_io::screenShareLogEnabled())
            screen_share_log_io::screenShareLog(line);
        else
            qCInfo(lcShare).noquote() << line;
    }

private:
    // The guard's change; a step the sender did not take leaves the guard's steps.
    static QCoro::Task<> step(QPointer<VoiceEngine> engine, ScreenShareOptions options, std::function<void()> takeBack)
    {
        // The count is read before the change is started and compared afterwards: 4 before and 4
        // after means the change was not taken and the step is withdrawn, while 5 leaves it in
        // place. The QPointer turns null if the engine dies during the wait, hence the test before
        // it is used again.
        const quint64 taken = engine->m_share->changesTaken();
        auto applying = engine->m_share->applyScreenShareChange(options, std::nullopt, false, false, true);
        co_await std::move(applying);
        if (engine && takeBack && engine->m_share->changesTaken() == taken)
            takeBack();
    }

    VoiceEngine &e;
};

// The order of creation follows the references: the share host exists before the controls that use
// it, and the guard host before the statistics loop. The hooks look up m_share and m_room when
// called, not now, so they follow later changes and answer for an absent share or room.
void VoiceEngine::makeShareControls()
{
    m_shareHost = std::make_unique<EngineShareHost>(*this);
    m_share = std::make_unique<ScreenShareControls>(*m_shareHost, this);
    RemoteShareWatch::Hooks hooks;
    hooks.sharing = [this] { return m_share && m_share->isScreenSharing(); };
    hooks.log = &EngineGuardHost::shareLog;
    m_remote = std::make_unique<RemoteShareWatch>(shareFrames(), streamWatch(), m_timers, m_clock, std::move(hooks), this);
    m_guardHost = std::make_unique<EngineGuardHost>(*this);
    ShareStatsLoop::Hooks statsHooks;
    statsHooks.room = [this]() -> VoiceRoom * { return m_room.get(); };
    // Unlike the remote watch's hook, this one drops its lines when the share log is off instead
    // of sending them to the general log.
    statsHooks.log = [](const QString &line) {
        if (screen_share_log_io::screenShareLogEnabled())
            screen_share_log_io::screenShareLog(line);
    };
    statsHooks.capture = [this]() -> std::shared_ptr<ShareCapture> { return m_share ? m_share->videoCapture() : nullptr; };
    m_stats = std::make_unique<ShareStatsLoop>(m_timers, *m_guardHost, std::move(statsHooks), this);
}

screen_share::ShareViewerSource VoiceEngine::viewerSource(const QString &identity)
{
    return m_remote->viewerSource(identity);
}

// Called with the room to observe and its generation. The generation is captured in the
// connection, so a loss reported by a room that is no longer current is ignored.
void VoiceEngine::watchShare(VoiceRoom &room, int generation)
{
    m_remote->attach(&room);
    // The share's feed went without the user: the share ends (unless a live change runs, which
    // swaps the feed itself).
    connect(&room, &VoiceRoom::shareLost, this, [this, generation](const QString &reason) {
        // The sharing test also keeps the toggle below pointed the right way: called with no share
        // running, it would start one instead of ending it.
        if (!m_guard.isCurrent(generation) || !m_share->isScreenSharing() || m_share->changeBusy())
            return;
        qCWarning(lcShare).noquote() << "[ScreenShare] the share's feed was lost (" + reason + "); ending it";
        async::detach(this, m_share->toggleScreenShare(), "share lost");
    });
}

void VoiceEngine::toggleScreenShare()
{
    // The task is detached, so the call returns before the share has started or stopped; the
    // result reaches the session through the share host.
    async::detach(this, m_share->toggleScreenShare(), "screen share toggle");
}

void VoiceEngine::changeScreenShareQuality()
{
    async::detach(this, m_share->changeScreenShareQuality(), "screen share quality");
}

void VoiceEngine::changeScreenShareSource()
{
    async::detach(this, m_share->changeScreenShareSource(), "screen share source");
}

} // namespace voice
