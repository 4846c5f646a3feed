// The home window over the session's voice: the hooks it attaches to the call (snack bars, keys,
// the camera question, the share's screens, a moderator's move), the floating window of a watched
// share, and the re-sync of the window when what it shows of the record changes.
#include "core/api/api_clients.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/media/plugin/media_plugin.h"
#include "core/services/reward_service.h"
#include "core/services/voice_volumes.h"
#include "core/voice/session_voice.h"
#include "core/voice/voice_engine.h"
#include "features/home/global_voice_keys.h"
#include "features/home/home_screen.h"
#include "features/screen_share/share_quality_dialog.h"
#include "features/screen_share/share_survey_dialog.h"
#include "features/screen_share/source_picker.h"
#include "features/voice/camera_confirm.h"
#include "features/voice/stream_floating_window.h"
#include "features/voice/voice_channel_content.h"
#include "kit/desktop/screen_wake_lock.h"
#include "kit/hotkeys/ptt_hotkeys.h"

namespace {

// A dialog's one answer, awaited: it comes through the dialog's callback, or as nothing when the
// dialog went without giving one.
template <typename T> struct DialogAnswer
{
    async::CompletionSignal done;
    std::optional<T> value;
};

template <typename T> QCoro::Task<std::optional<T>> awaitAnswer(std::shared_ptr<DialogAnswer<T>> answer)
{
    auto waiting = answer->done.wait();
    co_await std::move(waiting);
    co_return answer->value;
}

// The share's screens over the home window: the picker, the quality dialog and the wake lock.
voice::ScreenShareScreens shareScreens(QWidget *home, AppContext &app, QObject *owner)
{
    using Picked = voice::ScreenShareScreens::Picked;
    voice::ScreenShareScreens screens;
    const QPointer<QWidget> context(home);
    screens.pickSource = [context, &app](voice::ScreenShareScreens::PickRequest request) {
        auto answer = std::make_shared<DialogAnswer<Picked>>();
        if (!context) {
            answer->done.complete();
            return awaitAnswer(answer);
        }
        ScreenSourcePicker::Inputs inputs;
        inputs.options = request.options;
        inputs.mode = request.manage ? screen_share::ScreenSelectMode::manage : screen_share::ScreenSelectMode::start;
        inputs.initialSourceId = request.currentSourceId;
        auto *picker = ScreenSourcePicker::open(
            context, app.media().desktopCapturer(), app.timers(), inputs,
            [answer](std::optional<ScreenSourcePicker::Selection> selection) {
                if (selection && selection->source)
                    answer->value =
                        Picked{selection->source->id, selection->source->name,
                               selection->source->type == media::DesktopSourceType::window, selection->options};
                answer->done.complete();
            });
        QObject::connect(picker, &QObject::destroyed, &answer->done, [answer] { answer->done.complete(); });
        return awaitAnswer(answer);
    };
    screens.pickQuality = [context, &app](ScreenShareOptions current) {
        auto answer = std::make_shared<DialogAnswer<ScreenShareOptions>>();
        if (!context) {
            answer->done.complete();
            return awaitAnswer(answer);
        }
        ShareQualityDialog::Inputs inputs;
        inputs.options = current;
        auto *dialog =
            ShareQualityDialog::open(context, app.timers(), inputs, [answer](std::optional<ScreenShareOptions> chosen) {
                answer->value = chosen;
                answer->done.complete();
            });
        QObject::connect(dialog, &QObject::destroyed, &answer->done, [answer] { answer->done.complete(); });
        return awaitAnswer(answer);
    };
    // After a share the user ended: the survey, at most once a day and only for a share of 30 s
    // or more (ScreenShareSurvey decides).
    screens.survey = [context, &app](qint64 durationMs, std::optional<Json> metrics) {
        async::detach(
            [](QPointer<QWidget> where, AppContext *app, qint64 ms, std::optional<Json> figures) -> QCoro::Task<> {
                auto survey = std::make_shared<ScreenShareSurvey>(
                    [app]() -> Preferences & { return app->preferences(); }, app->clock());
                auto asking =
                    survey->shouldAsk(app->tokens().isGuest(), app->offgridMode(), std::chrono::milliseconds(ms));
                const bool ask = co_await std::move(asking);
                if (!ask || !where)
                    co_return;
                survey->markAsked();
                ShareSurveyDialog::Inputs in;
                in.metrics = figures.value_or(Json::object());
                in.send = ShareSurveyDialog::feedbackSender(
                    {.core = app->session().api().coreApi, .offgrid = app->offgridMode(), .rewards = &app->rewards()});
                in.neverAskAgain = [survey] { survey->neverAskAgain(); };
                ShareSurveyDialog::open(where, std::move(in));
            }(context, &app, durationMs, std::move(metrics)),
            "share survey");
    };
    auto *lock = new ScreenWakeLock(i18n::tr(QStringLiteral("screen_share_wake_lock_reason")), owner);
    screens.wakeLock = [lock = QPointer<ScreenWakeLock>(lock)](bool held) {
        if (lock)
            lock->setHeld(held);
    };
    return screens;
}

} // namespace

