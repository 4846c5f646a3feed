// A server wallet's plan on the local service: only the owner starts and stops it (a member gets
// 403; to an outsider or a guest the wallet does not exist, 404), the goal of debt plus a week of
// cost at and past its edge (402), a plan not offered (400); the days cost on the service clock,
// shifted into grace (the debt grows), back to active when the wallet covers it, and past the
// grace to the free tier; and one's own visibility among the supporters.
#include "localsvc_fixture.h"
#include "ranked_server.h"
#include "test_registry.h"

using namespace svctest;

namespace {
constexpr qint64 kPlanDayMs = 24 * 3600 * 1000;
}

class TestLocalSvcSparksPlan : public QObject
{
    Q_OBJECT

    static Raw sparks(ServiceFixture &fx, const QByteArray &verb, const QString &path, const std::optional<Json> &body,
                      const QString &bearer)
    {
        return request(verb, fx.base() + QStringLiteral("/billing/sparks") + path, body, bearer);
    }
    // A token signed now: one from before a shift of days has run out.
    static QString fresh(ServiceFixture &fx, const Account &who)
    {
        return QString::fromStdString(request("POST", fx.base() + QStringLiteral("/auth/login"),
                                              Json{{"email", who.email}, {"password", who.password}})
                                          .body.value("access_token", std::string()));
    }
    static void give(ServiceFixture &fx, RankedServer &c, qint64 amount, const QString &id)
    {
        c.pat.access = fresh(fx, c.pat);
        fx.service->grantSparks(fx.userId(c.pat), amount, {});
        QCOMPARE(sparks(fx, "POST", "/transfer",
                        Json{{"server_id", c.id.toStdString()}, {"amount", amount}, {"request_id", id.toStdString()}},
                        c.pat.access)
                     .status,
                 200);
    }

private Q_SLOTS:
    void whoStarts_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        QTest::newRow("owner") << "owner" << 200;
        QTest::newRow("member") << "member" << 403;
        QTest::newRow("non-member") << "outsider" << 404;
        QTest::newRow("guest") << "guest" << 404;
    }
    void whoStarts()
    {
        QFETCH(QString, who);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        give(fx, c, 70, QStringLiteral("g1"));
        QString bearer = who == u"owner" ? c.ada.access : who == u"member" ? c.mia.access : c.sol.access;
        if (who == u"guest")
            bearer = QString::fromStdString(
                request("POST", fx.base() + QStringLiteral("/auth/guest"), Json{{"terms_accepted", true}})
                    .body.value("access_token", std::string()));
        const QString path = QStringLiteral("/servers/") + c.id + QStringLiteral("/plan");
        QCOMPARE(sparks(fx, "POST", path, Json{{"plan", "hosting_small"}}, bearer).status, status);
        QCOMPARE(sparks(fx, "DELETE", path, std::nullopt, bearer).status, status);
    }

    void goalEdge_data()
    {
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<int>("status");
        QTest::newRow("one short of a week") << qint64(69) << "hosting_small" << 402;
        QTest::newRow("a week") << qint64(70) << "hosting_small" << 200;
        QTest::newRow("a plan not offered") << qint64(500) << "gold" << 400;
    }
    void goalEdge()
    {
        QFETCH(qint64, balance);
        QFETCH(QString, plan);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        give(fx, c, balance, QStringLiteral("g1"));
        const QString path = QStringLiteral("/servers/") + c.id + QStringLiteral("/plan");
        QCOMPARE(sparks(fx, "POST", path, Json{{"plan", plan.toStdString()}}, c.ada.access).status, status);
        const Json wallet = sparks(fx, "GET", QStringLiteral("/servers/") + c.id, std::nullopt, c.mia.access).body;
        QCOMPARE(wallet["plans"]["hosting_small"]["kind"], Json("hosting"));
        QCOMPARE(wallet["min_start_days"], Json(7));
        if (status == 200) {
            QCOMPARE(wallet["plan"]["state"], Json("active"));
            QCOMPARE(wallet["balance"], Json(balance - 10)); // the first day paid
            QCOMPARE(wallet["days_left"], Json((balance - 10) / 10));
            QCOMPARE(sparks(fx, "POST", path, Json{{"plan", "hosting_small"}}, c.ada.access).status, 400); // not free
        }
    }

    // The days cost on the service clock: dry, the plan enters grace with a growing debt; a gift
    // that covers it brings it back; three unpaid days move the server to the free tier.
    void daysIntoGraceAndToFree()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        fx.clock.freeze();
        RankedServer c(fx);
        give(fx, c, 70, QStringLiteral("g1"));
        const QString wallet = QStringLiteral("/servers/") + c.id;
        QCOMPARE(
            sparks(fx, "POST", wallet + QStringLiteral("/plan"), Json{{"plan", "hosting_small"}}, c.ada.access).status,
            200);
        const auto read = [&] { return sparks(fx, "GET", wallet, std::nullopt, fresh(fx, c.mia)).body; };
        *fx.clock.shiftMs = 6 * kPlanDayMs; // six more days paid
        QCOMPARE(read()["balance"], Json(0));
        QCOMPARE(read()["plan"]["state"], Json("active"));
        *fx.clock.shiftMs = 7 * kPlanDayMs; // the eighth day finds the wallet dry
        Json w = read();
        QCOMPARE(w["plan"]["state"], Json("grace"));
        QCOMPARE(w["plan"]["debt"], Json(10));
        QVERIFY(w["plan"].contains("grace_started_at"));
        give(fx, c, 20, QStringLiteral("g2"));
        *fx.clock.shiftMs = 8 * kPlanDayMs;
        w = read();
        QCOMPARE(w["plan"]["state"], Json("active")); // debt and the day paid
        QCOMPARE(w["balance"], Json(0));
        *fx.clock.shiftMs = 9 * kPlanDayMs;
        QCOMPARE(read()["plan"]["state"], Json("grace"));
        *fx.clock.shiftMs = 11 * kPlanDayMs + kPlanDayMs - 1;
        QCOMPARE(read()["plan"]["state"], Json("grace"));
        *fx.clock.shiftMs = 12 * kPlanDayMs;
        w = read();
        QCOMPARE(w["plan"]["state"], Json("lapsed"));
        QCOMPARE(w["plan"]["debt"], Json(30));
        QVERIFY(w.contains("moved_to_free_at"));
        c.ada.access = fresh(fx, c.ada);
        const Json server =
            request("GET", fx.base() + QStringLiteral("/servers/") + c.id, std::nullopt, c.ada.access).body;
        QCOMPARE(server.value("tier", std::string()), std::string("free"));
        // Bringing it back takes the debt and a week.
        give(fx, c, 99, QStringLiteral("g3"));
        QCOMPARE(
            sparks(fx, "POST", wallet + QStringLiteral("/plan"), Json{{"plan", "hosting_small"}}, c.ada.access).status,
            402);
        give(fx, c, 1, QStringLiteral("g4"));
        QCOMPARE(
            sparks(fx, "POST", wallet + QStringLiteral("/plan"), Json{{"plan", "hosting_small"}}, c.ada.access).status,
            200);
        QVERIFY(!read().contains("moved_to_free_at"));
    }

    void visibility()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer c(fx);
        give(fx, c, 5, QStringLiteral("g1"));
        const QString path = QStringLiteral("/servers/") + c.id + QStringLiteral("/contribution/visibility");
        QCOMPARE(sparks(fx, "PUT", path, Json{{"show_publicly", false}}, c.pat.access).status, 200);
        const Json w = sparks(fx, "GET", QStringLiteral("/servers/") + c.id, std::nullopt, c.ada.access).body;
        QCOMPARE(w["contributors"][0]["public"], Json(false));
        QCOMPARE(w["contributors"][0]["user_id"], Json(""));
        QCOMPARE(sparks(fx, "PUT", path, Json{{"show_publicly", "no"}}, c.pat.access).status, 400);
        QCOMPARE(sparks(fx, "PUT", path, Json{{"show_publicly", true}}, c.mia.access).status, 404); // never gave
        QCOMPARE(sparks(fx, "PUT", path, Json{{"show_publicly", true}}, c.sol.access).status, 404); // outsider
    }
};

VEBRIN_TEST(TestLocalSvcSparksPlan)
#include "sparks_plan_routes_test.moc"
