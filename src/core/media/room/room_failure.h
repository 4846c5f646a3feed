#pragma once
// What ended a media room (media::room::Room::failure()), apart from the server's verdicts.

namespace media::room {

enum class RoomFailure {
    none,
    unreachable, // the socket could not be opened (again)
    unanswered,  // the server stopped answering
    refused,     // the server refused the session, a handle or the join
    ended,       // the server ended our session or a handle of ours
    media,       // a connection failed or stayed disconnected
    flooded,     // the server flooded us with publishers to subscribe to
};

} // namespace media::room
