// The clan service against a scripted central service: what each request sends, how every
// refusal and failure of a change becomes one error (and never a state), that loads and the
// banner switch give nothing in the self-hosted mode without asking, and what reaches the
// session's worn cosmetics: the banner `setShown` answers, and the own profile read again after
// every banner change the service took.
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/community/clan_service.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace clans;

// QTest columns and QFETCH carry their values in QVariant, which needs a metatype for each
// optional error. The macro has to stand outside every namespace and ahead of the first use, hence
// the qualified names.
Q_DECLARE_METATYPE(std::optional<clans::BannerError>)
Q_DECLARE_METATYPE(std::optional<clans::FortressError>)

namespace {
// The answer to a successful banner change. The balance of 40 is compared in bannerChange, so the
// two have to be changed together.
constexpr const char *kBannerReply =
    R"({"items":[],"owned":["red"],"active":"red","balance":40,"clan_tag":"TEA","free_available":false,"is_owner":true})";
// Serves both as a load and as the answer to a change; fortressLoad expects gothic as the active
// and the one unlocked style.
constexpr const char *kFortressReply = R"({"unlocked":[{"style":"gothic"}],"active":"gothic","is_owner":true})";

// An empty body gives a null Json. Callers take the first request with value(0), which yields a
// default Request if none arrived, so a request that was not sent shows up as a failed comparison
// and not as a read past the end of the list.
Json clanBodyOf(const testpeer::Request &r)
{
    return r.body.isEmpty() ? Json() : *json::parse(r.body);
}

// A scripted answer by name: a status with a JSON body, or "drop" for a connection that ends
// without one.
Reply answer(const QString &how)
{
    // Has to come before the split, since "drop" holds no space and no status.
    if (how == QLatin1String("drop"))
        return Reply::drop();
    // Splits at the first space, so the JSON may hold spaces itself: in 403 {"error":"x"} the left
    // part is the status 403 and the rest is the body.
    const qsizetype space = how.indexOf(QLatin1Char(' '));
    return Reply::json(how.left(space).toInt(), how.mid(space + 1).toUtf8());
}
} // namespace

