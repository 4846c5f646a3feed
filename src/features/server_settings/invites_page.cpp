/*
 * Builds the page as a header with a create button over a stack of spinner, error, empty and list
 * panes. The scope holds the invites; rebuild() turns them into rows, hands the same rows to
 * m_rows and the model, and picks the pane. It runs again when the scope, the language or one of
 * the page's busy flags changes. Creating and deleting each go through a dialog, then a request,
 * then load(), which fetches the list anew. The coroutines check a guarded pointer after each
 * wait, since the page may be gone by then.
 */
#include "features/server_settings/invites_page.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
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
#include "core/models/server.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/moderation_service.h"
#include "core/theme/app_colors.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/painted_list/painted_list_model.h"
#include "kit/controls/painted_list/painted_row_delegate.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kInvitesPageDialogWidth = 420;   // px
constexpr int kZoneSize = 36;       // px, a row's button
constexpr int kRowSide = 8;         // px between the list's edge and a row's text
constexpr int kGlyphSize = 20;      // px
constexpr Glyph kLinkGlyph{0xe157};
constexpr Glyph kErrorGlyph{0xe001};
constexpr Glyph kInvitesPageCopyGlyph{0xe14d};

// The dialog's layout is a QVBoxLayout, and both callers cast dialog->layout() back to that type
// unchecked, so another layout here would break them. The dialog is a child of `parent` and dies
// with it, but a finished one stays until its caller deletes it.
QDialog *newInviteDialog(QWidget *parent, const QString &name, const QString &title)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    auto *heading = new QLabel(title, dialog);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    return dialog;
}

// `key` serves as both the translation key and the object name, so the button can be found in any
// language. The role lets the button box place it in the platform's order; the callers connect the
// click themselves.
QPushButton *addInviteButton(QDialogButtonBox *buttons, const QString &key, QDialogButtonBox::ButtonRole role)
{
    QPushButton *b = buttons->addButton(i18n::tr(key), role);
    b->setObjectName(key);
    setButtonVariant(b, ButtonVariant::text);
    return b;
}
} // namespace

// The two functions give the base class a row's id, in the same form as
// InvitesPage::accessibleIdOfRow(), and its link. Rows are only ever replaced as a whole.
class InviteRowsModel : public painted_list::RowModel<InviteRow>
{
public:
    explicit InviteRowsModel(QObject *parent)
        : RowModel([](const InviteRow &r) { return QStringLiteral("invite-row-") + r.id; },
                   [](const InviteRow &r) { return r.link; }, parent)
    {}
    void set(QList<InviteRow> rows) { resetRows(std::move(rows)); }
};

// Paints straight from the page's m_rows by row index, so m_rows and the model must hold the same
// rows in the same order. It is a friend of the page for that reason.
class InviteRowDelegate : public painted_list::RowDelegate
{
public:
    InviteRowDelegate(InvitesPage &page, const painted_list::RowView &view) : RowDelegate(view, &page), m_page(page) {}

    // The row's buttons at its end: copy, then delete further out.
    static QRect zoneBox(const QRect &row, int fromEnd, bool rtl)
    {
        // Slot 0 lies at the row's end and slot 1 next to it, towards the text. For a row 400 px
        // wide and 60 px high at (0, 0), left to right, slot 0 starts at x = 399 - 8 - 36 = 355
        // and slot 1 at 319, both at y = 29 - 18 = 11. Right to left they start at 8 and 44.
        const int y = row.center().y() - kZoneSize / 2;
        const int x = rtl ? row.left() + kRowSide + fromEnd * kZoneSize
                          : row.right() - kRowSide - (fromEnd + 1) * kZoneSize;
        return {x, y, kZoneSize, kZoneSize};
    }

protected:
    int rowHeight(int) const override { return InvitesPage::kRowHeight; }

