#pragma once
// Bubbles in the channel's message list. BubbleList installs a BubbleRowPainter on a
// ChatListView and does what the rows cannot do as painted data:
// - the one action bar, moved to the hovered row (hidden on a row being edited);
// - taps on hit regions (reactions, poll options, pictures, links, the edited mark ...) turned
//   into the host's calls, and the pointer's shape and tooltips from the regions;
// - a long press opening the action sheet the window's width and the press's target call for
//   (on a wide window the chat view's context menu holds the message's commands);
// - the in-place editor, a child of the viewport over the row's text while it is open;
// - polls fetched once per message and kept with the votes' answers.
// Everything the bubbles do goes through BubbleListHost; sessionHost() wires it to the session's
// services.
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/api/community_target.h"
#include "core/bubbles/bubble_rules.h"
#include "core/bubbles/sheet_rules.h"
#include "core/chat/hat_tip_marker.h"
#include "core/models/chat_message.h"
#include "core/models/poll.h"
#include "features/bubbles/action_sheet.h"
#include "features/bubbles/bubble_editor.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/bubbles/bubble_view.h"
#include "features/bubbles/media_cards.h"
#include "features/bubbles/media_overlays.h"

class ChatListView;
class ChatListModel;
class ChannelChatState;
class SessionContext;
class TimerHandle;
class QMenu;
class BottomSheet;
class EventSubscription;
class PickerCustomArt;
class AnimatedImagePlayer;
class QPainter;

namespace bubbles {

inline constexpr std::chrono::milliseconds kLongPress{500};

struct BubbleListHost
{
    std::function<QString()> currentUserId;
    std::function<bool()> offgrid;
    std::function<bool()> canManageMessages;
    std::function<void(const ChatMessage &, const QString &emoji)> toggleReaction;
    std::function<QCoro::Task<std::optional<Poll>>(QString optionId, QString pollId)> vote;
    std::function<QCoro::Task<std::optional<Poll>>(QString messageId)> fetchPoll;
    BubbleEditor::Send sendEdit;
    // Whether a message offers editing when sendEdit is given (unset: every message does).
    std::function<bool(const ChatMessage &)> canEditMessage;
    BubbleEditor::Resolve resolveShortcodes;
    EditHistoryDialog::Load loadHistory;
    // Commands of the bar and the sheets other than react and edit (reply, forward, pins, copy
    // link, report, delete).
    std::function<void(const ChatMessage &, Action)> action;
    // A tapped attachment: `kind` is what the row drew it as (picture, video, or an audio or file
    // row), decided by the message's content and the address, not by the address alone.
    std::function<void(const ChatMessage &, const QString &address, int index, HitKind kind)> openAttachment;
    // The message's attachment when it is a sealed file this device holds the key of: its picture
    // is opened through the session's attachment cache and drawn from the opened bytes.
    std::function<std::optional<AttachmentRef>(const ChatMessage &)> sealedFile;
    std::function<void(const QString &url)> openLink; // http and https only reach it
    // An invite card's join button, and any other tap on the app's own invite link (the text, a
    // link card): the invite link and the server's slug when the card knows it. Unset: such links
    // open through openLink.
    std::function<void(const QString &inviteUrl, const QString &slug)> openInvite;
    // Link and invite cards: the preview of a link, the server behind a join link's slug, and the
    // slug of a server's own host (none: no card).
    std::function<QCoro::Task<std::optional<Json>>(QString link)> fetchLinkPreview;
    std::function<QCoro::Task<std::optional<Json>>(QString slug)> fetchServerPreview;
    std::function<QCoro::Task<std::optional<QString>>(QString host)> resolveServerHost;
    // Whether a message is sealed (unset: none is): its link previews wait until the user lets them
    // through (PreviewOptIns), and its invite cards ask no server about the server they name.
    std::function<bool(const ChatMessage &)> isSealed;
    // Whether messages of `userId` show collapsed (unset: nobody is blocked).
    std::function<bool(const QString &userId)> isBlocked;
    std::function<void(const QString &messageId)> replyTap;
    // A tapped avatar or name: the user and the message it was tapped in (the author's profile map
    // when the user is its author). sessionHost opens the profile card.
    std::function<void(const ChatMessage &, const QString &userId)> showAuthor;
    // The tip button of a welcome message: turns the user's tip on or off.
    std::function<void(const ChatMessage &)> toggleTip;
    // Names and worn hats of users the list knows (none: unknown).
    std::function<std::optional<QString>(const QString &userId)> userName;
    std::function<std::optional<QString>(const QString &userId)> wornHat;
    // Whether the season's snow caps show (unset: the winter snow switch); the name of the
    // server (pet news cards name it; unset or empty: none).
    std::function<bool()> winter;
    std::function<QString()> serverName;
};

class BubbleList : public QObject
{
    Q_OBJECT

public:
    BubbleList(ChatListView &view, ChatListModel &model, BubbleListHost host, QObject *parent = nullptr);
    ~BubbleList() override;

