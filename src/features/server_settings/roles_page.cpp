/*
 * Shows a server's roles as a list that can be reordered, and swaps in an editor for one role.
 * Data flows one way: a change in ServerScope calls rebuild, which works out the locked roles and
 * the display order, fills m_shown and the model, and picks the pane to show. The row delegate
 * paints from m_shown and the drag fields, which the event filter changes. A finished drag or a
 * key move goes through dropRole, which puts the new order in m_pending and starts moveTask;
 * creating a role runs in createTask. Both tasks can outlive the page, so they check for it after
 * each wait.
 */
#include "features/server_settings/roles_page.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/role_editor_state.h"
#include "core/server_settings/roles_rules.h"
#include "core/server_settings/roles_state.h"
#include "core/server_settings/server_scope.h"
#include "core/theme/app_colors.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "features/server_settings/role_editor_page.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/in_window.h"
#include "kit/controls/painted_list/painted_list_model.h"
#include "kit/controls/painted_list/painted_row_delegate.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kRoleSide = 8;            // px
constexpr int kRoleDot = 12;            // px
constexpr int kRoleBadge = 36;          // px
constexpr int kCreateDialogWidth = 420; // px
constexpr Glyph kLockGlyph16{0xe897};
constexpr Glyph kDragHandleGlyph{0xe945};
constexpr Glyph kShieldGlyph{0xe9e0};
constexpr Glyph kRolesErrorGlyph{0xe001};

// Only text starting with # counts as a colour. QColor would also accept a name such as "red", but
// here that gives the secondary text colour, as does an invalid code.
QColor roleDotColor(const QString &text)
{
    const QColor c(text.trimmed());
    return text.trimmed().startsWith(QLatin1Char('#')) && c.isValid() ? c : AppColors::textSecondary();
}
} // namespace

class RoleRowsModel : public painted_list::RowModel<Role>
{
public:
    explicit RoleRowsModel(QObject *parent)
        : RowModel([](const Role &r) { return QStringLiteral("role-row-") + r.id(); },
                   [](const Role &r) { return r.name(); }, parent)
    {}
    void set(QList<Role> rows)
    {
        // Rows are matched by id alone, so a renamed or recoloured role still counts as the same
        // row.
        updateRows(std::move(rows), [](const Role &a, const Role &b) { return a.id() == b.id(); });
    }
};

// Paints straight from the page's private fields (it is a friend), so a change to m_dragFrom,
// m_dragTo or m_locked shows only once the viewport is updated.
class RoleRowDelegate : public painted_list::RowDelegate
{
public:
    RoleRowDelegate(RolesPage &page, const painted_list::RowView &view) : RowDelegate(view, &page), m_page(page) {}

protected:
    int rowHeight(int) const override { return RolesPage::kRowHeight; }

