// Feeding the kitten end to end: Ada, the owner, in the program's own window on the local
// service; Bob, a member, in the chat driver's process. Ada opens her server's channel and the
// feed sheet (as the pet card's Feed button does); her 5 Sparks buy a snack, leaving 0; the
// kitten's food grows by the snack's answers, and the "fed" row reaches Ada's chat and Bob's
// socket once.
#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include "channel_list_probe.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/session_context.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_states.h"
#include "features/chat/chat_view.h"
#include "features/home/home_screen.h"
#include "features/pets/install_pet_screens.h"
#include "features/pets/pet_feed_sheet.h"
#include "home/home_driver.h"
#include "home/rail_input.h"
#include "localsvc/localsvc_fixture.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// Compared whole with the message content, in Ada's chat state and in Bob's socket events alike,
// so a reworded row shows up here as a timed-out wait.
const QString kFedRow = QStringLiteral("Fed a snack. Thank you!");

} // namespace

class TestPetFeedEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    ChatView *chat() const { return home() ? home()->findChild<ChatView *>() : nullptr; }
    // Gives 0 while no chat view exists, so it can be polled at any time. It returns a count
    // rather than a bool so that a row shown twice gives 2 and never meets the wait for exactly 1.
    int fedRowsInChat() const
    {
        int rows = 0;
        if (ChatView *view = chat())
            for (const ChatMessage &m : view->state().messages())
                rows += m.content() == kFedRow;
        return rows;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    // When this check fails, Qt Test skips the test function, so the steps below never run without
    // a service.
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

    void snackFromFiveSparks()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const Raw created =
            request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", "Tea Room"}}, ada.access);
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        // Taken by position, as the first channel listed. The summon, Bob's sign-in and Ada's
        // click all use this one id, so both of them are on the channel where the row is expected.
        const QString general = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);
        const QString code =
            *json::text(request("POST", apiUrl + QStringLiteral("/invites"), Json::object(), ada.access).body["code"]);
        QVERIFY(request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, bob.access).status <
                300);
        fx->service->givePetEgg(serverId);
        QVERIFY(fx->service->hatchPet(serverId));
        const Raw summoned = request("POST", apiUrl + QStringLiteral("/pet/summon"),
                                     Json{{"kind", "text"}, {"channel_id", general.toStdString()}}, ada.access);
        QCOMPARE(summoned.status, 200);
        // Set before the sheet opens, because the sheet's own reading of the balance is compared
        // with 5 further down.
        fx->service->setSparks(fx->userId(ada), 5);

        // Bob is connected before Ada feeds, so that the row reaches him as a live event. As a
        // local, the driver is destroyed when the function returns, even on a failed check, and so
        // before cleanup() stops the service.
        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", general}}));

        installPetScreens(testsupport::app());
        startProgramWindow();
        QVERIFY(signInHere(ada));
        QVERIFY(spinUntil([&] { return testsupport::tileListed(home(), serverId); }, kPatienceMs));
        QVERIFY(testsupport::clickTile(home(), serverId));
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), general); }, kPatienceMs));
        QVERIFY(testsupport::clickChannelRow(home(), general));
        QVERIFY(spinUntil([&] { return chat() != nullptr; }, kPatienceMs));

        SessionContext &session = *home()->controller().session();
        const std::shared_ptr<PetWatch> pet = session.pets().watch(serverId);
        // A view can be there without a pet. Both are awaited because the food check near the end
        // reads through them with no test of its own.
        QVERIFY(spinUntil([&] { return pet->state().read().view && pet->state().read().view->pet; }, kPatienceMs));
        showPetFeed(petHooks(testsupport::app()), chat(), serverId);
        pets_ui::PetFeedSheet *sheet = nullptr;
        QVERIFY(spinUntil(
            [&] {
                // Looked up afresh on each poll, since the sheet may not exist yet. The wallet
                // request may end in an answer or a failure, but it must have ended, and the
                // button must be enabled or the click would do nothing.
                sheet = programWindow->findChild<pets_ui::PetFeedSheet *>();
                return sheet && sheet->inputs().mine && sheet->walletAsked() &&
                       (sheet->inputs().wallet || sheet->inputs().walletFailed) && sheet->feedButton() &&
                       sheet->feedButton()->isEnabled();
            },
            kPatienceMs));
        QCOMPARE(*sheet->inputs().mine, qint64(5));
        QCOMPARE(sheet->choice().selected->id, QStringLiteral("snack"));
        // Turns null when the sheet is destroyed, so the wait after the click is for its deletion,
        // not just for it to be hidden.
        QPointer<QWidget> open(sheet);
        QTest::mouseClick(sheet->feedButton(), Qt::LeftButton);
        QVERIFY2(spinUntil([&] { return !open; }, kPatienceMs), "the sheet stayed open");

        // Read once, with no wait: by the time the sheet is gone the service must already have
        // taken the 5 Sparks.
        QCOMPARE(fx->service->sparksBalance(fx->userId(ada)), qint64(0));
        QVERIFY(spinUntil([&] { return pet->state().read().view->pet->food == 50; }, kPatienceMs));
        QVERIFY2(b.waitFor("new_message", "content", kFedRow), "Bob heard no fed row");
        QVERIFY(spinUntil([&] { return fedRowsInChat() == 1; }, kPatienceMs));
        // One match is enough for waitFor, so a repeat would pass it. Each matching event adds 1
        // here, and a row sent twice would give 2 and fail.
        int heard = 0;
        for (const Json &e : b.events)
            heard +=
                e.value("event", std::string()) == "new_message" && json::text(e.value("content", Json())) == kFedRow;
        QCOMPARE(heard, 1);
    }
};

VEBRIN_TEST(TestPetFeedEndToEnd)
#include "pet_feed_e2e_test.moc"