    // Installs bubbles on `view`, wired to the session of the model's state (nothing when the
    // state has no session).
    static BubbleList *install(ChatListView &view, ChatListModel &model);
    // Installs bubbles wired to `host`; attachments open in the viewers unless the host opens them.
    static BubbleList *install(ChatListView &view, ChatListModel &model, BubbleListHost host);
    static BubbleListHost sessionHost(SessionContext &session, ChannelChatState &state, ChatListView &view);
    // Link and invite cards through the session's services (`direct`: a direct conversation's
    // previews come from the central service), and links opened by the launcher.
    static void wireCards(BubbleListHost &host, SessionContext &session, bool direct);
    // The profile card of a user tapped in a message of `view` (`server` naming none in a direct
    // conversation; otherwise the user's roles on that server are shown once the members load).
    static void showAuthorCard(SessionContext &session, QWidget &view, const CommunityTarget &server,
                               const ChatMessage &m, const QString &userId);

    BubbleRowPainter &painter() const { return *m_painter; }
    BubbleActionBar *actionBar() const { return m_bar; }
    const QString &hoveredId() const { return m_hoveredId; }
    BubbleEditor *editor() const { return m_editor; }
    BubbleActionSheet *sheet() const { return m_sheet; }
    // The audio and file cards over the rows on screen.
    MediaOverlays &mediaOverlays() const { return *m_overlays; }

