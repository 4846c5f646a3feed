// Game names and lists: normalising process names, cleaning game names, the add-game checks and
// candidate rows, the shipped allowlist format and the user's library.
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/base/preferences.h"
#include "core/services/games/game_lists.h"
#include "core/services/games/game_names.h"
#include "log_capture.h"
#include "session_fixture.h"
#include "test_registry.h"

using testsupport::await;
using namespace games;

// Makes the optional refusal known to Qt's meta-type system, because additionChecks passes it
// through a QTest data column and fetches it back by type.
Q_DECLARE_METATYPE(std::optional<GameAddRefusal>)

class TestGameNames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Both expected columns start from the same raw input: the guess is made from the process name
    // as given, not from the normalised form, so the two rules can differ on separators.
    void normalisation_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<QString>("guessed");
        QTest::newRow("exe") << "  MyGame.EXE "
                             << "mygame"
                             << "Mygame";
        // A single suffix is removed, from the end: tool.exe.bin loses .bin and keeps .exe, which
        // the guess then turns into a second word.
        QTest::newRow("one suffix only") << "tool.exe.bin"
                                         << "tool.exe"
                                         << "Tool Exe";
        // The whole .x86_64 goes, underscore included. The other underscore and the dash stay in
        // the normalised form and become word breaks in the guess.
        QTest::newRow("x86_64 before x86") << "my_cool-game.x86_64"
                                           << "my_cool-game"
                                           << "My Cool Game";
        QTest::newRow("x86") << "game.x86"
                             << "game"
                             << "Game";
        QTest::newRow("app") << "Editor.app"
                             << "editor"
                             << "Editor";
        QTest::newRow("no suffix") << "Wesnoth"
                                   << "wesnoth"
                                   << "Wesnoth";
        // Normalising leaves inner separators alone, while the guess folds each run into one
        // space, so a__b..c gives three words and no empty ones between them.
        QTest::newRow("runs of separators") << "a__b..c"
                                            << "a__b..c"
                                            << "A B C";
        // Whitespace alone must come out empty from both functions. buildGameCandidates is
        // expected to drop such a process, as the blank window in candidates() shows.
        QTest::newRow("blank") << " \t"
                               << ""
                               << "";
    }
    void normalisation()
    {
        QFETCH(QString, in);
        QFETCH(QString, normalised);
        QFETCH(QString, guessed);
        QCOMPARE(normalizeProcessName(in), normalised);
        QCOMPARE(guessGameName(in), guessed);
    }

    // A cleaned name has its ends trimmed, inner whitespace runs folded to one space, and at most
    // 64 UTF-16 units. The cut must not leave half a surrogate pair behind.
    void gameNamesAreCleanedAndCutOnCharacters()
    {
        QCOMPARE(sanitizeGameName(QStringLiteral("  My \t  Game\n")), QStringLiteral("My Game"));
        QCOMPARE(gameNameKey(QStringLiteral("  Star Miner ")), QStringLiteral("star miner"));
        // 63 letters then an emoji of two units: 64 units would split it, so it goes whole.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xAE");
        // 63 + 2 + 5 = 70 units. The emoji takes units 64 and 65, so a plain cut at 64 would keep
        // its first half; the expected result is 63 letters.
        const QString name = QString(63, QLatin1Char('a')) + emoji + QStringLiteral("bbbbb");
        QCOMPARE(name.size(), 70);
        QCOMPARE(sanitizeGameName(name), QString(63, QLatin1Char('a')));
        // Here 62 + 2 is exactly 64, so the emoji stays whole and the six letters after it are
        // dropped.
        const QString fits = QString(62, QLatin1Char('a')) + emoji + QStringLiteral("cccccc");
        QCOMPARE(sanitizeGameName(fits), QString(62, QLatin1Char('a')) + emoji);
        // Cut inside a space run: the end is trimmed again.
        QCOMPARE(sanitizeGameName(QString(63, QLatin1Char('x')) + QStringLiteral(" yyyyyy")),
                 QString(63, QLatin1Char('x')));
    }

    // The rows fix which refusal wins when several apply, as well as which process names are
    // accepted. A row without a refusal expects an empty optional.
    void additionChecks_data()
    {
        QTest::addColumn<bool>("already");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("process");
        QTest::addColumn<std::optional<GameAddRefusal>>("refusal");
        QTest::newRow("ok") << false << "My Game"
                            << "my game" << std::optional<GameAddRefusal>();
        // The game counts as already added and its name is empty too, yet emptyProcess is
        // expected: the process is looked at before either of those.
        QTest::newRow("empty process") << true << ""
                                       << "" << std::optional(GameAddRefusal::emptyProcess);
        // The letter is spelled as UTF-8 bytes, so the test does not depend on the encoding of the
        // source file.
        QTest::newRow("umlaut") << false << "X" << QString::fromUtf8("sp\xC3\xBCl")
                                << std::optional(GameAddRefusal::unreportableProcess);
        // The check does not lower-case for its caller; it expects a name that is already
        // normalised. GameLibrary::add accepts MyGame.EXE in libraryAddsHidesAndRemoves, so the
        // name must be normalised before this rule applies.
        QTest::newRow("capital") << false << "X"
                                 << "Game" << std::optional(GameAddRefusal::unreportableProcess);
        // The letter itself is allowed in other rows, so 65 of them are refused for their length.
        QTest::newRow("65 chars") << false << "X" << QString(65, QLatin1Char('a'))
                                  << std::optional(GameAddRefusal::unreportableProcess);
        // One name that holds an apostrophe, a space, a dash, a digit, an underscore and a dot,
        // all of which must pass.
        QTest::newRow("apostrophe") << false << "X"
                                    << "tom's game-2_x.y" << std::optional<GameAddRefusal>();
        // The name is judged after cleaning: a space, a tab and a space count as empty.
        QTest::newRow("blank name") << false << " \t "
                                    << "game" << std::optional(GameAddRefusal::emptyName);
        QTest::newRow("already") << true << "X"
                                 << "game" << std::optional(GameAddRefusal::alreadyAdded);
    }
    void additionChecks()
    {
        QFETCH(bool, already);
        QFETCH(QString, name);
        QFETCH(QString, process);
        QFETCH(std::optional<GameAddRefusal>, refusal);
        QCOMPARE(checkGameAddition(already, name, process), refusal);
    }

    void candidates()
    {
        // The process "mine" is in the library and also among the windows, so the test shows that
        // the library's name wins over the window title.
        const std::vector<std::pair<QString, QString>> library{{QStringLiteral("mine"), QStringLiteral("Zeta Mine")}};
        const QHash<QString, QString> known{{QStringLiteral("starminer"), QStringLiteral("Star Miner")}};
        // Pairs of process and window title. The list mixes a system process, spellings that
        // normalise to the same name, a process without a title and a blank process name, so eight
        // windows shrink to four rows.
        const QList<ProcessRecord> windows{
            {QStringLiteral("svchost.exe"), QStringLiteral("Host")},
            {QStringLiteral("Tool.exe"), QString()},
            {QStringLiteral("StarMiner.exe"), QStringLiteral("whatever")},
            {QStringLiteral("tool"), QStringLiteral("Editor")},
            {QStringLiteral("mine"), QStringLiteral("Mine window")},
            {QStringLiteral("   "), QStringLiteral("blank")},
            {QStringLiteral("alpha"), QStringLiteral("  alpha \t window ")},
            {QStringLiteral("alpha"), QStringLiteral("second")},
        };
        const QList<GameCandidate> all = buildGameCandidates(library, known, QString(), windows);
        // For alpha the first title wins and is cleaned; for tool the first window has no title,
        // so the later one supplies "Editor"; starminer takes its known name, not its title. The
        // order ignores case: a plain comparison would put "alpha window" behind "Zeta Mine".
        const QList<GameCandidate> expected{
            {QStringLiteral("alpha"), QStringLiteral("alpha window"), false},
            {QStringLiteral("tool"), QStringLiteral("Editor"), false},
            {QStringLiteral("starminer"), QStringLiteral("Star Miner"), true},
            {QStringLiteral("mine"), QStringLiteral("Zeta Mine"), true},
        };
        QCOMPARE(all, expected);

        // The filter is trimmed and ignores case, so " EDIT " finds Editor through the name, the
        // process being tool. In the second call "starm" can match the process alone, because the
        // name has a space after "Star".
        QCOMPARE(buildGameCandidates(library, known, QStringLiteral(" EDIT "), windows),
                 QList<GameCandidate>{expected[1]});
        // The process matches too.
        QCOMPARE(buildGameCandidates(library, known, QStringLiteral("starm"), windows),
                 QList<GameCandidate>{expected[2]});
    }
};

