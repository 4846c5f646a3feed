// What the chat view does around its composer: staged files (picked, pasted, dropped on the
// window, GIFs, long text as a file) and the line that says what is uploading or ready, stickers,
// polls, "/tiphat", "/style" and "/discord", the empty channel's chips, editing the user's own
// messages, and the channel's draft.
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/bubbles/edit_rules.h"
#include "core/chat/chat_attachments.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/l10n/translations.h"
#include "core/models/server.h"
#include "core/models/sticker.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/server_service.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/services/messaging/drafts.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/media/download_native.h"
#include "core/utils/permissions/permissions.h"
#include "core/utils/text/text_cut.h"
#include "features/channel_list/channel_dialogs.h"
#include "features/chat/chat_view.h"
#include "features/chat/empty_channel_view.h"
#include "features/composer/composer_field.h"
#include "features/composer/drop_target.h"
#include "features/composer/gif_picker.h"
#include "features/composer/message_input.h"
#include "features/composer/message_input_commands.h"
#include "features/composer/poll_dialog.h"
#include "features/composer/style_help_dialog.h"
#include "features/discord_bridge/discord_flows.h"
#include "kit/theme/app_theme.h"

namespace {

// Wraps an answer that is already known as a task: the form's handler must return a coroutine,
// while runBotCommand answers at once.
QCoro::Task<std::optional<QString>> answered(std::optional<QString> refused)
{
    co_return refused;
}

// "/discord": "status" shows the server's link to the bridge, "unlink" asks before removing it,
// and "link" imports the server from Discord once its record (with its address) has come; a
// server whose record cannot be read imports nothing.
QCoro::Task<> runDiscordCommand(QPointer<QWidget> view, QPointer<SessionContext> session, QString serverId,
                                composer::DiscordAction action)
{
    // View and session are guarded pointers because either can go away; they are checked here and
    // again after the server lookup below.
    if (!view || !session)
        co_return;
    const discord::FlowDeps deps = discord::FlowDeps::forSession(*session);
    if (action == composer::DiscordAction::status) {
        auto showing = discord::showDiscordStatus(view, deps, serverId);
        co_await std::move(showing);
        co_return;
    }
    if (action == composer::DiscordAction::unlink) {
        auto asking = discord::confirmDiscordDisconnect(view, deps, serverId);
        co_await std::move(asking);
        co_return;
    }
    // Only the link action gets this far. It needs the server's address, which the other two do
    // without.
    auto lookup = session->servers().getServer(serverId);
    const std::optional<Server> server = co_await std::move(lookup);
    if (!view || !session || !server || server->apiUrl().isEmpty())
        co_return;
    auto importing = discord::startDiscordImport(view, deps, server->apiUrl(), serverId);
    co_await std::move(importing);
}

} // namespace

