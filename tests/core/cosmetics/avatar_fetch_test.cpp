// Fetching the current avatar to place it again: only http(s) addresses, no token sent, a 200
// with a body within 8 MiB; anything else gives nothing.
#include <QNetworkAccessManager>
#include <QtTest>

#include "await.h"
#include "core/api/http.h"
#include "core/services/cosmetics/avatar_fetch.h"
#include "test_peer.h"
#include "test_registry.h"

using cosmetics::fetchAvatarBytes;

// Checks the address rule by itself first, then real fetches against a local test peer, so that no
// row reaches an outside server.
class TestAvatarFetch : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://cdn.example.org/a.png" << true;
        QTest::newRow("http, upper case") << "HTTP://cdn.example.org/a.png" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://cdn.example.org/a.png" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("no host") << "https:///a.png" << false;
        QTest::newRow("relative") << "/avatars/a.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(cosmetics::avatarFetchAllowed(url), allowed);
        // Only refused addresses are passed to the fetch, which has to come back empty for them.
        // The allowed ones name an outside host and stop at the predicate.
        if (!allowed) {
            QNetworkAccessManager client;
            QVERIFY(!testsupport::await(fetchAvatarBytes(&client, url)));
        }
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("padding"); // streamed after the body
        QTest::addColumn<bool>("fetched");
        // The first byte is not ASCII, so the row also shows that the body comes through byte for
        // byte.
        QTest::newRow("200 with a body") << 200 << QByteArray("\x89PNG picture") << qint64(0) << true;
        QTest::newRow("404") << 404 << QByteArray("{}") << qint64(0) << false;
        QTest::newRow("200, empty") << 200 << QByteArray() << qint64(0) << false;
        // One byte past the limit: 8,388,608 + 1 = 8,388,609 bytes. With padding set, replies()
        // streams the reply and leaves the body column unused.
        QTest::newRow("beyond 8 MiB") << 200 << QByteArray() << cosmetics::kMaxAvatarFetchBytes + 1 << false;
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, padding);
        QFETCH(bool, fetched);
        testpeer::TestPeer peer;
        QVERIFY(peer.listen());
        // Padding decides first, then an empty body, so "200, empty" gets a reply with no body at
        // all and everything else is sent as given.
        testpeer::Reply reply =
            padding ? testpeer::Reply::stream(status, padding, true)
                    : (body.isEmpty() ? testpeer::Reply::empty(status) : testpeer::Reply::json(status, body));
        peer.route("GET", QStringLiteral("/a.png"), reply);
        QNetworkAccessManager client;
        const auto bytes = testsupport::await(fetchAvatarBytes(&client, peer.baseUrl() + QStringLiteral("/a.png")));
        QCOMPARE(bytes.has_value(), fetched);
        if (fetched)
            QCOMPARE(*bytes, body);
        // Exactly one request in every row: a 404 or an oversized body is not tried again.
        QCOMPARE(peer.count("GET", QStringLiteral("/a.png")), 1);
        // Nothing of the session's goes with it.
        QVERIFY(peer.requests().last().headers.value(QByteArrayLiteral("authorization")).isEmpty());
    }
};

VEBRIN_TEST(TestAvatarFetch)
#include "avatar_fetch_test.moc"
