/*
 * Setters change the working copy first, then record the request in m_next through ask().
 * startNext() hands that record to run() unless a save is under way, and run() calls startNext()
 * again when it ends, so requests made meanwhile merge into one.
 */
#include "core/server_settings/role_editor_state.h"

#include "core/base/async.h"
#include "core/services/community/role_service.h"
#include "core/utils/text/autosave.h"

namespace server_settings {

// An empty hat id is stored as no hat, the same form setHat() keeps.
RoleEditorState::RoleEditorState(RoleService &roles, CommunityTarget target, const Role &role,
                                 TimerSource &timers, QObject *parent)
    : QObject(parent), m_roles(roles), m_target(std::move(target)), m_role(role), m_name(role.name()),
      m_color(role.color()), m_permissions(role.permissions()),
      m_hatId(role.hatId() && !role.hatId()->isEmpty() ? role.hatId() : std::nullopt),
      m_autosave(std::make_unique<Autosave>(timers, kNameDelay))
{}

RoleEditorState::~RoleEditorState() = default;

// Covers a name waiting for its timer and a queued request, but not the save now running;
// isSaving() tells that.
bool RoleEditorState::isPending() const
{
    return m_autosave->isArmed() || m_next.any;
}

void RoleEditorState::setName(const QString &name)
{
    m_name = name;
    m_autosave->schedule([this] { ask(true); });
}

void RoleEditorState::setColor(const QString &color)
{
    m_color = color;
    ask(true);
}

void RoleEditorState::setHat(const std::optional<QString> &hatId)
{
    m_hatId = hatId && !hatId->isEmpty() ? hatId : std::nullopt;
    ask(true);
}

void RoleEditorState::setPermission(qint64 bit, bool on)
{
    const bool before = (m_permissions & bit) != 0;
    if (before == on)
        return;
    m_permissions = on ? (m_permissions | bit) : (m_permissions & ~bit);
    ask(false, bit, before);
}

void RoleEditorState::flush()
{
    m_autosave->flush();
}

void RoleEditorState::ask(bool listChanged, std::optional<qint64> bit, bool before)
{
    m_next.any = true;
    m_next.listChanged = m_next.listChanged || listChanged;
    // The first value wins: a bit that was off and is toggled on, then off, while waiting keeps
    // "off" as its earlier state.
    if (bit && !m_next.bitsBefore.contains(*bit))
        m_next.bitsBefore.insert(*bit, before);
    startNext();
}

void RoleEditorState::startNext()
{
    if (m_running || !m_next.any)
        return;
    Ask next = std::exchange(m_next, Ask{});
    // Set before run() is called, because a QCoro task starts executing at once and may reach its
    // end inside this call.
    m_running = true;
    async::detach(this, run(std::move(next)), "saving a role");
}

QCoro::Task<> RoleEditorState::run(Ask ask)
{
    async::OwnerGuard guard(this);
    // Sends the copy as it stands now, not as it was when asked; the record only says what kind of
    // change it was.
    auto saving = m_roles.updateRole(m_target, m_role.id(), m_color, m_name.trimmed(), m_permissions,
                                               m_hatId.value_or(QString()));
    const std::optional<Role> updated = co_await std::move(saving);
    // The editor may be destroyed during the await, so no member is touched before this check.
    if (!guard)
        co_return;
    m_running = false;
    if (updated) {
        Q_EMIT saved(*updated, ask.listChanged);
    } else {
        bool turnedBack = false;
        for (auto it = ask.bitsBefore.cbegin(); it != ask.bitsBefore.cend(); ++it) {
            if (m_next.bitsBefore.contains(it.key()))
                continue; // toggled again since: the next save carries it
            // With permissions 6 and a refused bit 4 that was off before, 6 & ~4 gives 2.
            m_permissions = it.value() ? (m_permissions | it.key()) : (m_permissions & ~it.key());
            turnedBack = true;
        }
        if (turnedBack)
            Q_EMIT changed();
        Q_EMIT saveFailed();
    }
    // Sets m_running again if a request was waiting, which holds idle() back until the last save
    // ends.
    startNext();
    if (!m_running)
        Q_EMIT idle();
}

} // namespace server_settings
