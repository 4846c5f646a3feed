#pragma once
// The voice callbacks of the settings, filled from the home window's voice engine: each change
// reaches a live call through the engine's own controls. With no engine (no media stack) they
// stay empty.
#include <QObject>

#include <functional>

#include "core/settings/voice_callbacks.h"

class AppContext;
namespace voice {
class VoiceEngine;
} // namespace voice

// `engine` answers the engine while it lives (null after); `keysChanged` registers the stored
// global keys again. Work runs owned by `owner`.
user_settings::VoiceCallbacks voiceCallbacksFor(QObject *owner, AppContext &app,
                                                std::function<voice::VoiceEngine *()> engine,
                                                std::function<void()> keysChanged);
