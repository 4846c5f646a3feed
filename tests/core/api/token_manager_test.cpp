// The login session: storage, claims, start-up loading and token refresh, against the scripted
// peer for the refresh exchange and an in-memory secret store.
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include "await.h"
#include "core/api/token_manager.h"
#include "core/base/secret_store.h"
#include "core/boot_support/prefs_repair.h"
#include "core/context/app_context.h"
#include "log_capture.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using testpeer::Reply;
using testsupport::await;
using testsupport::jwtExpiringIn;

class TestTokenManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;
    std::vector<AuthStatus> statuses;
    std::unique_ptr<QObject> listener;

    static constexpr qint64 kFixedNowSecs = 1700000000;

    TokenManager &tm() { return testsupport::app().tokens(); }
    void listen()
    {
        listener = std::make_unique<QObject>();
        tm().authStateStream().listen(listener.get(), [this](const AuthStatus &s) { statuses.push_back(s); });
    }
    void storeCore(const std::optional<QString> &access, const std::optional<QString> &refresh)
    {
        if (access)
            fx->secrets->entries.insert(QStringLiteral("access_token"), *access);
        if (refresh)
            fx->secrets->entries.insert(QStringLiteral("refresh_token"), *refresh);
    }
    QByteArray pair(const QString &access, const QString &refresh)
    {
        return json::dump(Json{{"access_token", access}, {"refresh_token", refresh}});
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        peer = std::make_unique<testpeer::TestPeer>();
        QVERIFY(peer->listen());
        statuses.clear();
        listen();
    }
    void cleanup()
    {
        listener.reset();
        peer.reset();
        fx.reset();
    }

    void namespaces()
    {
        const QString a = TokenManager::namespaceFor(QStringLiteral("https://chat.example.org"));
        QCOMPARE(a.size(), 16);
        QCOMPARE(TokenManager::namespaceFor(QStringLiteral("https://chat.example.org/")), a);
        QVERIFY(TokenManager::namespaceFor(QStringLiteral("https://chat.example.org//")) != a);
        QVERIFY(TokenManager::namespaceFor(QStringLiteral("https://Chat.example.org")) != a);
        QCOMPARE(TokenManager::keyFor(QStringLiteral("access_token"), a), QStringLiteral("access_token@") + a);
        QCOMPARE(TokenManager::keyFor(QStringLiteral("access_token"), std::nullopt), QStringLiteral("access_token"));
    }

    void claims_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("guest");
        QTest::addColumn<bool>("expiring");
        QTest::addColumn<QString>("sub");
        const auto now = kFixedNowSecs; // the rows and the checks read the same clock
        QTest::newRow("two parts") << "a.b" << false << false << QString();
        QTest::newRow("four parts") << "a.b.c.d" << false << false << QString();
        QTest::newRow("guest text") << testsupport::makeJwt({{"sub", "u"}, {"guest", "true"}}) << false << false << "u";
        QTest::newRow("guest") << testsupport::makeJwt({{"sub", "u"}, {"guest", true}}) << true << false << "u";
        QTest::newRow("exp 30s") << testsupport::makeJwt({{"exp", now + 30}}) << false << true << QString();
        QTest::newRow("exp 60s") << testsupport::makeJwt({{"exp", now + 60}}) << false << true << QString();
        QTest::newRow("exp 61s") << testsupport::makeJwt({{"exp", now + 61}}) << false << false << QString();
        QTest::newRow("exp real") << testsupport::makeJwt({{"exp", double(now + 60) + 0.9}}) << false << true << QString();
        QTest::newRow("exp text") << testsupport::makeJwt({{"exp", "0"}}) << false << false << QString();
        QTest::newRow("standard alphabet")
            << QStringLiteral("x.") + QString::fromLatin1(QByteArray(R"({"sub":"??>"})").toBase64()) + QStringLiteral(".s")
            << false << false << "?" "?>";
        QTest::newRow("not an object") << QStringLiteral("x.") + QString::fromLatin1(QByteArray("[1]").toBase64()) +
                                              QStringLiteral(".s")
                                       << false << false << QString();
    }
    void claims()
    {
        QFETCH(QString, token);
        QFETCH(bool, guest);
        QFETCH(bool, expiring);
        QFETCH(QString, sub);
        testsupport::app().setClock([] { return kFixedNowSecs * 1000; }); // the fixture puts the system clock back
        tm().init(peer->baseUrl());
        await(tm().setTokens(token, QStringLiteral("r")));
        QCOMPARE(tm().isGuest(), guest);
        QCOMPARE(tm().isGuestNotifier().value(), guest);
        QCOMPARE(tm().isExpiringSoon(token), expiring);
        QCOMPARE(tm().currentUserId().value_or(QString()), sub);
    }

    void startupOutcomes()
    {
        tm().init(peer->baseUrl());
        // An access token without a refresh token: both keys go, signed out.
        storeCore(jwtExpiringIn(3600), std::nullopt);
        await(tm().loadFromStorage());
        QVERIFY(!tm().isAuthenticated());
        QVERIFY(fx->secrets->entries.isEmpty());
        QTRY_COMPARE(statuses, std::vector<AuthStatus>{AuthStatus::unauthenticated});

        // A valid pair: signed in without any request.
        statuses.clear();
        storeCore(jwtExpiringIn(3600), QStringLiteral("r1"));
        await(tm().loadFromStorage());
        QVERIFY(tm().isAuthenticated());
        QTRY_COMPARE(statuses, std::vector<AuthStatus>{AuthStatus::authenticated});
        QCOMPARE(peer->requests().size(), 0);
    }

    void faultedReadKeepsStoredTokens()
    {
        tm().init(peer->baseUrl());
        storeCore(jwtExpiringIn(3600), QStringLiteral("r1"));
        QVERIFY(fx->prefs->setValue(QStringLiteral("token_migrated_to_secure"), true));
        fx->secrets->failReads = true;
        await(tm().loadFromStorage());
        QVERIFY(!tm().isAuthenticated());
        QCOMPARE(fx->secrets->entries.size(), 2);
        QTRY_COMPARE(statuses, std::vector<AuthStatus>{AuthStatus::unauthenticated});
    }

    void migrationRunsOnce()
    {
        const QString access = jwtExpiringIn(3600);
        QVERIFY(fx->prefs->setValue(QStringLiteral("access_token"), access.toStdString()));
        QVERIFY(fx->prefs->setValue(QStringLiteral("refresh_token"), "r-old"));
        tm().init(peer->baseUrl());
        await(tm().loadFromStorage());
        QVERIFY(tm().isAuthenticated());
        QCOMPARE(fx->secrets->entries.value(QStringLiteral("refresh_token")), QStringLiteral("r-old"));
        QVERIFY(!fx->prefs->contains(QStringLiteral("access_token")));
        QVERIFY(fx->prefs->flag(QStringLiteral("token_migrated_to_secure")));
        // A plaintext token that appears later is not read again.
        QVERIFY(fx->prefs->setValue(QStringLiteral("refresh_token"), "r-planted"));
        await(tm().loadFromStorage());
        QCOMPARE(fx->secrets->entries.value(QStringLiteral("refresh_token")), QStringLiteral("r-old"));
    }

    // The backup of the preferences file, made at start from the file as it was, holds the old
    // tokens too: the move empties it as well (a backup that cannot be read is removed).
    void migrationEmptiesTheBackup_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("backup of the file") << false;
        QTest::newRow("damaged backup") << true;
    }
    void migrationEmptiesTheBackup()
    {
        QFETCH(bool, damaged);
        QVERIFY(fx->prefs->setValue(QStringLiteral("access_token"), "a-old-secret"));
        QVERIFY(fx->prefs->setValue(QStringLiteral("refresh_token"), "r-old-secret"));
        QVERIFY(fx->prefs->setValue(QStringLiteral("theme"), "dark"));
        QVERIFY(fx->prefs->flush());
        QCOMPARE(toString(prefs_repair::repairPreferencesFileAt(fx->prefs->filePath())), toString(PrefsRepair::ok));
        const QString backupPath = fx->prefs->filePath() + QStringLiteral(".bak");
        QFile backup(backupPath);
        if (damaged) {
            QVERIFY(backup.open(QIODevice::Append));
            QVERIFY(backup.write(",") == 1);
            backup.close();
        }
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QVERIFY(backup.readAll().contains("r-old-secret"));
        backup.close();

        tm().init(peer->baseUrl());
        await(tm().loadFromStorage());
        QCOMPARE(fx->secrets->entries.value(QStringLiteral("refresh_token")), QStringLiteral("r-old-secret"));
        QVERIFY(fx->prefs->flag(QStringLiteral("token_migrated_to_secure")));
        if (damaged) {
            QVERIFY(!QFile::exists(backupPath));
        } else {
            QVERIFY(backup.open(QIODevice::ReadOnly));
            QCOMPARE(backup.readAll(), QByteArray(R"({"theme":"dark"})"));
        }
    }

    // The base URL comes from the environment file: logged without credentials, query or control
    // characters.
    void baseUrlIsLoggedSafely()
    {
        testsupport::LogCapture log;
        tm().init(QStringLiteral("http://user:password@127.0.0.1:9/api?key=secret\nforged"));
        await(tm().loadFromStorage());
        QVERIFY2(log.contains(QStringLiteral("[auth] loadFromStorage: start (ns=core base=http://127.0.0.1:9/api)")),
                 qPrintable(log.lines().join('\n')));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1String("password")) && !line.contains(QLatin1String("secret")) &&
                         !line.contains(QLatin1Char('\n')),
                     qPrintable(line));
    }

    // A secret store that refuses the write (its prompt cancelled) leaves the old plaintext tokens
    // where they are: they serve this run and move on the next start that can write them.
    void refusedMigrationKeepsThePlaintextTokens()
    {
        const QString access = jwtExpiringIn(3600);
        QVERIFY(fx->prefs->setValue(QStringLiteral("access_token"), access.toStdString()));
        QVERIFY(fx->prefs->setValue(QStringLiteral("refresh_token"), "r-old"));
        fx->secrets->failWrites = true;
        testsupport::LogCapture log;
        tm().init(peer->baseUrl());
        await(tm().loadFromStorage());
        QVERIFY(log.contains(QStringLiteral("[auth] prefs->secure migration deferred")));
        QCOMPARE(fx->prefs->string(QStringLiteral("access_token")), std::optional<QString>(access));
        QCOMPARE(fx->prefs->string(QStringLiteral("refresh_token")), std::optional<QString>(QStringLiteral("r-old")));
        QVERIFY(!fx->prefs->flag(QStringLiteral("token_migrated_to_secure")));
        QVERIFY(tm().isAuthenticated());

        fx->secrets->failWrites = false;
        // The next start: a fresh context over the same files and secret store.
        AppContext restarted({.preferences = fx->prefs, .secrets = fx->secrets});
        testsupport::setApp(&restarted);
        const auto restore = qScopeGuard([this] { testsupport::setApp(fx->context.get()); });
        restarted.tokens().init(peer->baseUrl());
        await(restarted.tokens().loadFromStorage());
        QVERIFY(restarted.tokens().isAuthenticated());
        QCOMPARE(fx->secrets->entries.value(QStringLiteral("refresh_token")), QStringLiteral("r-old"));
        QVERIFY(!fx->prefs->contains(QStringLiteral("access_token")));
        QVERIFY(!fx->prefs->contains(QStringLiteral("refresh_token")));
        QVERIFY(fx->prefs->flag(QStringLiteral("token_migrated_to_secure")));
    }

    void failedSecretWriteNeverTouchesTheFile()
    {
        testsupport::LogCapture log;
        tm().init(peer->baseUrl());
        fx->secrets->failWrites = true;
        const QString access = jwtExpiringIn(3600);
        await(tm().setTokens(access, QStringLiteral("secret-refresh")));
        QVERIFY(tm().isAuthenticated());
        QFile file(fx->prefs->filePath());
        const QByteArray onDisk = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QVERIFY(!onDisk.contains("secret-refresh"));
        QVERIFY(!fx->prefs->contains(QStringLiteral("refresh_token")));
        QVERIFY(log.contains(QStringLiteral("[auth] secure write failed for \"refresh_token\"")));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("secret-refresh")) && !line.contains(access), qPrintable(line));
        // The tokens still serve this run: a refresh reads them back from memory.
        QCOMPARE(await(tm().getValidAccessToken()), std::optional<QString>(access));
    }

    // A keyring the user declines (or none at all): the sign-in and each later token write would
    // ask again. The store is asked once in the run; after that everything stays in memory and
    // the store says it refused.
    void declinedKeyringIsAskedOncePerRun_data()
    {
        QTest::addColumn<bool>("failReads");
        QTest::newRow("writes refused") << false;
        QTest::newRow("reads and writes refused") << true;
    }
    void declinedKeyringIsAskedOncePerRun()
    {
        QFETCH(bool, failReads);
        fx->secrets->failWrites = true;
        fx->secrets->failDeletes = true;
        fx->secrets->failReads = failReads;
        auto asking = std::make_shared<AskOnceSecretStore>(fx->secrets);
        AppContext run({.preferences = fx->prefs, .secrets = asking});
        testsupport::setApp(&run);
        const auto restore = qScopeGuard([this] { testsupport::setApp(fx->context.get()); });
        int refusals = 0;
        QObject owner;
        const reactive::Subscription sub = asking->listenRefused(&owner, [&](const bool &r) { refusals += r ? 1 : 0; });
        QVERIFY(!asking->isRefused());

        TokenManager &tokens = run.tokens();
        tokens.init(peer->baseUrl());
        const QString access = jwtExpiringIn(3600);
        await(tokens.setTokens(access, QStringLiteral("r1")));
        QVERIFY(asking->isRefused());
        QCOMPARE(refusals, 1);
        const int asked = fx->secrets->writes + fx->secrets->removes + fx->secrets->reads;
        QCOMPARE(asked, 1);
        // A refresh writes both tokens again: nobody is asked.
        await(tokens.setTokens(jwtExpiringIn(3600), QStringLiteral("r2")));
        QCOMPARE(fx->secrets->writes + fx->secrets->removes + fx->secrets->reads, asked);
        QCOMPARE(refusals, 1);
        // The tokens still serve this run from memory.
        QVERIFY(tokens.isAuthenticated());
        QVERIFY(await(tokens.getValidAccessToken()).has_value());
    }

    // A store that answers is not marked refused however often it is used.
    void answeringKeyringIsNotRefused()
    {
        auto asking = std::make_shared<AskOnceSecretStore>(fx->secrets);
        await(asking->write(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(await(asking->read(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
        await(asking->remove(QStringLiteral("k")));
        QCOMPARE(await(asking->read(QStringLiteral("k"))), std::optional<QString>());
        QVERIFY(!asking->isRefused());
        QCOMPARE(fx->secrets->reads, 2);
    }

    // Calls made while the keyring still asks wait for that answer instead of asking again: one
    // refusal fails them all, and after an answer they go on one at a time.
    void callsWaitForTheOneInFlight_data()
    {
        QTest::addColumn<bool>("declined");
        QTest::newRow("declined: one prompt for every call") << true;
        QTest::newRow("answered: the others follow") << false;
    }
    void callsWaitForTheOneInFlight()
    {
        QFETCH(bool, declined);
        testsupport::MemorySecretStore &inner = *fx->secrets;
        inner.entries.insert(QStringLiteral("k"), QStringLiteral("v"));
        inner.holdReads = true;
        auto asking = std::make_shared<AskOnceSecretStore>(fx->secrets);
        using Read = async::SharedTask<std::optional<QString>>;
        const Read first = Read::start(asking->read(QStringLiteral("k")));
        const Read second = Read::start(asking->read(QStringLiteral("k")));
        const auto writing = async::SharedTask<void>::start(asking->write(QStringLiteral("w"), QStringLiteral("x")));
        const auto removing = async::SharedTask<void>::start(asking->remove(QStringLiteral("k")));
        QTest::qWait(20); // room for a second read or a write, which must wait
        QCOMPARE(inner.reads, 1);
        QCOMPARE(inner.writes + inner.removes, 0);

        inner.failReads = declined;
        inner.releaseReads();
        if (declined) {
            QVERIFY_THROWS_EXCEPTION(SecretStoreError, await(first.result()));
            QVERIFY_THROWS_EXCEPTION(SecretStoreError, await(second.result()));
            QVERIFY_THROWS_EXCEPTION(SecretStoreError, await(writing.result()));
            QVERIFY_THROWS_EXCEPTION(SecretStoreError, await(removing.result()));
            QCOMPARE(inner.reads + inner.writes + inner.removes, 1);
            QVERIFY(asking->isRefused());
            return;
        }
        QCOMPARE(await(first.result()), std::optional<QString>(QStringLiteral("v")));
        QCOMPARE(await(second.result()), std::optional<QString>(QStringLiteral("v")));
        await(writing.result());
        await(removing.result());
        QCOMPARE(inner.reads, 2);
        QCOMPARE(inner.writes, 1);
        QCOMPARE(inner.removes, 1);
        QCOMPARE(inner.entries.value(QStringLiteral("w")), QStringLiteral("x"));
        QVERIFY(!inner.entries.contains(QStringLiteral("k"))); // in the order they were made
        QVERIFY(!asking->isRefused());
    }

    void refreshRefused_data()
    {
        QTest::addColumn<bool>("otherInstanceReplaced");
        QTest::newRow("same token: signed out") << false;
        QTest::newRow("replaced by another instance: adopted") << true;
    }
    void refreshRefused()
    {
        QFETCH(bool, otherInstanceReplaced);
        tm().init(peer->baseUrl());
        await(tm().setTokens(jwtExpiringIn(10), QStringLiteral("r1")));
        const QString otherAccess = jwtExpiringIn(10, {{"other", true}});
        peer->routeHandler("POST", "/auth/refresh", [&](const testpeer::Request &) {
            if (otherInstanceReplaced) {
                fx->secrets->entries.insert(QStringLiteral("refresh_token"), QStringLiteral("r-other"));
                fx->secrets->entries.insert(QStringLiteral("access_token"), otherAccess);
            }
            return Reply::json(401, R"({"error":"bad refresh"})");
        });
        QTRY_COMPARE(statuses.size(), size_t(1)); // the sign-in's own event
        statuses.clear();
        testsupport::LogCapture log;
        const auto token = await(tm().getValidAccessToken());
        QCOMPARE(peer->count("POST", "/auth/refresh"), 1);
        if (otherInstanceReplaced) {
            QCOMPARE(tm().refreshToken(), std::optional<QString>(QStringLiteral("r-other")));
            QCOMPARE(token, std::optional<QString>(otherAccess));
            QVERIFY(tm().isAuthenticated());
        } else {
            QVERIFY(!token);
            QVERIFY(!tm().isAuthenticated());
            QVERIFY(log.contains(QStringLiteral("[auth] clearing session (reason=refresh rejected (401))")));
            QTRY_COMPARE(statuses, std::vector<AuthStatus>{AuthStatus::unauthenticated});
        }
    }

    void newerStoredSessionIsAdoptedWithoutRequest()
    {
        tm().init(peer->baseUrl());
        await(tm().setTokens(jwtExpiringIn(10), QStringLiteral("r1")));
        const QString fresh = jwtExpiringIn(3600);
        fx->secrets->entries.insert(QStringLiteral("refresh_token"), QStringLiteral("r2"));
        fx->secrets->entries.insert(QStringLiteral("access_token"), fresh);
        QCOMPARE(await(tm().refreshAccessToken()), std::optional<QString>(fresh));
        QCOMPARE(peer->requests().size(), 0);
    }

    void throttledRefreshBacksOff()
    {
        qint64 now = 5000000;
        testsupport::app().setClock([&now] { return now; });
        tm().init(peer->baseUrl());
        await(tm().setTokens(jwtExpiringIn(10), QStringLiteral("r1")));
        tm().setJitterSeed(7);
        peer->route("POST", "/auth/refresh", Reply::json(429, "{}"));
        await(tm().refreshAccessToken());
        QCOMPARE(tm().throttledAttempts(), qint64(1));
        const qint64 gate = *tm().refreshNotBeforeMs() - now;
        QVERIFY2(gate >= 2000 && gate <= 3000, qPrintable(QString::number(gate)));
        await(tm().refreshAccessToken()); // gated: no request
        QCOMPARE(peer->count("POST", "/auth/refresh"), 1);
        now += gate;
        peer->route("POST", "/auth/refresh", Reply::json(429, "{}").header("Retry-After", "10"));
        await(tm().refreshAccessToken());
        const qint64 second = *tm().refreshNotBeforeMs() - now;
        QVERIFY2(second >= 10000 && second <= 15000, qPrintable(QString::number(second)));
        // A stored pair resets the gate.
        peer->route("POST", "/auth/refresh", Reply::json(200, pair(jwtExpiringIn(3600), QStringLiteral("r2"))));
        now += second;
        await(tm().refreshAccessToken());
        QCOMPARE(tm().throttledAttempts(), qint64(0));
        QVERIFY(!tm().refreshNotBeforeMs());
    }

    void backoffTable_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("hint"); // -1: none
        QTest::addColumn<int>("baseSecs");
        QTest::newRow("1") << 1 << -1 << 2;
        QTest::newRow("2") << 2 << -1 << 4;
        QTest::newRow("5") << 5 << -1 << 32;
        QTest::newRow("6") << 6 << -1 << 60;
        QTest::newRow("9") << 9 << -1 << 60;
        QTest::newRow("hint 1") << 1 << 1 << 2;
        QTest::newRow("hint 300") << 1 << 300 << 60;
        QTest::newRow("hint 10") << 4 << 10 << 10;
    }
    void backoffTable()
    {
        QFETCH(int, attempt);
        QFETCH(int, hint);
        QFETCH(int, baseSecs);
        const auto retry = hint < 0 ? std::nullopt : std::optional<std::chrono::seconds>(hint);
        for (int i = 0; i < 20; ++i) {
            const auto wait = testsupport::app().tokens().refreshBackoff(attempt, retry).count();
            QVERIFY(wait >= baseSecs * 1000 && wait <= baseSecs * 1500);
        }
    }

    void concurrentCallersShareOneExchange()
    {
        tm().init(peer->baseUrl());
        await(tm().setTokens(jwtExpiringIn(10), QStringLiteral("r1")));
        const QString fresh = jwtExpiringIn(3600);
        peer->route("POST", "/auth/refresh", Reply::json(200, pair(fresh, QStringLiteral("r2"))).delay(80));
        auto a = async::SharedTask<std::optional<QString>>::start(tm().getValidAccessToken());
        auto b = async::SharedTask<std::optional<QString>>::start(tm().getValidAccessToken());
        QCOMPARE(await(a.result()), std::optional<QString>(fresh));
        QCOMPARE(await(b.result()), std::optional<QString>(fresh));
        QCOMPARE(peer->count("POST", "/auth/refresh"), 1);
        QCOMPARE(fx->secrets->entries.value(QStringLiteral("refresh_token")), QStringLiteral("r2"));
    }

    void serverSwitchDropsTheExchange()
    {
        tm().init(peer->baseUrl());
        await(tm().setTokens(jwtExpiringIn(10), QStringLiteral("r1")));
        peer->route("POST", "/auth/refresh", Reply::json(200, pair(jwtExpiringIn(3600), QStringLiteral("r2"))).delay(100));
        auto pending = async::SharedTask<std::optional<QString>>::start(tm().refreshAccessToken());
        QVERIFY(peer->waitForRequests("POST", "/auth/refresh", 1));
        const QString other = QStringLiteral("https://other.example");
        const QString ns = TokenManager::namespaceFor(other);
        await(tm().switchServer(other));
        await(pending.result());
        QCOMPARE(tm().storageNamespace(), std::optional<QString>(ns));
        QVERIFY(!tm().isAuthenticated());
        QVERIFY(!fx->secrets->entries.contains(QStringLiteral("refresh_token@") + ns));
        QCOMPARE(fx->secrets->entries.value(QStringLiteral("refresh_token")), QStringLiteral("r1"));
    }

    void otherServersSessions()
    {
        tm().init(QStringLiteral("https://core.example"));
        await(tm().setTokens(jwtExpiringIn(3600), QStringLiteral("core-r")));
        const QString side = peer->baseUrl();
        const QString ns = TokenManager::namespaceFor(side);
        const QString stored = jwtExpiringIn(3600, {{"side", true}});
        fx->secrets->entries.insert(QStringLiteral("access_token@") + ns, stored);
        fx->secrets->entries.insert(QStringLiteral("refresh_token@") + ns, QStringLiteral("side-r1"));
        // A valid stored token: no request.
        QCOMPARE(await(tm().accessTokenFor(side + QStringLiteral("/"))), std::optional<QString>(stored));
        QCOMPARE(peer->requests().size(), 0);
        // Forced: always an exchange, stored under that namespace.
        const QString renewed = jwtExpiringIn(7200, {{"side", 2}});
        peer->route("POST", "/auth/refresh", Reply::json(200, pair(renewed, QStringLiteral("side-r2"))));
        QCOMPARE(await(tm().accessTokenFor(side, true)), std::optional<QString>(renewed));
        QCOMPARE(fx->secrets->entries.value(QStringLiteral("refresh_token@") + ns), QStringLiteral("side-r2"));
        // Refused: that server's stored session is deleted; the current one is untouched.
        peer->route("POST", "/auth/refresh", Reply::json(401, "{}"));
        statuses.clear();
        QCOMPARE(await(tm().accessTokenFor(side, true)), std::nullopt);
        QVERIFY(!fx->secrets->entries.contains(QStringLiteral("refresh_token@") + ns));
        QVERIFY(tm().isAuthenticated());
        // The core URL while the core session is current is another namespace: nothing stored.
        QCOMPARE(await(tm().accessTokenFor(QStringLiteral("https://core.example"))), std::nullopt);
        QCoreApplication::processEvents();
        QVERIFY(statuses.empty());
    }

    void clearTokensForAnotherServerEmitsNothing()
    {
        tm().initForServer(peer->baseUrl());
        await(tm().setTokens(jwtExpiringIn(3600), QStringLiteral("r")));
        QTRY_COMPARE(statuses.size(), size_t(1));
        await(tm().clearTokensFor(QStringLiteral("https://elsewhere.example")));
        QCoreApplication::processEvents();
        QCOMPARE(statuses.size(), size_t(1));
        await(tm().clearTokensFor(peer->baseUrl() + QStringLiteral("/")));
        QVERIFY(!tm().isAuthenticated());
        QTRY_VERIFY(!statuses.empty() && statuses.back() == AuthStatus::unauthenticated);
    }
};
VEBRIN_TEST(TestTokenManager)

#include "token_manager_test.moc"
