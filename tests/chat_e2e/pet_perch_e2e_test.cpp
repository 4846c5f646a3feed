// The kitten on the message box through the program's real windows against the local service:
// Ada, who owns the server, opens the channel where the kitten sits and pets it by a click; Bob,
// a member in the chat driver's own process, asks it for a spin, and the spin plays on Ada's
// perch. Bob's own pet asks to visit Ada's server: her prompt opens by itself, she lets it in,
// and the guest on her perch does the flip she asks of it, which Bob hears too.
#include <QPushButton>
#include <QtTest>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/pets/pet_states.h"
#include "features/chat/chat_view.h"
#include "features/pets/install_pet_screens.h"
#include "features/pets/pet_guest.h"
#include "features/pets/pet_guest_tricks.h"
#include "features/pets/pet_perch.h"
#include "features/pets/pet_tricks_panel.h"
#include "features/pets/pet_visit_dialogs.h"
#include "home/channel_driver.h"
#include "kit/pets/pet_sprite.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;
using namespace std::chrono_literals;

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

    void aVisitorsTrickReachesBoth()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const auto [serverId, apiUrl] = makeCommunity(ada, QStringLiteral("Tea Room"));
        const QString garden = makeChannel(apiUrl, ada, QStringLiteral("garden"));
        joinCommunity(apiUrl, ada, bob);
        const auto [homeId, homeApi] = makeCommunity(bob, QStringLiteral("Attic"));
        fx->service->givePetEgg(serverId);
        QVERIFY(fx->service->hatchPet(serverId));
        fx->service->setPetPlace(serverId, QStringLiteral("text"), garden);
        fx->service->setPetVisitsOpen(serverId, true);
        fx->service->givePetEgg(homeId);
        QVERIFY(fx->service->hatchPet(homeId, QStringLiteral("snow")));

        QVERIFY(signIn(ada));
        // The program's boot fills the pet's hooks; this window is built without it.
        installPetScreens(testsupport::app());
        testsupport::app().session().pets().setJitter([] { return 0ms; });
        QVERIFY(openChannel(serverId, garden));

        // Bob's pet asks; Ada's prompt opens by itself and she lets it in.
        const Raw asked =
            request("POST", homeApi + QStringLiteral("/pet/visits"), Json{{"host_server_id", serverId}}, bob.access);
        QCOMPARE(asked.status, 200);
        const QString visitId = *json::text(asked.body["id"]);
        QPointer<pets_ui::PetVisitRequest> prompt;
        QVERIFY(spinUntil(
            [&] {
                prompt = home()->window()->findChild<pets_ui::PetVisitRequest *>();
                return prompt && prompt->answering();
            },
            kPatienceMs));
        auto *letIn = prompt->findChild<QPushButton *>(QStringLiteral("pet-visit-let-in"));
        QVERIFY(letIn);
        QTest::mouseClick(letIn, Qt::LeftButton, {}, letIn->rect().center());
        QVERIFY(spinUntil([&] { return !prompt; }, kPatienceMs));

        // The guest sits in the channel the server gave it, on Ada's perch there.
        const Raw pet = request("GET", apiUrl + QStringLiteral("/pet"), std::nullopt, ada.access);
        const std::optional<QString> seat = json::text(pet.body["visitor_channel_id"]);
        QVERIFY(seat);
        if (*seat != garden)
            QVERIFY(openChannel(serverId, *seat));
        pets_ui::PetPerch *perch = nullptr;
        QVERIFY(spinUntil(
            [&] {
                perch = chat() ? chat()->findChild<pets_ui::PetPerch *>() : nullptr;
                return perch && perch->guest() && perch->guest()->isVisible();
            },
            kPatienceMs));
        QCOMPARE(perch->guest()->visit().id, visitId);

        driver = std::make_unique<SecondClient>();
        QVERIFY2(driver->start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(driver->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", *seat}}));

        // Ada taps the guest and asks it for a flip: it plays on her perch and Bob hears it.
        PetSpriteHit *hit = perch->guest()->hit();
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->rect().center());
        pets_ui::PetGuestTricks *tricks = nullptr;
        QVERIFY(spinUntil(
            [&] {
                tricks = home()->window()->findChild<pets_ui::PetGuestTricks *>();
                return tricks && tricks->panel()->chip(QStringLiteral("flip"))->isEnabled();
            },
            kPatienceMs));
        QPushButton *flip = tricks->panel()->chip(QStringLiteral("flip"));
        QTest::mouseClick(flip, Qt::LeftButton, {}, flip->rect().center());
        const std::optional<Json> heard = driver->waitFor("pet_trick_heard", "visit", visitId);
        QVERIFY(heard);
        QCOMPARE(heard->value("trick", std::string()), "flip");
        QVERIFY(spinUntil([&] { return perch->guest()->queue().current() == QStringLiteral("flip"); }, kPatienceMs));
        QVERIFY(!perch->rules().tricks().current());
    }
};

VEBRIN_TEST(TestPetPerchEndToEnd)
#include "pet_perch_e2e_test.moc"
