/*
 * Turns the facts about a send or edit into a decision, a wire body and an outcome, without
 * touching the network. A caller passes the key check's answer to decideBody(), runs the result
 * through guardBody(), and builds a body only if the decision is plain or sealed; the others go to
 * SendOutcome::fromDecision(). Errors of the request itself become outcomes in outcomeOfFailure().
 * No state is kept here.
 */
#include "core/dm/dm_send.h"

#include "core/api/api_errors.h"

namespace dm {
namespace {

using KeyKind = crypto::ConvKeyState::Kind;
using namespace std::chrono_literals;
// The wait reported when a 429 reply names no delay of its own.
constexpr auto kDefaultRetryAfter = 1000ms;

BodyDecision blocked(QString reason)
{
    BodyDecision d;
    d.blockedReason = std::move(reason);
    return d;
}

} // namespace

BodyDecision decideBody(bool e2ee, const SealRequest &request, const KeyCheck &check,
                        const std::optional<QString> &ownUserId, const Sealer &seal)
{
    if (!e2ee)
        return {};
    // Without a key state only the encrypted mark decides: a marked conversation is refused with
    // the check's error text, an unmarked one goes out plain.
    if (!check.state) {
        if (request.knownEncrypted)
            return blocked(QStringLiteral("key check failed: ") + check.error);
        return {};
    }
    const crypto::ConvKeyState &state = *check.state;
    const bool sealedFile = request.attachment && request.attachment->isSealed();
    switch (state.kind) {
    case KeyKind::noPeer:
        return blocked(QStringLiteral("no one else is in this conversation"));
    case KeyKind::notApplicable:
    case KeyKind::peerNotReady:
        if (sealedFile)
            return blocked(QStringLiteral("sealed attachment, no conversation key"));
        return {};
    // No reason text is set here; fromDecision() adds it, and the peer id tells this case from an
    // ordinary block.
    case KeyKind::peerChanged: {
        BodyDecision d;
        d.changedPeerId = state.peerId;
        return d;
    }
    case KeyKind::blocked:
        return blocked(state.reason);
    case KeyKind::ready:
        break;
    }
    if (request.attachment && !sealedFile)
        return blocked(QStringLiteral("plaintext attachment into an encrypted conversation"));
    // The seal takes both the sender's id and the client message id, so each must be present and
    // not empty before a ready key can be used.
    const bool bound = ownUserId && !ownUserId->isEmpty() && request.clientMsgId && !request.clientMsgId->isEmpty();
    if (!bound) {
        if (request.knownEncrypted)
            return blocked(QStringLiteral("no client_msg_id to bind"));
        return {};
    }
    // The sealer may throw, for example when the state holds no key; that becomes a refusal, so a
    // failed seal cannot turn into a plain body.
    try {
        BodyDecision d;
        d.contentEnc = seal(request.attachment ? request.attachment->ref : std::nullopt, *request.clientMsgId,
                            request.conversationId, state, *ownUserId, request.content);
        return d;
    } catch (...) {
        return blocked(QStringLiteral("seal failed: ") + failureText(std::current_exception()));
    }
}

BodyDecision guardBody(BodyDecision decision, bool knownEncrypted)
{
    // This also covers encryption being switched off: decideBody() then returns an empty decision,
    // which counts as plain and is refused here for a marked conversation.
    if (knownEncrypted && decision.isPlain())
        return blocked(QStringLiteral("plaintext into an encrypted conversation"));
    return decision;
}

Json sendBody(const BodyDecision &decision, const SealRequest &request, bool forwarded,
              const std::optional<QString> &replyToId)
{
    Json body = Json::object();
    if (decision.contentEnc) {
        body["content_enc"] = *decision.contentEnc;
        body["enc_v"] = 1;
    } else {
        body["content"] = request.content;
    }
    if (request.clientMsgId)
        body["client_msg_id"] = *request.clientMsgId;
    if (request.attachment)
        body["attachment_key"] = request.attachment->storageKey;
    if (forwarded)
        body["forwarded"] = true;
    if (replyToId)
        body["reply_to_id"] = *replyToId;
    return body;
}

Json editBody(const BodyDecision &decision, const QString &content)
{
    Json body = Json::object();
    if (decision.contentEnc) {
        body["content_enc"] = *decision.contentEnc;
        body["enc_v"] = 1;
    } else {
        body["content"] = content;
    }
    return body;
}

SendOutcome SendOutcome::sent(DmMessage message)
{
    SendOutcome o;
    o.message = std::move(message);
    return o;
}

SendOutcome SendOutcome::fromDecision(const BodyDecision &decision)
{
    SendOutcome o;
    o.blocked = true;
    if (decision.changedPeerId) {
        o.changedPeerId = decision.changedPeerId;
        o.reason = QStringLiteral("peer identity changed");
    } else {
        o.reason = decision.blockedReason;
    }
    return o;
}

SendOutcome SendOutcome::failed(QString reason)
{
    SendOutcome o;
    o.reason = std::move(reason);
    return o;
}

std::optional<QString> blockCodeOf(const std::optional<QString> &code)
{
    if (code && (*code == QLatin1String("BLOCKED_BY_YOU") || *code == QLatin1String("BLOCKED_BY_THEM")))
        return code;
    return std::nullopt;
}

SendOutcome outcomeOfFailure(std::exception_ptr error, bool isEdit)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // Tested before the general HTTP case, so the caller gets a flag to act on and not just an
        // error text.
        if (e.status == 409 && e.error.contains(QLatin1String("e2ee_required"))) {
            SendOutcome o;
            o.e2eeRequired = true;
            return o;
        }
        if (const std::optional<QString> code = blockCodeOf(e.code))
            return SendOutcome::failed(*code);
        // For an edit a 429 falls through to the text below, "http 429: ...", with no retryAfter
        // set.
        if (e.status == 429 && !isEdit) {
            SendOutcome o;
            o.retryAfter = e.retryAfter ? std::chrono::duration_cast<std::chrono::milliseconds>(*e.retryAfter)
                                        : kDefaultRetryAfter;
            o.reason = QStringLiteral("rate limited");
            return o;
        }
        return SendOutcome::failed(QStringLiteral("http %1: ").arg(e.status) + e.error);
    } catch (const NetworkException &e) {
        // Only this branch sets `unanswered`; an HTTP error is an answer, so it does not mark the
        // send for going out again.
        SendOutcome o = SendOutcome::failed(QStringLiteral("network: ") + e.message);
        o.unanswered = true;
        return o;
    } catch (...) {
        return SendOutcome::failed(failureText(std::current_exception()));
    }
}

} // namespace dm
