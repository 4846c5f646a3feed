// GIF search and favourite GIFs against the scripted peer: the requests a page asks for, how a
// page is read, provider links, and the favourites' loads, optimistic changes and roll-backs.
#include <QtTest>

#include "core/api/api_config.h"
#include "core/services/app_mode.h"
#include "core/services/media/gif_service.h"
#include "log_capture.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// Reduces a list to its urls in the same order. Comparisons through it check order and length,
// while a difference in preview or size goes unnoticed.
QStringList urlsOf(const QList<GifItem> &items)
{
    QStringList out;
    for (const GifItem &item : items)
        out.append(item.url);
    return out;
}

GifItem gif(const QString &name)
{
    const QString url = QStringLiteral("https://media.giphy.com/media/") + name + QStringLiteral(".gif");
    return GifItem{url, url, 48, 32};
}

// Max is pasted in as raw JSON text, which lets a caller send a number, null or quoted text. The
// arguments {"a"} and "3" give {"max":3,"data":[...]} with one item.
QByteArray favouritesReply(const QStringList &names, const QByteArray &max = "500")
{
    // Starting from an array keeps the answer a list when names is empty: data is then [].
    Json data = Json::array();
    for (const QString &name : names)
        data.push_back(gif(name).toJson());
    return "{\"max\":" + max + ",\"data\":" + json::dump(data) + "}";
}
} // namespace

