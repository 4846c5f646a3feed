#pragma once
// The conversation screen of one channel (text channel, thread or voice side chat): the
// new-messages banner, the message list with its skeleton, empty placeholder and jump button, and
// below it exactly one of the archived bar, the timeout banner, the no-permission line or the
// composer column (notice, cooldown, typing line, composer). A channel without access is only a
// lock. The state lives in ChannelChatState; this widget shows it and forwards the user's input.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/bubbles/edit_rules.h"
#include "core/chat/channel_chat_state.h"
#include "core/composer/bot_commands.h"
#include "core/composer/poll_form.h"
#include "core/models/bot_command.h"
#include "core/utils/text/poll_draft.h"

class Channel;
class ChatAttachments;
class ChatListModel;
class ComposerDraft;
class ChatListView;
class MessageSkeleton;
class NewMessagesBanner;
class ComposerCommands;
class CommandRefresh;
class ComposerField;
class EmptyChannelView;
class MessageComponents;
class MessageInput;
class QLabel;
class QMenu;
class QStackedWidget;
class QUrl;
class QVBoxLayout;
class SessionContext;
class TimeoutBanner;
class TimerHandle;
class TypingLine;
namespace cosmetics {
class ChatSnow;
}
class WindowDropClaim;

class ChatView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kEstimatedRowPx = 80; // the banner's jump aims by this row estimate
    static constexpr std::chrono::milliseconds kNoticeLife{4000};
    static constexpr int kThreadDialogWidth = 420; // px

    // `channel` is the channel, thread or voice channel shown; `target` is the server it belongs
    // to: every call of the view goes there.
    ChatView(SessionContext &session, CommunityTarget target, const Channel &channel,
             std::optional<QString> jumpTarget = std::nullopt, QWidget *parent = nullptr);
    ~ChatView() override;

    ChannelChatState &state() const { return *m_state; }
    ChatListView *list() const { return m_list; }
    ChatListModel *model() const { return m_model; }
    ComposerField *composer() const { return m_composer; }
    MessageInput *messageInput() const { return m_input; }
    NewMessagesBanner *banner() const { return m_banner; }
    MessageSkeleton *skeleton() const { return m_skeleton; }
    EmptyChannelView *placeholder() const { return m_placeholder; }
    TimeoutBanner *timeoutBanner() const { return m_timeoutBanner; }
    QLabel *bottomLine() const { return m_bottomLine; }
    QString channelName() const { return m_channelName; }
    // A notice about the server (its plan) at the top, above the messages; the view owns it.
    void setTopNotice(QWidget *notice);
    QWidget *topNotice() const { return m_topNotice; }

    // Sends the composer's text (what Enter does), as a reply when one is started.
    void sendComposer();
    // The message the next send answers, shown above the composer.
    void startReply(const QString &messageId);
    void cancelReply();
    const std::optional<QString> &replyingTo() const { return m_replyingTo; }
    QLabel *replyBar() const { return m_replyLabel; }

    // The files staged for the next send; each uploads as soon as it is staged.
    ChatAttachments *attachments() const { return m_attachments; }
    QLabel *uploadLine() const { return m_uploads; }
    // Opens the file picker (without blocking); the chosen files are staged.
    void pickFiles();
    // Whether the user may stage files here (assumed until the permissions are known).
    bool canAttach() const;
    TypingLine *typingLine() const { return m_typing; }

    // Up in an empty composer: the newest own message that is not pending goes into the composer
    // for editing (not a sticker); Enter saves it, Esc gives the composer back.
    void editLastOwnMessage();
    void cancelEditing();
    const std::optional<QString> &editingId() const { return m_editingId; }

    // The poll dialog (prefilled from a "/poll" line's draft), then the poll goes to the server.
    QCoro::Task<> createPoll(std::optional<PollDraft> draft);
    // Asks for a name (the message's text to start with) and starts a thread from the message;
    // the new thread opens. A cancel, an empty name or a refusal ends it without a word.
    QCoro::Task<> createThreadFrom(QString messageId, QString content);

    // Runs a bot command with the option texts typed for it (from the form or the line): the
    // texts are checked and converted, then the strip above the composer runs it. Answers the
    // name of the refused option (with a notice), or none when it runs.
    std::optional<QString> runBotCommand(const BotCommand &command, const QMap<QString, QString> &texts);
    MessageComponents *commandStrip() const { return m_commandStrip; }

    // Where the empty channel's "just looking" leads (the home window's discovery).
    void setOnOpenDiscovery(std::function<void()> open);
    // The composer's whole text replaced, the caret at its end, nothing selected; nothing is sent.
    void setInputText(const QString &text);
    // The GIF picker over the view; the pick is staged for the next send.
    QCoro::Task<> openGifPickerFromPlaceholder();

