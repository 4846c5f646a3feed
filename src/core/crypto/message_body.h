#pragma once
// The plaintext a message envelope seals: a small JSON object with the body version "v", the
// client message id "cid", the sealing time "ts" (ms), the text "t" (written only when not empty)
// and the attachment "att" (only when there is one). Read through the bounded JSON reader.
#include <QByteArray>
#include <QString>

#include <optional>

#include "core/models/dm_message.h"

namespace crypto {

struct MessageBody
{
    qint64 v = 1;
    QString cid;
    qint64 ts = 0;
    QString t;
    std::optional<AttachmentRef> att;

    QByteArray toBytes() const;
    // Raises EnvelopeException: "message body is not valid JSON", "message body is not a JSON
    // object", "message body field X has the wrong type" (for "v", "cid", "ts", "t"), and "message
    // body cid does not match the row client_msg_id" when `expectedCid` is given, the body's cid is
    // not empty and the two differ. An "att" that is not an object is no attachment.
    static MessageBody fromBytes(const QByteArray &bytes, const std::optional<QString> &expectedCid = std::nullopt);
};

} // namespace crypto
