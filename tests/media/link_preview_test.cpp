// Link previews against the scripted peer (shared unfurls, one cache entry per server and link,
// remembered failures), the fields a preview keeps, the signed picture test, and the link
// classifiers with YouTube start times.
#include <QtTest>

#include "core/api/api_config.h"
#include "core/base/clock.h"
#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/services/media/link_preview_service.h"
#include "log_capture.h"
#include "peer_session.h"
#include "test_context.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using LP = LinkPreviewService;

// One peer plays several servers, told apart by path: the root for direct messages, /c/tea for the
// channel under test and /c/elsewhere for the one the window shows.
class TestLinkPreviews : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    QString community() const { return peer->baseUrl() + QStringLiteral("/c/tea"); }
    // Names the server by its address, so a fetch does not depend on the community that is
    // currently selected.
    CommunityTarget tea() const { return CommunityTarget::atUrl(community()); }
    LinkPreviewService &previews() { return fx->session().linkPreviews(); }
    // The link carries a query of its own, which shows whether it is encoded as a whole when it
    // becomes the url parameter.
    const QString link = QStringLiteral("https://example.org/post?id=1");

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        // Waited for, so the user is signed in before the community is switched and before a test
        // asks for a preview.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        // The window shows another server: a channel's link goes to the server it names.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl() + QStringLiteral("/c/elsewhere"),
                                                    false));
    }
    void cleanup()
    {
        // The clock is set on the shared test application and not on the session, so it would
        // carry over to later tests. Qt Test calls cleanup after a failed check too, which makes
        // this the place to reset it.
        testsupport::app().setClock({});
        stopPeerSession();
    }

    void twoCallersShareOneUnfurlAndTheHourKeepsIt()
    {
        // The clock stands still while the answer is kept, so the hour is counted from a known time.
        const qint64 start = testsupport::app().nowMs();
        // The start is read before the clock is replaced and captured by value, so the times set
        // below are exact distances from the moment the answer was stored.
        testsupport::app().setClock([start] { return start; });
        peer->route("GET", QStringLiteral("/c/tea/unfurl"), Reply::json(200, R"({"title":" Tea "})").delay(30));
        // The reply is held back 30 ms, so the second call finds the first still pending and joins
        // it: two callers, one pending entry, one request.
        auto first = previews().fetchPreview(link, tea());
        auto second = previews().fetchPreview(link, tea());
        QCOMPARE(previews().pendingCount(), 1);
        const auto a = await(std::move(first));
        const auto b = await(std::move(second));
        // The title was sent as " Tea " and comes back trimmed. The second caller gets the cleaned
        // value too, not the raw reply.
        QCOMPARE(a, std::optional<Json>(Json{{"title", "Tea"}}));
        QCOMPARE(b, a);
        QCOMPARE(peer->count("GET", QStringLiteral("/c/tea/unfurl")), 1);
        // The link's own ? and = are encoded. Otherwise a link with an & in it would lose its tail
        // to a separate parameter.
        QCOMPARE(peer->requests().first().query, QStringLiteral("url=https%3A%2F%2Fexample.org%2Fpost%3Fid%3D1"));
        QCOMPARE(previews().pendingCount(), 0);

        // Within the hour nothing is sent again; after it the link is asked for again.
        testsupport::app().setClock([start] { return start + 3600 * 1000 - 1; });
        QCOMPARE(await(previews().fetchPreview(link, tea())), a);
        QCOMPARE(peer->count("GET", QStringLiteral("/c/tea/unfurl")), 1);
        // At 3,600,001 ms the entry has run out and the next fetch sends the second request. The
        // exact hour itself is left open.
        testsupport::app().setClock([start] { return start + 3600 * 1000 + 1; });
        await(previews().fetchPreview(link, tea()));
        QCOMPARE(peer->count("GET", QStringLiteral("/c/tea/unfurl")), 2);
    }

    // Having no preview is an answer worth keeping. If it were not stored, a link without one
    // would be asked for again each time it is fetched.
    void aLinkWithoutPreviewOrAFailedUnfurlIsNotAskedAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("logged");
        // The reply is a valid object, but a site name and a favicon do not make a preview by
        // themselves, so the result is none and nothing is logged.
        QTest::newRow("no usable field") << 200 << QByteArray(R"({"site_name":"Site","favicon":"x"})") << false;
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"boom"})") << true;
        QTest::newRow("not an object") << 200 << QByteArray(R"([1,2])") << false;
    }
    void aLinkWithoutPreviewOrAFailedUnfurlIsNotAskedAgain()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, logged);
        peer->route("GET", QStringLiteral("/c/tea/unfurl"), Reply::json(status, reply));
        testsupport::LogCapture log;
        QCOMPARE(await(previews().fetchPreview(link, tea())), std::nullopt);
        // Gets its answer from the remembered failure: the count below stays at 1 although two
        // fetches were made.
        QCOMPARE(await(previews().fetchPreview(link, tea())), std::nullopt);
        QCOMPARE(peer->count("GET", QStringLiteral("/c/tea/unfurl")), 1);
        QCOMPARE(log.contains(QStringLiteral("[LinkPreview] unfurl failed: ")), logged);
    }

    // Without a target the request goes to /unfurl at the root, with one to the community's own
    // path. The different titles show which server answered.
    void directMessagesAndChannelsAskTheirOwnServer()
    {
        peer->route("GET", QStringLiteral("/unfurl"), Reply::json(200, R"({"title":"core"})"));
        peer->route("GET", QStringLiteral("/c/tea/unfurl"), Reply::json(200, R"({"title":"community"})"));
        QCOMPARE(await(previews().fetchPreview(link, std::nullopt)), std::optional<Json>(Json{{"title", "core"}}));
        QCOMPARE(await(previews().fetchPreview(link, tea())), std::optional<Json>(Json{{"title", "community"}}));
        QCOMPARE(peer->requests().size(), 2);
        CacheManager &caches = fx->session().caches();
        // The server's address is part of the key. With the link alone as key, the second fetch
        // would have returned "core" from the cache without asking the community.
        QVERIFY(caches.linkPreviews.containsKey(QStringLiteral("unfurl:") + peer->baseUrl() + QStringLiteral("|") + link));
        QVERIFY(caches.linkPreviews.containsKey(QStringLiteral("unfurl:") + community() + QStringLiteral("|") + link));
    }

    void sanitising_data()
    {
        // A picture that passes the signature test for the base used in sanitising(), so rows
        // built on it isolate the other rules.
        const QString signedPicture = QStringLiteral("https://api.example.com/c/1/unfurl/img?u=x&s=abc");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("expected"); // "null": no preview

        QTest::newRow("title alone is a preview") << QByteArray(R"({"title":"T"})") << QByteArray(R"({"title":"T"})");
        // The favicon is properly signed, so it is not dropped as foreign. The preview is still
        // none, because a favicon does not count as content.
        QTest::newRow("site name and favicon alone are none")
            << QByteArray(R"({"site_name":"S","favicon":")" + signedPicture.toUtf8() + R"("})") << QByteArray("null");
        QTest::newRow("texts trimmed, blanks and other kinds dropped")
            << QByteArray(R"({"title":"  T \n","description":7,"text":"  ","url":"https:\/\/e.org","video_id":null,)"
                          R"("author_name":"\ufeffAnn\u2028"})")
            << QByteArray("{\"title\":\"T\",\"url\":\"https://e.org\",\"author_name\":\"Ann\"}");
        // An image is enough for a preview without a title. Its surrounding blanks are removed
        // before the picture test, and the key "unknown" is not carried over.
        QTest::newRow("a signed picture counts and is kept")
            << QByteArray(R"({"image":" )" + signedPicture.toUtf8() + R"( ","unknown":"x"})")
            << QByteArray(R"({"image":")" + signedPicture.toUtf8() + R"("})");
        // Two reasons to drop a picture: the image lies on another host, and the favicon is on the
        // right host but has neither the picture route nor a signature. The title keeps the
        // preview alive.
        QTest::newRow("pictures from elsewhere are dropped")
            << QByteArray(R"({"title":"T","image":"https:\/\/cdn.example.org/a.png","favicon":"https:\/\/api.example.com/favicon.ico"})")
            << QByteArray(R"({"title":"T"})");
        QTest::newRow("not an object") << QByteArray(R"("title")") << QByteArray("null");
    }
    void sanitising()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, expected);
        // The parse result is dereferenced without a check, so the answers in the table must be
        // valid JSON, even where they are not objects.
        const auto preview = LP::sanitizePreview(*json::parse(answer), QStringLiteral("https://api.example.com/c/1"));
        // The dump is compared as text, so the order of the kept keys counts too. A missing
        // preview is written as null to match the table.
        QCOMPARE(preview ? json::dump(*preview) : QByteArray("null"), expected);
    }

    // A picture passes when scheme, host and port equal those of the base, the path ends in
    // /unfurl/img and the query has an s parameter.
    void signedPictures_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("proxied");
        const QString base = QStringLiteral("https://api.example.com/c/1");
        QTest::newRow("signed path of the base's host") << "https://api.example.com/c/1/unfurl/img?s=a" << base << true;
        // Two looser points: the s parameter may be empty, and the path need not begin with the
        // base's own /c/1.
        QTest::newRow("host compared ignoring case") << "https://API.Example.com/unfurl/img?u=1&s=" << base << true;
        // 443 is the default port of https, so written out or left away it means the same server.
        // Comparing the addresses as text would refuse this picture.
        QTest::newRow("default port written out") << "https://api.example.com:443/unfurl/img?s=a" << base << true;
        QTest::newRow("another host") << "https://cdn.example.com/unfurl/img?s=a" << base << false;
        QTest::newRow("another port") << "https://api.example.com:8443/unfurl/img?s=a" << base << false;
        QTest::newRow("same port as a custom base port")
            << "http://127.0.0.1:8080/unfurl/img?s=a" << "http://127.0.0.1:8080" << true;
        QTest::newRow("no signature") << "https://api.example.com/unfurl/img?u=a" << base << false;
        QTest::newRow("path not ending in the picture route") << "https://api.example.com/unfurl/img/x?s=a" << base
                                                              << false;
        // The scheme has to match in both directions. Plain http is accepted just where the base
        // itself uses it, as in the custom port row above.
        QTest::newRow("http picture of an https server") << "http://api.example.com/unfurl/img?s=a" << base << false;
        QTest::newRow("https picture of an http server")
            << "https://127.0.0.1:8080/unfurl/img?s=a" << "http://127.0.0.1:8080" << false;
        // Picture and base agree in scheme and host here, so the refusal comes from the scheme
        // itself: http and https are the accepted ones.
        QTest::newRow("another scheme") << "ftp://api.example.com/unfurl/img?s=a" << "ftp://api.example.com" << false;
        QTest::newRow("empty picture") << "" << base << false;
        QTest::newRow("empty base") << "https://api.example.com/unfurl/img?s=a" << "" << false;
        QTest::newRow("not a link") << "unfurl/img?s=a" << base << false;
    }
    void signedPictures()
    {
        QFETCH(QString, picture);
        QFETCH(QString, base);
        QFETCH(bool, proxied);
        QCOMPARE(LP::isProxiedImage(picture, base), proxied);
    }
};

