#include "features/bubbles/bubble_list.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolTip>

#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/desktop/animated_image_player.h"
#include "app/root/session_root.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/http.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/boot_support/winter_snow.h"
#include "core/bubbles/attachment_owner.h"
#include "core/bubbles/media_safety.h"
#include "core/bubbles/mpv_player.h"
#include "core/bubbles/preview_opt_ins.h"
#include "core/cache/cache_manager.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/chat_grouping.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/focus/app_focus.h"
#include "core/home/open_community.h"
#include "core/l10n/translations.h"
#include "core/models/reaction.h"
#include "core/services/community/invite_service.h"
#include "core/services/community/member_service.h"
#include "core/services/cosmetics/hat_tints.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/services/friend_service.h"
#include "core/services/media/link_preview_service.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "core/services/messaging/recent_destinations.h"
#include "core/utils/links/internal_links.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/media/download_native.h"
#include "core/utils/text/composite_subscription.h"
#include "core/utils/text/forward_helpers.h"
#include "features/bubbles/action_sheet.h"
#include "features/bubbles/bubble_view.h"
#include "features/bubbles/image_viewer.h"
#include "features/bubbles/message_dialogs.h"
#include "features/bubbles/reaction_popup.h"
#include "features/bubbles/video_viewer.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/emoji/picker_custom_art.h"
#include "features/profiles/profile_card.h"

namespace bubbles {
namespace {

constexpr int kBarEndOffset = 54; // px from the row's end edge, as a single bubble places it
constexpr auto kCopiedNote = std::chrono::seconds(1);
constexpr auto kFailureNote = std::chrono::seconds(4);
constexpr qsizetype kMaxPicturesAsked = 2000; // addresses remembered as asked for
constexpr int kPictureKiB = 64 * 1024;        // decoded pictures kept for painting
constexpr qsizetype kMaxCards = 2000;         // messages whose link and invite cards are kept
constexpr qsizetype kMaxPlayers = 24;         // animated emoji and stickers playing at once
// Opened sealed pictures share the picture cache under this prefix before their address.
const QString kSealedPrefix = QStringLiteral("sealed:");

QString pollRevisionText(const Poll &poll)
{
    return QString::fromStdString(poll.toJson().dump());
}

// A hat's name: its translation when there is one, else its id in words ("top_hat": "top hat").
QString hatName(const QString &id)
{
    QString words = id;
    words.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    return i18n::trOr(QStringLiteral("hat_name_") + id, words);
}

} // namespace

BubbleList::BubbleList(ChatListView &view, ChatListModel &model, BubbleListHost host, QObject *parent)
    : QObject(parent), m_view(view), m_model(model), m_host(std::move(host)),
      m_cache(std::make_shared<BubbleLayoutCache>()), m_session(model.source().session())
{
    m_pictures.setMaxCost(kPictureKiB);
    auto painter = std::make_unique<BubbleRowPainter>(
        [this](const ChatRowContent &row) { return inputFor(row); },
        [this](const ChatRowContent &row) { return revisionOf(row); }, m_cache,
        [v = QPointer<ChatListView>(&view)] { return v && v->window() ? v->window()->size() : QSize(); });
    m_painter = painter.get();
    PaintSources sources;
    // Each address is asked for once; a picture that arrives repaints the rows that wait for it,
    // one that fails leaves its placeholder (asking again on every paint would keep the list
    // repainting).
    sources.picture = [this](const QString &address) -> QImage {
        if (const QImage *kept = m_pictures.object(address))
            return *kept;
        if (!m_session || m_failedPictures.contains(address))
            return {};
        const QString row = m_view.paintingRowId();
        if (m_picturesAsked.contains(address)) {
            if (const auto waiting = m_pictureRows.find(address); waiting != m_pictureRows.end() && !row.isEmpty())
                waiting->insert(row);
            return {};
        }
        if (m_picturesAsked.size() >= kMaxPicturesAsked) {
            m_picturesAsked.clear();
            m_failedPictures.clear();
        }
        m_picturesAsked.insert(address);
        // An address that failed a while ago (the session's failed set) is not fetched again.
        if (m_session->caches().failedImages.get(address)) {
            pictureFailed(address, {});
            return {};
        }
        m_pictureRows.insert(address, row.isEmpty() ? QSet<QString>() : QSet<QString>{row});
        QPointer<ChatListView> v(&m_view);
        QPointer<BubbleList> self(this);
        auto asking = std::make_shared<bool>(true);
        m_session->app().ui().images().fetch(
            QUrl(resolvedAddress(address)), m_view.viewport(), [v, self, address, asking](const QImage &arrived) {
                if (!self || !v)
                    return;
                const QSet<QString> rows = self->m_pictureRows.take(address);
                if (arrived.isNull()) {
                    self->pictureFailed(address, rows);
                    return;
                }
                self->m_pictures.insert(address, new QImage(arrived), int(arrived.sizeInBytes() / 1024) + 1);
                if (*asking)
                    return; // handed over at once: the paint that asked draws it
                if (rows.isEmpty())
                    v->viewport()->update();
                for (const QString &id : rows)
                    v->updateRow(id);
            });
        *asking = false;
        const QImage *kept = m_pictures.object(address);
        return kept ? *kept : QImage();
    };
    sources.sealedPicture = [this](const QString &address) { return sealedPicture(address); };
    sources.pictureFailed = [this](const QString &address) { return m_failedPictures.contains(address); };
    if (m_session) {
        // Custom emoji as the picker paints them: looked up through the session's service, the
        // pictures fitted to their box; a picture that arrives repaints the list.
        m_customArt = new PickerCustomArt(&m_session->customEmojis(), m_session->app().ui(), this);
        connect(m_customArt, &PickerCustomArt::changed, &view, [v = QPointer<ChatListView>(&view)] {
            if (v)
                v->viewport()->update();
        });
        sources.customEmoji = [this](QPainter &p, const QRectF &box, const markup::CustomEmojiRun &e) {
            paintCustomEmoji(p, box, e);
        };
    }
    sources.frame = [this](const QString &address, int pixels) {
        return playingFrame(resolvedAddress(address), pixels);
    };
    sources.poster = [this, fetch = sources.picture](const QString &video) { return posterFor(video, fetch); };
    m_painter->setPictures(sources);
    // A blocked author's collapsed row copies its notice, never the message it keeps back.
    m_painter->setTexts([this](const ChatRowContent &row) -> std::optional<chat_selection::RowTexts> {
        const ChatMessage *m = messageOf(row.id);
        if (!m || !collapsed(*m))
            return std::nullopt;
        return chat_selection::RowTexts{QString(), i18n::tr(QStringLiteral("blocked_message"))};
    });
    view.setRowPainter(std::move(painter));
    MediaOverlays::Services media;
    if (m_session) {
        media.players = programPlayerFactory(m_session->app());
        media.volume = &m_session->app().mediaVolume();
        media.client = http::createHttpClient(this);
        media.images = m_session->app().ui().imagesPtr();
        media.timers = &m_session->app().timers();
        media.clock = &m_session->app().clock();
        media.backgrounded = [focus = &m_session->app().focus()] { return focus->isPaused(); };
        media.resolve = [this](const QString &address) { return resolvedAddress(address); };
    }
    m_imageSaver = new AttachmentSaver(media.client, this);
    m_overlays = new MediaOverlays(view, model, *m_painter, std::move(media), this);
    view.viewport()->setMouseTracking(true);
    view.viewport()->installEventFilter(this);
    connect(&view, &ChatListView::offsetChanged, this, [this] {
        placeBar();
        placeEditor();
    });
    // The grouping of attachment bursts follows the list: worked out again on first use after a
    // change, and rows whose bubble it changed are measured again.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_groupsStale = true;
        m_idsChanged = true;
    });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        remeasureRegrouped();
        placeBar();
        placeEditor();
    });
    connect(&model, &QAbstractItemModel::dataChanged, this, [this] {
        m_groupsStale = true;
        remeasureRegrouped();
    });
    // Messages coming or going (an arrival may join a burst, a delete may split one): the grouping
    // is worked out again when a row next asks for it, and a row it changed has another revision,
    // so the list measures it again once it comes near the viewport.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&model, signal, this, [this] { m_groupsStale = true; });
    connect(&model, &ChatListModel::rowIdChanged, this, &BubbleList::renameMessage);
    watchOptIns();
    // Other people's votes: the socket's copy of a changed poll of a channel.
    if (m_session && !model.source().isDirect())
        if (const auto ws = m_session->api().communityWs)
            m_pollSub = std::make_unique<BroadcastSubscription<Json>>(ws->on(QStringLiteral("poll_updated")), this,
                                                                      [this](const Json &f) { pollUpdated(f); });
    if (m_session && m_host.isBlocked) {
        m_session->friends().listen(this, [this] { blockedChanged(); });
        async::detach(this, m_session->friends().ensureBlockedLoaded(), "loading the blocked users");
    }
}

BubbleList::~BubbleList() = default;

void BubbleList::renameMessage(const QString &from, const QString &to)
{
    // What the row keeps goes with it: its poll and cards, a blocked author's shown message, the
    // pictures it waits for, its sealed picture, and the hover.
    const auto move = [&](auto &hash) {
        if (auto it = hash.find(from); it != hash.end()) {
            auto value = std::move(*it);
            hash.erase(it);
            hash.insert(to, std::move(value));
        }
    };
    move(m_polls);
    move(m_cards);
    move(m_sealedKeyOf);
    for (QSet<QString> *ids : {&m_revealed, &m_pollsAsked})
        if (ids->remove(from))
            ids->insert(to);
    for (QSet<QString> &rows : m_pictureRows)
        if (rows.remove(from))
            rows.insert(to);
    if (m_hoveredId == from) {
        m_hoveredId = to;
        m_painter->setHover(to, m_hoveredChip);
    }
    m_groupsStale = true;
    m_idsChanged = true;
}

