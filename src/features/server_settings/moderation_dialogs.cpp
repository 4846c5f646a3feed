/*
 * Asks for the details of a timeout, a ban or a nickname change. ModerationDialog holds the frame
 * for the first two: a subclass fills body(), calls finish() last, and supplies send() and
 * setInputsEnabled(). A press on the primary button runs submit(), which locks the dialog, awaits
 * send() and accepts on success or unlocks for another try. The free coroutines at the end open a
 * dialog, wait for it to close and return the answer; the nickname dialog sends nothing itself and
 * just returns the text.
 */
#include "features/server_settings/moderation_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/moderation_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kModerationDialogWidth = 460; // px
constexpr int kModerationSpinner = 16;  // px
constexpr int kModerationMaxBody = 420; // px of content shown before it scrolls
constexpr QRgb kWarningAmber = 0xFFF59E0B;

// One choice in the timeout list: the length that is sent and the translation key of its label.
struct TimeoutDuration
{
    qint64 seconds;
    const char *key;
};
// Shown in this order. TimeoutDialog preselects kDefaultSeconds by value, so that number has to
// stay in the table.
constexpr TimeoutDuration kTimeoutDurations[] = {{60, "one_minute"},          {300, "five_minutes"},
                                   {600, "ten_minutes"},        {3600, "one_hour"},
                                   {86400, "twenty_four_hours"}, {604800, "seven_days"}};

// Plain text matters because the ban question contains a member's name, which would otherwise be
// rendered as markup if it looked like HTML.
QLabel *wrappedText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

// Creates just the body with its column layout. The subclass constructors cast that layout to
// QVBoxLayout, so its type must not change without them. The body has no parent until finish()
// puts it in the scroll area.
ModerationDialog::ModerationDialog(SessionContext &session, CommunityTarget target, QString userId, QWidget *parent)
    : QDialog(parent), m_session(session), m_target(std::move(target)), m_userId(std::move(userId))
{
    setFixedWidth(kModerationDialogWidth);
    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
}

// To be called once, at the end of a subclass constructor: the title label copies windowTitle()
// and the height is measured from the body, so both must be complete by then.
void ModerationDialog::finish(const QString &primaryKey, bool danger)
{
    m_primaryKey = primaryKey;
    auto *outer = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("moderation_dialog_title"));
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    title->setFont(f);
    outer->addWidget(title);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_body);
    outer->addWidget(scroll, 1);
    // A body 200 px high gets a minimum of 200 and needs no scrolling; one of 600 px gets 420 and
    // the rest scrolls.
    scroll->setMinimumHeight(std::min(m_body->sizeHint().height(), kModerationMaxBody));
    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(i18n::tr("cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    setButtonVariant(m_cancel, ButtonVariant::text);
    m_primary = buttons->addButton(i18n::tr(primaryKey), QDialogButtonBox::AcceptRole);
    m_primary->setObjectName(primaryKey);
    if (danger) // the destructive answer is the red one
        m_primary->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                "border-radius: 13px; padding: 8px 18px; font-weight: 600; }")
                                     .arg(AppColors::danger().name()));
    else
        setButtonVariant(m_primary, ButtonVariant::filled);
    // Keeps the button from shrinking below this width when setBusy() blanks its text to make room
    // for the spinner.
    m_primary->setMinimumWidth(96);
    m_spinner = new CustomLoader(kModerationSpinner, QColor(Qt::white), m_primary);
    m_spinner->hide();
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Starts the request instead of accepting; the dialog closes from submit() once the server
    // call has succeeded. The m_busy test keeps a second press from sending twice.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            async::detach(this, submit(), "moderation request");
    });
    outer->addWidget(buttons);
}

// Locks or unlocks the inputs and both buttons together, and swaps the primary button's text for
// the spinner.
void ModerationDialog::setBusy(bool busy)
{
    m_busy = busy;
    setInputsEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_primary->setEnabled(!busy);
    m_primary->setText(busy ? QString() : i18n::tr(m_primaryKey));
    // Placed here and not in finish(), because the button gets its real size from the layout
    // later. In a button 96 px wide the 16 px spinner sits at x = (96 - 16) / 2 = 40.
    m_spinner->move((m_primary->width() - kModerationSpinner) / 2, (m_primary->height() - kModerationSpinner) / 2);
    m_spinner->setVisible(busy);
}

// refused is emitted whether or not a toast could be shown. The dialog stays open; submit()
// unlocks it afterwards.
void ModerationDialog::showRefusal(const QString &key)
{
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{i18n::tr(key), kToastDuration, {}, {}, ToastTone::failure});
    Q_EMIT refused();
}

// Locks before the request is made. On failure the user's entries are still in place for another
// try; send() has already reported the refusal, so nothing is shown here.
QCoro::Task<> ModerationDialog::submit()
{
    QPointer<ModerationDialog> self(this);
    setBusy(true);
    auto sending = send();
    const bool ok = co_await std::move(sending);
    // The dialog may be destroyed while the request runs; after that no member may be touched.
    if (!self)
        co_return;
    if (ok) {
        accept();
        co_return;
    }
    setBusy(false);
}

