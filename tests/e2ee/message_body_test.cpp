// The sealed message body: the keys it writes, in order, and how it reads what another
// installation (or an attacker) wrote.
#include <QtTest>

#include "core/crypto/crypto_errors.h"
#include "core/crypto/message_body.h"
#include "test_registry.h"

using namespace crypto;

namespace {

// The text reading fails with, or "ok".
template <typename F> QString outcomeMessageBody(F operation)
{
    // Only EnvelopeException is caught. Any other exception escapes and fails the test, so reading
    // has to turn JSON library errors into this type.
    try {
        operation();
        return QStringLiteral("ok");
    } catch (const EnvelopeException &e) {
        return e.toString();
    }
}

} // namespace

// Checks writing by exact bytes and reading by a table. Reading is lenient about absent fields,
// which get defaults, but strict about fields present with the wrong type.
class TestMessageBody : public QObject
{
    Q_OBJECT
private slots:
    void writesItsKeysInOrder()
    {
        MessageBody body{1, QStringLiteral("c-1"), 1766000000000, QString(), std::nullopt};
        // A null text and an unset attachment are left out entirely, not written as null, which
        // reading would refuse for "t".
        QCOMPARE(body.toBytes(), QByteArray(R"({"v":1,"cid":"c-1","ts":1766000000000})"));
        body.t = QStringLiteral("hi \u00e9");
        body.att = AttachmentRef(
            {.k = QStringLiteral("obj"), .n = QStringLiteral("a.png"), .m = QStringLiteral("image/png"), .s = 3});
        const QByteArray bytes = body.toBytes();
        // Compares only up to the accented letter, so this check does not fix how that letter or
        // the attachment is written.
        QVERIFY(bytes.startsWith(QByteArray("{\"v\":1,\"cid\":\"c-1\",\"ts\":1766000000000,\"t\":\"hi ")));
        const MessageBody back = MessageBody::fromBytes(bytes, QStringLiteral("c-1"));
        QCOMPARE(back.t, body.t);
        QCOMPARE(back.att->k(), QStringLiteral("obj"));
        // Writing the parsed body again gives the same bytes, so no field or ordering is lost on
        // the way through.
        QCOMPARE(back.toBytes(), bytes);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expectedCid");
        QTest::addColumn<QString>("expected"); // the text read, or the refusal
        // An empty object is a valid body: version 1, time 0, empty texts and no attachment.
        QTest::newRow("defaults") << QByteArray("{}") << ""
                                  << "v1 cid= ts0 t= att0";
        // Fractions are cut, not rounded: 1.9 becomes 1 and 12.7 becomes 12.
        QTest::newRow("real numbers cut") << QByteArray(R"({"v":1.9,"ts":12.7,"t":"x"})") << ""
                                          << "v1 cid= ts12 t=x att0";
        // An attachment that is not an object is ignored, while an object with a mistyped member,
        // as in the last row, refuses the whole body.
        QTest::newRow("att not an object") << QByteArray(R"({"cid":"c","att":[1]})") << "c"
                                           << "v1 cid=c ts0 t= att0";
        // An empty cid passes even though "other" is expected; only a cid that is filled in and
        // different is refused.
        QTest::newRow("empty cid passes") << QByteArray(R"({"cid":""})") << "other"
                                          << "v1 cid= ts0 t= att0";
        QTest::newRow("cid differs") << QByteArray(R"({"cid":"c1"})") << "c2"
                                     << "EnvelopeException: message body cid does not match the row client_msg_id";
        QTest::newRow("not json") << QByteArray("{") << ""
                                  << "EnvelopeException: message body is not valid JSON";
        // The byte 0xff cannot occur in UTF-8, so the text is refused as a whole and not repaired.
        QTest::newRow("bad utf-8") << QByteArray("{\"t\":\"\xff\"}") << ""
                                   << "EnvelopeException: message body is not valid JSON";
        // 200 nested arrays are well-formed JSON, so this refusal comes from a depth limit. It
        // shares the message of a syntax error and comes before the check for an object.
        QTest::newRow("too deep") << QByteArray(200, '[') + QByteArray(200, ']') << ""
                                  << "EnvelopeException: message body is not valid JSON";
        QTest::newRow("an array") << QByteArray("[]") << ""
                                  << "EnvelopeException: message body is not a JSON object";
        QTest::newRow("v as text") << QByteArray(R"({"v":"1"})") << ""
                                   << "EnvelopeException: message body field v has the wrong type";
        QTest::newRow("cid as number") << QByteArray(R"({"cid":5})") << ""
                                       << "EnvelopeException: message body field cid has the wrong type";
        QTest::newRow("ts as bool") << QByteArray(R"({"ts":true})") << ""
                                    << "EnvelopeException: message body field ts has the wrong type";
        // Null is not the same as absent: without "t" the text is empty, with a null it is
        // refused.
        QTest::newRow("t as null") << QByteArray(R"({"t":null})") << ""
                                   << "EnvelopeException: message body field t has the wrong type";
        QTest::newRow("att member mistyped") << QByteArray(R"({"att":{"k":5}})") << ""
                                             << "EnvelopeException: message body field att has the wrong type";
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expectedCid);
        QFETCH(QString, expected);
        QString got;
        const QString failure = outcomeMessageBody([&] {
            const MessageBody body = MessageBody::fromBytes(
                bytes, expectedCid.isEmpty() ? std::nullopt : std::optional<QString>(expectedCid));
            got = QStringLiteral("v%1 cid=%2 ts%3 t=%4 att%5")
                      .arg(body.v)
                      .arg(body.cid)
                      .arg(body.ts)
                      .arg(body.t)
                      .arg(body.att ? 1 : 0);
        });
        // The summary is filled only when reading succeeds, so one column can hold either the
        // values read or the refusal text.
        QCOMPARE(failure == u"ok" ? got : failure, expected);
    }
};

VEBRIN_TEST(TestMessageBody)
#include "message_body_test.moc"
