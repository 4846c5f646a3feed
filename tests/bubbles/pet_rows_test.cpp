// The rows a server pet's events make: each kind's sentence with its emphasised runs, the mark in
// front of it, the fallback to the message's text when no sentence applies, the back-at phrase of
// a visit, and the news card of a found egg.
#include <QtTest>

#include "core/base/json.h"
#include "core/bubbles/pet_rows.h"
#include "scoped_time_zone.h"
#include "test_registry.h"

using namespace bubbles;

// Lets the PetMark column of lines_data travel through QVariant, from which QFETCH reads it back.
// The macro has to stand outside every namespace, which is why the type is written in full.
Q_DECLARE_METATYPE(bubbles::PetMark)

namespace {

// The moment handed to petRowFor as the present, so that "back today" and "already past" do not
// depend on when the test runs.
const QDateTime kNowPetRows = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate);

// The lookup given to petRowFor. An id outside the table, such as the "u9" used below, gives
// nullopt, which is how a test plays a user nobody can name.
std::optional<QString> nameOf(const QString &id)
{
    static const QHash<QString, QString> names{{QStringLiteral("u1"), QStringLiteral("Ada")},
                                               {QStringLiteral("u2"), QStringLiteral("Bo")},
                                               {QStringLiteral("u3"), QStringLiteral("Cy")},
                                               {QStringLiteral("u4"), QStringLiteral("Di")},
                                               {QStringLiteral("u5"), QStringLiteral("Ed")}};
    const auto it = names.constFind(id);
    // The found name is wrapped explicitly because nullopt and a plain QString have no common type
    // for the conditional operator.
    return it == names.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// Runs written back with their emphasis marked, to compare with the English sentence.
QString marked(const QList<PetRun> &runs)
{
    // A bold "Ada" followed by a plain " petted Miso" becomes "**Ada** petted Miso", so one string
    // comparison checks both the words and where the emphasis starts and stops.
    QString out;
    for (const PetRun &run : runs)
        out += run.bold ? QStringLiteral("**") + run.text + QStringLiteral("**") : run.text;
    return out;
}

} // namespace