    void paintRow(QPainter &p, const painted_list::RowPaint &paint) const override
    {
        const InviteRow &row = m_page.m_rows.at(paint.row);
        const QRect box = paint.rect;
        if (paint.hovered)
            p.fillRect(box, AppColors::hover());
        // Copy keeps slot 1 even when the row has no delete button, so the copy glyphs stay in one
        // column down the list.
        const QRect copy = zoneBox(box, 1, paint.rtl);
        const QRect remove = zoneBox(box, 0, paint.rtl);
        glyph::paint(&p, copy, kInvitesPageCopyGlyph, kGlyphSize, AppColors::primary());
        if (row.canDelete)
            glyph::paint(&p, remove, glyphs::deleteOutline, kGlyphSize, AppColors::danger());
        // The text ends 8 px short of the copy button, whichever side that is on. Its upper half
        // holds the link and its lower half the uses, expiry and creation details, each cut with
        // an ellipsis when too long.
        QRect text = box.adjusted(kRowSide, 8, -kRowSide, -8);
        if (paint.rtl)
            text.setLeft(copy.right() + kRowSide);
        else
            text.setRight(copy.left() - kRowSide);
        const Qt::Alignment side = paint.rtl ? Qt::AlignRight : Qt::AlignLeft;
        QFont bold = m_page.font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(AppColors::onSurface());
        const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
        p.drawText(top, side | Qt::AlignVCenter, QFontMetrics(bold).elidedText(row.link, Qt::ElideRight, top.width()));
        p.setFont(m_page.font());
        p.setPen(AppColors::textSecondary());
        const QRect bottom(text.left(), top.bottom(), text.width(), text.height() - top.height());
        const QString detail = i18n::tr("uses") + QStringLiteral(": ") + row.uses + QStringLiteral("  •  ") +
                               i18n::tr("expires") + QStringLiteral(": ") + row.expiry + QStringLiteral("  •  ") +
                               row.created;
        p.drawText(bottom, side | Qt::AlignVCenter,
                   QFontMetrics(m_page.font()).elidedText(detail, Qt::ElideRight, bottom.width()));
    }

private:
    InvitesPage &m_page;
};

// The slug is read once, here, and stays empty without a server. The scope and session are kept as
// references, so both must outlive the page.
InvitesPage::InvitesPage(const TabPageContext &ctx, QWidget *parent)
    : QWidget(parent), m_session(ctx.session), m_scope(ctx.scope), m_slug(ctx.server ? ctx.server->slug() : QString())
{
    setObjectName(QStringLiteral("invites_page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_create = keptAs(new GlyphButton(QString(), glyphs::add, 18, ButtonVariant::filled), QStringLiteral("create_invite"));
    m_create->setObjectName(QStringLiteral("create_invite"));
    connect(m_create, &QPushButton::clicked, this, &InvitesPage::requestCreate);
    m_header = new SettingsTabHeader(i18n::tr("invites"), QString(), m_create);
    column->addWidget(m_header);

    m_body = new QStackedWidget;
    m_spinner = new QWidget;
    auto *spinnerBox = new QVBoxLayout(m_spinner);
    spinnerBox->addWidget(new CustomLoader(24), 0, Qt::AlignCenter);
    auto *retry = keptAs(new QPushButton, QStringLiteral("retry"));
    retry->setObjectName(QStringLiteral("invites_retry"));
    setButtonVariant(retry, ButtonVariant::filled);
    connect(retry, &QPushButton::clicked, this, [this] { async::detach(this, load(), "loading invites"); });
    auto *failed = new EmptyState(kErrorGlyph, QString(), std::nullopt, 80, retry);
    kept(failed->subtitleText(), QStringLiteral("invites_load_failed"));
    m_failed = failed;
    m_failed->setObjectName(QStringLiteral("invites_failed"));
    auto *empty = new EmptyState(kLinkGlyph, QString());
    kept(empty->subtitleText(), QStringLiteral("no_invites"));
    m_empty = empty;
    m_empty->setObjectName(QStringLiteral("invites_empty"));
    m_model = new InviteRowsModel(this);
    m_view = new painted_list::RowView(*this, QStringLiteral("invite_rows"), this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new InviteRowDelegate(*this, *m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    m_body->addWidget(m_spinner);
    m_body->addWidget(m_failed);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_view);
    column->addWidget(m_body, 1);

    // The bits arrive with the member list; the rows and buttons follow them.
    connect(&m_scope, &ServerScope::changed, this, &InvitesPage::rebuild);
    // The user's bits there come with the member and role lists.
    if (!m_scope.members())
        async::detach(this, m_scope.loadMembers(), "loading members");
    if (!m_scope.roles())
        async::detach(this, m_scope.loadRoles(), "loading roles");
    // With nothing loaded yet this picks the error pane for a moment. A QCoro task runs at once up
    // to its first wait, so load() below sets m_loading and switches to the spinner before the
    // constructor returns.
    rebuild();
    async::detach(this, load(), "loading invites");
}

void InvitesPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_view) { // once built
        retranslateKept(this);
        // The header's title was set as plain text, not tied to a key by kept(), so it needs its
        // own update.
        m_header->setText(i18n::tr("invites"));
        rebuild(); // the rows' labels and time left
    }
    QWidget::changeEvent(event);
}

// Empty when the token manager has no current user id.
QString InvitesPage::userId() const
{
    return m_session.app().tokens().currentUserId().value_or(QString());
}

InviteLinkForm InvitesPage::linkForm() const
{
    return {m_session.app().offgridMode(), m_scope.target().baseUrl, m_slug};
}

// Runs one load at a time: a call during a load returns at once, without emitting settled. The
// result is not returned but read from the scope by rebuild(); invites still absent afterwards
// count as a failed load.
QCoro::Task<> InvitesPage::load()
{
    if (m_loading)
        co_return;
    m_loading = true;
    // Shows the spinner if there are no rows yet. Rows from an earlier load stay on screen, and
    // only the count in the header is cleared.
    rebuild();
    QPointer<InvitesPage> self(this);
    auto loading = m_scope.loadInvites();
    co_await std::move(loading);
    if (!self)
        co_return;
    m_loading = false;
    rebuild();
    Q_EMIT settled();
}

// Derives everything shown from the scope and the two busy flags, so it may be called at any time
// and in any order with the other updates. Whoever changes m_loading or m_creating must call it
// afterwards.
void InvitesPage::rebuild()
{
    const qint64 bits = m_scope.permissions();
    const std::optional<QList<Invite>> &invites = m_scope.invites();
    m_create->setVisible(mayCreateInvite(bits));
    m_create->setEnabled(!m_creating);
    // An empty but loaded list shows 0; an unknown or loading one shows no count.
    m_header->setCountLabel(invites && !m_loading ? QString::number(invites->size()) : QString());

    QList<InviteRow> rows;
    if (!invites || invites->isEmpty()) {
        m_rows.clear();
        m_model->set({});
        // Absent invites and an empty list are different cases. While loading both give the
        // spinner; afterwards an empty list gives the empty pane and absent invites give the error
        // pane with its retry button.
        m_body->setCurrentWidget(m_loading ? m_spinner : invites ? m_empty : m_failed);
        return;
    }
    const QDateTime now = m_session.app().clock().now();
    const InviteLinkForm form = linkForm();
    const QString me = userId();
    rows.reserve(invites->size());
    for (const Invite &invite : *invites)
        rows << inviteRow(invite, form, now, bits, me);
    // m_rows changes before the model resets, so whatever the reset asks of the page by row index
    // already meets the new rows.
    m_rows = rows;
    m_model->set(std::move(rows));
    m_body->setCurrentWidget(m_view);
}

QString InvitesPage::accessibleIdOfRow(int row) const
{
    return QStringLiteral("invite-row-") + m_rows.at(row).id;
}

// Uses the same zoneBox() slots as the painting, so a click lands on the glyph that is drawn
// there. Without the right to delete there is no delete zone, just as no glyph is painted.
QList<painted_list::HitZone> InvitesPage::zonesOf(int row, const QRect &rowBox) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QList<painted_list::HitZone> zones{{kCopyZone, InviteRowDelegate::zoneBox(rowBox, 1, rtl), i18n::tr("copy")}};
    if (m_rows.at(row).canDelete)
        zones.append({kDeleteZone, InviteRowDelegate::zoneBox(rowBox, 0, rtl), i18n::tr("delete")});
    return zones;
}

