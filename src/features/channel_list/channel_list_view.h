#pragma once
// The channel sidebar of one community server: a header with the server's name and its options
// button, and one scrolling list of painted rows (category headers, channels, pinned threads,
// voice members) over ChannelListModel. No widget per row: buttons are hit zones of the painted
// rows, a read-state change repaints only the rows whose counts changed.
//
// A tap on a category header folds it; a tap on a channel or thread picks it (never on a locked
// row); a secondary click or the row's dots open the channel, category or voice member menu with
// the entries the user's bits and rank allow. Managers drag channels and categories (QDrag with a
// private MIME type that only this list accepts): a drop on the upper or lower half of a channel
// lands before or after it, on a category header at the top of that category, on the "CHANNELS"
// header at the top of the uncategorised channels. The new order shows at once; a refused save
// says so and the server's order comes back. Members who may move others drag voice members onto
// another voice channel. The keyboard walks the rows that are not locked (Enter acts as a tap on
// the row, the menu key opens its menu); the rows are the kit's painted list.
//
// Rows answer to accessible ids: "channel-row-<id>" (channels and threads), "category-<id>",
// "channels-header", "voice-member-<channel>-<user>"; tests find a row's box through rowRect().
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/base/reactive.h"
#include "core/channel_list/channel_list_rows.h"
#include "core/voice_view/wave_origins.h"
#include "core/models/channel.h"
#include "core/models/server.h"
#include "features/channel_list/voice_panel.h"
#include "features/voice/voice_member_menu.h"
#include "kit/controls/painted_list/painted_list_view.h"

class ChannelListModel;
class ChannelRowDelegate;
class ChannelListState;
class QAbstractItemView;
class QLabel;
class QMenu;
class QMimeData;
class QToolButton;
class PetWatch;
class SessionContext;

// What the list asks of its host (the home window); an empty hook hides its entry.
struct ChannelListHooks
{
    std::function<void()> openServerSettings;
    std::function<void()> invitePeople;
    std::function<void()> reportServer;
    // After the user confirmed leaving.
    std::function<void()> leaveServer;
    std::function<void(const Channel &)> openVoiceChat;
    std::function<void(const Channel &)> inviteToVoice;
    // The own voice panel's buttons.
    std::function<void()> leaveVoice;
    std::function<void()> toggleMic;
    std::function<void()> toggleDeafen;
    // A voice member's share: watched in the call the user is in, or after joining its channel.
    // Empty: the share is only a mark.
    std::function<void(const QString &userId)> watchShare;
    std::function<void(const Channel &, const QString &userId)> joinAndWatch;
    // The program runs against self-hosted servers only (no reports there).
    bool offgrid = false;
};

class ChannelListView : public QWidget, private painted_list::RowHost
{
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 64;  // px, the server header
    static constexpr int kChannelRow = 36;    // px
    static constexpr int kCategoryRow = 32;   // px
    static constexpr int kThreadRow = 30;     // px
    static constexpr int kMemberRow = 28;     // px
    static constexpr int kThreadIndent = 28;  // px
    static constexpr int kMemberIndent = 48;  // px
    static constexpr int kHitZone = 24;       // px, the dots at a row's end; the invite button's box
    static constexpr int kInviteIcon = 16;    // px
    static constexpr int kDropLineInset = 12; // px
    static constexpr int kMaxBadge = 99;      // mentions shown as a number; above: "99+"
    // The private MIME type of a drag started here; its payload names the list, the kind and ids.
    static inline const QString kDragMime = QStringLiteral("application/x-vebrin-channel-list");

    // The list draws `state` (owned by the host, which starts and updates it).
    ChannelListView(SessionContext &session, ChannelListState &state, QWidget *parent = nullptr);
    ~ChannelListView() override;

    // Called when the user picks a channel or thread.
    void setOnChannelSelected(std::function<void(const Channel &)> handler);
    void setServerName(const QString &name);
    // The open server: its name in the header; its address and id for the bridge and dialogs.
    void setServer(const Server &server);
    void setHooks(ChannelListHooks hooks);
    // The own voice panel at the list's foot while in voice; none hides it.
    void setVoicePanel(const std::optional<VoicePanelState> &state);
    VoicePanel *voicePanel() const { return m_voicePanel; }

    // ---- for tests
    // The box of the row with this accessible id in the rows' viewport; none when there is none.
    std::optional<QRect> rowRect(const QString &accessibleId) const;
    // The accessible ids of the rows in the order shown.
    QStringList shownRows() const;
    // The drag data this list puts on a drag of that row; nullptr when the row cannot be dragged.
    QMimeData *dragDataFor(const QString &accessibleId) const;
    QAbstractItemView *rowsView() const;
    ChannelListModel &model() const { return *m_model; }
    // The menu open now, if any.
    QMenu *openMenu() const;
    // The menu of a voice member open now, if any.
    VoiceMemberMenu *openMemberMenu() const;
    // The mention badge text for a count ("99+" above kMaxBadge).
    static QString badgeText(int mentions);
    // Opens the server options menu as the header's button does.
    void openServerOptions();
    // Where on a row a click lands: its menu dots, its "+" (headers), the invite button (a voice
    // channel under the pointer, when the host invites to voice), or the row itself.
    // A voice member's marks carry their tooltips; a share's mark opens it.
    enum class Zone { row = 0, dots, plus, invite, mark, share };
    Zone zoneAt(int row, const QPoint &pos) const;
    // The box of a row's invite button; none while the row shows none.
    std::optional<QRect> inviteButtonRect(const QString &accessibleId) const;
    // The boxes of a voice member's marks, in the order they follow the name.
    QList<QRect> markRects(const QString &accessibleId) const;

Q_SIGNALS:
    // A snack bar was asked for (its translation key); also shown through the window's toasts.
    void notice(const QString &key);

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class ChannelRowDelegate;

