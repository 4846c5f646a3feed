#pragma once
// Forwarding a message through the share sheet: the message becomes a pending share holding its
// text and, when it has one, its attachment fetched again (or opened, for a sealed attachment of
// an encrypted direct message).
#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/models/dm_message.h"
#include "core/services/messaging/recent_destinations.h"

namespace share {

// One file of a pending share.
struct SharedAttachment
{
    QByteArray bytes;
    QString fileName;
    std::optional<QString> contentType;
    bool video = false;
    bool audio = false;
    bool file = false;

    bool operator==(const SharedAttachment &other) const = default;
};

// Content shared into the app that waits for a destination.
struct PendingShare
{
    QString text;
    QList<SharedAttachment> attachments; // empty or one
    bool forward = false;
};

} // namespace share

namespace messages {

// The largest attachment a forward fetches again, in bytes (50 MiB, what an upload may hold).
inline constexpr qint64 kMaxForwardBytes = 50LL * 1024 * 1024;

// What forwarding reads of a message.
struct ForwardedMessage
{
    QString content;
    std::optional<QString> attachmentUrl;
    // The API base of the server a relative attachment path is on; empty: the path stays as it is.
    QString serverBaseUrl;
};

// Opens a sealed attachment: fetches the file at `url` and decrypts it with the keys in `ref`,
// completing with the plain bytes; throws when it cannot. The encryption layer installs its
// attachment cache here.
using SealedAttachmentLoader = std::function<QCoro::Task<QByteArray>(AttachmentRef ref, QString url)>;
void setSealedAttachmentLoader(SealedAttachmentLoader loader);

// The share of a forward: the message text ("" when it is only an attachment placeholder) and
// the attachment, when one could be had. Only http and https addresses are fetched. Never throws:
// any failure leaves the share without attachments.
QCoro::Task<share::PendingShare> buildForwardShare(ForwardedMessage message,
                                                   std::optional<AttachmentRef> ref = std::nullopt);

// A built forward as the session's share inbox takes it: the text, each file with its kind (video,
// audio, else a file) and its content type ("application/octet-stream" when the source named none).
PendingShare inboxShareOf(const share::PendingShare &built);

} // namespace messages