class TestGifSearch : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so a row starts
    // with its own session and can count requests from nothing.
    void init()
    {
        QVERIFY(startPeerSession());
        // The call is waited for, so the user "me" is signed in before the test body sends its
        // first request.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
    }
    void cleanup() { stopPeerSession(); }

    // The search column picks the service call; the trending rows leave query empty because that
    // call takes none. The sent column is the raw query string, still encoded.
    void requestsOfAPage_data()
    {
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sent");
        // The outer blanks and the line break go, the inner space stays and is sent as a plus
        // sign. Page 1 is the default and adds no parameter.
        QTest::newRow("first search page: trimmed query, no page") << true << "  cat nap \n" << 1 << "/giphy/search"
                                                                    << "q=cat+nap";
        QTest::newRow("later search page") << true << "cat" << 2 << "/giphy/search" << "q=cat&page=2";
        // Without encoding, the & in the query would start a second parameter and the server would
        // search for "a" alone.
        QTest::newRow("query that needs encoding") << true << "a&b=c" << 1 << "/giphy/search" << "q=a%26b%3Dc";
        QTest::newRow("first trending page: no parameters") << false << "" << 1 << "/giphy/trending" << "";
        QTest::newRow("later trending page") << false << "" << 3 << "/giphy/trending" << "page=3";
    }
    void requestsOfAPage()
    {
        QFETCH(bool, search);
        QFETCH(QString, query);
        QFETCH(int, page);
        QFETCH(QString, path);
        QFETCH(QString, sent);
        // The answer names page 3 whatever page was asked for, so the check on nextPage shows that
        // it is read from the reply: asking for page 1 gives 3, not 2.
        peer->route("GET", path, Reply::json(200, R"({"data":[],"nextPage":3})"));
        const GifResults results =
            search ? await(GiphyService::searchGifs(fx->session().api(), fx->app().mode(), query, page))
                   : await(GiphyService::getTrendingGifs(fx->session().api(), fx->app().mode(), page));
        // The count comes first because QCOMPARE leaves the function on a mismatch; first() is
        // then not reached on an empty list.
        QCOMPARE(peer->requests("GET", path).size(), 1);
        QCOMPARE(peer->requests("GET", path).first().query, sent);
        QCOMPARE(results.nextPage, std::optional<qint64>(3));
    }

    void pageReading_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("previews");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<qint64>("nextPage"); // -1: none

        QTest::newRow("no provider reads giphy, next page kept")
            << QByteArray(R"({"data":[{"url":"u1","previewUrl":"p1","width":10,"height":5}],"nextPage":3})")
            << QStringList{"u1"} << QStringList{"p1"} << QList<int>{10} << "giphy" << qint64(3);
        QTest::newRow("named provider, no next page")
            << QByteArray(R"({"data":[],"provider":"klipy"})") << QStringList{} << QStringList{} << QList<int>{}
            << "klipy" << qint64(-1);
        // The fraction is cut, not rounded: 2.9 becomes 2. Data that is null reads as a page
        // without items.
        QTest::newRow("fractional next page is cut, text next page is none")
            << QByteArray(R"({"data":null,"nextPage":2.9})") << QStringList{} << QStringList{} << QList<int>{}
            << "giphy" << qint64(2);
        QTest::newRow("next page as text is none")
            << QByteArray(R"({"nextPage":"2"})") << QStringList{} << QStringList{} << QList<int>{} << "giphy"
            << qint64(-1);
        // Six entries go in and two come out, in their order. A missing url and an empty one both
        // drop the item, while a missing or empty preview is filled from the url. The absent
        // widths read as 0.
        QTest::newRow("items without url and non-objects dropped, empty preview takes the url")
            << QByteArray(R"({"data":[{"previewUrl":"p0"},"text",7,{"url":""},{"url":"u2","previewUrl":""},{"url":"u3"}]})")
            << QStringList{"u2", "u3"} << QStringList{"u2", "u3"} << QList<int>{0, 0} << "giphy" << qint64(-1);
        // Text counts as a width when the whole of it is a number: "120" gives 120, but "12px"
        // gives 0 and not 12. The flag true gives 0 instead of 1, and a negative number passes
        // through unchanged.
        QTest::newRow("widths: digits, fraction, other text, flag, negative")
            << QByteArray(R"({"data":[{"url":"a","width":"120"},{"url":"b","width":12.7},{"url":"c","width":"12px"},)"
                          R"({"url":"d","width":true},{"url":"e","width":"-4"}]})")
            << QStringList{"a", "b", "c", "d", "e"} << QStringList{"a", "b", "c", "d", "e"}
            << QList<int>{120, 12, 0, 0, -4} << "giphy" << qint64(-1);
        // Numbers stand in for text here: 42 becomes the url "42", which the preview then takes
        // over, and the provider 7 becomes "7" without falling back to giphy.
        QTest::newRow("a url that is a number is read as its text")
            << QByteArray(R"({"data":[{"url":42}],"provider":7})") << QStringList{"42"} << QStringList{"42"}
            << QList<int>{0} << "7" << qint64(-1);
    }
    void pageReading()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, urls);
        QFETCH(QStringList, previews);
        QFETCH(QList<int>, widths);
        QFETCH(QString, provider);
        QFETCH(qint64, nextPage);
        peer->route("GET", QStringLiteral("/giphy/trending"), Reply::json(200, reply));
        const GifResults page = await(GiphyService::getTrendingGifs(fx->session().api(), fx->app().mode(), 1));
        QCOMPARE(urlsOf(page.items), urls);
        QStringList gotPreviews;
        QList<int> gotWidths;
        for (const GifItem &item : page.items) {
            gotPreviews.append(item.previewUrl);
            gotWidths.append(item.width);
        }
        QCOMPARE(gotPreviews, previews);
        QCOMPARE(gotWidths, widths);
        QCOMPARE(page.provider, provider);
        // A negative number in the table stands for an absent next page, since a plain qint64
        // column cannot hold "none".
        QCOMPARE(page.nextPage, nextPage < 0 ? std::nullopt : std::optional<qint64>(nextPage));
        // What is read is written back with the same keys.
        for (const GifItem &item : page.items) {
            // Reading the written form again must not change the cleaned values: a width that came
            // as "12px" was read as 0 and stays 0, and a preview filled from the url stays filled.
            const GifItem again = GifItem::fromJson(item.toJson());
            QCOMPARE(again.previewUrl, item.previewUrl);
            QCOMPARE(again.width, item.width);
        }
    }

    // Both statuses give the caller the same empty page. The log is what tells them apart: 404 is
    // an expected answer and leaves no API error behind.
    void failuresGiveAnEmptyPage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("logged");
        QTest::newRow("server error, logged") << 500 << true;
        QTest::newRow("not found, a quiet fallback") << 404 << false;
    }
    void failuresGiveAnEmptyPage()
    {
        QFETCH(int, status);
        QFETCH(bool, logged);
        peer->route("GET", QStringLiteral("/giphy/search"), Reply::json(status, R"({"error":"nope"})"));
        // Created ahead of the search, so that messages written during the call are caught.
        testsupport::LogCapture log;
        const GifResults page =
            await(GiphyService::searchGifs(fx->session().api(), fx->app().mode(), QStringLiteral("cat")));
        QVERIFY(page.items.isEmpty());
        // A failure leaves the provider empty, whereas a reply that was read without a provider
        // says giphy. That is how an empty answer and a failed one differ.
        QVERIFY(page.provider.isEmpty());
        QVERIFY(!page.nextPage);
        QCOMPARE(log.contains(QStringLiteral("API error in searchGifs")), logged);
    }

    void offgridSearchesSendNothing()
    {
        // The mode is switched after the sign-in, so what stops the request is the mode and not a
        // missing token. The result looks like the page of a failed request.
        fx->app().mode().enterOffgrid();
        const GifResults page = await(GiphyService::getTrendingGifs(fx->session().api(), fx->app().mode(), 2));
        QVERIFY(page.items.isEmpty() && page.provider.isEmpty());
        QCOMPARE(peer->requests().size(), 0);
    }

    // A link passes when it uses https and its host is a provider's domain or lies below one. The
    // host is compared without regard to case.
    void providerLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("provider");
        QTest::newRow("provider domain") << "https://giphy.com/gifs/abc" << true;
        QTest::newRow("subdomain of a provider") << "https://media2.giphy.com/media/x/giphy.gif" << true;
        QTest::newRow("second provider, upper case host") << "https://STATIC.KLIPY.COM/a.gif" << true;
        QTest::newRow("same link over http") << "http://media2.giphy.com/media/x/giphy.gif" << false;
        // The text ends in giphy.com, but the match has to begin at a dot or at the start of the
        // host, so a plain test of the ending would wrongly accept it.
        QTest::newRow("look-alike domain") << "https://notgiphy.com/a.gif" << false;
        QTest::newRow("provider as a deeper label of another domain") << "https://giphy.com.example.org/a.gif" << false;
        QTest::newRow("not a link") << "giphy.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void providerLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, provider);
        QCOMPARE(isProviderGifUrl(url), provider);
    }
};

