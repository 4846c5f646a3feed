#pragma once
// The decisions of a direct-message send or edit that need no network: whether the body goes out
// plain or sealed (and what stops it), the final guard that keeps a conversation known to be
// encrypted from ever getting a plain body, the wire body with its keys in order, and the outcome
// of a refused request.
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/crypto/conversation_keys.h"
#include "core/models/dm_message.h"

namespace dm {

// The attachment handed to a send after its upload.
struct OutgoingAttachment
{
    // A file uploaded unsealed, by its storage key.
    static OutgoingAttachment unsealed(QString storageKey) { return {std::move(storageKey), std::nullopt}; }
    // A file uploaded sealed; its reference travels inside the sealed body.
    static OutgoingAttachment sealed(AttachmentRef ref) { return {ref.k().value_or(QString()), std::move(ref)}; }

    QString storageKey;
    std::optional<AttachmentRef> ref; // present exactly for a sealed file
    bool isSealed() const { return ref.has_value(); }
};

// At most one field is set; none means "send as plain text".
struct BodyDecision
{
    std::optional<QString> blockedReason;
    std::optional<QString> changedPeerId;
    std::optional<QString> contentEnc;
    bool isPlain() const { return !blockedReason && !changedPeerId && !contentEnc; }
};

// What a send or an edit is about.
struct SealRequest
{
    std::optional<OutgoingAttachment> attachment;
    std::optional<QString> clientMsgId;
    QString content;
    QString conversationId;
    bool isGroup = false;
    bool isSelf = false;
    bool knownEncrypted = false;
    std::optional<QString> peerId;
};

// Seals (attachment, client id, conversation id, key state, sender, text); may throw.
using Sealer = std::function<QString(const std::optional<AttachmentRef> &, const QString &, const QString &,
                                     const crypto::ConvKeyState &, const QString &, const QString &)>;

// The key check's answer: a state, or the text of the failure it raised.
struct KeyCheck
{
    std::optional<crypto::ConvKeyState> state;
    QString error;
};

// The body decision with encryption on (`e2ee`) or off.
BodyDecision decideBody(bool e2ee, const SealRequest &request, const KeyCheck &check,
                        const std::optional<QString> &ownUserId, const Sealer &seal);
// A plain decision for a conversation known to be encrypted becomes a refusal.
BodyDecision guardBody(BodyDecision decision, bool knownEncrypted);

// POST body: "content_enc" + "enc_v" or "content"; then "client_msg_id", "attachment_key",
// "forwarded" (only when true), "reply_to_id", each only when it applies.
Json sendBody(const BodyDecision &decision, const SealRequest &request, bool forwarded,
              const std::optional<QString> &replyToId);
// PATCH body of an edit.
Json editBody(const BodyDecision &decision, const QString &content);

struct SendOutcome
{
    bool e2eeRequired = false;
    bool blocked = false;
    std::optional<std::chrono::milliseconds> retryAfter;
    std::optional<DmMessage> message;
    std::optional<QString> changedPeerId;
    std::optional<QString> reason;
    bool unanswered = false; // no answer came (unreachable, timed out): it may go again

    static SendOutcome sent(DmMessage message);
    static SendOutcome fromDecision(const BodyDecision &decision); // a refused decision
    static SendOutcome failed(QString reason);
};

// "BLOCKED_BY_YOU" or "BLOCKED_BY_THEM", else none.
std::optional<QString> blockCodeOf(const std::optional<QString> &code);
// The outcome of a failed request; an edit has no rate-limit case.
SendOutcome outcomeOfFailure(std::exception_ptr error, bool isEdit);

} // namespace dm
