// The pet's cells and where they are found, the "pet://" avatars, whose line a pet message is,
// and the server tile's colour and initial.
#include <QtTest>

#include "core/base/json.h"
#include "core/models/chat_message.h"
#include "core/models/pet_event.h"
#include "core/pets/pet_cells.h"
#include "core/pets/pet_lines.h"
#include "core/pets/pet_records.h"
#include "kit/pets/pet_list_parts.h"
#include "test_registry.h"

// Test columns carry their values through QVariant, so addColumn and QFETCH need these types known
// to the meta-type system.
Q_DECLARE_METATYPE(PetCell)
Q_DECLARE_METATYPE(PetCoat)

class TestPetCells : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A PetCell is a sheet, a column and a row. Frames outside 0 to 7 are held at the nearest end:
    // 9 becomes column 7 and -2 becomes column 0.
    void cellsAndAssets_data()
    {
        QTest::addColumn<PetCell>("cell");
        QTest::addColumn<PetCoat>("coat");
        QTest::addColumn<PetCell>("expected");
        QTest::addColumn<QString>("asset");
        QTest::newRow("spin past the last frame")
            << PetCell::trick(QStringLiteral("spin"), 9) << PetCoat::grey << PetCell{QStringLiteral("tricks"), 7, 1}
            << QStringLiteral("assets/pets/grey/tricks.webp");
        QTest::newRow("cheer, the last row")
            << PetCell::trick(QStringLiteral("cheer"), 9) << PetCoat::ginger << PetCell{QStringLiteral("tricks"), 7, 12}
            << QStringLiteral("assets/pets/ginger/tricks.webp");
        // Egg sheets lie outside the coat folders, so asset() gives the same path whatever coat is
        // passed.
        QTest::newRow("crack before frame 0 (coat ignored)")
            << PetCell::egg(PetEggStage::crack, -2) << PetCoat::snow << PetCell{QStringLiteral("egg/crack"), 0, 0}
            << QStringLiteral("assets/pets/egg/crack.webp");
        QTest::newRow("wobble frame 3") << PetCell::egg(PetEggStage::wobble, 3) << PetCoat::void_
                                        << PetCell{QStringLiteral("egg/wobble"), 3, 0}
                                        << QStringLiteral("assets/pets/egg/wobble.webp");
        // The enumerator carries an underscore because void is a C++ keyword; the folder name does
        // not.
        QTest::newRow("rest gaze of the void coat")
            << PetCell::rest() << PetCoat::void_ << PetCell{QStringLiteral("look"), 5, 2}
            << QStringLiteral("assets/pets/void/look.webp");
        // named() returns an optional, and dereferencing it here relies on "batR" being a known
        // name. The capital R matters, since names are matched by case.
        QTest::newRow("named batR") << *PetCell::named(QStringLiteral("batR")) << PetCoat::cream
                                    << PetCell{QStringLiteral("front"), 5, 0}
                                    << QStringLiteral("assets/pets/cream/front.webp");
    }
    void cellsAndAssets()
    {
        QFETCH(PetCell, cell);
        QFETCH(PetCoat, coat);
        QFETCH(PetCell, expected);
        QFETCH(QString, asset);
        QCOMPARE(cell, expected);
        QCOMPARE(cell.asset(coat), asset);
    }

    void sourceRectanglesAndNames()
    {
        // Cells are 150 px squares, so column 7 starts at x = 7 * 150 = 1050 and row 12 at y = 12
        // * 150 = 1800.
        QCOMPARE(PetSheets::src({QStringLiteral("tricks"), 7, 12}), QRect(1050, 1800, 150, 150));
        QCOMPARE(PetCell::trick(QStringLiteral("flip"), 0).toString(), QStringLiteral("PetCell(tricks, 0, 0)"));
        // An unknown name gives an empty optional and no fallback cell; the fallback to sitting
        // belongs to parsePetAvatar().
        QVERIFY(!PetCell::named(QStringLiteral("Sit")));
        QVERIFY(!PetCell::named(QStringLiteral("peek")));
        QCOMPARE(petCoatWire(PetCoat::void_), QStringLiteral("void"));
        QCOMPARE(petCoatFromWire(QStringLiteral("void")), std::optional<PetCoat>(PetCoat::void_));
        // The spelling of the enumerator is not accepted from the wire, only the plain word that
        // petCoatWire() writes.
        QVERIFY(!petCoatFromWire(QStringLiteral("void_")));
    }

    // An unknown trick is reported in two ways: PetCell::trick() throws, while petFreeTrickRow()
    // returns -1. A caller that takes names from elsewhere must handle whichever it uses.
    void saysTricksHaveNoCell()
    {
        // Written as try and catch, since the exception's own trick() is checked too. QFAIL leaves
        // the test function if nothing is thrown.
        try {
            PetCell::trick(QStringLiteral("joke"), 0);
            QFAIL("a says trick has no sheet row");
        } catch (const PetNotFreeTrick &e) {
            QCOMPARE(e.trick(), QStringLiteral("joke"));
            // The message text stays the same for every trick checked here; the offending name is
            // read from trick().
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("trick: not a free trick"));
        }
        QCOMPARE(petFreeTrickRow(QStringLiteral("nope")), -1);
        QCOMPARE(petFreeTrickRow(QStringLiteral("purr")), 8);
    }

    // The scheme alone decides whether an address parses. After that coat and cell fall back
    // separately: an unknown coat becomes ginger and keeps its cell, an unknown cell becomes sit
    // and keeps its coat.
    void avatarAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<PetCoat>("coat");
        QTest::addColumn<PetCell>("cell");
        const PetCell sit = PetCell::sit();
        const PetCell happy{QStringLiteral("front"), 1, 0};
        QTest::newRow("coat alone") << "pet://snow" << true << PetCoat::snow << sit;
        QTest::newRow("coat and cell") << "pet://snow/happy" << true << PetCoat::snow << happy;
        QTest::newRow("further segments ignored") << "pet://snow/happy/a/b" << true << PetCoat::snow << happy;
        QTest::newRow("unknown coat") << "pet://tabby/happy/x/y" << true << PetCoat::ginger << happy;
        // A trick's name is not a cell name here, so "dance" falls back to sitting just as any
        // unknown word would.
        QTest::newRow("unknown cell") << "pet://grey/dance/x/y" << true << PetCoat::grey << sit;
        QTest::newRow("nothing after the scheme") << "pet://" << true << PetCoat::ginger << sit;
        QTest::newRow("void coat") << "pet://void/asleep" << true << PetCoat::void_
                                   << PetCell{QStringLiteral("front"), 3, 0};
        QTest::newRow("case of the cell") << "pet://cream/Happy" << true << PetCoat::cream << sit;
        // In the rows that don't parse, coat and cell are fillers; the test doesn't compare them.
        QTest::newRow("an http address") << "https://example.org/a.png" << false << PetCoat::ginger << sit;
        QTest::newRow("empty") << "" << false << PetCoat::ginger << sit;
    }
    void avatarAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, parsed);
        QFETCH(PetCoat, coat);
        QFETCH(PetCell, cell);
        const std::optional<PetAvatarRef> ref = parsePetAvatar(url);
        QCOMPARE(ref.has_value(), parsed);
        // The optional may be read only when it holds a value, and the rows for other addresses
        // leave it empty.
        if (ref) {
            QCOMPARE(ref->coat, coat);
            QCOMPARE(ref->cell, cell);
        }
    }

    // The rows fix an order of decisions. A visit id makes the line a visitor's, even under the
    // pet's own name. Without one, a view that isn't loaded gives false, and a loaded view without
    // a pet gives true. Otherwise the persona is compared with the pet's name by exact case, and
    // an unnamed pet counts as "Pet".
    void visitorLines_data()
    {
        QTest::addColumn<int>("state"); // 0 none, 1 no pet, 2 named "Mochi", 3 unnamed
        QTest::addColumn<QString>("persona");
        QTest::addColumn<QString>("visitId");
        QTest::addColumn<bool>("visitor");
        QTest::newRow("not loaded") << 0 << "Mochi"
                                    << "" << false;
        QTest::newRow("not loaded, a visit") << 0 << "Mochi"
                                             << "v1" << true;
        QTest::newRow("no pet") << 1 << "Mochi"
                                << "" << true;
        QTest::newRow("own name") << 2 << "Mochi"
                                  << "" << false;
        QTest::newRow("own name with a visit") << 2 << "Mochi"
                                               << "v1" << true;
        QTest::newRow("other name") << 2 << "Biscuit"
                                    << "" << true;
        QTest::newRow("case differs") << 2 << "mochi"
                                      << "" << true;
        QTest::newRow("unnamed is Pet") << 3 << "Pet"
                                        << "" << false;
        QTest::newRow("unnamed, other persona") << 3 << "Mochi"
                                                << "" << true;
    }
    void visitorLines()
    {
        QFETCH(int, state);
        QFETCH(QString, persona);
        QFETCH(QString, visitId);
        QFETCH(bool, visitor);
        // Two nested optionals keep "not loaded" (no view) apart from "loaded, but there is no
        // pet" (a view with an empty pet).
        std::optional<PetView> view;
        if (state > 0) {
            view.emplace();
            if (state >= 2) {
                view->pet.emplace();
                if (state == 2)
                    view->pet->name = QStringLiteral("Mochi");
            }
        }
        QCOMPARE(petLineIsVisitor(view, persona, visitId), visitor);
    }

    void coatNames()
    {
        QCOMPARE(petCoatName(PetCoat::void_), QStringLiteral("Void"));
        QCOMPARE(petCoatName(PetCoat::ginger), QStringLiteral("Ginger"));
    }

    // The guess under test is at index 0 and the column lists what follows it. Wrong tries leave
    // it open; a right try, a try that carries the answer, or a newer guess from the pet closes
    // it.
    void guessStaysLive_data()
    {
        QTest::addColumn<QStringList>(
            "after"); // events after the guess: "wrong", "right", "answer", "guess", "member-guess"
        QTest::addColumn<bool>("live");
        QTest::newRow("nothing after") << QStringList{} << true;
        QTest::newRow("wrong tries") << QStringList{"wrong", "wrong"} << true;
        QTest::newRow("wrong then right") << QStringList{"wrong", "right"} << false;
        QTest::newRow("a try with the answer") << QStringList{"answer"} << false;
        QTest::newRow("a newer guess from the pet") << QStringList{"wrong", "guess"} << false;
        QTest::newRow("a guess event not from the pet") << QStringList{"member-guess"} << true;
    }
    void guessStaysLive()
    {
        QFETCH(QStringList, after);
        QFETCH(bool, live);
        // Builds a message through the same JSON parser as real ones. Every message has the same
        // created_at, so the time can't tell which one is newer.
        const auto message = [](int i, Json event, bool fromPet) {
            Json m{{"id", QStringLiteral("m%1").arg(i)},
                   {"channel_id", "c1"},
                   {"author_id", fromPet ? QString::fromUtf16(kPetAuthorId) : QStringLiteral("u1")},
                   {"content", "x"},
                   {"created_at", "2026-03-10T12:00:00Z"},
                   {"pet_event", std::move(event)}};
            // The author id and the persona's source change together, so a member's message
            // carries neither mark of the pet.
            if (fromPet)
                m["persona"] = Json{{"name", "Miso"}, {"source", "pet"}};
            return ChatMessage::fromJson(m);
        };
        QList<ChatMessage> messages{message(0, Json{{"kind", "guess"}, {"range", {1, 10}}}, true)};
        int i = 1;
        for (const QString &what : after) {
            if (what == QLatin1String("wrong"))
                messages.append(message(i++, Json{{"kind", "guess_try"}, {"number", 3}, {"result", "higher"}}, true));
            else if (what == QLatin1String("right"))
                messages.append(message(i++, Json{{"kind", "guess_try"}, {"number", 7}, {"result", "right"}}, true));
            else if (what == QLatin1String("answer"))
                messages.append(message(i++, Json{{"kind", "guess_try"}, {"number", 2}, {"answer", 7}}, true));
            else if (what == QLatin1String("guess"))
                messages.append(message(i++, Json{{"kind", "guess"}, {"range", {1, 10}}}, true));
            else
                messages.append(message(i++, Json{{"kind", "guess"}, {"range", {1, 10}}}, false));
        }
        // Makes sure the event was parsed at all; otherwise the rows that expect false could pass
        // for the wrong reason.
        QVERIFY(messages.first().petEvent());
        QCOMPARE(petGuessIsLive(messages, 0), live);
    }

    // An empty string is valid input: it still gets a fixed colour, and "?" stands in for the
    // missing initial.
    void serverTiles()
    {
        QCOMPARE(petServerTileColor(QStringLiteral("ab")), QColor::fromRgba(0xFF4DB6AC));
        QCOMPARE(petServerTileInitial(QStringLiteral("ab")), QStringLiteral("A"));
        QCOMPARE(petServerTileColor(QString()), QColor::fromRgba(0xFF4FC3F7));
        QCOMPARE(petServerTileInitial(QString()), QStringLiteral("?"));
        // A flag is one user-perceived character of two code points.
        QCOMPARE(petServerTileInitial(QStringLiteral("\U0001F1E9\U0001F1EAx")), QStringLiteral("\U0001F1E9\U0001F1EA"));
        // Two fifths of the tile's side, rounded down, fits both values: 44 gives 17.6 and so 17,
        // 40 gives 16.
        QCOMPARE(petServerTileFontPx(44), 17);
        QCOMPARE(petServerTileFontPx(40), 16);
    }
};

VEBRIN_TEST(TestPetCells)
#include "pet_cells_test.moc"
