// The supporter ladder (where a total stands, a server's own ladder and its fall-backs, the pack
// looks) and the session's cache of levels: one request per server at a time, reloaded after
// 300 s or a forget, failures cached like answers, nothing in offgrid mode.
#include <QtTest>

#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/sparks/supporter_levels.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {

// The route and the request counts share this path, so a count of 0 can't come from a spelling
// difference between them.
const QString kLevelsPath = QStringLiteral("/billing/sparks/servers/s1/member-levels");

// Builds an answer with one member, u1. The thresholds run from 20 to 160, unlike those of the
// default ladder, so a test can tell which ladder was read. Without the ladder the "levels" key is
// left out entirely.
QByteArray levelsReply(int level, bool withLadder)
{
    Json reply{{"members", Json::array({Json{{"user_id", "u1"}, {"level", level}}})}};
    if (withLadder) {
        Json ladder = Json::array();
        for (int i = 0; i < 8; ++i)
            ladder.push_back(
                Json{{"level", i + 1}, {"threshold", 20 * (i + 1)}, {"name", ""}, {"icon", ""}, {"color", ""}});
        reply["levels"] = ladder;
    }
    return QByteArray::fromStdString(reply.dump());
}

// Thresholds run from 10 to 80 and all looks are empty, so a test sets only the fields it is
// about.
QList<SparksLevelConfig> eightConfigs()
{
    QList<SparksLevelConfig> out;
    for (int i = 0; i < 8; ++i)
        out.push_back({i + 1, 10 * (i + 1), {}, {}, {}, {}});
    return out;
}

} // namespace

// The fixture fx and the fake server peer come from the PeerSession base. Time is m_nowMs, which a
// test moves by hand instead of waiting.
class TestSupporterLevels : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    qint64 m_nowMs = 1'000'000;

