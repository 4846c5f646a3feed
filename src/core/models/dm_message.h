#pragma once
// One message of a direct conversation, and the compact reference of its attachment. A sealed
// message carries its body in `content_enc`; the encryption layer fills the opened text, the
// attachment reference and the decryption state into a copy. Keys starting with "_" exist only in
// the local cache.
#include <QHashFunctions>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/models/record_rules.h"

// One attachment of a direct message: where the file lies, its name, type and size, and for a
// sealed file the key that opens it.
class AttachmentRef
{
public:
    // What this program writes for a file it sealed and uploaded, or passes on by URL.
    struct Parts
    {
        std::optional<QString> k;
        std::optional<QString> url;
        QString n;
        QString m = QStringLiteral("application/octet-stream");
        qint64 s = 0;
        std::optional<QString> fk;
        qint64 alg = 1;
        std::optional<qint64> w;
        std::optional<qint64> h;
        std::optional<double> dur;
    };

    AttachmentRef() = default;
    explicit AttachmentRef(Parts parts) : m_parts(std::move(parts)) {}
    static AttachmentRef fromJson(const Json &object);
    Json toJson() const;

    // Storage key of the uploaded file; must equal the message's attachment key once opened.
    const std::optional<QString> &k() const { return m_parts.k; }
    // Direct URL of a file that was not uploaded again.
    const std::optional<QString> &url() const { return m_parts.url; }
    // File name, MIME type and size of the plain file.
    const QString &n() const { return m_parts.n; }
    const QString &m() const { return m_parts.m; }
    qint64 s() const { return m_parts.s; }
    // Base64 of the 32-byte file key; present exactly when the stored file is sealed.
    const std::optional<QString> &fk() const { return m_parts.fk; }
    // Version of the file sealing.
    qint64 alg() const { return m_parts.alg; }
    std::optional<qint64> w() const { return m_parts.w; }
    std::optional<qint64> h() const { return m_parts.h; }
    // Duration in seconds of audio or video.
    std::optional<double> dur() const { return m_parts.dur; }
    // A video's still image; null when none.
    const AttachmentRef *poster() const { return m_poster.get(); }

private:
    Parts m_parts;
    std::shared_ptr<const AttachmentRef> m_poster;
};

enum class EncState { plaintext, ok, noKey, failed, unavailable };

QString encStateName(EncState state);
std::optional<EncState> encStateFromName(const QString &name);

class DmMessage
{
public:
    struct Changes
    {
        rules::Clearable<AttachmentRef> attachment;
        rules::Clearable<QString> attachmentKey;
        rules::Clearable<QString> attachmentUrl;
        std::optional<QString> content;
        rules::Clearable<QString> deletedAt;
        rules::Clearable<QString> editedAt;
        std::optional<EncState> encState;
        std::optional<bool> isFailed;
        std::optional<bool> isPending;
    };

    DmMessage() = default;
    static DmMessage fromJson(const Json &object);
    Json toJson() const;
    DmMessage copyWith(const Changes &changes) const;

    const QString &id() const { return m_id; }
    const QString &conversationId() const { return m_conversationId; }
    const QString &senderId() const { return m_senderId; }
    // The plain text; for a sealed message the opened text, or a placeholder while locked.
    const QString &content() const { return m_content; }
    const std::optional<QString> &attachmentKey() const { return m_attachmentKey; }
    const std::optional<QString> &attachmentUrl() const { return m_attachmentUrl; }
    const rules::TimeText &createdAt() const { return m_createdAt; }
    const std::optional<rules::TimeText> &deletedAt() const { return m_deletedAt; }
    bool forwarded() const { return m_forwarded; }
    const std::optional<QString> &replyToId() const { return m_replyToId; }
    const std::optional<rules::TimeText> &editedAt() const { return m_editedAt; }
    // The id the sending client gave the message, to match its optimistic row.
    const std::optional<QString> &clientMsgId() const { return m_clientMsgId; }
    // The sealed body; present exactly when the message is sealed.
    const std::optional<QString> &contentEnc() const { return m_contentEnc; }
    std::optional<qint64> encV() const { return m_encV; }
    EncState encState() const { return m_encState; }
    // The attachment reference found in the opened body.
    const std::optional<AttachmentRef> &attachment() const { return m_attachment; }
    // "text" for a message, "call" for a call line.
    const QString &kind() const { return m_kind; }
    // Details of a call line ("duration_s", "missed").
    const std::optional<Json> &meta() const { return m_meta; }
    bool isPending() const { return m_isPending; }
    bool isFailed() const { return m_isFailed; }

    // None when the creation time is empty or not a date-time.
    const std::optional<QDateTime> &createdAtDt() const { return m_createdAt.time(); }
    bool isCallLine() const { return m_kind == QLatin1String("call"); }
    // Whole seconds of a call line; zero when unknown or not a number.
    std::chrono::seconds callDuration() const;
    bool callMissed() const;
    // The plain attachment URL, else the reference's URL.
    std::optional<QString> resolvedAttachmentUrl() const;

    QString toString() const;
    friend bool operator==(const DmMessage &a, const DmMessage &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_conversationId;
    QString m_senderId;
    QString m_content;
    std::optional<QString> m_attachmentKey;
    std::optional<QString> m_attachmentUrl;
    rules::TimeText m_createdAt;
    std::optional<rules::TimeText> m_deletedAt;
    bool m_forwarded = false;
    std::optional<QString> m_replyToId;
    std::optional<rules::TimeText> m_editedAt;
    std::optional<QString> m_clientMsgId;
    std::optional<QString> m_contentEnc;
    std::optional<qint64> m_encV;
    EncState m_encState = EncState::plaintext;
    std::optional<AttachmentRef> m_attachment;
    QString m_kind = QStringLiteral("text");
    std::optional<Json> m_meta;
    bool m_isPending = false;
    bool m_isFailed = false;
};

inline size_t qHash(const DmMessage &message, size_t seed = 0)
{
    return qHash(message.id(), seed);
}
