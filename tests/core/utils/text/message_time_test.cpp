// The time stamp beside messages: today, yesterday, weekday, date; calendar days across midnight.
#include <QtTest>

#include "await.h"
#include "core/l10n/translations.h"
#include "core/utils/text/message_helpers.h"
#include "test_registry.h"

namespace {

// Checks how a message's time stamp is worded and how calendar days are counted, with the present
// passed in so that the results do not depend on the day of the run. Expected times are built as
// local wall-clock values; for the formatter they are turned into UTC ISO text, so it has to
// convert back to local time before it picks a form. Each _data slot feeds rows to the slot of the
// same name. The language is reset before each test because one of them switches it to German.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

QString iso(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODate);
}

// Wednesday 15 May 2024, one minute past midnight, local time.
QDateTime now()
{
    // At 00:01, 23:59 of the evening before is two minutes away yet one calendar day back, so
    // counting elapsed 24-hour spans would fail the yesterday row.
    return local(2024, 5, 15, 0, 1);
}

} // namespace

class TestMessageTime : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { i18n::resetForTesting(); }

    void format_data()
    {
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<QString>("shown");
        QTest::newRow("today") << iso(local(2024, 5, 15, 0, 0)) << "Today 00:00";
        // The day difference is -1 here; a negative count takes the today form, and the later date
        // is not shown.
        QTest::newRow("future is today") << iso(local(2024, 5, 16, 9, 5)) << "Today 09:05";
        QTest::newRow("yesterday just before midnight") << iso(local(2024, 5, 14, 23, 59)) << "Yesterday 23:59";
        QTest::newRow("two days") << iso(local(2024, 5, 13, 8, 0)) << "Monday 08:00";
        QTest::newRow("six days") << iso(local(2024, 5, 9, 18, 30)) << "Thursday 18:30";
        // Seven days back is again a Wednesday, the weekday of now(), so a bare weekday name would
        // be ambiguous. Six days is the last distance that gets one.
        QTest::newRow("seven days") << iso(local(2024, 5, 8, 10, 0)) << "08.05.2024 10:00";
        QTest::newRow("years back") << iso(local(2021, 1, 2, 3, 4)) << "02.01.2021 03:04";
        // Text that does not parse as a time yields an empty string, not a fallback label.
        QTest::newRow("unreadable") << "yesterday-ish"
                                    << "";
    }

    void format()
    {
        QFETCH(QString, timestamp);
        QFETCH(QString, shown);
        QCOMPARE(messages::formatMessageTime(timestamp, now()), shown);
    }

    void weekdayInTheLanguage()
    {
        testsupport::await(i18n::setLanguage(QStringLiteral("de")));
        QCOMPARE(messages::formatMessageTime(iso(local(2024, 5, 13, 8, 0)), now()), QStringLiteral("Montag 08:00"));
        // The date form has no locale.
        QCOMPARE(messages::formatMessageTime(iso(local(2024, 5, 1, 8, 0)), now()), QStringLiteral("01.05.2024 08:00"));
    }

    void calendarDays_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        QTest::newRow("same day") << local(2024, 3, 31, 0, 30) << local(2024, 3, 31, 23, 30) << 0;
        QTest::newRow("across midnight") << local(2024, 3, 30, 23, 59) << local(2024, 3, 31, 0, 1) << 1;
        // Only 6 days and 13 hours or so pass between these two, but the dates 20 and 27 October
        // are seven apart.
        QTest::newRow("a week") << local(2024, 10, 20, 12, 0) << local(2024, 10, 27, 1, 0) << 7;
        QTest::newRow("future") << local(2024, 1, 2, 0, 0) << local(2024, 1, 1, 0, 0) << -1;
        QTest::newRow("leap day") << local(2024, 2, 28, 12, 0) << local(2024, 3, 1, 12, 0) << 2;
    }

    void calendarDays()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        QCOMPARE(messages::calendarDaysAgo(time, now), days);
        // The same instants given in UTC count the same local dates.
        QCOMPARE(messages::calendarDaysAgo(time.toUTC(), now.toUTC()), days);
    }
};
VEBRIN_TEST(TestMessageTime)

#include "message_time_test.moc"
