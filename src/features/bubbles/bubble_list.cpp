#include "features/bubbles/bubble_list.h"

#include <QCursor>
#include <QScopedValueRollback>
#include <QToolButton>

#include "core/api/http.h"
#include "core/base/async.h"
#include "core/bubbles/media_safety.h"
#include "core/bubbles/mpv_player.h"
#include "core/bubbles/preview_opt_ins.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/focus/app_focus.h"
#include "core/l10n/translations.h"
#include "core/services/friend_service.h"
#include "core/utils/links/internal_links.h"
#include "core/utils/media/private_files.h"
#include "core/utils/text/profanity_filter.h"
#include "features/bubbles/animated_frames.h"
#include "features/bubbles/bubble_view.h"
#include "features/bubbles/image_viewer.h"
#include "features/bubbles/link_cards.h"
#include "features/bubbles/media_overlays.h"
#include "features/bubbles/row_editor.h"
#include "features/bubbles/row_inputs.h"
#include "features/bubbles/row_keys.h"
#include "features/bubbles/row_pets.h"
#include "features/bubbles/row_pictures.h"
#include "features/bubbles/row_pointer.h"
#include "features/bubbles/row_polls.h"
#include "features/bubbles/row_sheets.h"
#include "features/bubbles/sealed_media.h"
#include "features/bubbles/sealed_pictures.h"
#include "features/bubbles/video_viewer.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"

