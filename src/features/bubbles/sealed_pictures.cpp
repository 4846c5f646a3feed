/*
 * Supplies decoded images for sealed pictures, opening each file when its image is first asked
 * for. `note()` records which key and file a message draws, and `picture()` answers from the image
 * cache, the failures, or bytes the attachment cache already has. Failing those, it starts
 * `open()` and returns an empty result; when the load ends, a repaint lets the rows ask again. A
 * failed key stays failed until its message moves to another key.
 */
#include "features/bubbles/sealed_pictures.h"

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/bubbles/bubble_layout.h"
#include "core/bubbles/media_safety.h"
#include "core/context/session_context.h"
#include "features/bubbles/bubble_list_host.h"

namespace bubbles {
namespace {

constexpr int kSealedKiB = 16 * 1024; // opened sealed pictures kept for painting

} // namespace

SealedPictures::SealedPictures(RowParts parts, QObject *parent) : QObject(parent), m_parts(parts)
{
    // Costs are counted in KiB, so the limit is 16 MiB; beyond it `QCache` evicts the least
    // recently used images.
    m_pictures.setMaxCost(kSealedKiB);
}

const SealedPictures::File *SealedPictures::find(const QString &key) const
{
    const auto file = m_files.constFind(key);
    return file == m_files.constEnd() ? nullptr : &*file;
}

void SealedPictures::releaseFar(double screens)
{
    // The picture opens again from the attachment cache when its row comes near.
    for (auto it = m_keyOf.cbegin(); it != m_keyOf.cend(); ++it)
        if (m_pictures.contains(*it) && m_parts.isFar(it.key(), screens))
            m_pictures.remove(*it);
}

void SealedPictures::rename(const QString &from, const QString &to)
{
    if (auto it = m_keyOf.find(from); it != m_keyOf.end()) {
        const QString key = *it;
        m_keyOf.erase(it);
        m_keyOf.insert(to, key);
    }
}

void SealedPictures::note(const ChatMessage &message, BubbleInput &input)
{
    if (!m_parts.host.sealedFile)
        return;
    // Must be filled in before `sealedPictureOf()` examines `input`.
    input.sealedFile = m_parts.host.sealedFile(message);
    const QString address = message.attachmentUrl().value_or(QString());
    const AttachmentRef *sealed = sealedPictureOf(input);
    const QString key = sealed ? sealedPictureKey(*sealed, address) : QString();
    const QString before = m_keyOf.value(message.id());
    if (!before.isEmpty() && before != key) {
        // Locked since it was opened (or another file): the old picture goes.
        m_files.remove(before);
        m_pictures.remove(before);
        // Clearing the failure mark gives the file a new attempt if it comes back.
        m_failed.remove(before);
        m_keyOf.remove(message.id());
    }
    if (sealed) {
        m_files.insert(key, {*sealed, address});
        m_keyOf.insert(message.id(), key);
    }
}

SealedPicture SealedPictures::picture(const QString &key)
{
    if (const QImage *kept = m_pictures.object(key))
        return {*kept, false};
    if (m_failed.contains(key))
        return {QImage(), true};
    const auto file = m_files.constFind(key);
    if (file == m_files.constEnd() || !m_parts.session)
        return {};
    // Bytes that are already at hand are decoded within this call, without a round through
    // `open()`.
    if (const auto bytes = m_parts.session->attachments().peek(file->ref, file->address)) {
        keep(key, *bytes);
        return picture(key);
    }
    // Every repaint may ask again while the load runs; this set keeps it to one load per key.
    if (!m_asked.contains(key)) {
        m_asked.insert(key);
        async::detach(this, open(key, *file), "opening a sealed picture");
    }
    return {};
}

void SealedPictures::keep(const QString &key, const QByteArray &bytes)
{
    const QImage image = decodeBounded(bytes).image;
    if (image.isNull()) {
        m_failed.insert(key);
        return;
    }
    // The cache takes ownership of the new image. A 1000 x 500 image at 4 bytes a pixel is
    // 2,000,000 bytes, which costs 1953 + 1 = 1954, so eight of them fit. The added 1 keeps tiny
    // images from costing nothing.
    m_pictures.insert(key, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
}

// Both parameters are taken by value, since the hash entry they come from can change or vanish
// while the coroutine is suspended.
QCoro::Task<> SealedPictures::open(QString key, File file)
{
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_parts.session;
    if (!session)
        co_return;
    // Still empty after the `try` means that the load failed.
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
    m_asked.remove(key);
    if (bytes)
        keep(key, *bytes);
    else
        m_failed.insert(key);
    m_parts.changes.repaintAll();
}

} // namespace bubbles
