#pragma once
// The global key hook on X11: XInput2 raw key and button events of every master device, selected
// on the root window of a connection of its own, read on the UI thread through a socket notifier.
// Raw events reach us whichever window has the focus and whoever holds a grab.
#include <QByteArray>

#include <memory>

#include "kit/hotkeys/ptt_hook_native.h"

class QSocketNotifier;

namespace hotkeys {

class X11PttHook final : public WatchedKeysHook, public std::enable_shared_from_this<X11PttHook>
{
public:
    // Connects to `displayName` ($DISPLAY when empty); null when there is no X server or it lacks
    // XInput 2.
    static std::shared_ptr<X11PttHook> open(const QByteArray &displayName = {});
    ~X11PttHook() override;

    // Handles everything the X server has sent so far.
    void readEvents();

protected:
    void watchingChanged(bool watching) override;

private:
    struct Connection;
    explicit X11PttHook(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_x;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace hotkeys
