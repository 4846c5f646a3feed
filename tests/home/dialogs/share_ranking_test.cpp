// The share sheet's ranking and direct-message order: sent times beat newer replies, the user's
// own conversation never ranks, undated conversations stay out of the recents and sort last,
// channel recents drop out when their channel is gone, and at most eight recents come out.
#include <QtTest>

#include "core/home/share_ranking.h"
#include "test_registry.h"

using namespace home::share;

namespace {
constexpr qint64 kHour = 3600 * 1000;
const qint64 kNow = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();

QString iso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}
Conversation conversation(const char *id, std::optional<qint64> lastMessageAt, std::optional<qint64> updatedAt = {},
                          bool self = false)
{
    Json c{{"id", id}, {"is_self", self}, {"updated_at", updatedAt ? iso(*updatedAt).toStdString() : std::string()}};
    if (lastMessageAt)
        c["last_message"] = Json{{"id", "m"}, {"content", "hi"}, {"created_at", iso(*lastMessageAt).toStdString()}};
    return Conversation::fromJson(c);
}
RecentDestination dmOf(const char *id, qint64 at)
{
    return RecentDestination{RecentDestination::Kind::dm, QString(), QString::fromLatin1(id), at};
}
RecentDestination channel(const char *server, const char *id, qint64 at)
{
    return RecentDestination{RecentDestination::Kind::channel, QString::fromLatin1(server), QString::fromLatin1(id),
                             at};
}
QStringList keys(const QList<RankedShareTarget> &ranked)
{
    QStringList out;
    for (const RankedShareTarget &t : ranked)
        out << (t.isChannel() ? QStringLiteral("c:") + t.channelId : QStringLiteral("d:") + t.conversation->id());
    return out;
}
QStringList ids(const QList<const Conversation *> &list)
{
    QStringList out;
    for (const Conversation *c : list)
        out << c->id();
    return out;
}
} // namespace

class TestShareRanking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ranking()
    {
        const QList<Conversation> conversations{
            conversation("replied", kNow - 1 * 60000), // a reply a minute ago ...
            conversation("quiet", kNow - 5 * kHour),
            conversation("me", kNow, {}, true),                  // the user's own: never ranked
            conversation("undated", std::nullopt, std::nullopt), // no time at all
            Conversation::fromJson(Json{{"id", "bad time"},
                                        {"updated_at", iso(kNow).toStdString()}, // not used: it has a message
                                        {"last_message", {{"id", "m"}, {"created_at", "yesterday"}}}}),
            conversation("by update", std::nullopt, kNow - 3 * kHour),
        };
        const QList<RecentDestination> recents{
            channel("s1", "c1", kNow - 30 * 60000),
            dmOf("replied", kNow - kHour), // ... but the user sent there an hour ago
            dmOf("replied", kNow - 9 * kHour),
            dmOf("gone", kNow - 10), // a conversation no longer listed never ranks by itself
            channel("s2", "c2", kNow - 2 * kHour),
        };
        QCOMPARE(keys(rankShareDestinations(conversations, recents)),
                 (QStringList{"c:c1", "d:replied", "c:c2", "d:by update", "d:quiet"}));
        QCOMPARE(ids(sortShareDms(conversations, recents)),
                 (QStringList{"replied", "by update", "quiet", "undated", "bad time"}));
        QCOMPARE(sentToDm(recents).value(QStringLiteral("replied")), kNow - kHour);
    }

    // The sheet scores its conversations once and reads both orders from that: the same orders as
    // ranking the list itself, with a channel ahead of a conversation of the same time and undated
    // conversations last (among them, the list's order).
    void scoredOnceGivesBothOrders()
    {
        const QList<Conversation> conversations{
            conversation("undated 1", std::nullopt),
            conversation("tie", kNow - kHour),
            conversation("old", kNow - 9 * kHour),
            conversation("undated 2", std::nullopt),
            conversation("new", kNow),
            conversation("tie 2", kNow - kHour),
        };
        const QList<RecentDestination> recents{channel("s1", "late", kNow - 10 * kHour),
                                               channel("s1", "same", kNow - kHour), dmOf("old", kNow - 2 * kHour)};
        const QList<ScoredConversation> scored = scoreConversations(conversations, recents);
        const QStringList ranked{"d:new", "c:same", "d:tie", "d:tie 2", "d:old", "c:late"};
        QCOMPARE(keys(rankShareDestinations(scored, recents)), ranked);
        QCOMPARE(keys(rankShareDestinations(conversations, recents)), ranked);
        const QStringList dms{"new", "tie", "tie 2", "old", "undated 1", "undated 2"};
        QCOMPARE(ids(sortShareDms(scored)), dms);
        QCOMPARE(ids(sortShareDms(conversations, recents)), dms);
    }

    void recentSectionSkipsGoneChannelsAndStopsAtEight()
    {
        QList<RecentDestination> recents;
        for (int i = 0; i < 10; ++i)
            recents << channel("s1", qPrintable(QStringLiteral("c%1").arg(i)), kNow - i * 1000);
        const QList<RankedShareTarget> ranked = rankShareDestinations(QList<Conversation>{}, recents);
        const QList<RankedShareTarget> picked = pickRecentTargets(
            ranked, [](const QString &, const QString &channelId) { return channelId != QLatin1String("c2"); });
        QCOMPARE(keys(picked), (QStringList{"c:c0", "c:c1", "c:c3", "c:c4", "c:c5", "c:c6", "c:c7", "c:c8"}));
        QVERIFY(pickRecentTargets(ranked, {}).isEmpty()); // no channel lists: no channel recents
    }

    void emptyInputs()
    {
        QVERIFY(rankShareDestinations(QList<Conversation>{}, {}).isEmpty());
        QVERIFY(sortShareDms({}, {}).isEmpty());
        QVERIFY(sortShareDms({conversation("me", kNow, {}, true)}, {}).isEmpty());
    }
};

VEBRIN_TEST(TestShareRanking)
#include "share_ranking_test.moc"
