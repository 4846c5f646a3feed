#pragma once
// The chat driver's soundboard: the session's own soundboard service (which its voice engine's
// link tells about the call) plays, the session's clip consent changes, and a tone is measured in
// what another member's voice played here:
//
//   {"cmd":"soundboard_play","server_id":"...","channel_id":"...","sound_id":"..."}
//       -> {"event":"soundboard_play","ok":bool,"what":"..."} (sent on the socket that serves the server)
//   {"cmd":"soundboard_consent","allow":bool}
//       -> {"event":"soundboard_consent","allow":bool} (the member's consent to being clipped, stored)
//   {"cmd":"soundboard_tone","identity":"...","hz":n,"ms":n}
//       -> {"event":"soundboard_tone","db":x,"played":n} (the level of hz in the last ms of that
//          member's voice here, dB of full scale; -200 with nothing played)
#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

#include "core/base/json.h"

class SessionContext;

namespace e2e {

class VoiceMember;

// The level of a `hz` sine in `samples` at `rate`, in dB of full scale (a full-scale sine reads 0):
// one Hann-windowed Goertzel bin.
double toneLevelDb(const std::vector<float> &samples, double hz, double rate = 48000.0);

// Runs one "soundboard_" command; `voice` is the driver's voice member, none before its first join.
QCoro::Task<> runSoundboardCommand(SessionContext &session, VoiceMember *voice, Json command,
                                   std::function<void(const Json &)> print);

} // namespace e2e
