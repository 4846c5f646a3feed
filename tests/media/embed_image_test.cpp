// Embed picture signing against the scripted peer: chunks of 32 one after another, shared URLs,
// missing and unusable signatures, servers that do not sign, the 5-hour life of a signature.
#include <QUrlQuery>
#include <QtTest>

#include "core/api/api_config.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/services/media/embed_image_proxy.h"
#include "peer_session.h"
#include "test_context.h"
#include "test_registry.h"

using testpeer::Reply;
using testpeer::Request;
using testsupport::await;

namespace {
// The same number always gives the same address, so a test can ask for a picture and later look up
// its answer. The host differs from the peer's, which makes these outside pictures.
QString outside(int n)
{
    return QStringLiteral("https://cdn.example.org/pic-%1.png").arg(n);
}

// Resolves `url` and counts the answer into `answers` when it arrives.
QCoro::Task<> resolveInto(EmbedImageProxy *proxy, CommunityTarget server, QString url,
                          QHash<QString, EmbedImageProxy::Answer> *answers)
{
    // `url` is copied here, not moved, because it is still needed as the key once the answer
    // arrives. Asking twice for one address leaves a single entry in `answers`, and that map must
    // outlive the coroutine.
    auto task = proxy->resolve(std::move(server), url);
    EmbedImageProxy::Answer answer = co_await std::move(task);
    answers->insert(url, answer);
}
} // namespace