namespace bubbles {
BubbleList::BubbleList(ChatListView &view, ChatListModel &model, BubbleListHost host, QObject *parent)
    : QObject(parent), m_view(view), m_model(model), m_host(std::move(host)), m_session(model.source().session()),
      m_cache(std::make_shared<BubbleLayoutCache>())
{
    auto painter = std::make_unique<BubbleRowPainter>(
        [this](const ChatRowContent &row) { return inputFor(row); },
        [this](const ChatRowContent &row) { return revisionOf(row); }, m_cache,
        [v = QPointer<ChatListView>(&view)] { return v && v->window() ? v->window()->size() : QSize(); });
    m_painter = painter.get();
    m_inputs = std::make_unique<RowInputs>(parts());
    m_cards = new LinkCards(parts(), this);
    m_polls = new RowPolls(parts(), this);
    m_pets = new RowPets(parts(), this);
    m_inputs->setPets(m_pets);
    m_pictures = new RowPictures(parts(), this);
    m_sealed = new SealedPictures(parts(), this);
    // A decrypted audio or video plays from its file as an attachment of its message would.
    m_sealedMedia = new SealedMedia(
        parts(),
        [this](const QString &id, const QUrl &file) {
            const ChatMessage *m = parts().messageOf(id);
            if (m && m_host.openAttachment)
                m_host.openAttachment(*m, file.toString(), 0, HitKind::video);
        },
        this);
    m_frames = new AnimatedFrames(parts(), this);

    PaintSources sources;
    sources.picture = [this](const QString &address) { return m_pictures->picture(address); };
    sources.sealedPicture = [this](const QString &key) { return m_sealed->picture(key); };
    sources.gateStage = [this](const QString &key) { return m_sealedMedia->stage(key); };
    sources.pictureFailed = [this](const QString &address) { return m_pictures->failed(address); };
    if (m_frames->drawsCustomEmoji())
        sources.customEmoji = [this](QPainter &p, const QRectF &box, const markup::CustomEmojiRun &e) {
            m_frames->paintCustomEmoji(p, box, e);
        };
    sources.frame = [this](const QString &address, int pixels) {
        return m_frames->playingFrame(parts().resolvedAddress(address), pixels);
    };
    sources.poster = [this, fetch = sources.picture](const QString &video) { return m_pictures->poster(video, fetch); };
    sources.pets = [this]() -> PetPictures * { return m_session ? &m_session->app().ui().pets() : nullptr; };
    m_painter->setPictures(sources);
    // A blocked author's collapsed row copies its notice, never the message it keeps back.
    m_painter->setTexts([this](const ChatRowContent &row) -> std::optional<chat_selection::RowTexts> {
        const ChatMessage *m = parts().messageOf(row.id);
        if (!m || !m_inputs->collapsed(*m))
            return std::nullopt;
        return chat_selection::RowTexts{QString(), i18n::tr(QStringLiteral("blocked_message"))};
    });
    view.setRowPainter(std::move(painter));
    MediaOverlays::Services media;
    if (m_session) {
        media.players = programPlayerFactory(m_session->app().mediaVolume());
        media.volume = &m_session->app().mediaVolume();
        media.client = http::createHttpClient(this);
        media.images = m_session->app().ui().imagesPtr();
        media.timers = &m_session->app().timers();
        media.clock = &m_session->app().clock();
        media.backgrounded = [focus = &m_session->app().focus()] { return focus->isPaused(); };
        media.resolve = [this](const QString &address) { return parts().resolvedAddress(address); };
    }
    QNetworkAccessManager *client = media.client;
    m_overlays = new MediaOverlays(view, model, *m_painter, std::move(media), this);
    RowPointer::Calls pointer;
    pointer.offersBar = [this](const ChatMessage &m) { return offersBar(m); };
    pointer.actionsFor = [this](const ChatMessage &m) { return m_sheets->actionsFor(m); };
    pointer.pinnedForMe = [this](const ChatMessage &m) { return m_host.pinnedForMe && m_host.pinnedForMe(m.id()); };
    pointer.run = [this](const QString &id, Action a) { runAction(id, a); };
    pointer.tap = [this](const ChatMessage &m, const HitRegion &hit) { dispatch(m, hit); };
    pointer.hold = [this](QPointF at) { holdAt(at); };
    m_pointer = new RowPointer(parts(), *m_painter, std::move(pointer), this);
    m_keys = new RowKeys(
        parts(), *m_painter, [this](const ChatMessage &m, const HitRegion &hit) { dispatch(m, hit); }, this);
    RowSheets::Calls sheets;
    sheets.collapsed = [this](const ChatMessage &m) { return m_inputs->collapsed(m); };
    sheets.run = [this](const QString &id, Action a) { runAction(id, a); };
    m_sheets = new RowSheets(parts(), *m_pointer, *m_sealed, client, std::move(sheets), this);
    m_editor = new RowEditor(
        parts(), *m_painter, [this] { m_pointer->hideBar(); }, this);
    connect(&view, &ChatListView::offsetChanged, this, [this] {
        m_pointer->placeBar();
        m_editor->place();
        scrolled();
    });
    // The grouping of attachment bursts follows the list: worked out again on first use after a
    // change, and rows whose bubble it changed are laid out again.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_inputs->listChanged(true); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        m_inputs->relayoutRegrouped();
        m_pointer->placeBar();
        m_editor->place();
    });
    connect(&model, &QAbstractItemModel::dataChanged, this, [this] {
        if (m_invalidating)
            return;
        m_inputs->listChanged(false);
        m_inputs->relayoutRegrouped();
    });
    // Messages coming or going (an arrival may join a burst, a delete may split one): the grouping
    // is worked out again when a row next asks for it, and a row it changed has another revision,
    // so the list measures it again once it comes near the viewport.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&model, signal, this, [this] { m_inputs->listChanged(false); });
    connect(&model, &ChatListModel::rowIdChanged, this, &BubbleList::renameMessage);
    if (m_session)
        m_session->app().profanityFilter().enabled().listen(this,
                                                            [this](const bool &) { m_inputs->swearMaskChanged(); });
    if (m_session && m_host.isBlocked) {
        m_session->friends().listen(this, [this] { blockedChanged(); });
        async::detach(this, m_session->friends().ensureBlockedLoaded(), "loading the blocked users");
    }
}

BubbleList::~BubbleList() = default;

RowParts BubbleList::parts()
{
    return RowParts{m_view, m_model, m_session, m_host, *this};
}

BubbleActionBar *BubbleList::actionBar() const
{
    return m_pointer->bar();
}

const QString &BubbleList::hoveredId() const
{
    return m_pointer->hoveredId();
}

BubbleEditor *BubbleList::editor() const
{
    return m_editor->editor();
}

BubbleActionSheet *BubbleList::sheet() const
{
    return m_sheets->sheet();
}

bool BubbleList::showsFailure(const QString &address) const
{
    return m_pictures->failed(address);
}

