#pragma once
// The pet's egg-game hook: the pet flows ask the main window to start the egg game in a server's
// voice room. Without a main window the hook does nothing. The home state puts its handler in
// when it starts and takes it out when it stops (only while the slot still holds it).
// Process-wide, UI thread only.
#include <QString>

#include <functional>
#include <memory>

class PetActions
{
public:
    using Hook = std::shared_ptr<const std::function<void(QString serverId)>>;

    static void setPlayKessoTrail(Hook hook);
    // Empties the slot only when it still holds `hook`.
    static void unregister(const Hook &hook);
    // Back to doing nothing.
    static void resetPlayKessoTrail();
    static bool hasHandler();
    static void playKessoTrail(const QString &serverId);
};
