/*
 * Turns a fixed set of inputs into phrases, seeds, fingerprints, safety numbers and sealed
 * envelopes, gathered in one JSON object. The people come first, and the first two become the
 * sender and recipient for the rest. Each sealing call draws from its own FixedRandom filled from
 * the inputs, in place of fresh randomness, so that the results can be compared with stored ones.
 */
#include "vectors.h"

#include "core/crypto/identity.h"
#include "core/crypto/identity_backup.h"
#include "core/crypto/recovery_phrase.h"
#include "core/crypto/safety_number.h"
#include "core/crypto/sealing.h"
#include "fixed_random.h"

namespace e2eetest {

namespace {

QByteArray hexVectors(const Json &value)
{
    return QByteArray::fromHex(QByteArray::fromStdString(value.get<std::string>()));
}

QString textVectors(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

// The inputs are taken by value so that they live in the coroutine's frame; the references into
// them stay valid across the co_await.
QCoro::Task<Json> buildVectors(Json inputs)
{
    using namespace crypto;
    loadWordlist();
    Json out = Json::object();
    struct Person
    {
        QString id;
        SecretBytes seed;
        QString phrase;
    };
    std::vector<Person> people;
    for (const Json &person : inputs["people"]) {
        const SecretBytes entropy = SecretBytes::fromByteArray(hexVectors(person["entropy"]));
        // Seed and phrase both derive from the same entropy.
        Person p{textVectors(person["user_id"]), identitySeedFromPhraseEntropy(entropy), entropyToPhrase(entropy)};
        const Identity identity = Identity::fromSeed(p.seed);
        // Entries are keyed by user id, beside names such as "message" and "wrap", so ids must be
        // distinct and must not match those names.
        out[p.id.toStdString()] = Json{{"phrase", p.phrase},
                                       {"seed", p.seed.exposeCopy().toHex().toStdString()},
                                       {"identity_pub", identity.publicKeyBase64()},
                                       {"fingerprint", identityFingerprint(identity.publicKeyBlob())},
                                       {"user_fingerprint", userFingerprint(identity.asPeer(), p.id)}};
        people.push_back(std::move(p));
    }
    // at() throws when fewer than two people are given.
    const Identity a = Identity::fromSeed(people.at(0).seed);
    const Identity b = Identity::fromSeed(people.at(1).seed);
    const QString aId = people.at(0).id;
    const QString bId = people.at(1).id;
    out["safety_number"] = safetyNumber(a.asPeer(), aId, b.asPeer(), bId);
    out["qr_payload"] = safetyNumberQrPayload(a.asPeer(), aId, b.asPeer(), bId);

    const Json &conv = inputs["conversation"];
    const QString convId = textVectors(conv["id"]);
    const auto epoch = conv["epoch"].get<quint32>();
    const SecretBytes key = SecretBytes::fromByteArray(hexVectors(conv["key"]));

    FixedRandom messageSalt(hexVectors(inputs["message"]["salt"]));
    out["message"] =
        sealMessage(convId, key, epoch, QByteArray::fromStdString(inputs["message"]["plaintext"].get<std::string>()),
                    aId, messageSalt);

    FixedRandom fileSalt(hexVectors(inputs["file"]["salt"]));
    out["file"] = sealFile(hexVectors(inputs["file"]["plaintext"]),
                           SecretBytes::fromByteArray(hexVectors(inputs["file"]["key"])), fileSalt)
                      .toHex()
                      .toStdString();

    // One source serves two draws, so the order of the joined bytes matters: the ephemeral part
    // first, then the salt.
    FixedRandom wrapRandom(hexVectors(inputs["wrap"]["ephemeral"]) + hexVectors(inputs["wrap"]["salt"]));
    out["wrap"] = wrapConversationKey(key, convId, epoch, a, aId, b.asPeer(), bId, wrapRandom);

    const Json &backup = inputs["backup"];
    FixedRandom backupSalt(hexVectors(backup["salt"]));
    // The values must fit their types; parallelism, for one, can be at most 255.
    const BackupParams params{backup["memory_kib"].get<quint32>(), backup["iterations"].get<quint16>(),
                              backup["parallelism"].get<quint8>()};
    // The salt source is passed by pointer and has to outlive the task, which it does as a local
    // of this suspended frame.
    auto wrapping = wrapIdentitySeed(people.at(0).phrase, people.at(0).seed.copy(), &backupSalt, params);
    out["backup"] = co_await std::move(wrapping);
    co_return out;
}

} // namespace e2eetest