    void paintRow(QPainter &p, const painted_list::RowPaint &paint) const override
    {
        // Needs the model and m_shown to hold the same rows, which is why rebuild sets them
        // together.
        const Role &role = m_page.m_shown.at(paint.row);
        QRect box = paint.rect;
        const bool dragged = paint.row == m_page.m_dragFrom;
        if (dragged) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::selected());
            p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 12, 12);
        } else if (paint.hovered) {
            p.fillRect(box, AppColors::hover());
        }
        if (m_page.m_dragFrom >= 0 && paint.row == m_page.m_dragTo && m_page.m_dragTo != m_page.m_dragFrom) {
            p.setPen(QPen(AppColors::primary(), 2));
            // The line marks the side where the row will land. Dragging row 3 to row 1 draws it at
            // the top of row 1; dragging row 1 to row 3 draws it at the bottom of row 3.
            const int y = m_page.m_dragTo < m_page.m_dragFrom ? box.top() + 1 : box.bottom() - 1;
            p.drawLine(box.left() + kRoleSide, y, box.right() - kRoleSide, y);
        }
        QRect room = box.adjusted(kRoleSide, 0, -kRoleSide, 0);
        // The painted handle has to stay where handleBox puts it, since that box decides which
        // presses start a drag. Both use kRoleSide and kHandleWidth, and both swap sides for
        // right-to-left.
        const QRect handle = takeStart(room, RolesPage::kHandleWidth, paint.rtl, 4);
        if (m_page.isLocked(role.id()))
            glyph::paint(&p, handle, kLockGlyph16, 16, AppColors::textSecondary());
        else
            glyph::paint(&p, handle, kDragHandleGlyph, 20, AppColors::textSecondary());
        const QRect badge = takeStart(room, kRoleBadge, paint.rtl, 8);
        const QRect dot(badge.center().x() - kRoleDot / 2, box.center().y() - kRoleDot / 2, kRoleDot, kRoleDot);
        p.setPen(Qt::NoPen);
        // The list does not draw the icon itself: a role with an icon gets a dot in the primary
        // colour instead of its own.
        p.setBrush(role.iconUrl() && !role.iconUrl()->isEmpty() ? AppColors::primary() : roleDotColor(role.color()));
        p.drawEllipse(dot);
        const QRect chevron = takeEnd(room, 20, paint.rtl, 8);
        glyph::paint(&p, chevron, paint.rtl ? glyphs::chevronLeft : glyphs::chevronRight, 20,
                     AppColors::textSecondary());
        if (m_page.m_session.app().offgridMode()) {
            const QRect hat = takeEnd(room, 96, paint.rtl, 8);
            const std::optional<QString> &id = role.hatId();
            // A hat id outside roleHatIds, or one the catalogue does not know, reads as no hat.
            const cosmetics::Hat *known = id && roleHatIds().contains(*id) ? cosmetics::hatById(id) : nullptr;
            p.setPen(AppColors::textSecondary());
            p.drawText(hat, Qt::AlignVCenter | (paint.rtl ? Qt::AlignLeft : Qt::AlignRight),
                       known ? cosmetics::hatDisplayName(*known) : i18n::tr("reward_no_hat"));
        }
        const Qt::Alignment side = paint.rtl ? Qt::AlignRight : Qt::AlignLeft;
        QFont bold = m_page.font();
        bold.setBold(true);
        bold.setPixelSize(15);
        const QString name = role.name().isEmpty() ? i18n::tr("role") : role.name();
        const QString everyone = i18n::tr("everyone");
        // A default role that was renamed gets "everyone" as a second line, so it can still be
        // recognised. The comparison ignores case and outer spaces, so a name that already says it
        // is not repeated.
        const bool second = role.isDefault() && name.trimmed().compare(everyone, Qt::CaseInsensitive) != 0;
        p.setFont(bold);
        p.setPen(AppColors::onSurface());
        // With two lines in a 64 px row, each gets 64 / 2 - 6 = 26 px and the name starts 10 px
        // down. A single line is centred in the whole height.
        const QRect top = second ? QRect(room.left(), box.top() + 10, room.width(), room.height() / 2 - 6) : room;
        p.drawText(top, side | Qt::AlignVCenter, QFontMetrics(bold).elidedText(name, Qt::ElideRight, top.width()));
        if (second) {
            QFont small = m_page.font();
            small.setPixelSize(13);
            p.setFont(small);
            p.setPen(AppColors::textSecondary());
            p.drawText(QRect(room.left(), top.bottom(), room.width(), room.height() / 2 - 6), side | Qt::AlignVCenter,
                       everyone);
        }
    }

private:
    RolesPage &m_page;
};

