/*
 * Lays out the header, the painted rows and the voice panel, and turns clicks, menus and drags on
 * the rows into calls to the list state, the hooks or the moderation service. The state's full
 * changes go to rebuild and its count changes to refreshCounts; both build their input in
 * rowInput, which adds the pet egg. Rows are addressed from outside by accessible id and looked up
 * at each use, since their positions shift. Actions that wait run as detached tasks that test
 * whether the view still exists, and failures end in say.
 */
#include "features/channel_list/channel_list_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/channel_list/channel_list_state.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_egg.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_states.h"
#include "core/services/community/moderation_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/utils/permissions/permissions.h"
#include "core/voice/voice_moderation.h"
#include "core/voice_view/member_menu.h"
#include "features/channel_list/channel_list_model.h"
#include "features/channel_list/channel_row_delegate.h"
#include "features/home/account_pane.h"
#include "features/server_settings/moderation_dialogs.h"
#include "features/voice/voice_member_menu.h"
#include "features/voice/voice_wave_stage.h"
#include "kit/controls/dialogs/in_window.h"
#include "kit/controls/painted_list/painted_list_view.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace {

using channel_rows::Row;
using channel_rows::RowKind;

constexpr int kSidePadding = ChannelRowDelegate::kSidePadding;

// Four fields parted by line breaks: the list's mark, the kind, the id and the channel a member
// comes from. The last break is written even when `from` is empty, because payloadOf insists on
// four parts.
QString dragText(const QString &listId, const QString &kind, const QString &id, const QString &from = {})
{
    return listId + QLatin1Char('\n') + kind + QLatin1Char('\n') + id + QLatin1Char('\n') + from;
}

} // namespace

// ---- the view -------------------------------------------------------------------------------------

