#pragma once
// The microphone test of the voice settings: two peer connections of the media plug-in joined
// inside the process, one sending the microphone and one receiving it; the receiver's statistics
// give the level, and its audio lets the user hear themselves.
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/utils/media/media_plugin.h"

class TimerHandle;
class TimerSource;

namespace media {

class MicTestContext;

// One running test, owned by the caller until stopMicTest. After the stop every field is empty.
class MicTestSession
{
public:
    ~MicTestSession();

    std::shared_ptr<mediaplugin::MediaStream> localStream;
    std::shared_ptr<mediaplugin::PeerConnection> sender;
    std::shared_ptr<mediaplugin::PeerConnection> receiver;
    std::shared_ptr<mediaplugin::MediaStream> remoteStream;
    std::shared_ptr<TimerHandle> pollTimer;
    std::shared_ptr<mediaplugin::MediaPlugin> plugin; // the one the test was started with

    bool isRunning() const { return bool(receiver); }

private:
    friend QCoro::Task<std::shared_ptr<MicTestSession>> startMicTest(std::shared_ptr<mediaplugin::MediaPlugin>,
                                                                     TimerSource &, std::optional<QString>,
                                                                     std::function<void(double)>);
    friend void stopMicTest(MicTestSession &);
    std::unique_ptr<MicTestContext> m_context; // the poll's owner; gone once stopped
};

// {"audio": true or {"optional": [{"sourceId": id}]}, "video": false}.
Json micTestConstraints(const std::optional<QString> &deviceId);

// Captures, connects, negotiates through `plugin` and starts the 50 ms level poll on `timers` (the
// context's, which outlives the test). A failure on the way releases whatever was already opened
// and fails the task with the plug-in's text.
QCoro::Task<std::shared_ptr<MicTestSession>> startMicTest(std::shared_ptr<mediaplugin::MediaPlugin> plugin,
                                                          TimerSource &timers, std::optional<QString> deviceId,
                                                          std::function<void(double)> onLevel);
// Releases everything; a second call does nothing.
void stopMicTest(MicTestSession &test);
// Hearing oneself on or off; errors are ignored.
void setMicMonitoring(MicTestSession &test, bool on);

} // namespace media