TimeoutDialog::TimeoutDialog(SessionContext &session, CommunityTarget target, QString userId,
                             const QString &shownName, QWidget *parent)
    : ModerationDialog(session, std::move(target), std::move(userId), parent)
{
    setObjectName(QStringLiteral("timeout_dialog"));
    setWindowTitle(i18n::trArgs(QStringLiteral("timeout_dialog_title"), {{QStringLiteral("name"), shownName}}));
    auto *column = static_cast<QVBoxLayout *>(body()->layout());
    column->addWidget(wrappedText(i18n::tr("timeout_dialog_body"), body()));
    column->addWidget(new SettingsFieldLabel(i18n::tr("timeout_duration")));
    m_duration = new QComboBox(body());
    m_duration->setObjectName(QStringLiteral("timeout_duration"));
    for (const TimeoutDuration &d : kTimeoutDurations)
        m_duration->addItem(i18n::tr(d.key), QVariant::fromValue(d.seconds));
    // If the default were missing from the table, findData() would return -1, nothing would be
    // selected and send() would read a duration of 0.
    m_duration->setCurrentIndex(m_duration->findData(QVariant::fromValue(kDefaultSeconds)));
    column->addWidget(m_duration);
    m_reason = new QLineEdit(body());
    m_reason->setObjectName(QStringLiteral("timeout_reason"));
    m_reason->setPlaceholderText(i18n::tr("timeout_reason_hint"));
    column->addWidget(m_reason);
    finish(QStringLiteral("timeout_member"), false);
}

void TimeoutDialog::setInputsEnabled(bool enabled)
{
    m_duration->setEnabled(enabled);
    m_reason->setEnabled(enabled);
}

// Takes its values from the inputs before the wait, so the request does not depend on the dialog
// staying alive. The result is a local and can still be returned when the dialog is gone.
QCoro::Task<bool> TimeoutDialog::send()
{
    QPointer<TimeoutDialog> self(this);
    auto sending = m_session.moderation().timeoutMember(m_target, m_userId, m_duration->currentData().toLongLong(),
                                                        m_reason->text().trimmed());
    const bool ok = co_await std::move(sending);
    if (self && !ok)
        showRefusal(QStringLiteral("timeout_failed"));
    co_return ok;
}

// The viewer's bits come from the caller or, failing that, from the server's scope if one is
// found. If they remain unknown, the deletion choices are left out.
BanDialog::BanDialog(SessionContext &session, CommunityTarget target, QString userId, const QString &shownName,
                     QWidget *parent, std::optional<qint64> viewerBits)
    : ModerationDialog(session, std::move(target), std::move(userId), parent)
{
    setObjectName(QStringLiteral("ban_dialog"));
    setWindowTitle(i18n::tr("ban"));
    if (!viewerBits)
        if (ServerScope *scope = m_session.serverScopes().find(m_target.serverId))
            viewerBits = scope->permissions();
    // Either bit is enough to offer the deletion choices.
    const bool mayDelete =
        viewerBits && (*viewerBits & (permissions::kAdministrator | permissions::kManageMessages)) != 0;
    auto *column = static_cast<QVBoxLayout *>(body()->layout());
    column->addWidget(wrappedText(i18n::tr("ban_confirm") + QLatin1Char(' ') + shownName + QLatin1Char('?'), body()));
    m_reason = new QLineEdit(body());
    m_reason->setObjectName(QStringLiteral("ban_reason"));
    m_reason->setPlaceholderText(i18n::tr("reason"));
    column->addWidget(m_reason);
    m_blockIp = new QCheckBox(i18n::tr("ban_block_ip"), body());
    m_blockIp->setObjectName(QStringLiteral("ban_block_ip"));
    column->addWidget(m_blockIp);
    auto *blockHint = wrappedText(i18n::tr("ban_block_ip_desc"), body());
    blockHint->setStyleSheet(QStringLiteral("color: %1").arg(AppColors::textSecondary().name()));
    column->addWidget(blockHint);
    if (mayDelete) {
        column->addWidget(new SettingsFieldLabel(i18n::tr("ban_delete_messages")));
        m_deleteNone = new QRadioButton(i18n::tr("ban_delete_none"), body());
        m_deleteHour = new QRadioButton(i18n::tr("ban_delete_hour"), body());
        m_deleteAll = new QRadioButton(i18n::tr("ban_delete_all"), body());
        m_deleteNone->setObjectName(QStringLiteral("ban_delete_none"));
        m_deleteHour->setObjectName(QStringLiteral("ban_delete_hour"));
        m_deleteAll->setObjectName(QStringLiteral("ban_delete_all"));
        // Checked before the signals are connected, so updateWarning() does not run during setup.
        // The three buttons share a parent, which makes them exclusive.
        m_deleteNone->setChecked(true);
        for (QRadioButton *b : {m_deleteNone, m_deleteHour, m_deleteAll}) {
            column->addWidget(b);
            // A new choice toggles two buttons, the old one off and the new one on, so
            // updateWarning() can run twice; it works from the current state, so the result is the
            // same.
            connect(b, &QRadioButton::toggled, this, &BanDialog::updateWarning);
        }
        auto *warning = wrappedText(QStringLiteral("⚠ ") + i18n::tr("ban_delete_warning"), body());
        warning->setObjectName(QStringLiteral("ban_delete_warning"));
        // name() leaves out the alpha byte, so the style sheet gets #f59e0b.
        warning->setStyleSheet(QStringLiteral("color: %1").arg(QColor(kWarningAmber).name()));
        m_warning = warning;
        column->addWidget(m_warning);
        // Hidden before finish() measures the body, so the warning does not count towards the
        // minimum height.
        m_warning->hide();
    }
    column->addStretch(1);
    finish(QStringLiteral("ban"), true);
}