// Has to run before anything calls syncUploads, which uses the attachments, the row and the label
// without checking them. The input may still be missing at that point; syncUploads skips it then.
void ChatView::buildUploads(QVBoxLayout *composerLayout)
{
    m_attachments = new ChatAttachments(
        chatAttachmentServicesOf(*m_session), m_state->target(),
        [state = QPointer(m_state)] { return state ? state->channel().id : QString(); }, this);
    connect(m_attachments, &ChatAttachments::changed, this, &ChatView::syncUploads);
    connect(m_attachments, &ChatAttachments::notice, this, [this](const QString &text) {
        Q_EMIT noticeShown(text);
        showNoticeText(text);
    });

    m_uploadRow = new QWidget;
    m_uploadRow->setObjectName(QStringLiteral("chat-upload-row"));
    auto *row = new QHBoxLayout(m_uploadRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_uploads = new QLabel(m_uploadRow);
    m_uploads->setObjectName(QStringLiteral("chat-uploads"));
    m_uploads->setFont(TextStyleSpec{12, 500}.font());
    row->addWidget(m_uploads, 1);
    auto *drop = new QPushButton(i18n::tr(QStringLiteral("remove")), m_uploadRow);
    drop->setObjectName(QStringLiteral("chat-uploads-clear"));
    drop->setFlat(true);
    row->addWidget(drop);
    connect(drop, &QPushButton::clicked, m_attachments, &ChatAttachments::clear);
    composerLayout->addWidget(m_uploadRow);
    syncUploads();
}

// Derives the line, the remove button and the input's state afresh from the pending list, so it
// can run after any change. Running uploads come first: with three files staged and one still
// uploading the line counts 1 uploading, then 3 ready once that one is done. With nothing staged
// the line is empty and the button hidden.
void ChatView::syncUploads()
{
    const QList<PendingAttachment> &pending = m_attachments->pending();
    const qsizetype uploading =
        std::count_if(pending.begin(), pending.end(), [](const PendingAttachment &a) { return a.uploading; });
    QString text;
    if (uploading > 0)
        text = i18n::trArgs(QStringLiteral("attachments_uploading"),
                            {{QStringLiteral("count"), QString::number(uploading)}});
    else if (!pending.isEmpty())
        text = i18n::trArgs(QStringLiteral("attachments_ready"),
                            {{QStringLiteral("count"), QString::number(pending.size())}});
    m_uploads->setText(text);
    QPalette pal = m_uploads->palette();
    pal.setColor(QPalette::WindowText, AppColors::textSecondary());
    m_uploads->setPalette(pal);
    if (auto *drop = m_uploadRow->findChild<QPushButton *>(QStringLiteral("chat-uploads-clear")))
        drop->setVisible(!pending.isEmpty());
    if (m_input) {
        m_input->setAttachments(pending);
        m_input->setUploading(uploading > 0);
    }
}

bool ChatView::canAttach() const
{
    const ChannelChatState &s = *m_state;
    // Either bit is enough, so an administrator without kAttachFiles passes, while a member with
    // neither is refused as soon as the permissions are loaded.
    return !s.permissionsLoaded() || (s.permissions() & (permissions::kAdministrator | permissions::kAttachFiles)) != 0;
}

// Fills the callbacks of the input and of the slash commands, so both must exist by now. The
// handlers that stage files are left to syncAttachActions at the end, because they come and go
// with the permissions.
void ChatView::wireComposer()
{
    MessageInputHandlers &h = m_input->handlers();
    h.onEditLastOwnMessage = [this] { editLastOwnMessage(); };
    h.onCancelEditing = [this] { cancelEditing(); };
    h.onCreatePoll = [this] { async::detach(this, createPoll(std::nullopt), "poll dialog"); };
    h.onSendSticker = [this](const Sticker &sticker) {
        // The reply ends only when the state takes the sticker; otherwise the reply target stays
        // for the next try.
        if (m_state->sendSticker(sticker.toJson(), m_replyingTo))
            cancelReply();
    };
    h.onRemoveAttachment = [this](int index) { m_attachments->remove(index); };
    h.onRunBotForm = [this](BotCommand command, QMap<QString, QString> texts) {
        // The form already names its bot, so a bot remembered from the slash list no longer
        // matters.
        m_botPick.reset();
        return answered(runBotCommand(command, texts));
    };
    // A bot row picked in the slash list names the bot a typed line means; any other row forgets it.
    h.onSlashPicked = [this](const composer::SlashCommand &row) {
        if (row.isBot && row.botId && !row.botId->isEmpty())
            m_botPick = composer::BotPick{*row.botId, row.name};
        else
            m_botPick.reset();
    };
    // A question with two to ten options is posted straight away. A missing question, a single
    // option or an eleventh one opens the dialog with the draft filled in.
    m_commands->onPoll = [this](const PollDraft &draft) {
        // A question with enough options goes out as typed; anything less opens the dialog.
        if (!draft.question.isEmpty() && draft.options.size() >= 2 && draft.options.size() <= 10) {
            m_composer->clear();
            poll_form::Result poll{draft.question, draft.options, false, std::nullopt, {}};
            // Keeps the two lists the same length: three options get three empty ids.
            poll.optionIds.fill(std::nullopt, draft.options.size());
            async::detach(this, postPoll(std::move(poll)), "posting a poll");
        } else {
            // The typed line stays in the composer here; createPoll clears it once the dialog
            // gives a result, so a cancel loses nothing.
            async::detach(this, createPoll(draft), "poll dialog");
        }
    };
    m_commands->onStyleHelp = [this] {
        async::detach(this, StyleHelpDialog::ask(this, Json::array(), true), "style help");
    };
    m_commands->onDiscord = [this](composer::DiscordAction action) {
        // The command line and any started reply are dropped for every action, before a dialog
        // opens.
        m_composer->clear();
        cancelReply();
        // The link goes out for the server record the empty channel's view read, when it has it.
        if (action == composer::DiscordAction::link && m_placeholder && m_placeholder->server()) {
            async::detach(this, m_placeholder->startDiscordBridge(this), "discord command");
            return;
        }
        // Status and unlink go this way, and so does a link for which the placeholder has no
        // server record; that one is then looked up by id.
        async::detach(this, runDiscordCommand(this, m_session, m_serverId, action), "discord command");
    };
    m_input->setPickers(*m_session);
    syncAttachActions();
}

void ChatView::syncAttachActions()
{
    if (!m_input)
        return;
    const bool allowed = canAttach();
    // Set before the early return below, so the drop claim follows the permission even when the
    // handlers are already right.
    if (m_dropClaim)
        m_dropClaim->setEnabled(allowed);
    // An empty optional equals neither true nor false, so the first call always sets or clears the
    // handlers. Later calls with the same answer stop here and leave them alone.
    if (m_attachShown == allowed)
        return;
    m_attachShown = allowed;
    MessageInputHandlers &h = m_input->handlers();
    // All six handlers are cleared together, and refreshActions at the end makes the input take
    // note of it. A new handler that stages files has to be added to both branches, or it would
    // outlast the permission.
    if (!allowed) {
        h.onPickFile = nullptr;
        h.onAttachGif = nullptr;
        h.onPasteImage = nullptr;
        h.onPasteFiles = nullptr;
        h.onInsertContent = nullptr;
        h.onSendAsFile = nullptr;
    } else {
        h.onPickFile = [this] { pickFiles(); };
        h.onAttachGif = [this](const QString &url) { m_attachments->attachGif(url); };
        // Beyond the tenth file a pasted or inserted picture is dropped without a word.
        h.onPasteImage = [this](const QByteArray &bytes, const QString &name) {
            if (!m_attachments->isFull())
                m_attachments->stage(PendingAttachment(bytes, name, QStringLiteral("image/png")));
        };
        // Inserted content keeps the type it came with, whereas a pasted picture is always staged
        // as image/png.
        h.onInsertContent = [this](const QByteArray &bytes, const QString &name, const QString &type) {
            if (!m_attachments->isFull())
                m_attachments->stage(PendingAttachment(bytes, name, type));
        };
        h.onPasteFiles = [this](const QList<QUrl> &files) { stageFiles(files); };
        // Answers whether the text was staged as a file: false when the list is full, otherwise
        // whatever stage answers.
        h.onSendAsFile = [this](const QString &text) {
            if (m_attachments->isFull()) {
                showNoticeText(
                    i18n::trArgs(QStringLiteral("max_attachments"),
                                 {{QStringLiteral("limit"), QString::number(ChatAttachments::kMaxPending)}}));
                return false;
            }
            return m_attachments->stage(media::textFileAttachment(text));
        };
    }
    m_input->refreshActions();
}

void ChatView::setOnOpenDiscovery(std::function<void()> open)
{
    // Without a placeholder the callback is dropped and not kept for later, so this has to be
    // called after the view is built.
    if (m_placeholder)
        m_placeholder->setOnOpenDiscovery(std::move(open));
}

void ChatView::setInputText(const QString &text)
{
    if (!m_composer)
        return;
    m_composer->setText(text); // the caret ends up after the text
    m_composer->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ChatView::openGifPickerFromPlaceholder()
{
    if (!m_session)
        co_return;
    QPointer<ChatView> self(this);
    auto picking = GifPickerSheet::pick(this, *m_session);
    const std::optional<QString> url = co_await std::move(picking);
    // The permission may have changed while the picker was open, so it is checked again before the
    // pick is staged.
    if (!self || !url || !m_attachments || !canAttach())
        co_return;
    m_attachments->attachGif(*url);
}

// Shared by pasted and dropped files. Only URLs that lead to an existing file are kept: a folder
// is skipped, and so is a web address, whose local path is empty. Nothing is read here beyond the
// name and size.
void ChatView::stageFiles(const QList<QUrl> &files)
{
    QList<ChatAttachments::Picked> picked;
    for (const QUrl &url : files) {
        const QFileInfo info(url.toLocalFile());
        if (info.isFile())
            picked.append({info.fileName(), media::PickedFile{info.size(), std::nullopt, info.filePath()}});
    }
    if (!picked.isEmpty())
        async::detach(this, m_attachments->addPicked(picked), "staged files");
}

// The input gets its focus call on every show, but the drop claim is made once, on the first show
// that has attachments. It waits until then because the view must already be in its final window.
void ChatView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_input)
        m_input->focusOnOpen();
    // The newest view on screen takes what is dropped anywhere on its window.
    if (m_dropClaim || !m_attachments)
        return;
    // One drop target serves the whole window: a view reuses the one it finds and creates it only
    // when there is none. The claim, in contrast, belongs to this view.
    WindowDropTarget *target = WindowDropTarget::of(this);
    if (!target)
        target = new WindowDropTarget(window());
    DropClaim claim;
    claim.onDrop = [self = QPointer<ChatView>(this)](const QList<QUrl> &files) {
        if (self)
            self->stageFiles(files);
    };
    claim.label = m_channelName.isEmpty() ? QString() : channelLabel();
    claim.enabled = canAttach();
    m_dropClaim = new WindowDropClaim(target, std::move(claim), this);
}