Q_SIGNALS:
    // The key of a notice, or its text when it came translated (upload errors).
    void noticeShown(const QString &key);
    // An invite card's join button (see ChatListView::joinRequested).
    void joinRequested(const QString &inviteUrl, const QString &slug);
    // A channel to open in the window (a thread started here).
    void channelRequested(const Channel &channel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLocked();
    void build();
    void sync();
    void syncBanner();
    void syncBottom();
    void showNotice(const QString &key);
    void showNoticeText(const QString &text);
    void buildUploads(QVBoxLayout *composerLayout);
    QCoro::Task<> tipHat(QString argument);
    // The channel's draft: the composer's text and reply target, kept across views and restarts.
    void attachDraft(const QString &channelId);
    void saveReplyDraft();
    void syncUploads();
    // Gives the composer the file, GIF, sticker and paste actions only while files may be staged.
    void syncAttachActions();
    void wireComposer();
    void stageFiles(const QList<QUrl> &files);
    QCoro::Task<> postPoll(poll_form::Result poll);
    // Saves the composer's edit: the original tokens back, the rest resolved; blank or unchanged
    // text ends the edit without a request.
    void saveComposerEdit();
    QCoro::Task<> saveEdit(QString messageId, QString content);
    QCoro::Task<> loadBotCommands();
    // Listens for bot command changes on the current community socket (again once it is replaced).
    void followBotCommandChanges();
    // A typed line naming a bot command runs it: the one bot that offers it, the bot last picked
    // in the slash list, else the one the user chooses (the line stays when they choose none).
    bool runTypedBotCommand(const QString &line);
    QCoro::Task<> chooseBotAndRun(QList<BotCommand> candidates, QString line);
    void runTypedCommand(const BotCommand &command, const QString &line);
    void showCommandStrip(const BotCommand &command, Json options);
    void closeCommandStrip();
    void jumpToUnread();
    void addMessageActions(QMenu *menu, const QString &messageId);
    bool isOwn(const ChatMessage &message) const;
    // The channel as its text calls it: "#name", a voice channel by its name alone.
    QString channelLabel() const;

    QPointer<SessionContext> m_session;
    QString m_serverId;
    QString m_channelId;
    QString m_channelName;
    bool m_voice = false;
    ChannelChatState *m_state;
    ChatListModel *m_model = nullptr;
    ChatListView *m_list = nullptr;
    NewMessagesBanner *m_banner = nullptr;
    MessageSkeleton *m_skeleton = nullptr;
    EmptyChannelView *m_placeholder = nullptr;
    QStackedWidget *m_bottom = nullptr;
    QWidget *m_topNotice = nullptr;
    QLabel *m_bottomLine = nullptr;
    QWidget *m_composerColumn = nullptr;
    QLabel *m_notice = nullptr;
    QLabel *m_cooldown = nullptr;
    TypingLine *m_typing = nullptr;
    QWidget *m_replyRow = nullptr;
    QLabel *m_replyLabel = nullptr;
    std::optional<QString> m_replyingTo;
    ComposerField *m_composer = nullptr;
    MessageInput *m_input = nullptr;
    cosmetics::ChatSnow *m_snow = nullptr; // the season's snow over the composer
    ComposerCommands *m_commands = nullptr;
    TimeoutBanner *m_timeoutBanner = nullptr;
    std::shared_ptr<TimerHandle> m_noticeTimer;
    ChatAttachments *m_attachments = nullptr;
    QWidget *m_uploadRow = nullptr;
    QLabel *m_uploads = nullptr;
    ComposerDraft *m_draft = nullptr;
    std::optional<QString> m_editingId;
    bubbles::EditStart m_editStart; // the edited message's tokens, put back when it is saved
    QString m_editOriginal;         // its content as it was
    bool m_savingEdit = false;
    WindowDropClaim *m_dropClaim = nullptr;
    QList<BotCommand> m_botCommands;
    std::optional<composer::BotPick> m_botPick; // the bot row last picked in the slash list
    MessageComponents *m_commandStrip = nullptr;
    std::unique_ptr<CommandRefresh> m_commandRefresh;
    reactive::Subscription m_socketEpochSub;
    std::optional<bool> m_attachShown; // what syncAttachActions last gave the composer
};
