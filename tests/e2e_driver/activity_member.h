#pragma once
// The chat driver's side of a game beside its voice room: the program's own controller and game
// adapter on the driver's voice engine, with the test as the page. What the program sends the page
// is said line by line, what the test writes goes in as the page's posts:
//
//   {"cmd":"activity_open","activity":"chess"|"kessotrail"|"tivrodash"}
//       -> {"event":"activity_opened","activity":"...","ok":bool} (a game already open is left first)
//   {"cmd":"activity_page","message":{...}}  one element of the page's queue (a JSON object, or a
//       "raw" text) as a drain hands it over -> {"event":"activity_posted"}
//   {"cmd":"activity_close"}                     -> {"event":"activity_closed"}
// Heard: {"event":"activity_page","message":{...}} for every message the program sends the page,
// in order (a frame's batch is said as its messages); {"event":"activity_track","name","props"}
// for each analytics event the page's "event" gives; {"event":"activity_error","code"} for a song
// error the rhythm ride shows.
//
// The players are the room's members (bots left out) with empty avatars; the local member is the
// page's "self". Game requests go to the server the driver's voice engine joined.
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/base/json.h"

class SessionContext;

namespace activities {
class ActivityAdapter;
class ActivityController;
class ActivityPort;
struct VoiceActivity;
} // namespace activities
namespace voice {
class VoiceEngine;
}

namespace e2e {

class ActivityMember : public QObject
{
public:
    ActivityMember(SessionContext &session, voice::VoiceEngine &engine, std::function<void(const Json &)> say,
                   QObject *parent = nullptr);
    ~ActivityMember() override;

    // One "activity_*" command; its answer goes to `say`.
    QCoro::Task<> command(QString cmd, Json command);

private:
    std::unique_ptr<activities::ActivityAdapter> makeAdapter(const activities::VoiceActivity &activity);
    void close();
    // The room's members and data link to the controller.
    void sync();
    void sayPage(const QString &text);

    SessionContext &m_session;
    voice::VoiceEngine &m_engine;
    std::function<void(const Json &)> m_say;
    const activities::VoiceActivity *m_activity = nullptr;
    std::unique_ptr<activities::ActivityPort> m_port;
    std::unique_ptr<activities::ActivityAdapter> m_adapter;
    std::unique_ptr<activities::ActivityController> m_controller;
    QPointer<QObject> m_linkedRoom;
};

} // namespace e2e
