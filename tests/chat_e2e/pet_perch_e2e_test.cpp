// The kitten on the message box through the program's real windows against the local service:
// Ada, who owns the server, opens the channel where the kitten sits and pets it by a click; Bob,
// a member in the chat driver's own process, asks it for a spin, and the spin plays on Ada's
// perch.
#include <QtTest>

#include "features/chat/chat_view.h"
#include "features/pets/pet_perch.h"
#include "home/channel_driver.h"
#include "kit/pets/pet_sprite.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;

class TestPetPerchEndToEnd : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    std::unique_ptr<SecondClient> driver; // Bob, in his own process

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup()
    {
        driver.reset();
        stopService();
    }

    void ownerPetsAndAMembersTrickPlays()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const auto [serverId, apiUrl] = makeCommunity(ada, QStringLiteral("Tea Room"));
        const QString garden = makeChannel(apiUrl, ada, QStringLiteral("garden"));
        joinCommunity(apiUrl, ada, bob);
        fx->service->givePetEgg(serverId);
        QVERIFY(fx->service->hatchPet(serverId));
        fx->service->setPetPlace(serverId, QStringLiteral("text"), garden);

        QVERIFY(signIn(ada));
        QVERIFY(openChannel(serverId, garden));
        auto *perch = chat()->findChild<pets_ui::PetPerch *>();
        QVERIFY(perch);
        QVERIFY(spinUntil([&] { return perch->kitten()->isVisible(); }, kPatienceMs));
        QCOMPARE(perch->shown(), PetPerchShow::kitten);

        // Ada pets it: the bond card shows at once and the service counts her heart.
        QWidget *kitten = perch->kitten();
        QTest::mouseClick(kitten, Qt::LeftButton, {}, kitten->rect().center());
        QVERIFY(perch->rules().bondShown());
        QVERIFY(spinUntil(
            [&] {
                const Raw pet = request("GET", apiUrl + QStringLiteral("/pet"), std::nullopt, ada.access);
                return pet.status == 200 && pet.body["my_bond"].value("hearts", 0) == 1;
            },
            kPatienceMs));

        // Bob asks for a spin from his own process; Ada's perch plays it to its end.
        driver = std::make_unique<SecondClient>();
        QVERIFY2(driver->start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(driver->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", garden}}));
        driver->command(Json{{"cmd", "pet_trick"}, {"trick", "spin"}, {"server_id", serverId}});
        const std::optional<Json> asked = driver->waitFor("pet_tricked");
        QVERIFY(asked);
        QVERIFY2(asked->value("ok", false), json::dump(*asked).constData());
        QVERIFY(spinUntil([&] { return perch->rules().tricks().current() == QStringLiteral("spin"); }, kPatienceMs));
        QVERIFY(perch->trickClock().running());
        QVERIFY(spinUntil([&] { return !perch->rules().tricks().current(); }, kPatienceMs));
    }
};

VEBRIN_TEST(TestPetPerchEndToEnd)
#include "pet_perch_e2e_test.moc"
