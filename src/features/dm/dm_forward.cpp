/*
 * Forwards a direct message in up to three steps: a confirmation when its attachment carries a
 * key, the building of a share from its content, and the handover of that share to the session.
 * The coroutine owns copies of the message and of the guarded pointers, so they stay valid across
 * its waits. After each wait it checks that the view still exists, and it stops without a notice
 * if the view is gone or the user declined.
 */
#include "features/dm/dm_forward.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "core/api/api_config.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/recent_destinations.h"
#include "core/utils/text/forward_helpers.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/theme/style_roles.h"

namespace dm_view {

namespace {

QString trForward(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

} // namespace

// Builds the dialog without showing it; the caller opens it and sets how it is deleted.
QDialog *forwardWarning(QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("dm_forward_warning"));
    dialog->setWindowTitle(trForward("e2ee_forward_title"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *title = new QLabel(trForward("e2ee_forward_title"), dialog);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    title->setFont(bold);
    auto *body = new QLabel(trForward("e2ee_forward_body"), dialog);
    body->setWordWrap(true);
    body->setMaximumWidth(420);
    column->addWidget(title);
    column->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(trForward("cancel"), dialog);
    cancel->setObjectName(QStringLiteral("dm_forward_cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    auto *go = new QPushButton(trForward("forward"), dialog);
    go->setObjectName(QStringLiteral("dm_forward_go"));
    setButtonVariant(go, ButtonVariant::filled);
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    column->addLayout(buttons);
    // The two buttons map to the dialog's result codes, which forwardMessage() compares with
    // Accepted. Closing the dialog by Escape counts as a rejection too.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

QCoro::Task<> forwardMessage(QPointer<SessionContext> session, DmMessage message, QPointer<QWidget> owner,
                             std::function<void(const QString &)> notice)
{
    const std::optional<AttachmentRef> ref = message.attachment();
    // The key decides: a message with no attachment, or one whose key is absent or empty, goes on
    // without a question.
    if (ref && ref->fk() && !ref->fk()->isEmpty()) {
        QDialog *dialog = forwardWarning(owner);
        // The dialog deletes itself on closing, so its pointer must not be used after the wait;
        // the answer arrives as a plain number.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto waiting = dialogs::openAndWait(dialog);
        const int answer = co_await std::move(waiting);
        if (!owner || answer != QDialog::Accepted)
            co_return;
    }
    // A missing session gives an empty community address at this point instead of a null access;
    // the check after the build then ends the coroutine.
    messages::ForwardedMessage forwarded{message.content(), message.resolvedAttachmentUrl(),
                                         session ? home::openCommunityUrl(session->api()) : QString()};
    auto building = messages::buildForwardShare(forwarded, ref);
    const share::PendingShare built = co_await std::move(building);
    // Both can vanish while the share is built. The session is needed for the handover below, and
    // the notice belongs to the view.
    if (!owner || !session)
        co_return;
    const PendingShare share = messages::inboxShareOf(built);
    // An empty share is reported and not stored, so a share already pending in the session is left
    // as it was.
    if (share.isEmpty()) {
        notice(trForward("forward_failed"));
        co_return;
    }
    session->pendingShare().set(share);
}

} // namespace dm_view
