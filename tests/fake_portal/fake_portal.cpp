// GIO first: Qt's "signals" keyword would break its headers (this file includes no Qt).
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "fake_portal.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace mediatest {

namespace {

constexpr const char *kName = "org.freedesktop.portal.Desktop";
constexpr const char *kPath = "/org/freedesktop/portal/desktop";

constexpr const char *kScreenCastXml = R"(<node>
  <interface name="org.freedesktop.portal.ScreenCast">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SelectSources"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="OpenPipeWireRemote"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="h" direction="out"/></method>
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

constexpr const char *kSessionXml = R"(<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>)";

// Turns a bus name into one object path element, since dots and the leading colon are not allowed
// there: ":1.42" becomes "1_42". A null sender gives an empty string.
std::string escapedSender(const char *sender)
{
    std::string out = sender && sender[0] == ':' ? sender + 1 : (sender ? sender : "");
    for (char &c : out)
        if (c == '.')
            c = '_';
    return out;
}

// Reads the handle token a client put in its options, falling back to "t" when the key is missing
// or not a string. The "&s" format borrows the text from the variant, so it is copied into the
// returned string before the caller drops the options.
std::string token(GVariant *options, const char *key)
{
    const gchar *value = nullptr;
    if (options && g_variant_lookup(options, key, "&s", &value) && value)
        return value;
    return "t";
}

} // namespace

// State shared by the test's thread and the portal's thread. GIO objects are created in run() on
// the portal's thread, where the D-Bus callbacks also run.
struct FakePortal::Impl
{
    FakePortal *owner = nullptr;
    // Written in the constructor before the thread exists and only read afterwards, so it needs no
    // lock.
    Grant grant;
    std::thread thread;
    GMainContext *context = nullptr;
    GMainLoop *loop = nullptr;
    GDBusConnection *connection = nullptr;
    GDBusNodeInfo *screenCast = nullptr;
    GDBusNodeInfo *session = nullptr;

    // Guards started and error. run() sets context and loop before it takes this lock, so they are
    // visible to whoever start() has returned to.
    std::mutex mutex;
    std::condition_variable ready;
    bool started = false;
    std::string error;

