// The authority's listener sweep: every VideoRoom subscriber handle on the media server is read
// over the admin API, and those that are no listener of a granted, undeafened seat go.
#include <QPointer>

#include "media_authority.h"
#include "media_fields.h"

namespace localsvc {

// Works in three rounds of admin requests: sessions, then the handles of each session, then the
// details of each handle. Nothing is judged until the last reply is in, so the verdict uses the
// grants as they stand at that moment, not those at the call. Returns at once; the detaching
// happens later, in a reply.
void MediaAuthority::sweepListeners()
{
    if (!available())
        return;
    if (m_sweeping) {
        // However many calls arrive during a sweep, they become one further sweep, so a grant that
        // changes after its handles were read is still looked at.
        m_sweepAgain = true;
        return;
    }
    m_sweeping = true;
    struct Handle
    {
        quint64 session = 0, handle = 0, room = 0, feed = 0;
        bool publisher = false;
    };
    struct Sweep
    {
        // Replies still awaited, plus one for each list being walked. Every request is counted
        // before it is sent, and a list settles only after its children are counted, so zero is
        // reached once. One session with two handles goes 1, 2, 1, 3, 2, 1, 0.
        int pending = 0;
        QList<Handle> handles;
    };
    auto sweep = std::make_shared<Sweep>();
    // A reply may come after the authority is gone; the pointer then reads null and the sweep is
    // dropped.
    const QPointer<MediaAuthority> self(this);
    const auto settle = [self, sweep] {
        if (!self || --sweep->pending > 0)
            return;
        QSet<QString> seats; // "<session>|<room>" holding a granted, undeafened seat
        // Seats are gathered in a pass of their own because a subscriber may be recorded before
        // the publisher that entitles it.
        for (const Handle &h : std::as_const(sweep->handles)) {
            if (!h.publisher)
                continue;
            const Room *room = self->roomById(h.room);
            const Grant *grant = room ? self->grantOfFeed(room->name, h.feed) : nullptr;
            // The feed must be the seat itself: a share feed entitles its session to no listening.
            if (grant && grant->feed == h.feed && !grant->deafened)
                seats.insert(QStringLiteral("%1|%2").arg(h.session).arg(h.room));
        }
        // If session 7 holds a seat in room 42, its subscribers there stay, while its subscriber
        // in room 43 and session 8's in room 42 go.
        for (const Handle &h : std::as_const(sweep->handles)) {
            // Every room on the server is one of ours (only we hold the key that makes them): a
            // listener of a room that ended goes as well.
            if (h.publisher || h.room == 0 || seats.contains(QStringLiteral("%1|%2").arg(h.session).arg(h.room)))
                continue;
            ++self->m_listenersEnded;
            self->m_link->adminRequest(Json{{"janus", "detach_handle"},
                                            {"session_id", h.session},
                                            {"handle_id", h.handle},
                                            {"plugin", "janus.plugin.videoroom"}},
                                       {});
        }
        // Cleared before the repeat, which would otherwise only set the flag again and return.
        self->m_sweeping = false;
        if (std::exchange(self->m_sweepAgain, false))
            self->sweepListeners();
    };
    sweep->pending = 1;
    m_link->adminRequest(Json{{"janus", "list_sessions"}}, [self, sweep, settle](const Json &listed) {
        if (!self || !self->m_link)
            return;
        // An answer without the list yields null, which iterates as empty, so the count still
        // settles.
        for (const Json &session : fieldOf(listed, "sessions")) {
            if (!session.is_number_unsigned())
                continue;
            const quint64 sessionId = session.get<quint64>();
            ++sweep->pending;
            self->m_link->adminRequest(
                Json{{"janus", "list_handles"}, {"session_id", sessionId}},
                [self, sweep, settle, sessionId](const Json &handles) {
                    if (!self || !self->m_link)
                        return;
                    for (const Json &handle : fieldOf(handles, "handles")) {
                        if (!handle.is_number_unsigned())
                            continue;
                        ++sweep->pending;
                        self->m_link->adminRequest(
                            Json{{"janus", "handle_info"}, {"session_id", sessionId}, {"handle_id", handle}},
                            [sweep, settle, sessionId, handleId = handle.get<quint64>()](const Json &info) {
                                const Json &plugin = fieldOf(fieldOf(info, "info"), "plugin_specific");
                                const std::string type = fieldText(plugin, "type");
                                if (type == "publisher" || type == "subscriber")
                                    sweep->handles.append(Handle{sessionId, handleId, janusId(plugin, "room"),
                                                                 janusId(plugin, "id"), type == "publisher"});
                                settle();
                            });
                    }
                    settle();
                });
        }
        settle();
    });
}

} // namespace localsvc
