#pragma once
// The attachment pictures and video posters of a bubble list, decoded and kept for painting. Each
// address is asked for once; one that arrives repaints the rows that wait for it, one that fails
// shows the failure box (after one fresh presigned address where it gets one). Pictures only far
// rows drew are let go and asked for again when such a row comes near. A picture on a host other
// than the servers the list's messages come through (a sticker, an embed image or thumbnail a
// message names) is never fetched from there unasked: a channel's goes through its server's
// signed picture proxy, a direct message's waits until the user asks for it.
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <functional>

#include "features/bubbles/row_parts.h"

namespace bubbles {

class RowPictures : public QObject
{
    Q_OBJECT

public:
    RowPictures(RowParts parts, QObject *parent);

    // The decoded picture at `address` (null while it loads or when it failed).
    QImage picture(const QString &address);
    // The poster of the video at `video`, through `fetch` (the list's picture source).
    QImage poster(const QString &video, const std::function<QImage(const QString &)> &fetch);
    // Whether the picture at `address` shows the broken-image box.
    bool failed(const QString &address) const { return m_failed.contains(address); }
    // Whether the picture at `address` is decoded and kept.
    bool holds(const QString &address) const { return m_pictures.contains(address); }
    // Remembers the storage key of the message's stored attachment (its address's refresh).
    void noteStorageKey(const ChatMessage &message);
    // The user asked for the picture at `address` (on a host of its own): it loads from there.
    void allow(const QString &address) { m_allowed.insert(address); }
    // Lets go of the pictures that only rows far from the viewport drew.
    void releaseFar(double screens);
    void rename(const QString &from, const QString &to);

private:
    void pictureFailed(const QString &address, const QSet<QString> &rows);
    QCoro::Task<> refreshPicture(QString address, QString storageKey);
    QCoro::Task<> lookUpPoster(QString posterKey, bool refresh);
    void keep(const QString &address, const QImage &image);
    // Fetches the picture of `address` from `from` (its own address or a signed one); with
    // `paintWaits`, a picture handed over at once is drawn by the paint that asked.
    void fetchFrom(const QString &address, const QString &from, bool paintWaits = true);
    QCoro::Task<> fetchSigned(QString address, QString resolved);

    RowParts m_parts;
    QSet<QString> m_asked;
    // Address being fetched -> the rows waiting for it.
    QHash<QString, QSet<QString>> m_waiting;
    QCache<QString, QImage> m_pictures;      // cost in KiB
    QHash<QString, QSet<QString>> m_drawnIn; // kept address -> the rows that painted it
    QSet<QString> m_failed;                  // addresses showing the failure box
    QHash<QString, QString> m_storageKeys;   // stored attachment address -> its storage key
    QSet<QString> m_refreshing;              // addresses whose presigned address is being renewed
    QSet<QString> m_refreshed;               // addresses renewed once
    QHash<QString, QString> m_posterOf;      // presigned poster address -> poster storage key
    QSet<QString> m_postersAsked;            // poster storage keys being looked up
    QSet<QString> m_allowed;                 // addresses on other hosts the user asked for
};

} // namespace bubbles
