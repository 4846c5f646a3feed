// The ranged reader behind the media player: it reads a file of the server by byte ranges on the
// player's thread, while its requests run on the UI thread. A server that names the size, one
// that tells it only when asked past the end (416), and one that ignores ranges all give the whole
// file and a clean end, never a failure at the last byte.
#include <QNetworkAccessManager>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include "core/bubbles/ranged_source.h"
#include "test_peer.h"
#include "test_registry.h"

namespace {

// A file larger than one chunk, so the reader asks more than once.
QByteArray fileBytes()
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024 + 17; ++i)
        bytes += QByteArray::number(i) + ',';
    return bytes;
}

enum class RangeServer { NamesTheSize, SizeOnlyPastTheEnd, IgnoresRanges };

testpeer::Reply mediaReply(int status, const QByteArray &body)
{
    testpeer::Reply reply = testpeer::Reply::empty(status);
    reply.body = body;
    reply.header("Content-Type", "video/mp4");
    return reply;
}

void serve(testpeer::TestPeer &peer, const QByteArray &bytes, RangeServer kind)
{
    peer.routeHandler("GET", QStringLiteral("/clip"), [bytes, kind](const testpeer::Request &r) {
        if (kind == RangeServer::IgnoresRanges)
            return mediaReply(200, bytes);
        const QList<QByteArray> ends = r.header("range").mid(6).split('-');
        const qint64 first = ends.value(0).toLongLong();
        const qint64 last = std::min<qint64>(bytes.size() - 1, ends.value(1).isEmpty() ? bytes.size() - 1
                                                                                        : ends.value(1).toLongLong());
        if (first > last)
            return testpeer::Reply::empty(416).header("Content-Range", "bytes */" + QByteArray::number(bytes.size()));
        testpeer::Reply reply = mediaReply(206, bytes.mid(first, last - first + 1));
        const QByteArray total = kind == RangeServer::NamesTheSize ? QByteArray::number(bytes.size()) : QByteArray("*");
        reply.header("Content-Range",
                     "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + total);
        return reply;
    });
}

struct ReadOut
{
    bool opened = false;
    QByteArray bytes;
    qint64 lastRead = 0; // 0 at a clean end, -1 on failure
    qint64 size = -1;
};

} // namespace

class TestRangedReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsToACleanEnd_data()
    {
        QTest::addColumn<int>("server");
        QTest::newRow("206 naming the size") << int(RangeServer::NamesTheSize);
        QTest::newRow("206 without a size, 416 past the end") << int(RangeServer::SizeOnlyPastTheEnd);
        QTest::newRow("200, ranges ignored") << int(RangeServer::IgnoresRanges);
    }
    void readsToACleanEnd()
    {
        QFETCH(int, server);
        const QByteArray bytes = fileBytes();
        testpeer::TestPeer peer;
        QVERIFY(peer.listen());
        serve(peer, bytes, RangeServer(server));
        QNetworkAccessManager client;
        QObject context;
        const auto hub = std::make_shared<bubbles::RangedSourceHub>(&context, &client);
        auto reader = std::make_shared<bubbles::RangedReader>(hub, QUrl(peer.baseUrl() + QStringLiteral("/clip")));

        // The reader blocks its own thread on requests that run here: read there, spin here.
        QFuture<ReadOut> reading = QtConcurrent::run([reader] {
            ReadOut out;
            out.opened = reader->open();
            if (!out.opened)
                return out;
            char chunk[64 * 1024];
            for (;;) {
                out.lastRead = reader->read(chunk, sizeof chunk);
                if (out.lastRead <= 0)
                    break;
                out.bytes.append(chunk, out.lastRead);
            }
            out.size = reader->size();
            return out;
        });
        QTRY_VERIFY_WITH_TIMEOUT(reading.isFinished(), 20000);
        const ReadOut out = reading.result();
        QVERIFY(out.opened);
        QCOMPARE(out.lastRead, 0);
        QCOMPARE(out.bytes.size(), bytes.size());
        QVERIFY(out.bytes == bytes);
        QCOMPARE(out.size, qint64(bytes.size()));
        // Nothing can be sought past the end the reader now knows.
        QCOMPARE(reader->seek(bytes.size() + 1), qint64(-1));
        hub->close();
    }
};

VEBRIN_TEST(TestRangedReader)
#include "ranged_reader_test.moc"
