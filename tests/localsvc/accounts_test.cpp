// Accounts and sessions of the local service, driven through the program's ApiClient and
// TokenManager.
#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>

#include "core/context/app_context.h"
#include "localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

// Plays whole account lives against a running service: sign-up, confirmation, sign-in, refresh,
// guest upgrade, password reset, profiles and pictures. Calls through fx.core use the program's
// own client and the session held in testsupport::app().tokens(), so that session has to be set
// before a call that needs sign-in. request() bypasses the session and sends just the token it is
// handed, which lets a test act as another account or show a stale token. Mail is read from the
// service's outbox as links, and time is moved through the shift in fx.clock instead of waiting.
class TestLocalSvcAccounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signUpConfirmSignInAndRefresh()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Json form{{"email", "ada@example.test"},
                        {"username", "ada"},
                        {"password", "a long password"},
                        {"terms_accepted", true}};
        const Json reply = await(fx.core->post(QStringLiteral("/auth/register"), form));
        QCOMPARE(reply["email_verification_required"], Json(true));
        QCOMPARE(reply["user"]["email_verified"], Json(false));
        // The same address or name again is refused with the field named.
        Json again = form;
        // One field clashes at a time, so the code can have only one cause: here the name is new
        // and the address is taken.
        again["username"] = "ada2";
        QCOMPARE(refusalOf(fx.core->post(QStringLiteral("/auth/register"), again)),
                 std::make_pair(qint64(409), QStringLiteral("EMAIL_TAKEN")));
        // Starting again from form brings back the name "ada"; with a new address only the name is
        // taken.
        again = form;
        again["email"] = "other@example.test";
        QCOMPARE(refusalOf(fx.core->post(QStringLiteral("/auth/register"), again)),
                 std::make_pair(qint64(409), QStringLiteral("USERNAME_TAKEN")));

        // Unconfirmed: refused until the outbox link is followed.
        const Json login{{"email", "ada@example.test"}, {"password", "a long password"}};
        // The password is right here, so the 403 can come only from the unconfirmed address.
        QCOMPARE(refusalOf(fx.core->post(QStringLiteral("/auth/login"), login)),
                 std::make_pair(qint64(403), QStringLiteral("EMAIL_NOT_VERIFIED")));
        // One mail for three sign-up attempts: the two refused ones sent nothing.
        QCOMPARE(fx.service->outbox().size(), 1);
        QCOMPARE(request("GET", fx.service->outbox().last()).status, 200);
        QCOMPARE(request("GET", fx.service->outbox().last()).status, 400); // a link works once
        QCOMPARE(refusalOf(fx.core->post(QStringLiteral("/auth/login"),
                                         Json{{"email", "ada@example.test"}, {"password", "wrong password"}})),
                 std::make_pair(qint64(401), QStringLiteral("INVALID_CREDENTIALS")));
        // An unknown address gets the same status and code as a wrong password, so the reply does
        // not reveal which addresses have an account.
        QCOMPARE(refusalOf(fx.core->post(QStringLiteral("/auth/login"),
                                         Json{{"email", "nobody@example.test"}, {"password", "a long password"}})),
                 std::make_pair(qint64(401), QStringLiteral("INVALID_CREDENTIALS")));

        const Json tokens = await(fx.core->post(QStringLiteral("/auth/login"), login));
        auto &session = testsupport::app().tokens();
        // From here on fx.core acts as ada. The session has to be filled before its address, id
        // and guest flag are read below.
        await(session.setTokens(*json::text(tokens["access_token"]), *json::text(tokens["refresh_token"])));
        QCOMPARE(session.currentEmail(), std::optional<QString>(QStringLiteral("ada@example.test")));
        QVERIFY(!session.isGuest());
        const Json me = await(fx.core->get(QStringLiteral("/profiles/me")));
        QCOMPARE(me["email_verified"], Json(true));
        QCOMPARE(session.currentUserId(), json::text(me["id"]));

        // Refresh rotates the refresh token; the used one is refused afterwards.
        const QString firstRefresh = *session.refreshToken();
        QVERIFY(await(session.refreshAccessToken()));
        QVERIFY(*session.refreshToken() != firstRefresh);
        // The used token goes out through request() and not through the session, so the refusal
        // cannot disturb the tokens the program holds.
        const Raw reused =
            request("POST", fx.base() + QStringLiteral("/auth/refresh"), Json{{"refresh_token", firstRefresh}});
        QCOMPARE(reused.status, 401);
        QCOMPARE(reused.body["code"], Json("INVALID_REFRESH_TOKEN"));
        QVERIFY(session.isAuthenticated()); // the current session is untouched
        QCOMPARE(await(fx.core->get(QStringLiteral("/profiles/me")))["id"], me["id"]);
    }

    // An access token the service sees as expired is refreshed by the program and the request
    // goes through: once because the program's clock says it expires (before sending), once
    // because only the service's clock moved on (a 401, then refresh and resend).
    void expiredAccessTokenIsRefreshed()
    {
        localsvc::Options options;
        // Both jumps of the clock are measured against these 120 seconds. The first token is dead
        // at 10 minutes; the second, issued at about 10 minutes, ends at about 12 and is dead for
        // the service at 30. The options must be filled before the fixture is built from them.
        options.accessTtlSecs = 120;
        ServiceFixture fx(options);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        fx.useSession(ada);
        auto &session = testsupport::app().tokens();

        *fx.clock.shiftMs = 10 * 60 * 1000;
        // Asked directly with the old token, the service shows that it does see it as expired;
        // otherwise the next call could succeed without any refresh.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/profiles/me"), std::nullopt, ada.access).body["code"],
                 Json("TOKEN_EXPIRED"));
        QCOMPARE(await(fx.core->get(QStringLiteral("/profiles/me")))["username"], Json("ada"));
        // The reply looks the same with or without a refresh, so the changed access token is the
        // proof that one took place.
        QVERIFY(*session.accessToken() != ada.access);

        // The program's clock stays behind: it sends the old token and recovers from the 401.
        const QString second = *session.accessToken();
        // Gives the program a clock of its own, fixed at 10 minutes ahead, where the second token
        // was issued and still has most of its 120 seconds. This has to happen before the shared
        // shift moves to 30 minutes, or the program would notice the expiry itself and no 401
        // would occur.
        testsupport::app().setClock([] { return QDateTime::currentMSecsSinceEpoch() + 10 * 60 * 1000; });
        *fx.clock.shiftMs = 30 * 60 * 1000; // now only the service reads the shared shift
        // (Another path: identical GETs of /profiles/me within a second share one reply.)
        QCOMPARE(await(fx.core->get(QStringLiteral("/settings")))["data"], Json::array());
        QVERIFY(*session.accessToken() != second);
    }

    // Follows one session from guest to full account. The upgrade is sent while the guest's tokens
    // are set, as these tell the service which account to turn into a full one.
    void guestAccountAndUpgrade()
    {
        ServiceFixture fx;
        QCOMPARE(refusalOf(fx.core->post(QStringLiteral("/auth/guest"), Json::object())),
                 std::make_pair(qint64(400), QStringLiteral("TERMS_REQUIRED")));
        const Json tokens = await(fx.core->post(QStringLiteral("/auth/guest"), Json{{"terms_accepted", true}}));
        auto &session = testsupport::app().tokens();
        await(session.setTokens(*json::text(tokens["access_token"]), *json::text(tokens["refresh_token"])));
        QVERIFY(session.isGuest());
        QCOMPARE(await(fx.core->get(QStringLiteral("/profiles/me")))["is_guest"], Json(true));

        const Json upgraded = await(fx.core->post(QStringLiteral("/auth/upgrade"), Json{{"email", "g@example.test"},
                                                                                        {"username", "grace"},
                                                                                        {"password", "a long password"},
                                                                                        {"terms_accepted", true}}));
        QCOMPARE(upgraded["email_verification_required"], Json(true));
        // The upgrade hands out new tokens at once, although the address still awaits
        // confirmation. They replace the guest's tokens before the session is asked again whether
        // it is a guest.
        await(session.setTokens(*json::text(upgraded["access_token"]), *json::text(upgraded["refresh_token"])));
        QVERIFY(!session.isGuest());
        QCOMPARE(fx.service->outbox().size(), 1);
    }

    void bearerRefused_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("code");
        QTest::newRow("missing") << QString() << QStringLiteral("UNAUTHORIZED");
        QTest::newRow("not a token") << QStringLiteral("hello") << QStringLiteral("INVALID_TOKEN");
        // The expiry lies 600 seconds ahead, so age cannot be the reason for the refusal.
        QTest::newRow("unsigned claims") << testsupport::jwtExpiringIn(600) << QStringLiteral("INVALID_TOKEN");
        // "forge" is only a marker: the real token to alter does not exist until the test has
        // signed up its account.
        QTest::newRow("changed claims") << QStringLiteral("forge") << QStringLiteral("INVALID_TOKEN");
    }
    void bearerRefused()
    {
        QFETCH(QString, token);
        QFETCH(QString, code);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        if (token == QLatin1String("forge")) {
            // The real token with its claims swapped for another subject, signature kept.
            QStringList parts = ada.access.split(QLatin1Char('.'));
            // A token consists of header, claims and signature joined by dots, so index 1 is the
            // claims. The signature was made over the old claims and no longer fits the new ones.
            parts[1] = testsupport::jwtExpiringIn(600, Json{{"sub", "someone-else"}, {"realm", "central"}})
                           .split(QLatin1Char('.'))[1];
            token = parts.join(QLatin1Char('.'));
        }
        const Raw r = request("GET", fx.base() + QStringLiteral("/profiles/me"), std::nullopt, token);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.body["code"], Json(code.toStdString()));
        // The genuine token still works on the same path, so the 401 was due to the token and not
        // to the route or the account.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/profiles/me"), std::nullopt, ada.access).status, 200);
    }

    // The mail limits end on their millisecond: a reset mail per address per minute, a link for a
    // day.
    void mailLimitsEndOnTheirMillisecond_data()
    {
        QTest::addColumn<bool>("reset"); // the reset throttle, else the confirmation link's life
        QTest::addColumn<qint64>("afterMs");
        QTest::addColumn<int>("status");
        // A minute is 60,000 ms: after 59,999 the second mail is still refused, after exactly
        // 60,000 it is allowed.
        QTest::newRow("second reset 1 ms early") << true << qint64(59'999) << 429;
        QTest::newRow("second reset on the minute") << true << qint64(60'000) << 200;
        // A day is 24 * 60 * 60 * 1000 = 86,400,000 ms. The link works at one less and is over at
        // exactly that age, so the end itself no longer belongs to its life.
        QTest::newRow("link 1 ms before the day ends") << false << qint64(86'399'999) << 200;
        QTest::newRow("link on the day's end") << false << qint64(86'400'000) << 400;
    }
    void mailLimitsEndOnTheirMillisecond()
    {
        QFETCH(bool, reset);
        QFETCH(qint64, afterMs);
        QFETCH(int, status);
        ServiceFixture fx;
        // With a running clock the time spent on the requests would add to the shift, and the row
        // at 59,999 ms could slip past the minute. Frozen before the first request, the shift is
        // the whole time that passes.
        fx.clock.freeze();
        if (reset) {
            const Account ada = fx.signUp(QStringLiteral("ada"));
            const Json ask{{"email", ada.email}};
            QCOMPARE(request("POST", fx.base() + QStringLiteral("/auth/password-reset"), ask).status, 200);
            *fx.clock.shiftMs = afterMs;
            const Raw again = request("POST", fx.base() + QStringLiteral("/auth/password-reset"), ask);
            QCOMPARE(again.status, status);
            return;
        }
        // Registers by hand because the link must still be unused; accounts from signUp can
        // already sign in, so theirs has been followed.
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/auth/register"),
                         Json{{"email", "new@example.test"},
                              {"username", "newbie"},
                              {"password", "a long password"},
                              {"terms_accepted", true}})
                     .status,
                 201);
        QCOMPARE(fx.service->outbox().size(), 1);
        *fx.clock.shiftMs = afterMs;
        QCOMPARE(request("GET", fx.service->outbox().last()).status, status);
    }

    void passwordResetAndResendThrottle()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Json ask{{"email", ada.email}};
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/auth/password-reset"), ask).status, 200);
        // The unknown address gets the same 200 as the known one. Only the outbox shows the
        // difference.
        QCOMPARE(
            request("POST", fx.base() + QStringLiteral("/auth/password-reset"), Json{{"email", "nobody@example.test"}})
                .status,
            200);
        QCOMPARE(fx.service->outbox().size(), 2); // only the known address got a mail
        // The reset mail is the newest one, so last() has its link; the token is taken from the
        // link's query as a reader of the mail would pass it on.
        const QString token =
            QUrlQuery(QUrl(fx.service->outbox().last()).query()).queryItemValue(QStringLiteral("token"));
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/auth/reset-password"),
                         Json{{"token", token}, {"password", "a new password"}})
                     .status,
                 200);
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/auth/login"),
                         Json{{"email", ada.email}, {"password", "a new password"}})
                     .status,
                 200);
        // The old session ended with the reset.
        QCOMPARE(
            request("POST", fx.base() + QStringLiteral("/auth/refresh"), Json{{"refresh_token", ada.refresh}}).status,
            401);

        // A second confirmation mail within a minute is refused with the wait.
        request("POST", fx.base() + QStringLiteral("/auth/register"),
                Json{{"email", "new@example.test"},
                     {"username", "newbie"},
                     {"password", "a long password"},
                     {"terms_accepted", true}});
        // refusalOf yields only status and code, and the wait is needed too, so the exception is
        // caught here. QFAIL leaves the test if no exception comes.
        try {
            await(fx.core->post(QStringLiteral("/auth/resend-confirmation"), Json{{"email", "new@example.test"}}));
            QFAIL("a resend within a minute went through");
        } catch (const ApiException &e) {
            QCOMPARE(e.status, 429);
            // The clock runs on in this test, so the wait is checked as a range of 1 to 60 seconds
            // and not as an exact number.
            QVERIFY(e.retryAfter && e.retryAfter->count() > 0 && e.retryAfter->count() <= 60);
        }
        *fx.clock.shiftMs = 61 * 1000;
        // 61 seconds after the first mail the minute is over. A refusal would throw from await and
        // fail the test, so the reply needs no comparison.
        await(fx.core->post(QStringLiteral("/auth/resend-confirmation"), Json{{"email", "new@example.test"}}));
        // The four are ada's confirmation, her reset, the newcomer's confirmation and the one
        // resend that was allowed; the refused resend added none.
        QCOMPARE(fx.service->outbox().size(), 4);
    }

    void profilesSettingsAndPictures()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        fx.useSession(ada);
        const Json patched =
            await(fx.core->patch(QStringLiteral("/profiles/me"), Json{{"display_name", "Ada L."}, {"bio", "maths"}}));
        QCOMPARE(patched["display_name"], Json("Ada L."));
        // A number where a text belongs is refused rather than converted.
        QCOMPARE(refusalOf(fx.core->patch(QStringLiteral("/profiles/me"), Json{{"bio", 42}})),
                 std::make_pair(qint64(400), QStringLiteral("INVALID_FIELD")));
        const Json found =
            await(fx.core->get(QStringLiteral("/profiles"), {{QStringLiteral("username"), QStringLiteral("b")}}));
        QCOMPARE(found["data"].size(), size_t(1));
        QCOMPARE(found["data"][0]["username"], Json("bob"));
        QVERIFY(!found["data"][0].contains("email")); // another account's address stays private
        // "_" is a literal in the search, not a wildcard.
        QCOMPARE(await(fx.core->get(QStringLiteral("/profiles"),
                                    {{QStringLiteral("username"), QStringLiteral("_")}}))["data"]
                     .size(),
                 size_t(0));
        const Json batch = await(fx.core->post(QStringLiteral("/profiles/batch"),
                                               Json{{"user_ids", Json::array({found["data"][0]["id"], "missing"})}}));
        // Two ids were asked for and one is unknown: it is left out of the reply, and the known
        // one is still delivered.
        QCOMPARE(batch["profiles"].size(), size_t(1));

        await(fx.core->put(QStringLiteral("/settings"), Json{{"key", "status.manual"}, {"value", "busy"}}));
        await(fx.core->post(QStringLiteral("/profiles/me/presence"), Json{{"status", "away"}}));
        QCOMPARE(await(fx.core->get(QStringLiteral("/settings")))["data"],
                 Json::parse(R"([{"key":"status.manual","value":"busy"}])"));
        // The stored "busy" is removed before bob looks at the profile below, so what he sees can
        // be compared with the posted presence "away".
        await(fx.core->del(QStringLiteral("/settings/status.manual")));
        QCOMPARE(await(fx.core->get(QStringLiteral("/settings")))["data"], Json::array());
        // Uses bob's token directly because fx.core is signed in as ada, and the point is what
        // another account sees.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/profiles/") + *json::text(patched["id"]), std::nullopt,
                         bob.access)
                     .body["status"],
                 Json("away"));

        QByteArray png;
        QBuffer pngOut(&png);
        pngOut.open(QIODevice::WriteOnly);
        // What the picture shows is of no matter; the encoded bytes in png are what the download
        // is compared with.
        QImage(8, 8, QImage::Format_RGB32).save(&pngOut, "PNG");
        const Json uploaded = await(fx.core->uploadFile(QStringLiteral("/uploads/image"), png, QStringLiteral("a.png"),
                                                        QStringLiteral("image/png"),
                                                        {{QStringLiteral("purpose"), QStringLiteral("avatar")}}));
        // Raw carries its body as JSON, so the picture's bytes are fetched through the http layer.
        // The request has no token: the address alone is enough to load the picture.
        std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
        const http::Result picture = await(http::send(client.get(), QNetworkRequest(QUrl(*json::text(uploaded["url"]))),
                                                      "GET", {}, std::chrono::seconds(5)));
        QCOMPARE(picture.body, png);
        QCOMPARE(picture.header("content-type"), QByteArray("image/png"));
        // Name and type both claim a PNG while the bytes are a script, so the 415 shows that the
        // content itself is examined.
        QCOMPARE(refusalOf(fx.core->uploadFile(QStringLiteral("/uploads/image"), QByteArray("#!/bin/sh"),
                                               QStringLiteral("a.png"), QStringLiteral("image/png"))),
                 std::make_pair(qint64(415), QStringLiteral("UNSUPPORTED_MEDIA_TYPE")));
    }

    // Picture addresses are kept as paths: after a restart on another port the profile's avatar
    // names the running service, and the picture is still there.
    void avatarSurvivesARestartOnAnotherPort()
    {
        // Declared ahead of both fixtures so that the directory outlives them; it is deleted when
        // dir goes out of scope. Both runs get the same options and so share the stored accounts
        // and pictures.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        localsvc::Options options;
        options.dataDir = dir.path();
        QByteArray png;
        QBuffer pngOut(&png);
        pngOut.open(QIODevice::WriteOnly);
        QImage(8, 8, QImage::Format_RGB32).save(&pngOut, "PNG");
        // The account and the old port live outside the inner block because they are needed after
        // the first service has gone.
        Account account;
        quint16 oldPort = 0;
        {
            // The inner block ends this fixture before the second one opens the same data
            // directory.
            ServiceFixture fx(options);
            QVERIFY(fx.started);
            account = fx.signUp(QStringLiteral("pix"));
            fx.useSession(account);
            const Json uploaded = await(fx.core->uploadFile(QStringLiteral("/uploads/image"), png,
                                                            QStringLiteral("a.png"), QStringLiteral("image/png"),
                                                            {{QStringLiteral("purpose"), QStringLiteral("avatar")}}));
            // The address sent here still contains the first run's port, which is what makes the
            // check after the restart meaningful.
            await(fx.core->patch(QStringLiteral("/profiles/me"), Json{{"avatar_url", uploaded["url"]}}));
            oldPort = fx.service->port();
        }
        QTcpServer holder; // the next run cannot take the old port
        // Holding the port turns the change of port from chance into a certainty. It is free to
        // take only because the first fixture has already been destroyed.
        QVERIFY(holder.listen(QHostAddress::LocalHost, oldPort));
        ServiceFixture fx(options);
        QVERIFY(fx.started);
        QVERIFY(fx.service->port() != oldPort);
        // Signs in with the password again, which also shows that the account itself outlived the
        // restart.
        const Raw login = request("POST", fx.base() + QStringLiteral("/auth/login"),
                                  Json{{"email", account.email}, {"password", account.password}});
        QCOMPARE(login.status, 200);
        const QString access = json::text(login.body["access_token"]).value_or(QString());
        const Raw me = request("GET", fx.base() + QStringLiteral("/profiles/me"), std::nullopt, access);
        const QString avatar = json::text(me.body["avatar_url"]).value_or(QString());
        // base() belongs to the second run, so an address with the old port fails here, and the
        // message prints what was received.
        QVERIFY2(avatar.startsWith(fx.base() + QStringLiteral("/uploads/")), qPrintable(avatar));
        std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
        const http::Result picture =
            await(http::send(client.get(), QNetworkRequest(QUrl(avatar)), "GET", {}, std::chrono::seconds(5)));
        QCOMPARE(picture.body, png);
    }
};
VEBRIN_TEST(TestLocalSvcAccounts)

#include "accounts_test.moc"