class TestGameLists : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    // Lives as long as the test object, not for one test like fx, so the allowlist file keeps the
    // same path throughout and each test must write its own text first.
    QTemporaryDir dir;

    // Replaces the file and returns its path. The QFile is closed when it goes out of scope, which
    // flushes the text before the caller can load it.
    QString writeAllowlist(const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("allowlist.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        return path;
    }
    // Reads the saved text directly from the preferences, bypassing GameLibrary, so the tests can
    // pin the stored format itself.
    std::optional<QString> storedLibrary() { return fx->prefs->string(QStringLiteral("game_library_v1")); }

private Q_SLOTS:
    // QTest runs this before every test function and again for every data row, so no row inherits
    // the fixture of the one before.
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { fx.reset(); }

    void allowlistNamesIconsAndArt()
    {
        // Three kinds of entry: a key with capitals that must be normalised, an empty object that
        // must fall back on its key, and a game that has an icon but no line under "art".
        GameAllowlist list(writeAllowlist(R"({"games": {
            "StarMiner": {"name": "Star Miner", "icon": "icons/icon.png"},
            "cavecraft": {},
            "tinyrally": {"name": "Tiny Rally", "icon": "icons/rally.png"}},
          "art": {"star miner": "icons/banner.jpg", "empty": ""}})"));
        // Before load() a lookup simply finds nothing; it does not start a load by itself.
        QVERIFY(!list.artFor(QStringLiteral("Star Miner")));
        await(list.load());
        QCOMPARE(list.games().value(QStringLiteral("starminer")),
                 (GameRecord{QStringLiteral("icons/icon.png"), QStringLiteral("Star Miner")}));
        QCOMPARE(list.games().value(QStringLiteral("cavecraft")),
                 (GameRecord{std::nullopt, QStringLiteral("cavecraft")}));
        // The lookup ignores case and outer spaces. The game also has an icon, so this shows that
        // the art entry takes precedence over it.
        QCOMPARE(list.artFor(QStringLiteral("  STAR miner ")),
                 std::optional<QString>(QStringLiteral("icons/banner.jpg")));
        // With no art entry for the name, the icon of the game of that name is used.
        QCOMPARE(list.artFor(QStringLiteral("Tiny Rally")), std::optional<QString>(QStringLiteral("icons/rally.png")));
        QVERIFY(!list.artFor(QStringLiteral("empty")));
    }

    void brokenAllowlistIsEmptyOnce_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not JSON") << QByteArray("{games");
        QTest::newRow("a list") << QByteArray("[]");
        // One bad entry discards the whole file: "a" is valid, but the list must still end up
        // empty.
        QTest::newRow("entry not an object") << QByteArray(R"({"games": {"a": {"name": "A"}, "b": 3}})");
        // The same holds across sections: a wrong value under "art" throws away games that were
        // read correctly.
        QTest::newRow("art not text") << QByteArray(R"({"games": {"a": {}}, "art": {"a": 1}})");
    }
    void brokenAllowlistIsEmptyOnce()
    {
        QFETCH(QByteArray, text);
        const QString path = writeAllowlist(text);
        GameAllowlist list(path);
        // The capture has to exist before load() runs, or the failure line would be missed.
        testsupport::LogCapture log;
        await(list.load());
        // A failed load still counts as loaded. That state goes with the rule below that a second
        // load() does not read the file again.
        QVERIFY(list.isLoaded());
        QVERIFY(list.games().isEmpty());
        QVERIFY(log.contains(QStringLiteral("GameAllowlist: failed to load: ")));
        // No second attempt in this run, even once the file is good.
        writeAllowlist(R"({"games": {"a": {}}})");
        await(list.load());
        QVERIFY(list.games().isEmpty());
    }

    // The list built without a path must load with entries and without a logged failure, so a
    // mistake in the shipped data fails here.
    void shippedAllowlistLoads()
    {
        GameAllowlist list;
        testsupport::LogCapture log;
        await(list.load());
        QVERIFY(!list.games().isEmpty());
        QVERIFY(!log.contains(QStringLiteral("failed")));
        // Normalising a shipped key must give the key back. A key such as Game.exe in the data
        // would otherwise never meet a lookup made with a normalised process name, unless loading
        // had already changed it.
        for (auto it = list.games().constBegin(); it != list.games().constEnd(); ++it)
            QCOMPARE(it.key(), normalizeProcessName(it.key()));
    }

    void libraryAddsHidesAndRemoves()
    {
        // The library asks for the preferences through a function. The written return type
        // matters: a deduced one would drop the reference and try to return a copy.
        GameLibrary library([this]() -> Preferences & { return *fx->prefs; });
        // Hiding goes by the game's name and needs no library entry; nothing has been added yet.
        await(library.setShared(QStringLiteral("My Game"), false));
        QVERIFY(library.isHidden(QStringLiteral(" my GAME")));
        QCOMPARE(library.revision().value(), 1);

        // Adding cleans the name, normalises the process and also takes the name off the hidden
        // list, all as one change: the revision goes from 1 to 2.
        QCOMPARE(await(library.add(QStringLiteral("  My   Game "), QStringLiteral("MyGame.EXE"))), std::nullopt);
        QCOMPARE(library.nameFor(QStringLiteral("mygame")), std::optional<QString>(QStringLiteral("My Game")));
        QVERIFY(!library.isHidden(QStringLiteral("My Game")));
        // The process decides what is a duplicate, so a different name does not help.
        QCOMPARE(await(library.add(QStringLiteral("Other"), QStringLiteral("mygame"))),
                 std::optional(GameAddRefusal::alreadyAdded));
        QCOMPARE(await(library.add(QStringLiteral("Other"), QString::fromUtf8("sp\xC3\xBCl"))),
                 std::optional(GameAddRefusal::unreportableProcess));
        QCOMPARE(library.revision().value(), 2); // refusals change nothing
        await(library.setShared(QStringLiteral("Hidden One"), false));
        // Comparing the exact text pins the format: added games map a normalised process to a
        // display name, while hidden games are stored as lower-case keys. "my game" is gone from
        // the hidden list because add() removed it.
        QCOMPARE(storedLibrary(),
                 std::optional<QString>(QStringLiteral(R"({"added":{"mygame":"My Game"},"hidden":["hidden one"]})")));

        // A new process reads the same library.
        GameLibrary again([this]() -> Preferences & { return *fx->prefs; });
        await(again.load());
        QCOMPARE(again.nameFor(QStringLiteral("mygame")), std::optional<QString>(QStringLiteral("My Game")));
        QVERIFY(again.isHidden(QStringLiteral("hidden one")));

        // Removing a game never added still saves.
        await(again.remove(QStringLiteral("never")));
        // The revision belongs to the object and is not stored: the first library had already
        // passed 2, while this one stands at 1 after its first change.
        QCOMPARE(again.revision().value(), 1);
        // remove() normalises its argument, so the raw process name finds the entry saved as
        // mygame.
        await(again.remove(QStringLiteral("MYGAME.exe")));
        QVERIFY(!again.nameFor(QStringLiteral("mygame")));
        // Removing a game leaves the hidden names as they were.
        QCOMPARE(storedLibrary(), std::optional<QString>(QStringLiteral(R"({"added":{},"hidden":["hidden one"]})")));
    }

    void libraryReadsTolerantly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("logged");
        // Of the three added entries one survives: the empty process and the empty name are
        // dropped. The hidden list loses its empty string but keeps the number 3 as text.
        QTest::newRow("keys normalised, names cleaned")
            << R"({"added": {" Game.EXE ": "  A   B ", "": "x", "y": ""}, "hidden": [" Z ", "", 3]})"
            << "game"
            << "A B" << false;
        QTest::newRow("not JSON") << "{added"
                                  << "game"
                                  << "" << true;
        // Valid JSON of the wrong shape gives an empty library without a log line, unlike text
        // that does not parse.
        QTest::newRow("not an object") << "[1]"
                                       << "game"
                                       << "" << false;
    }
    void libraryReadsTolerantly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, process);
        QFETCH(QString, name);
        QFETCH(bool, logged);
        QVERIFY(fx->prefs->setValue(QStringLiteral("game_library_v1"), stored));
        GameLibrary library([this]() -> Preferences & { return *fx->prefs; });
        testsupport::LogCapture log;
        await(library.load());
        QCOMPARE(library.nameFor(process).value_or(QString()), name);
        // Counts the entries as well as looking one up, so a blank entry that slipped through
        // would be noticed.
        QCOMPARE(library.added().size(), name.isEmpty() ? 0u : 1u);
        QCOMPARE(log.contains(QStringLiteral("GameLibrary: failed to load: ")), logged);
        if (!name.isEmpty()) {
            QVERIFY(library.isHidden(QStringLiteral("z")));
            QVERIFY(library.isHidden(QStringLiteral("3")));
        }
    }
};

VEBRIN_TEST(TestGameNames)
VEBRIN_TEST(TestGameLists)
#include "games_test.moc"