// Gives "none" as the fallback, which also covers a dialog built without the deletion choices.
QString BanDialog::deletionChoice() const
{
    if (m_deleteHour && m_deleteHour->isChecked())
        return QStringLiteral("hour");
    if (m_deleteAll && m_deleteAll->isChecked())
        return QStringLiteral("all");
    return QStringLiteral("none");
}

// Has no effect when the choices were not offered. A value other than "hour" or "all" selects
// "none", and checking one button unchecks the others.
void BanDialog::chooseDeletion(const QString &value)
{
    if (!m_deleteNone)
        return;
    (value == QLatin1String("hour") ? m_deleteHour : value == QLatin1String("all") ? m_deleteAll : m_deleteNone)
        ->setChecked(true);
}

void BanDialog::updateWarning()
{
    if (m_warning)
        m_warning->setVisible(deletionChoice() != QLatin1String("none"));
}

// The radio buttons are null when deletion is not offered, so each is tested first.
void BanDialog::setInputsEnabled(bool enabled)
{
    m_reason->setEnabled(enabled);
    m_blockIp->setEnabled(enabled);
    for (QRadioButton *b : {m_deleteNone, m_deleteHour, m_deleteAll})
        if (b)
            b->setEnabled(enabled);
}

// Follows the same pattern as TimeoutDialog::send(): the inputs are read first, and the dialog is
// used after the wait just if it still exists.
QCoro::Task<bool> BanDialog::send()
{
    QPointer<BanDialog> self(this);
    auto sending = m_session.moderation().banMember(m_target, m_userId, m_reason->text().trimmed(),
                                                    m_blockIp->isChecked(), deletionChoice());
    const bool ok = co_await std::move(sending);
    if (self && !ok)
        showRefusal(QStringLiteral("ban_failed"));
    co_return ok;
}

namespace {
// For a ModerationDialog, true means the request succeeded, since submit() accepts in that case
// alone; cancelling gives false, also after a failed try.
QCoro::Task<bool> waitUntilAccepted(QDialog *dialog)
{
    QPointer<QDialog> open(dialog);
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    // The parent may have deleted the dialog during the wait; if not, it is released here, after
    // its result has been taken.
    if (open)
        open->deleteLater();
    co_return result == QDialog::Accepted;
}
} // namespace

// The strings and the target are taken by value and live in the coroutine across the wait. The
// session and the parent are not copied, so they must stay valid while the dialog is open.
QCoro::Task<bool> showTimeoutDialog(SessionContext &session, CommunityTarget target, QString userId, QString shownName,
                                    QWidget *parent)
{
    auto waiting = waitUntilAccepted(new TimeoutDialog(session, std::move(target), std::move(userId), shownName, parent));
    const bool done = co_await std::move(waiting);
    co_return done;
}

// An empty viewerBits leaves the lookup of the permissions to the BanDialog constructor.
QCoro::Task<bool> showBanDialog(SessionContext &session, CommunityTarget target, QString userId, QString shownName,
                                QWidget *parent, std::optional<qint64> viewerBits)
{
    auto waiting =
        waitUntilAccepted(new BanDialog(session, std::move(target), std::move(userId), shownName, parent, viewerBits));
    const bool done = co_await std::move(waiting);
    co_return done;
}

// Returns nullopt on cancel and the trimmed text on save. An empty string is a valid answer, so
// callers have to test the optional and not the text.
QCoro::Task<std::optional<QString>> askNickname(QString current, QWidget *parent)
{
    constexpr int kNicknameWidth = 440; // px
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("nickname_dialog"));
    dialog->setWindowTitle(i18n::tr("change_nickname"));
    dialog->setFixedWidth(kNicknameWidth);
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(i18n::tr("change_nickname"), dialog);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto *field = new QLineEdit(current, dialog);
    field->setObjectName(QStringLiteral("nickname_field"));
    field->setPlaceholderText(i18n::tr("nickname"));
    column->addWidget(field);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(i18n::tr("cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    QPushButton *save = buttons->addButton(i18n::tr("save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("save"));
    setButtonVariant(save, ButtonVariant::filled);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Save closes the dialog at once, unlike the moderation dialogs; the caller sends the request
    // and reports its failure.
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(buttons);
    field->setFocus();
    QPointer<QDialog> open(dialog);
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    // field is a child of the dialog, so it may be read just while open is non-null, and the text
    // is taken before the dialog is released.
    const QString text = open ? field->text().trimmed() : QString();
    if (open)
        open->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return text;
}

} // namespace server_settings
