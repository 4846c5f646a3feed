#pragma once
// The working copy of one role in its editor and how it reaches the server. The name saves 1500 ms
// after the last keystroke (an Autosave on the context's TimerSource), a colour, a hat or a
// permission at once; every save sends the whole copy (name trimmed, colour, bits, hat or "").
// One save runs at a time: what is asked meanwhile waits as one next save. A refused save turns
// back only the permission bits it carried that were not touched again since; it keeps the rest.
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/models/role.h"

class Autosave;
class RoleService;
class TimerSource;

namespace server_settings {

class RoleEditorState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNameDelay{1500};

    RoleEditorState(RoleService &roles, CommunityTarget target, const Role &role, TimerSource &timers,
                    QObject *parent = nullptr);
    ~RoleEditorState() override;

    const Role &role() const { return m_role; }
    const QString &name() const { return m_name; }
    const QString &color() const { return m_color; }
    qint64 permissions() const { return m_permissions; }
    const std::optional<QString> &hatId() const { return m_hatId; }
    bool isSaving() const { return m_running; }
    bool isPending() const;

    void setName(const QString &name);
    void setColor(const QString &color);
    void setHat(const std::optional<QString> &hatId);
    void setPermission(qint64 bit, bool on);
    // A pending name save runs at once (the editor closing).
    void flush();

Q_SIGNALS:
    // A save the server took; `listChanged`: it carried a name, colour or hat (the roles and
    // members are then loaded again), not only bits.
    void saved(const Role &role, bool listChanged);
    void saveFailed();
    // The copy changed (a turned-back bit).
    void changed();
    // The last save ended and nothing waits: the editor may go.
    void idle();

private:
    struct Ask
    {
        bool listChanged = false;
        QHash<qint64, bool> bitsBefore; // each toggled bit, as it was before its toggle
        bool any = false;
    };
    void ask(bool listChanged, std::optional<qint64> bit = std::nullopt, bool before = false);
    void startNext();
    QCoro::Task<> run(Ask ask);

    RoleService &m_roles;
    CommunityTarget m_target;
    Role m_role;
    QString m_name;
    QString m_color;
    qint64 m_permissions = 0;
    std::optional<QString> m_hatId;
    std::unique_ptr<Autosave> m_autosave;
    Ask m_next;
    bool m_running = false;
};

} // namespace server_settings