// Needs no peer and no session, because the classifiers work on the text of the link alone.
class TestLinkClassifiers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classifiers_data()
    {
        QTest::addColumn<QString>("link");
        // A letter that is absent is checked as well: its classifier must say no. "ys" therefore
        // means a YouTube link that is also a short, and an empty string a link that none of them
        // claims.
        QTest::addColumn<QString>("kinds"); // y: YouTube, s: short, x: X, i: Instagram, f: Facebook
        QTest::addColumn<QString>("videoId");
        QTest::addColumn<QString>("instagram");
        QTest::addColumn<QString>("facebook");
        const QString id = QStringLiteral("dQw4w9WgXcQ");

        // The Facebook type is a label with "Post" as its fallback and does not look at the host:
        // the word watch makes even a YouTube link a "Video". Ask isFacebookUrl first.
        QTest::newRow("watch link") << "https://www.youtube.com/watch?v=dQw4w9WgXcQ" << "y" << id << "" << "Video";
        QTest::newRow("watch link, other parameters before v")
            << "https://youtube.com/watch?feature=share&list=PL1&v=dQw4w9WgXcQ&t=10" << "y" << id << "" << "Video";
        QTest::newRow("short link without scheme") << "youtu.be/dQw4w9WgXcQ?t=42" << "y" << id << "" << "Post";
        QTest::newRow("embed link, upper case") << "HTTPS://WWW.YOUTUBE.COM/EMBED/dQw4w9WgXcQ" << "y" << id << ""
                                                << "Post";
        QTest::newRow("shorts") << "https://www.youtube.com/shorts/abcdefghijk?feature=x" << "ys" << "abcdefghijk"
                                << "" << "Post";
        // An id has eleven characters and this one has six. The link then fails as a YouTube link
        // altogether, not just in the extraction of the id.
        QTest::newRow("id too short") << "https://www.youtube.com/watch?v=dQw4w9" << "" << "" << "" << "Video";
        // The id after the break is complete, so the refusal shows that the search for v= does not
        // run on across a line break.
        QTest::newRow("a line break inside the query") << "https://www.youtube.com/watch?x=1\n&v=dQw4w9WgXcQ" << ""
                                                       << "" << "" << "Video";
        QTest::newRow("look-alike domain") << "https://notyoutube.com/watch?v=dQw4w9WgXcQ" << "" << "" << ""
                                           << "Video";
        // Unicode case folding maps this letter to a plain s, so a case-insensitive match could
        // take it for "shorts". It must not.
        QTest::newRow("long s is no s") << QStringLiteral("https://youtube.com/\u017Fhorts/abcdefghijk") << "" << ""
                                        << "" << "Post";
        QTest::newRow("post on X") << "https://x.com/some_one/status/12345" << "x" << "" << "" << "Post";
        QTest::newRow("post on the former domain") << "mobile.twitter.com/Someone/STATUS/9" << "x" << "" << ""
                                                   << "Post";
        QTest::newRow("X profile page") << "https://x.com/someone/likes" << "" << "" << "" << "Post";
        // The host ends in the letters x.com and the path has the form of a post. Without a check
        // of what stands before the domain it would pass.
        QTest::newRow("domain ending in x.com") << "https://netflix.com/someone/status/123" << "" << "" << ""
                                                << "Post";
        QTest::newRow("Instagram post") << "https://www.instagram.com/p/Cx-1_a/" << "i" << "" << "Post" << "Post";
        // "reels" and "reel" share one label, and the upper case row below gets it too.
        QTest::newRow("Instagram reels") << "https://instagram.com/reels/abc/" << "i" << "" << "Reel" << "Post";
        QTest::newRow("Instagram reel, upper case") << "INSTAGRAM.COM/REEL/abc" << "i" << "" << "Reel" << "Post";
        QTest::newRow("Instagram TV") << "instagram.com/tv/xyz" << "i" << "" << "IGTV" << "Post";
        QTest::newRow("Instagram profile") << "https://www.instagram.com/someone/" << "" << "" << "" << "Post";
        QTest::newRow("Facebook photos") << "https://www.facebook.com/page/photos/a.1/2/" << "f" << "" << ""
                                         << "Photo";
        QTest::newRow("Facebook short video link") << "https://fb.watch/abc/" << "f" << "" << "" << "Video";
        QTest::newRow("Facebook event") << "https://facebook.com/events/123/" << "f" << "" << "" << "Event";
        QTest::newRow("Facebook group") << "https://m.facebook.com/groups/tea/" << "f" << "" << "" << "Group";
        QTest::newRow("Facebook page") << "https://www.facebook.com/SomePage" << "f" << "" << "" << "Post";
        // The bare domain is no Facebook link: a slash has to follow it.
        QTest::newRow("Facebook without a slash") << "facebook.com" << "" << "" << "" << "Post";
        // Half of a surrogate pair is not valid text, yet it may stand before the domain without
        // upsetting the match or the id.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("youtu.be/dQw4w9WgXcQ") << "y"
                                        << id << "" << "Post";
    }
    void classifiers()
    {
        QFETCH(QString, link);
        QFETCH(QString, kinds);
        QFETCH(QString, videoId);
        QFETCH(QString, instagram);
        QFETCH(QString, facebook);
        QCOMPARE(LP::isYouTubeUrl(link), kinds.contains(QLatin1Char('y')));
        QCOMPARE(LP::isYouTubeShorts(link), kinds.contains(QLatin1Char('s')));
        QCOMPARE(LP::isTwitterUrl(link), kinds.contains(QLatin1Char('x')));
        QCOMPARE(LP::isInstagramUrl(link), kinds.contains(QLatin1Char('i')));
        QCOMPARE(LP::isFacebookUrl(link), kinds.contains(QLatin1Char('f')));
        // An absent id becomes an empty string, which is how the table writes "none". The
        // Instagram type is handled the same way.
        QCOMPARE(LP::extractYouTubeId(link).value_or(QString()), videoId);
        QCOMPARE(LP::extractInstagramType(link).value_or(QString()), instagram);
        QCOMPARE(LP::extractFacebookType(link), facebook);
    }

    void youtubeStartTimes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<qint64>("seconds"); // -1: none
        const QString v = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
        // The units add up: 1 × 3600 + 2 × 60 + 3 = 3723 seconds.
        QTest::newRow("hours, minutes and seconds") << "https://youtu.be/dQw4w9WgXcQ?t=1h2m3s" << qint64(3723);
        QTest::newRow("bare number") << v + "&t=90" << qint64(90);
        QTest::newRow("minutes alone") << v + "&t=5m" << qint64(300);
        QTest::newRow("letters in upper case") << v + "&t=1H2M" << qint64(3720);
        QTest::newRow("start parameter") << v + "&start=42" << qint64(42);
        // The name decides and not the position: t wins although start comes first in the query.
        QTest::newRow("t before start") << v + "&start=20&t=10" << qint64(10);
        QTest::newRow("fragment") << "https://youtu.be/dQw4w9WgXcQ#t=1m30s" << qint64(90);
        QTest::newRow("fragment with several pairs") << "https://youtu.be/dQw4w9WgXcQ#a=b&start=7" << qint64(7);
        // The query is looked at before the fragment, so its start=20 beats even a t in the
        // fragment.
        QTest::newRow("query before fragment") << v + "&start=20#t=5" << qint64(20);
        // The value is decoded to " 1m " and trimmed before it is read, which gives 60.
        QTest::newRow("padded value") << v + "&t=%201m%20" << qint64(60);
        // A start at 0 is the normal beginning of a video and counts as no start time.
        QTest::newRow("zero") << v + "&t=0" << qint64(-1);
        QTest::newRow("empty value") << v + "&t=" << qint64(-1);
        // Units have to come in the order hours, minutes, seconds. The value is refused as a
        // whole; neither 2 nor 180 seconds is taken from it.
        QTest::newRow("units out of order") << v + "&t=2s3m" << qint64(-1);
        QTest::newRow("not a time") << v + "&t=soon" << qint64(-1);
        QTest::newRow("no time") << v << qint64(-1);
        QTest::newRow("not a YouTube link") << "https://example.com/?t=30" << qint64(-1);
        // The number itself still fits, as it is the largest qint64, but times 3600 it would
        // overflow. The result has to be none, not a wrapped value.
        QTest::newRow("hours beyond any clock") << v + "&t=9223372036854775807h" << qint64(-1);
        // Twenty digits do not fit a qint64, so here reading the number fails before a unit is
        // applied.
        QTest::newRow("digits beyond a whole number") << v + "&t=99999999999999999999s" << qint64(-1);
    }
    void youtubeStartTimes()
    {
        QFETCH(QString, link);
        QFETCH(qint64, seconds);
        QCOMPARE(LP::extractYouTubeStartSeconds(link), seconds < 0 ? std::nullopt : std::optional<qint64>(seconds));
    }
};

// The moc output below has to follow both classes, because it defines the meta objects their
// Q_OBJECT macros declare.
VEBRIN_TEST(TestLinkPreviews)
VEBRIN_TEST(TestLinkClassifiers)
#include "link_preview_test.moc"
