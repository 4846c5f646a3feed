#pragma once
// The files staged for the next message of a channel: picked, dropped or shared files and GIFs,
// at most kMaxPending. Each file starts uploading to the community server as soon as it is staged,
// so a send usually finds its address ready; while any upload runs the send waits. A failed upload
// takes its file off the list and says why.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/api/community_target.h"
#include "core/utils/media/attachment_helpers.h"
#include "core/utils/media/picked_file_bytes.h"

class ApiClients;
class Clock;
class TokenManager;

class ChatAttachments : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxPending = 10;
    // A picked file larger than this is refused before any byte of it is read.
    static constexpr qint64 kMaxFileBytes = 100LL * 1024 * 1024;

    struct Picked
    {
        QString name;
        media::PickedFile file;
    };

    // What goes to the server for one staged file: the bytes (an image possibly converted), the
    // extension of the upload name and its MIME type, or the error to show instead.
    struct Prepared
    {
        QByteArray bytes;
        QString ext;
        QString mime;
        std::optional<QString> error;
    };

    // What the uploads use: the session's clients, the token manager (an upload needs an account)
    // and the clock that names the uploaded files.
    struct Services
    {
        ApiClients &api;
        TokenManager &tokens;
        const Clock &clock;
    };

    // The uploads go to the server `target`; `channelId` names the channel at the time of each upload.
    ChatAttachments(Services services, CommunityTarget target, std::function<QString()> channelId,
                    QObject *parent = nullptr);
    ~ChatAttachments() override;

    const QList<PendingAttachment> &pending() const { return m_pending; }
    bool isUploading() const;
    bool isFull() const { return m_pending.size() >= kMaxPending; }

    // Files from the picker, read one after another within kMaxFileBytes; the ones beyond the free
    // places are dropped, an unreadable one is skipped, a too large one is named in a notice.
    QCoro::Task<> addPicked(QList<Picked> files);
    // Stages one file and starts its upload; false when the list is full.
    bool stage(PendingAttachment attachment);
    // A GIF that is already hosted: staged as uploaded; false (with a notice) when full.
    bool attachGif(const QString &url);
    // Out-of-range indices are ignored; an upload still running for it lands nowhere.
    void remove(int index);
    // Empties the list (the send took it).
    void clear();

    // The upload pipeline of one file: audio and documents go as they are, a video keeps its bytes
    // (with "mp4" when its extension is not a video one), an image goes through the image checks.
    // A name without an extension takes the one of its sniffed format, else of its MIME type.
    static QCoro::Task<Prepared> prepare(QByteArray bytes, QString fileName, std::optional<QString> mimeType,
                                         bool isVideo);

Q_SIGNALS:
    void changed();
    // A translated text to show for 4 s.
    void notice(const QString &text);

private:
    QCoro::Task<> upload(quint64 serial);
    // The steps of one upload; upload() shows what they threw.
    QCoro::Task<> uploadStaged(quint64 serial, PendingAttachment staged,
                               std::optional<QCoro::Task<std::optional<AttachmentPreview>>> preview);
    int indexOfSerial(quint64 serial) const;
    void dropSerial(quint64 serial);

    Services m_services;
    CommunityTarget m_target;
    std::function<QString()> m_channelId;
    QList<PendingAttachment> m_pending;
    QList<quint64> m_serials; // one per pending entry, so a finished upload finds its file
    quint64 m_nextSerial = 1;
};