void InvitesPage::rowClicked(int row, int zone, const QPoint &)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Taken as a copy, because a rebuild during the action would replace m_rows and leave a
    // reference dangling.
    const InviteRow picked = m_rows.at(row);
    if (zone == kCopyZone) {
        QApplication::clipboard()->setText(picked.link);
        showMessage(QStringLiteral("link_copied"));
    } else if (zone == kDeleteZone && picked.canDelete) {
        requestDelete(picked.id);
    }
}

// The signal carries the untranslated key and is sent even when there is no messenger to show the
// toast.
void InvitesPage::showMessage(const QString &key)
{
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{i18n::tr(key)});
    Q_EMIT messageShown(key);
}

// Checks the permission again from the scope's present bits rather than trusting that the button
// was hidden.
void InvitesPage::requestCreate()
{
    if (m_creating || !mayCreateInvite(m_scope.permissions()))
        return;
    async::detach(this, createTask(), "creating an invite");
}

// Asks for the limits, sends the request, then reloads. A cancelled dialog ends it without
// settled; a failed request emits settled here, and a successful one leaves that to load().
QCoro::Task<> InvitesPage::createTask()
{
    QDialog *dialog = newInviteDialog(this, QStringLiteral("create_invite_dialog"), i18n::tr("create_invite"));
    dialog->setFixedWidth(kInvitesPageDialogWidth);
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    column->addWidget(new SettingsFieldLabel(i18n::tr("max_uses")));
    auto *uses = new QComboBox(dialog);
    uses->setObjectName(QStringLiteral("max_uses"));
    // The item's data holds the number itself, with 0 standing for no limit, so the translated
    // label is never parsed.
    for (const qint64 n : inviteMaxUsesChoices())
        uses->addItem(n == 0 ? i18n::tr("no_limit") : QString::number(n), QVariant::fromValue(n));
    column->addWidget(uses);
    column->addWidget(new SettingsFieldLabel(i18n::tr("expires")));
    auto *expiry = new QComboBox(dialog);
    expiry->setObjectName(QStringLiteral("expiry"));
    for (const ExpiryChoice &c : inviteExpiryChoices())
        expiry->addItem(i18n::tr(c.labelKey), QVariant::fromValue(c.seconds));
    expiry->setCurrentIndex(kDefaultExpiryChoice);
    column->addWidget(expiry);
    auto *buttons = new QDialogButtonBox(dialog);
    connect(addInviteButton(buttons, QStringLiteral("cancel"), QDialogButtonBox::RejectRole), &QPushButton::clicked, dialog,
            &QDialog::reject);
    connect(addInviteButton(buttons, QStringLiteral("create"), QDialogButtonBox::AcceptRole), &QPushButton::clicked, dialog,
            &QDialog::accept);
    column->addWidget(buttons);

    QPointer<InvitesPage> self(this);
    QPointer<QDialog> open(dialog);
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    // The dialog is a child of the page, so either may have been destroyed during the wait. Both
    // are checked before the combo boxes are read, since those belong to the dialog.
    if (!self || !open || result != QDialog::Accepted) {
        if (open)
            open->deleteLater();
        co_return;
    }
    // The expiry choice is a number of seconds, and the clock is read now, after the dialog was
    // accepted, so time spent in the dialog does not shorten the invite's life.
    const InviteCreate ask = inviteCreate(uses->currentData().toLongLong(), expiry->currentData().toLongLong(),
                                          m_session.app().clock().now());
    open->deleteLater();
    // Set only while the request runs; rebuild() turns it into a disabled create button, and
    // requestCreate() refuses a second start.
    m_creating = true;
    rebuild();
    auto creating = m_session.moderation().createInvite(m_scope.target(), ask.expiresAt, ask.maxUses);
    const std::optional<Invite> made = co_await std::move(creating);
    if (!self)
        co_return;
    m_creating = false;
    rebuild();
    if (!made) {
        showMessage(QStringLiteral("action_failed"));
        Q_EMIT settled();
        co_return;
    }
    auto loading = load();
    co_await std::move(loading);
}

