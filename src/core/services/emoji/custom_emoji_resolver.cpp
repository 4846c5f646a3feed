/*
 * Moves one emoji id between found, loading and failed. setTarget clears the state and calls
 * tryResolve, which settles it from the service at once or starts a look-up that ends in
 * onResolved. The emoji is then read from the service's cache, not from the look-up's own result.
 */
#include "core/services/emoji/custom_emoji_resolver.h"

#include <QPointer>

#include "core/base/async.h"
#include "core/services/emoji/custom_emoji_service.h"

namespace {
// Turns any exception of the look-up into false, and calls done only while the resolver still
// lives.
QCoro::Task<> awaitResolve(QPointer<CustomEmojiResolver> owner, QCoro::Task<QList<CustomEmoji>> task,
                           std::function<void(bool)> done)
{
    bool ok = true;
    try {
        co_await std::move(task);
    } catch (...) {
        ok = false;
    }
    if (owner)
        done(ok);
}
} // namespace

CustomEmojiResolver::CustomEmojiResolver(CustomEmojiService &service, QObject *parent)
    : QObject(parent), m_service(service)
{
    // The signal carries no id, so a resolver still without its emoji checks the cache at each
    // change.
    m_cacheSubscription = m_service.cacheChanges().listen(this, [this](const std::monostate &) {
        if (!m_emoji && !m_emojiId.isEmpty())
            takeFromCache();
    });
}

CustomEmojiResolver::~CustomEmojiResolver()
{
    m_cacheSubscription.cancel();
}

void CustomEmojiResolver::setTarget(const QString &emojiId, const std::optional<QString> &serverId)
{
    // m_started lets the first call through even when its id is empty and so equals the initial
    // value.
    if (m_started && emojiId == m_emojiId && serverId == m_serverId)
        return;
    m_started = true;
    m_emojiId = emojiId;
    m_serverId = serverId;
    m_emoji.reset();
    m_loading = false;
    m_failed = false;
    // Makes the answer of a look-up still running for the previous target count as outdated in
    // onResolved.
    ++m_generation;
    tryResolve();
    Q_EMIT changed();
}

void CustomEmojiResolver::tryResolve()
{
    if (auto cached = m_service.fromCache(m_emojiId)) {
        m_emoji = std::move(cached);
        return;
    }
    if (m_service.isMissing(m_emojiId)) {
        m_failed = true;
        return;
    }
    m_loading = true;
    const quint64 generation = m_generation;
    QPointer<CustomEmojiResolver> self(this);
    async::detach(this,
                  awaitResolve(self, m_service.resolve({m_emojiId}, m_serverId),
                               [self, generation](bool ok) {
                                   if (self)
                                       self->onResolved(generation, ok);
                               }),
                  "resolving a custom emoji");
}

void CustomEmojiResolver::onResolved(quint64 generation, bool ok)
{
    if (generation != m_generation)
        return; // an answer for an earlier id
    m_loading = false;
    if (ok)
        m_emoji = m_service.fromCache(m_emojiId);
    // A look-up can end without an error and still find nothing; that counts as failed too.
    m_failed = !m_emoji;
    Q_EMIT changed();
}

// Also clears an earlier failure, since the emoji may arrive through another load.
void CustomEmojiResolver::takeFromCache()
{
    if (auto cached = m_service.fromCache(m_emojiId)) {
        m_emoji = std::move(cached);
        m_loading = false;
        m_failed = false;
        Q_EMIT changed();
    }
}