void HomeScreen::attachVoice(SessionContext &session)
{
    voice::SessionVoice &sessionVoice = session.voice();
    m_voice = &sessionVoice.session();
    voice::VoiceEngine *engine = sessionVoice.engine();
    // Without a media stack the session's voice asks nothing of the window.
    if (!engine)
        return;
    AppContext &app = session.app();
    voice::VoiceWindowHooks hooks;
    hooks.showSnack = [this](const home::Snack &snack) { showSnack(snack); };
    hooks.pttHotkeySync = [this] {
        if (m_voiceKeys)
            async::detach(this, m_voiceKeys->update(), "home voice keys");
    };
    hooks.pttTrack = [&app](const QString &trackId, double gain, bool cue) {
        async::detach(hotkeys::globalHotkeys(app).setPttMicTrack(trackId, !trackId.isEmpty(), cue, gain), "ptt track");
    };
    hooks.moveRequested = [this](const QString &channelId, const CommunityTarget &server) {
        if (!m_controller)
            return;
        const HomeState &s = m_controller->state();
        Json channel{{"id", channelId.toStdString()}, {"type", "voice"}};
        if (s.voiceServerId)
            if (const QString name = s.voiceChannelNamesByServer.value(*s.voiceServerId).value(channelId);
                !name.isEmpty())
                channel["name"] = name.toStdString();
        async::detach(this, m_controller->connectVoice(std::move(channel), server), "voice move");
    };
    hooks.cameraConfirm = [context = QPointer<QWidget>(this)](QString reasonKey) {
        return voice_view::askCameraWithoutEffect(context, std::move(reasonKey));
    };
    // The wake lock is this window's: it is let go with the window, and the next one takes it.
    hooks.shareScreens = shareScreens(this, app, this);
    sessionVoice.attachWindow(*this, std::move(hooks));
}

void HomeScreen::detachVoice()
{
    if (m_session)
        m_session->voice().detachWindow(*this);
    // The floating share window watches the session's voice views, which outlive this window: it
    // goes now, before the room screens are deleted (their end reports a mode change to it).
    delete m_streamWindow.data();
}

