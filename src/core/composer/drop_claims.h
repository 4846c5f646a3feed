#pragma once
// Who takes files dropped on the window: the view that claimed them last. A view claims when it
// appears, updates its claim while it lives and releases it when it goes; a release by a view
// whose claim was already replaced changes nothing, and a replaced claim never comes back.
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

struct DropClaim
{
    std::function<void(const QList<QUrl> &files)> onDrop;
    QString label; // shown under "Drop to upload"; may be empty
    bool enabled = true;
};

class DropClaimSlot
{
public:
    // The claim's token.
    int claim(DropClaim claim);
    // Only while `token` is still the active claim.
    void update(int token, DropClaim claim);
    void release(int token);
    const std::optional<DropClaim> &active() const { return m_active; }
    int activeToken() const { return m_token; }

private:
    std::optional<DropClaim> m_active;
    int m_token = 0;
    int m_next = 0;
};
