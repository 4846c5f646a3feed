#pragma once
// The voice session over a real media server and the local service: the program's session (the
// voice engine on the session's services, the media plug-in with a native half of its own, the
// room client) joins a voice channel where another member already sends a tone, beside the media
// stack's bare room join (a grant asked for first, then the room client alone) in the same run.
#include <QString>

#include <vector>

namespace voicebench {

struct JoinFigures
{
    QString skipped;                 // why there are none
    std::vector<double> clickMs;     // the session's join to the other member's first sample
    std::vector<double> bareMs;      // the bare room join to the same
    int unheard = 0;                 // joins of either kind that heard nothing within 10 s
    std::vector<double> muteMs;      // the microphone switched off to silence at the other member
};

// `runs` joins of each kind, taking turns, then `runs` mutes.
JoinFigures measureJoins(int runs);

} // namespace voicebench