RolesPage::RolesPage(const TabPageContext &ctx, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_session(ctx.session), m_scope(ctx.scope)
{
    setObjectName(QStringLiteral("roles_page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget(this);
    column->addWidget(m_body);

    m_list = new QWidget;
    auto *listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_create =
        keptAs(new GlyphButton(QString(), glyphs::add, 18, ButtonVariant::filled), QStringLiteral("create_role"));
    m_create->setObjectName(QStringLiteral("create_role"));
    connect(m_create, &QPushButton::clicked, this, &RolesPage::requestCreate);
    m_header = new SettingsTabHeader(i18n::tr("role_order_hint"), QString(), m_create);
    listColumn->addWidget(m_header);
    auto *states = new QStackedWidget(m_list);
    m_spinner = new QWidget;
    (new QVBoxLayout(m_spinner))->addWidget(new CustomLoader(24), 0, Qt::AlignCenter);
    auto *retry = keptAs(new QPushButton, QStringLiteral("retry"));
    retry->setObjectName(QStringLiteral("roles_retry"));
    setButtonVariant(retry, ButtonVariant::filled);
    connect(retry, &QPushButton::clicked, this, [this] { async::detach(this, m_scope.loadRoles(), "loading roles"); });
    auto *failed = new EmptyState(kRolesErrorGlyph, QString(), std::nullopt, 80, retry);
    kept(failed->subtitleText(), QStringLiteral("roles_load_failed"));
    m_failed = failed;
    m_failed->setObjectName(QStringLiteral("roles_failed"));
    auto *empty = new EmptyState(kShieldGlyph, QString());
    kept(empty->subtitleText(), QStringLiteral("no_roles"));
    m_empty = empty;
    m_empty->setObjectName(QStringLiteral("roles_empty"));
    m_model = new RoleRowsModel(this);
    m_view = new painted_list::RowView(*this, QStringLiteral("role_rows"), this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new RoleRowDelegate(*this, *m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    // Mouse events arrive at the viewport and key presses at the view itself, so eventFilter has
    // to watch both.
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);
    // Adding m_view to the stack also makes the stack its parent. rebuild finds the stack through
    // m_view->parentWidget(), so wrapping the view in another widget would break its cast.
    for (QWidget *w : {m_spinner, m_failed, m_empty, static_cast<QWidget *>(m_view)})
        states->addWidget(w);
    listColumn->addWidget(states, 1);
    m_body->addWidget(m_list);

    connect(&m_scope, &ServerScope::changed, this, &RolesPage::rebuild);
    retranslateKept(this);
    // The scope may already hold the roles from earlier, in which case no change signal is due and
    // this call fills the list.
    rebuild();
    // The members go into the viewer's rank, and so into which rows are locked. The list does not
    // wait for them.
    if (!m_scope.members())
        async::detach(this, m_scope.loadMembers(), "loading members");
    if (!m_scope.roles() && !m_scope.rolesState().isLoading())
        async::detach(this, m_scope.loadRoles(), "loading roles");
}

void RolesPage::changeEvent(QEvent *event)
{
    // m_view is null until the constructor has made it, and m_header is set before it, so this one
    // test covers both.
    if (event->type() == QEvent::LanguageChange && m_view) {
        retranslateKept(this);
        m_header->setText(i18n::tr("role_order_hint"));
        m_view->viewport()->update();
    }
    QWidget::changeEvent(event);
}

void RolesPage::rebuild()
{
    const RolesState &state = m_scope.rolesState();
    auto *states = static_cast<QStackedWidget *>(m_view->parentWidget());
    // No list at all means the roles were not loaded yet; a loaded list with no roles goes on and
    // ends at the empty pane.
    if (!state.roles()) {
        m_shown.clear();
        m_model->set({});
        // A failed load that is being retried shows the spinner, not the old failure.
        states->setCurrentWidget(state.loadFailed() && !state.isLoading() ? m_failed : m_spinner);
        return;
    }
    const QString me = m_session.app().tokens().currentUserId().value_or(QString());
    // The locks are worked out again on each change, even during a drag, because roles, owner and
    // members all bear on them.
    m_locked = lockedRoleIds(*state.roles(), viewerRank(me, m_scope.ownerId(), m_scope.members(), *state.roles()));
    // m_dragFrom and m_dragTo are indexes into m_shown, so replacing the rows now would make them
    // point at other roles.
    if (m_dragFrom < 0) { // a drag keeps the rows it started with
        m_shown = displayOrder(*state.roles(), m_pending);
        m_model->set(m_shown);
    }
    states->setCurrentWidget(m_shown.isEmpty() ? m_empty : static_cast<QWidget *>(m_view));
    m_view->viewport()->update();
    if (m_editor) { // a role gone from the list closes its editor
        const QString id = m_editor->state().role().id();
        if (std::none_of(m_shown.cbegin(), m_shown.cend(), [&id](const Role &r) { return r.id() == id; }))
            closeEditor();
    }
}

// The handle's box in a row, used for presses here and for the click zones in zonesOf. For a row
// 400 px wide at x 0 it covers 8 to 35, or 363 to 390 in right-to-left.
QRect RolesPage::handleBox(const QRect &rowBox) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return rtl ? QRect(rowBox.right() - kRoleSide - kHandleWidth, rowBox.top(), kHandleWidth, rowBox.height())
               : QRect(rowBox.left() + kRoleSide, rowBox.top(), kHandleWidth, rowBox.height());
}

// Runs the whole drag: a press sets m_dragFrom, moves change only m_dragTo, and the release hands
// both to dropRole. Returning true keeps the event from the list's own handling.
bool RolesPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && m_dragFrom >= 0) {
            // The drag is cleared before rebuild, which leaves the rows alone while m_dragFrom is
            // set and would skip changes that came in meanwhile.
            m_dragFrom = m_dragTo = -1;
            m_view->viewport()->unsetCursor();
            rebuild();
            return true;
        }
        if ((key->modifiers() & Qt::AltModifier) && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            const int row = m_view->keyRow() >= 0 ? m_view->keyRow() : m_view->currentIndex().row();
            if (row >= 0)
                dropRole(row, row + (key->key() == Qt::Key_Up ? -1 : 1));
            return true;
        }
        return false;
    }
    if (watched != m_view->viewport())
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int row = m_view->indexAt(mouse->position().toPoint()).row();
        if (mouse->button() != Qt::LeftButton || row < 0 || row >= m_shown.size())
            return false;
        if (!handleBox(m_view->visualRect(m_model->index(row))).contains(mouse->position().toPoint()))
            return false;
        // A locked role's handle starts no drag, yet its press is still consumed below.
        if (!isLocked(m_shown.at(row).id())) { // a press on a handle starts the drag at once
            m_dragFrom = m_dragTo = row;
            m_view->setFocus();
            m_view->viewport()->setCursor(Qt::ClosedHandCursor);
            m_view->viewport()->update();
        }
        return true; // a handle never opens the editor
    }
    if (event->type() == QEvent::MouseMove && m_dragFrom >= 0) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        int row = m_view->indexAt(at).row();
        // Outside the rows the target goes to the nearest end: with 5 roles, a pointer above the
        // view gives row 0 and one below the last row gives row 4.
        if (row < 0)
            row = at.y() < 0 ? 0 : int(m_shown.size()) - 1;
        if (row != m_dragTo) {
            m_dragTo = row;
            m_view->viewport()->update();
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_dragFrom >= 0) {
        const int from = m_dragFrom, to = m_dragTo;
        // Copied and cleared before dropRole, because its rebuild shows the new order only when no
        // drag is running.
        m_dragFrom = m_dragTo = -1;
        m_view->viewport()->unsetCursor();
        dropRole(from, to);
        return true;
    }
    return false;
}

