// The directory's rules in tables: the grid's columns and rows, the equal-height row and the
// pinned footer, the presence line (online for 120 s, the last-seen steps), the game banner's
// shares and panels, the invitation line, the facet drop-down's matches and footers, and the
// picker's footer.
#include <QtTest>

#include "core/base/json.h"
#include "core/models/friend.h"
#include "core/people/directory_rules.h"
#include "core/services/people_service.h"
#include "test_registry.h"

using namespace people;

namespace {

// A fixed moment in UTC, so the presence rows measure ages against it and not against the clock of
// the machine running the tests.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-31T12:00:00.000Z"), Qt::ISODateWithMs);

// Builds the person through the same JSON reading the program offers, not by setting fields. An
// absent agoSecs leaves last_seen out altogether, and a null message leaves out status_message,
// while a message of spaces is still written. Negative ages give a moment after kNow.
Person personSeen(const QString &status, std::optional<qint64> agoSecs, const QString &message = {})
{
    Json j{{"id", "u1"}, {"username", "ada"}, {"status", status.toStdString()}};
    if (agoSecs)
        j["last_seen"] = kNow.addSecs(-*agoSecs).toString(Qt::ISODateWithMs).toStdString();
    if (!message.isNull())
        j["status_message"] = message.toStdString();
    return Person::fromJson(j);
}

// An empty display name is left out of the profile, so such a request can be named only by its
// username. The profile id gets a "p" prefix to keep it distinct from the request's own id.
Friend request(const QString &id, const QString &display, const QString &username)
{
    Json profile{{"id", ("p" + id).toStdString()}, {"username", username.toStdString()}};
    if (!display.isEmpty())
        profile["display_name"] = display.toStdString();
    return Friend::fromJson(Json{{"id", id.toStdString()}, {"user_id", "x"}, {"friend_id", "me"},
                                 {"status", "pending"}, {"friend", profile}});
}

// Each label also serves, in lower case, as the option's value, so "Game1" is stored with "game1".
// The facet and the count of 1 are the same for every option, which leaves the label as the
// visible difference.
QList<FacetOption> options(const QStringList &labels)
{
    QList<FacetOption> out;
    for (const QString &l : labels)
        out.append(FacetOption{Facet::game, l.toLower(), l, 1});
    return out;
}

} // namespace

