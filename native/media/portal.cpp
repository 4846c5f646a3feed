// GIO first: Qt's "signals" keyword would break its headers.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "portal.h"

#include <string>

namespace media::gst {

namespace {

// Talks to the desktop's ScreenCast portal over a private session bus connection and turns a
// granted share into a PortalScreen. Each portal method replies at once with a request handle and
// sends the real result later as a signal, so PortalCall subscribes, calls, and runs a private
// main loop until the signal or a timeout comes. The steps must run in order: create a session,
// select sources, start, then fetch the PipeWire descriptor, since the later three name the
// session made by the first. The connection passes from openPortalScreen to the PortalScreen,
// whose destructor ends the session and closes it.
constexpr const char *kPortal = "org.freedesktop.portal.Desktop";
constexpr const char *kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char *kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr int kCallTimeoutMs = 10000;

// Takes ownership of the error and frees it, so callers must not touch it afterwards. A null error
// is accepted and gives the fallback text.
QString fromError(GError *error)
{
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("no answer");
    g_clear_error(&error);
    return text;
}

GDBusConnection *openSessionBus(QString &error)
{
    // A connection of its own rather than the process's shared one: the portal ties the session
    // to the connection, and the share ends when this one closes.
    GError *failure = nullptr;
    // Looked up by address because the usual shortcut for getting a bus hands back the shared
    // connection.
    gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (!address) {
        error = fromError(failure);
        return nullptr;
    }
    // The message bus flag makes GIO register with the bus, which gives the connection the unique
    // name that PortalCall builds its request paths from.
    GDBusConnection *connection = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    g_free(address);
    if (!connection)
        error = fromError(failure);
    return connection;
}

// Reads one property of the ScreenCast interface, waiting up to two seconds. A failed call and a
// value that is not a uint32 both come back as 0, which callers treat as no bits set.
std::uint32_t readUintProperty(GDBusConnection *connection, const char *name)
{
    GVariant *reply = g_dbus_connection_call_sync(connection, kPortal, kPortalPath, "org.freedesktop.DBus.Properties",
                                                  "Get", g_variant_new("(ss)", kScreenCast, name),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply)
        return 0;
    GVariant *value = nullptr;
    // Unpacking "v" yields a new reference to the inner value, so both it and the reply are
    // released below.
    g_variant_get(reply, "(v)", &value);
    const std::uint32_t out = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : 0;
    g_variant_unref(value);
    g_variant_unref(reply);
    return out;
}

} // namespace

bool portalCaptureWanted()
{
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland")
        return true;
    // With XDG_SESSION_TYPE=x11 and both displays set, this gives false; with the type unset and
    // just WAYLAND_DISPLAY set, it gives true.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY");
}

// One portal conversation on the calling thread: its own main context receives the answers.
class PortalCall
{
public:
    // Must be destroyed on the thread that created it, because the context pushed here is popped
    // from that thread's stack in the destructor. GIO delivers signals to the context that is the
    // thread's default at subscription time, so the push has to come before any request.
    explicit PortalCall(GDBusConnection *connection) : m_connection(connection)
    {
        m_context = g_main_context_new();
        g_main_context_push_thread_default(m_context);
        // The portal puts the caller's unique name into the request path without the colon and
        // with dots replaced: ":1.42" becomes "1_42".
        std::string sender = g_dbus_connection_get_unique_name(connection);
        if (!sender.empty() && sender.front() == ':')
            sender.erase(0, 1);
        for (char &c : sender)
            if (c == '.')
                c = '_';
        m_sender = sender;
    }
    ~PortalCall()
    {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    PortalCall(const PortalCall &) = delete;
    PortalCall &operator=(const PortalCall &) = delete;

    // `error` tells of a failed call or a timeout, `code` of the portal's own verdict. A refusal
    // therefore arrives with an empty `error` and a nonzero code, and callers have to test both.
    struct Answer
    {
        std::uint32_t code = 2; // 0 granted, 1 the user cancelled, 2 anything else
        GVariant *results = nullptr; // a{sv}, owned by the caller
        QString error;
    };

    // Calls a method that answers through a Request object. `options` is the call's option
    // dictionary, to which the handle token is added; `head` the arguments before it.
    Answer request(const char *method, GVariant *head, GVariantBuilder *options, std::chrono::milliseconds wait)
    {
        Answer answer;
        const std::string token = "vebrin" + std::to_string(++m_tokens);
        // The path is worked out beforehand from sender and token, so it can be subscribed to
        // before the portal creates the object. For sender "1_42" it is
        // /org/freedesktop/portal/desktop/request/1_42/ followed by the token. The counter keeps
        // the paths of successive requests apart.
        const std::string path = std::string(kPortalPath) + "/request/" + m_sender + "/" + token;
        g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        struct Wait
        {
            GMainLoop *loop;
            Answer *answer;
            bool answered = false;
        } state{g_main_loop_new(m_context, FALSE), &answer};
        // Subscribed before the call: the answer may come before the call's own reply.
        const guint subscription = g_dbus_connection_signal_subscribe(
            m_connection, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GVariant *parameters,
               gpointer data) {
                auto *w = static_cast<Wait *>(data);
                // The first well-formed response wins; a later one would otherwise overwrite
                // `results` and lose the reference held there.
                if (w->answered || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
                    return;
                w->answered = true;
                // The "@" form hands out a new reference to the dictionary, which is how `results`
                // outlives the signal's parameters.
                g_variant_get(parameters, "(u@a{sv})", &w->answer->code, &w->answer->results);
                g_main_loop_quit(w->loop);
            },
            &state, nullptr);
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE_TUPLE);
        // The arguments are rebuilt as one flat tuple: head "(os)" plus the options gives
        // "(osa{sv})". With a null head the options stand alone, as for CreateSession.
        if (head) {
            GVariantIter iter;
            g_variant_iter_init(&iter, head);
            while (GVariant *child = g_variant_iter_next_value(&iter)) {
                g_variant_builder_add_value(&args, child);
                g_variant_unref(child);
            }
            // The head arrives as a floating reference; sinking and then dropping it frees the
            // tuple, while the builder keeps its own references to the children.
            g_variant_unref(g_variant_ref_sink(head));
        }
        // Ending the builder consumes its contents, so the caller must initialise `options` again
        // before the next request.
        g_variant_builder_add_value(&args, g_variant_builder_end(options));
        GError *failure = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(m_connection, kPortal, kPortalPath, kScreenCast, method,
                                                      g_variant_builder_end(&args), G_VARIANT_TYPE("(o)"),
                                                      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &failure);
        if (!reply) {
            answer.error = fromError(failure);
        } else {
            // The returned handle is not needed, since the path was already predicted from the
            // token.
            g_variant_unref(reply);
            if (!state.answered) {
                // Attached by hand to this object's context: g_timeout_add would use the global
                // default context, which this loop does not run. The wait starts after the
                // method's reply, so a 60000 ms choice can take up to 70 seconds together with the
                // 10 second call limit.
                GSource *timeout = g_timeout_source_new(guint(wait.count()));
                g_source_set_callback(
                    timeout, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop *>(loop)); return G_SOURCE_REMOVE; },
                    state.loop, nullptr);
                g_source_attach(timeout, m_context);
                g_main_loop_run(state.loop);
                g_source_destroy(timeout);
                g_source_unref(timeout);
            }
            if (!state.answered)
                answer.error = QStringLiteral("the screen portal did not answer");
        }
        g_dbus_connection_signal_unsubscribe(m_connection, subscription);
        // What the unsubscription left queued on this context is dropped with it.
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_loop_unref(state.loop);
        return answer;
    }

    // Runs the whole conversation and returns either a filled screen or an error text. `choice`
    // limits the Start step, where the user decides; the other steps use the fixed call timeout.
    PortalOutcome open(bool window, bool cursor, std::chrono::milliseconds choice)
    {
        // Created with plain new because the constructor is private and open to this class as a
        // friend, which std::make_shared is not.
        auto screen = std::shared_ptr<PortalScreen>(new PortalScreen);
        // The screen holds a reference from the start, so any early return below destroys it and
        // thereby closes the session, if one was made, and the connection.
        screen->m_connection = g_object_ref(m_connection);
        PortalOutcome out;
        auto fail = [&out](const QString &name, const QString &text) {
            out.error = name + QStringLiteral(": ") + text;
            return out;
        };
        // 1. A session.
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string("vebrin"));
        Answer created = request("CreateSession", nullptr, &options, std::chrono::milliseconds(kCallTimeoutMs));
        if (!created.error.isEmpty() || created.code != 0 || !created.results)
            return fail(QStringLiteral("NotReadableError"), created.error.isEmpty() ? QStringLiteral("the screen portal refused a session") : created.error);
        // A text by the interface's description; some portals send an object path.
        GVariant *handle = g_variant_lookup_value(created.results, "session_handle", nullptr);
        const gchar *session = handle && (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                                          g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH))
                                   ? g_variant_get_string(handle, nullptr)
                                   : nullptr;
        // The path is later packed as a D-Bus "o" value, which requires valid syntax, so anything
        // else counts as no session. `session` points into `handle`, hence the copy before the
        // release.
        if (session && g_variant_is_object_path(session))
            screen->m_session = QString::fromUtf8(session);
        if (handle)
            g_variant_unref(handle);
        g_variant_unref(created.results);
        if (screen->m_session.isEmpty())
            return fail(QStringLiteral("NotReadableError"), QStringLiteral("the screen portal gave no session"));
        const QByteArray sessionPath = screen->m_session.toUtf8();

        // 2. What may be chosen.
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(window ? kPortalWindow : kPortalMonitor));
        g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
        const std::uint32_t cursorModes = readUintProperty(m_connection, "AvailableCursorModes");
        const std::uint32_t wantedCursor = cursor ? 2 : 1; // embedded in the picture, or hidden
        // Asked for just when the portal lists the mode: with 3 available and the cursor wanted, 3
        // & 2 is nonzero and mode 2 is sent. If the property could not be read, the option is left
        // out and the portal's default applies.
        if (cursorModes & wantedCursor)
            g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(wantedCursor));
        Answer selected = request("SelectSources", g_variant_new("(o)", sessionPath.constData()), &options,
                                  std::chrono::milliseconds(kCallTimeoutMs));
        if (selected.results)
            g_variant_unref(selected.results);
        if (!selected.error.isEmpty() || selected.code != 0)
            return fail(QStringLiteral("NotReadableError"), selected.error.isEmpty() ? QStringLiteral("the screen portal refused the source kind") : selected.error);

        // 3. The user's choice.
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        Answer started = request("Start", g_variant_new("(os)", sessionPath.constData(), ""), &options, choice);
        if (!started.error.isEmpty())
            return fail(QStringLiteral("NotReadableError"), started.error);
        // A cancelled dialog gets its own error name, so callers can tell the user's refusal from
        // a technical failure.
        if (started.code == 1) {
            if (started.results)
                g_variant_unref(started.results);
            return fail(QStringLiteral("NotAllowedError"), QStringLiteral("the screen was not shared"));
        }
        // The lookup returns its own reference, or null when the key is missing or of another
        // type, so the results can be released before `streams` is used.
        GVariant *streams = started.results ? g_variant_lookup_value(started.results, "streams", G_VARIANT_TYPE("a(ua{sv})")) : nullptr;
        if (started.results)
            g_variant_unref(started.results);
        if (started.code != 0 || !streams || g_variant_n_children(streams) == 0) {
            if (streams)
                g_variant_unref(streams);
            return fail(QStringLiteral("NotReadableError"), QStringLiteral("the screen portal gave no stream"));
        }
        GVariant *props = nullptr;
        // One stream is read, matching the "multiple" option being false above.
        g_variant_get_child(streams, 0, "(u@a{sv})", &screen->m_node, &props);
        // The size is optional; without it, width and height keep their initial 0.
        g_variant_lookup(props, "size", "(ii)", &screen->m_width, &screen->m_height);
        g_variant_unref(props);
        g_variant_unref(streams);

        // 4. The PipeWire connection the stream is read through.
        GUnixFDList *fds = nullptr;
        GError *failure = nullptr;
        // The null in place of a builder packs an empty options dictionary. The "h" in the reply
        // is an index into the descriptor list that travels beside the message, not a descriptor
        // itself.
        GVariant *remote = g_dbus_connection_call_with_unix_fd_list_sync(
            m_connection, kPortal, kPortalPath, kScreenCast, "OpenPipeWireRemote",
            g_variant_new("(oa{sv})", sessionPath.constData(), nullptr), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
            kCallTimeoutMs, nullptr, &fds, nullptr, &failure);
        if (!remote)
            return fail(QStringLiteral("NotReadableError"), fromError(failure));
        gint32 index = -1;
        g_variant_get(remote, "(h)", &index);
        g_variant_unref(remote);
        // The list hands out a duplicate, so the descriptor stays open after the list is released
        // and belongs to the screen from here on.
        screen->m_fd = fds ? g_unix_fd_list_get(fds, index, &failure) : -1;
        if (fds)
            g_object_unref(fds);
        if (screen->m_fd < 0)
            return fail(QStringLiteral("NotReadableError"), fromError(failure));
        out.screen = std::move(screen);
        return out;
    }

