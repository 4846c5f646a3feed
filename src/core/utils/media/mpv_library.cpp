/*
 * Loads libmpv at run time and offers its functions as one table of pointers. The first call to
 * mpvLibrary loads the library and looks up each name; later calls return the same table. Problems
 * are not thrown but written as text to loadError, which callers should read before they use a
 * pointer.
 */
#include "core/utils/media/mpv_library.h"

#include <QLibrary>

#include <type_traits>

namespace media {

const MpvLibrary &mpvLibrary()
{
    // Built once, under C++'s guard for static locals, so a failed load is also final for the
    // process.
    static const MpvLibrary table = [] {
        MpvLibrary t;
        static QLibrary lib(QStringLiteral("mpv"), 2);
        if (!lib.load()) {
            t.loadError = QStringLiteral("libmpv.so.2 could not be loaded: ") + lib.errorString();
            return t;
        }
        // Names are collected rather than stopping at the first, so the text lists them all, as in
        // "libmpv.so.2 lacks mpv_command, mpv_wait_event".
        QStringList missing;
        const auto resolve = [&](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib.resolve(name));
            if (!fn)
                missing << QString::fromLatin1(name);
        };
        resolve(t.create, "mpv_create");
        resolve(t.initialize, "mpv_initialize");
        resolve(t.terminateDestroy, "mpv_terminate_destroy");
        resolve(t.setOptionString, "mpv_set_option_string");
        resolve(t.setPropertyString, "mpv_set_property_string");
        resolve(t.getProperty, "mpv_get_property");
        resolve(t.observeProperty, "mpv_observe_property");
        resolve(t.command, "mpv_command");
        resolve(t.commandNode, "mpv_command_node");
        resolve(t.freeNodeContents, "mpv_free_node_contents");
        resolve(t.waitEvent, "mpv_wait_event");
        resolve(t.setWakeupCallback, "mpv_set_wakeup_callback");
        resolve(t.errorString, "mpv_error_string");
        resolve(t.renderCreate, "mpv_render_context_create");
        resolve(t.renderFree, "mpv_render_context_free");
        resolve(t.render, "mpv_render_context_render");
        resolve(t.renderUpdate, "mpv_render_context_update");
        resolve(t.setUpdateCallback, "mpv_render_context_set_update_callback");
        resolve(t.streamCbAddRo, "mpv_stream_cb_add_ro");
        // The pointers that were found stay set even then.
        if (!missing.isEmpty())
            t.loadError = QStringLiteral("libmpv.so.2 lacks ") + missing.join(QStringLiteral(", "));
        return t;
    }();
    return table;
}

} // namespace media
