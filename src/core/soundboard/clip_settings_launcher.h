#pragma once
// Opens the settings on the voice tab, where the clip consent switch lives, for views that must
// not depend on the home screen. The home screen puts its opener in the slot while it lives; one
// per session.
#include <functional>

namespace soundboard {

class ClipSettingsLauncher
{
public:
    using Opener = std::function<void()>;

    // Puts `opener` in the slot (replacing any) and returns its ticket.
    int registerOpener(Opener opener)
    {
        m_opener = std::move(opener);
        return ++m_ticket;
    }
    // Empties the slot when it still holds the opener of `ticket`.
    void unregister(int ticket)
    {
        if (ticket == m_ticket)
            m_opener = {};
    }
    // Runs the opener; nothing while the slot is empty.
    void open() const
    {
        if (m_opener)
            m_opener();
    }
    bool hasOpener() const { return bool(m_opener); }

private:
    Opener m_opener;
    int m_ticket = 0;
};

} // namespace soundboard