void BubbleList::setHost(BubbleListHost host)
{
    m_host = std::move(host);
    watchOptIns();
    m_polls.clear();
    m_pollsAsked.clear();
    m_cache->clear();
    m_view.viewport()->update();
}

BubbleList *BubbleList::install(ChatListView &view, ChatListModel &model)
{
    SessionContext *session = model.source().session();
    ChannelChatState *state = model.source().channelState();
    if (!session || !state)
        return nullptr;
    return install(view, model, sessionHost(*session, *state, view));
}

BubbleList *BubbleList::install(ChatListView &view, ChatListModel &model, BubbleListHost host)
{
    SessionContext *session = model.source().session();
    if (!session)
        return nullptr;
    if (!host.openAttachment)
        host.openAttachment = [v = QPointer<ChatListView>(&view), s = QPointer<SessionContext>(session)](
                                  const ChatMessage &, const QString &address, int, HitKind kind) {
            // The row offers the attachment only once it may load (another host's waits for a
            // request); what opens here is only ever fetched over http or https. Upload addresses
            // carry no extension: the row's kind (from the message's content) decides.
            if (!v || !s || !launcherAccepts(QUrl(address)))
                return;
            if (kind == HitKind::video)
                VideoViewer::open(v, QUrl(address), processLivePlayers(), programPlayerFactory(s->app()),
                                  s->app().timers(), &s->app().mediaVolume());
            else if (kind == HitKind::image)
                ImageViewer::openUrl(v, QUrl(address), s->app().ui().imagesPtr());
        };
    return new BubbleList(view, model, std::move(host), &view);
}

