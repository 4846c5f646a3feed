/*
 * Keys, identities and public blobs all derive from a single letter, so a test can name the same
 * one on both sides of a comparison without stored fixtures. The JSON builders turn them into
 * endpoint answers, with conversation keys really wrapped, so the code under test has to unwrap
 * them. E2eePeer must have started its session before its settings or services are used.
 * FakeHolder takes the real service's place where a test wants to set the identity directly.
 */
#pragma once
// Shared by the conversation-key, message-opener and service tests: a signed-in session whose
// central service is the scripted peer, with encryption offered, fixed identities made from
// one-letter seeds, and builders of the keys endpoints' answers.
#include <QtTest>

#include "core/base/json.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/identity.h"
#include "core/crypto/sealing.h"
#include "core/crypto/unlocked_identity.h"
#include "peer_session.h"

namespace e2eetest {

// Subject of the session's token and the recipient of each wrapped key, so the two must stay the
// same id.
inline const QString kOwn = QStringLiteral("11111111-1111-4111-8111-111111111111");
inline const QString kPeer = QStringLiteral("22222222-2222-4222-8222-222222222222");
inline const QString kThird = QStringLiteral("33333333-3333-4333-8333-333333333333");
inline const QString kConv = QStringLiteral("c0c0c0c0-0000-4000-8000-000000000001");

inline crypto::SecretBytes seedOf(char fill)
{
    return crypto::SecretBytes::fromByteArray(QByteArray(32, fill));
}
inline std::shared_ptr<const crypto::Identity> identityOf(char fill)
{
    return std::make_shared<const crypto::Identity>(crypto::Identity::fromSeed(seedOf(fill)));
}
inline QString blobOf(char fill)
{
    return identityOf(fill)->publicKeyBase64();
}
// keyOf and seedOf give equal bytes for equal letters. The tests use digits for conversation keys
// and letters for identities, which keeps them apart.
inline crypto::SecretBytes keyOf(char fill)
{
    return seedOf(fill); // any 32 bytes
}

inline QByteArray jsonBytes(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

inline Json record(const QString &userId, const QString &keyId, const QString &blob, bool optedOut = false)
{
    return Json{{"user_id", userId}, {"key_id", keyId}, {"identity_pub", blob}, {"alg", 1}, {"opted_out", optedOut}};
}
// Ids without a record go under "missing". Starting from Json::array() makes an empty list [] and
// not null.
inline QByteArray users(const QList<Json> &records, const QStringList &missing = {})
{
    Json keys = Json::array();
    for (const Json &r : records)
        keys.push_back(r);
    Json gone = Json::array();
    for (const QString &id : missing)
        gone.push_back(id);
    return QByteArray::fromStdString(Json{{"keys", keys}, {"missing", gone}}.dump());
}
// A row of "mine": `key` wrapped by `creator` (identity `from`) to the own identity `to`.
inline Json row(qint64 epoch, const crypto::SecretBytes &key, const crypto::Identity &from, const QString &creator,
                const crypto::Identity &to, const QString &conversation = kConv)
{
    // The epoch, conversation and both user ids go into the wrapping as well as the row. The
    // recipient key id is the one FakeHolder reports, so changing one means changing the other.
    return Json{{"key_epoch", epoch},
                {"recipient_key_id", "k-own"},
                {"wrapped_key",
                 crypto::wrapConversationKey(key, conversation, quint32(epoch), from, creator, to.asPeer(), kOwn)},
                {"created_by", creator}};
}
inline QByteArray rows(const QList<Json> &mine, const QList<qint64> &peerEpochs = {})
{
    Json m = Json::array();
    for (const Json &r : mine)
        m.push_back(r);
    // Entries for the peer carry an epoch number only, never a key.
    Json p = Json::array();
    for (const qint64 e : peerEpochs)
        p.push_back(Json{{"key_epoch", e}});
    return QByteArray::fromStdString(Json{{"mine", m}, {"peers", p}}.dump());
}
inline QString keysPath(const QString &conversation = kConv)
{
    return QStringLiteral("/dm/conversations/") + conversation + QStringLiteral("/keys");
}

// The encryption service's state as a test sets it.
class FakeHolder final : public crypto::UnlockedIdentity
{
public:
    crypto::E2eeStatus status() const override { return statusValue; }
    std::shared_ptr<const crypto::Identity> identity() const override { return id; }
    std::optional<QString> keyId() const override { return key; }
    quint64 generation() const override { return gen; }
    // Drops identity and key id together and moves the generation on, as a holder that changed
    // would show. The status is left alone, and copies of the identity held elsewhere stay valid.
    void lock()
    {
        id.reset();
        key.reset();
        ++gen;
    }

    crypto::E2eeStatus statusValue = crypto::E2eeStatus::ready;
    std::shared_ptr<const crypto::Identity> id = identityOf('a');
    std::optional<QString> key = QStringLiteral("k-own");
    quint64 gen = 0;
};

// Mixed into a test class: a session signed in as kOwn against the peer, encryption offered.
class E2eePeer : protected testsupport::PeerSession
{
protected:
    [[nodiscard]] bool startSignedIn()
    {
        // On false there is no session to use, so callers wrap this in QVERIFY and stop.
        if (!startPeerSession())
            return false;
        offerEncryption(true);
        // Awaited, so the user id is in place before a test asks any service for it.
        testsupport::await(
            fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", kOwn}}), QStringLiteral("refresh")));
        return true;
    }
    void offerEncryption(bool on)
    {
        QHash<QString, QString> settings{{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()}};
        // Off is expressed by leaving the setting out, not by writing "false".
        if (on)
            settings.insert(QStringLiteral("E2EE_ENABLED"), QStringLiteral("true"));
        EnvFile::setForTesting(settings);
    }
    crypto::E2eeSession &e2ee() { return fx->session().e2ee(); }
};

} // namespace e2eetest
