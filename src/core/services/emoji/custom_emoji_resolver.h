#pragma once
// What one view that draws a custom emoji by id knows of it: the emoji once resolved, whether a
// look-up is running, whether it failed. It asks the session's emoji service (cache first, then
// the missing set, then a batched look-up on the token's server or the central service) and
// follows the service's cache changes, so an emoji that arrives later through another view's
// load is still picked up. The inline emoji view and the picker's custom cells use it; it holds
// no widget.
#include <QObject>
#include <QString>

#include <optional>

#include "core/base/reactive.h"
#include "core/models/custom_emoji.h"

class CustomEmojiService;

class CustomEmojiResolver : public QObject
{
    Q_OBJECT
public:
    explicit CustomEmojiResolver(CustomEmojiService &service, QObject *parent = nullptr);
    ~CustomEmojiResolver() override;

    // Starts over when the id or the server id differs from before; otherwise nothing happens.
    void setTarget(const QString &emojiId, const std::optional<QString> &serverId);

    const QString &emojiId() const { return m_emojiId; }
    const std::optional<QString> &serverId() const { return m_serverId; }
    const std::optional<CustomEmoji> &emoji() const { return m_emoji; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }

Q_SIGNALS:
    // The emoji, loading or failed changed.
    void changed();

private:
    void tryResolve();
    void onResolved(quint64 generation, bool ok);
    void takeFromCache();

    CustomEmojiService &m_service;
    QString m_emojiId;
    std::optional<QString> m_serverId;
    std::optional<CustomEmoji> m_emoji;
    bool m_loading = false;
    bool m_failed = false;
    bool m_started = false;
    quint64 m_generation = 0;
    reactive::Subscription m_cacheSubscription;
};
