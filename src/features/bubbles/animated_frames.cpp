/*
 * Plays animated custom emoji inside the rows of a list. Painting asks for the current frame,
 * which creates or restarts a player; each new frame of that player then asks for a repaint of the
 * rows showing it, and that paint fetches the next frame. Players are shared by address and pixel
 * size and stop by themselves once their rows leave the screen. Two records of rows are kept for
 * this: one in each player's entry, emptied when it stops, and m_paintedIn, which outlasts the
 * stop so that far-off players can still be released.
 */
#include "features/bubbles/animated_frames.h"

#include <QPainter>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "features/chat/chat_list_view.h"
#include "features/emoji/picker_custom_art.h"
#include "kit/desktop/animated_image_player.h"

namespace bubbles {
namespace {

constexpr qsizetype kMaxPlayers = 24; // animated emoji and stickers playing at once

} // namespace

// Without a session no art is made: drawsCustomEmoji() is then false and paintCustomEmoji() draws
// nothing.
AnimatedFrames::AnimatedFrames(RowParts parts, QObject *parent) : QObject(parent), m_parts(parts)
{
    if (!m_parts.session)
        return;
    // Custom emoji as the picker paints them: looked up through the session's service, the
    // pictures fitted to their box; a picture that arrives repaints the list.
    m_customArt = new PickerCustomArt(&m_parts.session->customEmojis(), m_parts.session->app().ui(), this);
    connect(m_customArt, &PickerCustomArt::changed, this, [this] { m_parts.changes.repaintAll(); });
}

bool AnimatedFrames::drawsCustomEmoji() const
{
    return bool(m_customArt);
}

void AnimatedFrames::releaseFar(double screens)
{
    for (auto it = m_players.begin(); it != m_players.end();) {
        const QSet<QString> rows = m_paintedIn.value(it.key());
        // The test for emptiness matters because all_of is true for an empty set: a picture
        // painted outside any row would otherwise count as far. One near row is enough to keep the
        // player.
        const bool far = !rows.isEmpty() && std::all_of(rows.cbegin(), rows.cend(),
                                                        [&](const QString &id) { return m_parts.isFar(id, screens); });
        if (!far) {
            ++it;
            continue;
        }
        delete it->player;
        m_paintedIn.remove(it.key());
        it = m_players.erase(it);
    }
}

// Both records must follow the new id. With the old one left in a player's entry, frameChanged()
// would not find the row among the visible ones and could stop a picture that is on screen.
void AnimatedFrames::rename(const QString &from, const QString &to)
{
    for (PlayingPicture &playing : m_players)
        if (playing.rows.remove(from))
            playing.rows.insert(to);
    for (QSet<QString> &rows : m_paintedIn)
        if (rows.remove(from))
            rows.insert(to);
}

void AnimatedFrames::paintCustomEmoji(QPainter &p, const QRectF &box, const markup::CustomEmojiRun &e)
{
    if (!m_customArt)
        return;
    // The shorter side, in logical pixels, while the player is asked for device pixels: a box of
    // 20 by 24 at a ratio of 1.5 gives an edge of 20 and frames for 30. A frame of 30 by 15 is
    // then drawn 20 by 10, centred in the box.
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
    // Reached by still emoji and by animated ones that have no frame to show yet.
    m_customArt->paint(p, box, cell, edge);
}

QImage AnimatedFrames::playingFrame(const QString &url, int pixels)
{
    // The size is part of the key, so one picture shown at two sizes has two players and counts
    // twice towards the limit.
    const QString key = url + QLatin1Char('|') + QString::number(pixels);
    auto it = m_players.find(key);
    if (it == m_players.end()) {
        // Only a picture of several frames plays; a still one is drawn as it is.
        const QByteArray frames =
            m_parts.session ? m_parts.session->app().ui().images().animation(QUrl(url)) : QByteArray();
        if (frames.isEmpty())
            return {};
        if (m_players.size() >= kMaxPlayers) {
            // Prefers a stopped player, the last one met in the loop; if all are playing, the
            // first entry goes.
            auto victim = m_players.begin();
            for (auto o = m_players.begin(); o != m_players.end(); ++o)
                if (!o->player->isPlaying())
                    victim = o;
            delete victim->player;
            m_paintedIn.remove(victim.key());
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
    // The row id is empty when the paint belongs to no row; then only the `painted` flag tells
    // that the picture is in use.
    if (const QString row = m_parts.view.paintingRowId(); !row.isEmpty()) {
        it->rows.insert(row);
        m_paintedIn[key].insert(row);
    }
    if (!it->player->isPlaying())
        it->player->start();
    return it->player->currentFrame();
}

void AnimatedFrames::frameChanged(const QString &key)
{
    const auto it = m_players.find(key);
    if (it == m_players.end())
        return;
    // A picture none of whose rows is on screen any more stops until it is painted again (a
    // row that shows it again starts it); a paint outside any row keeps it for one frame.
    const bool painted = std::exchange(it->painted, false);
    const QStringList visible = m_parts.view.visibleIds();
    QStringList shown;
    for (const QString &id : std::as_const(it->rows))
        if (visible.contains(id))
            shown << id;
    // A picture that has rows stops once none is visible, whatever the flag says. One without rows
    // goes on only if it was painted since the last frame.
    if (shown.isEmpty() && (!it->rows.isEmpty() || !painted)) {
        it->player->stop();
        it->rows.clear();
        return;
    }
    // No row is known here, so the whole list is repainted; otherwise only the visible rows that
    // show the picture are.
    if (shown.isEmpty())
        m_parts.changes.repaintAll();
    for (const QString &id : std::as_const(shown))
        m_parts.changes.repaint(id);
}

} // namespace bubbles