void BubbleList::relayout(const QString &id)
{
    // Handed to the model once the current event is through: a part may name a row while that row
    // is being laid out (an answer at hand), and the model's content of it must outlive that.
    const bool first = m_toInvalidate.isEmpty();
    m_toInvalidate.insert(id);
    if (first)
        QMetaObject::invokeMethod(this, &BubbleList::invalidateNamed, Qt::QueuedConnection);
}

void BubbleList::invalidateNamed()
{
    // The model gives the rows new revisions and signals them; the list measures them again once
    // they are near the viewport. What the parts changed is no change of the list's messages: the
    // grouping stays as it is.
    const QSet<QString> ids = std::exchange(m_toInvalidate, {});
    const QScopedValueRollback own(m_invalidating, true);
    m_model.invalidateIds(ids);
}

void BubbleList::repaint(const QString &id)
{
    m_view.updateRow(id);
}

void BubbleList::repaintAll()
{
    m_view.viewport()->update();
}

void BubbleList::renameMessage(const QString &from, const QString &to)
{
    // What the row keeps goes with it: its poll and cards, a blocked author's shown message, the
    // pictures it waits for, its sealed picture, and the hover.
    m_inputs->rename(from, to);
    m_cards->rename(from, to);
    m_polls->rename(from, to);
    m_pictures->rename(from, to);
    m_sealed->rename(from, to);
    m_sealedMedia->rename(from, to);
    m_frames->rename(from, to);
    m_pointer->rename(from, to);
    m_keys->rename(from, to);
}

