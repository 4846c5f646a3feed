#pragma once
// The smaller duties of a voice session that other features lean on: the moderation actions of the
// member menu (server mute, server deafen, disconnect; a refused one shows "action_failed"; which
// of them it offers is the session record's can...() rules), the native noise isolation a
// microphone input profile asks for, and the log form of a screen-share viewer's data.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/api/community_target.h"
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

class VoiceModeration : public QObject
{
    Q_OBJECT
public:
    // Each answers whether the server took it.
    struct Calls
    {
        std::function<QCoro::Task<bool>(QString userId, bool muted)> serverMute;
        std::function<QCoro::Task<bool>(QString userId, bool deafened)> serverDeafen;
        std::function<QCoro::Task<bool>(QString userId)> disconnect;
    };
    // The calls of `service` to the server `target` names when the action runs (none: refused).
    static Calls callsVia(ModerationService &service, std::function<std::optional<CommunityTarget>()> target);

    // `showError` gets a translation key.
    VoiceModeration(Calls calls, std::function<void(const QString &key)> showError, QObject *parent = nullptr);

    QCoro::Task<> voiceServerMuteMember(QString userId, bool muted);
    QCoro::Task<> voiceServerDeafenMember(QString userId, bool deafened);
    QCoro::Task<> voiceDisconnectMember(QString userId);

private:
    QCoro::Task<> run(QCoro::Task<bool> request);

    Calls m_calls;
    std::function<void(const QString &)> m_showError;
};

} // namespace voice
