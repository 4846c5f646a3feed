// The program's side of tests/e2ee/cross_check.py ("test_e2ee -child vector_tool"): reads one JSON
// request on standard input, opens the envelopes sealed by the other implementation, seals its own
// with fresh randomness, derives the fixture's vectors, and writes one JSON answer on standard
// output.
#include <QFile>

#include <cstdio>
#include <iostream>

#include "core/crypto/identity.h"
#include "core/crypto/identity_backup.h"
#include "core/crypto/sealing.h"
#include "support/await.h"
#include "test_registry.h"
#include "vectors.h"

namespace {

using namespace crypto;

// Text that is not a JSON string makes get() throw, which runVectorTool turns into exit code 1.
QByteArray hex(const Json &value)
{
    return QByteArray::fromHex(QByteArray::fromStdString(value.get<std::string>()));
}

QString vectorText(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The two directions mirror each other: b is the sender of what gets opened and a the recipient,
// while a is the sender of what gets sealed.
Json answer(const Json &request)
{
    const Json &conv = request["conversation"];
    const QString convId = vectorText(conv["id"]);
    const auto epoch = conv["epoch"].get<quint32>();
    const SecretBytes key = SecretBytes::fromByteArray(hex(conv["key"]));
    const QString aId = vectorText(request["a"]["user_id"]);
    const QString bId = vectorText(request["b"]["user_id"]);
    // Kept in a variable because the seed is needed twice: for a's identity here and for the
    // sealed backup further down. b's seed only serves to build its identity.
    const SecretBytes aSeed = SecretBytes::fromByteArray(hex(request["a"]["seed"]));
    const Identity a = Identity::fromSeed(aSeed);
    const Identity b = Identity::fromSeed(SecretBytes::fromByteArray(hex(request["b"]["seed"])));
    const QString phrase = vectorText(request["phrase"]);
    const Json &theirs = request["open"];

    Json opened = Json::object();
    opened["message"] = QString::fromUtf8(openMessage(vectorText(theirs["message"]), convId, key, bId));
    opened["file"] =
        openFile(hex(theirs["file"]), SecretBytes::fromByteArray(hex(theirs["file_key"]))).toHex().toStdString();
    opened["wrap"] =
        unwrapConversationKey(vectorText(theirs["wrap"]), convId, epoch, a, aId, b.x25519().publicKey(), bId)
            .exposeCopy()
            .toHex()
            .toStdString();
    opened["backup"] =
        testsupport::await(unwrapIdentitySeed(vectorText(theirs["backup"]), phrase)).exposeCopy().toHex().toStdString();

    const QString message = vectorText(request["text"]);
    Json sealed = Json::object();
    sealed["message"] = sealMessage(convId, key, epoch, message.toUtf8(), aId);
    // The literal is split after \x00 because the f of "file" is a hex digit and would be read as
    // part of the escape. The length is explicit because the leading zero byte would otherwise end
    // the string at once: 1 + 4 + 1 = 6 bytes.
    sealed["file"] = sealFile(QByteArray("\x00"
                                         "file\xff",
                                         6),
                              SecretBytes::fromByteArray(hex(theirs["file_key"])))
                         .toHex()
                         .toStdString();
    sealed["wrap"] = wrapConversationKey(key, convId, epoch, a, aId, b.asPeer(), bId);
    sealed["backup"] = testsupport::await(wrapIdentitySeed(phrase, aSeed.copy()));

    return Json{{"opened", opened},
                {"sealed", sealed},
                {"vectors", testsupport::await(e2eetest::buildVectors(request["inputs"]))}};
}

} // namespace

int runVectorTool(const QStringList &)
{
    // readAll() below reads up to end of input, so the caller has to close its end of the pipe
    // before an answer appears.
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    // The whole answer is computed before the first byte is printed, so a failure leaves standard
    // output empty and reports on standard error with exit code 1. Exit code 2 means that standard
    // input could not be opened.
    try {
        const Json request = Json::parse(in.readAll().toStdString());
        std::cout << answer(request).dump() << std::endl;
    } catch (const std::exception &error) {
        std::cerr << "e2ee_vector_tool: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}

VEBRIN_TEST_CHILD(vector_tool, runVectorTool)