// reorderRoles judges the move and only the kind "send" leads to a request. A drop above the
// viewer's limit also shows an error; for the other kinds the list is just rebuilt.
void RolesPage::dropRole(int from, int to)
{
    const RoleMove move = reorderRoles(m_shown, m_locked, from, to);
    if (move.kind == RoleMove::Kind::aboveYou)
        status(i18n::tr("role_move_above_you"), true);
    if (move.kind != RoleMove::Kind::send) {
        rebuild(); // the row returns
        return;
    }
    // Set before rebuild so that displayOrder puts the row in its new place without waiting for
    // the server.
    m_pending = move.order;
    rebuild();
    async::detach(this, moveTask(move.roleId, move.belowId, move.order), "moving a role");
}

// The arguments are taken by value because the task runs on after dropRole and its local move are
// gone.
QCoro::Task<> RolesPage::moveTask(QString roleId, QString belowId, QStringList order)
{
    QPointer<RolesPage> self(this);
    auto moving = m_scope.rolesState().move(roleId, belowId);
    const std::optional<QString> error = co_await std::move(moving);
    if (!self)
        co_return;
    // Another move may have started during the wait. Then m_pending holds that later order and has
    // to stay until its own answer comes.
    if (m_pending == order)
        m_pending.reset();
    if (error)
        status(*error, true);
    else
        async::detach(&m_scope, m_scope.loadMembers(), "members after a move");
    // Once m_pending is cleared, this shows the order RolesState holds, whether the move succeeded
    // or not.
    rebuild();
    Q_EMIT settled();
}

void RolesPage::requestCreate()
{
    async::detach(this, createTask(), "creating a role");
}

