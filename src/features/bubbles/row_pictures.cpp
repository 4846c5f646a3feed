/*
 * Supplies the pictures and video posters the rows paint, fetching each address on first need and
 * repainting the rows that waited for it. picture() answers from the cache or starts a load,
 * either directly or through a signed address, and fetchFrom() stores what arrives. Failures meet
 * in pictureFailed(), which may start one of the refresh coroutines. The sets of asked, waiting
 * and failed addresses keep repeated paints from repeating requests, and m_drawnIn records which
 * rows used a picture so that releaseFar() can drop it.
 */
#include "features/bubbles/row_pictures.h"

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/bubbles/attachment_cache.h"
#include "core/bubbles/bubble_rules.h"
#include "core/bubbles/media_safety.h"
#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/chat/channel_chat_state.h"
#include "core/services/media/embed_image_proxy.h"
#include "core/utils/media/attachment_kinds.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"

namespace bubbles {
namespace {

constexpr qsizetype kMaxPicturesAsked = 2000; // addresses remembered as asked for
// In KiB, the unit keep() charges: 65536 of them make 64 MiB.
constexpr int kPictureKiB = 64 * 1024;        // decoded pictures kept for painting

} // namespace

RowPictures::RowPictures(RowParts parts, QObject *parent) : QObject(parent), m_parts(parts)
{
    m_pictures.setMaxCost(kPictureKiB);
}

// Asking again on every paint after a failure would keep the list repainting: a failed address
// keeps its placeholder.
QImage RowPictures::picture(const QString &address)
{
    // Empty when no row is being painted; the picture is then not tied to any row.
    const QString painting = m_parts.view.paintingRowId();
    // The cache is asked before the failed set, so a picture that refreshPicture() recovered is
    // shown even though its address was marked failed.
    if (const QImage *kept = m_pictures.object(address)) {
        if (!painting.isEmpty())
            m_drawnIn[address].insert(painting);
        return *kept;
    }
    if (!m_parts.session || m_failed.contains(address))
        return {};
    const QString &row = painting;
    // Another row wanting an address already on its way joins the waiting set: three rows sharing
    // a picture cause one fetch, and each is repainted when it arrives.
    if (m_asked.contains(address)) {
        if (const auto waiting = m_waiting.find(address); waiting != m_waiting.end() && !row.isEmpty())
            waiting->insert(row);
        return {};
    }
    // Both sets are emptied together to bound memory. A forgotten failure is still caught by the
    // session's failed set just below.
    if (m_asked.size() >= kMaxPicturesAsked) {
        m_asked.clear();
        m_failed.clear();
    }
    m_asked.insert(address);
    // An address that failed a while ago (the session's failed set) is not fetched again.
    if (m_parts.session->caches().failedImages.get(address)) {
        // No row has been entered as waiting yet, hence the empty set. The address is already in
        // m_asked, so the repaint this causes stops at the check above instead of coming back
        // here.
        pictureFailed(address, {});
        return {};
    }
    // Entered before any load starts, because the fetch may answer at once and takes this entry to
    // learn which rows to repaint.
    m_waiting.insert(address, row.isEmpty() ? QSet<QString>() : QSet<QString>{row});
    const QString resolved = m_parts.resolvedAddress(address);
    if (!m_allowed.contains(address) && !loadsWithoutAsking(address, m_parts.trustedBases())) {
        const ChannelChatState *channel = m_parts.model.source().channelState();
        // Signing needs the target of a channel chat, so a list without one fails the picture here
        // unless it may load directly.
        if (!channel) {
            pictureFailed(address, m_waiting.take(address));
            return {};
        }
        const std::optional<EmbedImageProxy::Answer> now =
            m_parts.session->embedImages().resolveNow(channel->target(), resolved);
        // Two levels of empty: no outer value means the answer is not known yet and has to be
        // awaited, while an outer value holding nothing means there is no signed address, which
        // counts as a failure.
        if (!now) {
            async::detach(this, fetchSigned(address, resolved), "signing a picture");
            return {};
        }
        if (!*now) {
            pictureFailed(address, m_waiting.take(address));
            return {};
        }
        fetchFrom(address, **now);
    } else {
        fetchFrom(address, resolved);
    }
    // A fetch that answered at once has already stored its picture, so this same paint can draw
    // it; otherwise the result is null and the placeholder shows.
    const QImage *kept = m_pictures.object(address);
    return kept ? *kept : QImage();
}

// Loads from one address but files the result under another: the cache, the waiting rows and the
// failures go by the address the message carries, not by the resolved or signed one. paintWaits
// tells whether a paint is waiting for the return value.
void RowPictures::fetchFrom(const QString &address, const QString &from, bool paintWaits)
{
    QPointer<RowPictures> self(this);
    // Shared with the callback, which may outlive this call. It is true only while the fetch call
    // itself runs, so an arrival inside it skips the repaint and a later one asks for it.
    auto asking = std::make_shared<bool>(paintWaits);
    m_parts.session->app().ui().images().fetch(QUrl(from), m_parts.view.viewport(),
                                               [self, address, asking](const QImage &arrived) {
                                                   if (!self)
                                                       return;
                                                   const QSet<QString> rows = self->m_waiting.take(address);
                                                   if (arrived.isNull()) {
                                                       self->pictureFailed(address, rows);
                                                       return;
                                                   }
                                                   self->keep(address, arrived);
                                                   // The rows that waited count as having drawn the
                                                   // picture, so it is not let go before their repaint
                                                   // has recorded them.
                                                   self->m_drawnIn[address].unite(rows);
                                                   if (*asking)
                                                       return; // handed over at once: the paint that asked draws it
                                                   // With no row known by id, everything on screen is
                                                   // painted again.
                                                   if (rows.isEmpty())
                                                       self->m_parts.changes.repaintAll();
                                                   for (const QString &id : rows)
                                                       self->m_parts.changes.repaint(id);
                                               });
    *asking = false;
}

// Takes its strings by value, since the coroutine outlives the paint whose references it was
// given.
QCoro::Task<> RowPictures::fetchSigned(QString address, QString resolved)
{
    QPointer<RowPictures> self(this);
    const ChannelChatState *channel = m_parts.model.source().channelState();
    if (!m_parts.session || !channel)
        co_return;
    auto signing = m_parts.session->embedImages().resolve(channel->target(), resolved);
    const EmbedImageProxy::Answer signedUrl = co_await std::move(signing);
    if (!self)
        co_return;
    // The session is checked again because it may have ended during the wait, and fetchFrom() uses
    // it unchecked.
    if (!signedUrl || !m_parts.session) {
        pictureFailed(address, m_waiting.take(address));
        co_return;
    }
    // The paint that asked is long over, so even an immediate arrival has to request a repaint.
    fetchFrom(address, *signedUrl, /*paintWaits=*/false);
}

void RowPictures::keep(const QString &address, const QImage &image)
{
    // The cache owns the copy. Its cost is whole KiB plus one, so even a tiny picture costs
    // something: 1000 by 1000 pixels at 4 bytes is 4,000,000 bytes, a cost of 3907, and 16 of
    // those fit.
    m_pictures.insert(address, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
}

// Remembers the storage key by attachment address. pictureFailed() and poster() know only the
// address and need the key to obtain a fresh one; without it poster() uses the address beside the
// video.
void RowPictures::noteStorageKey(const ChatMessage &m)
{
    if (!m.attachmentKey() || !m.attachmentUrl())
        return;
    if (m_storageKeys.size() >= kMaxPicturesAsked)
        m_storageKeys.clear();
    m_storageKeys.insert(*m.attachmentUrl(), *m.attachmentKey());
}

void RowPictures::releaseFar(double screens)
{
    // A picture goes once every row that drew it is far away; it is no longer "asked", so the next
    // paint of such a row fetches it again (a failed one keeps its failure box).
    QStringList gone;
    // Addresses are gathered first and removed afterwards, as removing from m_drawnIn here would
    // upset the iteration.
    for (auto it = m_drawnIn.cbegin(); it != m_drawnIn.cend(); ++it) {
        if (!m_pictures.contains(it.key()))
            continue;
        // One near row is enough to keep the picture for all. A row no longer listed counts as
        // far, and so does an empty set.
        if (std::all_of(it->cbegin(), it->cend(), [&](const QString &id) { return m_parts.isFar(id, screens); }))
            gone.append(it.key());
    }
    for (const QString &address : std::as_const(gone)) {
        m_pictures.remove(address);
        m_drawnIn.remove(address);
        m_asked.remove(address);
    }
    // Rows a dropped picture was drawn in are no longer remembered once it left the cache.
    for (auto it = m_drawnIn.begin(); it != m_drawnIn.end();)
        it = m_pictures.contains(it.key()) ? std::next(it) : m_drawnIn.erase(it);
}

void RowPictures::rename(const QString &from, const QString &to)
{
    // Both maps are updated, so a picture still on its way repaints the row under its new id, and
    // releaseFar() does not take the renamed row for one that has gone.
    for (QHash<QString, QSet<QString>> *rowsOf : {&m_waiting, &m_drawnIn})
        for (QSet<QString> &rows : *rowsOf)
            if (rows.remove(from))
                rows.insert(to);
}

void RowPictures::pictureFailed(const QString &address, const QSet<QString> &rows)
{
    if (!m_parts.session)
        return;
    // A poster address is handled apart from pictures: it is never marked failed itself, as the
    // poster's storage key is what carries a failure.
    if (const auto poster = m_posterOf.constFind(address); poster != m_posterOf.constEnd()) {
        // A presigned poster address that did not load: one fresh address, then it is missing.
        const QString key = *poster;
        // The key was copied out above because erasing ends the life of the entry it came from.
        m_posterOf.erase(poster);
        async::detach(this, lookUpPoster(key, true), "refreshing a poster address");
        return;
    }
    const QString storageKey = m_storageKeys.value(address);
    ImageFailureInputs in;
    in.videoUrl = media::isVideoUrl(address);
    in.isDm = m_parts.model.source().isDirect();
    in.hasStorageKey = !storageKey.isEmpty();
    in.inFailedSet = m_parts.session->caches().failedImages.get(address).has_value();
    in.refreshRunning = m_refreshing.contains(address);
    in.refreshedBefore = m_refreshed.contains(address);
    // The choice between giving up and refreshing rests on these facts alone, so the two sets for
    // running and finished refreshes must be current before a failure is reported.
    const ImageFailureDecision decision = imageFailure(in);
    if (decision.markFailed) {
        m_parts.session->caches().failedImages.put(address, true);
        // The session's set, written just before, outlasts this list; m_failed spares later paints
        // the lookup.
        m_failed.insert(address);
    }
    if (decision.startRefresh) {
        m_refreshing.insert(address);
        async::detach(this, refreshPicture(address, storageKey), "refreshing a picture's address");
    }
    if (rows.isEmpty())
        m_parts.changes.repaintAll();
    for (const QString &id : rows)
        m_parts.changes.repaint(id);
}

// Tries to recover a failed picture through its storage key. An exception leaves the image null,
// so a failed load and undecodable data end the same way.
QCoro::Task<> RowPictures::refreshPicture(QString address, QString storageKey)
{
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_parts.session;
    QImage image;
    try {
        // The cache fetches the address once more, then through one fresh presigned address.
        AttachmentRef::Parts parts;
        parts.k = storageKey;
        auto loading = session->attachments().load(AttachmentRef(parts), m_parts.resolvedAddress(address));
        image = decodeBounded(co_await std::move(loading)).image;
    } catch (const std::exception &e) {
        qCInfo(lcAttachments).noquote() << QStringLiteral("[attachment] picture not refreshed: ") +
                                               logsafe::text(QString::fromUtf8(e.what()));
    }
    if (!guard || !session)
        co_return;
    m_refreshing.remove(address);
    // Recorded before pictureFailed() is called again, so that the next decision sees a refresh
    // that has been tried and is no longer running.
    m_refreshed.insert(address);
    if (image.isNull()) {
        pictureFailed(address, {});
        co_return;
    }
    keep(address, image);
    // The rows that waited were already released at the first failure, so everything on screen is
    // painted again.
    m_parts.changes.repaintAll();
}

// Only works out where the poster is and leaves loading to the given fetch. A video at "a.mp4" has
// its poster at "a.mp4.jpg", and a storage key gets the same ending.
QImage RowPictures::poster(const QString &video, const std::function<QImage(const QString &)> &fetch)
{
    if (!m_parts.session || video.isEmpty())
        return {};
    const QString storageKey = m_storageKeys.value(video);
    // A public video's poster sits beside it; a direct message's comes through a presigned address.
    if (!m_parts.model.source().isDirect() || storageKey.isEmpty())
        return fetch(video + QStringLiteral(".jpg"));
    const QString posterKey = storageKey + QStringLiteral(".jpg");
    // lookUpPoster() records a missing poster under its key, which ends further lookups here.
    if (m_parts.session->caches().failedImages.get(posterKey))
        return {};
    if (const std::optional<QString> url = m_parts.session->posterPresigns().peek(posterKey)) {
        // Links the presigned address back to its key, so pictureFailed() can recognise it as a
        // poster and ask for a new one.
        m_posterOf.insert(*url, posterKey);
        return fetch(*url);
    }
    if (!m_postersAsked.contains(posterKey)) {
        // Holds the key while its lookup runs, so the paints in between do not start more of them.
        m_postersAsked.insert(posterKey);
        async::detach(this, lookUpPoster(posterKey, false), "looking up a poster address");
    }
    return {};
}

QCoro::Task<> RowPictures::lookUpPoster(QString posterKey, bool refresh)
{
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_parts.session;
    if (!session)
        co_return;
    PresignCache &presigns = session->posterPresigns();
    auto lookup = refresh ? presigns.refresh(posterKey) : presigns.address(posterKey);
    const std::optional<QString> url = co_await std::move(lookup);
    if (!guard || !session)
        co_return;
    // Removed whatever the outcome; after a success, the repaint below leads poster() back to look
    // for the new address.
    m_postersAsked.remove(posterKey);
    if (!url)
        session->caches().failedImages.put(posterKey, true); // no poster: the blur stays
    m_parts.changes.repaintAll();
}

} // namespace bubbles