class TestPetRows : public QObject
{
    Q_OBJECT

private slots:
    // The values of each row must follow the order of the columns: the event, the expected
    // sentence in the form marked() writes, and the mark.
    void lines_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("line");
        QTest::addColumn<PetMark>("mark");
        // The sentence shows the time in the machine's own zone, so the expected text is derived
        // the same way instead of being written as 12:30.
        const QString backAt = kNowPetRows.addSecs(1800).toLocalTime().toString(QStringLiteral("HH:mm"));
        const QString soon = kNowPetRows.addSecs(1800).toString(Qt::ISODate);
        const QString past = kNowPetRows.addSecs(-60).toString(Qt::ISODate);
        QTest::newRow("petted") << R"({"kind":"petted","actor":"u1","pet":"Miso"})"
                                << "**Ada** petted Miso" << PetMark::heart;
        // One name that cannot be found drops the whole sentence, yet the mark is still chosen by
        // the kind of event.
        QTest::newRow("petted by someone gone: the text, with the heart")
            << R"({"kind":"petted","actor":"u9","pet":"Miso"})"
            << "raw text" << PetMark::heart;
        QTest::newRow("a feast") << R"({"kind":"fed","actor":"u1","pet":"Miso","pack":"feast"})"
                                 << "**Ada** fed Miso a Feast" << PetMark::bowl;
        // An empty pet name reads "Kitten". With no actor there is nobody to share the high five
        // with, so the general trick sentence stands in, while the mark stays that of a trick.
        QTest::newRow("unnamed pet, high five without actor") << R"({"kind":"trick","trick":"five","pet":""})"
                                                              << "**Kitten** did a trick" << PetMark::trick;
        // The reason outweighs the trick: both sentence and mark change, though "five" alone would
        // have the trick mark as in the row above.
        QTest::newRow("hungry high five without actor")
            << R"({"kind":"trick","trick":"five","reason":"hungry","pet":"Miso"})"
            << "**Miso** did a slow, sad trick" << PetMark::paw;
        // An actor who is given but unknown is not treated like an absent one: this falls back to
        // the text instead of the general sentence.
        QTest::newRow("high five with an unknown actor: the text")
            << R"({"kind":"trick","trick":"five","actor":"u9","pet":"Miso"})"
            << "raw text" << PetMark::trick;
        QTest::newRow("a spoken trick") << R"({"kind":"trick","trick":"joke","pet":"Miso"})"
                                        << "**Miso** did a trick" << PetMark::paw;
        QTest::newRow("a known trick") << R"({"kind":"trick","trick":"flip","pet":"Miso"})"
                                       << "**Miso** did a flip" << PetMark::trick;
        QTest::newRow("called in") << R"({"kind":"summoned_in","actor":"u2","pet":"Miso"})"
                                   << "**Miso** walked in, called by **Bo**" << PetMark::paw;
        // Both an actor and a channel are given, and "Bo" is a known name, so the row shows that
        // the channel wins rather than that the name failed.
        QTest::newRow("from another channel first")
            << R"({"kind":"summoned_in","actor":"u2","from":"games","pet":"Miso"})"
            << "**Miso** walked in from #games" << PetMark::paw;
        QTest::newRow("away, back in half an hour")
            << QStringLiteral(R"({"kind":"away","place":"Lounge","until":"%1","pet":"Miso"})").arg(soon)
            << QStringLiteral("**Miso** left to visit **Lounge**. Back today at %1.").arg(backAt) << PetMark::paw;
        // The expected line ends without a full stop: the stop belongs to the form that carries a
        // back-at phrase, and a minute in the past yields no phrase.
        QTest::newRow("away, a time already past")
            << QStringLiteral(R"({"kind":"away","place":"Lounge","until":"%1","pet":"Miso"})").arg(past)
            << "**Miso** left to visit **Lounge**" << PetMark::paw;
        // The answer is what adds the closing "It was 2." to the guess and its result.
        QTest::newRow("a guess that ends the game")
            << R"({"kind":"guess_try","actor":"u1","number":4,"result":"lower","answer":2,"pet":"Miso"})"
            << "**Ada** guessed 4. **Miso**: lower. It was 2." << PetMark::paw;
        QTest::newRow("met without a visitor: the text, no mark") << R"({"kind":"visit_met","pet":"Miso"})"
                                                                  << "raw text" << PetMark::none;
        QTest::newRow("asleep") << R"({"kind":"asleep","pet":"Miso"})"
                                << "**Miso** is asleep. Pet it to wake it." << PetMark::moon;
        QTest::newRow("muted") << R"({"kind":"muted","pet":"Miso"})"
                               << "**Miso**'s voice is switched off by Vebrin staff. It can still play."
                               << PetMark::shield;
        // tryParse must accept a kind it has no sentence for, otherwise the first check in lines()
        // would fail.
        QTest::newRow("an unknown kind: the text, with the paw") << R"({"kind":"juggled","pet":"Miso"})"
                                                                 << "raw text" << PetMark::paw;
    }
    // QtTest calls this once for each row above. The fallback is the recognisable "raw text", so a
    // sentence given up in favour of the message's text cannot be mistaken for a built one.
    void lines()
    {
        QFETCH(QString, event);
        QFETCH(QString, line);
        QFETCH(PetMark, mark);
        const auto parsed = PetEvent::tryParse(*json::parse(event.toUtf8()));
        QVERIFY(parsed);
        const PetRow row =
            petRowFor(*parsed, QStringLiteral("raw text"), QStringLiteral("12:00"), nameOf, QString(), kNowPetRows);
        QVERIFY(!row.news);
        QCOMPARE(marked(row.runs), line);
        QCOMPARE(row.mark, mark);
    }

    // A sentence whose text ends inside an open "**" still emphasises its last run; a
    // placeholder without a value stays visible; values are never read for emphasis.
    void runs()
    {
        const QHash<QString, QString> args{{QStringLiteral("pet"), QStringLiteral("**Bo**")}};
        // Traced: "a " is plain, "**" opens the emphasis, {pet} puts in its value with the stars
        // kept as text, {x} has no value and stays as written, and the end of the text closes the
        // run. Were values put in before the stars are read, the pet's own "**" would switch the
        // emphasis.
        QCOMPARE(petRuns(QStringLiteral("a **{pet} {x}"), args),
                 (QList<PetRun>{{false, QStringLiteral("a ")}, {true, QStringLiteral("**Bo** {x}")}}));
    }

    void news_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("body");
        // Four names are written out and the rest counted: five finders give four names and "1
        // more".
        QTest::newRow("found by five") << R"({"kind":"egg_found","players":["u1","u2","u3","u4","u5"]})"
                                       << ""
                                       << "EGG"
                                       << "Ada, Bo, Cy, Di and 1 more found an egg in Kesso Trail.";
        QTest::newRow("found by two") << R"({"kind":"egg_found","players":["u1","u2"]})"
                                      << ""
                                      << "EGG"
                                      << "Ada and Bo found an egg in Kesso Trail.";
        // Ada is known, but one unknown finder is enough to give up the sentence. The badge does
        // not depend on names and stays.
        QTest::newRow("a finder nobody knows: the text") << R"({"kind":"egg_found","players":["u1","u9"]})"
                                                         << ""
                                                         << "EGG"
                                                         << "raw text";
        // No list of players at all means a gift, which has a sentence of its own.
        QTest::newRow("a gift") << R"({"kind":"egg_found"})"
                                << ""
                                << "EGG"
                                << "Vebrin gave this server an egg.";
        QTest::newRow("hatched") << R"({"kind":"hatched"})"
                                 << "The Lounge"
                                 << "HATCHED"
                                 << "The egg hatched. The Lounge has a kitten!";
        QTest::newRow("hatched, no server name") << R"({"kind":"hatched"})"
                                                 << ""
                                                 << "HATCHED"
                                                 << "The egg hatched. This server has a kitten!";
    }
    // A news card is checked by its badge and body, where lines() checks runs and a mark; the
    // `news` flag tells the two sorts of row apart.
    void news()
    {
        QFETCH(QString, event);
        QFETCH(QString, server);
        QFETCH(QString, badge);
        QFETCH(QString, body);
        const PetRow row = petRowFor(*PetEvent::tryParse(*json::parse(event.toUtf8())), QStringLiteral("raw text"),
                                     QStringLiteral("12:00"), nameOf, server, kNowPetRows);
        QVERIFY(row.news);
        QCOMPARE(row.badge, badge);
        QCOMPARE(row.body, body);
    }

    // The day of a back-at time counts calendar days in local time: a change of daylight-saving
    // time on the way neither adds nor takes a day, and a past time gives nothing.
    void backAtAcrossDaylightSaving_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("until");
        QTest::addColumn<QString>("phrase");
        // Central Europe: summer time from 29 March 2026 02:00, winter time from 25 October 03:00.
        QTest::newRow("23 h later, across the spring change") << "2026-03-28T22:30:00Z" << "2026-03-29T21:30:00Z"
                                                              << "Back tomorrow at 23:30.";
        // The reverse case: 00:30 to 23:30 on the same 25 October takes 24 hours because one hour
        // is repeated, so a division would say "tomorrow".
        QTest::newRow("24 h later, across the autumn change") << "2026-10-24T22:30:00Z" << "2026-10-25T22:30:00Z"
                                                              << "Back today at 23:30.";
        QTest::newRow("same local day over the change") << "2026-03-29T00:30:00Z" << "2026-03-29T21:59:00Z"
                                                        << "Back today at 23:59.";
        // From Saturday the 28th to Monday the 30th is two calendar days, where the weekday takes
        // the place of "tomorrow".
        QTest::newRow("two days on") << "2026-03-28T22:30:00Z" << "2026-03-30T06:00:00Z" << "Back on Monday at 08:00.";
        QTest::newRow("past") << "2026-03-28T22:30:00Z" << "2026-03-28T22:00:00Z" << QString();
    }
    void backAtAcrossDaylightSaving()
    {
        QFETCH(QString, now);
        QFETCH(QString, until);
        QFETCH(QString, phrase);
        // A POSIX zone rule: CET is one hour ahead of UTC (the sign is reversed), CEST begins on
        // the last Sunday of March at the default 02:00 and ends on the last Sunday of October at
        // 03:00. The rows above therefore hold on a machine in any zone.
        const testsupport::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        const QLocale saved;
        // The expected phrases hold an English weekday and a 24-hour time, so the default locale
        // is pinned while the phrase is made.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        const std::optional<QString> back = petBackAt(QDateTime::fromString(until, Qt::ISODate),
                                                      QDateTime::fromString(now, Qt::ISODate));
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the changed locale to later tests.
        QLocale::setDefault(saved);
        // No phrase and an empty phrase compare equal here, which is how the "past" row states
        // that nothing is given.
        QCOMPARE(back.value_or(QString()), phrase);
    }
};

VEBRIN_TEST(TestPetRows)
#include "pet_rows_test.moc"
