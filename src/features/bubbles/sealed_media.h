#pragma once
// Sealed audio and video of a bubble list, each behind its card (EncryptedMediaGate): nothing is
// fetched until the user taps the card; then the bytes come through the session's attachment
// cache, are written to a throw-away file in the private media folder, and the player opens on
// that file. A later tap opens it again. The file is deleted when its gate goes: when the message
// stops being that sealed file (changed), when the encryption locks, or when the list (with its
// session) goes.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/bubbles/attachment_cache.h"
#include "core/bubbles/media_gate.h"
#include "core/utils/media/media_source.h"
#include "features/bubbles/row_parts.h"

namespace bubbles {

struct BubbleInput;

// One sealed audio or video attachment behind its card.
class EncryptedMediaGate : public QObject
{
    Q_OBJECT

public:
    // `url`: the address its message carries (empty: the reference's key alone).
    EncryptedMediaGate(AttachmentRef ref, QString url, QPointer<AttachmentCache> cache, QObject *parent = nullptr);
    // Deletes the throw-away file, when there is one.
    ~EncryptedMediaGate() override;

    GateStage stage() const { return m_stage; }
    bool isAudio() const { return gateIsAudio(m_ref, m_url); }
    // The throw-away file once ready.
    const std::optional<media::MediaSource> &media() const { return m_media; }

    // A tap on the card: loads when idle or failed; nothing while loading or once ready.
    void load();

signals:
    void stageChanged(GateStage stage);

private:
    QCoro::Task<> run();
    void setStage(GateStage stage);

    AttachmentRef m_ref;
    QString m_url;
    QPointer<AttachmentCache> m_cache;
    GateStage m_stage = GateStage::idle;
    std::optional<media::MediaSource> m_media;
};

// The gates of one list's rows, keyed as their pieces are (sealedPictureKey).
class SealedMedia : public QObject
{
    Q_OBJECT

public:
    // Opens the player on a ready gate's file for the message whose card was tapped.
    using Play = std::function<void(const QString &messageId, const QUrl &file)>;

    SealedMedia(RowParts parts, Play play, QObject *parent);

    // Notes the sealed audio or video `input` draws for `message` (after its sealed file is known).
    void note(const ChatMessage &message, const BubbleInput &input);
    GateStage stage(const QString &key) const;
    bool holds(const QString &key) const { return m_files.contains(key); }
    // The card of `key` was tapped in the row of `messageId`.
    void tap(const QString &messageId, const QString &key);
    void rename(const QString &from, const QString &to);
    EncryptedMediaGate *gate(const QString &key) const { return m_gates.value(key); }

private:
    struct File
    {
        AttachmentRef ref;
        QString address;
    };
    void drop(const QString &key);
    void closeAll();
    void changed(const QString &key, GateStage stage);

    RowParts m_parts;
    Play m_play;
    QHash<QString, File> m_files;                 // by key
    QHash<QString, EncryptedMediaGate *> m_gates; // by key, made on the first tap
    QHash<QString, QString> m_keyOf;              // message id -> key
    QHash<QString, QString> m_tappedIn;           // key -> the message whose tap waits for the file
};

} // namespace bubbles
