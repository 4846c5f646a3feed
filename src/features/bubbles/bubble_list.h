#pragma once
// Bubbles in the channel's message list. BubbleList installs a BubbleRowPainter on a
// ChatListView and wires the parts that do what the rows cannot do as painted data, each owning
// its cache and naming the rows it changed (see README.md beside this file):
// - RowInputs: what a row draws from beyond its message (names, hats, bursts, blocked authors);
// - LinkCards, RowPolls: link and invite cards, polls;
// - RowPictures, SealedPictures, AnimatedFrames: pictures and posters, opened sealed pictures,
//   animated emoji and stickers;
// - RowPointer, RowKeys, RowSheets, RowEditor: hover, the action bar and taps; the keyboard on
//   the rows' choices; long presses and their sheets; the in-place editor.
// The list turns taps into the host's calls and a part's changed ids into a new layout of those
// rows. Everything the bubbles do goes through BubbleListHost; sessionHost() wires it to the
// session's services. Heavy parts of rows beyond two screens from the viewport are let go.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>

#include "core/api/community_target.h"
#include "core/models/chat_message.h"
#include "core/models/poll.h"
#include "features/bubbles/bubble_list_host.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/bubbles/row_parts.h"

class ChatListView;
class ChatListModel;
class ChannelChatState;
class SessionContext;

namespace bubbles {

class AnimatedFrames;
class BubbleActionBar;
class BubbleActionSheet;
class BubbleEditor;
class LinkCards;
class MediaOverlays;
class RowEditor;
class RowInputs;
class RowPictures;
class RowKeys;
class RowPointer;
class RowPets;
class RowPolls;
class RowSheets;
class SealedMedia;
class SealedPictures;

class BubbleList : public QObject, private RowChanges
{
    Q_OBJECT

public:
    // Rows further than this many viewport heights from the viewport let their heavy parts go
    // (decoded pictures, players, layouts); they come back when such a row is painted again.
    static constexpr double kKeepScreens = 2;

    BubbleList(ChatListView &view, ChatListModel &model, BubbleListHost host, QObject *parent = nullptr);
    ~BubbleList() override;

    // Installs bubbles on `view`, wired to the session of the model's state (nothing when the
    // state has no session).
    static BubbleList *install(ChatListView &view, ChatListModel &model);
    // Installs bubbles wired to `host`; attachments open in the viewers unless the host opens them.
    static BubbleList *install(ChatListView &view, ChatListModel &model, BubbleListHost host);
    static BubbleListHost sessionHost(SessionContext &session, ChannelChatState &state, ChatListView &view);
    // What opens a tapped attachment when the host does not: videos (and decrypted files of the
    // private media folder) in the video viewer, pictures in the image viewer, over `view`.
    static decltype(BubbleListHost::openAttachment) attachmentViewers(ChatListView &view, SessionContext &session);
    // Link and invite cards through the session's services (`direct`: a direct conversation's
    // previews come from the central service), and links opened by the launcher.
    static void wireCards(BubbleListHost &host, SessionContext &session, bool direct);
    // The profile card of a user tapped in a message of `view` (`server` naming none in a direct
    // conversation; otherwise the user's roles on that server are shown once the members load).
    // `viewerBits`: the viewer's rights in the channel (a bot author's card offers its management
    // to administrators and server managers).
    static void showAuthorCard(SessionContext &session, QWidget &view, const CommunityTarget &server,
                               const ChatMessage &m, const QString &userId, qint64 viewerBits = 0);

    BubbleRowPainter &painter() const { return *m_painter; }
    RowKeys &keys() const { return *m_keys; }
    BubbleActionBar *actionBar() const;
    const QString &hoveredId() const;
    BubbleEditor *editor() const;
    BubbleActionSheet *sheet() const;
    // The audio and file cards over the rows on screen.
    MediaOverlays &mediaOverlays() const { return *m_overlays; }
    // The parts that keep the rows' pictures.
    const RowPictures &pictures() const { return *m_pictures; }
    const SealedPictures &sealedPictures() const { return *m_sealed; }
    SealedMedia &sealedMedia() const { return *m_sealedMedia; }
    const AnimatedFrames &animatedFrames() const { return *m_frames; }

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
    bool showsFailure(const QString &address) const;
    // Lets go of what rows far from the viewport hold (as scrolling does once it moved a screen).
    void releaseFar();

private:
    void relayout(const QString &id) override;
    void repaint(const QString &id) override;
    void repaintAll() override;
    void invalidateNamed();

    RowParts parts();
    std::optional<BubbleInput> inputFor(const ChatRowContent &row);
    quint64 revisionOf(const ChatRowContent &row);
    bool offersBar(const ChatMessage &message);
    void dispatch(const ChatMessage &message, const HitRegion &hit);
    void openSealed(const QString &key);
    // A tapped address of the message's text or cards: the app's own invite joins through
    // openInvite when the host has one, anything else opens through openLink.
    void openAddress(const QString &messageId, const QString &url);
    void joinFrom(const QString &messageId, const QString &inviteUrl);
    void runAction(const QString &messageId, Action action);
    // A row's message took a new id in place (see ChatListModel::rowIdChanged).
    void renameMessage(const QString &from, const QString &to);
    void blockedChanged();
    void scrolled();

    ChatListView &m_view;
    ChatListModel &m_model;
    BubbleListHost m_host;
    QPointer<SessionContext> m_session;
    BubbleRowPainter *m_painter; // owned by the view
    std::shared_ptr<BubbleLayoutCache> m_cache;
    QSet<QString> m_toInvalidate; // rows the parts named, handed to the model together
    bool m_invalidating = false;  // the model signals rows a part named
    double m_sweptAt = 0; // the offset of the last release of far rows
    std::unique_ptr<RowInputs> m_inputs;
    LinkCards *m_cards = nullptr; // the parts below are children
    RowPolls *m_polls = nullptr;
    RowPets *m_pets = nullptr;
    RowPictures *m_pictures = nullptr;
    SealedPictures *m_sealed = nullptr;
    SealedMedia *m_sealedMedia = nullptr; // sealed audio and video behind their cards
    AnimatedFrames *m_frames = nullptr;
    RowPointer *m_pointer = nullptr;
    RowKeys *m_keys = nullptr;
    RowSheets *m_sheets = nullptr;
    RowEditor *m_editor = nullptr;
    MediaOverlays *m_overlays = nullptr;
};

} // namespace bubbles