// Sets a scripted reply on the peer, makes one call of the service, then checks the result, the
// body the peer received and, where it matters, the session's cosmetics. Replies have to be set
// before the call that uses them. Each test gets a fresh peer session from init and builds its own
// service, so request counts start at zero and a refresh hook set in one test does not reach
// another. The signed-in user is "me" throughout, which is the id the cosmetics are looked up by.
class TestClanService : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    SessionContext &session() { return fx->session(); }
    // Hands the service the real parts of the session, so its effects can be read back through
    // session(), such as the worn banner after setShown.
    ClanService make()
    {
        SessionContext &s = session();
        return ClanService({s.api(), s.app().mode(), s.app().tokens(), s.cosmetics(), s.profiles(), s});
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        // The subject of the token makes "me" the current user, and an hour of validity keeps
        // expiry out of the tests.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    }
    void cleanup() { stopPeerSession(); }

    // A load reports no cause: a refusal, a server error, a lost connection and an unreadable body
    // with status 200 all end as an empty optional.
    void fortressLoad_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("state") << QString("200 ") + kFortressReply << true;
        QTest::newRow("unlocked a text") << R"(200 {"unlocked":"roman"})" << false;
        QTest::newRow("refused") << R"(404 {"error":"no"})" << false;
        QTest::newRow("server error") << R"(500 {"error":"boom"})" << false;
        QTest::newRow("dropped") << "drop" << false;
    }
    void fortressLoad()
    {
        QFETCH(QString, reply);
        QFETCH(bool, loaded);
        // The answer is set before the service is asked, and stays in place for repeated reads.
        peer->route("GET", "/servers/s1/fortress-styles", answer(reply));
        ClanService service = make();
        const std::optional<FortressState> state = await(service.loadFortress(QStringLiteral("s1")));
        QCOMPARE(state.has_value(), loaded);
        QVERIFY(peer->count("GET", "/servers/s1/fortress-styles") >= 1); // a dropped read is tried again
        if (loaded) {
            QCOMPARE(state->active.value_or(QString()), QStringLiteral("gothic"));
            QCOMPARE(state->unlocked, QStringList{QStringLiteral("gothic")});
        }
    }

    void fortressChange_data()
    {
        QTest::addColumn<QString>("style"); // "" for the plain look
        QTest::addColumn<QString>("reply");
        QTest::addColumn<std::optional<FortressError>>("error");
        // An empty optional in the error column means the change was taken. It is spelled out with
        // its type because the column has to match the declared type exactly.
        QTest::newRow("a style") << "gothic" << QString("200 ") + kFortressReply << std::optional<FortressError>();
        QTest::newRow("the plain look") << ""
                                        << R"(200 {"unlocked":[],"active":null})" << std::optional<FortressError>();
        QTest::newRow("not the owner") << "gothic"
                                       << R"(403 {"error":"NOT_OWNER"})"
                                       << std::optional<FortressError>(FortressError::notOwner);
        // For a fortress a 404 is a plain failure, while the same status on a banner change has an
        // error of its own, notForSale.
        QTest::newRow("not found") << "gothic"
                                   << R"(404 {"error":"x"})" << std::optional<FortressError>(FortressError::failed);
        QTest::newRow("server error") << "gothic"
                                      << R"(500 {"error":"x"})" << std::optional<FortressError>(FortressError::failed);
        QTest::newRow("dropped") << "gothic"
                                 << "drop" << std::optional<FortressError>(FortressError::failed);
        // Status 200 alone is not success: if the body cannot be read into a state, the change is
        // reported as failed, although the server may have carried it out.
        QTest::newRow("unreadable") << "gothic"
                                    << R"(200 {"unlocked":5})" << std::optional<FortressError>(FortressError::failed);
    }
    void fortressChange()
    {
        QFETCH(QString, style);
        QFETCH(QString, reply);
        QFETCH(std::optional<FortressError>, error);
        peer->route("PUT", "/servers/s1/fortress-style", answer(reply));
        ClanService service = make();
        // The plain look is passed as nullopt, not as an empty text; the column uses "" just
        // because it is a plain QString.
        const FortressResult result = await(
            service.setFortress(QStringLiteral("s1"), style.isEmpty() ? std::nullopt : std::optional<QString>(style)));
        QCOMPARE(result.error, error);
        // A result holds either a state or an error, not both and not neither, so a caller may
        // test either one.
        QCOMPARE(result.state.has_value(), !error);
        // The body is checked for failing rows as well. The plain look goes out as an empty style,
        // so the key is present even when no style is chosen.
        QCOMPARE(clanBodyOf(peer->requests("PUT", "/servers/s1/fortress-style").value(0)),
                 (Json{{"style", style.toStdString()}}));
    }

    // Each change sends its body; every refusal maps to one error and leaves no state; only a
    // change the service took reads the own profile again.
    void bannerChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<std::optional<BannerError>>("error");
        const std::optional<BannerError> none;
        const QString ok = QString("200 ") + kBannerReply;
        QTest::newRow("buy") << "buy" << ok << none;
        QTest::newRow("claim") << "claim" << ok << none;
        QTest::newRow("fly") << "fly" << ok << none;
        QTest::newRow("take down") << "take down" << ok << none;
        QTest::newRow("wallet short") << "buy"
                                      << R"(402 {"error":"x"})"
                                      << std::optional<BannerError>(BannerError::notEnoughSparks);
        QTest::newRow("not the owner") << "fly"
                                       << R"(403 {"error":"x"})" << std::optional<BannerError>(BannerError::notOwner);
        QTest::newRow("not for sale") << "buy"
                                      << R"(404 {"error":"x"})" << std::optional<BannerError>(BannerError::notForSale);
        QTest::newRow("owned") << "claim"
                               << R"(409 {"error":"x"})" << std::optional<BannerError>(BannerError::alreadyOwned);
        QTest::newRow("bad request") << "buy"
                                     << R"(400 {"error":"x"})" << std::optional<BannerError>(BannerError::failed);
        QTest::newRow("server error") << "buy"
                                      << R"(500 {"error":"x"})" << std::optional<BannerError>(BannerError::failed);
        QTest::newRow("dropped") << "fly"
                                 << "drop" << std::optional<BannerError>(BannerError::failed);
        // The same text balance that makes BannerState::fromJson throw in the rules test. Here the
        // exception must not get out of the service but become the failed error.
        QTest::newRow("unreadable") << "buy"
                                    << R"(200 {"balance":"12"})" << std::optional<BannerError>(BannerError::failed);
    }
    void bannerChange()
    {
        QFETCH(QString, change);
        QFETCH(QString, reply);
        QFETCH(std::optional<BannerError>, error);
        const QString id = QStringLiteral("s1");
        // The request a change is expected to make: where the peer has to answer, and the body it
        // should receive.
        struct Route
        {
            QByteArray method;
            QString path;
            Json body;
        };
        // Flying and taking down share one method and path and differ in the banner_id alone,
        // which is empty to take down. Only buying carries a request_id, passed through from the
        // caller unchanged.
        const QHash<QString, Route> routes{
            {"buy", {"POST", "/servers/s1/banners/buy", Json{{"banner_id", "stars"}, {"request_id", "r1"}}}},
            {"claim", {"POST", "/servers/s1/banners/free", Json{{"banner_id", "red"}}}},
            {"fly", {"PUT", "/servers/s1/banner", Json{{"banner_id", "red"}}}},
            {"take down", {"PUT", "/servers/s1/banner", Json{{"banner_id", ""}}}},
        };
        // An unknown name would give an empty Route, so every value of the change column needs an
        // entry in this table.
        const Route route = routes.value(change);
        peer->route(route.method, route.path, answer(reply));
        // The counter is shared with the hook, which the service keeps; holding it by shared_ptr
        // leaves it valid for as long as either side uses it.
        auto refreshes = std::make_shared<int>(0);
        ClanService service = make();
        // Replaces the default refresh, so that no profile is requested from the peer and the
        // calls can be counted.
        service.setRefreshMyBanner([refreshes]() -> QCoro::Task<> {
            ++*refreshes;
            co_return;
        });
        // The conditions are tried in order and one operand is evaluated, so a single task is
        // created. Whatever is not buy, claim or fly takes the banner down.
        QCoro::Task<BannerResult> task = change == QLatin1String("buy")     ? service.buyBanner(id, "stars", "r1")
                                         : change == QLatin1String("claim") ? service.claimFreeBanner(id, "red")
                                         : change == QLatin1String("fly") ? service.flyBanner(id, QStringLiteral("red"))
                                                                          : service.flyBanner(id, std::nullopt);
        // The task is a named variable here and QCoro::Task can be moved but not copied, hence the
        // move.
        const BannerResult result = await(std::move(task));
        QCOMPARE(result.error, error);
        QCOMPARE(result.state.has_value(), !error);
        if (result.state)
            QCOMPARE(result.state->balance, qint64(40));
        // Compares the whole object, so an additional field in the request fails the test just as
        // a missing one does.
        QCOMPARE(clanBodyOf(peer->requests(route.method, route.path).value(0)), route.body);
        // Read without waiting, so the hook must have run by the time the result is there. A
        // refused or failed change leaves the profile alone.
        QCOMPARE(*refreshes, error ? 0 : 1);
    }

    // By default the refresh reads the own profile, whose worn banner reaches the session's
    // cosmetics; the change's answer does not wait for it, and its failure does not touch it.
    void defaultRefreshReadsTheOwnProfile()
    {
        peer->route("PUT", "/servers/s1/banner", Reply::json(200, kBannerReply));
        peer->route("GET", "/profiles/me", Reply::json(200, R"({"id":"me","username":"me","worn_banner_id":"red"})"));
        ClanService service = make();
        const BannerResult flown = await(service.flyBanner(QStringLiteral("s1"), QStringLiteral("red")));
        QVERIFY(flown.state);
        // Arrival of the request at the peer does not mean that the client has handled the answer,
        // so the banner is then polled with QTRY_COMPARE and not compared once.
        QVERIFY(peer->waitForRequests("GET", "/profiles/me", 1));
        QTRY_COMPARE(session().cosmetics().bannerOf(QStringLiteral("me")),
                     std::optional<QString>(QStringLiteral("red")));

        // A new answer for the same path takes the place of the old one: the banner change goes on
        // succeeding while the profile read now fails.
        peer->route("GET", "/profiles/me", Reply::json(500, R"({"error":"down"})"));
        const BannerResult down = await(service.flyBanner(QStringLiteral("s1"), std::nullopt));
        // The change was taken, so its result carries a state even though the refresh that follows
        // is answered with 500.
        QVERIFY(down.state);
        QVERIFY(peer->waitForRequests("GET", "/profiles/me", 2));
        // The worn banner comes from the profile, not from the answer to the change: after this
        // take-down it is still red, because the second profile read brought nothing.
        QCOMPARE(session().cosmetics().bannerOf(QStringLiteral("me")), std::optional<QString>(QStringLiteral("red")));

        // Without a hook a change only answers.
        service.setRefreshMyBanner({});
        QVERIFY(await(service.flyBanner(QStringLiteral("s1"), QStringLiteral("red"))).state);
        // Still the two reads from the steps above, so the third change caused none.
        QCOMPARE(peer->count("GET", "/profiles/me"), 2);
    }

    void shown_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("worn"); // the user's banner afterwards, "" for none
        QTest::newRow("shown") << true << R"(200 {"shown":true,"worn_banner_id":"stars"})" << true << "stars";
        QTest::newRow("hidden") << false << R"(200 {"shown":false,"worn_banner_id":null})" << true << "";
        // An id outside the catalogue clears the banner and is still a success. The reply also
        // lacks "shown", so that field is not needed for the switch to count as taken.
        QTest::newRow("outside the catalogue") << true << R"(200 {"worn_banner_id":"plaid"})" << true << "";
        QTest::newRow("no clan") << true << R"(409 {"error":"NO_CLAN"})" << false << "teal";
        QTest::newRow("dropped") << true << "drop" << false << "teal";
    }
    void shown()
    {
        QFETCH(bool, shown);
        QFETCH(QString, reply);
        QFETCH(bool, taken);
        QFETCH(QString, worn);
        // Starts from teal so that three outcomes can be told apart: replaced by stars, cleared to
        // none, or left as it was because the request was not taken.
        session().cosmetics().rememberBanner(QStringLiteral("me"), Json("teal"));
        peer->route("PUT", "/rewards/me/clan-banner", answer(reply));
        ClanService service = make();
        QCOMPARE(await(service.setShown(shown)), taken);
        // The body is checked for refused and dropped requests too, since the peer has seen them
        // all the same.
        QCOMPARE(clanBodyOf(peer->requests("PUT", "/rewards/me/clan-banner").value(0)), (Json{{"shown", shown}}));
        QCOMPARE(session().cosmetics().bannerOf(QStringLiteral("me")).value_or(QString()), worn);
    }

    // Loads and the banner switch ask nothing of the central service in the self-hosted mode.
    void selfHostedAsksNothing()
    {
        // Set before any call, through the same mode object that make() hands to the service.
        fx->app().mode().enterOffgrid();
        ClanService service = make();
        QVERIFY(!await(service.loadFortress(QStringLiteral("s1"))));
        QVERIFY(!await(service.loadBanners(QStringLiteral("s1"))));
        QVERIFY(!await(service.setShown(true)));
        // Looks at the requests of every path, not of one route, so a call to an unexpected
        // address would be noticed as well.
        QVERIFY(peer->requests().isEmpty());
    }
};

VEBRIN_TEST(TestClanService)
#include "clan_service_test.moc"