void ChatView::editLastOwnMessage()
{
    const std::optional<QString> me = m_session ? m_session->app().tokens().currentUserId() : std::nullopt;
    if (!me || !m_input)
        return;
    const QList<ChatMessage> &messages = m_state->messages();
    // Goes from the newest message back, passing over other authors and own pending messages. The
    // first own message left decides: if it is a sticker or deleted, the search ends there, so
    // with an own text followed by an own sticker nothing is opened for editing.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->authorId() != *me || it->isPending())
            continue;
        if (it->isSticker() || it->deletedAt())
            return;
        // Flushed while the composer still holds the user's unsent text and before m_editingId is
        // set, because from then on the draft is told that an edit is going on.
        if (m_draft)
            m_draft->flush();
        m_editingId = it->id();
        // The stored reply stays; it comes back once the edit is done.
        m_replyingTo.reset();
        m_replyRow->hide();
        m_input->setEditing(true);
        // The composer shows tokens as shortcodes; saving puts the original tokens back.
        m_editOriginal = it->content();
        m_editStart = bubbles::startEdit(m_editOriginal);
        m_input->setText(m_editStart.fieldText);
        m_composer->setFocus(Qt::OtherFocusReason);
        return;
    }
}

// Ends an edit both on Esc and after a successful save. While a save is running it does nothing,
// so the text stays until the server has answered.
void ChatView::cancelEditing()
{
    if (!m_editingId || m_savingEdit)
        return;
    // The id goes first: the draft asks it whether an edit is going on, and must get a no by the
    // time the composer is cleared and the draft restored.
    m_editingId.reset();
    m_editStart = {};
    m_editOriginal.clear();
    m_input->setEditing(false);
    m_composer->clear();
    if (m_draft)
        m_draft->restore();
}