    enum class DragKind { channel, category, member };
    struct DragPayload
    {
        DragKind kind = DragKind::channel;
        QString id;
        QString fromChannelId; // member drags
    };
    struct DropHint
    {
        int row = -1;
        bool below = false;
    };

    void rebuild();
    // Each voice member's avatar as a wave origin (its rectangle clipped to the rows' viewport).
    void registerWaveOrigins();
    std::optional<QRectF> voiceAvatarRect(const QString &accessibleId) const;
    void refreshCounts();
    void retranslate();
    QString accessibleIdOf(const channel_rows::Row &row) const;
    int rowOf(const QString &accessibleId) const;
    std::optional<Channel> channelById(const QString &id) const;

    // The rows view's questions (viewport coordinates).
    QString accessibleIdOfRow(int row) const override;
    QList<painted_list::HitZone> zonesOf(int row, const QRect &rowRect) const override;
    void rowClicked(int row, int zone, const QPoint &globalPos) override;
    bool rowFocusable(int row) const override;
    void rowMenuRequested(int row, const QPoint &globalPos) override;
    QMimeData *dragDataOfRow(int row) const override;
    void dragFinished() override;
    bool dropEnters(const QMimeData *data) const override;
    bool dropMoves(int row, const QPoint &pos, const QMimeData *data) override;
    void dropLeaves() override;
    bool dropLands(int row, const QPoint &pos, const QMimeData *data) override;

    void openMenuFor(int row, const QPoint &globalPos);
    bool showsInvite(int row) const;
    QList<channel_rows::MemberMark> marksOf(const channel_rows::Row &row) const;
    std::optional<DragPayload> payloadOf(const QMimeData *data) const;
    // Whether the row takes this drag; `hint` set to where the line goes.
    bool accepts(int row, const DragPayload &payload) const;
    void dragOver(int row, const QPoint &pos, const DragPayload &payload);
    void dragLeft();
    void dropped(int row, const QPoint &pos, const DragPayload &payload);

    void showChannelMenu(const channel_rows::Row &row, const QPoint &globalPos);
    void showCategoryMenu(const channel_rows::Row &row, const QPoint &globalPos);
    void showMemberMenu(const channel_rows::Row &row, const QPoint &globalPos);
    // A voice member kicked after a confirmation, or banned through the ban dialog; `bits` are the
    // user's on the server.
    QCoro::Task<> kickVoiceMember(CommunityTarget server, QString userId, QString shownName);
    QCoro::Task<> banVoiceMember(CommunityTarget server, QString userId, QString shownName, qint64 bits);
    void showThreadMenu(const channel_rows::Row &row, const QPoint &globalPos);
    // The notification mode selector and the read toggle of a channel or thread.
    void addNotificationEntries(QMenu *menu, const QString &channelId);
    void addBridgeEntry(QMenu *menu, QAction *before, const Channel &channel);
    // Menu actions (each reloads the list after a change the server took).
    void createChannel();
    void createCategory();
    void editCategory(const Category &category);
    void deleteCategory(const Category &category);
    void editChannel(const Channel &channel);
    void deleteChannel(const Channel &channel);
    // Asks where to (channel_dialogs::askCategory), then moves it there.
    void moveToCategory(const Channel &channel);
    void createThread(const Channel &channel);
    void openPermissions(const Channel &channel);
    void confirmLeaveServer();
    void setNotificationMode(const QString &channelId, int mode);
    void reload();
    std::optional<Category> categoryById(const QString &id) const;
    bool isOwner() const;
    QMenu *newMenu(const QString &name);
    // A snack bar: `text` when given, else the key's text.
    void say(const QString &key, const QString &text = {});
    void runDropChannel(const QString &channelId, std::optional<QString> categoryId, qint64 index);
    void runDropCategory(const QString &categoryId, qint64 index);
    void runAction(QCoro::Task<bool> task, const QString &failureKey);
    // A change of the server's channels asked for from a menu (channel_list_menus.cpp).
    template <typename Answer, typename Result> struct Change;

    QPointer<SessionContext> m_session;
    ChannelListState &m_state;
    ChannelListModel *m_model = nullptr;
    painted_list::RowView *m_rows = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_options = nullptr;
    VoicePanel *m_voicePanel = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<VoiceMemberMenu> m_memberMenu;
    std::function<void(const Channel &)> m_onSelected;
    ChannelListHooks m_hooks;
    Server m_server;
    DropHint m_hint;
    std::optional<DragPayload> m_hovering;
    reactive::Subscription m_changesSub;
    reactive::Subscription m_countsSub;
    // The server's egg card: its pet followed while the egg screens are installed.
    std::shared_ptr<PetWatch> m_pet;
    reactive::Subscription m_petSub;
    std::optional<qint64> m_petEggDays;
    bool m_petEggPaused = false;
    channel_rows::Input rowInput() const;
    void followPet();
    std::vector<voice_wave::OriginRegistration> m_waveOrigins;
    ChannelRowDelegate *m_delegate = nullptr;
};
