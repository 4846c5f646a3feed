#pragma once
// The moving pictures of a bubble list: animated emoji and stickers play while their rows are
// painted and stop when none of them shows; custom emoji are drawn through the picker's art. A
// player only far rows painted is let go (and made again when such a row is painted).
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>

#include "core/utils/text/message_markup.h"
#include "features/bubbles/row_parts.h"

class AnimatedImagePlayer;
class PickerCustomArt;
class QPainter;

namespace bubbles {

class AnimatedFrames : public QObject
{
    Q_OBJECT

public:
    AnimatedFrames(RowParts parts, QObject *parent);

    // Whether custom emoji are drawn (the list has a session).
    bool drawsCustomEmoji() const;
    void paintCustomEmoji(QPainter &painter, const QRectF &box, const markup::CustomEmojiRun &emoji);
    // The current frame of the animated picture fetched from `url` (emoji and stickers), which
    // plays while it is painted; null for a still picture.
    QImage playingFrame(const QString &url, int pixels);
    int playerCount() const { return int(m_players.size()); }
    // Lets go of the players whose rows are all far from the viewport.
    void releaseFar(double screens);
    void rename(const QString &from, const QString &to);

private:
    void frameChanged(const QString &key);

    struct PlayingPicture
    {
        AnimatedImagePlayer *player = nullptr; // a child of this
        QSet<QString> rows;                    // rows that painted it since it started
        bool painted = false;                  // painted since its last frame
    };
    RowParts m_parts;
    QPointer<PickerCustomArt> m_customArt;
    QHash<QString, PlayingPicture> m_players;  // address + "|" + device pixels
    QHash<QString, QSet<QString>> m_paintedIn; // the same keys -> every row that painted it
};

} // namespace bubbles
