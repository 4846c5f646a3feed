// What the small panels show, in tables: the account strip's two lines by nickname, account name,
// status and offgrid; the game library's rows merged and sorted; the hats a member's roles grant.
#include <QtTest>

#include "core/home/panel_rules.h"
#include "core/l10n/translations.h"
#include "core/services/activity/activity_service.h"
#include "test_registry.h"

using Opt = std::optional<QString>;
// Test columns and QVariant can carry a type only once Qt's meta-type system knows it. This one
// lets a row tell an absent text from an empty one.
Q_DECLARE_METATYPE(Opt)
using AddedGames = std::vector<std::pair<QString, QString>>;
// The alias is needed as well as the declaration: written out, the type has a comma, which the
// macro would read as the start of a second argument.
Q_DECLARE_METATYPE(AddedGames)
Q_DECLARE_METATYPE(QList<PlaytimeRecord>)

namespace {
// A null pointer gives nullopt, while "" gives a present but empty text; several rows depend on
// that difference. The return type is the exact column type, as QtTest requires of a streamed
// value.
Opt textOf(const char *value)
{
    return value ? Opt(QString::fromUtf8(value)) : std::nullopt;
}
} // namespace

// Pure table tests: every slot feeds plain values to a rule function and compares the result, with
// no window or service involved. Each _data slot fills the rows for the slot of the same name, and
// the order of values in a row must match the order of its columns.
class TestPanelRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first and second columns hold either literal text or a translation key, and the test
    // resolves both the same way. secondStyle folds two flags of the result into one word, with
    // "secondary" meaning that neither is set.
    void userPanelLines_data()
    {
        QTest::addColumn<Opt>("username");
        QTest::addColumn<Opt>("nickname");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");      // a text, or a key
        QTest::addColumn<QString>("secondStyle"); // "account", "success" or "secondary"
        QTest::addColumn<bool>("noIdentity");
        QTest::addColumn<QString>("avatarName");

        // With a nickname on the first line the account name takes the second, so "busy" appears
        // nowhere in the expected lines.
        QTest::newRow("nickname over the account name, never the status")
            << textOf("ada") << textOf("Captain") << "busy" << false << "Captain"
            << "ada"
            << "account" << false << "Captain";
        // The nickname is present but empty. The account name moves up to the first line, and the
        // second goes to the status instead of repeating it.
        QTest::newRow("empty nickname counts as none") << textOf("ada") << textOf("") << "online" << false << "ada"
                                                       << "status_online"
                                                       << "success" << false << "ada";
        QTest::newRow("away in the secondary colour") << textOf("ada") << Opt() << "away" << false << "ada"
                                                      << "status_away"
                                                      << "secondary" << false << "ada";
        QTest::newRow("do not disturb") << textOf("ada") << Opt() << "busy" << false << "ada"
                                        << "status_busy"
                                        << "secondary" << false << "ada";
        QTest::newRow("offline reads invisible") << textOf("ada") << Opt() << "offline" << false << "ada"
                                                 << "status_invisible"
                                                 << "secondary" << false << "ada";
        // A status outside the known set falls back to online, including its success colour.
        QTest::newRow("unknown status reads online") << textOf("ada") << Opt() << "dancing" << false << "ada"
                                                     << "status_online"
                                                     << "success" << false << "ada";
        // The avatar name is "U" here, not the first line's "user", so the two fallbacks are
        // separate. noIdentity stays false because offgrid is off.
        QTest::newRow("core mode without a name") << Opt() << Opt() << "online" << false << "user"
                                                  << "status_online"
                                                  << "success" << false << "U";
        // noIdentity needs both offgrid and the absence of any name; the second line then names
        // the mode and ignores the status "online".
        QTest::newRow("offgrid without any name") << Opt() << Opt() << "online" << true << "offgrid_no_identity"
                                                  << "offgrid_mode_label"
                                                  << "secondary" << true << "U";
        // A nickname alone is enough of an identity. There is no account name to put below it, so
        // the second line shows the status.
        QTest::newRow("offgrid with a community nickname only") << Opt() << textOf("Cap") << "away" << true << "Cap"
                                                                << "status_away"
                                                                << "secondary" << false << "Cap";
    }
    void userPanelLines()
    {
        QFETCH(Opt, username);
        QFETCH(Opt, nickname);
        QFETCH(QString, status);
        QFETCH(bool, offgrid);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, secondStyle);
        QFETCH(bool, noIdentity);
        QFETCH(QString, avatarName);
        // The values are positional: account name, nickname, account picture, community picture,
        // status, offgrid. The two empty braces mean no pictures.
        const home::UserPanelLines lines = home::userPanelLines({username, nickname, {}, {}, status, offgrid});
        // Text that is no key, such as "ada", is passed as its own fallback and comes back
        // unchanged.
        QCOMPARE(lines.first, i18n::trOr(first, first));
        QCOMPARE(lines.second, i18n::trOr(second, second));
        QCOMPARE(lines.secondIsAccountName, secondStyle == QLatin1String("account"));
        QCOMPARE(lines.secondIsSuccess, secondStyle == QLatin1String("success"));
        QCOMPARE(lines.noIdentity, noIdentity);
        QCOMPARE(lines.avatarName, avatarName);
    }

    void userPanelAvatars_data()
    {
        QTest::addColumn<Opt>("account");
        QTest::addColumn<Opt>("community");
        QTest::addColumn<Opt>("shown");
        QTest::addColumn<bool>("badge");
        QTest::newRow("community picture large, account as badge")
            << textOf("https://a/p.png") << textOf("https://c/p.png") << textOf("https://c/p.png") << true;
        QTest::newRow("no community picture")
            << textOf("https://a/p.png") << Opt() << textOf("https://a/p.png") << false;
        // A present but empty community picture still replaces the account's as the one shown, yet
        // brings no badge. An absent one, as in the row before, lets the account picture through.
        QTest::newRow("empty community picture: no badge")
            << textOf("https://a/p.png") << textOf("") << textOf("") << false;
    }
    void userPanelAvatars()
    {
        QFETCH(Opt, account);
        QFETCH(Opt, community);
        QFETCH(Opt, shown);
        QFETCH(bool, badge);
        const home::UserPanelLines lines =
            home::userPanelLines({QStringLiteral("ada"), {}, account, community, QStringLiteral("online"), false});
        QCOMPARE(lines.shownAvatar, shown);
        QCOMPARE(lines.hasServerAvatar, badge);
    }

    // The two inputs travel as QVariant and are unpacked in the test. An expected row is one
    // string, "name|process|minutes", so a failure prints readably.
    void gameRows_data()
    {
        using Added = AddedGames;
        QTest::addColumn<QVariant>("added");
        QTest::addColumn<QVariant>("playtime");
        QTest::addColumn<QStringList>("rows"); // "name|process|minutes"
        // "Hollow Deep" and "hollow deep" are matched without regard to case; the added game's
        // spelling is kept and the minutes come from the play time.
        QTest::newRow("added game with play time shows once, with its process and the minutes")
            << QVariant::fromValue(Added{{QStringLiteral("hollow.x86_64"), QStringLiteral("Hollow Deep")}})
            << QVariant::fromValue(QList<PlaytimeRecord>{{QStringLiteral("hollow deep"), 42}})
            << QStringList{"Hollow Deep|hollow.x86_64|42"};
        // Both names reduce to "star farm". The result is the larger of 10 and 25, not their sum
        // of 35, under the first spelling. No process is known, so nothing stands between the
        // bars.
        QTest::newRow("play-time names differing in case and blanks merge, larger minutes win")
            << QVariant::fromValue(Added{})
            << QVariant::fromValue(
                   QList<PlaytimeRecord>{{QStringLiteral("Star Farm"), 10}, {QStringLiteral("  star farm "), 25}})
            << QStringList{"Star Farm||25"};
        // Gamma leads with 90. Alpha and beta tie at 5 and are ordered by name. zeta was added but
        // never played, so it counts 0 minutes and comes last.
        QTest::newRow("most minutes first, then by lower-case name")
            << QVariant::fromValue(Added{{QStringLiteral("zeta"), QStringLiteral("zeta")}})
            << QVariant::fromValue(QList<PlaytimeRecord>{
                   {QStringLiteral("beta"), 5}, {QStringLiteral("Alpha"), 5}, {QStringLiteral("Gamma"), 90}})
            << QStringList{"Gamma||90", "Alpha||5", "beta||5", "zeta|zeta|0"};
        QTest::newRow("nothing") << QVariant::fromValue(Added{}) << QVariant::fromValue(QList<PlaytimeRecord>{})
                                 << QStringList{};
    }
    void gameRows()
    {
        QFETCH(QVariant, added);
        QFETCH(QVariant, playtime);
        QFETCH(QStringList, rows);
        QStringList got;
        // An absent process is written as empty text, so this comparison does not tell the two
        // apart.
        for (const home::GameRow &row :
             home::buildGameRows(added.value<AddedGames>(), playtime.value<QList<PlaytimeRecord>>()))
            got << row.name + QLatin1Char('|') + row.process.value_or(QString()) + QLatin1Char('|') +
                       QString::number(row.minutes);
        QCOMPARE(got, rows);
    }

    // In each refused row one input alone is at fault, so the key shows which check answered.
    void gameRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("process");
        QTest::addColumn<bool>("already");
        QTest::addColumn<QString>("key"); // empty: accepted
        // The name is blank, not empty: it passes through sanitizeGameName first, and the check
        // then sees no name left.
        QTest::newRow("blank name") << "   "
                                    << "game.exe" << false << "game_name_required";
        QTest::newRow("already added") << "Game"
                                       << "game" << true << "game_already_added";
        QTest::newRow("character outside the set") << "Game"
                                                   << "gäme" << false << "game_process_unreportable";
        // At 65 allowed characters it is one over the limit, so length is the sole ground for
        // refusal.
        QTest::newRow("longer than 64") << "Game" << QString(65, QLatin1Char('a')) << false
                                        << "game_process_unreportable";
        // Covers the less obvious characters a process name may hold: hyphen, underscore, dot,
        // space and apostrophe.
        QTest::newRow("accepted") << "Game"
                                  << "my-game_2.0 'x'" << false << "";
    }
    void gameRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, process);
        QFETCH(bool, already);
        QFETCH(QString, key);
        const std::optional<GameAddRefusal> refusal =
            games::checkGameAddition(already, games::sanitizeGameName(name), process);
        // No refusal gives a null QString, which Qt treats as equal to the empty key of the
        // accepted row.
        QCOMPARE(refusal ? home::gameRefusalKey(*refusal) : QString(), key);
    }

    void availableHats_data()
    {
        QTest::addColumn<QString>("roles"); // JSON array
        QTest::addColumn<QStringList>("hats");
        // crown at position 5 comes before fedora at 1, although fedora's role is listed first. r3
        // has the highest position but no hat_id, and r4's is empty; neither leaves a gap in the
        // list. The two raw strings join into one JSON array.
        QTest::newRow("highest position first, roles without a hat skipped")
            << R"([{"id":"r1","position":1,"hat_id":"fedora"},{"id":"r2","position":5,"hat_id":"crown"},)"
               R"({"id":"r3","position":9},{"id":"r4","position":3,"hat_id":""}])"
            << QStringList{"crown", "fedora"};
        // Repeats are kept at this level; HatSelectGrid drops them when it builds its cards.
        QTest::newRow("a hat granted twice is listed twice")
            << R"([{"id":"r1","position":2,"hat_id":"halo"},{"id":"r2","position":1,"hat_id":"halo"}])"
            << QStringList{"halo", "halo"};
        QTest::newRow("no role grants one") << R"([{"id":"r1","position":2}])" << QStringList{};
    }
    void availableHats()
    {
        QFETCH(QString, roles);
        QFETCH(QStringList, hats);
        QList<Role> list;
        for (const Json &role : Json::parse(roles.toStdString()))
            list << Role::fromJson(role);
        QCOMPARE(home::availableHats(list), hats);
    }
};

VEBRIN_TEST(TestPanelRules)
#include "panel_rules_test.moc"