ChannelListView::ChannelListView(SessionContext &session, ChannelListState &state, QWidget *parent)
    : QWidget(parent), m_session(&session), m_state(state), m_model(new ChannelListModel(this))
{
    setObjectName(QStringLiteral("channel-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("channel-list-header"));
    header->setFixedHeight(kHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 8, 0);
    m_title = new QLabel;
    // Server names are chosen by users, so markup in them must show as typed.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::Black);
    m_title->setFont(titleFont);
    m_options = new QToolButton;
    m_options->setObjectName(QStringLiteral("channel-list-server-options"));
    m_options->setText(QStringLiteral("\u22EE"));
    m_options->setAutoRaise(true);
    headerRow->addWidget(m_title, 1);
    headerRow->addWidget(m_options);
    connect(m_options, &QToolButton::clicked, this, &ChannelListView::openServerOptions);
    column->addWidget(header);

    m_rows = new painted_list::RowView(*this, QStringLiteral("channel-list-rows"), this);
    m_rows->takeDrops();
    m_rows->setModel(m_model);
    m_delegate = new ChannelRowDelegate(*this, *m_rows);
    m_rows->setItemDelegate(m_delegate);
    // The voice members' banners: the rows repaint once per banner notice.
    session.cosmetics().bannerChanges().listen(this, [this](const quint64 &) { m_rows->viewport()->update(); });
    column->addWidget(m_rows, 1);
    m_voicePanel = new VoicePanel;
    // Hidden until setVoicePanel receives a state.
    m_voicePanel->hide();
    // The hooks are installed after construction, so each handler looks its hook up when pressed
    // and does nothing if it is unset.
    m_voicePanel->setOnLeave([this] {
        if (m_hooks.leaveVoice)
            m_hooks.leaveVoice();
    });
    m_voicePanel->setOnToggleMic([this] {
        if (m_hooks.toggleMic)
            m_hooks.toggleMic();
    });
    m_voicePanel->setOnToggleDeafen([this] {
        if (m_hooks.toggleDeafen)
            m_hooks.toggleDeafen();
    });
    column->addWidget(m_voicePanel);

    // Changes of counts come separately, so that a new message doesn't cost a full rebuild of the
    // rows.
    m_changesSub = m_state.changes().listen(this, [this](const std::monostate &) { rebuild(); });
    m_countsSub = m_state.countChanges().listen(this, [this](const std::monostate &) { refreshCounts(); });
    retranslate();
    // Last in the constructor, because rebuild uses the model, the row view and the delegate.
    rebuild();
}

ChannelListView::~ChannelListView() = default;

void ChannelListView::setOnChannelSelected(std::function<void(const Channel &)> handler)
{
    m_onSelected = std::move(handler);
}

void ChannelListView::setServerName(const QString &name)
{
    m_title->setText(name);
}

void ChannelListView::setServer(const Server &server)
{
    // Compared before m_server is overwritten. An update of the same server still refreshes the
    // name and the owner id the menus use, but leaves the pet watch alone.
    const bool moved = server.id() != m_server.id();
    m_server = server;
    setServerName(server.name());
    if (moved)
        followPet();
}

void ChannelListView::followPet()
{
    // The former server's subscription, watch and egg go first, so its egg card can't appear in
    // the next server's list.
    m_petSub.cancel();
    m_pet.reset();
    m_petEggDays.reset();
    // Only where the egg flow is installed: the card opens it.
    if (m_session && !m_server.id().isEmpty() && petHooks(m_session->app()).egg) {
        m_pet = m_session->pets().watch(m_server.id());
        m_petSub = m_pet->state().watch(this, [this](const PetLoad &load) {
            const std::optional<PetEggSpot> spot = load.view ? petEggSpotOf(*load.view) : std::nullopt;
            const std::optional<qint64> days = spot ? std::optional<qint64>(spot->days) : std::nullopt;
            const bool paused = spot && spot->paused;
            // The pet's state also changes for reasons the egg card doesn't show. Only a new
            // number of days or a change of pause rebuilds the rows: 3 days followed by 3 days,
            // both unpaused, stops here.
            if (days == m_petEggDays && paused == m_petEggPaused)
                return;
            m_petEggDays = days;
            m_petEggPaused = paused;
            rebuild();
        });
    }
    // Needed even without a new watch, to take away the former server's egg row.
    rebuild();
}

// The single source of input for rebuild and refreshCounts. If one of them went straight to the
// state, it would work without the egg that the other one counts in.
channel_rows::Input ChannelListView::rowInput() const
{
    channel_rows::Input in = m_state.rowInput();
    in.petEggDays = m_petEggDays;
    in.petEggPaused = m_petEggPaused;
    return in;
}

void ChannelListView::setHooks(ChannelListHooks hooks)
{
    m_hooks = std::move(hooks);
}

void ChannelListView::setVoicePanel(const std::optional<VoicePanelState> &state)
{
    // The panel is filled before it is shown, so it doesn't appear with the previous call's
    // details. Without a state it is hidden and keeps its old contents.
    if (state)
        m_voicePanel->setState(*state);
    m_voicePanel->setVisible(state.has_value());
}

QMenu *ChannelListView::openMenu() const
{
    return m_menu;
}

QAbstractItemView *ChannelListView::rowsView() const
{
    return m_rows;
}

// Counts up to and including kMaxBadge are written out; the first one above it becomes "99+".
QString ChannelListView::badgeText(int mentions)
{
    return mentions > kMaxBadge ? QStringLiteral("99+") : QString::number(mentions);
}

void ChannelListView::rebuild()
{
    m_model->setRows(channel_rows::buildRows(rowInput()));
    // The list may have become shorter during a drag, and a drop hint beyond its end would point
    // at no row.
    if (m_hint.row >= m_model->rowCount())
        m_hint = {};
    registerWaveOrigins();
    m_delegate->fetchPictures();
}

void ChannelListView::registerWaveOrigins()
{
    // The old registrations are released before the new rows are registered, so members who left
    // don't stay behind.
    m_waveOrigins.clear();
    if (!m_session)
        return;
    auto &origins = m_session->app().attachment<voice_wave::VoiceWaveOrigins>();
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const Row &row = m_model->rowAt(i);
        // Each origin is registered under the member's user id but finds its row by accessible id
        // when asked. A row number stored here would go wrong once rows above it come or go.
        if (row.kind == RowKind::voiceMember)
            m_waveOrigins.push_back(
                origins.add(row.id, [this, id = accessibleIdOf(row)] { return voiceAvatarRect(id); }));
    }
}

std::optional<QRectF> ChannelListView::voiceAvatarRect(const QString &accessibleId) const
{
    const std::optional<QRect> box = rowRect(accessibleId);
    if (!box)
        return std::nullopt;
    // Where the row's delegate paints the avatar: after the member indent, centred in the row.
    constexpr qreal kAvatar = 20;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // QRect::right() is the last pixel inside the box, so 1 is added to reach the edge: a row from
    // 0 with width 240 has right() 239 and its edge at 240.
    const qreal x = rtl ? box->right() + 1 - kMemberIndent - kAvatar : box->left() + kMemberIndent;
    // QRect::center() rounds down to a whole pixel, which the half makes up for. A row 33 high at
    // top 0 has its centre at 16, so the avatar starts at 6.5 and leaves 6.5 below it.
    const QRectF avatar(x, box->center().y() - kAvatar / 2 + 0.5, kAvatar, kAvatar);
    voice_wave::VoiceWaveRect visible;
    // Only the part inside the viewport counts; an avatar scrolled out of sight gives no
    // rectangle.
    if (!probeVisibleRect(m_rows->viewport(), avatar, visible))
        return std::nullopt;
    return visible.toRect();
}

// Touches the model only. The drop hint, wave origins and pictures are handled in rebuild.
void ChannelListView::refreshCounts()
{
    const channel_rows::Input input = rowInput();
    m_model->refreshCounts(input);
}

void ChannelListView::retranslate()
{
    m_options->setToolTip(i18n::tr(QStringLiteral("server_options")));
    // The rows are repainted as well, so texts drawn in the old language don't linger.
    m_rows->viewport()->update();
}

void ChannelListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// The ids by which rows are found again, so no two rows may share one. A member's id includes the
// channel, which keeps the same user apart in two channels. The channel and thread form is also
// spelled out in ChannelListModel::accessibleTextAt, and the two must stay alike.
QString ChannelListView::accessibleIdOf(const Row &row) const
{
    switch (row.kind) {
    case RowKind::uncategorisedHeader:
        return QStringLiteral("channels-header");
    case RowKind::categoryHeader:
        return QStringLiteral("category-") + row.id;
    case RowKind::channel:
    case RowKind::thread:
        return QStringLiteral("channel-row-") + row.id;
    case RowKind::voiceMember:
        return QStringLiteral("voice-member-") + row.parentId + QLatin1Char('-') + row.id;
    case RowKind::petMember:
        return QStringLiteral("pet-voice-row");
    case RowKind::petEgg:
        return QStringLiteral("pet-egg-card");
    }
    return {};
}

int ChannelListView::rowOf(const QString &accessibleId) const
{
    return m_rows->rowOf(accessibleId);
}

QString ChannelListView::accessibleIdOfRow(int row) const
{
    return accessibleIdOf(m_model->rowAt(row));
}

std::optional<QRect> ChannelListView::rowRect(const QString &accessibleId) const
{
    const int row = rowOf(accessibleId);
    if (row < 0)
        return std::nullopt;
    const QRect box = m_rows->visualRect(m_model->index(row));
    // A row that has no area in the view counts as not found.
    if (box.isEmpty())
        return std::nullopt;
    return box;
}

QStringList ChannelListView::shownRows() const
{
    return m_rows->accessibleIds();
}

// Looks among the channels first, then through the threads of each one. The result is a copy, so a
// handler can keep using it after the list changes; an id that has since disappeared gives
// nothing.
std::optional<Channel> ChannelListView::channelById(const QString &id) const
{
    for (const Channel &c : m_state.channels())
        if (c.id() == id)
            return c;
    for (const QList<Channel> &threads : m_state.threadsByChannel())
        for (const Channel &t : threads)
            if (t.id() == id)
                return t;
    return std::nullopt;
}

ChannelListView::Zone ChannelListView::zoneAt(int row, const QPoint &pos) const
{
    return Zone(m_rows->zoneAt(row, pos));
}

QList<painted_list::HitZone> ChannelListView::zonesOf(int row, const QRect &rowRect) const
{
    // Zones are measured in the same inset box the delegate's mark and invite boxes are computed
    // from, so what is drawn and what reacts stay together.
    const QRect box = rowRect.adjusted(kSidePadding, 0, -kSidePadding, 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Row &r = m_model->rowAt(row);
    const bool header = r.kind == RowKind::categoryHeader || r.kind == RowKind::uncategorisedHeader;
    const bool dots = r.kind != RowKind::uncategorisedHeader;
    // Bands from the row's end: the dots take the last one (and the list's margin beyond it), a
    // header's "+" the one before (the last when a header has no dots), the invite button too.
    const int first = kHitZone + ChannelRowDelegate::kRowPadding;
    // The band begins outside the box, at the row's true edge, and is longer by the same amount.
    // With a padding of 8 and `first` at 36, it runs from -8 for 44 and ends at 36, exactly where
    // the next band starts.
    const QRect last = painted_list::bandFromEnd(box, -kSidePadding, first + kSidePadding, rtl);
    QList<painted_list::HitZone> zones;
    if (r.kind == RowKind::voiceMember) {
        const QList<channel_rows::MemberMark> marks = marksOf(r);
        const QList<QRect> boxes = ChannelRowDelegate::memberMarkBoxes(box, marks, rtl);
        // memberMarkBoxes gives one box for each mark, in the same order. A mark that can't be
        // tapped still gets a zone, for its tooltip.
        for (qsizetype i = 0; i < marks.size(); ++i)
            zones.append({int(marks[i].tappable ? Zone::share : Zone::mark), boxes[i], channel_rows::markTip(marks[i]),
                          marks[i].tappable});
    }
    if (dots)
        zones.append({int(Zone::dots), last, {}});
    else if (header && r.canManage)
        zones.append({int(Zone::plus), last, {}});
    // The invite band and a header's "+" begin at the same place, but never meet: the invite is
    // for voice channels, the "+" for headers.
    if (showsInvite(row))
        zones.append({int(Zone::invite), painted_list::bandFromEnd(box, first, kHitZone, rtl),
                      i18n::tr(QStringLiteral("people_invite_voice"))});
    if (header && dots && r.canManage)
        zones.append({int(Zone::plus), painted_list::bandFromEnd(box, first, kHitZone + 4, rtl), {}});
    return zones;
}

QList<channel_rows::MemberMark> ChannelListView::marksOf(const Row &row) const
{
    // Which marks can be tapped depends on the hooks that are set. zonesOf and markRects both ask
    // here, so their boxes agree.
    return channel_rows::memberMarks(row, {bool(m_hooks.watchShare), bool(m_hooks.joinAndWatch)});
}

QList<QRect> ChannelListView::markRects(const QString &accessibleId) const
{
    const int row = rowOf(accessibleId);
    if (row < 0 || m_model->rowAt(row).kind != RowKind::voiceMember)
        return {};
    const QRect box = m_rows->visualRect(m_model->index(row)).adjusted(kSidePadding, 0, -kSidePadding, 0);
    return ChannelRowDelegate::memberMarkBoxes(box, marksOf(m_model->rowAt(row)), layoutDirection() == Qt::RightToLeft);
}

bool ChannelListView::showsInvite(int row) const
{
    // The button exists only on the row under the pointer. The test for a negative row is still
    // needed, because a "no row" value would match an equal one from hoveredRow().
    if (row != m_rows->hoveredRow() || row < 0 || row >= m_model->rowCount() || !m_hooks.inviteToVoice)
        return false;
    const Row &r = m_model->rowAt(row);
    return r.kind == RowKind::channel && r.isVoice && !r.locked;
}

std::optional<QRect> ChannelListView::inviteButtonRect(const QString &accessibleId) const
{
    const int row = rowOf(accessibleId);
    if (row < 0 || !showsInvite(row))
        return std::nullopt;
    const QRect box = m_rows->visualRect(m_model->index(row)).adjusted(kSidePadding, 0, -kSidePadding, 0);
    // This is the button's own box; the zone that reacts to a click is the band made in zonesOf.
    return ChannelRowDelegate::inviteBox(box, layoutDirection() == Qt::RightToLeft);
}

void ChannelListView::rowClicked(int row, int zone, const QPoint &global)
{
    // A copy, because folding a category or running a hook can replace the model's rows while this
    // method is still using the row.
    const Row r = m_model->rowAt(row);
    switch (r.kind) {
    case RowKind::uncategorisedHeader:
        if (zone == int(Zone::plus))
            createChannel();
        return;
    case RowKind::categoryHeader:
        // Each header has a zone for the dots, but they open a menu only for someone who can
        // manage it. For anybody else a click there folds or unfolds the category like a click on
        // the name.
        if (r.canManage && zone == int(Zone::dots))
            openMenuFor(row, global);
        else if (zone == int(Zone::plus))
            createChannel();
        else
            m_state.toggleFolded(r.id);
        return;
    case RowKind::channel:
    case RowKind::thread:
        // A locked channel ignores clicks in all its zones, the dots included.
        if (r.locked)
            return;
        if (zone == int(Zone::dots)) {
            openMenuFor(row, global);
            return;
        }
        if (zone == int(Zone::invite)) {
            if (const auto channel = channelById(r.id); channel && m_hooks.inviteToVoice)
                m_hooks.inviteToVoice(*channel);
            return;
        }
        // The channel may have gone since the row was painted; then the click does nothing.
        if (const auto channel = channelById(r.id); channel && m_onSelected)
            m_onSelected(*channel);
        return;
    case RowKind::voiceMember:
        if (zone == int(Zone::share)) {
            // A live member's share can be watched directly, otherwise the channel is joined
            // first. r.live is tested again in the second branch because a live member also gets
            // there when watchShare is unset, and must not cause a join.
            if (r.live && m_hooks.watchShare)
                m_hooks.watchShare(r.id);
            else if (const auto channel = channelById(r.parentId); !r.live && channel && m_hooks.joinAndWatch)
                m_hooks.joinAndWatch(*channel, r.id);
            return;
        }
        openMenuFor(row, global);
        return;
    case RowKind::petMember:
        if (m_session)
            showPetCard(petHooks(m_session->app()), this, m_state.params().serverId);
        return;
    case RowKind::petEgg:
        if (m_session)
            showPetEgg(petHooks(m_session->app()), this, m_server.id());
        return;
    }
}

bool ChannelListView::rowFocusable(int row) const
{
    // Locked rows are passed over by the focus, matching rowClicked, which ignores them.
    return !m_model->rowAt(row).locked;
}

void ChannelListView::rowMenuRequested(int row, const QPoint &globalPos)
{
    // Unlike a click on the dots, this road doesn't test for a locked row.
    openMenuFor(row, globalPos);
}

void ChannelListView::openMenuFor(int row, const QPoint &globalPos)
{
    // One row menu at a time. Closing comes before the switch, so kinds without a menu still
    // dismiss the one that is open.
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
        m_menu = nullptr;
    }
    // Copied for the same reason as in rowClicked: the rows may change while a menu is being put
    // up.
    const Row r = m_model->rowAt(row);
    switch (r.kind) {
    case RowKind::categoryHeader:
        showCategoryMenu(r, globalPos);
        break;
    case RowKind::channel:
        showChannelMenu(r, globalPos);
        break;
    case RowKind::thread:
        showThreadMenu(r, globalPos);
        break;
    case RowKind::voiceMember:
        showMemberMenu(r, globalPos);
        break;
    case RowKind::petMember:
    case RowKind::uncategorisedHeader:
    case RowKind::petEgg:
        break;
    }
}

QMenu *ChannelListView::newMenu(const QString &name)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(name);
    // The menu deletes itself on closing; m_menu is only kept so that openMenuFor can dismiss it
    // and openMenu can return it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    return menu;
}

