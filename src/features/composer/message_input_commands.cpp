/*
 * Turns a line typed in the composer into an action and keeps the member list behind "@"
 * completion. `handle` resolves the line and, by the kind of action found, sends text, calls a
 * host callback, shows a refusal or starts `runModeration` as a detached task. Both member-loading
 * coroutines hold the object through a QPointer and check it after the load, since the composer
 * may be gone by then. Their results pass through `applyMembers`, so a moderation command also
 * renews the completion list. A group timeout is confirmed through `confirm`, or through the
 * dialog built here when the host set none.
 */
#include "features/composer/message_input_commands.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/member_service.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"

using namespace composer;

namespace {

constexpr int kDialogTextWidth = 420;
constexpr int kHeadingPx = 16;

// The username wins; the effective name fills in only when there is no profile or its username is
// empty.
QString mentionNameOf(const Member &m)
{
    if (m.profile() && !m.profile()->username().isEmpty())
        return m.profile()->username();
    return m.effectiveName();
}

} // namespace

// An empty `length` means lifting the timeout, and it switches the title, body, action label and
// red button style together, so a new text needs both variants. If the parent is already gone, the
// answer is false and no dialog is made.
QCoro::Task<bool> confirmGroupTimeout(QPointer<QWidget> parent, qint64 count,
                                      std::optional<std::chrono::seconds> length, ModerationGroup group)
{
    if (!parent)
        co_return false;
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("group_timeout_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const i18n::Args args{{QStringLiteral("name"), group.label()},
                          {QStringLiteral("count"), QString::number(count)},
                          {QStringLiteral("duration"), length ? formatTimeoutLength(*length) : QString()}};
    const QString title = length ? i18n::trArgs(QStringLiteral("group_timeout_confirm_title"), args)
                                 : i18n::trArgs(QStringLiteral("group_untimeout_confirm_title"), args);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    layout->setSizeConstraint(QLayout::SetFixedSize); // as tall as its wrapped text needs
    // The question names the group and the length, so it shows in the dialog itself too.
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("group_timeout_title"));
    QFont font = heading->font();
    font.setPixelSize(kHeadingPx);
    font.setBold(true);
    heading->setFont(font);
    heading->setWordWrap(true);
    heading->setFixedWidth(kDialogTextWidth);
    layout->addWidget(heading);
    auto *body = new QLabel(length ? i18n::trArgs(QStringLiteral("group_timeout_confirm_body"), args)
                                   : i18n::trArgs(QStringLiteral("group_untimeout_confirm_body"), args));
    body->setObjectName(QStringLiteral("group_timeout_body"));
    body->setWordWrap(true);
    body->setFixedWidth(kDialogTextWidth);
    layout->addWidget(body);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(i18n::tr(QStringLiteral("cancel")), QDialogButtonBox::RejectRole);
    QPushButton *act = buttons->addButton(
        i18n::tr(length ? QStringLiteral("group_timeout_action") : QStringLiteral("group_untimeout_action")),
        QDialogButtonBox::AcceptRole);
    act->setObjectName(QStringLiteral("group_timeout_confirm"));
    if (length)
        act->setStyleSheet(QStringLiteral("QPushButton { background: #e5484d; color: white; }"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog deletes itself on close, so its end is awaited through a helper that outlives it
    // (a resume bound to the dialog itself would be lost with it).
    auto waiting = dialogs::openAndWait(dialog);
    const int result = co_await std::move(waiting);
    co_return result == QDialog::Accepted;
}

// `self` needs no check before the await, because `refreshMembers` passes a live `this` and the
// task runs up to its first suspension inside that call. After the await the object may have been
// destroyed.
QCoro::Task<> loadMembers(QPointer<ComposerCommands> self)
{
    auto load = self->m_session.members().loadMembers(
        self->m_server, std::chrono::duration_cast<std::chrono::milliseconds>(ComposerCommands::kMemberListAge));
    ListLoad<Member> members = co_await std::move(load);
    if (!self)
        co_return;
    self->applyMembers(members);
}

// Parsing waits for the load because the parser is given the member list. The line is taken by
// value so that it survives the awaits and can be put back into the field at the end.
QCoro::Task<> runModeration(QPointer<ComposerCommands> self, QString line)
{
    // The server the command was typed in, whatever is selected by the time it runs.
    const CommunityTarget server = self->m_server;
    auto load = self->m_session.members().loadMembers(
        server, std::chrono::duration_cast<std::chrono::milliseconds>(ComposerCommands::kMemberListAge));
    ListLoad<Member> loaded = co_await std::move(load);
    if (!self)
        co_return;
    self->applyMembers(loaded);
    // The coroutine keeps its own list: a refresh that replaces `m_members` while the command
    // waits cannot change the members it works on.
    const QList<Member> members = loaded.items;
    const std::optional<ParsedModerationCommand> command = parseModerationCommand(line, &members);
    if (!command)
        co_return;
    // Copied into the coroutine, so the callback stays valid even if the ComposerCommands object
    // is destroyed while the question is open.
    ConfirmGroup confirm = self->confirm;
    if (!confirm) {
        // The parent is held weakly: if the host widget disappears before the question is asked,
        // `confirmGroupTimeout` sees null and answers false.
        QPointer<QWidget> parent = self->m_input ? overlay::hostFor(self->m_input) : nullptr;
        confirm = [parent](ModerationGroup group, qint64 count, std::optional<std::chrono::seconds> length) {
            return confirmGroupTimeout(parent, count, length, std::move(group));
        };
    }
    const QString me = self->m_session.app().tokens().currentUserId().value_or(QString());
    auto run = runModerationCommand(self->m_session.moderation(), self->m_session.profiles(), server, *command, confirm,
                                    members, me);
    const ModerationOutcome outcome = co_await std::move(run);
    // The command may have ended after the composer closed; its outcome then has nowhere to be
    // shown and is dropped.
    if (!self || !self->m_input)
        co_return;
    MessageInput *input = self->m_input;
    input->showNotice(i18n::trArgs(outcome.key, outcome.args), !outcome.ok);
    // `handle` cleared the field before starting, so a failed command is given back for another
    // try, but only into an empty field. Text typed in the meantime is kept.
    if (!outcome.ok && input->text().isEmpty())
        input->setText(line);
}

// The input becomes the QObject parent and so deletes this object along with itself.
ComposerCommands::ComposerCommands(SessionContext &session, CommunityTarget server, MessageInput &input)
    : QObject(&input), m_session(session), m_server(std::move(server)), m_input(&input)
{
    connect(&input, &MessageInput::mentionRetryRequested, this, &ComposerCommands::refreshMembers);
}

void ComposerCommands::refreshMembers()
{
    async::detach(this, loadMembers(this), "composer members");
}

// Publishes the rows in a fixed order: "everyone", then the members, then the roles. The flag is
// true for "everyone" and roles and false for members. A failed load still passes on its items,
// together with the failure text.
void ComposerCommands::applyMembers(const ListLoad<Member> &load)
{
    m_members = load.items;
    if (!m_input)
        return;
    QList<MentionSuggestion> suggestions{{QStringLiteral("everyone"), true}};
    QSet<QString> roles;
    QList<MentionSuggestion> roleRows;
    for (const Member &m : std::as_const(m_members)) {
        suggestions.append({mentionNameOf(m), false});
        // Roles are collected from the members, so a role nobody in the list holds gets no row.
        // They are told apart by id: two members sharing one role give one row, while two roles
        // with the same name but different ids give two.
        for (const Role &r : m.roles())
            if (!r.isDefault() && !r.name().isEmpty() && !roles.contains(r.id())) {
                roles.insert(r.id());
                roleRows.append({r.name(), true});
            }
    }
    m_input->setMentionSuggestions(suggestions + roleRows,
                                   load.failure ? std::optional<QString>(load.failure->text()) : std::nullopt);
}

// True means the line is used up; false leaves the field as it is, so the host can send the line
// as a message. The poll, tip hat, style help and Discord branches therefore test their callback
// before changing anything.
bool ComposerCommands::handle(const QString &line)
{
    const std::optional<SlashAction> action = resolveSlashCommand(line, true, true);
    if (!action)
        return false;
    MessageInput *input = m_input;
    return std::visit(
        [&](const auto &a) -> bool {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, SlashRefused>) {
                // The field is not cleared here, so the refused line stays there to be corrected.
                if (input)
                    input->showNotice(i18n::trArgs(a.key, a.args), true);
                return true;
            } else if constexpr (std::is_same_v<T, SlashSend>) {
                if (sendText)
                    sendText(a.text);
                return true;
            } else if constexpr (std::is_same_v<T, SlashRoll>) {
                // The result is fixed before any animation, so the animation and the sent marker
                // come from the same roll.
                const DiceResult roll = DiceRoller::roll(a.spec);
                const QString marker = roll.toMarker();
                if (input)
                    input->field()->clear();
                if (input && input->isVisible()) {
                    // The callback is copied because it runs when the animation calls back, after
                    // this function has returned. A hidden composer skips the animation and sends
                    // at once.
                    auto send = sendText;
                    input->playRollAnimation(roll, [send, marker] {
                        if (send)
                            send(marker);
                    });
                } else if (sendText) {
                    sendText(marker);
                }
                return true;
            } else if constexpr (std::is_same_v<T, SlashPoll>) {
                if (!onPoll)
                    return false;
                onPoll(a.poll);
                return true;
            } else if constexpr (std::is_same_v<T, SlashTipHat>) {
                if (!onTipHat)
                    return false;
                onTipHat(a.target);
                return true;
            } else if constexpr (std::is_same_v<T, SlashStyleHelp>) {
                if (!onStyleHelp)
                    return false;
                if (input)
                    input->field()->clear();
                onStyleHelp();
                return true;
            } else if constexpr (std::is_same_v<T, SlashDiscord>) {
                if (!onDiscord)
                    return false;
                onDiscord(a.action);
                return true;
            } else {
                // Each action type without a branch above ends up here and runs as moderation, so
                // a new type in the variant needs its own branch.
                if (input)
                    input->field()->clear();
                async::detach(this, runModeration(this, line), "composer moderation");
                return true;
            }
        },
        *action);
}