    // Answers in the portal's two steps: the method returns a request path, then a Response signal
    // on that path carries the outcome. For sender ":1.42" and token "abc" the path ends in
    // /request/1_42/abc, which a client can work out and subscribe to before it calls. The call
    // consumes the floating results.
    void respond(GDBusMethodInvocation *invocation, GVariant *options, std::uint32_t code, GVariant *results)
    {
        const char *sender = g_dbus_method_invocation_get_sender(invocation);
        const std::string path = std::string(kPath) + "/request/" + escapedSender(sender) + "/" + token(options, "handle_token");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
        g_dbus_connection_emit_signal(connection, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(u@a{sv})", code, results), nullptr);
    }

    static void onSessionCall(GDBusConnection *, const gchar *, const gchar *path, const gchar *, const gchar *,
                              GVariant *, GDBusMethodInvocation *invocation, gpointer data)
    {
        auto *self = static_cast<Impl *>(data);
        ++self->owner->sessionsClosed;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        (void)path;
    }

    static void onCall(GDBusConnection *, const gchar *sender, const gchar *, const gchar *, const gchar *method,
                       GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data)
    {
        auto *self = static_cast<Impl *>(data);
        // Begun before the method is known, so each branch must either end it or clear it, or its
        // memory leaks.
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (g_strcmp0(method, "CreateSession") == 0) {
            GVariant *options = g_variant_get_child_value(parameters, 0);
            const std::string sessionPath =
                std::string(kPath) + "/session/" + escapedSender(sender) + "/" + token(options, "session_handle_token");
            static const GDBusInterfaceVTable vtable = {onSessionCall, nullptr, nullptr, {}};
            // Registered before the response goes out, so the session object already exists when
            // the client learns its path.
            g_dbus_connection_register_object(self->connection, sessionPath.c_str(), self->session->interfaces[0], &vtable,
                                              self, nullptr, nullptr);
            ++self->owner->sessionsOpened;
            g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(sessionPath.c_str()));
            self->respond(invocation, options, 0, g_variant_builder_end(&results));
            g_variant_unref(options);
        } else if (g_strcmp0(method, "SelectSources") == 0) {
            GVariant *options = g_variant_get_child_value(parameters, 1);
            guint32 value = 0;
            // A failed lookup leaves the record as it was, so an option the client omits keeps the
            // value of an earlier call.
            if (g_variant_lookup(options, "types", "u", &value))
                self->owner->lastTypes = value;
            if (g_variant_lookup(options, "cursor_mode", "u", &value))
                self->owner->lastCursorMode = value;
            self->respond(invocation, options, 0, g_variant_builder_end(&results));
            g_variant_unref(options);
        } else if (g_strcmp0(method, "Start") == 0) {
            GVariant *options = g_variant_get_child_value(parameters, 2);
            // Reads and resets the flag in one step: one Start is refused with code 1 and the
            // following one is granted again.
            if (self->owner->cancelChoice.exchange(false)) {
                self->respond(invocation, options, 1, g_variant_builder_end(&results));
            } else {
                GVariantBuilder props;
                g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&props, "{sv}", "size", g_variant_new("(ii)", self->grant.width, self->grant.height));
                g_variant_builder_add(&props, "{sv}", "source_type", g_variant_new_uint32(self->owner->lastTypes.load()));
                GVariantBuilder streams;
                g_variant_builder_init(&streams, G_VARIANT_TYPE("a(ua{sv})"));
                // One stream is the node id paired with its properties, so node 42 at 1280 by 720
                // gives [(42, {size: (1280, 720), ...})]. The "@" inserts the finished dictionary
                // instead of collecting its parts.
                g_variant_builder_add(&streams, "(u@a{sv})", self->grant.node, g_variant_builder_end(&props));
                g_variant_builder_add(&results, "{sv}", "streams", g_variant_builder_end(&streams));
                self->respond(invocation, options, 0, g_variant_builder_end(&results));
            }
            g_variant_unref(options);
        } else if (g_strcmp0(method, "OpenPipeWireRemote") == 0) {
            // This method replies directly with a descriptor and sends no Response signal, so the
            // results go unused.
            g_variant_builder_clear(&results);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The address was zeroed and the last byte is left out of the copy, so the path stays
            // null-terminated.
            std::strncpy(address.sun_path, self->grant.pipewireSocket.c_str(), sizeof(address.sun_path) - 1);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
                if (fd >= 0)
                    ::close(fd);
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed",
                                                           "no PipeWire server");
                return;
            }
            GUnixFDList *list = g_unix_fd_list_new_from_array(&fd, 1); // takes the descriptor
            ++self->owner->remotesOpened;
            // The 0 is the descriptor's index in the list sent with the message, not a descriptor
            // number.
            g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), list);
            g_object_unref(list);
            return;
        } else {
            g_variant_builder_clear(&results);
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
            return;
        }
    }

    static GVariant *onProperty(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *name,
                                GError **, gpointer)
    {
        if (g_strcmp0(name, "AvailableSourceTypes") == 0)
            return g_variant_new_uint32(3); // monitors and windows
        if (g_strcmp0(name, "AvailableCursorModes") == 0)
            return g_variant_new_uint32(1 | 2); // hidden, embedded
        // Reached for "version", the one other property the XML declares.
        return g_variant_new_uint32(4);
    }

    void run()
    {
        context = g_main_context_new();
        // GDBus delivers calls on registered objects to the context that was the thread's default
        // at registration, so this must come before the registrations below.
        g_main_context_push_thread_default(context);
        loop = g_main_loop_new(context, FALSE);
        GError *failure = nullptr;
        gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
        // A private connection, not the process-wide one g_bus_get_sync shares, so it can be
        // closed at the end without touching other users of the bus.
        if (address)
            connection = g_dbus_connection_new_for_address_sync(
                address,
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &failure);
        g_free(address);
        std::string problem;
        if (connection) {
            screenCast = g_dbus_node_info_new_for_xml(kScreenCastXml, nullptr);
            session = g_dbus_node_info_new_for_xml(kSessionXml, nullptr);
            static const GDBusInterfaceVTable vtable = {onCall, onProperty, nullptr, {}};
            // The object is in place before the name is requested, so a client that sees the name
            // can call it at once.
            g_dbus_connection_register_object(connection, kPath, screenCast->interfaces[0], &vtable, this, nullptr, nullptr);
            // Flag 4 asks the bus not to queue: if another process owns the name, the reply says
            // so at once.
            GVariant *reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kName, 4u),
                                                          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
            guint32 outcome = 0;
            if (reply) {
                g_variant_get(reply, "(u)", &outcome);
                g_variant_unref(reply);
            }
            // 1 means this connection now owns the name. A failed call leaves outcome at 0, so
            // both cases land here, and only the failed call has a message of its own.
            if (outcome != 1)
                problem = failure ? failure->message : "the portal's name is taken";
        } else {
            problem = failure ? failure->message : "no session bus";
        }
        // Only now, because the message had to be copied into problem first.
        g_clear_error(&failure);
        {
            std::lock_guard lock(mutex);
            started = true;
            error = problem;
        }
        ready.notify_all();
        // After a failure the loop is skipped and the thread goes straight to its cleanup.
        if (problem.empty())
            g_main_loop_run(loop);
        // Closing the connection also gives the name back to the bus. The context and loop are
        // left to the destructor, which needs them to post the quit.
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (screenCast)
            g_dbus_node_info_unref(screenCast);
        if (session)
            g_dbus_node_info_unref(session);
        g_main_context_pop_thread_default(context);
    }
};

FakePortal::FakePortal(Grant grant) : m_impl(std::make_unique<Impl>())
{
    m_impl->owner = this;
    m_impl->grant = std::move(grant);
}

FakePortal::~FakePortal()
{
    if (m_impl->thread.joinable()) {
        if (m_impl->loop) {
            GMainLoop *loop = m_impl->loop;
            // The quit is queued on the portal's context, not called from here: a direct quit that
            // came before g_main_loop_run would be lost, and the join below would never return.
            g_main_context_invoke(m_impl->context, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop *>(l)); return G_SOURCE_REMOVE; }, loop);
        }
        // The callbacks use the Impl and its owner, so the thread must have ended before either
        // goes away.
        m_impl->thread.join();
    }
    if (m_impl->loop)
        g_main_loop_unref(m_impl->loop);
    if (m_impl->context)
        g_main_context_unref(m_impl->context);
}

// Blocks until run() reports success or failure. Call it once per object, even after a failure:
// assigning over a std::thread that has not been joined terminates the program.
bool FakePortal::start(std::string &error)
{
    m_impl->thread = std::thread([this] { m_impl->run(); });
    std::unique_lock lock(m_impl->mutex);
    // The predicate covers a notification sent before this wait began, as well as spurious
    // wake-ups.
    m_impl->ready.wait(lock, [this] { return m_impl->started; });
    error = m_impl->error;
    return error.empty();
}

} // namespace mediatest