// The signal carries the key, while the toast shows `text`, or the key's translation when `text`
// is empty. Without a messenger for this widget only the signal goes out.
void ChannelListView::say(const QString &key, const QString &text)
{
    emit notice(key);
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({text.isEmpty() ? i18n::tr(key) : text, kToastDuration, {}, {}});
}

namespace {

// A free coroutine with its own copies of everything, so it can outlast the view. A failure is
// reported only if the view is still there; success says nothing.
QCoro::Task<> awaitAction(QPointer<ChannelListView> view, QCoro::Task<bool> task, QString failureKey,
                          std::function<void(const QString &)> say)
{
    const bool ok = co_await std::move(task);
    if (!ok && view)
        say(failureKey);
}

} // namespace

// The common road for actions that answer true or false. failureKey is a translation key, not
// finished text.
void ChannelListView::runAction(QCoro::Task<bool> task, const QString &failureKey)
{
    QPointer<ChannelListView> self(this);
    async::detach(this,
                  awaitAction(self, std::move(task), failureKey,
                              [self](const QString &key) {
                                  if (self)
                                      self->say(key);
                              }),
                  "channel list action");
}

// No category means the channel goes among the uncategorised ones. `index` counts places without
// the dragged channel itself, as worked out in dropped.
void ChannelListView::runDropChannel(const QString &channelId, std::optional<QString> categoryId, qint64 index)
{
    runAction(m_state.dropChannel(channelId, std::move(categoryId), index), QStringLiteral("channel_reorder_failed"));
}

