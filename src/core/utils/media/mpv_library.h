#pragma once
// The media player library (libmpv.so.2), loaded at run time on first use and kept for the
// process: one table of the entry points the program calls, shared by the video player, the
// video frame grabber and the notification sound sink. The program links no player library, so
// it starts where the library is missing; every user asks ok() first and says why when it is not.
#include <QString>

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

namespace media {

struct MpvLibrary
{
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_set_property_string) setPropertyString = nullptr;
    decltype(&::mpv_get_property) getProperty = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_command_node) commandNode = nullptr;
    decltype(&::mpv_free_node_contents) freeNodeContents = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_error_string) errorString = nullptr;
    decltype(&::mpv_render_context_create) renderCreate = nullptr;
    decltype(&::mpv_render_context_free) renderFree = nullptr;
    decltype(&::mpv_render_context_render) render = nullptr;
    decltype(&::mpv_render_context_update) renderUpdate = nullptr;
    decltype(&::mpv_render_context_set_update_callback) setUpdateCallback = nullptr;
    decltype(&::mpv_stream_cb_add_ro) streamCbAddRo = nullptr;
    // Why the library cannot be used (not found, or an entry point missing); empty when it can.
    QString loadError;

    bool ok() const { return loadError.isEmpty(); }
};

// The loaded library; the first call loads it (thread-safe), later calls answer the same table.
const MpvLibrary &mpvLibrary();

} // namespace media
