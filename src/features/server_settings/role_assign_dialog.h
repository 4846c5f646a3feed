#pragma once
// Giving roles to one member of a server and taking them away, one role at a time: each box sends
// its one request at once and stays disabled while it runs; the box shows what the server holds
// (a refusal turns it back and says "action_failed"). The default role is always held. The roles
// come from the server's scope, highest first; a member list reload follows each change.
#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QVBoxLayout;
class SessionContext;

namespace server_settings {

class ServerScope;

class RoleAssignDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420; // px
    RoleAssignDialog(SessionContext &session, ServerScope &scope, QString userId, QSet<QString> heldRoleIds,
                     QWidget *parent);

    QCheckBox *boxOf(const QString &roleId) const { return m_boxes.value(roleId); }
    const QSet<QString> &assigned() const { return m_assigned; }
    bool isSending(const QString &roleId) const { return m_sending.contains(roleId); }

Q_SIGNALS:
    // A request ended; `ok`: the server took it.
    void changeEnded(const QString &roleId, bool ok);

private:
    void rebuild();
    QCoro::Task<> toggle(QString roleId, bool checked);

    SessionContext &m_session;
    ServerScope &m_scope;
    QString m_userId;
    QSet<QString> m_assigned;
    QSet<QString> m_sending;
    QHash<QString, QCheckBox *> m_boxes;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace server_settings