void HomeScreen::placeStreamWindow()
{
    AppContext &app = m_session->app();
    VoiceChannelContent::keepStreamsIn(app, m_voice->streamWatch());
    StreamFloatingWindow::Inputs in;
    const QPointer<HomeScreen> self(this);
    in.nameOf = [self](const QString &identity) -> std::optional<QString> {
        if (!self || !self->m_voice)
            return std::nullopt;
        for (const voice::VoiceParticipant &p : self->m_voice->voiceState().state().participants) {
            if (p.identity != identity || !p.screenSharing || p.local)
                continue;
            if (!p.name.isEmpty() && p.name != identity)
                return p.name;
            // A raw identity: the server's name for the member, when its list is loaded.
            if (!self->m_controller)
                return identity;
            const HomeState &s = self->m_controller->state();
            const QString userId = self->m_controller->voice().identityToUserId().value(identity, identity);
            for (const Member &member : s.loadedMembers.value_or(QList<Member>()))
                if (member.userId() == userId && !member.effectiveName().isEmpty())
                    return member.effectiveName();
            return identity;
        }
        return std::nullopt;
    };
    in.onBackToCall = [self] {
        if (!self || !self->m_controller || !self->m_voice)
            return;
        if (const std::optional<Json> channel = self->m_voice->channel())
            async::detach(self, self->m_controller->onChannelSelected(Channel::fromJson(*channel)), "back to the call");
    };
    in.onOpenFullscreen = [self](const QString &identity) {
        if (!self)
            return;
        for (VoiceChannelContent *content : self->findChildren<VoiceChannelContent *>())
            if (content->isVisible()) {
                content->openFullscreen(identity);
                return;
            }
    };
    const QPointer<AppContext> prefsOf(&app);
    in.readRecord = [prefsOf]() -> std::optional<QString> {
        return prefsOf ? prefsOf->preferences().string(voice_view::stream_window::kPrefsKey) : std::nullopt;
    };
    in.writeRecord = [prefsOf](const QString &record) {
        if (prefsOf)
            (void)prefsOf->preferences().setValue(voice_view::stream_window::kPrefsKey, Json(record.toStdString()));
    };
    m_streamWindow = new StreamFloatingWindow(m_voice->streamWatch(), &m_voice->shareFrames(), std::move(in), this);
    // Where the room's tiles are: on screen while the session's own room screen shows (the list
    // mode shows the tiles themselves).
    const auto place = [self] {
        if (!self || !self->m_streamWindow || !self->m_voice || !self->m_controller)
            return;
        const std::optional<QString> inCall = self->m_voice->channelId();
        const std::optional<Channel> &open = self->m_controller->state().selectedChannel;
        const std::optional<voice_view::VoiceViewMode> shown = self->m_voice->viewModes().shown();
        const bool callShown = inCall && open && open->id() == *inCall && shown.has_value();
        self->m_streamWindow->setRoomView(callShown, !shown || *shown == voice_view::VoiceViewMode::list);
    };
    connect(&m_voice->viewModes(), &voice_view::VoiceViewModes::shownChanged, m_streamWindow, place);
    connect(&m_voice->voiceState(), &voice::VoiceStateRecord::changed, m_streamWindow, place);
    connect(m_controller.get(), &HomeController::changed, m_streamWindow, place);
    place();
}

void HomeScreen::watchVoiceRecord()
{
    // The engine's microphone is the window's push-to-talk.
    if (voice::VoiceEngine *engine = m_session ? m_session->voice().engine() : nullptr)
        m_controller->setPushToTalk(&engine->mic());
    placeStreamWindow();
    connect(&m_voice->voiceState(), &voice::VoiceStateRecord::changed, this, [this] {
        const voice::VoiceSessionState &v = m_voice->voiceState().state();
        // Everything the window's own parts draw of the record (the rail's voice badge among them).
        QString shown = QStringLiteral("%1%2%3%4%5%6%7%8%9")
                            .arg(v.connected)
                            .arg(v.connecting)
                            .arg(v.rejoining)
                            .arg(v.micEnabled)
                            .arg(v.deafened)
                            .arg(v.pushToTalk)
                            .arg(v.screenSharing)
                            .arg(v.pttActive)
                            .arg(v.pttMuted);
        shown += QStringLiteral("%1%2|").arg(v.serverMuted).arg(v.serverDeafened);
        if (v.target)
            shown += v.target->joinKey();
        if (shown == std::exchange(m_voiceShown, shown) || !m_controller)
            return;
        m_controller->setState([](HomeState &) {});
    });
}

QCoro::Task<> HomeScreen::requestVoiceViewMode(voice_view::VoiceViewMode mode)
{
    if (m_voice && m_session)
        m_voice->viewModes().request(mode, m_session->app().preferences());
    co_return;
}
