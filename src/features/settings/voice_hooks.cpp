/*
 * Builds the set of callbacks through which a changed voice or camera setting reaches a running
 * call. Each callback that works on the engine asks `engine` afresh when it fires and does nothing
 * when the answer is null, so the set can be built before an engine exists and kept after it is
 * gone. Work that takes time is a coroutine detached under the owner. Some changes act only while
 * a call is connected or the camera is on, and the three hotkey callbacks share one function that
 * just asks for the keys to be registered again.
 */
#include "features/settings/voice_hooks.h"

#include <QPointer>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/services/settings_service.h"
#include "core/voice/camera_controls.h"
#include "core/voice/mic_controls.h"
#include "core/voice/voice_engine.h"
#include "core/voice/voice_moderation.h"
#include "core/voice/volume_controls.h"

user_settings::VoiceCallbacks voiceCallbacksFor(QObject *owner, AppContext &app,
                                                std::function<voice::VoiceEngine *()> engine,
                                                std::function<void()> keysChanged)
{
    user_settings::VoiceCallbacks c;
    // Weak pointers, since the callbacks may be kept for longer than the owner or the app context
    // lives.
    QPointer<QObject> guard(owner);
    QPointer<AppContext> context(&app);
    const auto run = [guard](QCoro::Task<> task, const char *name) {
        if (guard)
            async::detach(guard.data(), std::move(task), name);
    };
    c.onInputVolumeChanged = [engine, run](double volume) {
        if (voice::VoiceEngine *e = engine())
            run(e->mic().setInputVolume(volume), "settings input volume");
    };
    c.onOutputVolumeChanged = [engine, run](double volume) {
        if (voice::VoiceEngine *e = engine())
            run(e->volumes().setOutputVolume(volume), "settings output volume");
    };
    c.onPushToTalkChanged = [engine, run](bool on) {
        if (voice::VoiceEngine *e = engine())
            run(e->mic().setPttEnabled(on), "settings push to talk");
    };
    c.onMuteSoundsChanged = [engine, run](bool on) {
        if (voice::VoiceEngine *e = engine())
            run(e->mic().setMuteSoundsEnabled(on), "settings push-to-talk beeps");
    };
    c.onMicMonitoringChanged = [engine](bool monitoring) {
        if (voice::VoiceEngine *e = engine())
            e->mic().setMicMutedForMonitoring(monitoring);
    };
    c.onInputProfileChanged = [engine, run, context] {
        voice::VoiceEngine *e = engine();
        if (!e || !context || !e->state().connected)
            return;
        QPointer<AppContext> app = context;
        // The lambda captures nothing and takes the context as a parameter: parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda although
        // the coroutine is still suspended.
        run(
            [](QPointer<AppContext> app) -> QCoro::Task<> {
                auto reading = app->settings().getVoiceInputProfile();
                const QString profile = co_await std::move(reading);
                if (!app)
                    co_return;
                auto applying = voice::applyAudioSettings(app->media(), profile);
                co_await std::move(applying);
            }(app),
            "settings input profile");
    };
    c.onInputDeviceChanged = [engine, run](const QString &deviceId) {
        if (voice::VoiceEngine *e = engine(); e && e->state().connected)
            run(e->routing().switchMicDevice(deviceId), "settings microphone");
    };
    c.onOutputDeviceChanged = [engine, run](const QString &deviceId) {
        if (voice::VoiceEngine *e = engine()) {
            // Set even outside a call. An empty id gives setOutput("", true) and an id "usb" gives
            // setOutput("usb", false); the switch below runs only while connected.
            e->routing().setOutput(deviceId, deviceId.isEmpty());
            if (e->state().connected)
                run(e->routing().switchAudioOutput(deviceId), "settings speaker");
        }
    };
    c.onCameraDeviceChanged = [engine, run](const QString &deviceId) {
        if (voice::VoiceEngine *e = engine(); e && e->camera().cameraEnabled())
            run(e->camera().switchCameraDevice(deviceId), "settings camera");
    };
    c.liveCameraTrack = [engine]() -> std::optional<QString> {
        if (voice::VoiceEngine *e = engine())
            if (const std::optional<voice::CameraTrack> track = e->camera().liveCameraTrack())
                return track->trackId;
        return std::nullopt;
    };
    c.onBackgroundEffectChanged = [engine, run](const QString &) {
        if (voice::VoiceEngine *e = engine(); e && e->state().connected && e->camera().cameraEnabled())
            run(e->camera().reapplyBackgroundEffect(), "settings camera effect");
    };
    // The key id is ignored because keysChanged works from the stored keys, so a caller must have
    // stored the new key before it calls one of these.
    const auto keys = [keysChanged](std::optional<qint64>) {
        if (keysChanged)
            keysChanged();
    };
    c.onPttKeyChanged = keys;
    c.onMuteKeyChanged = keys;
    c.onDeafenKeyChanged = keys;
    return c;
}