void ChannelListView::runDropCategory(const QString &categoryId, qint64 index)
{
    runAction(m_state.dropCategory(categoryId, index), QStringLiteral("category_reorder_failed"));
}

void ChannelListView::showMemberMenu(const Row &row, const QPoint &globalPos)
{
    if (!m_session)
        return;
    const QString userId = row.id;
    const qint64 bits = m_state.permissions();
    const bool admin = (bits & permissions::kAdministrator) != 0;
    // Bots can't be moderated from here, and canActOnMember has the last word on everybody else.
    // Where this is false, every entry below is off, even for an administrator.
    const bool allowed = !userId.startsWith(QLatin1String("bot:")) && m_state.canActOnMember(userId);
    voice_view::MemberMenuInputs in;
    in.userId = userId;
    in.displayName = row.title;
    // Administrator stands in for each single permission. Someone with only kMuteMembers gets the
    // mute entry but not deafen, disconnect, kick or ban.
    in.canMute = allowed && (admin || (bits & permissions::kMuteMembers));
    in.canDeafen = allowed && (admin || (bits & permissions::kDeafenMembers));
    in.canDisconnect = allowed && (admin || (bits & permissions::kManageMembers));
    in.canBlockSoundboard = allowed && voice_view::soundboardBlockAllowed(bits);
    // Kicks and bans are the member managers' (the service's rule for both).
    in.canKick = in.canBan = allowed && (admin || (bits & permissions::kManageMembers));
    in.isServerMuted = row.serverMuted;
    in.isServerDeafened = row.serverDeafened;
    in.soundboardServerId = m_server.id();
    in.currentUserId = m_session->identity().userId;
    in.serverOwnerId = m_server.ownerId();
    // With no entry allowed, no empty menu is opened, and one already open stays.
    if (voice_view::moderationEntries(in).isEmpty())
        return;
    if (m_memberMenu)
        m_memberMenu->close();
    QPointer<ChannelListView> self(this);
    const QString failed = QStringLiteral("action_failed");
    // The server whose member was picked, whatever is selected when the entry is chosen.
    const CommunityTarget server = CommunityTarget::of(m_server);
    VoiceMemberMenuActions actions;
    // The voice room's road: the one moderation request, on the server of this list.
    const auto moderate = [self, server, failed](voice::MemberAction action) {
        if (self && self->m_session)
            self->runAction(voice::moderateMember(self->m_session->moderation(), server, std::move(action)), failed);
    };
    actions.serverMute = [moderate, userId](bool muted) { moderate(voice::MemberAction::serverMute(userId, muted)); };
    actions.serverDeafen = [moderate, userId](bool deafened) {
        moderate(voice::MemberAction::serverDeafen(userId, deafened));
    };
    actions.disconnect = [moderate, userId] { moderate(voice::MemberAction::disconnect(userId)); };
    QPointer<SessionContext> session = m_session;
    // This lambda is itself a coroutine, and its captures live in the closure, not in the
    // coroutine's frame. It therefore reads them before the wait and not after it.
    actions.setSoundboardBlocked = [session, server, userId](bool blocked) -> QCoro::Task<> {
        // The task returns no value, so an exception is how the awaiting side learns that nothing
        // was sent.
        if (!session)
            throw std::runtime_error("no session");
        auto request = voice_view::setSoundboardBlocked(session->api(), server, userId, blocked);
        co_await std::move(request);
    };
    actions.soundboardBlockedUsers = [session, server]() -> QCoro::Task<std::optional<QSet<QString>>> {
        // No answer at all, as opposed to an empty set, which would mean that nobody is blocked.
        if (!session)
            co_return std::nullopt;
        auto request = voice_view::soundboardBlockedUsers(session->api(), server);
        co_return co_await std::move(request);
    };
    actions.notice = [self](const QString &key) {
        if (self)
            self->say(key);
    };
    const QString shownName = row.title;
    actions.kick = [self, server, userId, shownName] {
        if (self)
            async::detach(self, self->kickVoiceMember(server, userId, shownName), "voice member kick");
    };
    // The permission bits are those the menu was opened with, so the ban dialog works from the
    // same rights as the entry that led to it.
    actions.ban = [self, server, userId, shownName, bits] {
        if (self)
            async::detach(self, self->banVoiceMember(server, userId, shownName, bits), "voice member ban");
    };
    auto *menu = new VoiceMemberMenu(m_session->app(), in, std::move(actions), this);
    overlay::inWindow(menu, this, globalPos);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_memberMenu = menu;
    menu->open();
}

