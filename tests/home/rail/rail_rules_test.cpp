// The rules behind the rail, the server menu and the unusable-server panes, without widgets:
// moving servers and where drops land, the menu's entries and invite reuse, the hosting gate's
// timeline and the export texts.
#include "core/home/server_menu_rules.h"
#include "core/home/server_rail_rules.h"
#include "core/home/server_status_rules.h"
#include "test_registry.h"

// Checks plain home:: functions by feeding them table rows and comparing a short string, number or
// list with the expected one. A slot ending in _data() fills the rows and QTest runs the slot of
// the same name once for each of them. The drop tests chain two functions: one turns a pointer
// height into an index, and moveServer() applies that index to a list of three. The gate test
// instead replays a written timeline on one object and collects its answers. Dates and instants
// are fixed values passed in, so the outcome does not depend on the day of the run.
Q_DECLARE_METATYPE(QList<home::ServerMenuEntry>)

namespace {

// The id doubles as the name, and the position is set by hand so that a test can tell the order in
// the list from the stored numbers.
Server server(const QString &id, qint64 position)
{
    return Server::fromJson(Json{{"id", id}, {"name", id}, {"position", position}});
}

// Positions match the list index here, 0 to 2, and the expected orders in the move and drop tables
// are written against this start.
QList<Server> abc()
{
    return {server(QStringLiteral("A"), 0), server(QStringLiteral("B"), 1), server(QStringLiteral("C"), 2)};
}

// Joins the ids without a separator, which stays readable because the servers given to it have
// one-letter ids: C, A, B becomes "CAB".
QString idsOf(const QList<Server> &servers)
{
    QString out;
    for (const Server &s : servers)
        out += s.id();
    return out;
}

// Reads the stored numbers, not the indexes, so a move that reorders the list but forgets to
// renumber it shows up as, say, 2, 0, 1.
QList<qint64> positionsOf(const QList<Server> &servers)
{
    QList<qint64> out;
    for (const Server &s : servers)
        out << s.position();
    return out;
}

// Null arguments leave their key out of the JSON, while 0 or an empty string is written. The reuse
// table needs both forms, since a missing limit and a limit of 0 are different input.
Invite invite(const QString &createdBy, std::optional<qint64> maxUses, std::optional<QString> expiresAt,
              const QString &code = QStringLiteral("k1"))
{
    Json j{{"id", code}, {"code", code}, {"created_by", createdBy}};
    if (maxUses)
        j["max_uses"] = *maxUses;
    if (expiresAt)
        j["expires_at"] = *expiresAt;
    return Invite::fromJson(j);
}

} // namespace

class TestServerRailRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The index is the place in the finished list, counted with the moved server taken out. A to 2
    // leaves BC and puts A behind both, giving BCA; an index counted in the old list would give
    // BAC.
    void moveServer_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("order");
        QTest::newRow("C to the front") << "C" << 0 << "CAB";
        QTest::newRow("A to the end") << "A" << 2 << "BCA";
        // With three servers the index is held to 0 through 2, so 9 acts as 2 and the -3 of the
        // next row acts as 0.
        QTest::newRow("index past the end is clamped") << "A" << 9 << "BCA";
        QTest::newRow("negative index is clamped") << "C" << -3 << "CAB";
        QTest::newRow("same place") << "B" << 1 << "ABC";
    }
    void moveServer()
    {
        QFETCH(QString, moved);
        QFETCH(int, index);
        QFETCH(QString, order);
        const QList<Server> out = home::moveServer(abc(), moved, index);
        QCOMPARE(idsOf(out), order);
        // The numbers run 0, 1, 2 after every row, whichever server moved, so the stored positions
        // agree with the new order.
        QCOMPARE(positionsOf(out), (QList<qint64>{0, 1, 2}));
    }

    void unknownServerLeavesListAndPositions()
    {
        // The gaps are what makes this check work: had the positions been 0 and 1, an unwanted
        // renumbering of the untouched list would go unseen.
        const QList<Server> gappy{server(QStringLiteral("A"), 3), server(QStringLiteral("B"), 7)};
        const QList<Server> out = home::moveServer(gappy, QStringLiteral("Z"), 0);
        QCOMPARE(idsOf(out), QStringLiteral("AB"));
        QCOMPARE(positionsOf(out), (QList<qint64>{3, 7}));
    }

    // A tile drop goes before the target on its upper half and after it on its lower half. The
    // dragged server is left out of the count first: C on A's lower half leaves AB, the place
    // after A is index 1, and the result is ACB.
    void dropOnTile_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("y"); // inside a 48 px tile
        QTest::addColumn<QString>("order");
        QTest::newRow("C on A's upper half") << "C"
                                             << "A" << 10 << "CAB";
        QTest::newRow("C on A's lower half") << "C"
                                             << "A" << 30 << "ACB";
        // The tile is 48 px high, so 24 is the middle itself. It still counts as above; the lower
        // half starts past it.
        QTest::newRow("exactly half way is the upper half") << "C"
                                                            << "A" << 24 << "CAB";
        // Dragging downwards shows why the dragged server must not be counted: without A the list
        // is BC, and the place after C is index 2, not 3.
        QTest::newRow("A on C's lower half goes last") << "A"
                                                       << "C" << 40 << "BCA";
        // Without B the list is AC, and the place after A is index 1, which is where B already
        // stood.
        QTest::newRow("B on A's lower half changes nothing") << "B"
                                                             << "A" << 40 << "ABC";
    }
    void dropOnTile()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(int, y);
        QFETCH(QString, order);
        const std::optional<int> index =
            home::tileDropIndex(abc(), dragged, target, home::dropsBelow(y, ServerRailTileSize));
        // The index is read through the optional below, so a null one has to end the test here.
        QVERIFY(index);
        QCOMPARE(idsOf(home::moveServer(abc(), dragged, *index)), order);
    }

    // Both cases give a null optional instead of an index: the target is the dragged server
    // itself, or its id is not in the list. A caller must test for it before moving anything.
    void droppingOnItselfIsNoTileDrop()
    {
        QVERIFY(!home::tileDropIndex(abc(), QStringLiteral("B"), QStringLiteral("B"), false));
        QVERIFY(!home::tileDropIndex(abc(), QStringLiteral("B"), QStringLiteral("gone"), false));
    }

    void dropInGap_data()
    {
        // Tile middles of rows 0, 1, 2 at 32, 88, 144 (56 px rows); "-" marks a row without a
        // laid-out tile.
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<int>("dropY");
        QTest::addColumn<QString>("laidOut");
        QTest::addColumn<QString>("order");
        // The index is the number of other tiles whose middle lies above the drop. At 60 that is A
        // (32) but not B (88), so C lands at index 1.
        QTest::newRow("between A and B") << "C" << 60 << "ABC"
                                         << "ACB";
        QTest::newRow("above A") << "C" << 2 << "ABC"
                                 << "CAB";
        QTest::newRow("below the last tile") << "A" << 400 << "ABC"
                                             << "BCA";
        // B's own middle is not counted. A lies above 88 and C below it, so the index is 1 and B
        // stays where it is.
        QTest::newRow("onto its own tile changes nothing") << "B" << 88 << "ABC"
                                                           << "ABC";
        // Same drop as the first row, but B has no middle. Skipping it must not end the search at
        // index 1: no remaining middle lies below 60, so C goes to the end, index 2, and the order
        // stays ABC.
        QTest::newRow("tile without a box is skipped") << "C" << 60 << "A-C"
                                                       << "ABC";
    }
    void dropInGap()
    {
        QFETCH(QString, dragged);
        QFETCH(int, dropY);
        QFETCH(QString, laidOut);
        QFETCH(QString, order);
        QHash<QString, int> middles;
        // A dash still uses up its row, so in "A-C" the C keeps its middle at 144 and only B is
        // missing from the hash.
        for (int row = 0; row < laidOut.size(); ++row)
            if (laidOut[row] != QLatin1Char('-'))
                middles.insert(QString(laidOut[row]), 32 + row * 56);
        const int index = home::gapDropIndex(abc(), dragged, middles, dropY);
        QCOMPARE(idsOf(home::moveServer(abc(), dragged, index)), order);
    }

    // Putting B at index 1 leaves the order as it was; index 0 gives BAC, which differs. A shorter
    // list differs too, even though the ids it does have match from the start.
    void sameOrderComparesIdsOnly()
    {
        QVERIFY(home::sameServerOrder(abc(), home::moveServer(abc(), QStringLiteral("B"), 1)));
        QVERIFY(!home::sameServerOrder(abc(), home::moveServer(abc(), QStringLiteral("B"), 0)));
        QVERIFY(!home::sameServerOrder(abc(), abc().mid(0, 2)));
    }

