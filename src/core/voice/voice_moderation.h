#pragma once
// The smaller duties of a voice session that other features lean on: the moderation request of
// the member menus (server mute, server deafen, disconnect, move; which of them a menu offers is
// the session record's can...() rules), the native noise isolation a
// microphone input profile asks for, and the log form of a screen-share viewer's data.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/api/community_target.h"
#include "core/voice/member_action.h"
#include "core/voice/video_effects.h"

class ModerationService;

namespace media {
class MediaPlugin;
}

namespace voice {

// The native isolation of a microphone input profile ("isolation" is the older name of
// "isolation_expensive"); none: off.
std::optional<SilqBackend> isolationFor(const QString &profile);
// Switches the native isolation for `profile` (while a session is connected). A failure is logged
// and changes nothing.
QCoro::Task<> applyAudioSettings(media::MediaPlugin &plugin, QString profile);

// A data payload as a log line may hold it: control characters, quotes and backslashes escaped,
// cut to 200 characters.
QString loggablePayload(const QByteArray &payload);

// The one request behind every road of voice moderation (the voice room's member menu, the
// channel list's, a member dragged to another channel, the engine's own): `action` on `server`.
// Answers whether the server took it; a failure of the request answers false.
QCoro::Task<bool> moderateMember(ModerationService &service, CommunityTarget server, MemberAction action);

} // namespace voice
