// The pet's records read from hostile and partial answers, and the two merges of a community and
// a central answer.
#include <QtTest>

#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_records.h"
#include "core/pets/pet_trick_queue.h"
#include "core/pets/pet_tricks.h"
#include "test_registry.h"

namespace {
// For literals known to be valid JSON: the result is dereferenced unchecked, so a malformed text
// doesn't belong here.
Json parse(const char *text)
{
    return *json::parse(QByteArray(text));
}
} // namespace

// The readers never fail on a wrong type or a missing member: they fall back to a default or drop
// the entry, and these tests pin down which. The merges return a new view, so one view can serve
// as the start of several cases.
class TestPetRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyAnswerGivesDefaults()
    {
        const PetView view = PetView::fromJson(Json::object());
        QVERIFY(!view.pet && !view.egg && !view.settings && !view.eggToday);
        QCOMPARE(view.place.kind, PetPlaceKind::hidden);
        QCOMPARE(view.myHearts, 0);
        QCOMPARE(view.can, PetCan{});
        // With no packs in the answer the list is not empty but holds the three defaults, each
        // written as id, sparks, answers.
        QCOMPARE(view.packs, (QList<PetPack>{{"snack", 5, 50}, {"meal", 10, 100}, {"feast", 25, 250}}));
        QVERIFY(view.visitsIn.isEmpty() && view.visitsOut.isEmpty() && !view.visitorChannelId);
    }

    void remoteFields_data()
    {
        QTest::addColumn<QByteArray>("pet");
        QTest::addColumn<QString>("coat");
        QTest::addColumn<bool>("talk");
        QTest::addColumn<qint64>("food");
        QTest::newRow("empty coat") << QByteArray(R"({"coat":""})") << "ginger" << true << qint64(0);
        QTest::newRow("missing coat") << QByteArray(R"({})") << "ginger" << true << qint64(0);
        // A fraction is cut off, not rounded: 3.9 gives 3. The coat is kept as sent.
        QTest::newRow("void kept") << QByteArray(R"({"coat":"void","food":3.9})") << "void" << true << qint64(3);
        QTest::newRow("talk null") << QByteArray(R"({"talk_enabled":null})") << "ginger" << true << qint64(0);
        // Text is not converted: "false" leaves talk at its default of true, and "7" leaves food
        // at 0.
        QTest::newRow("talk text") << QByteArray(R"({"talk_enabled":"false","food":"7"})") << "ginger" << true
                                   << qint64(0);
        // Only a real false turns talk off. The coat is a number here and so falls back to ginger.
        QTest::newRow("talk off") << QByteArray(R"({"talk_enabled":false,"coat":7})") << "ginger" << false << qint64(0);
    }
    void remoteFields()
    {
        QFETCH(QByteArray, pet);
        const PetRemote r = PetRemote::fromJson(*json::parse(pet));
        // QTEST fetches the expected column itself, which is why only pet is fetched by hand.
        QTEST(r.coat, "coat");
        QTEST(r.talkEnabled, "talk");
        QTEST(r.food, "food");
    }

    void placesAndSettings()
    {
        // An away pet has no channel, so an id sent along with that kind is dropped.
        QCOMPARE(PetPlace::fromJson(parse(R"({"kind":"away","channel_id":"c1"})")).channelId, std::nullopt);
        QCOMPARE(PetPlace::fromJson(parse(R"({"kind":"voice","channel_id":""})")).channelId, std::nullopt);
        // A kind the reader doesn't know hides the pet.
        QCOMPARE(PetPlace::fromJson(parse(R"({"kind":"roof"})")).kind, PetPlaceKind::hidden);
        const PetPlace text = PetPlace::fromJson(parse(R"({"kind":"text","channel_id":"c1"})"));
        QCOMPARE(text.channelId, QStringLiteral("c1"));
        QCOMPARE(json::dump(text.toJson()), QByteArray(R"({"kind":"text","channel_id":"c1"})"));
        // No channel is written as an empty string, not as null, and the reader takes an empty id
        // as none.
        QCOMPARE(json::dump(PetPlace{}.toJson()), QByteArray(R"({"kind":"hidden","channel_id":""})"));

        QCOMPARE(PetSettings::fromJson(parse(R"({"answers_per_day":12.7})")).answersPerDay, 12);
        // Two defaults differ: a settings answer without a usable number reads as 1, while a
        // PetSettings built in code starts at 20, as the dump below shows.
        QCOMPARE(PetSettings::fromJson(parse(R"({"answers_per_day":"12"})")).answersPerDay, 1);
        QCOMPARE(PetSettings::fromJson(Json::object()).answersPerDay, 1);
        const PetSettings s;
        // The dump is compared byte by byte, so the order of the members is fixed too.
        QCOMPARE(json::dump(s.toJson()), QByteArray(R"({"greet":true,"diary":true,"diary_channel":null,"sleep":true,)"
                                                    R"("sleep_from":23,"sleep_to":7,"answers_per_day":20,)"
                                                    R"("visits_open":false})"));
        QVERIFY(json::dump(s.toJson(true)).contains(R"("sleep_to":7,"tz":"UTC","answers_per_day")"));
    }

    void blankTexts()
    {
        const Json texts = parse(R"({"a":"  x ","b":"   ","c":3,"d":""})");
        // Blankness is judged without the outer spaces, but the text comes back with them.
        QCOMPARE(pet_json::nonBlank(json::member(texts, "a")), QStringLiteral("  x "));
        QCOMPARE(pet_json::nonBlank(json::member(texts, "b")), std::nullopt);
        QCOMPARE(pet_json::nonBlank(json::member(texts, "c")), std::nullopt);
        QCOMPARE(pet_json::nonBlank(json::member(texts, "missing")), std::nullopt);
        // nonEmpty turns down only a text of length zero, so three spaces pass here and fail
        // nonBlank.
        QCOMPARE(pet_json::nonEmpty(json::member(texts, "b")), QStringLiteral("   "));
        QCOMPARE(pet_json::nonEmpty(json::member(texts, "d")), std::nullopt);
    }

    void eggLists()
    {
        const EggToday today = EggToday::fromJson(parse(R"({"faces":["",1,"a","b"],"paused":"true"})"));
        // Empty and non-text faces are dropped, not replaced, so the list gets shorter.
        QCOMPARE(today.faces, (QStringList{"a", "b"}));
        QVERIFY(!today.paused);
        // Unlike the faces, a number in found_by is kept and turned into text.
        QCOMPARE(EggView::fromJson(parse(R"({"found_by":[1,"u"]})")).foundBy, (QStringList{"1", "u"}));
    }

    void coreMerge()
    {
        const PetView community = PetView::fromJson(
            parse(R"({"remote":{"pet":{"name":"Tom","coat":"snow"},"egg":{"lively_days":2}},"my_bond":{"hearts":4}})"));
        PetView voted = community.withCore(parse(R"({"tally":[{"name":"A","votes":2}],"my_vote":"A"})"));
        QCOMPARE(voted.tally.size(), 1);
        QCOMPARE(voted.myVote, QStringLiteral("A"));

        // An empty central answer keeps the pet and the egg, empties the tally and the vote.
        const PetView empty = voted.withCore(Json::object());
        // A member missing from the central answer means "unchanged" for the pet and the egg, but
        // "none" for the tally and the vote.
        QVERIFY(empty.pet && empty.egg);
        QVERIFY(empty.tally.isEmpty() && !empty.myVote);
        QCOMPARE(empty.packs, PetPack::defaults());
        // An explicit null removes the pet; one pack stands alone.
        const PetView gone = voted.withCore(parse(R"({"pet":null,"packs":[{"id":"x","sparks":1,"answers":2}]})"));
        // The egg stays because this answer doesn't mention it; only the pet was null.
        QVERIFY(!gone.pet && gone.egg);
        QCOMPARE(gone.packs, (QList<PetPack>{{"x", 1, 2}}));
        // No central answer at all changes nothing, unlike the empty object above, which cleared
        // the tally and the vote.
        QCOMPARE(voted.withCore(std::nullopt), voted);

        // A community-only answer: central parts kept, community parts fresh.
        const PetView fresh = PetView::fromJson(parse(
            R"({"remote":{"pet":{"name":"Other","coat":"void"}},"asleep":true,"my_bond":{"hearts":1},"place":{"kind":"text","channel_id":"c"}})"));
        const PetView merged = voted.withCommunity(fresh);
        // The fresh answer has a pet of its own, Other in void, yet the name and coat already
        // known win.
        QCOMPARE(merged.pet->name, QStringLiteral("Tom"));
        QCOMPARE(merged.pet->coat, QStringLiteral("snow"));
        QCOMPARE(merged.myVote, QStringLiteral("A"));
        QVERIFY(merged.egg);
        QVERIFY(merged.asleep);
        // The fresh value replaces the old one: 4 hearts become 1, not the larger or the sum.
        QCOMPARE(merged.myHearts, 1);
        QCOMPARE(merged.place.channelId, QStringLiteral("c"));
    }

    void namedResultIgnoresCase()
    {
        PetRemote pet = PetRemote::fromJson(parse(R"({"name":"Milo","name_vote_result":{"name":"MILO","total":3}})"));
        QVERIFY(pet.namedResult());
        // The vote result counts only while it matches the pet's name, so a pet without a name has
        // none.
        pet.name.reset();
        QVERIFY(!pet.namedResult());
    }

    void stateEventVisitors()
    {
        const PetStateEvent none = PetStateEvent::fromJson(parse(R"({"type":"pet_state"})"));
        // A missing list stays unset and does not become empty, so "not mentioned" can be told
        // from "nobody here".
        QVERIFY(!none.visitors);
        QCOMPARE(none.place.kind, PetPlaceKind::hidden);
        const PetStateEvent some =
            PetStateEvent::fromJson(parse(R"({"visitors":[{"id":""},7,{"id":"v1","state":"active"}]})"));
        // The entry with an empty id and the bare number are dropped, which leaves one of three.
        QCOMPARE(some.visitors->size(), 1);
        QCOMPARE(some.visitors->first().id, QStringLiteral("v1"));
    }

    void trickQueue()
    {
        PetTrickQueue<QString> q;
        // add returns true only when the trick starts at once; a trick that has to wait gives
        // false.
        QVERIFY(q.add("flip"));
        QVERIFY(!q.add("spin"));
        QVERIFY(!q.add("dance")); // replaces the waiting one
        QCOMPARE(q.done(), QStringLiteral("dance"));
        // plays counts tricks started, not added: flip and dance make 2, and spin, replaced while
        // waiting, never counts.
        QCOMPARE(q.plays(), 2);
        QCOMPARE(q.done(), std::nullopt);
        QVERIFY(q.add("flip"));
        // The trick already playing is not started again by a second add.
        QVERIFY(!q.add("flip"));
        q.clear();
        QVERIFY(!q.current() && !q.next());
        // Clearing empties both places but keeps the count, so the next start makes it 4.
        QCOMPARE(q.plays(), 3);
        QVERIFY(q.add("flip"));
        QCOMPARE(q.plays(), 4);
    }

    void shownNames()
    {
        const QString unnamed = i18n::tr("pet_unnamed");
        // Guards the comparisons below: if the text were empty or just the key, they could pass
        // without a real translation.
        QVERIFY(!unnamed.isEmpty() && unnamed != QLatin1String("pet_unnamed"));
        PetRemote pet;
        QCOMPARE(petName(std::nullopt), unnamed);
        QCOMPARE(petName(pet), unnamed);
        pet.name = QStringLiteral("   ");
        QCOMPARE(petName(pet), unnamed);
        // The shown name is trimmed, while the record itself keeps its spaces.
        pet.name = QStringLiteral("  Milo ");
        QCOMPARE(petName(pet), QStringLiteral("Milo"));
        PetVisit visit;
        QCOMPARE(petVisitorName(visit), unnamed);
    }

    void tricksCatalogue()
    {
        // A fixed count, so adding or removing a trick has to be matched here.
        QCOMPARE(petTricks().size(), 19);
        QVERIFY(isPetTrick("purr"));
        QVERIFY(!isPetTrick("moonwalk"));
        QVERIFY(isFreePetTrick("cheer"));
        QVERIFY(!isFreePetTrick("rather"));
    }
};

VEBRIN_TEST(TestPetRecords)
#include "pet_records_test.moc"