private Q_SLOTS:
    void init()
    {
        m_nowMs = 1'000'000;
        // The session gets a function that reads m_nowMs at each call, so later changes to it take
        // effect at once. The value is reset first because one object serves all the slots.
        QVERIFY(startPeerSession({}, [this] { return m_nowMs; }));
    }
    void cleanup() { stopPeerSession(); }

    // Progress is the share of the way from the level held to the next: 49 of 50 is 0.98, and 75
    // is (75 - 50) / (100 - 50) = 0.5. At the top there is no next level and progress stays at 1.
    void placing_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("level"); // 0 for none
        QTest::addColumn<int>("next");  // 0 for none
        QTest::addColumn<double>("progress");
        QTest::newRow("nothing given") << qint64(0) << 0 << 1 << 0.0;
        QTest::newRow("one short of the first") << qint64(49) << 0 << 1 << 0.98;
        QTest::newRow("the first") << qint64(50) << 1 << 2 << 0.0;
        QTest::newRow("half way to the second") << qint64(75) << 1 << 2 << 0.5;
        QTest::newRow("the top") << qint64(10000) << 8 << 0 << 1.0;
        QTest::newRow("one Spark") << qint64(1) << 0 << 1 << 0.02;
    }
    void placing()
    {
        QFETCH(qint64, total);
        QFETCH(int, level);
        QFETCH(int, next);
        QFETCH(double, progress);
        const QList<SparksLevel> &ladder = sparks::defaultLadder();
        QCOMPARE(sparks::levelFor(total, ladder) ? sparks::levelFor(total, ladder)->level : 0, level);
        QCOMPARE(sparks::nextLevel(total, ladder) ? sparks::nextLevel(total, ladder)->level : 0, next);
        QVERIFY(qAbs(sparks::levelProgress(total, ladder) - progress) < 1e-9);
        // Any total above zero, times 1000, is past the first threshold of 50; zero stays without
        // a level however it is scaled.
        QCOMPARE(sparks::levelFor(total * 1000, ladder).has_value(), total > 0);
    }

    // Fall-backs work field by field: a colour that is not a palette key or a blank name takes the
    // default of the same level, while the rest of the configuration is kept.
    void ownLadder()
    {
        QList<SparksLevelConfig> configs = eightConfigs();
        configs[1].color = QStringLiteral("#ff7043"); // palette keys are upper case
        configs[1].icon = QStringLiteral("rocket");
        configs[2].color = QStringLiteral("#C084FC");
        configs[3].name = QStringLiteral("   ");
        configs[4].name = QStringLiteral("  Patron ");
        const QList<SparksLevel> ladder = sparks::levelsFrom(configs);
        QCOMPARE(ladder.size(), 8);
        QCOMPARE(ladder[1].color, sparks::defaultLadder()[1].color);
        // The stored icon key differs from the name of the glyph that is drawn.
        QCOMPARE(ladder[1].icon, QStringLiteral("rocket_launch"));
        QCOMPARE(ladder[2].color, QColor(0xC0, 0x84, 0xFC));
        QCOMPARE(ladder[3].name(), sparks::defaultLadder()[3].name());
        QCOMPARE(ladder[4].name(), QStringLiteral("Patron"));
        QCOMPARE(ladder[7].threshold, 80);
        // A ladder must have exactly eight levels. With 7 or 9 the whole of it is replaced, which
        // shows in the first threshold: 50 from the default instead of 10.
        for (const int count : {7, 9}) {
            QList<SparksLevelConfig> other = eightConfigs();
            other.resize(count);
            QCOMPARE(sparks::levelsFrom(other)[0].threshold, 50);
        }
        QCOMPARE(sparks::levelsFrom(std::nullopt)[7].icon, QStringLiteral("whatshot"));
        QCOMPARE(sparks::levelIconKeys().size(), 32);
        QCOMPARE(sparks::levelColorKeys().size(), 16);
    }

    // An index of -1 still gives a look, the single layout.
    void packLooks()
    {
        QCOMPARE(sparks::packLook(-1).layout, sparks::PackLayout::single);
        QCOMPARE(sparks::packLook(2).layout, sparks::PackLayout::pile);
        QCOMPARE(sparks::packLook(7).layout, sparks::PackLayout::burst);
        QCOMPARE(sparks::packLook(7).accent, QColor(0xFF, 0x4D, 0x6D));
    }

    // Two callers before the answer share one request; a load is fresh for 299 s and stale at
    // 300 s; a forget makes the next one load.
    void cache()
    {
        peer->route("GET", kLevelsPath, Reply::json(200, levelsReply(3, true)));
        SupporterLevels &levels = fx->session().supporterLevels();
        // Both calls are made before either is awaited; awaiting the first one here would test the
        // cache and not the shared request.
        auto first = levels.ensure(QStringLiteral("s1"));
        auto second = levels.ensure(QStringLiteral("s1"));
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(peer->count("GET", kLevelsPath), 1);
        QCOMPARE(levels.levelOf(QStringLiteral("s1"), QStringLiteral("u1")), std::optional<int>(3));
        // An unknown member and a server that was never loaded both read as no level.
        QVERIFY(!levels.levelOf(QStringLiteral("s1"), QStringLiteral("u2")));
        QVERIFY(!levels.levelOf(QStringLiteral("s2"), QStringLiteral("u1")));
        // The eighth level has 20 x 8 = 160, so this is the server's ladder and not the default
        // one.
        QCOMPARE(levels.levelsOf(QStringLiteral("s1"))->at(7).threshold, 160);
        QCOMPARE(levels.changes().value(), 1);

        m_nowMs += 299'000;
        await(levels.ensure(QStringLiteral("s1")));
        QCOMPARE(peer->count("GET", kLevelsPath), 1);
        // The two steps add up to exactly 300 s since the load, the first moment at which it is
        // stale.
        m_nowMs += 1'000;
        await(levels.ensure(QStringLiteral("s1")));
        QCOMPARE(peer->count("GET", kLevelsPath), 2);
        QCOMPARE(levels.changes().value(), 1); // the same answer changes nothing

        peer->route("GET", kLevelsPath, Reply::json(200, levelsReply(6, true)));
        // Forgetting only marks the entry as stale. The old level stays readable until the new
        // answer replaces it, so a view doesn't lose it in between.
        levels.forget(QStringLiteral("s1"));
        QCOMPARE(levels.levelOf(QStringLiteral("s1"), QStringLiteral("u1")), std::optional<int>(3)); // still readable
        await(levels.ensure(QStringLiteral("s1")));
        QCOMPARE(peer->count("GET", kLevelsPath), 3);
        QCOMPARE(levels.levelOf(QStringLiteral("s1"), QStringLiteral("u1")), std::optional<int>(6));
        QCOMPARE(levels.changes().value(), 2);
        // An empty server id sends nothing; the total over all paths is still the three loads
        // above.
        await(levels.ensure(QString()));
        QCOMPARE(peer->requests().size(), 3);
    }

    // A failed load caches no levels for the same 300 s; so does a malformed answer.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"x"})");
        // The status is 200, but "members" is text where a list is expected, so the failure shows
        // only when the body is read.
        QTest::newRow("malformed") << 200 << QByteArray(R"({"members":"all"})");
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        peer->route("GET", kLevelsPath, Reply::json(status, body));
        SupporterLevels &levels = fx->session().supporterLevels();
        await(levels.ensure(QStringLiteral("s1")));
        QVERIFY(!levels.levelsOf(QStringLiteral("s1")));
        QVERIFY(!levels.levelOf(QStringLiteral("s1"), QStringLiteral("u1")));
        QCOMPARE(levels.changes().value(), 1); // a first load always tells
        // One second before the entry goes stale there is still no second request, so a failing
        // server is not asked again on every call.
        m_nowMs += 299'000;
        await(levels.ensure(QStringLiteral("s1")));
        QCOMPARE(peer->count("GET", kLevelsPath), 1);
    }

    void offgridLoadsNothing()
    {
        // A good answer is in place, so a request sent by mistake would be counted and would give
        // u1 a level.
        peer->route("GET", kLevelsPath, Reply::json(200, levelsReply(3, false)));
        fx->app().mode().enterOffgrid();
        SupporterLevels &levels = fx->session().supporterLevels();
        await(levels.ensure(QStringLiteral("s1")));
        QCOMPARE(peer->count("GET", kLevelsPath), 0);
        QVERIFY(!levels.levelOf(QStringLiteral("s1"), QStringLiteral("u1")));
    }
};

VEBRIN_TEST(TestSupporterLevels)
#include "supporter_levels_test.moc"