private:
    // Borrowed: the caller keeps the connection alive for as long as this object exists.
    GDBusConnection *m_connection;
    GMainContext *m_context = nullptr;
    std::string m_sender;
    int m_tokens = 0;
};

// Closes the session while the connection can still carry the call, then the connection, then the
// descriptor. Can block for up to two seconds on the portal's reply, and a failed Close is
// ignored. Each part is tested first, since a screen given up halfway through open() lacks some of
// them.
PortalScreen::~PortalScreen()
{
    auto *connection = static_cast<GDBusConnection *>(m_connection);
    if (connection && !m_session.isEmpty()) {
        const QByteArray path = m_session.toUtf8();
        GVariant *reply = g_dbus_connection_call_sync(connection, kPortal, path.constData(), "org.freedesktop.portal.Session",
                                                      "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
    }
    if (connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

std::uint32_t portalSourceTypes()
{
    QString error;
    GDBusConnection *connection = openSessionBus(error);
    if (!connection)
        return 0;
    const std::uint32_t types = readUintProperty(connection, "AvailableSourceTypes");
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    // Drops kinds this code does not handle: a portal reporting 7 yields 7 & 3 = 3.
    return types & (kPortalMonitor | kPortalWindow);
}

PortalOutcome openPortalScreen(bool window, bool cursor, std::chrono::milliseconds choice)
{
    QString error;
    GDBusConnection *connection = openSessionBus(error);
    if (!connection)
        return PortalOutcome{nullptr, QStringLiteral("NotSupportedError: no session bus: ") + error};
    PortalOutcome out;
    {
        PortalCall call(connection);
        out = call.open(window, cursor, choice);
    }
    // On success the connection must stay open, because closing it would end the share. On failure
    // the discarded screen has already closed it, and a second close merely returns an error that
    // is ignored here.
    if (!out.screen)
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection); // the screen holds its own reference
    return out;
}

} // namespace media::gst