// Asks for a name in a dialog, then creates the role. Cancelling ends it quietly, without a status
// or settled(); once a request was made, both follow even if it failed, as long as the page still
// exists.
QCoro::Task<> RolesPage::createTask()
{
    auto *dialog = overlay::inWindow(new QDialog(this), this);
    dialog->setObjectName(QStringLiteral("create_role_dialog"));
    dialog->setWindowTitle(i18n::tr("create_role"));
    dialog->setFixedWidth(kCreateDialogWidth);
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(i18n::tr("create_role"), dialog);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("create_role_name"));
    field->setPlaceholderText(i18n::tr("role_name"));
    field->setMaxLength(kRoleNameMaxLength);
    column->addWidget(field);
    // Why OK did not go on: a role needs a name. Typing clears it.
    auto *why = new QLabel(i18n::tr("role_name_required"), dialog);
    why->setObjectName(QStringLiteral("create_role_error"));
    why->setWordWrap(true);
    QPalette warn = why->palette();
    warn.setColor(QPalette::WindowText, AppColors::danger());
    why->setPalette(warn);
    why->hide();
    column->addWidget(why);
    // textEdited is sent for the user's typing only, not when code sets the text.
    connect(field, &QLineEdit::textEdited, why, &QWidget::hide);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(i18n::tr("cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    QPushButton *ok = buttons->addButton(i18n::tr("ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    setButtonVariant(ok, ButtonVariant::filled);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, [dialog, field, why] {
        // The check runs before accept(), so a refused name leaves the dialog open with the typed
        // text in it.
        if (!roleNameToCreate(field->text())) {
            why->show();
            field->setFocus();
            return;
        }
        dialog->accept();
    });
    column->addWidget(buttons);
    field->setFocus();
    QPointer<RolesPage> self(this);
    // The dialog is a child widget and can be destroyed during the wait, so its field is read only
    // while this pointer is still set, and before deleteLater.
    QPointer<QDialog> open(dialog);
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    const QString typed = open ? field->text() : QString();
    if (open)
        open->deleteLater();
    // The result of roleNameToCreate is what gets sent, not the raw text of the field.
    const std::optional<QString> name = roleNameToCreate(typed);
    // The page is tested first, since everything after this uses its members.
    if (!self || result != QDialog::Accepted || !name)
        co_return;
    auto creating = m_scope.rolesState().create(*name);
    const bool made = co_await std::move(creating);
    if (!self)
        co_return;
    status(i18n::tr(made ? "saved" : "action_failed"), !made);
    Q_EMIT settled();
}

void RolesPage::openEditor(const Role &role)
{
    // The page holds one editor at a time, so an open one is closed, with its saves still going
    // out, before the next is made.
    closeEditor();
    m_editor = new RoleEditorPage(m_ctx, role, this);
    connect(m_editor, &RoleEditorPage::closed, this, &RolesPage::closeEditor);
    connect(m_editor, &RoleEditorPage::deleted, this, &RolesPage::closeEditor);
    connect(m_editor, &RoleEditorPage::statusShown, this, &RolesPage::statusShown);
    m_body->addWidget(m_editor);
    m_body->setCurrentWidget(m_editor);
}

void RolesPage::closeEditor()
{
    if (!m_editor)
        return;
    // m_editor is cleared first, so a rebuild or a second close during the steps below finds no
    // editor and does nothing.
    RoleEditorPage *editor = std::exchange(m_editor, nullptr);
    m_body->setCurrentWidget(m_list);
    m_body->removeWidget(editor);
    // A save asked while another ran still waits its turn: the hidden editor goes once it is sent.
    RoleEditorState &state = editor->state();
    // Waiting for idle makes sense only while a save runs or is queued. With neither, the editor
    // is deleted once control returns to the event loop.
    if (state.isSaving() || state.isPending())
        connect(&state, &RoleEditorState::idle, editor, &QObject::deleteLater);
    else
        editor->deleteLater();
}

// Takes text ready to show, not a translation key: callers translate first or pass on the error
// that the move returned.
void RolesPage::status(const QString &text, bool error)
{
    showStatus(m_ctx.toasts, text, error);
    Q_EMIT statusShown(text, error);
}

QString RolesPage::accessibleIdOfRow(int row) const
{
    return QStringLiteral("role-row-") + m_shown.at(row).id();
}

QList<painted_list::HitZone> RolesPage::zonesOf(int, const QRect &rowBox) const
{
    // Zone 1 is the handle; rowClicked gets 0 for the rest of the row.
    return {{1, handleBox(rowBox), QString()}};
}

void RolesPage::rowClicked(int row, int zone, const QPoint &)
{
    // Only a click outside the handle opens the editor. The range test guards the lookup in
    // m_shown, which rebuild can shorten or empty.
    if (row >= 0 && row < m_shown.size() && zone == 0)
        openEditor(m_shown.at(row));
}

} // namespace server_settings