// Looks the invite up again in the scope by id and checks the right to delete it against the
// present bits. An id that is no longer in the list does nothing.
void InvitesPage::requestDelete(const QString &inviteId)
{
    if (!m_scope.invites())
        return;
    for (const Invite &invite : *m_scope.invites())
        if (invite.id() == inviteId && mayDeleteInvite(m_scope.permissions(), invite, userId()))
            async::detach(this, deleteTask(invite), "deleting an invite");
}

// Takes the invite by value, because the scope's list can be replaced while the dialog or the
// request is waiting.
QCoro::Task<> InvitesPage::deleteTask(Invite invite)
{
    QDialog *dialog = newInviteDialog(this, QStringLiteral("delete_invite_dialog"), i18n::tr("delete_invite"));
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    auto *text = new QLabel(i18n::tr("delete_invite_confirm"), dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QDialogButtonBox(dialog);
    connect(addInviteButton(buttons, QStringLiteral("cancel"), QDialogButtonBox::RejectRole), &QPushButton::clicked, dialog,
            &QDialog::reject);
    QPushButton *remove = addInviteButton(buttons, QStringLiteral("delete"), QDialogButtonBox::AcceptRole);
    remove->setStyleSheet(QStringLiteral("color: %1").arg(AppColors::danger().name()));
    connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(buttons);

    QPointer<InvitesPage> self(this);
    QPointer<QDialog> open(dialog);
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    // The dialog is disposed of first, so that it also goes on the early return below.
    if (open)
        open->deleteLater();
    if (!self || result != QDialog::Accepted)
        co_return;
    auto deleting = m_session.moderation().deleteInvite(m_scope.target(), invite.id());
    const bool deleted = co_await std::move(deleting);
    if (!self)
        co_return;
    if (!deleted) {
        showMessage(QStringLiteral("action_failed"));
        Q_EMIT settled();
        co_return;
    }
    auto loading = load();
    co_await std::move(loading);
}

} // namespace server_settings