VoiceMemberMenu *ChannelListView::openMemberMenu() const
{
    return m_memberMenu;
}

// The arguments are by value because the caller's menu and row can be gone while the question is
// open.
QCoro::Task<> ChannelListView::kickVoiceMember(CommunityTarget server, QString userId, QString shownName)
{
    QPointer<ChannelListView> self(this);
    auto asking = DangerConfirmDialog::ask(this, i18n::tr("kick"),
                                           i18n::tr("kick_confirm") + QLatin1Char(' ') + shownName + QLatin1Char('?'),
                                           i18n::tr("kick"));
    const bool confirmed = co_await std::move(asking);
    // self has to be tested first: if the view was destroyed during the question, reading
    // m_session would touch a dead object.
    if (!self || !confirmed || !m_session)
        co_return;
    runAction(m_session->moderation().kickMember(server, userId), QStringLiteral("action_failed"));
}

QCoro::Task<> ChannelListView::banVoiceMember(CommunityTarget server, QString userId, QString shownName, qint64 bits)
{
    if (!m_session)
        co_return;
    // The dialog sends the ban and says a refusal itself.
    auto banning = server_settings::showBanDialog(*m_session, server, userId, shownName, this, bits);
    // Nothing after this wait uses the view, so no guard is needed here.
    co_await std::move(banning);
}