    void startEdit(const QString &messageId);
    void showHistory(const QString &messageId);
    // What a long press at `pos` (viewport coordinates) does, and doing it.
    HoldOutcome holdAt(QPointF pos);
    void setPoll(const QString &messageId, const Poll &poll);
    // Shows one message of a blocked author (as its row's button does).
    void reveal(const QString &messageId);
    // Replaces what the bubbles call; polls are asked for again through the new host.
    void setHost(BubbleListHost host);
    // Whether the attachment picture at `address` shows the broken-image box (it failed, and so
    // did its one refresh where it gets one).
    bool showsFailure(const QString &address) const { return m_failedPictures.contains(address); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A sealed picture's reference and the address its message carries (empty: the key alone).
    struct SealedFile
    {
        AttachmentRef ref;
        QString address;
    };
    struct Under
    {
        QString id;
        QRectF row;     // viewport coordinates
        QPointF inside; // relative to the bubble's top-left corner
        const HitRegion *hit = nullptr;
        std::shared_ptr<const BubbleLayout> layout;
    };
    std::optional<Under> underPoint(QPointF pos);
    const ChatMessage *messageOf(const QString &id) const;
    quint64 revisionOf(const ChatRowContent &row);
    // What a hat-tip line or a welcome row draws from outside its message (names and hats of the
    // users it names); 0 for other rows.
    size_t systemRevision(const ChatMessage &message, const ChatRowContent &row) const;
    std::optional<BubbleInput> inputFor(const ChatRowContent &row);
    QStringList trustedBases() const;
    // The API base of the channel chat's server (empty without one).
    QString channelServerUrl() const;
    // A server-relative attachment address made absolute on the server the list's messages come
    // from; other addresses as they are.
    QString resolvedAddress(const QString &address) const;
    // A picture that did not load: the failure box, or one refresh of a direct message's
    // presigned address first; a poster's presigned address gets one fresh address.
    void pictureFailed(const QString &address, const QSet<QString> &rows);
    QCoro::Task<> refreshPicture(QString address, QString storageKey);
    QImage posterFor(const QString &video, const std::function<QImage(const QString &)> &fetch);
    QCoro::Task<> lookUpPoster(QString posterKey, bool refresh);
    // Custom emoji through the picker's art; animated ones play while they are painted.
    void paintCustomEmoji(QPainter &painter, const QRectF &box, const markup::CustomEmojiRun &emoji);
    // The current frame of the animated picture fetched from `url` (emoji and stickers), which
    // plays while it is painted; null for a still picture.
    QImage playingFrame(const QString &url, int pixels);
    void frameChanged(const QString &key);
    bool collapsed(const ChatMessage &message) const;
    // Attachment bursts: which later messages a bubble draws and which bubbles draw nothing.
    struct Groups
    {
        QHash<QString, QList<GroupedAttachment>> drawn;
        QSet<QString> hidden;
        QHash<QString, size_t> signature; // of each message's part in a group
    };
    const Groups &groups();
    void regroup();
    void remeasureRegrouped();
    // Link and invite cards of a message, looked up once per text.
    struct Cards
    {
        QString content;
        std::optional<Json> link;
        bool linkLooked = false; // the preview's lookup is over (`link` none: it found nothing)
        std::optional<InviteCard> invite;
        bool subdomain = false;
        bool inviteResolved = false;        // a subdomain link's card shows only once its server is known
        std::optional<QString> previewLink; // the link the preview is for
        bool linkAsked = false;
    };
    bool sealed(const ChatMessage &message) const;
    // A sealed message whose previews the user has not let through.
    bool previewHeld(const ChatMessage &message) const;
    void askForCards(const ChatMessage &message);
    void watchOptIns();
    void optInsChanged();
    QCoro::Task<> loadLinkPreview(QString messageId, QString content, QString link);
    QCoro::Task<> loadInvite(QString messageId, QString content, QString slug, QString host);
    void cardsArrived(const QString &messageId);
    void blockedChanged();
    TipLine tipLineFor(const ChatMessage &message, const ChatRowContent &row, const HatTipMarker &marker) const;
    WelcomeRow welcomeFor(const ChatMessage &message) const;
    // The time rows are drawn against: the session's clock (the system's once it ended).
    QDateTime now() const;
    PetRow petRowOf(const ChatMessage &message, const ChatRowContent &row) const;
    // A user's hat colours as the session remembers them (none for the user's own).
    std::optional<HatTint> tintOf(const QString &userId) const;
    // What a message's author wears: the hat, its colours, the clan and whether a snow cap shows.
    struct AuthorLook
    {
        std::optional<QString> hat;
        std::optional<HatTint> tint;
        std::optional<ClanTag> clan;
        bool winterCap = false;
    };
    AuthorLook authorLookOf(const ChatMessage &message) const;
    void noteAuthorLook(const ChatMessage &message, BubbleInput &input) const;
    std::optional<QString> welcomeNameFor(const QString &userId) const;
    ActionInputs actionsFor(const ChatMessage &message) const;
    SheetInputs sheetFor(const ChatMessage &message, bool onImage) const;

    void cancelHold();
    void hover(QPointF pos);
    void clearHover();
    void placeBar();
    void dispatch(const ChatMessage &message, const HitRegion &hit);
    // A tapped address of the message's text or cards: the app's own invite joins through
    // openInvite when the host has one, anything else opens through openLink.
    void openAddress(const QString &messageId, const QString &url);
    void joinFrom(const QString &messageId, const QString &inviteUrl);
    void runAction(const QString &messageId, Action action);
    void showReactionMenu(const QString &messageId, QPoint globalPos);
    // A row's message took a new id in place (see ChatListModel::rowIdChanged).
    void renameMessage(const QString &from, const QString &to);
    void openSheet(const ChatMessage &message, bool full, const QString &imageUrl);
    void placeEditor();
    void closeEditor();
    QCoro::Task<> loadPoll(QString messageId);
    void pollUpdated(const Json &frame);
    QCoro::Task<> castVote(QString messageId, QString optionId, QString pollId);
    SealedPicture sealedPicture(const QString &key);
    QCoro::Task<> openSealedPicture(QString key, SealedFile file);
    void keepSealedPicture(const QString &key, const QByteArray &bytes);
    void noteSealedFile(const ChatMessage &message, BubbleInput &input);
    void copyText(const QString &text);
    void downloadImage(const QString &url);
    // Copies the picture at `url`; closing `sheet` (when given) before it arrives cancels the copy.
    void copyImage(QString url, QPointer<BottomSheet> sheet = {});
    void toast(const QString &key);

    ChatListView &m_view;
    ChatListModel &m_model;
    BubbleListHost m_host;
    BubbleRowPainter *m_painter; // owned by the view
    std::shared_ptr<BubbleLayoutCache> m_cache;
    QPointer<BubbleActionBar> m_bar;
    QString m_barFor;
    QString m_hoveredId;
    QString m_hoveredChip;
    QPointer<BubbleEditor> m_editor;
    QPointer<BubbleActionSheet> m_sheet;
    MediaOverlays *m_overlays = nullptr;     // child
    AttachmentSaver *m_imageSaver = nullptr; // child, the sheet's picture downloads
    QHash<QString, Poll> m_polls;
    QHash<QString, Cards> m_cards;
    Groups m_groups;
    bool m_groupsStale = true;
    bool m_idsChanged = true; // the list's messages are others than at the last grouping
    QSet<QString> m_groupIds; // the messages of the last grouping
    QStringList m_regrouped;  // measured under another grouping: measured again after the change
    QSet<QString> m_revealed;
    bool m_optInsWatched = false;
    QSet<QString> m_blockedAuthors;
    QSet<QString> m_pollsAsked;
    QSet<QString> m_loadRequested;
    QSet<QString> m_picturesAsked;
    // Address being fetched -> the rows waiting for it.
    QHash<QString, QSet<QString>> m_pictureRows;
    QCache<QString, QImage> m_pictures;    // cost in KiB
    QSet<QString> m_failedPictures;        // addresses showing the failure box
    QHash<QString, QString> m_storageKeys; // stored attachment address -> its storage key
    QSet<QString> m_refreshing;            // addresses whose presigned address is being renewed
    QSet<QString> m_refreshed;             // addresses renewed once
    QHash<QString, QString> m_posterOf;    // presigned poster address -> poster storage key
    QSet<QString> m_postersAsked;          // poster storage keys being looked up
    // Sealed pictures by their key (sealedPictureKey): the reference and the message's address,
    // the key each message showed, those being opened, those that did not open.
    QHash<QString, SealedFile> m_sealed;
    QHash<QString, QString> m_sealedKeyOf; // message id -> key
    QSet<QString> m_sealedAsked;
    QSet<QString> m_sealedFailed;
    QPointer<SessionContext> m_session;
    QPointF m_pressPos;
    bool m_pressed = false;
    bool m_held = false;
    std::shared_ptr<TimerHandle> m_holdTimer;
    std::shared_ptr<const QHash<QString, QColor>> m_mentionColors;
    std::unique_ptr<EventSubscription> m_pollSub;
    QPointer<PickerCustomArt> m_customArt;
    struct PlayingPicture
    {
        AnimatedImagePlayer *player = nullptr; // a child of the list
        QSet<QString> rows;                    // rows that painted it since it started
        bool painted = false;                  // painted since its last frame
    };
    QHash<QString, PlayingPicture> m_players; // address + "|" + device pixels
};

} // namespace bubbles
