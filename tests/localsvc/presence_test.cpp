// Presence as the local service tells it to others: an account that keeps posting its presence
// shows its status (its profile, a friend entry and a direct conversation's participant carry
// when it was last seen), an invisible one shows offline, one that never posted shows offline.
#include "core/models/user.h"
#include "core/utils/format/status_helper.h"
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

class TestLocalSvcPresence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void othersSeeTheStatusWhileItIsPosted_data()
    {
        QTest::addColumn<QString>("posted"); // empty: never posted
        QTest::addColumn<QString>("seen");
        QTest::newRow("online") << QStringLiteral("online") << QStringLiteral("online");
        QTest::newRow("busy") << QStringLiteral("busy") << QStringLiteral("busy");
        QTest::newRow("invisible") << QStringLiteral("invisible") << QStringLiteral("offline");
        QTest::newRow("never posted") << QString() << QStringLiteral("offline");
    }
    void othersSeeTheStatusWhileItIsPosted()
    {
        QFETCH(QString, posted);
        QFETCH(QString, seen);
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString bobId = fx.userId(bob);
        if (!posted.isEmpty())
            QCOMPARE(request("POST", fx.base() + QStringLiteral("/profiles/me/presence"), Json{{"status", posted}},
                             bob.access)
                         .status,
                     200);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const Raw profile = request("GET", fx.base() + QStringLiteral("/profiles/") + bobId, std::nullopt, ada.access);
        QCOMPARE(profile.status, 200);
        const Json &user = profile.body.contains("profile") ? profile.body["profile"] : profile.body;
        QCOMPARE(display::getActualUserStatus(user, now), seen);

        const Raw made = request("POST", fx.base() + QStringLiteral("/dm/conversations"),
                                 Json{{"participant_ids", Json::array({bobId.toStdString()})}}, ada.access);
        QVERIFY(made.status == 200 || made.status == 201);
        const Json &conversation = made.body.contains("conversation") ? made.body["conversation"] : made.body;
        bool found = false;
        for (const Json &p : conversation.value("participants", Json::array()))
            if (json::text(p.value("user_id", Json())) == bobId) {
                found = true;
                QCOMPARE(display::getActualUserStatus(p, now), seen);
            }
        QVERIFY(found);
    }
};

VEBRIN_TEST(TestLocalSvcPresence)
#include "presence_test.moc"