// Each test sets up the peer's replies, starts `resolveInto` coroutines and then spins the event
// loop in `waitForAnswers`. While it spins, the peer's handler records each request and the
// coroutines fill `answers`, so the checks read these members only after the wait.
class TestEmbedImageProxy : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    QString community() const { return peer->baseUrl() + QStringLiteral("/c/tea"); }
    // The server of the messages whose pictures are asked for.
    CommunityTarget tea() const { return CommunityTarget::atUrl(community()); }
    // The picture's address is percent-encoded in full, so its own "://" or "&" can't be mistaken
    // for parts of the outer address. The result lies on the server's own scheme and host, which
    // the proxy requires of a usable signature.
    QString signedFor(const QString &url) const
    {
        return community() + QStringLiteral("/unfurl/img?u=") + QString::fromLatin1(QUrl::toPercentEncoding(url)) +
               QStringLiteral("&s=sig");
    }
    EmbedImageProxy &proxy() { return fx->session().embedImages(); }
    const QString signPath = QStringLiteral("/c/tea/unfurl/sign");

    QHash<QString, EmbedImageProxy::Answer> answers;
    // One entry for each signing request that reaches the handler of `signingPeer`, in order of
    // arrival.
    QList<int> chunkSizes;
    // How many addresses had been answered when that request arrived; chunks sent side by side
    // would show equal numbers here.
    QList<int> answeredBeforeChunk;

    // The peer signs every asked URL except those containing `leaveOut`; `override` replaces a
    // URL's signed value.
    void signingPeer(const QString &leaveOut = QString(), QHash<QString, QString> override = {})
    {
        // `leaveOut` and `override` are captured by value because the handler runs later, from the
        // event loop, when the arguments of this call are gone.
        peer->routeHandler("POST", signPath, [this, leaveOut, override](const Request &r) {
            const Json asked = json::parse(r.body).value_or(Json::object())["urls"];
            chunkSizes.append(int(asked.size()));
            answeredBeforeChunk.append(int(answers.size()));
            Json out = Json::object();
            for (const Json &u : asked) {
                const QString url = *json::text(u);
                // The empty check is needed because every string contains the empty string:
                // without it the default argument would leave out all addresses. A skipped address
                // is simply absent from the reply.
                if (!leaveOut.isEmpty() && url.contains(leaveOut))
                    continue;
                out[u.get<std::string>()] = override.value(url, signedFor(url));
            }
            return Reply::json(200, json::dump(Json{{"urls", out}}));
        });
    }
    // Counts distinct addresses, not coroutines, since `answers` is keyed by address. Gives up
    // after five seconds, and also returns false when more than `n` have arrived.
    bool waitForAnswers(int n)
    {
        QDeadlineTimer deadline(5000);
        while (answers.size() < n && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return answers.size() == n;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        // The window shows another server: the pictures go to the server their message names.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl() + QStringLiteral("/c/elsewhere"),
                                                    false));
        // Qt Test runs all test functions on one object, so whatever a test recorded would
        // otherwise leak into the next.
        answers.clear();
        chunkSizes.clear();
        answeredBeforeChunk.clear();
    }
    void cleanup()
    {
        // The clock set by a test may hold a reference to one of its locals, so it is dropped here
        // before anything else runs. Qt Test calls cleanup even when a check ended the test early.
        testsupport::app().setClock({});
        stopPeerSession();
    }

    void seventyPicturesGoInThreeChunksOneAfterAnother()
    {
        signingPeer();
        std::vector<QCoro::Task<>> running;
        for (int i = 0; i < 70; ++i)
            running.push_back(resolveInto(&proxy(), tea(), outside(i), &answers));
        running.push_back(resolveInto(&proxy(), tea(), outside(3), &answers)); // asked twice, sent once
        QVERIFY(waitForAnswers(70));
        // 71 asks cover 70 addresses: two full chunks of 32 and the remaining 6. Had the repeated
        // picture been sent twice, the last chunk would hold 7.
        QCOMPARE(chunkSizes, (QList<int>{32, 32, 6}));
        // Each chunk left only after the one before it had answered its callers.
        QCOMPARE(answeredBeforeChunk, (QList<int>{0, 32, 64}));
        const Json firstBody = *json::parse(peer->requests("POST", signPath).first().body);
        // Pictures are sent in the order they were asked for.
        QCOMPARE(*json::text(firstBody["urls"][0]), outside(0));
        for (int i = 0; i < 70; ++i)
            QCOMPARE(answers.value(outside(i)).value_or(QStringLiteral("none")), signedFor(outside(i)));

        // A known signature is answered without waiting and without a request.
        auto again = proxy().resolve(tea(), outside(69));
        // Ready before the event loop has turned again, so the answer came from what the proxy had
        // kept.
        QVERIFY(again.isReady());
        QCOMPARE(await(std::move(again)), EmbedImageProxy::Answer(signedFor(outside(69))));
        QCOMPARE(peer->count("POST", signPath), 3);
    }

    void missingOrUnusableSignaturesLeaveTheBoxEmpty()
    {
        const QString httpsCopy = outside(2);
        const QString elsewhere = outside(3);
        QHash<QString, QString> override;
        // Over another scheme than the server's, and on another host: neither is loaded.
        override.insert(httpsCopy, QString(signedFor(httpsCopy)).replace(QStringLiteral("http://"), QStringLiteral("https://")));
        override.insert(elsewhere, QStringLiteral("http://cdn.example.org/unfurl/img?s=1"));
        // Among pictures 0 to 3 only number 1 contains "pic-1"; from 10 pictures on, pic-10 would
        // match as well.
        signingPeer(QStringLiteral("pic-1"), override);
        std::vector<QCoro::Task<>> running;
        for (int i = 0; i < 4; ++i)
            running.push_back(resolveInto(&proxy(), tea(), outside(i), &answers));
        QVERIFY(waitForAnswers(4));
        QCOMPARE(answers.value(outside(0)).value_or(QStringLiteral("none")), signedFor(outside(0)));
        // An address that was never answered would also read as nullopt here, so it is the wait
        // for four answers that makes these checks mean "answered with nothing".
        QCOMPARE(answers.value(outside(1)), std::nullopt);
        QCOMPARE(answers.value(httpsCopy), std::nullopt);
        QCOMPARE(answers.value(elsewhere), std::nullopt);
        // Nothing was kept for them: the next look asks again.
        QVERIFY(!proxy().resolveNow(tea(), outside(1)));
        answers.clear();
        running.push_back(resolveInto(&proxy(), tea(), outside(1), &answers));
        QVERIFY(waitForAnswers(1));
        // One request carried all four pictures, the second only the one asked again.
        QCOMPARE(peer->count("POST", signPath), 2);
    }

    void serverThatDoesNotSign_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("405") << 405;
    }
    void serverThatDoesNotSign()
    {
        QFETCH(int, status);
        // Both rows must lead to the same outcome: either status marks the server as one that
        // doesn't sign.
        peer->route("POST", signPath, Reply::json(status, R"({"error":"no"})"));
        const QString ownPicture = peer->baseUrl() + QStringLiteral("/files/own.png");
        std::vector<QCoro::Task<>> running;
        running.push_back(resolveInto(&proxy(), tea(), outside(0), &answers));
        // Asked in the same turn as the outside picture, so the single refusal settles both and
        // the request count stays at one.
        running.push_back(resolveInto(&proxy(), tea(), ownPicture, &answers));
        QVERIFY(waitForAnswers(2));
        // An outside picture never loads straight from its host; the server's own one may.
        QCOMPARE(answers.value(outside(0)), std::nullopt);
        QCOMPARE(answers.value(ownPicture).value_or(QStringLiteral("none")), ownPicture);
        QVERIFY(proxy().isNonSigning(community()));

        // Later pictures of that server are answered at once, with no further request.
        auto later = proxy().resolve(tea(), outside(5));
        QVERIFY(later.isReady());
        QCOMPARE(await(std::move(later)), std::nullopt);
        // `resolveNow` returns two layers: the outer one is empty when nothing is known yet, the
        // inner one when it is known that there is no picture to load. Here both are filled.
        QCOMPARE(proxy().resolveNow(tea(), ownPicture), std::optional<EmbedImageProxy::Answer>(ownPicture));
        QCOMPARE(peer->count("POST", signPath), 1);
    }

    void otherFailuresAskAgain()
    {
        // The 500 is used up by the first request, and the handler from `signingPeer` takes the
        // next one.
        peer->routeOnce("POST", signPath, Reply::json(500, R"({"error":"busy"})"));
        signingPeer();
        std::vector<QCoro::Task<>> running;
        running.push_back(resolveInto(&proxy(), tea(), outside(0), &answers));
        QVERIFY(waitForAnswers(1));
        QCOMPARE(answers.value(outside(0)), std::nullopt);
        // Unlike a 404 or 405, a 500 leaves the server unmarked; the caller gets nothing this
        // time, but the same picture is signed on the next ask.
        QVERIFY(!proxy().isNonSigning(community()));
        answers.clear();
        running.push_back(resolveInto(&proxy(), tea(), outside(0), &answers));
        QVERIFY(waitForAnswers(1));
        QCOMPARE(answers.value(outside(0)).value_or(QStringLiteral("none")), signedFor(outside(0)));
    }

    void signaturesLastFiveHoursOnTheirServer()
    {
        qint64 now = 1700000000000LL;
        // The lambda reads `now` by reference, so adding to the variable moves the whole app's
        // clock without any waiting.
        testsupport::app().setClock([&now] { return now; });
        signingPeer();
        std::vector<QCoro::Task<>> running;
        running.push_back(resolveInto(&proxy(), tea(), outside(0), &answers));
        QVERIFY(waitForAnswers(1));

        // Five hours are 18,000,000 ms. At an age of 17,999,999 the signature is still served, and
        // one millisecond later it is gone, so the limit itself is already too old.
        now += 5 * 3600 * 1000 - 1;
        // The first `value_or` turns "not known" into "no picture" and the second turns that into
        // "none", so either failure shows up as a plain mismatch.
        QCOMPARE(proxy().resolveNow(tea(), outside(0)).value_or(std::nullopt).value_or(QStringLiteral("none")), signedFor(outside(0)));
        now += 1; // stored exactly 5 hours ago
        QVERIFY(!proxy().resolveNow(tea(), outside(0)));
        answers.clear();
        running.push_back(resolveInto(&proxy(), tea(), outside(0), &answers));
        QVERIFY(waitForAnswers(1));
        QCOMPARE(peer->count("POST", signPath), 2);

        // Another server signs its own pictures.
        QVERIFY(!proxy().resolveNow(CommunityTarget::atUrl(peer->baseUrl() + QStringLiteral("/c/other")), outside(0)));
    }

    // Pictures asked in one turn for messages of two servers are signed each by its own server.
    void eachServerSignsItsOwnMessagesPictures()
    {
        signingPeer();
        const QString otherBase = peer->baseUrl() + QStringLiteral("/c/other");
        // This handler doesn't touch `chunkSizes`, so that list keeps describing the first
        // server's requests alone.
        peer->routeHandler("POST", "/c/other/unfurl/sign", [otherBase](const Request &r) {
            Json out = Json::object();
            const Json asked = json::parse(r.body).value_or(Json::object())["urls"];
            for (const Json &u : asked)
                out[u.get<std::string>()] = (otherBase + QStringLiteral("/unfurl/img?u=") +
                                             QString::fromLatin1(QUrl::toPercentEncoding(*json::text(u))) +
                                             QStringLiteral("&s=other"))
                                                .toStdString();
            return Reply::json(200, json::dump(Json{{"urls", out}}));
        });
        std::vector<QCoro::Task<>> running;
        running.push_back(resolveInto(&proxy(), tea(), outside(0), &answers));
        // Placed between two pictures of the first server on purpose: those two must still share
        // one request.
        running.push_back(resolveInto(&proxy(), CommunityTarget::atUrl(otherBase), outside(1), &answers));
        running.push_back(resolveInto(&proxy(), tea(), outside(2), &answers));
        QVERIFY(waitForAnswers(3));
        QCOMPARE(answers.value(outside(0)).value_or(QStringLiteral("none")), signedFor(outside(0)));
        QCOMPARE(answers.value(outside(2)).value_or(QStringLiteral("none")), signedFor(outside(2)));
        QVERIFY(answers.value(outside(1)).value_or(QString()).startsWith(otherBase + QStringLiteral("/unfurl/img?u=")));
        // Pictures 0 and 2 went together in one chunk, and picture 1 wasn't among them.
        QCOMPARE(chunkSizes, (QList<int>{2}));
        QCOMPARE(peer->count("POST", "/c/other/unfurl/sign"), 1);
        // The server the window shows, set in `init`, is never asked, since each picture follows
        // the target passed with it.
        QCOMPARE(peer->count("POST", "/c/elsewhere/unfurl/sign"), 0);
    }
};

VEBRIN_TEST(TestEmbedImageProxy)
#include "embed_image_test.moc"
