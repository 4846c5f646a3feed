#pragma once
// One direct conversation in the home window's centre: the header (the other side's name and
// presence, the call buttons), the call band, the encryption bands, the message list (the channel
// chat's list and bubbles over the conversation's state), the cooldown line, the typing line, the
// request banner and the composer slot, which holds the composer or the one band that says why
// sending cannot work and offers the fix. The header's search toggle lays the search panel over the
// list; files dropped anywhere on the window are staged while the composer shows; the composer's
// text is kept as the conversation's draft; the other side's profile is fetched again every 30 s.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/crypto/conversation_keys.h"
#include "core/models/conversation.h"
#include "core/utils/media/attachment_helpers.h"
#include "features/dm/dm_call_bands.h"
#include "features/dm/dm_files.h"
#include "features/dm/dm_request_banner.h"
#include "features/dm/dm_search.h"
#include "features/dm/dm_slot.h"

class AttachmentStrip;
class ComposerDraft;
class DmSearchPanel;
class QDialog;
class QUrl;
class TimerHandle;
class WindowDropClaim;
class ChatListModel;
class ChatListView;
class GlyphButton;
class MessageInput;
class QLabel;
class QPushButton;
class SessionContext;
class TypingLine;
class VoiceChannel;
namespace cosmetics {
class ChatSnow;
}

namespace bubbles {
class BubbleList;
}
namespace dm {
class DmChatState;
}

class User;

namespace dm_view {

class DmBand;
class DmCallPanel;
class DmListSource;

class DmView : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxPickedBytes = DmFileStager::kMaxPickedBytes;
    static constexpr std::chrono::milliseconds kPartnerRefresh{30000};
    static constexpr std::chrono::milliseconds kHighlight = DmSearch::kHighlight;

    DmView(SessionContext &session, const Conversation &conversation, int unread = 0, QWidget *parent = nullptr);
    ~DmView() override;

    // The file picker of the attach button (a dialog unless a test gives its own).
    void setFilePicker(std::function<QStringList()> picker) { m_files->setFilePicker(std::move(picker)); }

    dm::DmChatState &state() const { return *m_state; }
    ChatListView *list() const { return m_list; }
    ChatListModel *model() const { return m_model; }
    bubbles::BubbleList *bubbles() const { return m_bubbles; }
    MessageInput *input() const { return m_input; }
    AttachmentStrip *strip() const { return m_strip; }
    ComposerSlot composerSlot() const { return m_slot; }
    DmBand *slotBand() const { return m_slotBand; }
    QWidget *requestBanner() const { return m_request; }
    QLabel *cooldownLine() const { return m_cooldown; }
    DmBand *keyChangedBanner() const { return m_keyBanner; }
    DmBand *notEncryptedBand() const { return m_plainBand; }
    DmBand *lockedBanner() const { return m_lockedBanner; }
    QWidget *callBanner() const { return m_call->banner(); }
    DmCallPanel *callPanel() const { return m_call->panel(); }
    VoiceChannel *callRoom() const { return m_call->room(); }
    QLabel *title() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; }
    TypingLine *typingLine() const { return m_typing; }
    bool requestPending() const { return m_request->pending(); }
    bool requestDeclined() const { return m_request->declined(); }
    GlyphButton *searchToggle() const { return m_searchToggle; }
    // The shield of an encrypted one-to-one conversation: opens the safety number.
    GlyphButton *safetyNumberButton() const { return m_safetyNumber; }
    // "Not end-to-end encrypted" in the header of a one-to-one conversation that goes out plain
    // because this account never set encryption up: offers to set it up.
    GlyphButton *notEncryptedMark() const { return m_plainMark; }
    // The search panel while search is open, else null.
    DmSearchPanel *searchPanel() const { return m_search->panel(); }
    // The row that offers to load the conversation again once its first page failed for good.
    DmBand *loadFailedBand() const { return m_loadFailedBand; }
    QWidget *replyBar() const { return m_replyRow; }
    QLabel *replyLabel() const { return m_replyLabel; }

    // The header's search toggle: lays the search panel over the list, or takes it away.
    void openSearch();
    void closeSearch();

    // Stages picked files: the first that fit beside those staged, each checked against 50 MiB
    // before it is read.
    QCoro::Task<> stageFiles(QStringList paths);
    // Files dropped on the window: the kinds the picker offers, as many as fit, each checked as
    // stageFiles does; none of those kinds says so.
    void stageDropped(const QList<QUrl> &files);
    // The home window's side of this conversation's call; without it no call is offered.
    void setCallHost(DmCallHost host);
    // Places or joins the call, and leaves it, through the call host.
    void startCall(bool video);
    // The warning before a sealed attachment is forwarded; accepted() forwards.
    static QDialog *forwardWarning(QWidget *parent);
    void leaveCall();

