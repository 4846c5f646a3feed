#pragma once
// The chat driver's moves with a server's pet, made through the program's own pet service, each
// answered with the server's status and error code so that a test sees a refusal as it was given:
//
//   {"cmd":"pet_pet","server_id":"..."}           -> {"event":"pet_petted","ok":bool,"status":n,"hearts":n}
//   {"cmd":"pet_trick","server_id":"...","trick":"..."}
//       -> {"event":"pet_tricked","ok":bool,"status":n,"code":"..."}
//   {"cmd":"pet_rather","server_id":"...","message_id":"...","option":0|1}
//       -> {"event":"pet_rathered","ok":bool,"status":n,"counts":[a,b],"mine":n|null}
//   {"cmd":"pet_guess","server_id":"...","number":n,"channel_id":"..."}
//       -> {"event":"pet_guessed","ok":bool,"status":n,"result":"higher"|"lower"|"right"|"over"|""}
//   {"cmd":"pet_name_vote","server_id":"...","name":"..."}  (central)
//       -> {"event":"pet_voted","ok":bool,"status":n,"code":"..."}
//   {"cmd":"pet_report","server_id":"...","message_id":"...","channel_id":"...","reason":"...","excerpt":"..."}
//       -> {"event":"pet_reported","ok":bool,"status":n,"code":"..."}  (the community, then the central service)
// A status of 0 with the code "transport" means no answer came. The server's community address
// is the one the driver signed in with.
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/base/json.h"

class SessionContext;

namespace e2e {

using PetEmit = std::function<void(const Json &)>;

// Runs one "pet_" command against the server at `communityUrl`.
QCoro::Task<> runPetCommand(SessionContext &session, QString communityUrl, Json command, PetEmit print);

} // namespace e2e
