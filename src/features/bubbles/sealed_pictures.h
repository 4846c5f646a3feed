#pragma once
// The sealed pictures of a bubble list: a message's own attachment that is a sealed file this
// device holds the key of, opened through the session's attachment cache and drawn from the
// opened bytes. The opened pictures are kept here (apart from the plain ones); a message whose
// file locks again (or changes) lets its picture go, and so does one only far rows drew.
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <qcoro/qcorotask.h>

#include "core/bubbles/attachment_cache.h"
#include "features/bubbles/bubble_painter.h"
#include "features/bubbles/row_parts.h"

namespace bubbles {

struct BubbleInput;

class SealedPictures : public QObject
{
    Q_OBJECT

public:
    // A sealed picture's reference and the address its message carries (empty: the key alone).
    struct File
    {
        AttachmentRef ref;
        QString address;
    };

    SealedPictures(RowParts parts, QObject *parent);

    // Notes the sealed file `message` draws into `input` (and the key its picture goes by).
    void note(const ChatMessage &message, BubbleInput &input);
    // The opened picture of `key` (opened when first asked for), or that it did not open.
    SealedPicture picture(const QString &key);
    // The file a picture key stands for, or null for a key that is no sealed picture.
    const File *find(const QString &key) const;
    bool holds(const QString &key) const { return m_pictures.contains(key); }
    // Lets go of the opened pictures of messages far from the viewport.
    void releaseFar(double screens);
    void rename(const QString &from, const QString &to);

private:
    QCoro::Task<> open(QString key, File file);
    void keep(const QString &key, const QByteArray &bytes);

    RowParts m_parts;
    QCache<QString, QImage> m_pictures; // by key, cost in KiB
    QHash<QString, File> m_files;       // by key
    QHash<QString, QString> m_keyOf;    // message id -> key
    QSet<QString> m_asked;              // keys being opened
    QSet<QString> m_failed;             // keys that did not open
};

} // namespace bubbles
