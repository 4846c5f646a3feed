// The pet's cards and row extras as the bubble layout draws them: the would-you-rather chips
// with their counts and the member's vote, the guess numbers (a closed game or a busy card takes
// no taps), the answer limit and the ranking, the feed and Visit buttons, the egg under a found
// egg, and what the pet state adds to a row (the tappable name, the vote on a hatching's name).
#include <QtTest>

#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/bubbles/bubble_layout.h"
#include "core/models/pet_event.h"
#include "test_registry.h"

using namespace bubbles;

namespace {

// Wraps one pet event in a fixed channel message and sends it through ChatMessage::fromJson, so
// the layout gets a parsed message and not a hand-filled one. With no card given, petCard stays
// empty: the case where nothing is known yet about votes, picks or the feed screen.
BubbleInput petInput(const Json &event, const std::optional<PetCardState> &card = std::nullopt)
{
    Json m{{"id", "m1"},
           {"channel_id", "c1"},
           {"author_id", "00000000-0000-0000-0000-000000000000"},
           {"content", "the pet says"},
           {"created_at", "2026-03-10T12:00:00Z"},
           {"persona", Json{{"name", "Miso"}, {"source", "pet"}}},
           {"pet_event", event}};
    BubbleInput in;
    in.message = ChatMessage::fromJson(m);
    in.authorName = QStringLiteral("Miso");
    in.currentUserId = QStringLiteral("u1");
    in.petCard = card;
    return in;
}

// Only the window's width varies; the row stays 700 wide. A change between two layouts therefore
// comes from the window, as compactBelow992 needs. The default of 1200 lies on the wide side of
// that limit.
LayoutContext wideContext(double windowWidth = 1200)
{
    LayoutContext ctx;
    ctx.width = 700;
    ctx.windowWidth = windowWidth;
    return ctx;
}

// Keeps the layout's own order, which the tests lean on when they read chips[0] as the first
// option. Nothing found gives an empty list; reading it with value(0) then yields a default Piece,
// so a missing piece fails a comparison and does not index out of range.
QList<Piece> piecesOfKind(const BubbleLayout &l, PieceKind kind)
{
    QList<Piece> out;
    for (const Piece &p : l.pieces)
        if (p.kind == kind)
            out << p;
    return out;
}

// Taps are listed apart from what is drawn, so a chip can have a piece and no hit region.
// Comparing the two lists is how the tests tell a chip that is merely shown from one that can be
// tapped.
QList<HitRegion> hitsOfKind(const BubbleLayout &l, HitKind kind)
{
    QList<HitRegion> out;
    for (const HitRegion &h : l.hits)
        if (h.kind == kind)
            out << h;
    return out;
}

// The JSON must be an event that tryParse accepts, since the result is dereferenced without a
// check.
PetEvent eventOf(const Json &json)
{
    return *PetEvent::tryParse(json);
}

} // namespace