void BubbleList::setHost(BubbleListHost host)
{
    m_host = std::move(host);
    m_cards->watchOptIns();
    m_polls->clear();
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

decltype(BubbleListHost::openAttachment) BubbleList::attachmentViewers(ChatListView &view, SessionContext &session)
{
    return [v = QPointer<ChatListView>(&view),
            s = QPointer<SessionContext>(&session)](const ChatMessage &, const QString &address, int, HitKind kind) {
        // The row offers the attachment only once it may load (another host's waits for a
        // request); what opens here is only ever fetched over http or https, or is a decrypted
        // file of the private media folder (played as a video). Upload addresses carry no
        // extension: the row's kind (from the message's content) decides.
        const QUrl url(address);
        const bool decrypted = kind == HitKind::video && media::isPrivateMediaFile(url);
        if (!v || !s || !(launcherAccepts(url) || decrypted))
            return;
        if (kind == HitKind::video) {
            VideoViewer *viewer =
                VideoViewer::open(v, url, processLivePlayers(), programPlayerFactory(s->app().mediaVolume()),
                                  s->app().timers(), &s->app().mediaVolume());
            // Decrypted media closes with a lock of the encryption, which deletes its file.
            if (decrypted)
                s->e2ee().service().addLockHook(viewer, [shown = QPointer<VideoViewer>(viewer)] {
                    if (shown)
                        shown->close();
                });
        } else if (kind == HitKind::image)
            ImageViewer::openUrl(v, url, s->app().ui().imagesPtr());
    };
}

BubbleList *BubbleList::install(ChatListView &view, ChatListModel &model, BubbleListHost host)
{
    SessionContext *session = model.source().session();
    if (!session)
        return nullptr;
    if (!host.openAttachment)
        host.openAttachment = attachmentViewers(view, *session);
    return new BubbleList(view, model, std::move(host), &view);
}

// ---- rows ---------------------------------------------------------------------------------------

std::optional<BubbleInput> BubbleList::inputFor(const ChatRowContent &row)
{
    std::optional<BubbleInput> in = m_inputs->inputFor(row);
    if (!in)
        return in;
    const ChatMessage &m = in->message;
    m_pictures->noteStorageKey(m);
    if (!row.system && !in->hidden && !in->blocked && !m.deletedAt())
        m_cards->fill(m, *in);
    m_sealed->note(m, *in);
    m_sealedMedia->note(m, *in);
    in->onUrlTap = [self = QPointer<BubbleList>(this), id = row.id](const QString &url) {
        if (self)
            self->openAddress(id, url);
    };
    m_polls->fill(m, *in);
    m_pets->fill(m, *in);
    return in;
}

quint64 BubbleList::revisionOf(const ChatRowContent &row)
{
    return m_inputs->revision(row);
}

bool BubbleList::offersBar(const ChatMessage &m)
{
    return !m_inputs->collapsed(m) && !m_inputs->groups().hidden.contains(m.id());
}

void BubbleList::reveal(const QString &messageId)
{
    m_inputs->reveal(messageId);
    m_pointer->placeBar();
}

void BubbleList::blockedChanged()
{
    m_inputs->blockedChanged();
    m_pointer->placeBar();
}

void BubbleList::setPoll(const QString &messageId, const Poll &poll)
{
    m_polls->set(messageId, poll);
}

void BubbleList::startEdit(const QString &messageId)
{
    m_editor->start(messageId);
}

void BubbleList::showHistory(const QString &messageId)
{
    m_editor->showHistory(messageId);
}

HoldOutcome BubbleList::holdAt(QPointF pos)
{
    return m_sheets->holdAt(pos);
}

// ---- far rows -----------------------------------------------------------------------------------

void BubbleList::scrolled()
{
    // Looked at once the list moved a screen since the last time.
    if (std::abs(m_view.offset() - m_sweptAt) < std::max(1, m_view.viewport()->height()))
        return;
    releaseFar();
}

void BubbleList::releaseFar()
{
    m_sweptAt = m_view.offset();
    const RowParts here = parts();
    m_pictures->releaseFar(kKeepScreens);
    m_sealed->releaseFar(kKeepScreens);
    m_frames->releaseFar(kKeepScreens);
    m_pets->releaseFar(kKeepScreens);
    const QString editing = m_painter->editingId();
    m_cache->release([&](const QString &id) { return id != editing && here.isFar(id, kKeepScreens); });
}

// ---- taps ---------------------------------------------------------------------------------------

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
    case HitKind::pollOption:
        m_polls->vote(m.id(), hit.key);
        break;
    case HitKind::pollMenu:
        m_polls->openMenu(m.id(), QCursor::pos()); // under the pointer that pressed the button
        break;
    case HitKind::pollTotal:
        m_polls->openVoters(m.id());
        break;
    case HitKind::image:
        if (m_sealed->find(hit.key)) {
            // Opens once its bytes are here; never the sealed file's address.
            openSealed(hit.key);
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
        m_pictures->allow(hit.key);
        m_inputs->requestLoad(hit.key);
        relayout(m.id());
        break;
    case HitKind::codeCopy:
        m_sheets->copyText(hit.key);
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
    case HitKind::petRather:
    case HitKind::petGuess:
    case HitKind::petVisit:
    case HitKind::petFeed:
    case HitKind::petNamed:
    case HitKind::petNameVote:
    case HitKind::petEgg:
        m_pets->tap(m, hit);
        break;
    case HitKind::sealedMedia:
        m_sealedMedia->tap(m.id(), hit.key);
        break;
    case HitKind::threadLink:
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
    m_host.openInvite(inviteUrl, m_cards->slugFor(messageId, inviteUrl));
}

void BubbleList::openSealed(const QString &key)
{
    const SealedPictures::File *sealed = m_sealed->find(key);
    if (!sealed || !m_session)
        return;
    if (const auto bytes = m_session->attachments().peek(sealed->ref, sealed->address)) {
        ImageViewer *viewer = ImageViewer::openBytes(&m_view, *bytes, sealed->ref.n());
        // Opened from its seal: a lock of the encryption closes it with the cache.
        m_session->e2ee().service().addLockHook(viewer, [shown = QPointer<ImageViewer>(viewer)] {
            if (shown)
                shown->close();
        });
    }
}

void BubbleList::runAction(const QString &messageId, Action action)
{
    const ChatMessage *m = parts().messageOf(messageId);
    if (!m)
        return;
    switch (action) {
    case Action::react: {
        // Under the bar's button that asked (clicked or pressed from the keyboard), else at the
        // pointer.
        const BubbleActionBar *bar = actionBar();
        const QToolButton *button = bar ? bar->button(Action::react) : nullptr;
        m_sheets->showReactionMenu(messageId, button && button->isVisible()
                                                  ? button->mapToGlobal(QPoint(0, button->height()))
                                                  : QCursor::pos());
        return;
    }
    case Action::edit:
        startEdit(messageId);
        return;
    default:
        if (m_host.action)
            m_host.action(*m, action);
    }
}

} // namespace bubbles
