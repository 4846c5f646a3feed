#pragma once
// Where the voice engine tells the soundboard about the call: the server and channel, the media
// room, deafen and server mute. Each sync writes only what changed; the call's server stays
// attached (its played events heard, its soundboard loaded) while the call lasts, and a change of
// server detaches the old one before the new one is attached. The call's soundboard is loaded at
// once and again after each change the server announces. The link drives the clip controller:
// the buffer runs while the call's server says the member may add sounds.
#include <QPointer>
#include <QString>

#include <optional>

#include "core/base/reactive.h"
#include "core/soundboard/clip_buffer.h"
#include "core/soundboard/soundboard_records.h"

namespace soundboard {

class ClipController;
class SoundboardService;

class SoundboardVoiceLink
{
public:
    // What the engine knows of its call after a change. `serverId` and `apiUrl` are none in a
    // direct-message call or when not connected; `channelId` none when not connected.
    struct CallState
    {
        std::optional<QString> serverId;
        std::optional<QString> apiUrl;
        std::optional<QString> channelId;
        const void *room = nullptr;
        bool deafened = false;
        bool serverMuted = false;
        ClipCall clip; // the record with no call when there is none
    };

    // `clip`, when given, is driven on every sync and every load of the call's soundboard.
    explicit SoundboardVoiceLink(SoundboardService &service, ClipController *clip = nullptr);
    ~SoundboardVoiceLink();
    SoundboardVoiceLink(const SoundboardVoiceLink &) = delete;
    SoundboardVoiceLink &operator=(const SoundboardVoiceLink &) = delete;

    void sync(const CallState &state);
    // Detaches the server and clears the call; later syncs do nothing.
    void dispose();
    const std::optional<QString> &server() const { return m_server; }

private:
    void release();
    void reload();
    void syncClip();

    QPointer<SoundboardService> m_service;
    QPointer<ClipController> m_clip;
    ClipCall m_call;
    reactive::Subscription m_loads;
    std::optional<QString> m_server;
    reactive::Subscription m_changes;
    bool m_disposed = false;
};

} // namespace soundboard