// A second Enter while a save is running does nothing, so the same edit is not sent twice.
void ChatView::saveComposerEdit()
{
    if (!m_editingId || m_savingEdit)
        return;
    QPointer<SessionContext> session = m_session;
    // With the session gone the shortcodes stay as typed instead of being resolved.
    const auto resolve = [session](const QString &text) {
        return session ? session->customEmojis().resolveShortcodes(text) : text;
    };
    const std::optional<QString> content =
        bubbles::editResult(m_composer->text(), m_editOriginal, m_editStart, resolve);
    if (!content) {
        // Blank or unchanged: nothing to send, the edit ends.
        cancelEditing();
        return;
    }
    async::detach(this, saveEdit(*m_editingId, *content), "saving an edit");
}

QCoro::Task<> ChatView::saveEdit(QString messageId, QString content)
{
    QPointer<ChatView> self(this);
    // The text stays in the composer until the server has the edit; a refusal leaves it there.
    m_savingEdit = true;
    // Read-only during the request, so the user cannot type changes that the closing of the edit
    // would then throw away.
    m_composer->setReadOnly(true);
    auto saving = m_state->edit(messageId, content);
    const bool saved = co_await std::move(saving);
    if (!self)
        co_return;
    // Must be lowered before cancelEditing, which returns early while it is set; the edit would
    // otherwise stay open after a successful save.
    m_savingEdit = false;
    m_composer->setReadOnly(false);
    // The edit is closed only if the composer is still on the message that was saved.
    if (saved && m_editingId == messageId)
        cancelEditing();
}

QCoro::Task<> ChatView::createPoll(std::optional<PollDraft> draft)
{
    QPointer<ChatView> self(this);
    // Noted now because the draft is moved into the dialog on the next line.
    const bool fromLine = draft.has_value();
    auto asking = CreatePollDialog::ask(this, std::nullopt, std::move(draft));
    const std::optional<poll_form::Result> result = co_await std::move(asking);
    if (!self || !result || !m_session)
        co_return;
    // Only a poll that began as a typed line clears the composer. Opened from the input's own
    // action, the dialog leaves alone whatever the user was writing.
    if (fromLine)
        m_composer->clear();
    co_await postPoll(*result);
}

