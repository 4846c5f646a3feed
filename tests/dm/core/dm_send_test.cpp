// The direct-message send decisions without a network: the body decision for every key state, the
// final guard, the wire body's keys and their order, and the outcome of every refused request.
#include <QtTest>

#include "core/api/api_errors.h"
#include "core/dm/dm_send.h"
#include "test_registry.h"

using namespace dm;
using K = crypto::ConvKeyState::Kind;

namespace {

// What came out, as one text: "plain", "sealed:<envelope>", "peer:<id>" or "blocked:<reason>".
QString describeDmSend(const BodyDecision &d)
{
    // The envelope is looked at first and "plain" is what remains when none of the three fields is
    // set. A decision that had both an envelope and a reason would read as sealed here.
    if (d.contentEnc)
        return QStringLiteral("sealed:") + *d.contentEnc;
    if (d.changedPeerId)
        return QStringLiteral("peer:") + *d.changedPeerId;
    if (d.blockedReason)
        return QStringLiteral("blocked:") + *d.blockedReason;
    return QStringLiteral("plain");
}

// Seals into a readable text, or throws for the text "boom".
QString fakeSeal(const std::optional<AttachmentRef> &ref, const QString &clientId, const QString &conversationId,
                 const crypto::ConvKeyState &state, const QString &sender, const QString &text)
{
    // Stands for a failing encryption; the text of the exception must turn up in the block reason,
    // as "seal failed: bad key".
    if (text == u"boom")
        throw std::runtime_error("bad key");
    // Every input leaves its mark in the result, so a swapped or missing argument shows. Text hi
    // with the sealed file gives "c1/cm/me/e2/hi+att/1.enc". The text goes in last, so a percent
    // sign in it cannot be taken for a marker.
    return QStringLiteral("%1/%2/%3/e%4/%5%6")
        .arg(conversationId, clientId, sender)
        .arg(state.epoch)
        .arg(text, ref ? QStringLiteral("+") + ref->k().value_or(QString()) : QString());
}

// The value of k comes back twice in the expectations: behind the plus sign of the fake envelope
// and as attachment_key in the wire body.
AttachmentRef sealedRef()
{
    AttachmentRef::Parts parts;
    parts.k = QStringLiteral("att/1.enc");
    parts.n = QStringLiteral("a.png");
    return AttachmentRef(parts);
}

} // namespace

