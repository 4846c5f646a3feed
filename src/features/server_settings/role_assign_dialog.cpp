/*
 * Shows one row per role of the server, with a checkbox telling whether one member holds it, and
 * sends a request for each click. The roles come from the scope's RolesState, whose changed signal
 * makes rebuild throw away and recreate the rows. What the member holds lives in m_assigned and
 * the requests still running in m_sending, so both outlast a rebuild. A click goes to toggle,
 * which locks the box, waits for the server, updates m_assigned on success and then sets the box
 * from it.
 */
#include "features/server_settings/role_assign_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/roles_rules.h"
#include "core/server_settings/roles_state.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/role_service.h"
#include "core/theme/app_colors.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kAssignDot = 16; // px

// A role's colour: "#rrggbb" (or "#aarrggbb"); anything else the secondary text colour.
QColor assignRoleColor(const QString &text)
{
    // QColor also parses names such as "red", so the leading "#" is tested separately: "red" gives
    // the secondary text colour, " #ff0000 " gives red.
    const QColor c(text.trimmed());
    return text.trimmed().startsWith(QLatin1Char('#')) && c.isValid() ? c : AppColors::textSecondary();
}
} // namespace

// heldRoleIds is only the starting point: afterwards m_assigned changes only when toggle gets a
// success.
RoleAssignDialog::RoleAssignDialog(SessionContext &session, ServerScope &scope, QString userId,
                                   QSet<QString> heldRoleIds, QWidget *parent)
    : QDialog(parent), m_session(session), m_scope(scope), m_userId(std::move(userId)),
      m_assigned(std::move(heldRoleIds))
{
    setObjectName(QStringLiteral("role_assign_dialog"));
    setWindowTitle(i18n::tr("manage_roles"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(i18n::tr("manage_roles"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(m_list);
    scroll->setMinimumHeight(280);
    column->addWidget(scroll, 1);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(i18n::tr("close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    setButtonVariant(close, ButtonVariant::text);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(buttons);
    // The signal covers later changes of the role list; the direct call below fills the dialog
    // with whatever the state holds now.
    connect(&m_scope.rolesState(), &RolesState::changed, this, &RoleAssignDialog::rebuild);
    rebuild();
}

void RoleAssignDialog::rebuild()
{
    // The closing stretch is an item without a widget; deleting its null pointer does nothing.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The boxes were just deleted, so their pointers must go before boxOf or toggle can look them
    // up.
    m_boxes.clear();
    const RolesState &state = m_scope.rolesState();
    if (!state.roles()) {
        if (state.loadFailed())
            m_rows->addWidget(new QLabel(i18n::tr("roles_load_failed"), m_list));
        else
            m_rows->addWidget(new CustomLoader(24), 0, Qt::AlignCenter);
        return;
    }
    for (const Role &role : displayOrder(*state.roles(), std::nullopt)) {
        auto *row = new QWidget(m_list);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        auto *dot = new QLabel(row);
        dot->setFixedSize(kAssignDot, kAssignDot);
        // name() leaves out the alpha, so "#80ff0000" is painted as "#ff0000". Half of 16 px as
        // the radius makes the square a circle.
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                               .arg(assignRoleColor(role.color()).name())
                               .arg(kAssignDot / 2));
        line->addWidget(dot);
        auto *names = new QVBoxLayout;
        auto *name = new QLabel(role.name().isEmpty() ? i18n::tr("role") : role.name(), row);
        // Role names are user text; plain text keeps any markup in them from being rendered.
        name->setTextFormat(Qt::PlainText);
        names->addWidget(name);
        if (role.isDefault()) {
            auto *hint = new QLabel(i18n::tr("default_role"), row);
            hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::textSecondary().name()));
            names->addWidget(hint);
        }
        line->addLayout(names, 1);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("role_box_") + role.id());
        box->setChecked(role.isDefault() || m_assigned.contains(role.id()));
        // A rebuild during a request keeps that role's box locked, because m_sending is consulted
        // here.
        box->setEnabled(!role.isDefault() && !m_sending.contains(role.id()));
        const QString id = role.id();
        // clicked comes from the user and not from setChecked, so setting a box in code sends no
        // request. The id is copied because role is just the loop's reference.
        connect(box, &QCheckBox::clicked, this, [this, id](bool checked) {
            if (!m_sending.contains(id))
                async::detach(this, toggle(id, checked), "giving a role");
        });
        line->addWidget(box);
        m_boxes.insert(role.id(), box);
        m_rows->addWidget(row);
    }
    m_rows->addStretch(1);
}

// The page may be closed while the request runs, so self is tested before any member is touched
// again.
QCoro::Task<> RoleAssignDialog::toggle(QString roleId, bool checked)
{
    QPointer<RoleAssignDialog> self(this);
    m_sending.insert(roleId);
    if (QCheckBox *box = m_boxes.value(roleId))
        box->setEnabled(false);
    RoleService &roles = m_session.roles();
    auto sending = checked ? roles.assignRole(m_scope.target(), roleId, m_userId)
                           : roles.removeRole(m_scope.target(), roleId, m_userId);
    const bool ok = co_await std::move(sending);
    if (!self)
        co_return;
    m_sending.remove(roleId);
    if (ok) {
        if (checked)
            m_assigned.insert(roleId);
        else
            m_assigned.remove(roleId);
        async::detach(&m_scope, m_scope.loadMembers(), "members after a role change");
    } else if (ToastMessenger *toasts = ToastMessenger::of(this)) {
        toasts->show(Toast{i18n::tr("action_failed")});
    }
    // The box is looked up anew, since a rebuild during the wait replaces it. After a refused
    // assignment m_assigned lacks the id, so the box goes back to unchecked.
    if (QCheckBox *box = m_boxes.value(roleId)) {
        box->setChecked(m_assigned.contains(roleId));
        box->setEnabled(true);
    }
    Q_EMIT changeEnded(roleId, ok);
}

} // namespace server_settings
