/*
 * Builds and runs the view of one channel: banners on top, the message list in the middle, the
 * composer below, or just a padlock and a line of text when the user has no access.
 * ChannelChatState holds the messages, permissions, unread mark and timeouts. Its signals lead
 * into sync(), which sets what is visible again from that state, so widgets keep no truth of their
 * own. User actions go the other way, from the composer, the banner or a row's menu into the state
 * or a detached coroutine. The constructor builds the widgets, opens the state, then connects the
 * refresh signals and syncs once by hand.
 */
#include "features/chat/chat_view.h"

#include <QTimer>

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/api/api_clients.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/chat/chat_attachments.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/l10n/translations.h"
#include "core/models/channel.h"
#include "core/services/community/command_refresh.h"
#include "core/services/messaging/message_service.h"
#include "core/theme/app_colors.h"
#include "features/chat/chat_banners.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/empty_channel_view.h"
#include "features/chat/message_skeleton.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "features/composer/message_input_commands.h"
#include "features/composer/typing_line.h"
#include "features/pets/pet_perch.h"
#include "features/pets/pet_visit_dialogs.h"
#include "kit/cosmetics/chat_snow.h"
#include "kit/theme/app_theme.h"

namespace {

// The colour goes in through the palette's WindowText role and is read once, so a label keeps the
// colour it was made with. Wrapping is on for all of these lines.
QLabel *textLine(const QString &text, const TextStyleSpec &spec, const QColor &colour, QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setFont(spec.font());
    l->setWordWrap(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// A padlock, drawn.
class LockIcon : public QWidget
{
public:
    LockIcon() { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::textSecondary(), 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the
        // ellipse. Its box runs from y 4 to 28, so the half ends at the centre height, y 16, at x
        // 14 and x 34. The two lines go on from exactly there down to y 22, where the body begins;
        // moving one shape means moving the others.
        p.drawArc(QRectF(14, 4, 20, 24), 0, 180 * 16);
        p.drawLine(QPointF(14, 16), QPointF(14, 22));
        p.drawLine(QPointF(34, 16), QPointF(34, 22));
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::textSecondary());
        p.drawRoundedRect(QRectF(8, 22, 32, 24), 5, 5);
    }
};

// Pins or unpins for the server; the list follows the server's pin frame. A refusal is told.
QCoro::Task<> togglePin(QPointer<SessionContext> session, CommunityTarget target, QString messageId, bool pinned)
{
    // The arguments are held by value, since the coroutine may outlive the menu action that
    // started it. `pinned` is the state before the change, so true means unpin. The session is not
    // touched again after the await, so this one check is enough.
    if (!session)
        co_return;
    auto call = pinned ? session->messages().unpinMessage(target, messageId)
                       : session->messages().pinMessage(target, messageId);
    const bool ok = co_await std::move(call);
    if (!ok)
        qCWarning(lcCommunity).noquote() << QStringLiteral("[pins] pin change refused");
}

// Deletes once the server agrees; a refusal shows the state's notice.
QCoro::Task<> removeMessage(QPointer<ChannelChatState> state, QString messageId)
{
    if (!state)
        co_return;
    auto call = state->remove(messageId);
    co_await std::move(call);
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order written here.
// m_serverId must therefore stay declared before m_state, whose initialiser moves `target` away.
ChatView::ChatView(SessionContext &session, CommunityTarget target, const Channel &channel,
                   std::optional<QString> jumpTarget, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(target.serverId), m_channelId(channel.id()),
      m_channelName(channel.name()), m_voice(channel.isVoice()),
      m_state(new ChannelChatState(channelChatServicesOf(session), std::move(target), this))
{
    setObjectName(QStringLiteral("chat-view"));
    const auto info = ChannelChatState::Channel::of(channel);
    // Without access none of the list or composer widgets are made. That is why the code below and
    // several methods test m_input, m_list, m_notice or m_composer before using them. The state is
    // opened either way.
    if (!info.hasAccess)
        buildLocked();
    else
        build();
    // Comes after build(), which has by then connected firstUnreadLoaded and handed the state to
    // the list model.
    m_state->open(info, std::move(jumpTarget));
    attachDraft(info.id);
    if (m_input && m_list)
        pets_ui::attachPetPerch(session, this, m_input, m_list, m_serverId, info.id,
                                [list = m_list](int px) { list->setEndReserve(px); });
    // Marks the channel as the one open for the pet's screens and opens its visit prompts.
    if (!m_serverId.isEmpty())
        new pets_ui::PetChannelWatch(session, m_serverId, info.id, this);
    if (m_input) {
        // The commands are loaded and followed once here; the epoch listener then repeats only the
        // following. Its subscription is cancelled in the destructor, because the callback
        // captures this view.
        async::detach(this, loadBotCommands(), "bot commands");
        followBotCommandChanges();
        m_socketEpochSub =
            m_session->api().communityWsEpoch.listen(this, [this](const qint64 &) { followBotCommandChanges(); });
    }
    // Connected for a locked channel too. There showNotice() still emits noticeShown, but no text
    // appears because no notice label exists.
    connect(m_state, &ChannelChatState::notice, this, &ChatView::showNotice);
    if (m_list) {
        connect(m_state, &ChannelChatState::chromeChanged, this, &ChatView::sync);
        // The placeholder and the unread banner follow the list's size and its newest messages.
        connect(m_state, &ChannelChatState::listReset, this, &ChatView::sync);
        connect(m_state, &ChannelChatState::messagesInserted, this, &ChatView::sync);
        connect(m_state, &ChannelChatState::messageRemoved, this, &ChatView::sync);
        // The refresh signals were connected only after open(), so whatever open() changed has not
        // reached the widgets yet. This call catches up with it.
        sync();
    }
}

ChatView::~ChatView()
{
    // Callbacks into this view are stopped first, then the state is closed. The state is a child
    // object, deleted by the QObject base after this body, so it is still alive for close().
    m_socketEpochSub.cancel();
    m_commandRefresh.reset();
    if (m_noticeTimer)
        m_noticeTimer->cancel();
    m_state->close();
}

void ChatView::buildLocked()
{
    // The equal stretches at both ends keep the icon and text in the middle of the height.
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *icon = new LockIcon;
    icon->setObjectName(QStringLiteral("chat-lock-icon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text =
        textLine(i18n::tr(QStringLiteral("no_channel_access")), TextStyleSpec{15, 600}, AppColors::textSecondary());
    text->setObjectName(QStringLiteral("chat-locked"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void ChatView::setTopNotice(QWidget *notice)
{
    // Passing null just removes the present notice. The old one is deleted only when control
    // returns to the event loop, so for a moment both may sit in the layout, the new one above.
    if (m_topNotice)
        m_topNotice->deleteLater();
    m_topNotice = notice;
    // Index 0 puts the notice above the unread banner, and the insertion makes it a child of this
    // view. The cast relies on build() and buildLocked() both installing a QVBoxLayout.
    if (notice)
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, notice);
}

void ChatView::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_banner = new NewMessagesBanner;
    m_banner->setFixedHeight(40);
    m_banner->hide();
    connect(m_banner, &NewMessagesBanner::jumpRequested, this, &ChatView::jumpToUnread);
    // The index is looked up anew on both passes, since the messages may change in between. A
    // negative index means there is no separator, and nothing moves. The timer is bound to this
    // view, so the second pass is dropped if the view is destroyed first.
    connect(m_state, &ChannelChatState::firstUnreadLoaded, this, [this] {
        // Placed again once the rows it passed are measured, so it ends where it was placed.
        const auto place = [this] {
            const int index = m_state->unreadSeparatorIndex();
            if (index >= 0)
                m_list->showAtTop(m_state->messages().at(index).id(), false);
        };
        place();
        QTimer::singleShot(0, this, place);
    });
    connect(m_banner, &NewMessagesBanner::markReadRequested, m_state, &ChannelChatState::dismissUnread);
    column->addWidget(m_banner);

    auto *area = new QWidget;
    auto *stack = new QStackedLayout(area);
    // StackAll lets several pages show at once, which the skeleton needs to lie over the list. The
    // layout then no longer picks a single page, so sync() has to show and hide them.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_model = new ChatListModel(*m_state, *m_session, this);
    m_list = new ChatListView(*m_model);
    connect(m_list, &ChatListView::joinRequested, this, &ChatView::joinRequested);
    EmptyChannelView::Actions placeholderActions;
    placeholderActions.setInputText = [this](const QString &text) { setInputText(text); };
    placeholderActions.openGifPicker = [this] {
        async::detach(this, openGifPickerFromPlaceholder(), "GIF picker from an empty channel");
    };
    m_placeholder =
        new EmptyChannelView(*m_session, m_state->target(), m_channelId, channelLabel(), std::move(placeholderActions));
    m_skeleton = new MessageSkeleton;
    stack->addWidget(m_list);
    stack->addWidget(m_placeholder);
    stack->addWidget(m_skeleton);
    column->addWidget(area, 1);

    m_bottomLine = textLine(QString(), TextStyleSpec{14, 500}, AppColors::textSecondary());
    m_bottomLine->setObjectName(QStringLiteral("chat-bottom-line"));
    m_bottomLine->setAlignment(Qt::AlignCenter);
    m_bottomLine->setContentsMargins(12, 14, 12, 14);
    column->addWidget(m_bottomLine);

    m_composerColumn = new QWidget;
    auto *composerLayout = new QVBoxLayout(m_composerColumn);
    composerLayout->setContentsMargins(12, 4, 12, 10);
    composerLayout->setSpacing(4);
    m_notice = textLine(QString(), TextStyleSpec{13, 500}, AppColors::onSurface());
    m_notice->setObjectName(QStringLiteral("composer_notice"));
    m_notice->hide();
    m_cooldown = textLine(QString(), TextStyleSpec{12, 600}, AppColors::textSecondary());
    m_cooldown->setObjectName(QStringLiteral("chat-cooldown"));
    m_typing = new TypingLine;
    m_typing->setObjectName(QStringLiteral("chat-typing"));
    m_input = new MessageInput(m_session->app().timers());
    // A nameless channel gets the general hint. With a name, a voice channel and a text channel
    // each have their own wording with the name filled in. The second argument is the short form,
    // the same in all cases.
    m_input->setHintText(m_channelName.isEmpty() ? i18n::tr(QStringLiteral("type_message"))
                                                 : i18n::trArgs(m_voice ? QStringLiteral("message_voice_channel_hint")
                                                                        : QStringLiteral("message_channel_hint"),
                                                                {{QStringLiteral("channel"), m_channelName}}),
                         i18n::tr(QStringLiteral("type_message_short")));
    m_input->handlers().onSend = [this] { sendComposer(); };
    m_input->handlers().onNotice = [this](const QString &text) { m_input->showNotice(text, true); };
    m_commands = new ComposerCommands(*m_session, m_state->target(), *m_input);
    // The field and the reply are cleared only if the message was queued, so a refused text stays
    // there to be sent again.
    m_commands->sendText = [this](const QString &text) {
        if (m_state->send(text, m_replyingTo) == ChannelChatState::SendOutcome::queued) {
            m_composer->clear();
            cancelReply();
        }
    };
    m_commands->onTipHat = [this](const QString &target) { async::detach(this, tipHat(target), "hat tip"); };
    wireComposer();
    m_input->handlers().onFocused = [this] { m_commands->refreshMembers(); };
    // The composer's retry after a failed member read also reads the channel's mention tables.
    connect(m_input, &MessageInput::mentionRetryRequested, this,
            [this] { async::detach(m_state, m_state->loadMentions(), "mention tables"); });
    // Set only now, after the handlers above were installed. They capture this view rather than
    // the field, so they read the pointer when they run.
    m_composer = m_input->field();
    m_composer->setGlyphs(m_session->app().ui().glyphsPtr());
    m_snow = new cosmetics::ChatSnow(m_session->app().winterSnow(), m_session->app().preferences(),
                                     m_session->app().timers(), m_composerColumn);
    m_snow->setTextBox(m_composer);
    // Feeds eventFilter(), which watches the field for focus.
    m_composer->installEventFilter(this);
    connect(m_list, &ChatListView::messageMenuRequested, this, &ChatView::addMessageActions);
    connect(m_list, &ChatListView::replyRequested, this, &ChatView::startReply);
    connect(m_list, &ChatListView::threadRequested, this, [this](const QString &messageId, const QString &content) {
        async::detach(this, createThreadFrom(messageId, content), "starting a thread from a message");
    });
    // Clearing the field after a send also fires textChanged. The test for an empty document keeps
    // that from being reported as typing.
    connect(m_composer, &ComposerField::textChanged, this, [this] {
        if (!m_composer->document()->isEmpty()) // no need to build the whole text
            m_state->noteTyping();
    });
    m_replyRow = new QWidget;
    m_replyRow->setObjectName(QStringLiteral("chat-reply-bar"));
    auto *replyLayout = new QHBoxLayout(m_replyRow);
    replyLayout->setContentsMargins(0, 0, 0, 0);
    m_replyLabel = textLine(QString(), TextStyleSpec{12, 600}, AppColors::textSecondary());
    auto *cancelReply = new QPushButton(i18n::tr(QStringLiteral("cancel")));
    cancelReply->setObjectName(QStringLiteral("chat-reply-cancel"));
    cancelReply->setFlat(true);
    // The button variable hides the method of the same name here, so the method must be named with
    // its class.
    connect(cancelReply, &QPushButton::clicked, this, &ChatView::cancelReply);
    replyLayout->addWidget(m_replyLabel, 1);
    replyLayout->addWidget(cancelReply);
    m_replyRow->hide();
    // The order of these calls is the order on screen: reply bar, notice, uploads, cooldown,
    // input. buildUploads() is given the layout for this reason and has to stay between its
    // neighbours.
    composerLayout->addWidget(m_replyRow);
    composerLayout->addWidget(m_notice);
    buildUploads(composerLayout);
    composerLayout->addWidget(m_cooldown);
    m_input->setTypingLine(m_typing);
    composerLayout->addWidget(m_input);
    column->addWidget(m_composerColumn);
}

QString ChatView::channelLabel() const
{
    // A text channel named general gives "#general"; a voice channel gives its bare name.
    return m_voice ? m_channelName : QLatin1Char('#') + m_channelName;
}

bool ChatView::eventFilter(QObject *watched, QEvent *event)
{
    // Putting the caret into the composer counts as having seen the unread messages; the focus
    // it gets when the window shows does not.
    if (watched == m_composer && event->type() == QEvent::FocusIn) {
        // Only a click, the Tab keys or a shortcut count. startReply() focuses the field with
        // OtherFocusReason, so beginning a reply leaves the unread mark alone. The event is passed
        // on in every case, and the field still gets its focus.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason)
            m_state->dismissUnread();
    }
    return QWidget::eventFilter(watched, event);
}

// Needs the widgets made by build(), and is connected only when they exist. One of three things
// shows: the skeleton, the placeholder or the list. While older messages load into an empty
// channel the list stays visible, so the placeholder doesn't appear before it is known that
// nothing is there.
void ChatView::sync()
{
    const ChannelChatState &s = *m_state;
    const bool empty = !s.showSkeleton() && !s.loadingOlder() && s.messages().isEmpty();
    m_placeholder->setVisible(empty);
    m_placeholder->setAccess(s.permissions(), canAttach());
    m_list->setVisible(!s.showSkeleton() && !empty);
    // Over the list while it fades out.
    m_skeleton->setShown(s.showSkeleton());
    m_skeleton->raise();
    if (m_input)
        m_input->setPermissions(s.permissions());
    syncBanner();
    syncBottom();
}

void ChatView::syncBanner()
{
    const ChannelChatState &s = *m_state;
    const int index = s.unreadSeparatorIndex();
    // The index test also guards the lookup below, as the count taken at opening can be above zero
    // while no separator is placed.
    const bool show = s.unreadAtOpen() > 0 && !s.unreadDismissed() && index >= 0;
    if (show) {
        // The message's time is turned to local time before both texts are made, so they agree:
        // 22:30 UTC seen two hours east gives 00:30 and the next day's date. The C locale fixes
        // the clock format, while the date follows the app's language.
        const QDateTime at = s.messages().at(index).createdAtDt()->toLocalTime();
        m_banner->setValues(s.unreadAtOpen(), QLocale::c().toString(at, QStringLiteral("HH:mm")),
                            QLocale(i18n::getDateLocale()).toString(at, QStringLiteral("d MMMM yyyy")));
    }
    m_banner->setVisible(show);
}

void ChatView::syncBottom()
{
    const ChannelChatState &s = *m_state;
    // The three reasons for having no composer exclude each other, in this order: archived, timed
    // out, no right to send. A timed-out user in an archived thread sees only the archive line.
    // The composer shows when none holds.
    const bool archived = s.channel().isArchived;
    const bool timedOut = !archived && s.myTimeout().has_value();
    const bool mute = !archived && !timedOut && !s.canSendMessages();
    if (timedOut) {
        // The banner is made once and then only updated, so repeated syncs during a timeout don't
        // stack up banners or connections.
        if (!m_timeoutBanner) {
            m_timeoutBanner =
                new TimeoutBanner(*s.myTimeout(), false, m_session->app().timers(), m_session->app().clock());
            // The position is looked up from the bottom line rather than fixed, because a top
            // notice shifts every index by one.
            static_cast<QVBoxLayout *>(layout())->insertWidget(layout()->indexOf(m_bottomLine), m_timeoutBanner);
            connect(m_timeoutBanner, &TimeoutBanner::expired, m_state, &ChannelChatState::clearMyTimeout);
        } else {
            m_timeoutBanner->setTimeout(*s.myTimeout());
        }
    } else if (m_timeoutBanner) {
        // deleteLater keeps the banner alive should this run from within its own expired signal.
        // The pointer is cleared at once, so a later timeout builds a new banner.
        m_timeoutBanner->deleteLater();
        m_timeoutBanner = nullptr;
    }
    m_bottomLine->setVisible(archived || mute);
    if (archived)
        m_bottomLine->setText(i18n::tr(QStringLiteral("thread_archived")));
    else if (mute)
        m_bottomLine->setText(i18n::tr(QStringLiteral("no_send_permission")));
    m_composerColumn->setVisible(!archived && !timedOut && !mute);

    // The text is set even at zero, when the label is hidden. With 5 seconds left it ends in "5s".
    m_cooldown->setVisible(s.cooldownSeconds() > 0);
    m_cooldown->setText(i18n::tr(QStringLiteral("slow_down")) + QLatin1Char(' ') +
                        QString::number(s.cooldownSeconds()) + QLatin1Char('s'));
    // The whole list is rebuilt and replaced on each sync, so somebody who stopped typing drops
    // out without separate handling.
    QList<Typer> typers;
    for (const ChannelChatState::Typer &t : s.typers())
        typers.append({t.isBot, t.name});
    m_typing->setTypers(typers);
    syncAttachActions();
}

void ChatView::sendComposer()
{
    if (!m_composer)
        return;
    // An open edit comes before everything else, so edited text is never taken for a command or
    // sent as a new message.
    if (m_editingId) {
        saveComposerEdit();
        return;
    }
    // The built-in commands are tried first, and a bot command only if they did not take the text.
    // Either one taking it ends the send here.
    if (m_commands->handle(m_composer->text()) || runTypedBotCommand(m_composer->text()))
        return;
    switch (m_state->send(m_composer->text(), m_replyingTo, false, m_attachments->pending())) {
    // Only this outcome empties the composer. In all others the text, the attachments and the
    // reply stay as they were, so the user can try again. cancelReply() must come after send(),
    // which reads m_replyingTo.
    case ChannelChatState::SendOutcome::queued:
        m_snow->sent();
        m_composer->clear();
        m_attachments->clear();
        cancelReply();
        break;
    case ChannelChatState::SendOutcome::uploading:
        showNotice(QStringLiteral("wait_for_upload"));
        break;
    case ChannelChatState::SendOutcome::tooLong:
        showNotice(QStringLiteral("message_too_long"));
        break;
    case ChannelChatState::SendOutcome::signedOut:
        showNotice(QStringLiteral("send_signed_out"));
        break;
    // These outcomes show no notice from here.
    case ChannelChatState::SendOutcome::empty:
    case ChannelChatState::SendOutcome::rateLimited:
    case ChannelChatState::SendOutcome::locked:
        break;
    }
}

void ChatView::showNotice(const QString &key)
{
    // The signal carries the untranslated key and goes out before the label is touched, so
    // listeners don't depend on the language or on a label being there.
    Q_EMIT noticeShown(key);
    showNoticeText(i18n::tr(key));
}

void ChatView::showNoticeText(const QString &text)
{
    if (!m_notice)
        return;
    m_notice->setText(text);
    m_notice->show();
    // One label serves all notices. Without the cancel, the timer of an earlier notice would hide
    // this one too soon; now each gets the full kNoticeLife. With the session gone no timer
    // starts, and the text stays until it is replaced.
    if (m_noticeTimer)
        m_noticeTimer->cancel();
    if (m_session)
        m_noticeTimer = m_session->app().timers().start(this, kNoticeLife, [this] { m_notice->hide(); });
}

void ChatView::jumpToUnread()
{
    const int index = m_state->unreadSeparatorIndex();
    if (index >= 0)
        m_list->showAtTop(m_state->messages().at(index).id());
}

bool ChatView::isOwn(const ChatMessage &message) const
{
    // Once the session is gone no message counts as the user's own.
    return m_session && m_session->app().tokens().currentUserId() == message.authorId();
}

void ChatView::startReply(const QString &messageId)
{
    // A message that has left the list, or a locked view without a composer, leaves the current
    // reply unchanged.
    const int at = m_state->indexOf(messageId);
    if (at < 0 || !m_composer)
        return;
    m_replyingTo = messageId;
    m_replyLabel->setText(i18n::trArgs(QStringLiteral("replying_to"),
                                       {{QStringLiteral("name"), m_state->messages().at(at).authorDisplayName()}}));
    m_replyRow->show();
    m_composer->setFocus(Qt::OtherFocusReason);
    // Saved last, when m_replyingTo already holds the new message.
    saveReplyDraft();
}

void ChatView::cancelReply()
{
    // Also runs after each queued send, with or without a reply, so the saved draft loses its
    // reply as well.
    m_replyingTo.reset();
    if (m_replyRow)
        m_replyRow->hide();
    saveReplyDraft();
}

void ChatView::addMessageActions(QMenu *menu, const QString &messageId)
{
    const int at = m_state->indexOf(messageId);
    if (at < 0)
        return;
    // A copy, because the list may change while the menu is open. For the same reason the actions
    // capture the id or the text by value and never the index.
    const ChatMessage message = m_state->messages().at(at);
    const ChannelChatState &s = *m_state;
    // The same three conditions under which syncBottom() shows the composer, so a reply is offered
    // only where it can be written. A deleted message gets none of the actions added here.
    if (s.canSendMessages() && !s.channel().isArchived && !s.myTimeout() && !message.deletedAt())
        menu->addAction(i18n::tr(QStringLiteral("reply")), this, [this, messageId] { startReply(messageId); })
            ->setObjectName(QStringLiteral("reply"));
    if (!message.deletedAt())
        menu->addAction(i18n::tr(QStringLiteral("copy_text")), this,
                        [content = message.content()] { QApplication::clipboard()->setText(content); })
            ->setObjectName(QStringLiteral("copy_text"));
    if (s.canManageMessages() && !message.deletedAt()) {
        // Read when the menu is built and captured with the action, so a click does what its label
        // says even if someone else changes the pin meanwhile.
        const bool pinned = message.isPinned();
        menu->addAction(i18n::tr(pinned ? QStringLiteral("unpin_message") : QStringLiteral("pin_message")), this,
                        [this, messageId, pinned] {
                            async::detach(this, togglePin(m_session, m_state->target(), messageId, pinned),
                                          "pinning a message");
                        })
            ->setObjectName(pinned ? QStringLiteral("unpin_message") : QStringLiteral("pin_message"));
    }
    // Authors may delete their own messages without the right to manage; others need that right.
    if ((isOwn(message) || s.canManageMessages()) && !message.deletedAt())
        menu->addAction(
                i18n::tr(QStringLiteral("delete")), this,
                [this, messageId] { async::detach(this, removeMessage(m_state, messageId), "deleting a message"); })
            ->setObjectName(QStringLiteral("delete"));
}