// The favourites object belongs to the session. The pointer to it is taken in init once the
// session runs and dropped in cleanup before the session stops, so it must not be used outside a
// test.
class TestGifFavorites : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    GifFavorites *favs = nullptr;
    // Loading, adding and removing share this path and differ in the method: GET, POST and DELETE.
    // Requests are therefore counted per method.
    const QString path = QStringLiteral("/gifs/favorites");

    QStringList shown() const { return urlsOf(favs->favorites().value()); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        favs = &fx->session().gifFavorites();
    }
    void cleanup()
    {
        favs = nullptr;
        stopPeerSession();
    }

    // Follows the request count through the kinds of load: 1 after the first, still 1 after a
    // repeated plain load, 2 after a forced one, and 3 after two forced loads that overlap.
    void loadsOncePerUserAndRefreshesOnRequest()
    {
        peer->route("GET", path, Reply::json(200, favouritesReply({"a", "b"}, "3")));
        int notices = 0;
        // Listening does not report the current value by itself; the single notice counted below
        // comes from the load.
        favs->favorites().listen(this, [&](const QList<GifItem> &) { ++notices; });
        await(favs->load());
        QCOMPARE(shown(), urlsOf({gif("a"), gif("b")}));
        QCOMPARE(favs->max(), 3);
        QCOMPARE(notices, 1);
        QVERIFY(favs->isFavorite(gif("b").url));

        await(favs->load());
        QCOMPARE(peer->count("GET", path), 1);
        await(favs->load(true));
        QCOMPARE(peer->count("GET", path), 2);

        // Loads started together share one request.
        peer->route("GET", path, Reply::json(200, favouritesReply({"c"})).delay(30));
        // The 30 ms delay keeps the first request open while the second load starts. Even a forced
        // load joins a request under way, so the count rises by one, not two.
        auto first = favs->load(true);
        auto second = favs->load(true);
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(peer->count("GET", path), 3);
        QCOMPARE(shown(), urlsOf({gif("c")}));
    }

    void failedLoadKeepsTheListAndAsksAgain()
    {
        // The one-time answer is used up first, then the standing route takes over: the first GET
        // gets 500 and the second 200.
        peer->routeOnce("GET", path, Reply::json(500, R"({"error":"down"})"));
        peer->route("GET", path, Reply::json(200, favouritesReply({"a"})));
        await(favs->load());
        QVERIFY(shown().isEmpty());
        await(favs->load());
        // The second load is not forced, yet it sends a request. A failed load must not mark the
        // user's list as loaded, or the favourites would stay empty until a forced refresh.
        QCOMPARE(peer->count("GET", path), 2);
        QCOMPARE(shown(), urlsOf({gif("a")}));
    }

    // The value goes into the reply as written, so "\"9\"" arrives as text and not as a number.
    // Where the server's value is ignored, the limit stays at 500.
    void serverMaximum_data()
    {
        QTest::addColumn<QByteArray>("max");
        QTest::addColumn<int>("expected");
        QTest::newRow("a number above 0") << QByteArray("7") << 7;
        QTest::newRow("a fraction is cut") << QByteArray("7.9") << 7;
        QTest::newRow("zero is ignored") << QByteArray("0") << 500;
        QTest::newRow("negative is ignored") << QByteArray("-4") << 500;
        QTest::newRow("text is ignored") << QByteArray("\"9\"") << 500;
        QTest::newRow("null is ignored") << QByteArray("null") << 500;
    }
    void serverMaximum()
    {
        QFETCH(QByteArray, max);
        QFETCH(int, expected);
        peer->route("GET", path, Reply::json(200, favouritesReply({}, max)));
        await(favs->load());
        QCOMPARE(favs->max(), expected);
    }

    void answerForAnEarlierUserIsDropped()
    {
        QString user = QStringLiteral("me");
        // The source captures the variable by reference, so assigning to user below changes who is
        // signed in without setting the source again.
        favs->setUserIdSource([&user] { return std::optional<QString>(user); });
        peer->route("GET", path, Reply::json(200, favouritesReply({"a"})).delay(50));
        // The load starts for "me" and its answer is held back 50 ms. The user changes in between,
        // so the answer arrives for somebody who is no longer current and must not be shown.
        auto loading = favs->load();
        user = QStringLiteral("someone-else");
        await(std::move(loading));
        QVERIFY(shown().isEmpty());
        // Nothing was loaded for the new user, so the next load asks.
        await(favs->load());
        QCOMPARE(peer->count("GET", path), 2);
        QCOMPARE(shown(), urlsOf({gif("a")}));

        // Another user's load empties the list at once.
        user = QStringLiteral("third");
        // The load for the third user fails on purpose. A failed load leaves a list alone, so an
        // empty list here comes from the change of user and not from the answer.
        peer->route("GET", path, Reply::json(500, R"({})"));
        await(favs->load());
        QVERIFY(shown().isEmpty());
    }

    void fullListRefusesWithoutSending()
    {
        // Two favourites with a maximum of 2 make the list full at once. Adding "c" is then
        // refused locally, which the POST count of 0 confirms.
        peer->route("GET", path, Reply::json(200, favouritesReply({"a", "b"}, "2")));
        peer->route("POST", path, Reply::json(201, R"({"ok":true})"));
        await(favs->load());
        // Compared with the literal text, which also fixes the form that toString gives.
        QCOMPARE(toString(await(favs->add(gif("c")))), QStringLiteral("GifFavoriteOutcome.full"));
        QCOMPARE(peer->count("POST", path), 0);
        QCOMPARE(shown(), urlsOf({gif("a"), gif("b")}));

        // A favourite already there moves to the front, and the server hears of it.
        QCOMPARE(toString(await(favs->add(gif("b")))), toString(GifFavoriteOutcome::added));
        QCOMPARE(shown(), urlsOf({gif("b"), gif("a")}));
        // The body is compared as text, so the names, the values and the order of the keys must
        // all match.
        QCOMPARE(peer->requests("POST", path).first().body,
                 json::dump(Json{{"url", gif("b").url}, {"previewUrl", gif("b").url}, {"width", 48}, {"height", 32}}));
    }

    void refusedAddRollsBack_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("outcome");
        // The local limit is 500 and the list holds two, so the local check lets the item through.
        // The outcome full comes from the status 409 alone.
        QTest::newRow("409: the server's list is full") << 409 << int(GifFavoriteOutcome::full);
        QTest::newRow("500: failed") << 500 << int(GifFavoriteOutcome::failed);
        QTest::newRow("403: refused") << 403 << int(GifFavoriteOutcome::failed);
    }
    void refusedAddRollsBack()
    {
        QFETCH(int, status);
        QFETCH(int, outcome);
        peer->route("GET", path, Reply::json(200, favouritesReply({"a", "b"})));
        peer->route("POST", path, Reply::json(status, R"({"error":"no"})").delay(20));
        await(favs->load());
        QList<QStringList> seen;
        // Attached after the load, so the list of notices holds just what the add causes: first c,
        // a, b while the answer is pending, then a, b once it is refused.
        favs->favorites().listen(this, [&](const QList<GifItem> &list) { seen.append(urlsOf(list)); });
        const GifFavoriteOutcome result = await(favs->add(gif("c")));
        QCOMPARE(int(result), outcome);
        // Shown at once, then taken back.
        QCOMPARE(seen, (QList<QStringList>{urlsOf({gif("c"), gif("a"), gif("b")}), urlsOf({gif("a"), gif("b")})}));
        QCOMPARE(shown(), urlsOf({gif("a"), gif("b")}));
    }

    void removeAndToggle()
    {
        // The space and the & in this url have to survive the trip through the query of the DELETE
        // request. Unencoded, the & would cut the url short.
        const GifItem odd{QStringLiteral("https://media.giphy.com/a b&c.gif"), QString(), 0, 0};
        peer->route("GET", path,
                    Reply::json(200, "{\"data\":" + json::dump(Json::array({odd.toJson(), gif("a").toJson()})) + "}"));
        peer->route("DELETE", path, Reply::json(200, R"({"ok":true})"));
        await(favs->load());
        // Toggle looks at the current list: odd is in it, so it is removed. Further down the same
        // call adds it, because by then it is gone.
        QCOMPARE(toString(await(favs->toggle(odd))), toString(GifFavoriteOutcome::removed));
        QCOMPARE(peer->requests("DELETE", path).first().query,
                 QStringLiteral("url=https%3A%2F%2Fmedia.giphy.com%2Fa%20b%26c.gif"));
        QCOMPARE(shown(), urlsOf({gif("a")}));

        // From here on DELETE fails, so the removal of "a" has to be undone and the list must look
        // as before.
        peer->route("DELETE", path, Reply::json(500, R"({})"));
        QCOMPARE(toString(await(favs->remove(gif("a").url))), toString(GifFavoriteOutcome::failed));
        QCOMPARE(shown(), urlsOf({gif("a")}));

        peer->route("POST", path, Reply::json(201, R"({})"));
        QCOMPARE(toString(await(favs->toggle(odd))), toString(GifFavoriteOutcome::added));
        QCOMPARE(shown(), urlsOf({odd, gif("a")}));
    }

    void offgridChangesFailAndLoadsStayEmpty()
    {
        peer->route("GET", path, Reply::json(200, favouritesReply({"a"})));
        fx->app().mode().enterOffgrid();
        // Even a forced load stays silent offgrid. The add and the remove below report failed and
        // leave no optimistic change behind, and the peer sees no request of any kind.
        await(favs->load(true));
        QVERIFY(shown().isEmpty());
        QCOMPARE(toString(await(favs->add(gif("b")))), toString(GifFavoriteOutcome::failed));
        QCOMPARE(toString(await(favs->remove(gif("a").url))), toString(GifFavoriteOutcome::failed));
        QVERIFY(shown().isEmpty());
        QCOMPARE(peer->requests().size(), 0);
    }
};

// The Q_OBJECT classes are declared in a source file, so the moc output has to be included after
// them. It holds the meta objects through which Qt Test finds the private slots.
VEBRIN_TEST(TestGifSearch)
VEBRIN_TEST(TestGifFavorites)
#include "gif_test.moc"
