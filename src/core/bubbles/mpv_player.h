#pragma once
// The program's MediaPlayer over the media library it already loads at run time (libmpv): frames
// come from its software renderer into the image a view paints, audio goes to the default output
// (none when `audio` is off, as in tests), events are read on the UI thread when the library
// wakes it. Network addresses are read through the library's stream callbacks as ranged requests
// of the program's HTTP client (see ranged_source.h), so its certificate pins apply. No second
// media stack.
#include <memory>

#include "core/bubbles/media_player.h"

class MediaVolume;

namespace bubbles {

// A player, or null when the library cannot be loaded here.
std::unique_ptr<MediaPlayer> createMpvPlayer(bool audio = true);
MediaPlayerFactory mpvPlayerFactory(bool audio = true);
// The program's players: with sound, at the application's shared media volume (loaded from the
// preferences first) and following it.
MediaPlayerFactory programPlayerFactory(MediaVolume &volume);

} // namespace bubbles