Q_SIGNALS:
    // The files of one pick or drop are all read (each staged, refused or left).
    void filesStaged();
    // An invite's join in the conversation (the card's button, or a tap on the invite link): the
    // window joins the server of `inviteUrl` (`slug` when the card knows it) and opens it.
    void joinRequested(const QString &inviteUrl, const QString &slug);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader();
    void buildComposer();
    void sync();
    void syncHeader();
    void syncSlot();
    void syncStrip();
    void sendComposer();
    void showNotice(const QString &text);
    QString conversationTitle() const;
    std::optional<QString> userBlock() const;
    ComposerSlot decideSlot() const;
    QCoro::Task<> unblock();
    QCoro::Task<> verifyPeerKey(QString peer);
    QCoro::Task<> showSafetyNumber(QString peer);
    QCoro::Task<> promptForPhrase();
    // Plain because this account has no encryption yet (a one-to-one conversation, not sealed).
    bool plainUntilSetUp() const;
    QCoro::Task<> setUpEncryption();
    QCoro::Task<> retryKeys();
    void installBubbles();
    void attachDraft();
    // What around the list reads its messages: the search panel and the reply line.
    void syncAroundList();
    void syncReply();
    void cancelReply();
    QString nameOf(const DmMessage &message) const;
    QCoro::Task<> refreshPartner();
    void schedulePartnerRefresh();

    QPointer<SessionContext> m_session;
    Conversation m_conversation;
    // The other participant as the header shows them: their record in the conversation, then
    // each fetched profile over it.
    struct Partner
    {
        QString username;
        std::optional<QString> displayName;
        std::optional<QString> avatarUrl;
        QString status;
        std::optional<QString> lastSeen;
        static Partner of(const Participant &participant);
        void take(const User &profile);
    };
    std::optional<Partner> m_partner;
    std::optional<QString> m_partnerId;
    ComposerSlot m_slot = ComposerSlot::composer;

    dm::DmChatState *m_state = nullptr;
    DmListSource *m_source = nullptr;
    DmFileStager *m_files = nullptr;
    ChatListModel *m_model = nullptr;
    ChatListView *m_list = nullptr;
    bubbles::BubbleList *m_bubbles = nullptr;

    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    GlyphButton *m_callVoice = nullptr;
    GlyphButton *m_callVideo = nullptr;
    DmCallBands *m_call = nullptr;
    GlyphButton *m_searchToggle = nullptr;
    GlyphButton *m_safetyNumber = nullptr;
    GlyphButton *m_plainMark = nullptr;
    QWidget *m_area = nullptr; // the list, with the search panel laid over it
    DmSearch *m_search = nullptr;
    DmBand *m_loadFailedBand = nullptr;
    QWidget *m_replyRow = nullptr;
    QLabel *m_replyLabel = nullptr;
    WindowDropClaim *m_dropClaim = nullptr;
    ComposerDraft *m_draft = nullptr;
    bool m_sendingEdit = false; // the composer is cleared after an edit: no draft is written
    std::shared_ptr<TimerHandle> m_partnerTimer;
    DmBand *m_lockedBanner = nullptr;
    DmBand *m_keyBanner = nullptr;
    QLabel *m_cooldown = nullptr;
    TypingLine *m_typing = nullptr;
    DmBand *m_plainBand = nullptr;
    DmRequestBanner *m_request = nullptr;
    DmBand *m_slotBand = nullptr;
    QWidget *m_composerBox = nullptr;
    AttachmentStrip *m_strip = nullptr;
    MessageInput *m_input = nullptr;
    cosmetics::ChatSnow *m_snow = nullptr; // the season's snow over the composer
    reactive::Subscription m_friendsSub;
};

} // namespace dm_view