// Checks the directory's layout, wording and filter rules as functions of plain numbers, strings
// and lists, without drawing anything. The table slots take their rows from the matching _data
// slots, and the smaller cases stand alone. Where a slot has the same name as the function it
// tests, the call is written with people:: because the member name would otherwise hide the
// function and the slot would be found instead. Rows sit on both sides of a limit, so moving a
// limit by one breaks a row.
class TestDirectoryRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grid_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("columns");
        // The narrow limit also switches the side padding: 639 uses 12 on each side, 640 already
        // uses 28.
        QTest::newRow("639 is narrow, one column") << 639 << true << 12 << 1;
        QTest::newRow("640 is wide") << 640 << false << 28 << 1;
        // The column count is a ratio rounded down: 2.05 cards fit here, so two columns are made.
        QTest::newRow("800: two columns (2.05)") << 800 << false << 28 << 2;
        // The ratio would round down to 0 at this width, and the result is held at one column so
        // the grid can still show people.
        QTest::newRow("too small for a card: still one") << 100 << true << 12 << 1;
        // With 28 taken off both sides, 1152 leaves 1096, just enough for a third column, while
        // 1151 leaves 1095 and stays at two.
        QTest::newRow("three columns from 1152") << 1152 << false << 28 << 3;
        QTest::newRow("1151: two") << 1151 << false << 28 << 2;
    }
    void grid()
    {
        QFETCH(int, width);
        QFETCH(bool, narrow);
        QCOMPARE(isNarrow(width), narrow);
        QFETCH(int, padding);
        QCOMPARE(sidePadding(width), padding);
        QFETCH(int, columns);
        QCOMPARE(columnsFor(width), columns);
    }

    void sevenPeopleInThreeColumns()
    {
        const QList<GridRow> rows = gridRows(7, 3);
        // Seven people in threes give rows starting at 0, 3 and 6, and the last row holds the one
        // person left over. The size is compared first because QCOMPARE leaves the slot on a
        // mismatch, before at(2) could read past the end.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(2).first, 6);
        QCOMPARE(rows.at(2).people, 1);
        QVERIFY(gridRows(0, 3).isEmpty());
    }

    void equalHeightRow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("heights");
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<int>>("xs");
        QTest::addColumn<int>("height");
        // Three columns have two gaps of 20: (1000 - 40) / 3 = 320, and each x is the previous one
        // plus 340. The tallest height, 400, is above the least of 336 and becomes the height of
        // the whole row.
        QTest::newRow("tallest wins") << 1000 << QList<int>{200, 400, 300} << 320 << QList<int>{0, 340, 680} << 400;
        QTest::newRow("all short: the least height") << 1000 << QList<int>{200, 100, 300} << 320
                                                     << QList<int>{0, 340, 680} << 336;
        // The gaps alone take 40 of the 30 available, so the width stops at 0 instead of turning
        // negative, and the columns still step by the gap.
        QTest::newRow("narrower than its gaps: width 0") << 30 << QList<int>{10, 10, 10} << 0 << QList<int>{0, 20, 40}
                                                         << 336;
    }
    void equalHeightRow()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, heights);
        const EqualRowGeometry g = people::equalHeightRow(width, 20, 336, heights);
        QFETCH(int, column);
        QCOMPARE(g.columnWidth, column);
        QFETCH(QList<int>, xs);
        QCOMPARE(g.x, xs);
        QFETCH(int, height);
        QCOMPARE(g.height, height);
    }

    void pinnedFooter_data()
    {
        QTest::addColumn<int>("offered"); // -1: unbounded
        QTest::addColumn<int>("body");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("footerTop");
        QTest::addColumn<bool>("clipped");
        QTest::newRow("room to spare") << 500 << 300 << 500 << 440 << false;
        // The footer of 60 sits at 500 - 60 = 440, so a body of 470 runs past it and is clipped. A
        // body of exactly 440 is not clipped.
        QTest::newRow("body under the footer") << 500 << 470 << 500 << 440 << true;
        QTest::newRow("body just fits") << 500 << 440 << 500 << 440 << false;
        // With no height offered there is nothing to pin to: the footer follows the body at 300
        // and the total is 300 + 60 = 360.
        QTest::newRow("unbounded: body plus footer") << -1 << 300 << 360 << 300 << false;
    }
    void pinnedFooter()
    {
        QFETCH(int, offered);
        QFETCH(int, body);
        const PinnedFooterGeometry g =
            people::pinnedFooter(offered < 0 ? std::nullopt : std::optional<int>(offered), body, 60);
        // The footer's height is fixed at 60 in the call above, so each row's numbers depend only
        // on the offered height and the body.
        QFETCH(int, height);
        QCOMPARE(g.height, height);
        QFETCH(int, footerTop);
        QCOMPARE(g.footerTop, footerTop);
        QFETCH(bool, clipped);
        QCOMPARE(g.bodyClipped, clipped);
    }

    void presence_data()
    {
        QTest::addColumn<QString>("status");
        // The column holds qint64, and QtTest checks that streamed values have the column's exact
        // type, hence the casts in the rows.
        QTest::addColumn<qint64>("ago"); // -1: never seen
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("online at 120 s") << "online" << qint64(120) << QString() << "Online now";
        // The stored status still says online here. One second past the limit the age of last_seen
        // overrides it and the last-seen wording takes over.
        QTest::newRow("offline at 121 s") << "online" << qint64(121) << QString() << "Last seen recently";
        // The note is trimmed before it is joined to the status, and the blank note in the next
        // row adds neither text nor separator.
        QTest::newRow("away with a note") << "away" << qint64(5) << "  lunch " << "Away · lunch";
        QTest::newRow("busy, blank note") << "busy" << qint64(5) << "   " << "Do not disturb";
        QTest::newRow("59 min") << "offline" << qint64(59 * 60) << QString() << "Last seen recently";
        // Hours and days are cut, not rounded: 23 h 59 min reads 23h, and 29 d 23 h further down
        // still reads 29 days.
        QTest::newRow("23 h 59 min") << "offline" << qint64(23 * 3600 + 59 * 60) << QString() << "Last seen 23h ago";
        QTest::newRow("24 h") << "offline" << qint64(24 * 3600) << QString() << "Last seen yesterday";
        QTest::newRow("47 h 59 min") << "offline" << qint64(47 * 3600 + 59 * 60) << QString() << "Last seen yesterday";
        QTest::newRow("48 h") << "offline" << qint64(48 * 3600) << QString() << "Last seen 2 days ago";
        QTest::newRow("29 d 23 h") << "offline" << qint64(29 * 86400 + 23 * 3600) << QString()
                                   << "Last seen 29 days ago";
        QTest::newRow("30 d") << "offline" << qint64(30 * 86400) << QString() << "Last seen a while ago";
        // A last_seen two hours ahead of kNow, as clocks that disagree can produce, reads as
        // recent and shows no negative age.
        QTest::newRow("in the future") << "offline" << qint64(-7200) << QString() << "Last seen recently";
        QTest::newRow("never seen") << "online" << qint64(-1) << QString() << "Last seen a while ago";
    }
    void presence()
    {
        QFETCH(qint64, ago);
        QFETCH(QString, status);
        QFETCH(QString, message);
        // Only -1 is turned into "never seen". Testing for any negative age would swallow the row
        // that lies in the future.
        const Person p = personSeen(status, ago == -1 ? std::nullopt : std::optional<qint64>(ago), message);
        QFETCH(QString, text);
        QCOMPARE(presenceText(p, kNow), text);
    }

    void bannerShares_data()
    {
        QTest::addColumn<QList<qint64>>("weights");
        QTest::addColumn<QList<double>>("shares");
        // Plain proportions would give 100/102, about 0.98, and leave the other two as slivers.
        // The small shares are raised and all three still add up to 1, leaving the first seven
        // times as wide as each of the others.
        QTest::newRow("100/1/1 to .78/.11/.11") << QList<qint64>{100, 1, 1} << QList<double>{0.7778, 0.1111, 0.1111};
        QTest::newRow("all zero: equal") << QList<qint64>{0, 0} << QList<double>{0.5, 0.5};
        // Only 50, 30 and 20 are kept, and the shares are taken from their own total of 100.
        // Counting the dropped 1 and 2 would give 50/103, about 0.485, outside the tolerance
        // below.
        QTest::newRow("five: the three heaviest, heaviest first")
            << QList<qint64>{1, 50, 30, 2, 20} << QList<double>{0.5, 0.3, 0.2};
    }
    void bannerShares()
    {
        QFETCH(QList<qint64>, weights);
        QFETCH(QList<double>, shares);
        QList<Answer> games;
        for (qsizetype i = 0; i < weights.size(); ++i)
            games.append(Answer(QString::number(i), QStringLiteral("g%1").arg(i), weights.at(i)));
        const QList<BannerSegment> segments = bannerSegments(games);
        // Comparing the sizes first keeps the loop from indexing past a shorter result.
        QCOMPARE(segments.size(), shares.size());
        double sum = 0;
        for (qsizetype i = 0; i < shares.size(); ++i) {
            QVERIFY2(qAbs(segments.at(i).share - shares.at(i)) < 0.001, qPrintable(QString::number(segments.at(i).share)));
            sum += segments.at(i).share;
        }
        QVERIFY(qAbs(sum - 1) < 1e-9);
        // indexOf finds the first of equal weights, so with all weights zero the first panel has
        // to belong to g0: ties keep the order given.
        QCOMPARE(segments.at(0).label, QStringLiteral("g%1").arg(weights.indexOf(*std::max_element(weights.begin(), weights.end()))));
    }

    void noGamesOnePanel()
    {
        const QList<BannerSegment> segments = bannerSegments({});
        // An empty list still yields one unlabelled panel of full width, so the drawing code has
        // something to fill the banner with.
        QCOMPARE(segments.size(), 1);
        QVERIFY(segments.at(0).label.isEmpty());
        QCOMPARE(segments.at(0).share, 1.0);
    }

    void bannerPanelsLeanAndOverhang()
    {
        const QList<BannerSegment> two{{QStringLiteral("a"), 0.5}, {QStringLiteral("b"), 0.5}};
        const QList<BannerPanel> panels = bannerPanels(two, 400, 112);
        const double s = bannerSlant(112);
        QVERIFY(qAbs(s - 13.96) < 0.01);
        // The outer slanted edges fall outside the banner.
        QVERIFY(qAbs(panels.at(0).left - (-(s + 2) - s)) < 1e-9);
        QVERIFY(qAbs(panels.at(1).left + panels.at(1).width - (400 + s + 2 + s)) < 1e-9);
        // The seam lies at the first share of the width: 0.5 of 400 is 200.
        QCOMPARE(panels.at(1).seamX, 200.0);
        // The label box starts where the seam crosses the label's line, clamped to the banner.
        QVERIFY(qAbs(panels.at(1).labelLeft - (200 + s * 82 / 112)) < 1e-9);
        QCOMPARE(panels.at(1).labelRight, 400.0);
    }

    void invitationLine_data()
    {
        QTest::addColumn<QList<Friend>>("requests");
        QTest::addColumn<QString>("line");
        QTest::newRow("one") << QList<Friend>{request("1", "Ada", "ada")} << "Ada sent you a friend request";
        // The request with neither name is passed over, and the remaining two are joined with
        // "and"; no "more" is added for it.
        QTest::newRow("three, one nameless: two names")
            << QList<Friend>{request("1", "Ada", "ada"), request("2", "", ""), request("3", "", "bob")}
            << "Ada and bob sent you friend requests";
        // Two people are named and the rest counted: 4 - 2 = 2 more.
        QTest::newRow("four names") << QList<Friend>{request("1", "A", "a"), request("2", "B", "b"),
                                                     request("3", "C", "c"), request("4", "D", "d")}
                                    << "A, B and 2 more sent you friend requests";
        QTest::newRow("no names: the number of requests")
            << QList<Friend>{request("1", "", ""), request("2", "", "")} << ",  and 2 more sent you friend requests";
    }
    void invitationLine()
    {
        QFETCH(QList<Friend>, requests);
        QFETCH(QString, line);
        QCOMPARE(people::invitationLine(requests), line);
    }

    void dropdownMatches_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("matches");
        QTest::addColumn<QString>("footer");
        // Spaces around the query and letter case are ignored, and the text may match inside a
        // label: "AME1" finds Game1 but not Game2 or Game3.
        QTest::newRow("capitals in the middle") << 3 << "  AME1 " << 1 << "1 options, drawn from listed people";
        QTest::newRow("57 matches, 40 shown") << 57 << "" << 57 << "Showing 40 of 57. Keep typing to narrow.";
        QTest::newRow("12 matches") << 12 << "game" << 12 << "12 options, drawn from listed people";
        // The matching ignores case, but the footer repeats the query with its capital, less the
        // spaces at its ends.
        QTest::newRow("none: the query as typed, trimmed") << 5 << " Zed " << 0
                                                           << "Nobody listed matches “Zed”. Only things people actually carry are listed here.";
    }
    void dropdownMatches()
    {
        QFETCH(int, count);
        QFETCH(QString, query);
        QStringList labels;
        for (int i = 1; i <= count; ++i)
            labels << QStringLiteral("Game%1").arg(i);
        const QList<FacetOption> found = matchingOptions(options(labels), query);
        QFETCH(int, matches);
        QFETCH(QString, footer);
        // The search returns every match, even beyond the limit of shown rows. The cap is applied
        // by the caller, which is why the footer takes both the total and the shown number.
        QCOMPARE(int(found.size()), matches);
        QCOMPARE(dropdownFooter(query, int(found.size()), std::min<int>(int(found.size()), kMaxShownRows)), footer);
    }

    void pickerFooter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("results");
        QTest::addColumn<QString>("footer");
        QTest::newRow("nothing: empty") << "chess" << 0 << "";
        // A query of spaces counts as no search, so the 41 results bring the popular text and not
        // the capped one.
        QTest::newRow("empty search: popular whatever the count") << " " << 41
                                                                 << "Most picked right now. Search to reach the rest.";
        // At the cap the text gives the number of rows shown, 40, and leaves out the total, unlike
        // the drop-down's footer.
        QTest::newRow("41: 40 shown") << "a" << 41 << "Showing 40 matches. Keep typing to narrow.";
        QTest::newRow("12") << "a" << 12 << "12 matches";
        QTest::newRow("one") << "a" << 1 << "1 match";
    }
    void pickerFooter()
    {
        QFETCH(int, results);
        QFETCH(QString, query);
        QFETCH(QString, footer);
        QCOMPARE(people::pickerFooter(query, results, std::min(results, kMaxShownRows)), footer);
    }

    void filters()
    {
        DirectoryFilters f;
        QVERIFY(!f.any());
        f.query = QStringLiteral("   ");
        QVERIFY(!f.any()); // spaces alone are no filter
        f.toggle(Facet::lang, QStringLiteral("en"));
        f.toggle(Facet::lang, QStringLiteral("de"));
        // Toggling a value already present removes it, and the next toggle adds it at the end.
        // That is why en, chosen first, ends up after de.
        f.toggle(Facet::lang, QStringLiteral("en"));
        f.toggle(Facet::lang, QStringLiteral("en"));
        // The parentheses around the list keep the comma inside its braces from being read as one
        // that separates macro arguments.
        QCOMPARE(f.langs, (QStringList{QStringLiteral("de"), QStringLiteral("en")})); // insertion order
        QVERIFY(f.any());
        // The number of chosen values is shown only when there is one: 2 is appended to the label,
        // 0 leaves the bare word.
        QCOMPARE(facetButtonLabel(Facet::lang, 2), QStringLiteral("Speaks · 2"));
        QCOMPARE(facetButtonLabel(Facet::game, 0), QStringLiteral("Plays"));
        f.clear();
        QVERIFY(!f.any());
    }
};

VEBRIN_TEST(TestDirectoryRules)
#include "directory_rules_test.moc"
