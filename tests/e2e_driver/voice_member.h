#pragma once
// One member of a voice channel or call for end-to-end tests, through the program's voice engine
// (voice::VoiceEngine over the session's services and the media-room client) on a test native
// half: its microphone is a tone, and what it plays of each other member is kept, so it can say
// what it hears. It follows a moderator's move to another channel by itself, reports each change
// of the record, says when a call rings, and says the room's data messages and sends its own.
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/base/json.h"

class SessionContext;
class TimerHandle;

namespace media {
class GstNativeHalf;
}
namespace voice {
class VoiceEngine;
class VoiceMediaClient;
class VoiceServices;
} // namespace voice

namespace e2e {

class VoiceMember : public QObject
{
    Q_OBJECT
public:
    struct Heard
    {
        double hz = 0;
        double rms = 0;
        double silentFraction = 1; // of the 20 ms frames
        qint64 played = 0;
    };

    // Installs a test half into the session's media plug-in (which must have none yet). `say`
    // gets every snack bar key the engine shows and every move it follows.
    VoiceMember(SessionContext &session, std::function<void(const Json &event)> say, QObject *parent = nullptr);
    ~VoiceMember() override;

    voice::VoiceEngine &engine() { return *m_engine; }
    media::GstNativeHalf &half() { return *m_half; }
    // One "voice_*" command of the chat driver (see chat_driver.cpp); its answer goes to `say`.
    QCoro::Task<> command(QString cmd, Json command);

private:
    // The microphone the next join opens: a tone of `hz`, without noise isolation.
    QCoro::Task<> useTone(int hz);
    // Says every data message of the engine's room, once per room.
    void listenToRoom();
    // The record as one line ({"event":"voice_state",...}).
    Json stateEvent() const;
    // What `identity` played here in the last `ms`.
    Heard heard(const QString &identity, int ms) const;
    QStringList remoteIdentities() const;
    // What this member hears of the others, once a second.
    void report();

    SessionContext &m_session;
    std::function<void(const Json &)> m_say;
    std::shared_ptr<media::GstNativeHalf> m_half;
    std::unique_ptr<voice::VoiceServices> m_services;
    std::unique_ptr<voice::VoiceMediaClient> m_media;
    std::unique_ptr<voice::VoiceEngine> m_engine;
    std::shared_ptr<TimerHandle> m_report;
    Json m_shown;
    QString m_ringing;
    QPointer<QObject> m_listened; // the room whose data is said
};

} // namespace e2e