namespace {

QCoro::Task<> toggleReactionThrough(QPointer<SessionContext> session, QPointer<ChannelChatState> state,
                                    CommunityTarget target, QString messageId, QString emoji)
{
    if (!session)
        co_return;
    auto call = session->messageActions().toggleReaction(std::move(target), emoji, messageId);
    const std::optional<QList<Reaction>> reactions = co_await std::move(call);
    if (!reactions || !state)
        co_return;
    QList<Json> list;
    for (const Reaction &r : *reactions)
        list.append(r.toJson());
    state->onReactions(messageId, list);
}

QCoro::Task<std::optional<Poll>> voteThrough(QPointer<SessionContext> session, CommunityTarget target, QString optionId,
                                             QString pollId)
{
    if (!session)
        co_return std::nullopt;
    auto call = session->messageActions().vote(target, optionId, pollId);
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Poll>> pollThrough(QPointer<SessionContext> session, CommunityTarget target,
                                             QString messageId)
{
    if (!session)
        co_return std::nullopt;
    auto call = session->messageActions().getPollByMessage(std::move(target), messageId);
    co_return co_await std::move(call);
}

QCoro::Task<bool> editThrough(QPointer<ChannelChatState> state, QString messageId, QString content)
{
    if (!state)
        co_return false;
    auto call = state->edit(messageId, content);
    co_return co_await std::move(call);
}

QCoro::Task<QList<Json>> historyThrough(QPointer<SessionContext> session, CommunityTarget target, QString messageId)
{
    if (!session)
        co_return QList<Json>();
    auto call = session->messages().getEditHistory(std::move(target), messageId);
    co_return co_await std::move(call);
}

QCoro::Task<> jumpThrough(QPointer<ChannelChatState> state, QString messageId)
{
    if (!state)
        co_return;
    auto jump = state->jumpTo(messageId);
    co_await std::move(jump);
}

QCoro::Task<> savedQuietly(QCoro::Task<bool> save)
{
    co_await std::move(save);
}

void showNote(QWidget *over, const QString &key, std::chrono::milliseconds duration)
{
    if (!over)
        return;
    if (ToastMessenger *messenger = ToastMessenger::install(over->window()))
        messenger->show(Toast{i18n::tr(key), duration});
}

// The forward share goes to the session's inbox, which opens the share destination sheet; a
// message that gives nothing to share says so.
QCoro::Task<> forwardThrough(QPointer<SessionContext> session, QPointer<ChatListView> view, QString content,
                             std::optional<QString> attachmentUrl)
{
    const QString serverBase = session ? ApiConfig::currentCommunityBaseUrl(session->api()) : QString();
    auto build = messages::buildForwardShare(messages::ForwardedMessage{content, attachmentUrl, serverBase});
    const share::PendingShare built = co_await std::move(build);
    if (!session || !view)
        co_return;
    const PendingShare share = messages::inboxShareOf(built);
    if (share.isEmpty()) {
        showNote(view, QStringLiteral("forward_failed"), kFailureNote);
        co_return;
    }
    session->pendingShare().set(share);
}

// Pins for the server; the row shows the change as the server's frame would, and a refusal says
// that it did not work.
QCoro::Task<> togglePinThrough(QPointer<SessionContext> session, QPointer<ChannelChatState> state,
                               CommunityTarget target, QPointer<ChatListView> view, QString messageId, bool pinned)
{
    if (!session)
        co_return;
    auto call = pinned ? session->messages().unpinMessage(target, messageId)
                       : session->messages().pinMessage(target, messageId);
    const bool ok = co_await std::move(call);
    if (!ok) {
        showNote(view, QStringLiteral("action_failed"), kFailureNote);
        co_return;
    }
    if (state)
        state->onRawFrame(Json{{"type", pinned ? "message_unpinned" : "message_pinned"},
                               {"message", Json{{"id", messageId}, {"channel_id", state->channel().id}}}});
}

// Deletes once the server agrees; a refusal shows the state's notice.
QCoro::Task<> removeThrough(QPointer<ChannelChatState> state, QString messageId)
{
    if (!state)
        co_return;
    auto call = state->remove(messageId);
    co_await std::move(call);
}

// Turns the user's tip on a welcome message on or off; turning it on also posts a tip line to
// the welcomed member.
QCoro::Task<> toggleTipThrough(QPointer<SessionContext> session, QPointer<ChannelChatState> state,
                               CommunityTarget target, QString messageId, std::optional<QString> hatId,
                               std::optional<QString> welcomedId, std::optional<QString> welcomedName, QString myId)
{
    if (!session)
        co_return;
    auto call = session->messageActions().toggleTip(target, hatId, messageId);
    const std::optional<QList<Tipper>> tippers = co_await std::move(call);
    if (!tippers || !state || !session)
        co_return;
    state->onTips(messageId, *tippers);
    const bool on = std::any_of(tippers->begin(), tippers->end(), [&](const Tipper &t) { return t.userId() == myId; });
    if (!on || !welcomedId)
        co_return;
    HatTipMarker marker;
    marker.hatId = hatId;
    if (*welcomedId != myId) {
        marker.targetUserId = welcomedId;
        marker.targetName = welcomedName;
    }
    auto send = session->messages().sendMessage(target, state->channel().id, marker.encode());
    if (!co_await std::move(send))
        qCWarning(lcCommunity).noquote() << QStringLiteral("[chat] tip line not sent");
}

QCoro::Task<ReportReceipt> reportThrough(QPointer<SessionContext> session, QString messageId, QString reason,
                                         std::optional<QString> details, Json context)
{
    if (!session)
        throw NetworkException(QStringLiteral("signed out"));
    auto call = session->messageActions().report(QStringLiteral("message"), messageId, reason, details, context);
    co_return co_await std::move(call);
}

void openReport(QPointer<SessionContext> session, ChannelChatState &state, ChatListView &view, const ChatMessage &m)
{
    ReportInputs in;
    in.channelId = m.channelId();
    in.authorId = m.authorId();
    in.content = m.content();
    in.attachmentUrl = m.attachmentUrl().value_or(QString());
    in.communityId = state.serverId();
    const Json context = messageReportContext(in);
    auto *dialog = new ReportDialog(
        [session, id = m.id(), context](QString reason, std::optional<QString> details) {
            return reportThrough(session, id, std::move(reason), std::move(details), context);
        },
        SessionRoot::hostFor(&view));
    dialog->setModal(true);
    dialog->show();
}

void confirmDelete(QPointer<ChannelChatState> state, ChatListView &view, const QString &messageId)
{
    auto *dialog = new DeleteConfirmDialog(SessionRoot::hostFor(&view));
    QObject::connect(dialog, &QDialog::accepted, &view, [state, messageId] {
        if (state)
            async::detach(state.data(), removeThrough(state, messageId), "deleting a message");
    });
    dialog->setModal(true);
    dialog->show();
}

QCoro::Task<std::optional<Json>> linkPreviewThrough(QPointer<SessionContext> session, QString link, bool direct)
{
    if (!session)
        co_return std::nullopt;
    // A channel's link is unfurled by the community server the window shows.
    std::optional<CommunityTarget> community;
    if (!direct)
        community = home::openCommunity(*session);
    auto call = session->linkPreviews().fetchPreview(link, std::move(community));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Json>> serverPreviewThrough(QPointer<SessionContext> session, QString slug)
{
    if (!session)
        co_return std::nullopt;
    auto call = session->invites().fetchSlugPreview(slug);
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<QString>> serverHostThrough(QPointer<SessionContext> session, QString host)
{
    if (!session)
        co_return std::nullopt;
    auto call = session->invites().resolveSubdomainSlug(host);
    co_return co_await std::move(call);
}

} // namespace

void BubbleList::wireCards(BubbleListHost &host, SessionContext &session, bool direct)
{
    QPointer<SessionContext> s(&session);
    host.openLink = [](const QString &url) {
        if (launcherAccepts(QUrl(url)))
            QDesktopServices::openUrl(QUrl(url));
    };
    host.fetchLinkPreview = [s, direct](QString link) { return linkPreviewThrough(s, std::move(link), direct); };
    host.fetchServerPreview = [s](QString slug) { return serverPreviewThrough(s, std::move(slug)); };
    host.resolveServerHost = [s](QString name) { return serverHostThrough(s, std::move(name)); };
}

namespace {

QCoro::Task<> rolesThrough(QPointer<SessionContext> session, CommunityTarget server, QString userId,
                           QPointer<profiles::ProfileCard> card)
{
    if (!session)
        co_return;
    auto call = session->members().loadMembers(server, ChannelChatState::kMembersMaxAge);
    const ListLoad<Member> members = co_await std::move(call);
    if (!card)
        co_return;
    for (const Member &member : members.items) {
        if (member.userId() != userId)
            continue;
        QList<Role> roles = member.roles();
        std::sort(roles.begin(), roles.end(), [](const Role &a, const Role &b) { return a.position() > b.position(); });
        QStringList names;
        for (const Role &role : roles)
            if (!role.isDefault() && !role.name().isEmpty())
                names << role.name();
        card->setRoles(names);
        break;
    }
}

} // namespace

void BubbleList::showAuthorCard(SessionContext &session, QWidget &view, const CommunityTarget &server,
                                const ChatMessage &m, const QString &userId)
{
    if (userId.isEmpty())
        return;
    profiles::ProfileCardInputs in;
    in.userId = userId;
    const bool author = userId == m.authorId();
    if (author && m.profiles() && m.profiles()->is_object())
        in.profile = *m.profiles();
    in.isBot = author && m.authorIsBot();
    in.hatId = cosmetics::resolveHatFromProfile(in.profile);
    const bool inCommunity = !server.serverId.isEmpty();
    in.inCommunity = inCommunity;
    profiles::ProfileCard *card = profiles::showUserProfile(&view, session, std::move(in));
    if (inCommunity)
        async::detach(card, rolesThrough(&session, server, userId, card), "loading a member's roles");
}

BubbleListHost BubbleList::sessionHost(SessionContext &session, ChannelChatState &state, ChatListView &view)
{
    QPointer<SessionContext> s(&session);
    QPointer<ChannelChatState> st(&state);
    QPointer<ChatListView> v(&view);
    BubbleListHost host;
    host.currentUserId = [s] { return s ? s->app().tokens().currentUserId().value_or(QString()) : QString(); };
    host.canManageMessages = [st] { return st && st->canManageMessages(); };
    // Every call goes to the server of the chat the row belongs to, read when the user acts.
    const auto targetOf = [st] { return st ? st->target() : CommunityTarget{}; };
    host.toggleReaction = [s, st, targetOf](const ChatMessage &m, const QString &emoji) {
        async::detach(st.data(), toggleReactionThrough(s, st, targetOf(), m.id(), emoji), "toggling a reaction");
    };
    host.vote = [s, targetOf](QString optionId, QString pollId) {
        return voteThrough(s, targetOf(), std::move(optionId), std::move(pollId));
    };
    host.fetchPoll = [s, targetOf](QString messageId) { return pollThrough(s, targetOf(), std::move(messageId)); };
    host.sendEdit = [st](QString messageId, QString content) {
        return editThrough(st, std::move(messageId), std::move(content));
    };
    host.resolveShortcodes = [s](const QString &text) { return s ? s->customEmojis().resolveShortcodes(text) : text; };
    host.loadHistory = [s, targetOf](QString messageId) { return historyThrough(s, targetOf(), std::move(messageId)); };
    wireCards(host, session, false);
    host.openInvite = [v](const QString &link, const QString &slug) {
        if (v)
            Q_EMIT v->joinRequested(link, slug);
    };
    host.isBlocked = [s](const QString &userId) {
        return s && !userId.isEmpty() && s->friends().stateOf(userId) == FriendState::blocked;
    };
    host.replyTap = [st](const QString &messageId) {
        if (st)
            async::detach(st.data(), jumpThrough(st, messageId), "jumping to a reply");
    };
    host.showAuthor = [s, st, v](const ChatMessage &m, const QString &userId) {
        if (s && st && v)
            showAuthorCard(*s, *v, st->target(), m, userId);
    };
    host.userName = [s](const QString &userId) -> std::optional<QString> {
        if (!s)
            return std::nullopt;
        const std::optional<User> user = s->caches().users.get(userId);
        if (!user)
            return std::nullopt;
        return user->displayName() && !user->displayName()->isEmpty() ? *user->displayName() : user->username();
    };
    host.wornHat = [s](const QString &userId) -> std::optional<QString> {
        if (!s)
            return std::nullopt;
        const std::optional<User> user = s->caches().users.get(userId);
        return user ? user->wornHatId() : std::nullopt;
    };
    host.toggleTip = [s, st, targetOf, worn = host.wornHat, current = host.currentUserId](const ChatMessage &m) {
        if (!st)
            return;
        const QString me = current();
        std::optional<QString> welcomedName;
        if (const auto overlayName =
                m.rawWelcomeOverlay().is_object() ? json::member(m.rawWelcomeOverlay(), "name") : nullptr;
            overlayName && overlayName->is_string())
            welcomedName = QString::fromStdString(overlayName->get<std::string>()).trimmed();
        async::detach(st.data(),
                      toggleTipThrough(s, st, targetOf(), m.id(), worn(me), m.welcomeUserId(), welcomedName, me),
                      "tipping a hat");
    };
    host.action = [s, st, v](const ChatMessage &m, Action action) {
        if (!s || !st || !v)
            return;
        switch (action) {
        case Action::reply:
            Q_EMIT v->replyRequested(m.id());
            break;
        case Action::forward:
            async::detach(v.data(), forwardThrough(s, v, m.content(), m.attachmentUrl()), "forwarding a message");
            break;
        case Action::pin:
            async::detach(v.data(), togglePinThrough(s, st, st->target(), v, m.id(), m.isPinned()),
                          "pinning a message");
            break;
        case Action::report:
            openReport(s, *st, *v, m);
            break;
        case Action::remove:
            confirmDelete(st, *v, m.id());
            break;
        case Action::react:
        case Action::edit:
        case Action::copyLink:
        case Action::createThread:
        case Action::pinForMe:
            // React and edit are the list's own; the channel list offers no link, thread or own pins.
            break;
        }
    };
    return host;
}

// ---- rows ---------------------------------------------------------------------------------------

const ChatMessage *BubbleList::messageOf(const QString &id) const
{
    // The model's index first (a hash); the state's list may have moved on since its last reset.
    const ChatListSource &state = m_model.source();
    const int k = m_model.messageIndex(m_model.rowOfId(id));
    if (k >= 0 && k < state.messages().size() && state.messages().at(k).id() == id)
        return &state.messages().at(k);
    const int index = state.indexOf(id);
    return index >= 0 ? &state.messages().at(index) : nullptr;
}

quint64 BubbleList::revisionOf(const ChatRowContent &row)
{
    const QString &id = row.id;
    const auto poll = m_polls.constFind(id);
    const size_t pollRevision = poll == m_polls.constEnd() ? 0 : qHash(pollRevisionText(*poll));
    size_t cards = 0;
    if (const auto c = m_cards.constFind(id); c != m_cards.constEnd()) {
        const std::optional<InviteCard> &invite = c->invite;
        cards = qHashMulti(0, c->content, c->link.has_value(), c->linkLooked, c->inviteResolved, invite.has_value(),
                           invite && invite->loading, invite ? invite->slug : QString(),
                           invite && invite->preview.has_value());
    }
    const ChatMessage *m = messageOf(id);
    const bool blocked = m && collapsed(*m);
    // A sealed file that opens (or no longer does, after a lock) is laid out anew.
    const bool sealedFile = m && m_host.sealedFile && m_host.sealedFile(*m).has_value();
    const bool held = m && previewHeld(*m);
    // What the author wears comes from the session's caches: a change draws the row anew.
    size_t look = 0;
    if (m && !row.system) {
        const AuthorLook a = authorLookOf(*m);
        look = qHashMulti(1, a.hat.value_or(QString()), a.tint ? a.tint->primary.rgba() : 0u,
                          a.tint ? a.tint->secondary.rgba() : 0u, a.clan ? a.clan->tag : QString(),
                          a.clan ? a.clan->serverName : QString(), a.winterCap);
    }
    return qHashMulti(pollRevision, m_loadRequested.size(), cards, blocked, sealedFile, held,
                      groups().signature.value(id), m && row.system ? systemRevision(*m, row) : 0, look);
}

size_t BubbleList::systemRevision(const ChatMessage &m, const ChatRowContent &row) const
{
    if (const auto marker = HatTipMarker::parse(m.content())) {
        const TipLine line = tipLineFor(m, row, *marker);
        return qHashMulti(1, line.text, line.hatId.value_or(QString()),
                          line.hatTint ? line.hatTint->primary.rgba() : 0u);
    }
    if (m.petEvent()) {
        size_t seed = 3;
        for (const PetRun &run : petRowOf(m, row).runs)
            seed = qHashMulti(seed, run.bold, run.text);
        return seed;
    }
    if (!m.hasAttachment() && !m.welcomeUserId())
        return 0;
    const WelcomeRow w = welcomeFor(m);
    size_t seed = qHashMulti(2, w.myName, w.myHatId.value_or(QString()), w.tipLabel, w.tippedByMe);
    for (const WelcomeRow::Tipper &t : w.tippers)
        seed =
            qHashMulti(seed, t.userId, t.name, t.hatId.value_or(QString()), t.hatTint ? t.hatTint->primary.rgba() : 0u);
    return seed;
}

bool BubbleList::collapsed(const ChatMessage &m) const
{
    return m_host.isBlocked && !m_revealed.contains(m.id()) && m_host.isBlocked(m.authorId());
}

void BubbleList::reveal(const QString &messageId)
{
    m_revealed.insert(messageId);
    m_view.remeasure(messageId);
    placeBar();
    m_view.viewport()->update();
}

void BubbleList::blockedChanged()
{
    QSet<QString> now;
    for (const ChatMessage &m : m_model.source().messages())
        if (m_host.isBlocked && m_host.isBlocked(m.authorId()))
            now.insert(m.authorId());
    if (now == m_blockedAuthors)
        return;
    QSet<QString> changed = now;
    changed.unite(m_blockedAuthors).subtract(QSet<QString>(now).intersect(m_blockedAuthors));
    m_blockedAuthors = now;
    QStringList ids;
    for (const ChatMessage &m : m_model.source().messages())
        if (changed.contains(m.authorId()))
            ids.append(m.id());
    for (const QString &id : std::as_const(ids))
        m_view.remeasure(id);
    placeBar();
    m_view.viewport()->update();
}

// ---- attachment bursts --------------------------------------------------------------------------

const BubbleList::Groups &BubbleList::groups()
{
    if (m_groupsStale)
        regroup();
    return m_groups;
}

void BubbleList::regroup()
{
    m_groupsStale = false;
    const QList<ChatMessage> &messages = m_model.source().messages();
    const chat_grouping::MediaGroups found = chat_grouping::mediaGroups(messages);
    Groups next;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QString &id = messages[i].id();
        if (found.hidden.at(i)) {
            next.hidden.insert(id);
            next.signature.insert(id, 1);
            continue;
        }
        const QList<int> &drawn = found.drawn.at(i);
        if (drawn.isEmpty())
            continue;
        QList<GroupedAttachment> list;
        size_t signature = 2;
        for (const int j : drawn) {
            const ChatMessage &g = messages[j];
            list.append({g.attachmentUrl().value_or(QString()), g.content(), g.attachmentPreview()});
            signature = qHashMulti(signature, g.id(), list.last().url, list.last().content);
        }
        next.drawn.insert(id, list);
        next.signature.insert(id, signature);
    }
    // A row measured under the old grouping is measured again once the list's change is through.
    // Only rows in a group before or after can have changed. The set of all ids is built again only
    // when the list's messages changed: a change within the same messages (a flag, an edit, the
    // separator) leaves it as it is, and it comes with every scroll past the newest rows.
    QSet<QString> ids;
    if (m_idsChanged) {
        ids.reserve(messages.size());
        for (const ChatMessage &m : messages)
            ids.insert(m.id());
    }
    const auto regrouped = [&](const QString &id) {
        return (!m_idsChanged || ids.contains(id)) && m_groupIds.contains(id) &&
               m_groups.signature.value(id) != next.signature.value(id);
    };
    for (auto it = m_groups.signature.cbegin(); it != m_groups.signature.cend(); ++it)
        if (regrouped(it.key()))
            m_regrouped.append(it.key());
    for (auto it = next.signature.cbegin(); it != next.signature.cend(); ++it)
        if (!m_groups.signature.contains(it.key()) && regrouped(it.key()))
            m_regrouped.append(it.key());
    if (m_idsChanged)
        m_groupIds = std::move(ids);
    m_idsChanged = false;
    m_groups = std::move(next);
}

void BubbleList::remeasureRegrouped()
{
    groups();
    const QStringList ids = std::exchange(m_regrouped, {});
    for (const QString &id : ids)
        m_view.remeasure(id);
}

// ---- link and invite cards ----------------------------------------------------------------------

bool BubbleList::sealed(const ChatMessage &m) const
{
    return m_host.isSealed && m_host.isSealed(m);
}

bool BubbleList::previewHeld(const ChatMessage &m) const
{
    return sealed(m) && !(m_session && m_session->previewOptIns().allowed(m.id()));
}

void BubbleList::askForCards(const ChatMessage &m)
{
    if (m.isPending() || (!m_host.fetchLinkPreview && !m_host.fetchServerPreview))
        return;
    auto known = m_cards.find(m.id());
    QString inviteHost;
    bool lookUpInvite = false;
    if (known == m_cards.end() || known->content != m.content()) {
        if (m_cards.size() >= kMaxCards)
            m_cards.clear();
        // A sealed message's invite card names what the link says and asks no server.
        const bool lookUp = !sealed(m);
        const CardLinks found = cardLinks(m.content());
        Cards cards;
        cards.content = m.content();
        cards.previewLink = found.preview;
        QString host;
        if (found.invite && m_host.fetchServerPreview) {
            InviteCard invite;
            invite.url = *found.invite;
            if (found.subdomain) {
                cards.subdomain = true;
                if (const auto sub = links::parseServerSubdomainLink(*found.invite))
                    host = sub->host;
                invite.slug = host.section(QLatin1Char('.'), 0, 0);
                invite.loading = lookUp && !host.isEmpty();
                cards.inviteResolved = !lookUp;
            } else if (const auto join = links::parseJoinLink(*found.invite)) {
                invite.slug = join->slug;
                invite.channelName = join->channelName;
                invite.loading = lookUp && !invite.slug.isEmpty();
            }
            cards.invite = invite;
        }
        known = m_cards.insert(m.id(), cards);
        inviteHost = host;
        lookUpInvite = cards.invite && cards.invite->loading;
    }
    // The link's preview is asked for once, and for a sealed message only after the user let it.
    if (known->previewLink && !known->linkAsked && m_host.fetchLinkPreview && !previewHeld(m)) {
        known->linkAsked = true;
        async::detach(this, loadLinkPreview(m.id(), m.content(), *known->previewLink), "loading a link preview");
    }
    if (lookUpInvite)
        async::detach(
            this, loadInvite(m.id(), m.content(), inviteHost.isEmpty() ? known->invite->slug : QString(), inviteHost),
            "loading an invite preview");
}

QCoro::Task<> BubbleList::loadLinkPreview(QString messageId, QString content, QString link)
{
    async::OwnerGuard guard(this);
    auto fetch = m_host.fetchLinkPreview(link);
    std::optional<Json> preview = co_await std::move(fetch);
    if (!guard)
        co_return;
    const auto it = m_cards.find(messageId);
    if (it == m_cards.end() || it->content != content)
        co_return;
    // A site's card shows without a preview too, once the lookup is over.
    it->linkLooked = true;
    if (preview) {
        // The card opens the link as the message wrote it.
        (*preview)["url"] = link;
        it->link = std::move(preview);
    }
    cardsArrived(messageId);
}

QCoro::Task<> BubbleList::loadInvite(QString messageId, QString content, QString slug, QString host)
{
    async::OwnerGuard guard(this);
    if (!host.isEmpty()) {
        if (!m_host.resolveServerHost)
            slug.clear();
        else {
            auto resolve = m_host.resolveServerHost(host);
            const std::optional<QString> found = co_await std::move(resolve);
            if (!guard)
                co_return;
            slug = found.value_or(QString());
        }
    }
    std::optional<Json> preview;
    if (!slug.isEmpty() && m_host.fetchServerPreview) {
        auto fetch = m_host.fetchServerPreview(slug);
        preview = co_await std::move(fetch);
        if (!guard)
            co_return;
    }
    const auto it = m_cards.find(messageId);
    if (it == m_cards.end() || it->content != content || !it->invite)
        co_return;
    it->invite->loading = false;
    it->invite->preview = preview;
    if (!host.isEmpty() && !slug.isEmpty())
        it->invite->slug = slug;
    it->inviteResolved = preview.has_value();
    cardsArrived(messageId);
}

void BubbleList::cardsArrived(const QString &messageId)
{
    // Queued: an answer at hand arrives while the row is being laid out.
    QMetaObject::invokeMethod(
        this,
        [this, messageId] {
            m_view.remeasure(messageId);
            m_view.viewport()->update();
        },
        Qt::QueuedConnection);
}

void BubbleList::watchOptIns()
{
    if (m_optInsWatched || !m_session || !m_host.isSealed)
        return;
    m_optInsWatched = true;
    connect(&m_session->previewOptIns(), &PreviewOptIns::changed, this, &BubbleList::optInsChanged);
}

void BubbleList::optInsChanged()
{
    if (!m_host.isSealed)
        return;
    // A gate opened (or every gate closed, at a lock): sealed messages with a link are laid out
    // again, and the opened ones ask for their previews.
    QStringList ids;
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        if (it->previewLink)
            ids.append(it.key());
    for (const QString &id : std::as_const(ids))
        if (const ChatMessage *m = messageOf(id); m && sealed(*m))
            m_view.remeasure(id);
    m_view.viewport()->update();
}

std::optional<QString> BubbleList::welcomeNameFor(const QString &userId) const
{
    for (const ChatMessage &m : m_model.source().messages()) {
        if (m.welcomeUserId() != userId)
            continue;
        const Json &overlay = m.rawWelcomeOverlay();
        const Json *name = overlay.is_object() ? json::member(overlay, "name") : nullptr;
        if (name && name->is_string()) {
            const QString text = QString::fromStdString(name->get<std::string>()).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    return std::nullopt;
}

TipLine BubbleList::tipLineFor(const ChatMessage &m, const ChatRowContent &row, const HatTipMarker &marker) const
{
    TipLine line;
    line.senderId = m.authorId();
    line.senderName = row.author;
    if (line.senderName.isEmpty() && m_host.userName)
        line.senderName = m_host.userName(m.authorId()).value_or(QString());
    line.hatId = marker.hatId;
    if (!line.hatId && m_host.wornHat)
        line.hatId = m_host.wornHat(m.authorId());
    line.hatTint = tintOf(m.authorId());
    std::optional<QString> target;
    if (marker.targetUserId) {
        target = m_host.userName ? m_host.userName(*marker.targetUserId) : std::nullopt;
        if (!target)
            target = marker.targetName;
        if (!target)
            target = welcomeNameFor(*marker.targetUserId);
        if (!target)
            target = QStringLiteral("?");
    }
    const bool knownHat = cosmetics::hatById(line.hatId).has_value();
    const TipSentence sentence =
        fillTipSentence(i18n::tr(tipLineKey(knownHat, target.has_value())), line.senderName, target.value_or(QString()),
                        knownHat ? hatName(*line.hatId) : QString());
    line.text = sentence.text;
    line.bold = sentence.bold;
    return line;
}

WelcomeRow BubbleList::welcomeFor(const ChatMessage &m) const
{
    WelcomeRow w;
    w.text = m.content();
    w.imageUrl = m.attachmentUrl().value_or(QString());
    w.overlay = m.welcomeOverlay();
    w.overlayName = m.welcomeOverlayName();
    w.hasWelcomedUser = m.welcomeUserId().has_value();
    w.myId = m_host.currentUserId ? m_host.currentUserId() : QString();
    w.myName = m_host.userName ? m_host.userName(w.myId).value_or(QString()) : QString();
    w.myHatId = m_host.wornHat && !w.myId.isEmpty() ? m_host.wornHat(w.myId) : std::nullopt;
    const ChannelChatState *channel = m_model.source().channelState();
    for (const Tipper &t : channel ? channel->tipsOf(m.id()) : QList<Tipper>()) {
        w.tippedByMe = w.tippedByMe || t.userId() == w.myId;
        std::optional<QString> hat = t.hatId();
        if (!hat && m_host.wornHat)
            hat = m_host.wornHat(t.userId());
        w.tippers.append({t.userId(), m_host.userName ? m_host.userName(t.userId()).value_or(QString()) : QString(),
                          hat, tintOf(t.userId())});
    }
    const bool knownHat = cosmetics::hatById(w.myHatId).has_value();
    const QString key = tipButtonKey(knownHat, w.tippedByMe);
    w.tipLabel = knownHat ? i18n::trArgs(key, {{QStringLiteral("hat"), hatName(*w.myHatId)}}) : i18n::tr(key);
    return w;
}

std::optional<HatTint> BubbleList::tintOf(const QString &userId) const
{
    if (!m_session)
        return std::nullopt;
    return cosmetics::hatTintOf(m_session->cosmetics(), userId,
                                m_host.currentUserId ? m_host.currentUserId() : QString());
}

QDateTime BubbleList::now() const
{
    return m_session ? m_session->app().clock().now() : QDateTime::currentDateTime();
}

PetRow BubbleList::petRowOf(const ChatMessage &m, const ChatRowContent &row) const
{
    const PetNameOf nameOf = [this](const QString &userId) {
        return m_host.userName ? m_host.userName(userId) : std::nullopt;
    };
    const QString server = m_host.serverName ? m_host.serverName() : QString();
    return petRowFor(*m.petEvent(), m.content(), row.time, nameOf, server, now());
}

BubbleList::AuthorLook BubbleList::authorLookOf(const ChatMessage &m) const
{
    AuthorLook look;
    if (m.isDeletedUser() || m.isPetMessage())
        return look;
    const Json profile = m.profiles().value_or(Json::object());
    look.hat = cosmetics::resolveHatFromProfile(profile);
    if (!look.hat && m_host.wornHat)
        look.hat = m_host.wornHat(m.authorId());
    if (!cosmetics::hatById(look.hat))
        look.hat.reset();
    if (m_session) {
        look.tint = tintOf(m.authorId());
        look.clan = cosmetics::clanForMember(m_session->cosmetics(), m.authorId(), profile, m.authorIsBot());
    }
    look.winterCap = !look.hat && (m_host.winter ? m_host.winter() : WinterSnow::enabled().value());
    return look;
}

void BubbleList::noteAuthorLook(const ChatMessage &m, BubbleInput &in) const
{
    AuthorLook look = authorLookOf(m);
    in.authorHat = std::move(look.hat);
    in.authorHatTint = look.tint;
    in.authorClan = std::move(look.clan);
    in.winterCap = look.winterCap;
    if (m.invokedBy() && m_host.userName)
        in.invokerName = m_host.userName(*m.invokedBy()).value_or(QString());
}

std::optional<BubbleInput> BubbleList::inputFor(const ChatRowContent &row)
{
    const ChatMessage *m = messageOf(row.id);
    if (!m)
        return std::nullopt;
    BubbleInput in;
    in.message = *m;
    in.authorName = row.author;
    in.timeLabel = row.time;
    in.currentUserId = m_host.currentUserId ? m_host.currentUserId() : QString();
    in.isOwn = !in.currentUserId.isEmpty() && m->authorId() == in.currentUserId;
    in.isDm = m_model.source().isDirect();
    in.showHeader = row.header;
    in.spaceAbove = row.spaceAbove;
    in.now = now();
    if (row.system) {
        if (const auto marker = HatTipMarker::parse(m->content()))
            in.tipLine = tipLineFor(*m, row, *marker);
        else if (m->petEvent())
            in.petRow = petRowOf(*m, row);
        else if (m->hasAttachment() || m->welcomeUserId())
            in.welcome = welcomeFor(*m);
    } else {
        noteAuthorLook(*m, in);
    }
    if (const auto &replyId = m->replyToId()) {
        // A loaded target, else one the source remembers (fetched, or a deleted one's tombstone).
        if (const ChatMessage *target = messageOf(*replyId))
            in.replyTo = *target;
        else
            in.replyTo = m_model.source().replyTargetOf(*replyId);
        if (in.replyTo)
            in.replyToAuthorName = in.replyTo->authorDisplayName();
    }
    const QList<Json> reactions = m_model.source().reactionsOf(row.id);
    in.reactions = Json::array();
    for (const Json &r : reactions)
        in.reactions.push_back(r);
    in.loadRequested = m_loadRequested;
    in.trustedBases = trustedBases();
    if (m->attachmentKey() && m->attachmentUrl()) {
        if (m_storageKeys.size() >= kMaxPicturesAsked)
            m_storageKeys.clear();
        m_storageKeys.insert(*m->attachmentUrl(), *m->attachmentKey());
    }
    if (!row.system) {
        const Groups &bursts = groups();
        in.hidden = bursts.hidden.contains(row.id);
        in.groupedAttachments = bursts.drawn.value(row.id);
        in.blocked = collapsed(*m);
        if (!in.hidden && !in.blocked && !m->deletedAt()) {
            askForCards(*m);
            if (const auto cards = m_cards.constFind(row.id);
                cards != m_cards.constEnd() && cards->content == m->content()) {
                in.previewGated = cards->previewLink && previewHeld(*m);
                if (!in.previewGated) {
                    in.linkPreview = cards->link;
                    if (!cards->link && cards->previewLink && m_host.fetchLinkPreview) {
                        in.linkUrl = *cards->previewLink;
                        in.linkLoading = !cards->linkLooked;
                    }
                }
                if (cards->invite && (!cards->subdomain || cards->inviteResolved))
                    in.invite = cards->invite;
            }
        }
    }
    noteSealedFile(*m, in);
    in.onUrlTap = [self = QPointer<BubbleList>(this), id = row.id](const QString &url) {
        if (self)
            self->openAddress(id, url);
    };
    if (m->content() == QLatin1String(media::kPollPlaceholder)) {
        if (const auto it = m_polls.constFind(row.id); it != m_polls.constEnd()) {
            in.poll = *it;
        } else if (!m_pollsAsked.contains(row.id) && m_host.fetchPoll && !m->isPending()) {
            m_pollsAsked.insert(row.id);
            async::detach(this, loadPoll(row.id), "loading a poll");
        }
    }
    return in;
}

QString BubbleList::resolvedAddress(const QString &address) const
{
    if (!m_session || !address.startsWith(QLatin1Char('/')) || address.startsWith(QLatin1String("//")))
        return address;
    ApiClients &api = m_session->api();
    const QString base =
        m_model.source().isDirect() ? (api.coreApi ? api.coreApi->baseUrl() : QString()) : channelServerUrl();
    return base.isEmpty() ? address : base + address;
}

QString BubbleList::channelServerUrl() const
{
    const ChannelChatState *state = m_model.source().channelState();
    return state ? state->target().baseUrl : QString();
}

QStringList BubbleList::trustedBases() const
{
    // The servers this list's messages come through: a channel's community server and the
    // central service (direct messages, uploads and presigned addresses). Never empty, so an
    // attachment on any other host always waits for a tap.
    QStringList bases{QStringLiteral("about:none")};
    if (!m_session)
        return bases;
    ApiClients &api = m_session->api();
    if (!m_model.source().isDirect())
        bases << channelServerUrl();
    if (api.coreApi)
        bases << api.coreApi->baseUrl();
    bases.removeAll(QString());
    return bases;
}

void BubbleList::pictureFailed(const QString &address, const QSet<QString> &rows)
{
    if (!m_session)
        return;
    if (const auto poster = m_posterOf.constFind(address); poster != m_posterOf.constEnd()) {
        // A presigned poster address that did not load: one fresh address, then it is missing.
        const QString key = *poster;
        m_posterOf.erase(poster);
        async::detach(this, lookUpPoster(key, true), "refreshing a poster address");
        return;
    }
    const QString storageKey = m_storageKeys.value(address);
    ImageFailureInputs in;
    in.videoUrl = media::isVideoUrl(address);
    in.isDm = m_model.source().isDirect();
    in.hasStorageKey = !storageKey.isEmpty();
    in.inFailedSet = m_session->caches().failedImages.get(address).has_value();
    in.refreshRunning = m_refreshing.contains(address);
    in.refreshedBefore = m_refreshed.contains(address);
    const ImageFailureDecision decision = imageFailure(in);
    if (decision.markFailed) {
        m_session->caches().failedImages.put(address, true);
        m_failedPictures.insert(address);
    }
    if (decision.startRefresh) {
        m_refreshing.insert(address);
        async::detach(this, refreshPicture(address, storageKey), "refreshing a picture's address");
    }
    if (rows.isEmpty())
        m_view.viewport()->update();
    for (const QString &id : rows)
        m_view.updateRow(id);
}

QCoro::Task<> BubbleList::refreshPicture(QString address, QString storageKey)
{
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_session;
    QImage image;
    try {
        // The cache fetches the address once more, then through one fresh presigned address.
        AttachmentRef::Parts parts;
        parts.k = storageKey;
        auto loading = session->attachments().load(AttachmentRef(parts), resolvedAddress(address));
        image = decodeBounded(co_await std::move(loading)).image;
    } catch (const std::exception &e) {
        qCInfo(lcAttachments).noquote() << QStringLiteral("[attachment] picture not refreshed: ") +
                                               logsafe::text(QString::fromUtf8(e.what()));
    }
    if (!guard || !session)
        co_return;
    m_refreshing.remove(address);
    m_refreshed.insert(address);
    if (image.isNull()) {
        pictureFailed(address, {});
        co_return;
    }
    m_pictures.insert(address, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
    m_view.viewport()->update();
}

QImage BubbleList::posterFor(const QString &video, const std::function<QImage(const QString &)> &fetch)
{
    if (!m_session || video.isEmpty())
        return {};
    const QString storageKey = m_storageKeys.value(video);
    // A public video's poster sits beside it; a direct message's comes through a presigned address.
    if (!m_model.source().isDirect() || storageKey.isEmpty())
        return fetch(video + QStringLiteral(".jpg"));
    const QString posterKey = storageKey + QStringLiteral(".jpg");
    if (m_session->caches().failedImages.get(posterKey))
        return {};
    if (const std::optional<QString> url = m_session->posterPresigns().peek(posterKey)) {
        m_posterOf.insert(*url, posterKey);
        return fetch(*url);
    }
    if (!m_postersAsked.contains(posterKey)) {
        m_postersAsked.insert(posterKey);
        async::detach(this, lookUpPoster(posterKey, false), "looking up a poster address");
    }
    return {};
}

QCoro::Task<> BubbleList::lookUpPoster(QString posterKey, bool refresh)
{
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_session;
    if (!session)
        co_return;
    PresignCache &presigns = session->posterPresigns();
    auto lookup = refresh ? presigns.refresh(posterKey) : presigns.address(posterKey);
    const std::optional<QString> url = co_await std::move(lookup);
    if (!guard || !session)
        co_return;
    m_postersAsked.remove(posterKey);
    if (!url)
        session->caches().failedImages.put(posterKey, true); // no poster: the blur stays
    m_view.viewport()->update();
}

void BubbleList::paintCustomEmoji(QPainter &p, const QRectF &box, const markup::CustomEmojiRun &e)
{
    if (!m_customArt)
        return;
    const int edge = int(std::lround(std::min(box.width(), box.height())));
    const CustomCellSpec cell{e.emojiId, e.name, e.serverId, e.animated};
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (e.animated && m_customArt->state(cell, edge, dpr) == PickerCustomArt::State::ready) {
        if (const std::optional<QString> url = m_customArt->pictureUrl(cell)) {
            const QImage frame = playingFrame(*url, int(std::lround(edge * dpr)));
            if (!frame.isNull()) {
                const QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(edge, edge), Qt::KeepAspectRatio);
                p.save();
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(box.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), frame);
                p.restore();
                return;
            }
        }
    }
    m_customArt->paint(p, box, cell, edge);
}

QImage BubbleList::playingFrame(const QString &url, int pixels)
{
    const QString key = url + QLatin1Char('|') + QString::number(pixels);
    auto it = m_players.find(key);
    if (it == m_players.end()) {
        // Only a picture of several frames plays; a still one is drawn as it is.
        const QByteArray frames = m_session ? m_session->app().ui().images().animation(QUrl(url)) : QByteArray();
        if (frames.isEmpty())
            return {};
        if (m_players.size() >= kMaxPlayers) {
            auto victim = m_players.begin();
            for (auto o = m_players.begin(); o != m_players.end(); ++o)
                if (!o->player->isPlaying())
                    victim = o;
            delete victim->player;
            m_players.erase(victim);
        }
        auto *player = new AnimatedImagePlayer(this);
        if (!player->setData(frames, QSize(pixels, pixels))) {
            delete player;
            return {};
        }
        connect(player, &AnimatedImagePlayer::frameChanged, this, [this, key] { frameChanged(key); });
        it = m_players.insert(key, PlayingPicture{player, {}, false});
    }
    it->painted = true;
    if (const QString row = m_view.paintingRowId(); !row.isEmpty())
        it->rows.insert(row);
    if (!it->player->isPlaying())
        it->player->start();
    return it->player->currentFrame();
}

void BubbleList::frameChanged(const QString &key)
{
    const auto it = m_players.find(key);
    if (it == m_players.end())
        return;
    // A picture none of whose rows is on screen any more stops until it is painted again (a
    // row that shows it again starts it); a paint outside any row keeps it for one frame.
    const bool painted = std::exchange(it->painted, false);
    const QStringList visible = m_view.visibleIds();
    QStringList shown;
    for (const QString &id : std::as_const(it->rows))
        if (visible.contains(id))
            shown << id;
    if (shown.isEmpty() && (!it->rows.isEmpty() || !painted)) {
        it->player->stop();
        it->rows.clear();
        return;
    }
    if (shown.isEmpty())
        m_view.viewport()->update();
    for (const QString &id : std::as_const(shown))
        m_view.updateRow(id);
}

void BubbleList::noteSealedFile(const ChatMessage &message, BubbleInput &input)
{
    if (!m_host.sealedFile)
        return;
    input.sealedFile = m_host.sealedFile(message);
    const QString address = message.attachmentUrl().value_or(QString());
    const AttachmentRef *sealed = sealedPictureOf(input);
    const QString key = sealed ? sealedPictureKey(*sealed, address) : QString();
    const QString before = m_sealedKeyOf.value(message.id());
    if (!before.isEmpty() && before != key) {
        // Locked since it was opened (or another file): the old picture goes.
        m_sealed.remove(before);
        m_pictures.remove(kSealedPrefix + before);
        m_sealedFailed.remove(before);
        m_sealedKeyOf.remove(message.id());
    }
    if (sealed) {
        m_sealed.insert(key, {*sealed, address});
        m_sealedKeyOf.insert(message.id(), key);
    }
}

SealedPicture BubbleList::sealedPicture(const QString &key)
{
    if (const QImage *kept = m_pictures.object(kSealedPrefix + key))
        return {*kept, false};
    if (m_sealedFailed.contains(key))
        return {QImage(), true};
    const auto file = m_sealed.constFind(key);
    if (file == m_sealed.constEnd() || !m_session)
        return {};
    if (const auto bytes = m_session->attachments().peek(file->ref, file->address)) {
        keepSealedPicture(key, *bytes);
        return sealedPicture(key);
    }
    if (!m_sealedAsked.contains(key)) {
        m_sealedAsked.insert(key);
        async::detach(this, openSealedPicture(key, *file), "opening a sealed picture");
    }
    return {};
}

void BubbleList::keepSealedPicture(const QString &key, const QByteArray &bytes)
{
    const QImage image = decodeBounded(bytes).image;
    if (image.isNull()) {
        m_sealedFailed.insert(key);
        return;
    }
    m_pictures.insert(kSealedPrefix + key, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
}

QCoro::Task<> BubbleList::openSealedPicture(QString key, SealedFile file)
{
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_session;
    if (!session)
        co_return;
    std::optional<QByteArray> bytes;
    try {
        auto loading = session->attachments().load(file.ref, file.address);
        bytes = co_await std::move(loading);
    } catch (const std::exception &e) {
        // The reason names the step that failed ("fetch failed", "decrypt failed"), nothing secret.
        qCInfo(lcAttachments).noquote() << QStringLiteral("[attachment] sealed picture not shown: ") +
                                               logsafe::text(QString::fromUtf8(e.what()));
    }
    if (!guard)
        co_return;
    m_sealedAsked.remove(key);
    if (bytes)
        keepSealedPicture(key, *bytes);
    else
        m_sealedFailed.insert(key);
    m_view.viewport()->update();
}

std::optional<BubbleList::Under> BubbleList::underPoint(QPointF pos)
{
    for (const QString &id : m_view.visibleIds()) {
        const QRectF row = m_view.rowRect(id);
        if (!row.contains(pos))
            continue;
        const int r = m_model.rowOfId(id);
        if (r < 0)
            return std::nullopt;
        const ChatRowContent &content = m_model.content(r);
        const auto placed = m_painter->place(content, int(row.width()));
        if (placed.layout->hidden)
            continue;
        Under under{id, row, pos - row.topLeft() - QPointF(0, placed.top), nullptr, placed.layout};
        under.hit = placed.layout->hitAt(under.inside);
        return under;
    }
    return std::nullopt;
}

ActionInputs BubbleList::actionsFor(const ChatMessage &m) const
{
    ActionInputs in;
    const QString me = m_host.currentUserId ? m_host.currentUserId() : QString();
    in.isOwn = !me.isEmpty() && m.authorId() == me;
    in.mediaOnly = media::isMediaOnlyContent(m.content());
    in.bareSticker = m.isSticker() && m.content().trimmed().isEmpty();
    in.canEdit = bool(m_host.sendEdit) && (!m_host.canEditMessage || m_host.canEditMessage(m));
    in.canReply = bool(m_host.action);
    in.canPin = bool(m_host.action) && m_host.canManageMessages && m_host.canManageMessages();
    in.canManageMessages = m_host.canManageMessages && m_host.canManageMessages();
    in.offgrid = m_host.offgrid && m_host.offgrid();
    return in;
}

SheetInputs BubbleList::sheetFor(const ChatMessage &m, bool onImage) const
{
    const ActionInputs a = actionsFor(m);
    SheetInputs in;
    in.isOwn = a.isOwn;
    in.mediaOnly = a.mediaOnly;
    in.bareSticker = a.bareSticker;
    in.canReply = a.canReply;
    in.canEdit = a.canEdit;
    in.canPin = a.canPin;
    in.pinned = m.isPinned();
    in.offgrid = a.offgrid;
    in.canManageMessages = a.canManageMessages;
    in.canDelete = bool(m_host.action);
    in.hasImage = onImage;
    return in;
}

// ---- pointer ------------------------------------------------------------------------------------

void BubbleList::cancelHold()
{
    if (m_holdTimer)
        m_holdTimer->cancel();
    m_holdTimer.reset();
}

bool BubbleList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view.viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (m_pressed && (e->position() - m_pressPos).manhattanLength() > QApplication::startDragDistance())
            cancelHold();
        hover(e->position());
        break;
    }
    case QEvent::Leave:
        if (!m_bar || !m_bar->geometry().contains(m_view.viewport()->mapFromGlobal(QCursor::pos())))
            clearHover();
        break;
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            break;
        m_pressed = true;
        m_held = false;
        m_pressPos = e->position();
        QPointer<BubbleList> self(this);
        const QPointF at = m_pressPos;
        if (!m_session)
            break;
        m_holdTimer = m_session->app().timers().start(this, kLongPress, [self, at] {
            if (!self)
                return;
            self->m_held = true;
            self->holdAt(at);
        });
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            break;
        cancelHold();
        const bool tap =
            m_pressed && !m_held && (e->position() - m_pressPos).manhattanLength() <= QApplication::startDragDistance();
        m_pressed = false;
        if (!tap)
            break;
        if (const auto under = underPoint(e->position()); under && under->hit) {
            if (const ChatMessage *m = messageOf(under->id)) {
                const ChatMessage message = *m;
                const HitRegion hit = *under->hit;
                dispatch(message, hit);
            }
        }
        break;
    }
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto under = underPoint(help->pos());
        if (under && under->hit && !under->hit->tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), under->hit->tooltip, m_view.viewport());
        else
            QToolTip::hideText();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void BubbleList::hover(QPointF pos)
{
    const auto under = underPoint(pos);
    const QString id = under ? under->id : QString();
    const QString chip = under && under->hit && under->hit->kind == HitKind::reaction ? under->hit->key : QString();
    if (under && under->hit)
        m_view.viewport()->setCursor(under->hit->cursor);
    else
        m_view.viewport()->unsetCursor();
    if (id == m_hoveredId && chip == m_hoveredChip)
        return;
    const bool rowChanged = id != m_hoveredId;
    m_hoveredId = id;
    m_hoveredChip = chip;
    m_painter->setHover(id, chip);
    if (rowChanged)
        placeBar();
    m_view.viewport()->update();
}

void BubbleList::clearHover()
{
    if (m_hoveredId.isEmpty())
        return;
    m_hoveredId.clear();
    m_hoveredChip.clear();
    m_painter->setHover({}, {});
    if (m_bar)
        m_bar->hide();
    m_view.viewport()->unsetCursor();
    m_view.viewport()->update();
}

void BubbleList::placeBar()
{
    const ChatMessage *m = m_hoveredId.isEmpty() ? nullptr : messageOf(m_hoveredId);
    const int row = m ? m_model.rowOfId(m_hoveredId) : -1;
    const bool offered = m && row >= 0 && !m->deletedAt() && !m->isPending() && !m_model.content(row).system &&
                         m_painter->editingId() != m_hoveredId && !collapsed(*m) &&
                         !groups().hidden.contains(m_hoveredId);
    if (!offered) {
        if (m_bar)
            m_bar->hide();
        return;
    }
    if (!m_bar || m_barFor != m_hoveredId) {
        delete m_bar;
        m_bar = new BubbleActionBar(actionsFor(*m), m->isPinned(), false, m_view.viewport());
        m_bar->setObjectName(QStringLiteral("bubble-action-bar"));
        m_barFor = m_hoveredId;
        connect(m_bar, &BubbleActionBar::triggered, this, [this, id = m_hoveredId](Action a) { runAction(id, a); });
    }
    const QRectF rect = m_view.rowRect(m_hoveredId);
    const auto placed = m_painter->place(m_model.content(row), int(rect.width()));
    m_bar->adjustSize();
    m_bar->move(int(rect.width()) - kBarEndOffset - m_bar->width(), int(rect.top() + placed.top));
    m_bar->show();
    m_bar->raise();
}

void BubbleList::dispatch(const ChatMessage &m, const HitRegion &hit)
{
    switch (hit.kind) {
    case HitKind::link:
        if (hit.tap)
            hit.tap->tap();
        break;
    case HitKind::reaction:
        if (m_host.toggleReaction)
            m_host.toggleReaction(m, hit.key);
        break;
    case HitKind::pollOption: {
        const auto poll = m_polls.constFind(m.id());
        if (poll != m_polls.constEnd() && m_host.vote)
            async::detach(this, castVote(m.id(), hit.key, poll->id()), "voting");
        break;
    }
    case HitKind::image:
        if (const auto sealed = m_sealed.constFind(hit.key); sealed != m_sealed.constEnd()) {
            // Opens once its bytes are here; never the sealed file's address.
            if (m_session)
                if (const auto bytes = m_session->attachments().peek(sealed->ref, sealed->address)) {
                    ImageViewer *viewer = ImageViewer::openBytes(&m_view, *bytes, sealed->ref.n());
                    // Opened from its seal: a lock of the encryption closes it with the cache.
                    m_session->e2ee().service().addLockHook(viewer, [shown = QPointer<ImageViewer>(viewer)] {
                            if (shown)
                                shown->close();
                        });
                }
            break;
        }
        [[fallthrough]];
    case HitKind::video:
    case HitKind::file:
        if (m_host.openAttachment)
            m_host.openAttachment(m, hit.key, hit.index, hit.kind);
        break;
    case HitKind::invite:
        if (m_host.openInvite)
            joinFrom(m.id(), hit.key);
        break;
    case HitKind::reveal:
        reveal(m.id());
        break;
    case HitKind::showPreview:
        // Every list showing the message follows the set's change.
        if (m_session)
            m_session->previewOptIns().allow(m.id());
        break;
    case HitKind::editedMark:
        showHistory(m.id());
        break;
    case HitKind::embedLink:
        openAddress(m.id(), hit.key);
        break;
    case HitKind::loadRequest:
        m_loadRequested.insert(hit.key);
        m_view.remeasure(m.id());
        break;
    case HitKind::codeCopy:
        copyText(hit.key);
        break;
    case HitKind::replyQuote:
        if (m_host.replyTap && m.replyToId())
            m_host.replyTap(*m.replyToId());
        break;
    case HitKind::avatar:
    case HitKind::authorName:
        if (m_host.showAuthor)
            m_host.showAuthor(m, hit.key);
        break;
    case HitKind::tip:
        if (m_host.toggleTip)
            m_host.toggleTip(m);
        break;
    case HitKind::threadLink:
    case HitKind::pollTotal:
    case HitKind::clanChip: // shows its server's name as a tooltip only
    case HitKind::retry:    // the list retries on the press
        break;
    }
}

void BubbleList::openAddress(const QString &messageId, const QString &url)
{
    if (m_host.openInvite && isInviteAddress(url)) {
        joinFrom(messageId, url);
        return;
    }
    if (m_host.openLink && launcherAccepts(QUrl(url)))
        m_host.openLink(url);
}

void BubbleList::joinFrom(const QString &messageId, const QString &inviteUrl)
{
    // The slug the message's invite card found (a server's own host names it only after its lookup).
    const auto cards = m_cards.constFind(messageId);
    const bool known = cards != m_cards.constEnd() && cards->invite && cards->invite->url == inviteUrl;
    m_host.openInvite(inviteUrl, known ? cards->invite->slug : QString());
}

void BubbleList::runAction(const QString &messageId, Action action)
{
    const ChatMessage *m = messageOf(messageId);
    if (!m)
        return;
    switch (action) {
    case Action::react:
        showReactionMenu(messageId, QCursor::pos());
        return;
    case Action::edit:
        startEdit(messageId);
        return;
    default:
        if (m_host.action)
            m_host.action(*m, action);
    }
}

void BubbleList::showReactionMenu(const QString &messageId, QPoint globalPos)
{
    auto *popup = new ReactionPopup(
        quickReactions(),
        [self = QPointer<BubbleList>(this), messageId](const QString &emoji) {
            if (!self)
                return;
            if (const ChatMessage *m = self->messageOf(messageId); m && self->m_host.toggleReaction)
                self->m_host.toggleReaction(*m, emoji);
        },
        m_view.viewport());
    popup->popupAt(globalPos, m_view.window());
}

// ---- long press and the context menu ------------------------------------------------------------

HoldOutcome BubbleList::holdAt(QPointF pos)
{
    const auto under = underPoint(pos);
    const ChatMessage *m = under ? messageOf(under->id) : nullptr;
    if (!m || m->isPending() || collapsed(*m))
        return HoldOutcome::nothing;
    HoldInputs in;
    in.narrow = m_view.window()->width() < kNarrowWindowPx;
    // The conversation view holds the same list: its holds follow the conversation's rules.
    in.isDm = m_model.source().isDirect();
    in.hasCopy = false;
    QString imageUrl;
    if (m->deletedAt()) {
        in.target = HoldTarget::deletedBody;
    } else if (under->hit && under->hit->kind == HitKind::image) {
        in.target = HoldTarget::image;
        imageUrl = under->hit->key;
    } else if ((under->hit && (under->hit->kind == HitKind::video || under->hit->kind == HitKind::file ||
                               under->hit->kind == HitKind::pollOption)) ||
               m->isSticker()) {
        in.target = HoldTarget::otherAttachment;
    }
    const HoldOutcome outcome = holdOutcome(in);
    const ChatMessage message = *m;
    switch (outcome) {
    case HoldOutcome::fullSheet:
        openSheet(message, true, imageUrl);
        break;
    case HoldOutcome::shortSheet:
        openSheet(message, false, {});
        break;
    case HoldOutcome::imageMenu: {
        auto *menu = new QMenu(m_view.viewport());
        menu->setObjectName(QStringLiteral("image-menu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(i18n::tr(QStringLiteral("copy_image")), this, [this, imageUrl] { copyImage(imageUrl); });
        menu->addAction(i18n::tr(QStringLiteral("download_image")), this,
                        [this, imageUrl] { downloadImage(imageUrl); });
        menu->popup(m_view.viewport()->mapToGlobal(pos.toPoint()));
        break;
    }
    case HoldOutcome::copy:
    case HoldOutcome::nothing:
        break;
    }
    return outcome;
}

void BubbleList::openSheet(const ChatMessage &message, bool full, const QString &imageUrl)
{
    const SheetInputs in = sheetFor(message, !imageUrl.isEmpty());
    const QList<SheetRow> rows = full ? fullSheetRows(in) : shortSheetRows(in);
    auto *sheet = new BottomSheet(&m_view);
    sheet->setObjectName(QStringLiteral("bubble-bottom-sheet"));
    auto *content = new BubbleActionSheet(rows, in, full);
    sheet->setContent(content);
    m_sheet = content;
    QPointer<BottomSheet> guard(sheet);
    const QString id = message.id();
    connect(content, &BubbleActionSheet::chosen, this, [this, guard, id, imageUrl](SheetRow row) {
        const ChatMessage *m = messageOf(id);
        if (row == SheetRow::copy) {
            // Written first; the sheet closes once the clipboard holds the text.
            if (m)
                copyText(m->content());
            if (guard)
                guard->finish(true);
            return;
        }
        if (row == SheetRow::copyImage) {
            // The sheet stays until the picture is on the clipboard; closing it first cancels.
            copyImage(imageUrl, guard);
            return;
        }
        if (guard)
            guard->finish(true);
        if (!m)
            return;
        switch (row) {
        case SheetRow::edit:
            startEdit(id);
            break;
        case SheetRow::copyImage:
        case SheetRow::downloadImage:
            downloadImage(imageUrl);
            break;
        case SheetRow::copy:
            break;
        case SheetRow::reply:
            runAction(id, Action::reply);
            break;
        case SheetRow::forward:
            runAction(id, Action::forward);
            break;
        case SheetRow::pinForMe:
            runAction(id, Action::pinForMe);
            break;
        case SheetRow::copyLink:
            runAction(id, Action::copyLink);
            break;
        case SheetRow::pin:
            runAction(id, Action::pin);
            break;
        case SheetRow::report:
            runAction(id, Action::report);
            break;
        case SheetRow::remove:
            runAction(id, Action::remove);
            break;
        }
    });
    connect(content, &BubbleActionSheet::reacted, this, [this, guard, id](const QString &emoji) {
        if (guard)
            guard->finish(true);
        if (const ChatMessage *m = messageOf(id); m && m_host.toggleReaction)
            m_host.toggleReaction(*m, emoji);
    });
    connect(content, &BubbleActionSheet::allEmojis, this, [this, guard, id] {
        if (guard)
            guard->finish(true);
        showReactionMenu(id, QCursor::pos());
    });
    sheet->open();
}

// ---- copying ------------------------------------------------------------------------------------

void BubbleList::toast(const QString &key)
{
    if (ToastMessenger *messenger = ToastMessenger::install(m_view.window()))
        messenger->show(Toast{i18n::tr(key), kCopiedNote});
}

void BubbleList::copyText(const QString &text)
{
    toast(copyOutcomeKey(writeClipboardText(text), false));
}

void BubbleList::copyImage(QString url, QPointer<BottomSheet> sheet)
{
    QPointer<BubbleList> self(this);
    if (!m_session)
        return;
    auto ended = std::make_shared<bool>(false); // written, refused or cancelled
    if (sheet)
        connect(sheet, &BottomSheet::finished, this, [self, ended] {
            if (*ended)
                return;
            *ended = true;
            if (self)
                self->toast(copyOutcomeKey(CopyOutcome::cancelled, true));
        });
    m_session->app().ui().images().fetch(QUrl(resolvedAddress(url)), this, [self, ended, sheet](const QImage &image) {
        if (!self || *ended)
            return;
        *ended = true;
        self->toast(copyOutcomeKey(writeClipboardImage(image), true));
        if (sheet)
            sheet->finish(true);
    });
}

// The picture is saved where the user chooses: an opened sealed picture from its bytes, any other
// from its address (asked for once the place is known), under a safe base name. Nothing is said
// afterwards.
void BubbleList::downloadImage(const QString &url)
{
    if (const auto sealed = m_sealed.constFind(url); sealed != m_sealed.constEnd()) {
        if (!m_session)
            return;
        if (const auto bytes = m_session->attachments().peek(sealed->ref, sealed->address))
            async::detach(
                this,
                savedQuietly(media::saveBytesNative(*bytes, safeSaveName(sealed->ref.n(), QStringLiteral("image")))),
                "saving a picture");
        return;
    }
    m_imageSaver->save(QUrl(resolvedAddress(url)), safeSaveName(media::downloadFileName(url), QStringLiteral("image")));
}

// ---- editing ------------------------------------------------------------------------------------

void BubbleList::startEdit(const QString &messageId)
{
    const ChatMessage *m = messageOf(messageId);
    if (!m || !m_host.sendEdit)
        return;
    closeEditor();
    auto *editor =
        new BubbleEditor(messageId, m->content(), m_host.sendEdit, m_host.resolveShortcodes, m_view.viewport());
    m_editor = editor;
    connect(editor, &BubbleEditor::closed, this, [this, editor] {
        if (m_editor == editor)
            closeEditor();
    });
    connect(editor, &BubbleEditor::heightChanged, this, [this] { placeEditor(); });
    if (m_bar)
        m_bar->hide();
    placeEditor();
    editor->show();
    editor->field()->setFocus();
}

void BubbleList::placeEditor()
{
    if (!m_editor)
        return;
    const QString id = m_editor->messageId();
    const int row = m_model.rowOfId(id);
    if (row < 0) {
        closeEditor();
        return;
    }
    const QRectF rowRect = m_view.rowRect(id);
    const ChatRowContent &content = m_model.content(row);
    const int bodyWidth = int(m_painter->place(content, int(rowRect.width())).layout->content.width());
    const double height = m_editor->heightForWidth(bodyWidth);
    if (m_painter->editingId() != id || m_painter->editorRect(content, int(rowRect.width())).height() != height) {
        m_painter->setEditing(id, height);
        m_view.remeasure(id);
    }
    const QRectF at = m_painter->editorRect(content, int(m_view.rowRect(id).width()));
    m_editor->setGeometry(at.translated(m_view.rowRect(id).topLeft()).toRect());
}

void BubbleList::closeEditor()
{
    const QString id = m_painter->editingId();
    if (m_editor)
        m_editor->deleteLater();
    m_editor = nullptr;
    m_painter->setEditing({}, 0);
    if (!id.isEmpty())
        m_view.remeasure(id);
    m_view.viewport()->update();
}

void BubbleList::showHistory(const QString &messageId)
{
    const ChatMessage *m = messageOf(messageId);
    if (!m)
        return;
    auto *dialog = new EditHistoryDialog(messageId, m->content(), m_host.loadHistory, SessionRoot::hostFor(&m_view));
    dialog->setModal(true);
    dialog->show();
}

// ---- polls --------------------------------------------------------------------------------------

void BubbleList::pollUpdated(const Json &frame)
{
    std::optional<Poll> poll;
    try {
        poll = messaging::pollFromReply(frame);
    } catch (const std::exception &) {
        // A malformed poll changes nothing.
    }
    if (!poll)
        return;
    // Only a poll this list shows; one it has not loaded yet comes with these figures when it does.
    const auto shown = m_polls.constFind(poll->messageId());
    if (shown == m_polls.constEnd() || shown->id() != poll->id())
        return;
    // The frame carries nobody's own votes: the user's stay as they were.
    setPoll(poll->messageId(), poll->copyWith({shown->myVotes()}));
}

void BubbleList::setPoll(const QString &messageId, const Poll &poll)
{
    m_polls.insert(messageId, poll);
    m_view.remeasure(messageId);
    m_view.viewport()->update();
}

QCoro::Task<> BubbleList::loadPoll(QString messageId)
{
    async::OwnerGuard guard(this);
    auto fetch = m_host.fetchPoll(messageId);
    const std::optional<Poll> poll = co_await std::move(fetch);
    if (!guard || !poll)
        co_return;
    setPoll(messageId, *poll);
}

QCoro::Task<> BubbleList::castVote(QString messageId, QString optionId, QString pollId)
{
    async::OwnerGuard guard(this);
    auto vote = m_host.vote(optionId, pollId);
    const std::optional<Poll> poll = co_await std::move(vote);
    if (!guard || !poll)
        co_return;
    setPoll(messageId, *poll);
}

} // namespace bubbles