QCoro::Task<> ChatView::createThreadFrom(QString messageId, QString content)
{
    QPointer<ChatView> self(this);
    // The suggested name is the trimmed message cut to 100 units, so a text of 250 plain letters
    // is offered as its first 100.
    auto asking =
        channel_dialogs::askText(this, {QStringLiteral("create-thread-from-message"), QStringLiteral("create_thread"),
                                        QStringLiteral("thread_name"), QStringLiteral("create"),
                                        text::cutToUnits(content.trimmed(), 100), true, kThreadDialogWidth});
    const std::optional<QString> typed = co_await std::move(asking);
    if (!self || !typed || !m_session)
        co_return;
    // Trimmed before the check, so a name of spaces alone counts as empty and creates nothing.
    const QString name = typed->trimmed();
    if (name.isEmpty())
        co_return;
    auto creating = m_session->channels().createThread(m_state->target(), name, m_state->channel().id, messageId);
    const std::optional<Channel> thread = co_await std::move(creating);
    if (self && thread)
        Q_EMIT channelRequested(*thread);
}

QCoro::Task<> ChatView::postPoll(poll_form::Result poll)
{
    // The state shows the pending row and tells a refusal itself.
    const QDateTime now = m_session ? m_session->app().clock().now() : QDateTime::currentDateTime();
    // The poll's time is taken from the app's clock, or the system's when the session is gone, and
    // is passed on in UTC.
    auto posting = m_state->postPoll(poll_form::newPoll(poll, m_state->channel().id, now.toUTC()));
    co_await std::move(posting);
}

void ChatView::pickFiles()
{
    if (!m_attachments)
        return;
    // With the list full no dialog opens; the call with no files leaves the answer to
    // ChatAttachments.
    if (m_attachments->isFull()) {
        async::detach(this, m_attachments->addPicked({}), "attachments full");
        return;
    }
    // Collects the extensions of all four kinds into one filter in Qt's form, a label with the
    // patterns in brackets: png and mp4 would give "(*.png *.mp4)".
    QStringList patterns;
    for (const QStringList *list : {&media::imageExtensions(), &media::videoExtensions(), &media::audioExtensions(),
                                    &media::documentExtensions()}) {
        for (const QString &ext : *list)
            patterns.append(QStringLiteral("*.") + ext);
    }
    auto *dialog = new QFileDialog(this, i18n::tr(QStringLiteral("attach_files")));
    dialog->setObjectName(QStringLiteral("chat-file-picker"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setDirectory(media::pickerStartFolder());
    dialog->setNameFilter(i18n::tr(QStringLiteral("attachment")) + QStringLiteral(" (") +
                          patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    // The dialog outlives this method: open returns at once, the choice arrives through
    // filesSelected, and closing the dialog deletes it, so no pointer to it is kept.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &paths) {
        QList<ChatAttachments::Picked> picked;
        for (const QString &path : paths) {
            const QFileInfo info(path);
            picked.append({info.fileName(), media::PickedFile{info.size(), std::nullopt, path}});
        }
        if (!picked.isEmpty())
            async::detach(this, m_attachments->addPicked(picked), "picked files");
    });
    dialog->open();
}

// The typed line is cleared only after a successful send; a failure leaves it in the composer for
// another try.
QCoro::Task<> ChatView::tipHat(QString argument)
{
    QPointer<ChatView> self(this);
    const bool sent = co_await m_state->runTipHat(argument);
    if (self && sent && m_composer)
        m_composer->clear();
}

// Ties the composer's document to the draft stored for this server and channel. Without a composer
// or a session m_draft stays null, which is why its users check it first.
void ChatView::attachDraft(const QString &channelId)
{
    if (!m_composer || !m_session)
        return;
    QPointer<SessionContext> session = m_session;
    m_draft = new ComposerDraft(
        m_session->drafts(), m_composer->document(), DraftKey::channel(m_serverId, channelId),
        [this] { return m_editingId.has_value(); },
        [this](const Json &reply) {
            // A reply the user has already started wins over the stored one.
            if (m_replyingTo)
                return;
            if (const auto restored = replyFromDraft(reply))
                startReply(restored->first.id());
        },
        [session]() -> TimerSource & { return session->app().timers(); }, ComposerDraft::kDebounce, this);
    // Attached only after m_draft is set, so a callback that runs from here and reaches
    // saveReplyDraft finds it.
    m_draft->attach();
}

void ChatView::saveReplyDraft()
{
    if (!m_draft)
        return;
    // The draft stores data of the message itself, not just its id, so a reply to a message that
    // is not in the loaded list is saved as no reply.
    const int at = m_replyingTo ? m_state->indexOf(*m_replyingTo) : -1;
    m_draft->saveReply(at >= 0 ? std::optional<Json>(replyDraftOf(m_state->messages().at(at), std::nullopt))
                               : std::nullopt);
}
