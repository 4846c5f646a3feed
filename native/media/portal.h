#pragma once
// Screen capture on Wayland: the desktop's ScreenCast portal (org.freedesktop.portal.ScreenCast)
// asks the user what to share and hands over a PipeWire stream of it. Plain GIO, no GStreamer:
// the engine turns a granted screen into a pipewiresrc.
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

namespace media::gst {

// The portal's source kinds (its "types" bits).
inline constexpr std::uint32_t kPortalMonitor = 1;
inline constexpr std::uint32_t kPortalWindow = 2;

// Whether screens are taken through the portal: a Wayland session, where an X grab would see
// only the X windows, or a Wayland display without an X one.
bool portalCaptureWanted();

// A screen the portal granted: the PipeWire connection and node to read it from. The portal
// session, its bus connection and the descriptor live as long as this object does; going ends
// the share at the portal.
class PortalScreen
{
public:
    ~PortalScreen();
    PortalScreen(const PortalScreen &) = delete;
    PortalScreen &operator=(const PortalScreen &) = delete;

    int pipewireFd() const { return m_fd; }
    std::uint32_t node() const { return m_node; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    friend class PortalCall;
    PortalScreen() = default;
    void *m_connection = nullptr; // GDBusConnection
    QString m_session;
    int m_fd = -1;
    std::uint32_t m_node = 0;
    int m_width = 0;
    int m_height = 0;
};

struct PortalOutcome
{
    std::shared_ptr<PortalScreen> screen; // set on success
    QString error;                        // else a "Name: text" error as the media methods give
};

// The kinds the portal offers (kPortalMonitor | kPortalWindow), 0 where no portal answers.
// Blocks for one bus round trip: call off the UI thread.
std::uint32_t portalSourceTypes();

// Asks the portal for a monitor (or a window) and waits for the user's choice, at most `choice`.
// Blocks: call off the UI thread.
PortalOutcome openPortalScreen(bool window, bool cursor, std::chrono::milliseconds choice);

} // namespace media::gst
