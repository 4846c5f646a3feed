/*
 * Opens a sealed audio or video file on demand and hands the decrypted temporary file to the
 * player. `note()` ties a message to a key and a file, and `tap()` builds the gate for that key
 * and starts its load. The gate's `run()` fetches the bytes, writes them out and reports through
 * `stageChanged`, which `changed()` turns into repaints and playback. Messages showing the same
 * file share one key and therefore one gate. The gate owns the temporary file, so deleting the
 * gate is what removes it.
 */
#include "features/bubbles/sealed_media.h"

#include <algorithm>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/context/session_context.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"

namespace bubbles {

EncryptedMediaGate::EncryptedMediaGate(AttachmentRef ref, QString url, QPointer<AttachmentCache> cache, QObject *parent)
    : QObject(parent), m_ref(std::move(ref)), m_url(std::move(url)), m_cache(std::move(cache))
{}

EncryptedMediaGate::~EncryptedMediaGate()
{
    // The deletion is detached without an owner, because this object is gone before the task would
    // finish.
    if (m_media)
        async::detach(media::disposeMediaSource(*m_media), "deleting decrypted media");
}

void EncryptedMediaGate::load()
{
    // A failed gate passes this check, so another tap on its card tries again.
    if (m_stage == GateStage::loading || m_stage == GateStage::ready)
        return;
    setStage(GateStage::loading);
    async::detach(this, run(), "opening sealed media");
}

void EncryptedMediaGate::setStage(GateStage stage)
{
    m_stage = stage;
    emit stageChanged(stage);
}

QCoro::Task<> EncryptedMediaGate::run()
{
    // Each `co_await` below may resume after the gate has been deleted, so members are touched
    // only once the guard has been checked.
    async::OwnerGuard guard(this);
    std::optional<media::MediaSource> written;
    try {
        if (!m_cache)
            throw AttachmentUnavailable(QStringLiteral("no attachment cache"));
        auto loading = m_cache->load(m_ref, m_url);
        const QByteArray bytes = co_await std::move(loading);
        if (!guard)
            co_return; // nothing written for a card that went
        auto creating = media::createMediaSource(bytes, m_ref.m());
        written = co_await std::move(creating);
    } catch (const std::exception &e) {
        // The reason names the step ("fetch failed", "decrypt failed", a write error), nothing secret.
        qCInfo(lcAttachments).noquote() << QStringLiteral("[attachment] sealed media not opened: ") +
                                               logsafe::text(QString::fromUtf8(e.what()));
        if (guard)
            setStage(GateStage::failed);
        co_return;
    }
    // The gate went while the file was being written. Its destructor saw an empty `m_media` and
    // deleted nothing, so the file has to be removed here.
    if (!guard) {
        async::detach(media::disposeMediaSource(*written), "deleting decrypted media");
        co_return;
    }
    // Stored before the stage changes, because `changed()` reads `media()` as soon as it hears
    // `ready`.
    m_media = written;
    setStage(GateStage::ready);
}

SealedMedia::SealedMedia(RowParts parts, Play play, QObject *parent)
    : QObject(parent), m_parts(parts), m_play(std::move(play))
{
    // A lock of the encryption takes the decrypted files: every card starts over at rest.
    if (m_parts.session)
        m_parts.session->e2ee().service().addLockHook(this, [this] { closeAll(); });
}

void SealedMedia::closeAll()
{
    // Forgetting the waiting taps and emptying `m_gates` comes before the deletion, so nothing can
    // look up a gate that is being destroyed. `m_files` and `m_keyOf` stay, and a later tap builds
    // a fresh gate from them.
    m_tappedIn.clear();
    const QList<EncryptedMediaGate *> gates = m_gates.values();
    m_gates.clear();
    qDeleteAll(gates);
    if (!gates.isEmpty())
        m_parts.changes.repaintAll();
}

void SealedMedia::note(const ChatMessage &message, const BubbleInput &input)
{
    const QString address = message.attachmentUrl().value_or(QString());
    const AttachmentRef *sealed = sealedMediaOf(input);
    const QString key = sealed ? sealedPictureKey(*sealed, address) : QString();
    const QString before = m_keyOf.value(message.id());
    if (!before.isEmpty() && before != key) {
        // Locked since (or another file): its card and its file go.
        m_keyOf.remove(message.id());
        // Two messages may share a key. If A and B both show K and A changes, K stays for B; when
        // B changes too, no entry is left and K is dropped.
        if (std::find(m_keyOf.cbegin(), m_keyOf.cend(), before) == m_keyOf.cend())
            drop(before);
    }
    if (sealed) {
        if (!m_files.contains(key))
            m_files.insert(key, {*sealed, address});
        m_keyOf.insert(message.id(), key);
    }
}

void SealedMedia::drop(const QString &key)
{
    m_files.remove(key);
    m_tappedIn.remove(key);
    delete m_gates.take(key);
}

GateStage SealedMedia::stage(const QString &key) const
{
    const EncryptedMediaGate *gate = m_gates.value(key);
    return gate ? gate->stage() : GateStage::idle;
}

void SealedMedia::tap(const QString &messageId, const QString &key)
{
    const auto file = m_files.constFind(key);
    if (file == m_files.constEnd())
        return;
    EncryptedMediaGate *gate = m_gates.value(key);
    if (!gate) {
        // Without a session the cache is null, and `run()` then ends in the `failed` stage.
        QPointer<AttachmentCache> cache = m_parts.session ? &m_parts.session->attachments() : nullptr;
        gate = new EncryptedMediaGate(file->ref, file->address, cache, this);
        connect(gate, &EncryptedMediaGate::stageChanged, this, [this, key](GateStage stage) { changed(key, stage); });
        m_gates.insert(key, gate);
    }
    if (gate->stage() == GateStage::ready) {
        if (m_play)
            m_play(messageId, QUrl::fromLocalFile(gate->media()->path));
        return;
    }
    if (gate->stage() == GateStage::loading)
        return;
    // Recorded before `load()`, whose stage signals lead to `changed()`, where this entry is
    // taken. Taps during loading have returned above, so the row that started the load is the one
    // that plays.
    m_tappedIn.insert(key, messageId);
    gate->load();
}

void SealedMedia::changed(const QString &key, GateStage stage)
{
    for (auto it = m_keyOf.cbegin(); it != m_keyOf.cend(); ++it)
        if (*it == key)
            m_parts.changes.repaint(it.key());
    if (stage != GateStage::ready)
        return;
    const QString messageId = m_tappedIn.take(key);
    const EncryptedMediaGate *gate = m_gates.value(key);
    // The message may have been given another file during the load; then the card is ready but
    // nothing starts playing.
    if (m_play && gate && gate->media() && m_keyOf.value(messageId) == key)
        m_play(messageId, QUrl::fromLocalFile(gate->media()->path));
}

void SealedMedia::rename(const QString &from, const QString &to)
{
    if (auto it = m_keyOf.find(from); it != m_keyOf.end()) {
        const QString key = *it;
        m_keyOf.erase(it);
        m_keyOf.insert(to, key);
        // A tap still waiting under the old id must follow, or the check in `changed()` would not
        // find the message and playback would not start.
        for (auto t = m_tappedIn.begin(); t != m_tappedIn.end(); ++t)
            if (*t == from)
                *t = to;
    }
}

} // namespace bubbles
