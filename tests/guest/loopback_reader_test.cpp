// The loopback listener's request reader and the redirect check: what a browser sends, what a
// stray or hostile client may send instead.
#include <QtTest>

#include "core/auth/loopback_signin.h"
#include "test_registry.h"

using loopback::HeadStatus;
using loopback::RedirectVerdict;

// Both tests call plain functions on prepared input, so no socket is opened: head() feeds bytes to
// readRequestHead, redirect() feeds an address to checkRedirect. The enum values pass through the
// tables as int, and a failing row therefore prints numbers.
class TestLoopbackReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void head_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("target");
        // Rows that leave out the target expect an empty one: a head that is incomplete or invalid
        // must not hand out a partly read target.
        const auto row = [](const char *name, const QByteArray &bytes, HeadStatus s, const QByteArray &target = {}) {
            QTest::newRow(name) << bytes << int(s) << target;
        };
        row("browser", "GET /?state=s&code=c HTTP/1.1\r\nHost: 127.0.0.1:5\r\nAccept: */*\r\n\r\n",
            HeadStatus::complete, "/?state=s&code=c");
        row("HTTP/1.0, no headers", "GET / HTTP/1.0\r\n\r\n", HeadStatus::complete, "/");
        row("body after the head", "POST /x HTTP/1.1\r\nA: b\r\n\r\nbody", HeadStatus::complete, "/x");
        // The empty line that ends a head is missing, so the answer is to wait for more bytes, not
        // to refuse.
        row("half a head", "GET / HTTP/1.1\r\nHost: x\r\n", HeadStatus::incomplete);
        row("nothing yet", "", HeadStatus::incomplete);
        // Just inside the limit: 5 bytes of "GET /", 8172 letters and 13 bytes of version and line
        // ends make 8190, below 8192.
        row("8 KiB of head", "GET /" + QByteArray(8192 - 20, 'a') + " HTTP/1.1\r\n\r\n", HeadStatus::complete,
            "/" + QByteArray(8192 - 20, 'a'));
        row("over 8 KiB", "GET /" + QByteArray(8192, 'a') + " HTTP/1.1\r\n\r\n", HeadStatus::invalid);
        // Even without an end in sight, 9005 bytes are refused instead of being called incomplete,
        // which bounds what the reader has to collect.
        row("over 8 KiB unfinished", "GET /" + QByteArray(9000, 'a'), HeadStatus::invalid);
        row("absolute target", "GET http://x/ HTTP/1.1\r\n\r\n", HeadStatus::invalid);
        row("space in target", "GET /a b HTTP/1.1\r\n\r\n", HeadStatus::invalid);
        // The bytes do end in an empty line, so this head is finished and is refused for the line
        // ends inside it.
        row("bare line feeds", "GET / HTTP/1.1\nHost: x\n\r\n\r\n", HeadStatus::invalid);
        row("folded header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", HeadStatus::invalid);
        row("header without name", "GET / HTTP/1.1\r\n: b\r\n\r\n", HeadStatus::invalid);
        row("control in value", QByteArray("GET / HTTP/1.1\r\nA: b\x01\r\n\r\n"), HeadStatus::invalid);
        row("HTTP/2 line", "GET / HTTP/2\r\n\r\n", HeadStatus::invalid);
        // The length is passed explicitly because the bytes contain zeros, at which a plain C
        // string would stop: 11 bytes and the two line ends make 15.
        row("TLS hello", QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), HeadStatus::invalid);
    }
    void head()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QByteArray, target);
        const loopback::HeadRead read = loopback::readRequestHead(bytes);
        QCOMPARE(int(read.status), status);
        QCOMPARE(read.head.target, target);
    }

    void redirect_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("code");
        // The code comes back percent-decoded: "4%2F0a" in the address is "4/0a" in the result.
        QTest::newRow("good") << "http://127.0.0.1:1/?state=S1&code=4%2F0a" << int(RedirectVerdict::ok) << "4/0a";
        // Neither the path nor the order of the parameters matters.
        QTest::newRow("other path") << "http://127.0.0.1:1/cb?code=c&state=S1" << int(RedirectVerdict::ok) << "c";
        QTest::newRow("wrong state") << "http://127.0.0.1:1/?state=S2&code=c" << int(RedirectVerdict::stateMismatch)
                                     << "";
        QTest::newRow("no state") << "http://127.0.0.1:1/?code=c" << int(RedirectVerdict::stateMismatch) << "";
        QTest::newRow("empty state") << "http://127.0.0.1:1/?state=&code=c" << int(RedirectVerdict::stateMismatch)
                                     << "";
        // The state matches here, so the verdict is about the missing code. An empty code, in the
        // next row, counts as missing too.
        QTest::newRow("denied") << "http://127.0.0.1:1/?state=S1&error=access_denied" << int(RedirectVerdict::noCode)
                                << "";
        QTest::newRow("empty code") << "http://127.0.0.1:1/?state=S1&code=" << int(RedirectVerdict::noCode) << "";
    }
    void redirect()
    {
        QFETCH(QString, url);
        QFETCH(int, verdict);
        QFETCH(QString, code);
        const loopback::RedirectResult r = loopback::checkRedirect(QUrl(url), QStringLiteral("S1"));
        QCOMPARE(int(r.verdict), verdict);
        // The mismatch rows do have "code=c" in their address, yet the result must leave the code
        // empty, so that a caller who overlooks the verdict has nothing to exchange.
        QCOMPARE(r.code, code);
    }
};

VEBRIN_TEST(TestLoopbackReader)
#include "loopback_reader_test.moc"
