#pragma once
// What the voice room hands its games: the call's server (whichever server is open), the
// channel's and server's names, the session's records of games, the invite and the egg.
#include <memory>
#include <optional>

#include "core/api/community_target.h"

class Channel;
class HomeController;
struct VoiceActivityServices;

namespace home_voice_games {

// The server the voice session's channel belongs to: the one it joined on, else the open one.
std::optional<CommunityTarget> callServer(const HomeController &controller);

// None without a session.
std::shared_ptr<VoiceActivityServices> services(HomeController &controller, const Channel &channel);

} // namespace home_voice_games
