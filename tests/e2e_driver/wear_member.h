#pragma once
// The chat driver's wearing, made through the program's own rewards, clan and profile services:
//
//   {"cmd":"wear","hat":"fedora","weapon":"katana","banner":"storm","clan_server_id":"...","clan_url":"..."}
//       -> {"event":"worn","ok":bool,"failed":"hat"|"weapon"|"banner"|"clan"|""}
// Every key is optional and worn in that order. "banner" is flown on the clan server's flag (the
// account owns that server; a banner it lacks is bought from the server's wallet); "clan_url" is
// the clan server's community address, and with "clan_server_id" the account wears its tag.
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/base/json.h"

class SessionContext;

namespace e2e {

using WearEmit = std::function<void(const Json &)>;

QCoro::Task<> runWearCommand(SessionContext &session, Json command, WearEmit print);

} // namespace e2e
