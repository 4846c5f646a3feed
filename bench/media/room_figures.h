#pragma once
// The room figures of bench/media: the program stack (media plug-in, room client, the room's peer
// connections) over a real media server and the local service, every client in this process with
// a native half of its own.
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace media::reference {
class SoundListener;
}

namespace roombench {

struct Figures
{
    QString skipped; // why there are none
    std::map<int, std::vector<double>> joinMs; // per jitter buffer (ms)
    int joinsUnheard = 0; // joins that heard nothing within 10 s
    std::vector<double> mouthToEarMs; // 50 ms jitter buffer
    double cpuPerClientPct = -1; // this process over four clients, % of one core
    double serverCpuPct = -1; // the media server, % of one core
    int heardInFour = -1; // of the 12 remote tones of the four-person room, how many played
};

// `runs` joins per jitter buffer (200, 50 ms), `runs` mouth-to-ear measures heard by `listener`
// (which listens to the sink "vebrin_out"), then a four-person room.
Figures measure(int runs, media::reference::SoundListener *listener);

} // namespace roombench