private:
    // The y values in the tile table are measured against this height; changing it moves the
    // half-way point away from the 24 used there.
    static constexpr int ServerRailTileSize = 48;
};

class TestServerMenuRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows list the entries from top to bottom. Ownership and permission bits decide on invite and
    // settings, while the last entry depends on who the user is and on the kind of server: leave,
    // deleteServer or forget.
    void entries_data()
    {
        using E = home::ServerMenuEntry;
        QTest::addColumn<bool>("owner");
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QList<E>>("entries");
        // Shared by the rows of ordinary servers. The pending and offgrid rows spell out their
        // whole list because they have no sparks entry.
        const QList<E> head{E::sparks, E::profile, E::members};
        QTest::newRow("member") << false << qint64(0) << false << false
                                << (head + QList<E>{E::markRead, E::notificationMode, E::leave});
        QTest::newRow("create-invite bit") << false << qint64(0x1000) << false << false
                                           << (head + QList<E>{E::invite, E::markRead, E::notificationMode, E::leave});
        QTest::newRow("manage-server bit")
            << false << qint64(0x800) << false << false
            << (head + QList<E>{E::settings, E::markRead, E::notificationMode, E::leave});
        // This one bit brings both invite and settings, but the last entry stays leave: deletion
        // comes with ownership, not with a bit.
        QTest::newRow("administrator bit")
            << false << qint64(0x40) << false << false
            << (head + QList<E>{E::invite, E::settings, E::markRead, E::notificationMode, E::leave});
        QTest::newRow("owner") << true << qint64(0) << false << false
                               << (head +
                                   QList<E>{E::invite, E::settings, E::markRead, E::notificationMode, E::deleteServer});
        // A pending server loses sparks and markRead. The warning is for its owner alone; the next
        // row has the same flag without it.
        QTest::newRow("owner of a pending server")
            << true << qint64(0) << true << false
            << QList<E>{E::pendingWarning, E::profile,          E::members,     E::invite,
                        E::settings,       E::notificationMode, E::deleteServer};
        QTest::newRow("pending, not owner")
            << false << qint64(0) << true << false << QList<E>{E::profile, E::members, E::notificationMode, E::leave};
        QTest::newRow("offgrid owner forgets")
            << true << qint64(0) << false << true
            << QList<E>{E::profile, E::members, E::invite, E::settings, E::markRead, E::notificationMode, E::forget};
    }
    void entries()
    {
        QFETCH(bool, owner);
        QFETCH(qint64, bits);
        QFETCH(bool, pending);
        QFETCH(bool, offgrid);
        QFETCH(QList<home::ServerMenuEntry>, entries);
        // The comparison covers the order as well as the set of entries. The braces fill the
        // fields by position, and pending and offgrid are both bools, so swapping them would still
        // compile.
        QCOMPARE(home::serverMenuEntries({owner, bits, pending, offgrid}), entries);
    }

    void ownerNeedsAUserId()
    {
        const Server s = Server::fromJson(Json{{"id", "s"}, {"owner_id", ""}});
        // Both ids are empty and therefore equal, yet the answer must be no; otherwise a user
        // without an id would own every server that names no owner.
        QVERIFY(!home::isServerOwner(s, QString()));
        QVERIFY(home::isServerOwner(Server::fromJson(Json{{"id", "s"}, {"owner_id", "me"}}), QStringLiteral("me")));
    }

    // The test runs at noon on January 1, so the two expiry texts lie 25 and 23 hours ahead, on
    // either side of the one-day margin an invite needs to be handed out again.
    void reusableInvite_data()
    {
        QTest::addColumn<QList<Invite>>("invites");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("picked"); // code, "" none
        const QString me = QStringLiteral("me");
        const QString in25h = QStringLiteral("2026-01-02T13:00:00Z");
        const QString in23h = QStringLiteral("2026-01-02T11:00:00Z");
        // A limit of 0 means no limit, the same as a missing one. A limit of 5 further down rules
        // the invite out.
        QTest::newRow("no limit, no expiry") << QList<Invite>{invite(me, 0, std::nullopt)} << me << "k1";
        QTest::newRow("25 h left") << QList<Invite>{invite(me, std::nullopt, in25h)} << me << "k1";
        QTest::newRow("23 h left") << QList<Invite>{invite(me, std::nullopt, in23h)} << me << "";
        QTest::newRow("empty expiry never expires") << QList<Invite>{invite(me, std::nullopt, QString())} << me << "k1";
        QTest::newRow("use limit") << QList<Invite>{invite(me, 5, std::nullopt)} << me << "";
        QTest::newRow("other creator") << QList<Invite>{invite(QStringLiteral("you"), std::nullopt, std::nullopt)} << me
                                       << "";
        QTest::newRow("unreadable expiry")
            << QList<Invite>{invite(me, std::nullopt, QStringLiteral("soon"))} << me << "";
        QTest::newRow("no code") << QList<Invite>{invite(me, std::nullopt, std::nullopt, QString())} << me << "";
        // Creator and user are both empty here. They match as strings, but nobody is signed in, so
        // nothing may be picked.
        QTest::newRow("no user") << QList<Invite>{invite(QString(), std::nullopt, std::nullopt)} << QString() << "";
        // The first is out because of its limit. Both others would do, and b wins by standing
        // earlier, although c has no expiry at all.
        QTest::newRow("first match in list order")
            << QList<Invite>{invite(me, 5, std::nullopt, QStringLiteral("a")),
                             invite(me, std::nullopt, in25h, QStringLiteral("b")),
                             invite(me, std::nullopt, std::nullopt, QStringLiteral("c"))}
            << me << "b";
    }
    void reusableInvite()
    {
        QFETCH(QList<Invite>, invites);
        QFETCH(QString, userId);
        QFETCH(QString, picked);
        const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
        const std::optional<Invite> found = home::pickReusableInvite(invites, userId, now);
        // A null QString equals an empty one, so finding nothing matches the rows that expect "".
        QCOMPARE(found ? found->code() : QString(), picked);
    }
};

class TestServerStatusRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(1023) << "1023 B";
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("kilobytes round") << qint64(1536) << "2 KB";
        QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
        // The unit is chosen from the byte count before rounding. One byte short of a gigabyte
        // stays in megabytes, and 1023.999999 then rounds to 1024.0.
        QTest::newRow("just below a gigabyte") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("one gigabyte") << qint64(1073741824) << "1.0 GB";
    }
    void exportSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(home::formatExportSize(bytes), text);
    }

    // Minutes are rounded to the nearest one: 90 s is 1.5 and gives 2, while 89 s is about 1.48
    // and gives 1. Zero stays zero and is not raised to a minute.
    void exportMinutes_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("90 s") << qint64(90) << qint64(2);
        QTest::newRow("89 s") << qint64(89) << qint64(1);
        QTest::newRow("none") << qint64(0) << qint64(0);
        QTest::newRow("an hour") << qint64(3600) << qint64(60);
    }
    void exportMinutes()
    {
        QFETCH(qint64, seconds);
        QFETCH(qint64, minutes);
        QCOMPARE(home::exportMinutes(seconds), minutes);
    }

    // Steps: "ask" (a question goes out if the gate allows: expect), "fail", "404", "answer",
    // "reset", each at a time in seconds.
    void gateTimeline_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<bool>>("asks"); // mayAsk at each "ask"
        // "start" marks the question as under way. That blocks the second and third ask; after the
        // answer the server stays settled, even 500 s later.
        QTest::newRow("one question for many builds")
            << QStringList{"ask@0", "start", "ask@0", "ask@1", "answer", "ask@2", "ask@500"}
            << QList<bool>{true, false, false, false, false};
        // A failure blocks the server for a while. The wait must be more than 30 s, as the ask at
        // exactly 30 is still refused and the one at 31 goes through.
        QTest::newRow("10 s after a failure no, 31 s yes")
            << QStringList{"ask@0", "start", "fail@0", "ask@10", "ask@30", "ask@31"}
            << QList<bool>{true, false, false, true};
        QTest::newRow("404 never again") << QStringList{"ask@0", "start", "404@0", "ask@31", "ask@100000"}
                                         << QList<bool>{true, false, false};
        QTest::newRow("reset asks again")
            << QStringList{"ask@0", "start", "answer", "ask@1", "reset", "ask@1"} << QList<bool>{true, false, true};
        // Being answered is remembered by server id: s1 is settled, but s2 may still be asked at
        // the same moment.
        QTest::newRow("another server may be asked")
            << QStringList{"ask@0", "start", "answer", "ask@1", "ask-other@1"} << QList<bool>{true, false, true};
    }
    void gateTimeline()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<bool>, asks);
        home::HostingCheckGate gate;
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        const QString s1 = QStringLiteral("s1");
        QList<bool> seen;
        for (const QString &step : steps) {
            const QString what = step.section(QLatin1Char('@'), 0, 0);
            // Steps without a time, such as "answer", have an empty section here, which converts
            // to 0. They make no use of the instant.
            const QDateTime at = start.addSecs(step.section(QLatin1Char('@'), 1, 1).toLongLong());
            if (what == QLatin1String("ask"))
                seen << gate.mayAsk(s1, at);
            else if (what == QLatin1String("ask-other"))
                seen << gate.mayAsk(QStringLiteral("s2"), at);
            else if (what == QLatin1String("start"))
                gate.setInFlight(true);
            else if (what == QLatin1String("answer")) {
                gate.setInFlight(false);
                gate.answered(s1);
            } else if (what == QLatin1String("fail") || what == QLatin1String("404")) {
                gate.setInFlight(false);
                // The last argument is what separates a final refusal from a passing one: true for
                // 404, false for "fail", which may be retried later.
                gate.failed(s1, at, what == QLatin1String("404"));
            } else if (what == QLatin1String("reset"))
                gate.reset();
        }
        QCOMPARE(seen, asks);
    }

    void deletionDateInTheDateLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en"
                            << "Mar 5, 2027";
        // The month is abbreviated in English but written out in German. QTest reads the literal
        // as UTF-8, so the umlaut depends on this file keeping that encoding.
        QTest::newRow("de") << "de"
                            << "5. März 2027";
    }
    void deletionDateInTheDateLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(home::mediumDate(QDate(2027, 3, 5), locale), text);
    }
};

VEBRIN_TEST(TestServerRailRules)
VEBRIN_TEST(TestServerMenuRules)
VEBRIN_TEST(TestServerStatusRules)
#include "rail_rules_test.moc"
