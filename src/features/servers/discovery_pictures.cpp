/*
 * Fetches each card picture once per address, keeps it no wider than the cards need, and swaps in
 * new frames while an animated one is on show. image() both reads a picture and starts its fetch;
 * arrived() stores the result, and a serial bump with changed() tells listeners to draw again.
 * Players are started and stopped in setVisible(), which arrived() calls again for an animation
 * that comes in after its card became visible.
 */
#include "features/servers/discovery_pictures.h"

#include <QUrl>

#include <cmath>

#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "kit/desktop/animated_image_player.h"

namespace discovery_ui {

DiscoveryPictures::DiscoveryPictures(AppContext &app, SessionContext &session, QObject *parent)
    : QObject(parent), m_app(&app), m_session(&session)
{
}

DiscoveryPictures::~DiscoveryPictures() = default;

QImage DiscoveryPictures::image(const QString &url, int logicalWidth, qreal dpr)
{
    if (url.isEmpty() || !m_app || !m_session)
        return {};
    if (m_session->caches().failedImages.get(url))
        return {};
    m_dpr = dpr;
    Entry &entry = m_entries[url];
    // Cards sharing an address get the widest request: 200 logical pixels at a ratio of 1.5 give
    // 300, and a later request for 250 device pixels leaves it at 300.
    entry.width = std::max(entry.width, int(std::ceil(logicalWidth * dpr)));
    if (!entry.asked) {
        entry.asked = true;
        QPointer<DiscoveryPictures> self(this);
        m_app->ui().images().fetch(QUrl(url), this, [self, url](const QImage &image) {
            if (self)
                self->arrived(url, image);
        });
    }
    return entry.image;
}

void DiscoveryPictures::arrived(const QString &url, const QImage &image)
{
    auto it = m_entries.find(url);
    if (it == m_entries.end())
        return;
    if (image.isNull()) {
        if (m_session)
            m_session->caches().failedImages.put(url, true);
        // A failure counts as a change too, so a card waiting for the picture can redraw without
        // it.
        ++it->serial;
        Q_EMIT changed(url);
        return;
    }
    // Never wider than the card draws it, never enlarged.
    QImage kept = image.width() > it->width && it->width > 0
                      ? image.scaledToWidth(it->width, Qt::SmoothTransformation)
                      : image;
    it->image = kept;
    ++it->serial;
    if (m_app)
        it->animation = m_app->ui().images().animation(QUrl(url));
    if (!it->animation.isEmpty() && m_visible.contains(url))
        setVisible(m_visible);
    Q_EMIT changed(url);
}

quint64 DiscoveryPictures::serial(const QString &url) const
{
    const auto it = m_entries.constFind(url);
    return it == m_entries.cend() ? 0 : it->serial;
}

void DiscoveryPictures::setVisible(const QSet<QString> &urls)
{
    m_visible = urls;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        Entry &entry = it.value();
        const bool wanted = urls.contains(it.key()) && !entry.animation.isEmpty();
        if (wanted && !entry.player) {
            auto *player = new AnimatedImagePlayer(this);
            const QSize target = entry.image.isNull() ? QSize()
                                                      : entry.image.size();
            if (!player->setData(entry.animation, target)) {
                player->deleteLater();
                // Bytes the player rejects are dropped, so the still picture stays and later calls
                // don't try them again.
                entry.animation.clear();
                continue;
            }
            const QString url = it.key();
            QPointer<DiscoveryPictures> self(this);
            connect(player, &AnimatedImagePlayer::frameChanged, this, [self, url](const QImage &frame) {
                if (!self || frame.isNull())
                    return;
                // Looked up by address for each frame, because the hash may have moved its entries
                // since the player was made.
                auto found = self->m_entries.find(url);
                if (found == self->m_entries.end())
                    return;
                found->image = frame;
                ++found->serial;
                Q_EMIT self->changed(url);
            });
            entry.player = player;
            player->start();
        } else if (!wanted && entry.player) {
            entry.player->stop();
            entry.player->deleteLater();
            // deleteLater() leaves the QPointer set until the event loop runs; nulling it here
            // lets playing() and the next setVisible() see no player at once.
            entry.player = nullptr;
        }
    }
}

void DiscoveryPictures::setFrameForTesting(const QString &url, const QImage &image)
{
    Entry &entry = m_entries[url];
    // Marked as asked so that image() doesn't start a fetch for this address.
    entry.asked = true;
    entry.image = image;
    ++entry.serial;
    Q_EMIT changed(url);
}

int DiscoveryPictures::playing() const
{
    int n = 0;
    for (const Entry &entry : m_entries)
        n += entry.player ? 1 : 0;
    return n;
}

} // namespace discovery_ui