// ---- drag and drop --------------------------------------------------------------------------------

QMimeData *ChannelListView::dragDataFor(const QString &accessibleId) const
{
    const int index = rowOf(accessibleId);
    if (index < 0)
        return nullptr;
    const Row &row = m_model->rowAt(index);
    // The view's address in hexadecimal marks the drag as its own; payloadOf compares it on the
    // way back.
    const QString me = QString::number(quintptr(this), 16);
    QString text;
    // Channels and categories need the right to manage channels. A member needs the right to drag
    // members, which also depends on the window's width, and must be someone the user may act on.
    // Threads, pets, bots and the uncategorised header give no data, so no drag starts.
    if (row.kind == RowKind::channel && m_state.canManageChannels())
        text = dragText(me, QStringLiteral("channel"), row.id);
    else if (row.kind == RowKind::categoryHeader && m_state.canManageChannels())
        text = dragText(me, QStringLiteral("category"), row.id);
    else if (row.kind == RowKind::voiceMember && !row.id.startsWith(QLatin1String("bot:")) &&
             m_state.canDragMembers(window()->width()) && m_state.canActOnMember(row.id))
        text = dragText(me, QStringLiteral("member"), row.id, row.parentId);
    if (text.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(kDragMime, text.toUtf8());
    return data;
}

std::optional<ChannelListView::DragPayload> ChannelListView::payloadOf(const QMimeData *data) const
{
    if (!data || !data->hasFormat(kDragMime))
        return std::nullopt;
    // Empty parts are kept by the split, so a channel's text with nothing after the last break
    // still makes four. An id containing a line break would make five and be refused.
    const QStringList parts = QString::fromUtf8(data->data(kDragMime)).split(QLatin1Char('\n'));
    // Only drags this list started.
    if (parts.size() != 4 || parts[0] != QString::number(quintptr(this), 16) || parts[2].isEmpty())
        return std::nullopt;
    DragPayload p;
    if (parts[1] == QLatin1String("channel"))
        p.kind = DragKind::channel;
    else if (parts[1] == QLatin1String("category"))
        p.kind = DragKind::category;
    else if (parts[1] == QLatin1String("member"))
        p.kind = DragKind::member;
    else
        return std::nullopt;
    p.id = parts[2];
    p.fromChannelId = parts[3];
    return p;
}

bool ChannelListView::accepts(int index, const DragPayload &payload) const
{
    // Channels land on other channels or on either kind of header, categories on other category
    // headers, and members on voice channels other than their own.
    const Row &row = m_model->rowAt(index);
    switch (payload.kind) {
    case DragKind::channel:
        // Tested again during the drag, since the permission can be withdrawn after it began.
        if (!m_state.canManageChannels())
            return false;
        return (row.kind == RowKind::channel && row.id != payload.id) || row.kind == RowKind::categoryHeader ||
               row.kind == RowKind::uncategorisedHeader;
    case DragKind::category:
        return m_state.canManageChannels() && row.kind == RowKind::categoryHeader && row.id != payload.id;
    case DragKind::member:
        return m_state.canDragMembers(window()->width()) && row.kind == RowKind::channel && row.isVoice &&
               row.id != payload.fromChannelId;
    }
    return false;
}

void ChannelListView::dragOver(int index, const QPoint &pos, const DragPayload &payload)
{
    // A negative index leaves the hint at its default, which is how dropMoves wipes it over a row
    // that refuses the drop.
    DropHint next;
    if (index >= 0) {
        const QRect box = m_rows->visualRect(m_model->index(index));
        if (box.height() <= 0)
            return;
        // In a row 33 high half is 16, so offset 16 still means above and 17 means below.
        next = {index, pos.y() - box.top() > box.height() / 2};
    }
    // Move events come far more often than the hint changes; only a new place or another dragged
    // item repaints.
    if (next.row == m_hint.row && next.below == m_hint.below && m_hovering && m_hovering->id == payload.id)
        return;
    m_hint = next;
    m_hovering = payload;
    m_rows->viewport()->update();
}

void ChannelListView::dragLeft()
{
    m_hint = {};
    m_hovering.reset();
    m_rows->viewport()->update();
}

void ChannelListView::dropped(int index, const QPoint &pos, const DragPayload &payload)
{
    const QRect box = m_rows->visualRect(m_model->index(index));
    // The half of the row and the row itself are taken before anything else, because the calls
    // below can change the list.
    const bool below = pos.y() - box.top() > box.height() / 2;
    const Row row = m_model->rowAt(index);
    dragLeft();
    switch (payload.kind) {
    case DragKind::channel:
        if (row.kind == RowKind::channel) {
            qint64 at = 0;
            // Counts the target category's channels that come before the target, leaving out the
            // dragged one. With A, B, C in a category, dropping A on the lower half of C skips A,
            // counts B, stops at C with 1 and adds 1: place 2, giving B, C, A. A channel without a
            // category compares as an empty id, like the row's.
            for (const Channel &c : m_state.channels()) {
                if (c.id() == payload.id || c.categoryId().value_or(QString()) != row.categoryId)
                    continue;
                if (c.id() == row.id)
                    break;
                ++at;
            }
            runDropChannel(payload.id, row.categoryId.isEmpty() ? std::nullopt : std::optional<QString>(row.categoryId),
                           at + (below ? 1 : 0));
        } else if (row.kind == RowKind::categoryHeader) {
            // A drop on a header puts the channel first in that category, whichever half was hit.
            runDropChannel(payload.id, row.id, 0);
        } else {
            // accepts lets only the uncategorised header get this far, so the channel becomes the
            // first without a category.
            runDropChannel(payload.id, std::nullopt, 0);
        }
        return;
    case DragKind::category: {
        qint64 at = 0;
        // The same count over the categories. With X, Y, Z, dropping Z on the upper half of Y
        // counts X and stops at 1, giving X, Z, Y.
        for (const Category &c : m_state.categories()) {
            if (c.id() == payload.id)
                continue;
            if (c.id() == row.id)
                break;
            ++at;
        }
        runDropCategory(payload.id, at + (below ? 1 : 0));
        return;
    }
    case DragKind::member:
        // The row dropped on is the voice channel the member is moved to.
        if (m_session)
            runAction(voice::moderateMember(m_session->moderation(), CommunityTarget::of(m_server),
                                            voice::MemberAction::move(payload.id, row.id)),
                      QStringLiteral("voice_move_failed"));
        return;
    }
}

QMimeData *ChannelListView::dragDataOfRow(int row) const
{
    return dragDataFor(accessibleIdOfRow(row));
}

void ChannelListView::dragFinished()
{
    // Clears the hint however the drag ended, also when it was cancelled or let go elsewhere.
    dragLeft();
}

bool ChannelListView::dropEnters(const QMimeData *data) const
{
    // Only asks whether the drag is this list's own; whether a certain row takes it is decided on
    // each move.
    return payloadOf(data).has_value();
}

bool ChannelListView::dropMoves(int row, const QPoint &pos, const QMimeData *data)
{
    const auto payload = payloadOf(data);
    if (!payload || row < 0 || !accepts(row, *payload)) {
        // The hint is cleared for a refused row, so no line is drawn where a drop would do
        // nothing. A foreign drag has no payload and passes an empty one.
        dragOver(-1, pos, payload.value_or(DragPayload{}));
        return false;
    }
    dragOver(row, pos, *payload);
    return true;
}

void ChannelListView::dropLeaves()
{
    dragLeft();
}

bool ChannelListView::dropLands(int row, const QPoint &pos, const QMimeData *data)
{
    const auto payload = payloadOf(data);
    // Checked again on landing, because the rows or the permissions may have changed since the
    // last move.
    if (!payload || row < 0 || !accepts(row, *payload)) {
        dragLeft();
        return false;
    }
    dropped(row, pos, *payload);
    return true;
}