// Holds no members: each slot builds its own events and states, so the slots do not depend on
// their order. Qt Test runs a slot ending in _data first and then calls the slot of the same name
// once for each row.
class TestPetCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Counts follow the options once known; the member's option is selected and takes no tap;
    // a busy card takes none at all.
    void ratherChips()
    {
        const Json event{{"kind", "rather"}, {"options", Json::array({"Nap", "Play"})}};
        // No card state yet, so the labels are bare and both options are open.
        const BubbleLayout fresh = layoutBubble(petInput(event), wideContext());
        QCOMPARE(piecesOfKind(fresh, PieceKind::petChip).size(), 2);
        QCOMPARE(piecesOfKind(fresh, PieceKind::petChip)[0].text, QStringLiteral("Nap"));
        QCOMPARE(hitsOfKind(fresh, HitKind::petRather).size(), 2);

        PetCardState voted;
        // The counts match the options by position and the 1 is an option index: Nap has 3, Play
        // has 5, and Play is the member's vote.
        voted.rather = PetRatherVotes{std::array<qint64, 2>{3, 5}, 1};
        const BubbleLayout l = layoutBubble(petInput(event, voted), wideContext());
        const QList<Piece> chips = piecesOfKind(l, PieceKind::petChip);
        QCOMPARE(chips[0].text, QStringLiteral("Nap · 3"));
        QCOMPARE(chips[1].text, QStringLiteral("Play · 5"));
        QVERIFY(!(chips[0].flags & kSelected));
        QVERIFY(chips[1].flags & kSelected);
        const QList<HitRegion> hits = hitsOfKind(l, HitKind::petRather);
        QCOMPARE(hits.size(), 1);
        // For this kind the index is the option's position, so the one hit left is Nap's.
        QCOMPARE(hits[0].index, 0);
        // Looking up the point has to lead back to the same kind of region, as it would for a real
        // click.
        QCOMPARE(l.hitAt(hits[0].rect.center())->kind, HitKind::petRather);

        // The vote stays as it was, so it is busy alone that takes away Nap's remaining hit.
        voted.busy = true;
        QVERIFY(hitsOfKind(layoutBubble(petInput(event, voted), wideContext()), HitKind::petRather).isEmpty());
        // One option, or three, is no question.
        const Json odd{{"kind", "rather"}, {"options", Json::array({"Nap"})}};
        QVERIFY(piecesOfKind(layoutBubble(petInput(odd), wideContext()), PieceKind::petChip).isEmpty());
    }

    // The range travels as JSON text so that one column can also hold the row without a range.
    // Both ends count: 3..22 is 22 - 3 + 1 = 20 numbers and is used as it stands, while 3..23
    // makes 21 and falls back to the ten chips 1 to 10. A reversed range falls back the same way.
    void guessChips_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::newRow("3..22") << "[3,22]" << 20 << "3";
        QTest::newRow("3..23") << "[3,23]" << 10 << "1";
        QTest::newRow("9..2") << "[9,2]" << 10 << "1";
        QTest::newRow("none") << "null" << 10 << "1";
    }
    void guessChips()
    {
        QFETCH(QString, range);
        QFETCH(int, count);
        QFETCH(QString, first);
        Json event{{"kind", "guess"}};
        // The "null" row leaves the key out of the event altogether; it does not store a JSON
        // null.
        if (range != QLatin1String("null"))
            event["range"] = Json::parse(range.toStdString());
        PetCardState card;
        // 4 lies both in 3..22 and in the fallback 1..10, so every row has a chip to mark and the
        // search for the selected one below can be dereferenced.
        card.picked = 4;
        const BubbleLayout l = layoutBubble(petInput(event, card), wideContext());
        const QList<Piece> chips = piecesOfKind(l, PieceKind::petChip);
        QCOMPARE(chips.size(), count);
        QCOMPARE(chips.first().text, first);
        const QList<HitRegion> hits = hitsOfKind(l, HitKind::petGuess);
        QCOMPARE(hits.size(), count);
        // Here the index is the number itself and not the chip's position: with 3..22 the first
        // hit carries 3.
        QCOMPARE(hits.first().index, first.toInt());
        const auto picked =
            std::find_if(chips.begin(), chips.end(), [](const Piece &p) { return p.flags & kSelected; });
        QCOMPARE(picked->text, QStringLiteral("4"));
        // Chips wrap inside the bubble's column.
        for (const Piece &chip : chips)
            QVERIFY(chip.rect.right() <= l.content.right() + 0.5);
    }

    // A game that is over still shows its five numbers, marked as ended; only the hit regions go.
    void closedOrBusyGuessTakesNoTaps()
    {
        const Json event{{"kind", "guess"}, {"range", Json::array({1, 5})}};
        PetCardState over;
        over.guessLive = false;
        const BubbleLayout closed = layoutBubble(petInput(event, over), wideContext());
        QCOMPARE(piecesOfKind(closed, PieceKind::petChip).size(), 5);
        QVERIFY(piecesOfKind(closed, PieceKind::petChip)[0].flags & kEnded);
        QVERIFY(hitsOfKind(closed, HitKind::petGuess).isEmpty());
        // A fresh state, so that busy is tested without the closed game. guessLive keeps its
        // default, which lets taps through in guessChips.
        PetCardState busy;
        busy.busy = true;
        QVERIFY(hitsOfKind(layoutBubble(petInput(event, busy), wideContext()), HitKind::petGuess).isEmpty());
    }

    void limitAndRanking()
    {
        // The one count fills both halves of the caption. Without it there is nothing to state,
        // and no card is drawn.
        const BubbleLayout limit = layoutBubble(petInput(Json{{"kind", "limit"}, {"count", 20}}), wideContext());
        QCOMPARE(piecesOfKind(limit, PieceKind::petCard).size(), 1);
        QCOMPARE(piecesOfKind(limit, PieceKind::cardName).value(0).text, QStringLiteral("20 of 20 answers used today"));
        QVERIFY(
            piecesOfKind(layoutBubble(petInput(Json{{"kind", "limit"}}), wideContext()), PieceKind::petCard).isEmpty());

        // Five entries, all at zero, test two edges at once: the cut to three rows, and a greatest
        // count of 0. Dividing 0 by 0 would give NaN, which does not compare equal to the 0.0
        // expected below.
        Json top = Json::array();
        for (int i = 1; i <= 5; ++i)
            top.push_back(Json{{"user_id", "u" + std::to_string(i)}, {"count", 0}});
        PetCardState card;
        // Only u1 can be named. An id the lookup has no name for is written as "A member" and
        // keeps its place in the ranking.
        card.nameOf = [](const QString &id) {
            return id == QLatin1String("u1") ? std::optional<QString>(QStringLiteral("Ada")) : std::nullopt;
        };
        const BubbleLayout stats =
            layoutBubble(petInput(Json{{"kind", "server_stats"}, {"top", top}}, card), wideContext());
        const QList<Piece> bars = piecesOfKind(stats, PieceKind::petBar);
        QCOMPARE(bars.size(), 3); // the first three only
        for (const Piece &bar : bars)
            QCOMPARE(bar.value, 0.0); // all counts 0: the divisor is 1
        QStringList names;
        for (const Piece &p : piecesOfKind(stats, PieceKind::cardName))
            names << p.text;
        QCOMPARE(names, (QStringList{"Ada", "A member", "A member"}));
        // The first piece stays within 380 although the context offers 700.
        QVERIFY(stats.pieces.first().rect.width() <= 380);
    }

    // Each bar is its entry's count over the greatest one: 8 / 8 = 1.0 and 2 / 8 = 0.25.
    void rankingBarsShareTheMost()
    {
        const Json top = Json::array({Json{{"user_id", "u1"}, {"count", 8}}, Json{{"user_id", "u2"}, {"count", 2}}});
        const BubbleLayout l = layoutBubble(petInput(Json{{"kind", "server_stats"}, {"top", top}}), wideContext());
        const QList<Piece> bars = piecesOfKind(l, PieceKind::petBar);
        QCOMPARE(bars.size(), 2);
        QCOMPARE(bars[0].value, 1.0);
        QCOMPARE(bars[1].value, 0.25);
    }

    // The feed button only while the feed screen is there.
    void feedButton()
    {
        const Json hungry{{"kind", "hungry"}, {"pet", ""}};
        QVERIFY(hitsOfKind(layoutBubble(petInput(hungry), wideContext()), HitKind::petFeed).isEmpty());
        PetCardState card;
        // Same event as before; the button and its hit come with this flag.
        card.canFeed = true;
        const BubbleLayout l = layoutBubble(petInput(hungry, card), wideContext());
        QCOMPARE(hitsOfKind(l, HitKind::petFeed).size(), 1);
        QCOMPARE(piecesOfKind(l, PieceKind::petButton).value(0).text, QStringLiteral("Feed Kitten"));
    }

    // Visit only for an invite code the join screen may take, inside the card at its end.
    void visitButton_data()
    {
        // The rows lie on both sides of the accepted form: letters, digits, underscore and hyphen
        // pass, 32 characters is the last length taken and 33 the first refused. A slash or a
        // question mark refuses the whole code.
        QTest::addColumn<QString>("invite");
        QTest::addColumn<bool>("shown");
        QTest::newRow("plain") << "Ab3_x-9" << true;
        QTest::newRow("32 long") << QString(32, QLatin1Char('a')) << true;
        QTest::newRow("33 long") << QString(33, QLatin1Char('a')) << false;
        QTest::newRow("a slash") << "ab/../x" << false;
        QTest::newRow("a query") << "ab?x=1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void visitButton()
    {
        QFETCH(QString, invite);
        QFETCH(bool, shown);
        const Json intro{{"kind", "visit_intro"}, {"pet", "Pip"}, {"place", "Lounge"}, {"invite", invite}};
        const BubbleLayout l = layoutBubble(petInput(intro), wideContext());
        const QList<HitRegion> visits = hitsOfKind(l, HitKind::petVisit);
        QCOMPARE(visits.size(), shown ? 1 : 0);
        if (!shown)
            return;
        // The hit carries the code unchanged, so whatever handles the tap can read it from the
        // region.
        QCOMPARE(visits[0].key, invite);
        const Piece card = piecesOfKind(l, PieceKind::petCard).value(0);
        QVERIFY(card.rect.contains(visits[0].rect));
        QVERIFY(visits[0].rect.right() > card.rect.center().x());
        // Names and captions keep clear of it.
        for (const Piece &p : piecesOfKind(l, PieceKind::cardName))
            QVERIFY(p.rect.right() <= visits[0].rect.left());
    }

    // The pet state decides the tappable name, the coat and the vote on a hatching's name.
    void rowsReadThePetState()
    {
        // One state is changed as the slot goes on: the name is cleared for the vote checks, then
        // the pet is taken away for the egg checks. Moving a block changes what it tests.
        PetRowState state;
        state.hasPet = true;
        state.name = QStringLiteral("Miso");
        state.coat = QStringLiteral("void");
        state.visitCoats.insert(QStringLiteral("v1"), QStringLiteral("snow"));
        const PetRowHooks all{true, true, true, true};

        PetRow named;
        notePetState(named, eventOf({{"kind", "named"}, {"pet", "Miso"}}), state, all);
        QVERIFY(named.namedOpens);
        PetRow older;
        notePetState(older, eventOf({{"kind", "named"}, {"pet", "Mochi"}}), state, all);
        QVERIFY(!older.namedOpens);
        PetRow loading;
        // With no state loaded even a matching name does not open, and the coat falls back to
        // ginger.
        notePetState(loading, eventOf({{"kind", "named"}, {"pet", "Miso"}}), std::nullopt, all);
        QVERIFY(!loading.namedOpens);
        QCOMPARE(loading.coat, QStringLiteral("ginger"));

        PetRow trick;
        notePetState(trick, eventOf({{"kind", "trick"}, {"trick", "flip"}}), state, all);
        QCOMPARE(trick.coat, QStringLiteral("void"));
        PetRow visiting;
        // The visit is known to the state, so its snow wins over the event's own grey and over the
        // home pet's void.
        notePetState(visiting, eventOf({{"kind", "trick"}, {"trick", "flip"}, {"visit", "v1"}, {"coat", "grey"}}),
                     state, all);
        QCOMPARE(visiting.coat, QStringLiteral("snow"));
        PetRow gone;
        // v9 is not among the known visits, and the event's plaid is not taken over either, which
        // leaves ginger.
        notePetState(gone, eventOf({{"kind", "trick"}, {"trick", "flip"}, {"visit", "v9"}, {"coat", "plaid"}}), state,
                     all);
        QCOMPARE(gone.coat, QStringLiteral("ginger"));

        PetRow hatched;
        notePetState(hatched, eventOf({{"kind", "hatched"}}), state, all);
        QVERIFY(!hatched.voteButton); // named already
        state.name.clear();
        // The same row is passed again on purpose: notePetState has to write voteButton both ways,
        // on here and off again below, since a row can outlive the state it was filled from.
        notePetState(hatched, eventOf({{"kind", "hatched"}}), state, all);
        QVERIFY(hatched.voteButton);
        notePetState(hatched, eventOf({{"kind", "hatched"}}), state, PetRowHooks{});
        QVERIFY(!hatched.voteButton); // nowhere to vote

        PetRow egg;
        notePetState(egg, eventOf({{"kind", "egg_found"}}), state, all);
        QCOMPARE(egg.eggDays, 7); // a pet, no egg: it hatched
        state.hasPet = false;
        state.eggDays = 4;
        state.eggPaused = true;
        notePetState(egg, eventOf({{"kind", "egg_found"}}), state, all);
        QCOMPARE(egg.eggDays, 4);
        QVERIFY(egg.eggPaused);
        // Losing the state resets the days and the pause, so nothing of the 4 paused days stays on
        // the reused row.
        notePetState(egg, eventOf({{"kind", "egg_found"}}), std::nullopt, all);
        QCOMPARE(egg.eggDays, 0);
        QVERIFY(!egg.eggPaused);
    }

    // The row's extras as laid out: the highlight and hit of the current name, the vote button on
    // the hatching's card, the egg's card with its days, the trick's still in the coat.
    void rowExtrasLaidOut()
    {
        LayoutContext ctx = wideContext();
        // The fields that depend on the pet's state are set by hand from here on, so the layout is
        // tested apart from notePetState.
        PetRow named = petRowFor(eventOf({{"kind", "named"}, {"pet", "Miso"}}), "t", "", {}, "", QDateTime());
        named.namedOpens = true;
        const BubbleLayout n = layoutPetRow(named, ctx);
        QCOMPARE(hitsOfKind(n, HitKind::petNamed).size(), 1);
        QCOMPARE(n.pieces.first().kind, PieceKind::petHighlight); // drawn under the line
        named.namedOpens = false;
        QVERIFY(hitsOfKind(layoutPetRow(named, ctx), HitKind::petNamed).isEmpty());

        PetRow hatched = petRowFor(eventOf({{"kind", "hatched"}}), "t", "", {}, "Room", QDateTime());
        // The height without the button is the measure: the button has to make the row taller, not
        // overlap what is there.
        const double plain = layoutPetRow(hatched, ctx).size.height();
        hatched.voteButton = true;
        const BubbleLayout h = layoutPetRow(hatched, ctx);
        QCOMPARE(piecesOfKind(h, PieceKind::petButton).value(0).text, QStringLiteral("Vote on its name"));
        QCOMPARE(hitsOfKind(h, HitKind::petNameVote).size(), 1);
        QVERIFY(h.size.height() > plain);
        QVERIFY(h.pieces.first().rect.contains(hitsOfKind(h, HitKind::petNameVote)[0].rect));

        PetRow egg = petRowFor(eventOf({{"kind", "egg_found"}}), "t", "", {}, "Room", QDateTime());
        egg.eggDays = 9;
        egg.eggOpens = true;
        const BubbleLayout e = layoutPetRow(egg, ctx);
        QCOMPARE(piecesOfKind(e, PieceKind::petEgg).value(0).count, 7); // clamped
        QCOMPARE(hitsOfKind(e, HitKind::petEgg).size(), 1);
        // The egg's days use the same piece kind as the ranking's bars, and their caption is
        // clamped like the egg: 9 reads as day 7.
        const Piece pips = piecesOfKind(e, PieceKind::petBar).value(0);
        QCOMPARE(pips.text, QStringLiteral("Day 7 of 7"));
        egg.eggOpens = false;
        QVERIFY(hitsOfKind(layoutPetRow(egg, ctx), HitKind::petEgg).isEmpty());

        PetRow trick = petRowFor(eventOf({{"kind", "trick"}, {"trick", "spin"}}), "t", "", {}, "", QDateTime());
        trick.coat = QStringLiteral("grey");
        trick.trick = QStringLiteral("spin");
        const Piece still = piecesOfKind(layoutPetRow(trick, ctx), PieceKind::petMark).value(0);
        QCOMPARE(still.rect.width(), 54.0);
        // The still is described by two strings, the coat in petArt and the trick in key.
        QCOMPARE(still.petArt, QStringLiteral("grey"));
        QCOMPARE(still.key, QStringLiteral("spin"));

        PetRow hungry = petRowFor(eventOf({{"kind", "hungry"}}), "t", "", {}, "", QDateTime());
        hungry.feedButton = true;
        const BubbleLayout f = layoutPetRow(hungry, ctx);
        const QList<HitRegion> feed = hitsOfKind(f, HitKind::petFeed);
        QCOMPARE(feed.size(), 1);
        QVERIFY(std::abs(feed[0].rect.center().x() - ctx.width / 2) < 1); // centred under the line
        // The button must end within the row's own height.
        QVERIFY(feed[0].rect.bottom() <= f.size.height());
    }

    void visitorLines_data()
    {
        QTest::addColumn<int>("state"); // 0 none, 1 no pet, 2 "Miso", 3 unnamed
        QTest::addColumn<QString>("persona");
        QTest::addColumn<bool>("withVisit");
        QTest::addColumn<bool>("visitor");
        QTest::newRow("a visit's line") << 2 << "Miso" << true << true;
        QTest::newRow("no state: own") << 0 << "Pip" << false << false;
        QTest::newRow("no pet here") << 1 << "Miso" << false << true;
        QTest::newRow("own name") << 2 << "Miso" << false << false;
        QTest::newRow("another name") << 2 << "Pip" << false << true;
        QTest::newRow("case counts") << 2 << "miso" << false << true;
        QTest::newRow("unnamed writes as Pet") << 3 << "Pet" << false << false;
        QTest::newRow("unnamed, other name") << 3 << "Kitten" << false << true;
    }
    void visitorLines()
    {
        QFETCH(int, state);
        QFETCH(QString, persona);
        QFETCH(bool, withVisit);
        QFETCH(bool, visitor);
        std::optional<PetRowState> view;
        // State 0 leaves the view empty, meaning not loaded, which differs from 1, a loaded view
        // without a pet. Only 2 sets a name; 3 has a pet whose name is empty.
        if (state > 0) {
            view.emplace();
            view->hasPet = state > 1;
            view->name = state == 2 ? QStringLiteral("Miso") : QString();
        }
        const std::optional<QString> visit = withVisit ? std::optional<QString>(QStringLiteral("v1")) : std::nullopt;
        // A visit id settles it even when the names agree, as in the first row. Without one, the
        // persona is compared with the pet's name, or with "Pet" while it has none.
        QCOMPARE(petLineIsVisitor(view, persona, visit), visitor);
        // The badge follows it.
        PetCardState card;
        // Takes the expected value and not the function's result, so the badge is checked on its
        // own.
        card.visitor = visitor;
        const BubbleLayout l = layoutBubble(petInput(Json{{"kind", "say"}}, card), wideContext());
        const Piece pill = piecesOfKind(l, PieceKind::petPill).value(0);
        QCOMPARE(pill.text, visitor ? QStringLiteral("VISITING") : QStringLiteral("PET"));
    }

    // Below 992 px the cards are compact: the chips sit closer.
    void compactBelow992()
    {
        // Three chips fit side by side, so the gap measured is the one within a line.
        const Json event{{"kind", "guess"}, {"range", Json::array({1, 3})}};
        const auto gapAt = [&](double window) {
            const QList<Piece> chips =
                piecesOfKind(layoutBubble(petInput(event), wideContext(window)), PieceKind::petChip);
            return chips[1].rect.left() - chips[0].rect.right();
        };
        QCOMPARE(gapAt(991), 6.0);
        // 992 itself already counts as wide.
        QCOMPARE(gapAt(992), 8.0);
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output has to be included here, after the
// class, for the slots to be built in.
VEBRIN_TEST(TestPetCards)
#include "pet_cards_test.moc"
