// Time texts, countdowns, retry delays, layout sizes and role colours and icons.
#include <QtTest>

#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/models/server.h"
#include "core/utils/format/countdown_format.h"
#include "core/utils/format/responsive.h"
#include "core/utils/format/retry_delay.h"
#include "core/utils/format/role_look.h"
#include "core/utils/format/time_ago.h"
#include "test_registry.h"

using namespace display;
using namespace std::chrono_literals;

#include "metatypes.h"

namespace {
constexpr qint64 kNow = 1700000000000; // a fixed wall-clock time, ms
}

// Qt Test runs each `_data` slot first to fill a table, then calls the slot of the same name once
// for each row. The expected values are literals on both sides of a limit, so moving a limit or
// changing the rounding makes a named row fail.
class TestDisplayFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so language state left by other tests
    // can't change the English texts expected below.
    void init() { i18n::resetForTesting(); }

    void timeAgo_data()
    {
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<QString>("text");
        // The units are qint64 to match the column type, and because 30 * d is 2,592,000,000 ms,
        // which does not fit in a 32-bit int.
        const qint64 s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
        QTest::newRow("30 s") << 30 * s << "just now";
        // A negative age puts the time five minutes after now; clock skew like this reads as "just
        // now", not as a negative count.
        QTest::newRow("future") << -5 * m << "just now";
        QTest::newRow("1 min") << m << "1m ago";
        // Ages are rounded down: one second short of an hour is still 59m.
        QTest::newRow("59 min 59 s") << 59 * m + 59 * s << "59m ago";
        QTest::newRow("1 h") << h << "1h ago";
        QTest::newRow("23 h 59 min") << 23 * h + 59 * m << "23h ago";
        QTest::newRow("1 day") << d << "1d ago";
        // Days last until a full 30 have passed. A month is a flat 30 days, so 59 days gives 1mo
        // and 60 days gives 2mo.
        QTest::newRow("29 days") << 29 * d + 23 * h << "29d ago";
        QTest::newRow("30 days") << 30 * d << "1mo ago";
        QTest::newRow("59 days") << 59 * d << "1mo ago";
        QTest::newRow("60 days") << 60 * d << "2mo ago";
    }
    void timeAgo()
    {
        QFETCH(qint64, agoMs);
        QFETCH(QString, text);
        // Both times derive from kNow and now is passed in, so the result does not depend on the
        // real clock.
        QCOMPARE(formatTimeAgo(QDateTime::fromMSecsSinceEpoch(kNow - agoMs), QDateTime::fromMSecsSinceEpoch(kNow)), text);
    }

    void shortSpan_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // The literals are wrapped in qint64 because a row value must have exactly the type of its
        // column.
        QTest::newRow("0") << qint64(0) << "now";
        QTest::newRow("59 s") << qint64(59) << "now";
        QTest::newRow("negative") << qint64(-600) << "now";
        QTest::newRow("10 min") << qint64(600) << "10m";
        QTest::newRow("2 h") << qint64(7200) << "2h";
        // Just the largest unit is shown; the 5 seconds beyond three days are dropped.
        QTest::newRow("3 days") << qint64(3 * 86400 + 5) << "3d";
    }
    void shortSpan()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatShortSpan(std::chrono::seconds(seconds)), text);
    }

    void countdown_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // A deadline already passed stays at zero instead of counting below it.
        QTest::newRow("negative") << qint64(-5000) << "0:00";
        QTest::newRow("75 s") << qint64(75000) << "1:15";
        // Part seconds are cut off: 59,999 ms is 59 whole seconds, where rounding would give 1:00.
        QTest::newRow("just under a minute") << qint64(59999) << "0:59";
        QTest::newRow("59:59") << qint64(3599000) << "59:59";
        QTest::newRow("1 h") << qint64(3600000) << "1:00:00";
        // 3725 = 1 * 3600 + 2 * 60 + 5. Once there is an hour part, minutes are padded to two
        // digits.
        QTest::newRow("3725 s") << qint64(3725000) << "1:02:05";
        // Hours keep counting past 24; there is no day part.
        QTest::newRow("26 h") << qint64(26 * 3600000) << "26:00:00";
    }
    void countdown()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatCountdown(std::chrono::milliseconds(ms)), text);
    }

    // The delay starts at 5 s and doubles with each attempt up to 60 s: attempt 3 gives 5 * 8 =
    // 40, and attempt 4 would give 80 and is capped. A negative attempt counts as 0.
    void retries()
    {
        QCOMPARE(retryDelay(-2), 5s);
        QCOMPARE(retryDelay(0), 5s);
        QCOMPARE(retryDelay(1), 10s);
        QCOMPARE(retryDelay(3), 40s);
        QCOMPARE(retryDelay(4), 60s);
        // A thousand doublings would overflow an integer, so the cap has to hold for large counts
        // too.
        QCOMPARE(retryDelay(1000), 60s);
    }

    void layout()
    {
        // Both limits are exclusive: 992 is no longer narrow and 700 is no longer touch.
        QVERIFY(isNarrowScreen(991));
        QVERIFY(!isNarrowScreen(992));
        QVERIFY(isTouchLayout(699));
        QVERIFY(!isTouchLayout(700));
        // A 500 wide screen leaves 500 - 32 = 468, less than the wanted 480; at 1200 the wanted
        // width fits and is kept.
        QCOMPARE(clampDialogWidth(500, 480), 468.0);
        QCOMPARE(clampDialogWidth(1200, 480), 480.0);
        // The media limit drops from 450 to 360 once the width falls below the narrow-screen limit
        // of 992. At 300 it is 300 - 48 = 252; at 20 the same subtraction would give -28, and the
        // result stops at 0.
        QCOMPARE(messageMediaMaxWidth(1000), 450.0);
        QCOMPARE(messageMediaMaxWidth(991), 360.0);
        QCOMPARE(messageMediaMaxWidth(300), 252.0);
        QCOMPARE(messageMediaMaxWidth(20), 0.0);
        QCOMPARE(messageBubbleMaxWidth(1000), 600.0);
        // The same 48 is taken off here: 500 - 48 = 452.
        QCOMPARE(messageBubbleMaxWidth(500), 452.0);
    }

    void roleColours()
    {
        // The highest position wins, and of the two roles at 7 the one listed first is kept.
        QCOMPARE(highestRoleColorHex({{"#111111", 3}, {"#777777", 7}, {"#888888", 7}}),
                 std::optional<QString>("#777777"));
        // Blank colours are skipped whatever their position; the kept colour is not trimmed.
        QCOMPARE(highestRoleColorHex({{" #123456 ", 1}, {"  ", 9}, {"", 8}}), std::optional<QString>(" #123456 "));
        QCOMPARE(highestRoleColorHex({}), std::optional<QString>());
    }

    void roleIcons()
    {
        // Top at 9 has no icon and Blank at 8 has just a space, so both are passed over. Mid and
        // Mid2 tie at 5, and the earlier one wins.
        QVERIFY(highestRoleIcon({{QStringLiteral(" a.png "), "Low", 1},
                                 {std::nullopt, "Top", 9},
                                 {QStringLiteral(" "), "Blank", 8},
                                 {QStringLiteral("b.png"), "Mid", 5},
                                 {QStringLiteral("c.png"), "Mid2", 5}}) == (RoleIcon{"b.png", "Mid"}));
        QVERIFY(!highestRoleIcon({{std::nullopt, "x", 1}}));

        // Records may be malformed: the string entry is skipped, C loses its position 9 because
        // its icon is null, and the entry without name or position ranks below A.
        const Json maps = Json::parse(R"([{"name":"A","icon_url":" a.png ","position":2},
                                          "junk", {"icon_url":"b.png"}, {"name":"C","icon_url":null,"position":9}])");
        // Unlike a role colour, the icon address comes back trimmed.
        QVERIFY(highestRoleIconOfMaps(maps) == (RoleIcon{"a.png", "A"}));
        QVERIFY(!highestRoleIconOfMaps(Json::array()));
        QVERIFY(!highestRoleIconOfMaps(Json::object()));

        Server server;
        // A default-constructed server shows role icons; having no server at all does not.
        QVERIFY(roleIconsShown(&server));
        QVERIFY(!roleIconsShown(nullptr));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output must be included after it, or
// the meta-object functions would be undefined at link time.
VEBRIN_TEST(TestDisplayFormat)
#include "display_format_test.moc"
