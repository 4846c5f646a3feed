#pragma once
// A direct message's attachment on its way out: uploaded as soon as it is staged (sealed first on a
// worker thread when the conversation has a key), and resolved against the key state of the moment
// just before it is sent: plain, as its sealed reference, sealed and uploaded again because the key
// appeared after the upload, or refused.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/crypto/conversation_keys.h"
#include "core/dm/dm_send.h"
#include "core/utils/media/attachment_helpers.h"

namespace dm {

class DMService;

inline constexpr qint64 kMaxUploadBytes = 52'428'800; // 50 MiB
inline constexpr qint64 kMaxSealedBytes = 26'214'400; // 25 MiB
inline constexpr int kMaxStagedAttachments = 10;

// What a send needs to know of its conversation.
struct ConversationInfo
{
    QString id;
    bool isGroup = false;
    bool isSelf = false;
    bool knownEncrypted = false; // marked encrypted, holds a sealed message, or seen so on this device
    bool peerLeft = false;
    std::optional<QString> partnerId;
};

// The upload's extension: the lower-cased part of the name after its last "." ("jpg" for a name
// without one); anything but 1 to 8 of [a-z0-9] becomes "bin".
QString uploadExtension(const QString &fileName);

enum class UploadKind { audio, file, video, image };
// Audio, then documents, then video, then pictures (by the sniffed format, an image type or a
// picture's extension); a type none of them claims is a file.
UploadKind uploadKindFor(const QString &ext, const QString &mimeType, const QString &sniffedFormat, bool isVideo);

struct UploadOutcome
{
    QString contentType = QStringLiteral("application/octet-stream");
    PendingEncState encState = PendingEncState::plaintextNoKey;
    std::optional<QString> error; // translated, shown as it is
    std::optional<QByteArray> fileKey;
    std::optional<qint64> width;
    std::optional<qint64> height;
    bool isAudio = false;
    bool isFile = false;
    bool isVideo = false;
    std::optional<QString> key;
    qint64 plainSize = 0;
    std::optional<QString> url;
};

// The key state `prepare` answers for the conversation; throws what the key store throws.
QCoro::Task<crypto::ConvKeyState> currentKeyState(QPointer<DMService> service, ConversationInfo conversation);
// The key check an attachment passes just before it is sent (currentKeyState unless replaced).
using AttachmentKeyCheck = std::function<QCoro::Task<crypto::ConvKeyState>(QPointer<DMService>, ConversationInfo)>;

// Uploads one file for `conversation`, sealed when its key is ready. Never throws.
QCoro::Task<UploadOutcome> runUpload(QPointer<DMService> service, ConversationInfo conversation, QByteArray bytes,
                                     QString fileName, std::optional<QString> mimeType, bool isVideo);

// Stores an upload's results on the staged attachment.
void storeUpload(PendingAttachment &attachment, const UploadOutcome &outcome);

struct AttachmentResolution
{
    std::optional<OutgoingAttachment> attachment;
    std::optional<QString> blocked;
};

// Resolves a staged attachment just before its send. A key check that throws refuses the send
// (retry offered by the caller): the text never goes without its file.
QCoro::Task<AttachmentResolution> resolveAttachment(QPointer<DMService> service, ConversationInfo conversation,
                                                    std::shared_ptr<PendingAttachment> attachment,
                                                    AttachmentKeyCheck check = {});

} // namespace dm
