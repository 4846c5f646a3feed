// Presence as shown: last-seen freshness, the own remembered status, activity and music.
#include <QtTest>

#include "await.h"
#include "core/context/session_context.h"
#include "core/models/user.h"
#include "core/services/presence_service.h"
#include "core/utils/format/status_helper.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace display;
using testsupport::await;

namespace {
// Left mutable so that a test can move time forward; the app's clock and now() both read it, so
// they stay in step.
qint64 g_now = 1700000000000; // ms
// The text holds whole seconds in UTC. g_now starts on a whole second, so ages built here are
// exact at the limits; a negative argument gives a time in the future.
QString isoAgo(qint64 seconds)
{
    return QDateTime::fromMSecsSinceEpoch(g_now - seconds * 1000).toUTC().toString(Qt::ISODate);
}
// Without seenAgo the last_seen key is left out altogether, which is how a user never seen is
// modelled.
Json userMap(const char *status, std::optional<qint64> seenAgo, const char *id = "other")
{
    Json map = {{"id", id}, {"status", status}};
    if (seenAgo)
        map["last_seen"] = isoAgo(*seenAgo);
    return map;
}
} // namespace

// Each test gets a new session fixture and a controlled clock. The status functions take the time
// as an argument, while signing in goes through the app, so init() ties both to g_now.
class TestStatusHelper : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::SessionFixture> m_session;

    // Built anew on each call, so a change to g_now shows at once.
    static QDateTime now() { return QDateTime::fromMSecsSinceEpoch(g_now); }

    void signIn(const char *userId)
    {
        testsupport::app().tokens().init(QStringLiteral("https://core.example"));
        // The user id travels in the token's "sub" claim, and the expiry is an hour after the
        // app's own clock, so the token is current in fake time. The call is awaited because the
        // caller reads the session straight afterwards.
        await(testsupport::app().tokens().setTokens(
            testsupport::makeJwt({{"sub", userId}, {"exp", testsupport::app().clock().nowSecs() + 3600}}),
            QStringLiteral("r")));
    }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<testsupport::SessionFixture>();
        // ownStatusWinsFor120Seconds moves g_now on, so it is put back for the next test. The
        // lambda reads the global instead of a copy, which lets later changes reach the app's
        // clock.
        g_now = 1700000000000;
        testsupport::app().setClock([] { return g_now; });
    }
    // Runs after a failed test too, so the next one does not inherit its session.
    void cleanup() { m_session.reset(); }

    void lastSeenFreshness_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("seenAgo");
        QTest::addColumn<qint64>("asOfAgo"); // -1: none
        QTest::addColumn<QString>("shown");
        // A user seen 120 s ago keeps the stored status, while at 180 s the record is too old and
        // reads as offline.
        QTest::newRow("2 min") << "busy" << qint64(120) << qint64(-1) << "busy";
        QTest::newRow("3 min") << "busy" << qint64(180) << qint64(-1) << "offline";
        // Age is measured from asOf when given: 240 - 180 = 60 s, still fresh. Measured from now,
        // the same record would be 240 s old and offline.
        QTest::newRow("relative to an earlier asOf") << "busy" << qint64(240) << qint64(180) << "busy";
        QTest::newRow("asOf later than now is ignored") << "busy" << qint64(180) << qint64(-60) << "offline";
        // A last-seen time ahead of now gives a negative age, which counts as fresh.
        QTest::newRow("seen in the future") << "away" << qint64(-30) << qint64(-1) << "away";
    }
    void lastSeenFreshness()
    {
        QFETCH(QString, status);
        QFETCH(qint64, seenAgo);
        QFETCH(qint64, asOfAgo);
        QFETCH(QString, shown);
        // -1 stands for no asOf, as the column holds plain numbers; other negative values still
        // mean a time after now, such as the -60 row.
        const auto asOf = asOfAgo == -1
                              ? std::nullopt
                              : std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(g_now - asOfAgo * 1000));
        QCOMPARE(getActualUserStatus(userMap(status.toUtf8().constData(), seenAgo), now(), asOf), shown);
        // The same record goes through User::fromJson and the User overload, so the raw and the
        // parsed path must agree.
        const User user = User::fromJson(userMap(status.toUtf8().constData(), seenAgo));
        QCOMPARE(getActualUserStatus(user, now(), asOf), shown);
    }

    void unreadableRecordsAreOffline()
    {
        // Each record lacks something needed to prove presence: a null value, an array, no
        // last_seen, no status, or a time that can't be parsed. None of them may throw or show the
        // user as online.
        QCOMPARE(getActualUserStatus(Json(), now()), QStringLiteral("offline"));
        QCOMPARE(getActualUserStatus(Json::array(), now()), QStringLiteral("offline"));
        QCOMPARE(getActualUserStatus(userMap("online", std::nullopt), now()), QStringLiteral("offline"));
        Json noStatus = {{"id", "x"}, {"last_seen", isoAgo(5)}};
        QCOMPARE(getActualUserStatus(noStatus, now()), QStringLiteral("offline"));
        Json badTime = {{"id", "x"}, {"status", "online"}, {"last_seen", "yesterday"}};
        QCOMPARE(getActualUserStatus(badTime, now()), QStringLiteral("offline"));
    }

    // The own choice counts for 120 s; it is its session's, so the next account starts without it.
    void ownStatusWinsFor120Seconds()
    {
        signIn("me");
        // This reference belongs to the session of "me"; after the next sign-in the status is
        // fetched again through session().
        OwnStatus &own = testsupport::app().session().presence().ownStatus();
        QCOMPARE(own.statusAt(now()), QStringLiteral("offline"));

        own.remember(QStringLiteral("away"), g_now);
        QCOMPARE(own.revision().value(), 1);
        QCOMPARE(own.statusAt(now()), QStringLiteral("away"));
        // The limit is inclusive: at exactly 120,000 ms the choice still counts, and one
        // millisecond later it has lapsed.
        g_now += 120 * 1000;
        QCOMPARE(own.statusAt(now()), QStringLiteral("away"));
        g_now += 1;
        QCOMPARE(own.statusAt(now()), QStringLiteral("offline"));

        // The revision grows only when the status changes.
        own.remember(QStringLiteral("away"), g_now);
        QCOMPARE(own.revision().value(), 1);
        // Remembering the same status again renews its time: it had lapsed, and now shows again
        // although the revision stayed at 1.
        QCOMPARE(own.statusAt(now()), QStringLiteral("away"));
        own.remember(QStringLiteral("busy"), g_now);
        QCOMPARE(own.revision().value(), 2);

        // Another account's session knows nothing of it; without an account nothing is remembered.
        signIn("other");
        QCOMPARE(testsupport::app().session().presence().ownStatus().statusAt(now()), QStringLiteral("offline"));
        // This object stands alone, with no account behind it, so remember() changes neither the
        // status nor the revision.
        OwnStatus signedOut;
        signedOut.remember(QStringLiteral("online"), g_now);
        QCOMPARE(signedOut.statusAt(now()), QStringLiteral("offline"));
        QCOMPARE(signedOut.revision().value(), 0);
    }

    void activity()
    {
        Json map = userMap("online", 10);
        map["activity_name"] = "Chess";
        map["activity_icon"] = " ";
        // A blank icon becomes no icon, and a missing update time does not hide the activity.
        QVERIFY(getActiveActivity(map, now()) == (ActivitySummary{std::nullopt, "Chess"}));
        map["activity_icon"] = "chess.png";
        // An activity lasts 12 hours inclusive: 43,200 s is shown and 43,201 s is not.
        map["activity_updated_at"] = isoAgo(12 * 3600);
        QVERIFY(getActiveActivity(map, now()) == (ActivitySummary{QStringLiteral("chess.png"), "Chess"}));
        map["activity_updated_at"] = isoAgo(12 * 3600 + 1);
        QVERIFY(!getActiveActivity(map, now()));
        // A time that can't be read is treated like a missing one, so the activity stays; music
        // does the opposite.
        map["activity_updated_at"] = "not a time";
        QVERIFY(getActiveActivity(map, now()));
        map["activity_name"] = "  ";
        QVERIFY(!getActiveActivity(map, now()));

        // The stored status says online, but it was last seen 600 s ago, so the user counts as
        // offline and the activity is hidden.
        Json offline = userMap("online", 600);
        offline["activity_name"] = "Chess";
        QVERIFY(!getActiveActivity(offline, now()));

        Json record = userMap("busy", 10);
        record["activity_name"] = " Go ";
        // The name is returned with its spaces; trimming matters just for deciding whether it is
        // blank.
        QVERIFY(getActiveActivity(User::fromJson(record), now()) == (ActivitySummary{std::nullopt, " Go "}));
    }

    void music()
    {
        Json map = userMap("online", 10);
        map["music_name"] = "Song";
        map["music_icon"] = "cover.png";
        // Music needs a readable update time, because without one there is no telling whether the
        // song is still playing.
        QVERIFY(!getActiveMusic(map, now())); // no update time
        // The limit is 90 s inclusive; at 91 s the song is gone.
        map["music_updated_at"] = isoAgo(90);
        QVERIFY(getActiveMusic(map, now()) == (ActivitySummary{QStringLiteral("cover.png"), "Song"}));
        map["music_updated_at"] = isoAgo(91);
        QVERIFY(!getActiveMusic(map, now()));
        map["music_updated_at"] = "soon";
        QVERIFY(!getActiveMusic(map, now()));
        // The time is made fresh again so that the offline status alone hides the song.
        map["music_updated_at"] = isoAgo(1);
        map["status"] = "offline";
        QVERIFY(!getActiveMusic(map, now()));
    }
};

VEBRIN_TEST(TestStatusHelper)
#include "status_helper_test.moc"