class TestDmSend : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bodyDecision_data()
    {
        QTest::addColumn<bool>("e2ee");
        QTest::addColumn<int>("kind");           // -1: the key check threw
        QTest::addColumn<QString>("attachment"); // "", "plain" or "sealed"
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("text");
        // The first of the two results is what decideBody returns, the second is the same decision
        // after guardBody.
        QTest::addColumn<QString>("decided");
        QTest::addColumn<QString>("guarded");
        const QString ready = QStringLiteral("sealed:c1/cm/me/e2/hi");
        QTest::newRow("off, plain conversation") << false << int(K::ready) << "" << false << "cm"
                                                 << "hi"
                                                 << "plain"
                                                 << "plain";
        // The one row where the two results differ. With encryption off decideBody lets the text
        // go plain, and the guard stops it because the conversation is known to be encrypted.
        QTest::newRow("off, known encrypted") << false << int(K::ready) << "" << true << "cm"
                                              << "hi"
                                              << "plain"
                                              << "blocked:plaintext into an encrypted conversation";
        // When the key state could not be found out, what is known about the conversation decides:
        // a known encrypted one is blocked with the error in the reason, the one in the next row
        // goes plain.
        QTest::newRow("check threw, known") << true << -1 << "" << true << "cm"
                                            << "hi"
                                            << "blocked:key check failed: offline"
                                            << "blocked:key check failed: offline";
        QTest::newRow("check threw, not known") << true << -1 << "" << false << "cm"
                                                << "hi"
                                                << "plain"
                                                << "plain";
        QTest::newRow("no peer") << true << int(K::noPeer) << "" << false << "cm"
                                 << "hi"
                                 << "blocked:no one else is in this conversation"
                                 << "blocked:no one else is in this conversation";
        QTest::newRow("not applicable") << true << int(K::notApplicable) << "" << false << "cm"
                                        << "hi"
                                        << "plain"
                                        << "plain";
        // The text alone could go plain in this state, but the file is already sealed and there is
        // no conversation key for it, so the whole send is blocked.
        QTest::newRow("peer not ready, sealed file") << true << int(K::peerNotReady) << "sealed" << false << "cm"
                                                     << "hi"
                                                     << "blocked:sealed attachment, no conversation key"
                                                     << "blocked:sealed attachment, no conversation key";
        // Not an ordinary block: the decision carries the peer's id instead of a reason, so the
        // caller can tell whose key changed.
        QTest::newRow("peer changed") << true << int(K::peerChanged) << "" << true << "cm"
                                      << "hi"
                                      << "peer:u2"
                                      << "peer:u2";
        QTest::newRow("key store blocks") << true << int(K::blocked) << "" << false << "cm"
                                          << "hi"
                                          << "blocked:no identity"
                                          << "blocked:no identity";
        // The text could be sealed, but the file was uploaded in the clear, so the message is
        // blocked instead of going out half encrypted.
        QTest::newRow("ready, plain file") << true << int(K::ready) << "plain" << false << "cm"
                                           << "hi"
                                           << "blocked:plaintext attachment into an encrypted conversation"
                                           << "blocked:plaintext attachment into an encrypted conversation";
        QTest::newRow("ready") << true << int(K::ready) << "" << false << "cm"
                               << "hi" << ready << ready;
        QTest::newRow("ready, sealed file") << true << int(K::ready) << "sealed" << true << "cm"
                                            << "hi"
                                            << "sealed:c1/cm/me/e2/hi+att/1.enc"
                                            << "sealed:c1/cm/me/e2/hi+att/1.enc";
        // The envelope is bound to the client id, so without one nothing can be sealed even though
        // the key is ready. The known conversation is blocked; the next row shows the other one
        // falling back to plain.
        QTest::newRow("ready, no client id, known") << true << int(K::ready) << "" << true << ""
                                                    << "hi"
                                                    << "blocked:no client_msg_id to bind"
                                                    << "blocked:no client_msg_id to bind";
        QTest::newRow("ready, no client id, not known") << true << int(K::ready) << "" << false << ""
                                                        << "hi"
                                                        << "plain"
                                                        << "plain";
        // A failed seal blocks the send although the conversation is not known to be encrypted; it
        // must not fall back to plain text.
        QTest::newRow("seal throws") << true << int(K::ready) << "" << false << "cm"
                                     << "boom"
                                     << "blocked:seal failed: bad key"
                                     << "blocked:seal failed: bad key";
    }
    void bodyDecision()
    {
        QFETCH(bool, e2ee);
        QFETCH(int, kind);
        QFETCH(QString, attachment);
        QFETCH(bool, known);
        QFETCH(QString, clientId);
        QFETCH(QString, text);
        QFETCH(QString, decided);
        QFETCH(QString, guarded);
        SealRequest request;
        request.content = text;
        request.conversationId = QStringLiteral("c1");
        request.knownEncrypted = known;
        // An empty column leaves clientMsgId unset, which is the case of a missing client id and
        // not one of an empty string.
        if (!clientId.isEmpty())
            request.clientMsgId = clientId;
        if (attachment == u"plain")
            request.attachment = OutgoingAttachment::unsealed(QStringLiteral("att/1.png"));
        else if (attachment == u"sealed")
            request.attachment = OutgoingAttachment::sealed(sealedRef());
        KeyCheck check;
        // For a failed check the error is set and the state is left empty; in the other branch it
        // is the other way round.
        if (kind < 0) {
            check.error = QStringLiteral("offline");
        } else {
            crypto::ConvKeyState state = crypto::ConvKeyState::of(K(kind));
            // Epoch, peer id and reason are filled in for every kind, so a decision that reads a
            // field belonging to another kind gives a wrong text. "no identity", for instance, may
            // appear for the blocked kind alone.
            state.epoch = 2;
            state.peerId = QStringLiteral("u2");
            state.reason = QStringLiteral("no identity");
            check.state = state;
        }
        const BodyDecision decision = decideBody(e2ee, request, check, QStringLiteral("me"), fakeSeal);
        QCOMPARE(describeDmSend(decision), decided);
        // guardBody gets the untouched decision and the flag, not the request, so it catches plain
        // text whatever led to it.
        QCOMPARE(describeDmSend(guardBody(decision, known)), guarded);
    }

    void bodyKeys_data()
    {
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<bool>("forwarded");
        QTest::addColumn<bool>("reply");
        QTest::addColumn<QString>("expected");
        // The body is compared as text, so the order of the keys counts. A reply or forward that
        // is not there leaves its key out; no false or null is sent.
        QTest::newRow("plain text") << false << "" << false << false << R"({"content":"hi","client_msg_id":"cm"})";
        // The content key stays even when it is empty.
        QTest::newRow("attachment only keeps an empty content")
            << false << "plain" << false << false << R"({"content":"","client_msg_id":"cm","attachment_key":"k1"})";
        // An encrypted body has no content key at all, so the plain text "hi" of the request must
        // not show up. The envelope and its version stand in its place, and attachment_key is the
        // k of the sealed file.
        QTest::newRow("sealed, forwarded reply")
            << true << "sealed" << true << true
            << R"({"content_enc":"ENV","enc_v":1,"client_msg_id":"cm","attachment_key":"att/1.enc","forwarded":true,"reply_to_id":"m9"})";
    }
    void bodyKeys()
    {
        QFETCH(bool, sealed);
        QFETCH(QString, attachment);
        QFETCH(bool, forwarded);
        QFETCH(bool, reply);
        QFETCH(QString, expected);
        SealRequest request;
        request.content = attachment == u"plain" ? QString() : QStringLiteral("hi");
        request.clientMsgId = QStringLiteral("cm");
        if (attachment == u"plain")
            request.attachment = OutgoingAttachment::unsealed(QStringLiteral("k1"));
        else if (attachment == u"sealed")
            request.attachment = OutgoingAttachment::sealed(sealedRef());
        BodyDecision decision;
        // The envelope alone makes the body an encrypted one. Without it the decision stays at its
        // defaults, which means plain.
        if (sealed)
            decision.contentEnc = QStringLiteral("ENV");
        const Json body =
            sendBody(decision, request, forwarded, reply ? std::optional(QStringLiteral("m9")) : std::nullopt);
        QCOMPARE(QString::fromStdString(body.dump()), expected);
        // An edit carries the new content or the envelope and nothing else: no client id,
        // attachment or reply. With an envelope the text "x" is left out.
        QCOMPARE(QString::fromStdString(editBody(decision, QStringLiteral("x")).dump()),
                 sealed ? QStringLiteral(R"({"content_enc":"ENV","enc_v":1})") : QStringLiteral(R"({"content":"x"})"));
    }

    void outcomes_data()
    {
        // The status 0 is a marker of this table and not an HTTP status; the test turns it into a
        // network exception.
        QTest::addColumn<int>("status"); // 0: a transport failure
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("retryAfter"); // seconds, -1 for none
        QTest::addColumn<bool>("isEdit");
        QTest::addColumn<QString>("expected");
        // The word is found inside a longer error text, and it is what separates this 409 from the
        // plain conflict in the next row.
        QTest::newRow("409 e2ee_required") << 409 << "conversation e2ee_required"
                                           << "" << -1 << false << "e2ee";
        QTest::newRow("409 without the text") << 409 << "conflict"
                                              << "" << -1 << false << "reason:http 409: conflict";
        // A block code becomes the reason as it is, in place of the text built from status and
        // error, and it does so for 409 and 403 alike.
        QTest::newRow("409 with a block code") << 409 << "blocked"
                                               << "BLOCKED_BY_THEM" << -1 << false << "reason:BLOCKED_BY_THEM";
        QTest::newRow("403 blocked by you") << 403 << "no"
                                            << "BLOCKED_BY_YOU" << -1 << false << "reason:BLOCKED_BY_YOU";
        // The hint of 5 seconds comes out as 5000 milliseconds. Without a hint the wait is 1000.
        QTest::newRow("429 with a hint") << 429 << "slow"
                                         << "" << 5 << false << "retry:5000";
        QTest::newRow("429 without a hint") << 429 << "slow"
                                            << "" << -1 << false << "retry:1000";
        // The same answer and hint as for the send above, but an edit is not tried again: it fails
        // with a reason.
        QTest::newRow("429 on an edit") << 429 << "slow"
                                        << "" << 5 << true << "reason:http 429: slow";
        QTest::newRow("other status") << 500 << "down"
                                      << "" << -1 << false << "reason:http 500: down";
        QTest::newRow("transport") << 0 << "refused"
                                   << "" << -1 << false << "reason:network: refused";
    }
    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, code);
        QFETCH(int, retryAfter);
        QFETCH(bool, isEdit);
        QFETCH(QString, expected);
        // The failure is handed over as an exception_ptr, so one parameter can carry either type
        // of exception.
        std::exception_ptr failure;
        if (status == 0)
            failure = std::make_exception_ptr(NetworkException(error));
        else
            failure = std::make_exception_ptr(ApiException(
                status, error, code.isEmpty() ? std::nullopt : std::optional(code), std::nullopt, std::nullopt,
                retryAfter < 0 ? std::nullopt : std::optional(std::chrono::seconds(retryAfter))));
        const SendOutcome o = outcomeOfFailure(failure, isEdit);
        // The e2ee flag is read first and the wait second. A missing reason would come out as a
        // bare "reason:" and fail the row.
        QString got = o.e2eeRequired ? QStringLiteral("e2ee")
                      : o.retryAfter ? QStringLiteral("retry:%1").arg(o.retryAfter->count())
                                     : QStringLiteral("reason:") + o.reason.value_or(QString());
        QCOMPARE(got, expected);
        // A refused request produced no message, and a block decided before sending is a different
        // outcome, so both fields stay empty in every row.
        QVERIFY(!o.message && !o.blocked);
    }
};

VEBRIN_TEST(TestDmSend)
#include "dm_send_test.moc"
