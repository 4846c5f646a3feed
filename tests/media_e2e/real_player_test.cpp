// The real media player plays videos made at test time (the media library's own encoder over its
// test pattern) from the local service, shows frames, and seeks; their bytes come as ranged
// requests of the program's HTTP client.
#include <QLibrary>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <mpv/client.h>

#include "core/api/http.h"
#include "core/api/trust_store.h"
#include "core/bubbles/mpv_player.h"
#include "core/utils/media/video_frame.h"
#include "localsvc/localsvc_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

constexpr auto kWait = 20000; // ms, the longest a step may take on a loaded machine

// A six-second 160x120 test pattern encoded by libmpv into `format` with `codec`; empty when this
// build of the library cannot encode it.
QByteArray encodeTestVideo(const QString &dir, const char *format, const char *codec)
{
    // The library is opened at run time, so the test program also starts on a machine without it.
    // The header supplies only the types: decltype does not evaluate its operand, so none of these
    // names has to be linked.
    QLibrary lib(QStringLiteral("mpv"), 2);
    if (!lib.load())
        return {};
    auto create = reinterpret_cast<decltype(&::mpv_create)>(lib.resolve("mpv_create"));
    auto setOption = reinterpret_cast<decltype(&::mpv_set_option_string)>(lib.resolve("mpv_set_option_string"));
    auto initialize = reinterpret_cast<decltype(&::mpv_initialize)>(lib.resolve("mpv_initialize"));
    auto command = reinterpret_cast<decltype(&::mpv_command)>(lib.resolve("mpv_command"));
    auto waitEvent = reinterpret_cast<decltype(&::mpv_wait_event)>(lib.resolve("mpv_wait_event"));
    auto destroy = reinterpret_cast<decltype(&::mpv_terminate_destroy)>(lib.resolve("mpv_terminate_destroy"));
    // A library that lacks one of the functions is treated like a missing one: empty bytes, and
    // the caller skips.
    if (!create || !setOption || !initialize || !command || !waitEvent || !destroy)
        return {};
    const QString path = dir + QStringLiteral("/clip.") + QString::fromLatin1(format);
    mpv_handle *mpv = create();
    // Has a name of its own because the options table keeps a pointer into it, which must stay
    // valid until the loop has run.
    const QByteArray out = path.toUtf8();
    // Naming an output file is what makes mpv encode instead of play. The last three entries keep
    // the user's configuration, scripts and terminal from having a say in the result. All of them
    // are set before initialize().
    const std::pair<const char *, const char *> options[] = {{"o", out.constData()}, {"of", format},
                                                             {"ovc", codec},         {"config", "no"},
                                                             {"load-scripts", "no"}, {"terminal", "no"}};
    // The results are not looked at: an option the library will not take shows in the end as a
    // failed start or an empty file.
    for (const auto &[name, value] : options)
        setOption(mpv, name, value);
    bool ended = false;
    if (initialize(mpv) >= 0) {
        // Six seconds at 10 frames per second make 60 frames, the length and size that
        // playsAndSeeks() checks later. The argument list has to end in a null pointer.
        const char *load[] = {"loadfile", "av://lavfi:testsrc=duration=6:size=160x120:rate=10", nullptr};
        if (command(mpv, load) >= 0) {
            // Each turn waits up to one second for a single event, and unrelated events use up
            // turns as well, so encoding gets at most about 100 seconds. The event belongs to the
            // library and is valid only until the next wait, hence it is read at once.
            for (int i = 0; i < 100 && !ended; ++i) {
                const mpv_event *e = waitEvent(mpv, 1.0);
                ended = e->event_id == MPV_EVENT_END_FILE || e->event_id == MPV_EVENT_SHUTDOWN;
            }
        }
    }
    destroy(mpv); // finishes the file
    QFile file(path);
    // A file may exist even when the encoding did not come to an end; without `ended` it counts as
    // nothing, so no test plays half a clip.
    return ended && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Serves `bytes` at `path` of `peer` by byte range ("bytes=a-b", "bytes=a-"), 206 with its
// Content-Range, as an upload server does.
void serveRanges(testpeer::TestPeer &peer, const QString &path, const QByteArray &bytes)
{
    // The handler keeps its own copy of the bytes, as it runs long after this function has
    // returned. For a file of 1000 bytes, "bytes=200-" gives first 200 and last 999: a body of 800
    // bytes marked "bytes 200-999/1000".
    peer.routeHandler("GET", path, [bytes](const testpeer::Request &r) {
        const QByteArray range = r.header("range");
        qint64 first = 0;
        qint64 last = bytes.size() - 1;
        if (range.startsWith("bytes=")) {
            const QList<QByteArray> ends = range.mid(6).split('-');
            first = ends.value(0).toLongLong();
            // "200-" splits into "200" and an empty part, which leaves the end at the last byte.
            // An end beyond the file is cut back: 4999 becomes 999 for 1000 bytes.
            if (ends.size() > 1 && !ends[1].isEmpty())
                last = std::min<qint64>(last, ends[1].toLongLong());
        }
        // Reached when the start lies past the end, and for an empty file, whose last index is -1.
        // The header then tells the client the real size.
        if (first > last)
            return testpeer::Reply::empty(416).header("Content-Range", "bytes */" + QByteArray::number(bytes.size()));
        testpeer::Reply reply;
        // 206 is sent without a Range header too; the range then covers the whole file.
        reply.status = 206;
        reply.body = bytes.mid(first, last - first + 1);
        reply.header("Content-Type", "video/mp4")
            .header("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                                         QByteArray::number(bytes.size()));
        return reply;
    });
}

} // namespace

class TestRealPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playsAndSeeks_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("codec");
        // The format serves three times: as the container mpv writes, as the file's ending and as
        // the second half of the media type, so "mp4" gives clip.mp4 and video/mp4.
        QTest::newRow("mp4") << QByteArray("mp4") << QByteArray("mpeg4");
        QTest::newRow("ogg") << QByteArray("ogg") << QByteArray("libtheora");
    }
    void playsAndSeeks()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, codec);
        if (!media::mediaPlayerAvailable())
            QSKIP("libmpv.so.2 cannot be loaded on this machine (scripts/install-deps installs it)");
        QTemporaryDir dir;
        const QByteArray video = encodeTestVideo(dir.path(), format.constData(), codec.constData());
        if (video.isEmpty())
            QSKIP("this build of libmpv cannot encode the test video (no ffmpeg or GStreamer tools either)");

        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // Comes before the ApiClient below, which takes the program's tokens to act for ada.
        fx.useSession(ada);
        const Raw created =
            request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Cinema"}}, ada.access);
        const QString communityId = *json::text(created.body["server"]["id"]);
        ApiClient community(testsupport::app().tokens(), fx.service->communityUrl(communityId));
        const Json channels = await(community.get(QStringLiteral("/channels")));
        // An upload to a community belongs to a channel, so the clip goes to the first one of the
        // new community.
        const QString general = *json::text(channels["channels"][0]["id"]);
        const Json uploaded =
            await(community.uploadFile(QStringLiteral("/uploads"), video, QStringLiteral("clip.") + format,
                                       QStringLiteral("video/") + format, {{QStringLiteral("channel_id"), general}}));
        const QUrl url(*json::text(uploaded["url"]));
        QVERIFY(url.isValid());

        // What the service answered for the clip, and what the program's HTTP clients (those
        // made by http::createHttpClient) received for it.
        struct Seen
        {
            QByteArray range;
            int status = 0;
        };
        // The same requests seen from both ends. The comparison after playback depends on both
        // lists being filtered by the clip's path.
        QList<Seen> served;
        QList<Seen> received;
        fx.service->setRequestObserver([&](const localsvc::HttpRequest &req, const localsvc::HttpResponse &answer) {
            if (QString::fromLatin1(req.path) == url.path())
                served.append({req.header("range"), answer.status});
        });
        // Each client made from now on reports its finished replies. The client is also the
        // context of the connection, so the connection ends with it. The hook must be set before
        // the player is created, or its requests could be missed.
        http::setClientHook([&](QNetworkAccessManager *client) {
            QObject::connect(client, &QNetworkAccessManager::finished, client, [&, url](QNetworkReply *reply) {
                if (reply->url().path() == url.path())
                    received.append({reply->request().rawHeader("Range"),
                                     reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()});
            });
        });
        // Runs on an early return from a failed check too; the hook refers to local lists and must
        // not outlive them. The player is declared later and so is destroyed first, while the hook
        // is still in place. Certificate pinning, if it was installed, is put back after the hook
        // has been cleared.
        const auto restoreHook = qScopeGuard([] {
            http::setClientHook({});
            if (certificatePinningInstalled())
                installCertificatePinning([]() -> TrustStore & { return testsupport::app().trustStore(); });
        });

        std::unique_ptr<bubbles::MediaPlayer> player = bubbles::createMpvPlayer(false);
        QVERIFY(player);
        player->open(url);
        QTRY_VERIFY_WITH_TIMEOUT(player->status() == bubbles::MediaPlayer::Status::ready, kWait);
        player->play();
        // Both conditions are needed: the position shows that the clock runs, the frame that a
        // picture has been decoded and handed over.
        QTRY_VERIFY_WITH_TIMEOUT(player->positionMs() > 200 && !player->frame().isNull(), kWait);
        QVERIFY(player->isPlaying());
        QCOMPARE(player->videoSize(), QSize(160, 120));
        QCOMPARE(player->frame().size(), QSize(160, 120));
        // The containers need not give exactly 6000 ms; 5850 to 6150 is accepted.
        QVERIFY(std::abs(player->durationMs() - 6000) <= 150);

        // Paused before the seek so that the position stays where the seek put it; while playing
        // it would soon run past the 150 ms allowed around 1500.
        player->pause();
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kWait);
        player->seek(1500);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->positionMs() - 1500) <= 150, kWait);
        QCOMPARE(player->status(), bubbles::MediaPlayer::Status::ready);

        // Every request for the clip asked for a range and was one of the program's client: the
        // library fetched nothing by itself.
        QVERIFY(!served.isEmpty());
        // A reply is noted when it finishes, which can be later than the service's answer, so the
        // counts are given time to meet. A request made by the library itself would be in `served`
        // only, and the counts would stay apart.
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), served.size(), kWait);
        // The first request is open from the first byte, which also tells the player the full size
        // from the Content-Range.
        QVERIFY(served.front().range.startsWith("bytes=0-"));
        for (const Seen &s : served) {
            QVERIFY2(s.range.startsWith("bytes="), s.range.constData());
            QCOMPARE(s.status, 206);
        }
        for (const Seen &r : received) {
            QVERIFY(r.range.startsWith("bytes="));
            QCOMPARE(r.status, 206);
        }
    }

    // Over https the player's bytes pass the program's certificate check: a self-signed server
    // is refused until its certificate is pinned, then the clip plays.
    void pinnedCertificateApplies()
    {
        if (!media::mediaPlayerAvailable())
            QSKIP("libmpv.so.2 cannot be loaded on this machine (scripts/install-deps installs it)");
        QTemporaryDir dir;
        const QByteArray video = encodeTestVideo(dir.path(), "mp4", "mpeg4");
        if (video.isEmpty())
            QSKIP("this build of libmpv cannot encode the test video (no ffmpeg or GStreamer tools either)");
        ServiceFixture fx; // the program's context and trust store
        // Installed only if it is not there yet. The function is handed over instead of the store,
        // so the store is looked up when it is needed.
        if (!certificatePinningInstalled())
            installCertificatePinning([]() -> TrustStore & { return testsupport::app().trustStore(); });
        const testpeer::Certificate cert = testpeer::makeSelfSigned();
        testpeer::TestPeer peer;
        QVERIFY(peer.listen(cert));
        serveRanges(peer, QStringLiteral("/clip.mp4"), video);
        const QUrl url(peer.baseUrl() + QStringLiteral("/clip.mp4"));

        std::unique_ptr<bubbles::MediaPlayer> refused = bubbles::createMpvPlayer(false);
        QVERIFY(refused);
        // Nothing is pinned for this host and port yet, so the player must end in `failed`; a clip
        // that loaded here would mean that its bytes went round the check.
        refused->open(url);
        QTRY_VERIFY_WITH_TIMEOUT(refused->status() == bubbles::MediaPlayer::Status::failed, kWait);
        refused.reset();

        // The pin is bound to host and port together, so it has to use the port this peer is
        // listening on.
        const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(peer.port());
        QVERIFY(await(testsupport::app().trustStore().pin(hostPort, TrustStore::digestOf(cert.certificate))));
        // The trust store belongs to the program's context and not to this test, so the pin is
        // taken back however the test ends.
        const auto unpin = qScopeGuard([&] { await(testsupport::app().trustStore().unpin(hostPort)); });
        // A new player, so that nothing is carried over from the failed attempt: only the pin
        // differs between the two.
        std::unique_ptr<bubbles::MediaPlayer> player = bubbles::createMpvPlayer(false);
        player->open(url);
        QTRY_VERIFY_WITH_TIMEOUT(player->status() == bubbles::MediaPlayer::Status::ready, kWait);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->positionMs() > 200 && !player->frame().isNull(), kWait);
    }

    void missingVideoFails()
    {
        if (!media::mediaPlayerAvailable())
            QSKIP("libmpv.so.2 cannot be loaded on this machine (scripts/install-deps installs it)");
        ServiceFixture fx;
        std::unique_ptr<bubbles::MediaPlayer> player = bubbles::createMpvPlayer(false);
        QVERIFY(player);
        // The service is running and answers, so this is about a missing file and not a lost
        // connection. No clip has to be encoded, and the test also runs where libmpv cannot
        // encode.
        player->open(QUrl(fx.base() + QStringLiteral("/uploads/no-such-upload")));
        QTRY_VERIFY_WITH_TIMEOUT(player->status() == bubbles::MediaPlayer::Status::failed, kWait);
        // The status alone is not enough: a failed player must also have a text to show.
        QVERIFY(!player->errorText().isEmpty());
    }
};

VEBRIN_TEST(TestRealPlayer)
#include "real_player_test.moc"
