// Ids the pet's requests put into paths travel as one percent-encoded segment each: a visit's
// answer, a channel's permissions and the central feeding, with ids holding "/", "?" and "#".
#include <QtTest>

#include "await.h"
#include "core/pets/pet_service.h"
#include "pet_feed_fixture.h"
#include "test_registry.h"

using petfeedtest::Reply;

// Calls the pet service directly, without a screen, and scripts the answers under the encoded
// paths alone, so an id that was split or sent raw would not get them.
class TestPetPaths : public QObject, private petfeedtest::PetFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(start(992)); }
    void cleanup() { stop(); }

    void idsAreOneSegment()
    {
        PetService &service = session().pets().service();
        // "/" becomes %2F, "?" %3F and "#" %23; the body carries the id unencoded.
        community->route("POST", "/pet/visits/v%2F1%3Fx%23y/answer",
                         Reply::json(200, json::dump(Json{{"id", "v/1?x#y"}})));
        QCOMPARE(testsupport::await(service.answerVisit("s1", "v/1?x#y", true)).id, QStringLiteral("v/1?x#y"));

        community->route("GET", "/channels/c%2F1%3F/my-permissions", Reply::json(200, R"({"permissions":3})"));
        QCOMPARE(testsupport::await(service.channelPermissions("s1", "c/1?")), std::optional<qint64>(3));

        // The refusal has to arrive as PetNotEnoughSparks, which shows that this route answered.
        peer->route("POST", "/servers/s%2F1/pet/feed", Reply::json(402, R"({"error":"Not enough Sparks"})"));
        // The trailing underscore is needed because short is a keyword.
        bool short_ = false;
        try {
            testsupport::await(service.feedMine("s/1", "snack", newPetRequestId()));
        } catch (const PetNotEnoughSparks &) {
            short_ = true;
        }
        QVERIFY(short_);
        QCOMPARE(peer->requests("POST", "/servers/s%2F1/pet/feed").size(), 1);
    }
};

VEBRIN_TEST(TestPetPaths)
#include "pet_paths_test.moc"
