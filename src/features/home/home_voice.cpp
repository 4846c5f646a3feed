// The home window's voice session: the engine over the media stack when one is installed, else
// the presence-only session, and the re-sync of the window when what it shows of the record
// changes.
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/l10n/translations.h"
#include "core/media/plugin/media_plugin.h"
#include "core/voice/janus_voice_client.h"
#include "core/voice/voice_engine.h"
#include "features/home/global_voice_keys.h"
#include "features/home/home_screen.h"
#include "features/screen_share/share_quality_dialog.h"
#include "features/screen_share/source_picker.h"
#include "features/voice/camera_confirm.h"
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
                    answer->value = Picked{selection->source->id, selection->source->name,
                                           selection->source->type == media::DesktopSourceType::window,
                                           selection->options};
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
        auto *dialog = ShareQualityDialog::open(context, app.timers(), inputs,
                                                [answer](std::optional<ScreenShareOptions> chosen) {
                                                    answer->value = chosen;
                                                    answer->done.complete();
                                                });
        QObject::connect(dialog, &QObject::destroyed, &answer->done, [answer] { answer->done.complete(); });
        return awaitAnswer(answer);
    };
    auto *lock = new ScreenWakeLock(i18n::tr(QStringLiteral("screen_share_wake_lock_reason")), owner);
    screens.wakeLock = [lock = QPointer<ScreenWakeLock>(lock)](bool held) {
        if (lock)
            lock->setHeld(held);
    };
    return screens;
}

} // namespace

void HomeScreen::makeVoiceSession(SessionContext &session)
{
    AppContext &app = session.app();
    // Without a media stack the session announces the user's presence and carries no sound.
    if (!app.media().hasNativeHalf()) {
        m_voice = std::make_unique<PresenceVoiceSession>(presenceVoiceServicesOf(session));
        return;
    }
    m_voiceServices = voice::makeSessionVoiceServices(session, [this](const home::Snack &snack) { showSnack(snack); });
    m_voiceMedia = std::make_unique<voice::JanusVoiceClient>(app.media(), app.timers());
    auto engine = std::make_unique<voice::VoiceEngine>(*m_voiceServices, *m_voiceMedia, app.timers(), app.clock());
    engine->setPttHotkeySync([this] {
        if (m_voiceKeys)
            async::detach(this, m_voiceKeys->update(), "home voice keys");
    });
    engine->setPttTrackHook([&app](const QString &trackId, double gain, bool cue) {
        async::detach(hotkeys::globalHotkeys(app).setPttMicTrack(trackId, !trackId.isEmpty(), cue, gain), "ptt track");
    });
    engine->setMoveRequested([this](const QString &channelId) {
        if (!m_controller)
            return;
        const HomeState &s = m_controller->state();
        Json channel{{"id", channelId.toStdString()}, {"type", "voice"}};
        if (s.voiceServerId)
            if (const QString name = s.voiceChannelNamesByServer.value(*s.voiceServerId).value(channelId);
                !name.isEmpty())
                channel["name"] = name.toStdString();
        async::detach(this, m_controller->connectVoice(std::move(channel)), "voice move");
    });
    engine->setCameraConfirm([context = QPointer<QWidget>(this)](QString reasonKey) {
        return voice_view::askCameraWithoutEffect(context, std::move(reasonKey));
    });
    engine->screenShare().setScreens(shareScreens(this, app, engine.get()));
    async::detach(this, engine->warm(), "voice warm-up");
    m_voice = std::move(engine);
}

void HomeScreen::watchVoiceRecord()
{
    connect(&m_voice->voiceState(), &voice::VoiceStateRecord::changed, this, [this] {
        const voice::VoiceSessionState &v = m_voice->voiceState().state();
        QString shown = QStringLiteral("%1%2%3%4%5%6%7|")
                            .arg(v.connected)
                            .arg(v.connecting)
                            .arg(v.rejoining)
                            .arg(v.micEnabled)
                            .arg(v.deafened)
                            .arg(v.pushToTalk)
                            .arg(v.screenSharing);
        if (v.target)
            shown += v.target->joinKey();
        if (shown == std::exchange(m_voiceShown, shown) || !m_controller)
            return;
        m_controller->setState([](HomeState &) {});
    });
}
