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
#include "core/media/plugin/media_stream.h"
#include "core/media/plugin/peer_connection.h"

class TimerHandle;

namespace media {

class MediaPlugin;
class MicTestContext;

// One running test, owned by the caller until stopMicTest. After the stop every field is empty.
class MicTestSession
{
public:
    ~MicTestSession();

    StreamPtr localStream;
    PeerConnectionPtr sender;
    PeerConnectionPtr receiver;
    StreamPtr remoteStream;
    std::shared_ptr<TimerHandle> pollTimer;
    MediaPlugin *plugin = nullptr; // the one the test was started on

    bool isRunning() const { return bool(receiver); }

private:
    friend QCoro::Task<std::shared_ptr<MicTestSession>> startMicTest(MediaPlugin &, std::optional<QString>,
                                                                     std::function<void(double)>);
    friend void stopMicTest(MicTestSession &);
    std::unique_ptr<MicTestContext> m_context; // the poll's owner; gone once stopped
};

// {"audio": true or {"optional": [{"sourceId": id}]}, "video": false}.
Json micTestConstraints(const std::optional<QString> &deviceId);

// Captures, connects, negotiates through `plugin` and starts the 50 ms level poll on the plugin's
// timers. A failure on the way releases whatever was already opened and fails the task with the
// plug-in's text. (MediaPlugin::startMicTest calls this.)
QCoro::Task<std::shared_ptr<MicTestSession>> startMicTest(MediaPlugin &plugin, std::optional<QString> deviceId,
                                                          std::function<void(double)> onLevel);
// Releases everything; a second call does nothing.
void stopMicTest(MicTestSession &test);
// Hearing oneself on or off; errors are ignored.
void setMicMonitoring(MicTestSession &test, bool on);

} // namespace media
