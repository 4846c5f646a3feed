// Searching opened direct messages, and the conversation list's badge and time texts.
#include <QtTest>

#include "core/dm/dm_search.h"
#include "core/l10n/translations.h"
#include "scoped_time_zone.h"
#include "test_registry.h"

using namespace dm;

namespace {

// The flag puts the message into one state that the search must skip. Deleted and locked are read
// from the JSON, failed and pending are set on the parsed message; without a flag the message is
// an ordinary one.
DmMessage message(const QString &id, const QString &content, const QString &createdAt, const QString &flag = {})
{
    Json m{{"id", id}, {"conversation_id", "c1"}, {"sender_id", "u2"}, {"content", content}, {"created_at", createdAt}};
    if (flag == u"deleted")
        m["deleted_at"] = createdAt;
    else if (flag == u"locked")
        m["_enc_state"] = "noKey";
    return DmMessage::fromJson(m).copyWith({.isFailed = flag == u"failed", .isPending = flag == u"pending"});
}

QStringList idsOf(const QList<DmMessage> &list)
{
    QStringList out;
    for (const DmMessage &m : list)
        out.append(m.id());
    return out;
}

} // namespace

class TestDmSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        // m3 and m4 share the time 12:00 and keep the list's order, and m1 from 10:00 comes last.
        // m1 is in the list twice but is found once.
        QTest::newRow("mixed case, newest first, one time in the list's order")
            << "HeLLo" << QStringList{"m3", "m4", "m1"};
        QTest::newRow("spaces only") << "   " << QStringList{};
        QTest::newRow("substring inside a word") << "ell" << QStringList{"m3", "m4", "m1"};
        // Four messages hold this very word, one for each state, so a hit would mean that one of
        // the states is no longer left out.
        QTest::newRow("unopened, deleted, pending and failed never match") << "secret" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        // The list is not sorted newest first and repeats m1, so both the sorting and the dropping
        // of duplicates have to come from the search.
        const QList<DmMessage> list{message("m1", "hello world", "2026-03-01T10:00:00Z"),
                                    message("m2", "goodbye", "2026-03-01T11:00:00Z"),
                                    message("m3", "say hello", "2026-03-01T12:00:00Z"),
                                    message("m4", "hello again", "2026-03-01T12:00:00Z"),
                                    message("m1", "hello world", "2026-03-01T10:00:00Z"),
                                    message("d", "secret", "2026-03-01T13:00:00Z", "deleted"),
                                    message("p", "secret", "2026-03-01T13:00:00Z", "pending"),
                                    message("f", "secret", "2026-03-01T13:00:00Z", "failed"),
                                    message("l", "secret", "2026-03-01T13:00:00Z", "locked")};
        QCOMPARE(idsOf(searchDmMessages(list, query, QStringLiteral("me"))), found);
    }

    void badges_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("requests");
        QTest::addColumn<QString>("unread");
        // The two badges have different limits: requests stop at 9 and unread messages at 99. Each
        // limit is tested on its last plain number and on the one after it, so 10 gives "9+" and
        // "10".
        QTest::newRow("9") << 9 << "9"
                           << "9";
        QTest::newRow("10") << 10 << "9+"
                            << "10";
        QTest::newRow("99") << 99 << "9+"
                            << "99";
        QTest::newRow("100") << 100 << "9+"
                             << "99+";
    }
    void badges()
    {
        QFETCH(int, count);
        QFETCH(QString, requests);
        QFETCH(QString, unread);
        QCOMPARE(requestBadgeText(count), requests);
        QCOMPARE(unreadBadgeText(count), unread);
    }

    // Under 7 whole days the short span; from 7 days the day and month of the date where the user
    // is. 20:30 UTC on 4 March is already the 5th nine hours ahead and still the 4th five hours
    // behind: each zone gives its own date, the device's zone that of its TZ.
    void timeTexts_data()
    {
        // POSIX counts hours west of UTC as positive, so JST-9 lies nine hours ahead. The offset
        // column has the opposite sign.
        QTest::addColumn<QString>("tz");      // the device's zone, POSIX form
        QTest::addColumn<int>("offsetHours"); // the same zone for the overload
        QTest::addColumn<QString>("expected");
        QTest::newRow("nine hours ahead") << "JST-9" << 9 << "5/3";
        QTest::newRow("five hours behind") << "EST5" << -5 << "4/3";
    }
    void timeTexts()
    {
        QFETCH(QString, tz);
        QFETCH(int, offsetHours);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 12), QTime(12, 0), Qt::UTC);
        // Seven days and 15.5 hours before now, so the date form applies. Nine hours ahead it is
        // 05:30 on the 5th, five hours behind it is 15:30 on the 4th.
        const QDateTime then(QDate(2026, 3, 4), QTime(20, 30), Qt::UTC);
        QCOMPARE(conversationTimeText(then, now, QTimeZone(offsetHours * 3600)), expected);
        // Needs a name: an unnamed temporary would be destroyed at the end of this line, before
        // the overload without a zone is called.
        const testsupport::ScopedTimeZone zone(tz.toLatin1().constData());
        QCOMPARE(conversationTimeText(then, now), expected);
        // 6 * 24 + 23 is 167 hours, one short of seven days, and it counts as 6: days are cut off,
        // not rounded. The expected text goes through the translations too, so it holds in
        // whatever language is active.
        QCOMPARE(conversationTimeText(now.addSecs(-(6 * 24 + 23) * 3600), now),
                 i18n::trArgs(QStringLiteral("time_short_days"), {{QStringLiteral("n"), QStringLiteral("6")}}));
        // An invalid time gives an empty text and not a date.
        QCOMPARE(conversationTimeText(QDateTime(), now), QString());
    }
};

VEBRIN_TEST(TestDmSearch)
#include "dm_search_test.moc"
