// The egg flow offscreen against a scripted central and community server: the view follows the
// pet from egg to vote to name (the dialog 520, 900, 520 px wide; a sheet below 992 px), the egg's
// days and pause, votes clicked and typed (the own vote shown at once, a moved vote dropping the
// name it alone held, a closed vote saying so), the coats for managers only, the countdown, the
// reveal leading managers on to the settings, and today's faces on the egg. Keeps dark and light
// pictures of each view.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/pets/pet_egg.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_states.h"
#include "features/pets/pet_egg_flow.h"
#include "features/pets/pet_egg_views.h"
#include "features/pets/pet_name_vote.h"
#include "features/pets/pet_screen_parts.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_egg_pips.h"
#include "kit/pets/pet_sprite.h"
#include "screens.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using Stage = pets_ui::PetEggFlow::Stage;

namespace {

QByteArray dump(const Json &value)
{
    return json::dump(value);
}

Json eggAnswer(qint64 days, bool paused, qint64 active, bool gift = false)
{
    Json egg{{"lively_days", days}, {"found_by", gift ? Json::array() : Json::array({"u2", "u3"})}};
    // Today's faces: four members and one who left.
    return Json{{"remote", {{"egg", egg}}},
                {"egg_today",
                 {{"active", active}, {"paused", paused}, {"faces", Json::array({"u2", "gone", "u3", "u4", "u5"})}}}};
}

} // namespace

class TestPetEggFlow : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<testpeer::TestPeer> community;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<PetWatch> watch;
    QStringList settingsOpened;

    SessionContext &session() { return fx->session(); }
    // The central answer of a hatched pet (`name` null while it has none).
    Json centralPet(const Json &name, const Json &tally = Json::array(), const Json &myVote = nullptr,
                    const char *coat = "snow")
    {
        Json pet{{"coat", coat}, {"name", name}, {"name_vote_ends_at", testsupport::isoAt(now + 61 * 60 * 1000)}};
        return Json{{"pet", pet}, {"tally", tally}, {"my_vote", myVote}};
    }
    void serve(const Json &communityAnswer, const Json &central = Json::object())
    {
        community->route("GET", "/pet", Reply::json(200, dump(communityAnswer)));
        peer->route("GET", "/servers/s1/pet", Reply::json(200, dump(central)));
    }
    pets_ui::PetEggFlow *open(int width = 1200)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        ToastMessenger::install(window.get(), &session().app().timers());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        pets_ui::openPetEggFlow(window.get(), session(), QStringLiteral("s1"));
        auto *flow = window->findChild<pets_ui::PetEggFlow *>();
        if (!flow)
            for (QWidget *top : QApplication::topLevelWidgets())
                if ((flow = top->findChild<pets_ui::PetEggFlow *>()))
                    break;
        return flow;
    }
    QDialog *dialogOf(QWidget *w)
    {
        for (; w; w = w->parentWidget())
            if (auto *d = qobject_cast<QDialog *>(w))
                return d;
        return nullptr;
    }
    void reload() { testsupport::await(session().pets().reload(QStringLiteral("s1"))); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        now = testsupport::kBaseMs;
        QVERIFY(startSignedIn());
        community = std::make_unique<testpeer::TestPeer>();
        QVERIFY(community->listen());
        session().pets().noteServerList({{QStringLiteral("s1"), community->baseUrl()}});
        petHooks(session().app()).settings = [this](QWidget *, const QString &server, PetSettingsFocus focus) {
            settingsOpened << server + QLatin1Char(':') + petSettingsFocusName(focus);
        };
    }
    void cleanup()
    {
        watch.reset();
        window.reset();
        petHooks(session().app()).settings = {};
        settingsOpened.clear();
        stopSignedIn();
        community.reset();
    }

    // Egg, hatching and naming turn the view over as the state moves; the dialog widens for the
    // vote and narrows again; opening loads once afresh.
    void followsThePetFromEggToName()
    {
        serve(eggAnswer(4, false, 2));
        peer->route("GET", "/servers/s1", Reply::json(200, R"({"id":"s1","name":"Tea House"})"));
        community->route("GET", "/members",
                         Reply::json(200, R"({"members":[{"user_id":"u5","nickname":"Eve"},{"user_id":"u4","nickname":"Di"},)"
                                          R"({"user_id":"u3","nickname":"Cy"},{"user_id":"u2","nickname":"Bo"}]})"));
        pets_ui::PetEggFlow *flow = open();
        QVERIFY(flow);
        QTRY_COMPARE(flow->stage(), Stage::egg);
        QTRY_VERIFY(community->requests("GET", "/pet").size() >= 1);
        QDialog *dialog = dialogOf(flow);
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->width(), 520);
        // The titles name the server once its record came.
        const auto eggView = [&] { return qobject_cast<pets_ui::PetEggView *>(flow->current()); };
        QTRY_COMPARE(eggView()->title()->text(), QStringLiteral("\u2068Tea House\u2069 found an egg"));
        // Three of today's four known faces, in the faces' order.
        QTRY_COMPARE(eggView()->faceCount(), 3);
        auto *egg = eggView();
        QCOMPARE(egg->todayLine()->text(), QStringLiteral("Today: 2 of 3 members active. One more and today counts."));
        testsupport::saveLive(QStringLiteral("pet-egg-view"), window.get());

        serve(Json{{"remote", {{"pet", {{"coat", "snow"}}}}}, {"can", {{"manage", true}}}},
              centralPet(nullptr, Json::array({Json{{"name", "Miso"}, {"votes", 2}}})));
        reload();
        QTRY_COMPARE(flow->stage(), Stage::vote);
        QTRY_COMPARE(dialog->width(), pets_ui::PetEggFlow::kVoteWidth);
        QVERIFY(flow->vote());
        QCOMPARE(flow->vote()->subtitle()->text(), QStringLiteral("\u2068Tea House\u2069 has a kitten"));

        Json named = centralPet("Miso");
        named["pet"]["name_vote_result"] = Json{{"name", "Miso"}, {"total", 3}, {"top", Json::array({Json{{"name", "Miso"}, {"votes", 3}}})}};
        serve(Json{{"remote", {{"pet", {{"coat", "snow"}, {"name", "Miso"}}}}}}, named);
        reload();
        QTRY_COMPARE(flow->stage(), Stage::named);
        QTRY_COMPARE(dialog->width(), 520);
        // Revealed here, the channel's watch does not reveal it again.
        QVERIFY(pets_ui::petMarks(fx->app()).namedSeen.contains(QStringLiteral("s1:Miso")));
        auto *reveal = qobject_cast<pets_ui::PetNamedView *>(flow->current());
        QVERIFY(reveal);
        QCOMPARE(reveal->countLine()->text(), QStringLiteral("3 of 3 votes."));
        QVERIFY(!reveal->note()); // not a manager
        QCOMPARE(reveal->button()->text(), QStringLiteral("Got it"));
        QTest::mouseClick(reveal->button(), Qt::LeftButton);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QVERIFY(settingsOpened.isEmpty());
    }

    // A window narrower than 992 px gets the sheet; a failed first load says so and stays.
    void sheetAndFailure()
    {
        community->route("GET", "/pet", Reply::json(500, R"({"error":"down"})"));
        pets_ui::PetEggFlow *flow = open(991);
        QVERIFY(flow);
        QTRY_COMPARE(flow->stage(), Stage::failed);
        QVERIFY(window->findChild<BottomSheet *>());
        QVERIFY(!dialogOf(flow));
        serve(eggAnswer(6, false, 3, true));
        reload();
        QTRY_COMPARE(flow->stage(), Stage::egg);
        auto *egg = qobject_cast<pets_ui::PetEggView *>(flow->current());
        QCOMPARE(egg->title()->text(), QStringLiteral("This server got an egg"));
        QCOMPARE(egg->todayLine()->text(), QStringLiteral("Today counts: 3 members active."));
        testsupport::saveLive(QStringLiteral("pet-egg-sheet"), window.get());
    }

    void eggDays_data()
    {
        QTest::addColumn<qint64>("days");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("dayText");
        QTest::addColumn<QString>("toGo");
        QTest::addColumn<int>("stage");
        QTest::newRow("0") << qint64(0) << false << "No lively day yet" << "7 days to go" << int(PetEggStage::egg);
        QTest::newRow("4") << qint64(4) << false << "Day 4 of 7" << "3 days to go" << int(PetEggStage::wobble);
        QTest::newRow("6 paused") << qint64(6) << true << "Day 6 of 7" << "1 day to go" << int(PetEggStage::crack);
        QTest::newRow("9 clamped") << qint64(9) << false << "Day 7 of 7" << "0 days to go" << int(PetEggStage::crack);
    }
    void eggDays()
    {
        QFETCH(qint64, days);
        QFETCH(bool, paused);
        QFETCH(QString, dayText);
        QFETCH(QString, toGo);
        QFETCH(int, stage);
        PetView view;
        view.egg = EggView{days, {}};
        view.eggToday = EggToday{1, {}, paused};
        pets_ui::PetEggView egg(session().app(), view, QStringLiteral("Tea House"), false);
        QCOMPARE(egg.dayText()->text(), dayText);
        QCOMPARE(egg.toGoText()->text(), toGo);
        QCOMPARE(egg.picture()->cell(), PetCell::egg(PetEggStage(stage), 0));
        QCOMPARE(egg.pips()->days(), petEggDaysClamped(days));
        QCOMPARE(egg.pips()->accessibleName(), QStringLiteral("Day %1 of 7").arg(petEggDaysClamped(days)));
        // A waiting egg: greyed and still, the dashed outline, the paused line.
        QCOMPARE(egg.picture()->plays(), !paused);
        QCOMPARE(egg.outlined(), paused);
        QCOMPARE(egg.pausedLine() != nullptr, paused);
        QCOMPARE(egg.title()->text(), QChar(0x2068) + QStringLiteral("Tea House") + QChar(0x2069) +
                                          QStringLiteral(" got an egg"));
        if (paused)
            testsupport::saveScreens(QStringLiteral("pet-egg-paused"), [&] {
                return new pets_ui::PetEggView(session().app(), view, QStringLiteral("Tea House"), false);
            }, QSize(520, 760));
    }

    // The member's vote: the choice follows taps and typing, a vote shows at once (moving it
    // drops the name it alone held), a 409 says the vote closed and changes nothing.
    void votesClickedAndTyped()
    {
        const Json tally = Json::array({Json{{"name", "Miso"}, {"votes", 2}}, Json{{"name", "Pico"}, {"votes", 1}}});
        serve(Json{{"remote", {{"pet", {{"coat", "snow"}}}}}}, centralPet(nullptr, tally, "Pico"));
        pets_ui::PetEggFlow *flow = open();
        QVERIFY(flow);
        QTRY_COMPARE(flow->stage(), Stage::vote);
        pets_ui::PetNameVote *vote = flow->vote();
        QTRY_COMPARE(vote->rows().size(), 2);
        // Nothing typed or picked: the choice is the own vote, not the leader; the button waits.
        QCOMPARE(vote->choice(), std::optional<QString>("Pico"));
        QVERIFY(!vote->voteButton()->isEnabled());
        QVERIFY(vote->yours()->isVisible());
        QVERIFY(vote->rowOf("Pico")->mine() && vote->rowOf("Pico")->isChecked());
        QCOMPARE(vote->closes()->text(), QStringLiteral("closes in 1 h"));
        testsupport::saveLive(QStringLiteral("pet-name-vote"), window.get());

        QTest::mouseClick(vote->rowOf("Miso"), Qt::LeftButton);
        QCOMPARE(vote->voteButton()->text(), QStringLiteral("Vote for \u2068Miso\u2069"));
        QVERIFY(vote->voteButton()->isEnabled());
        // The load after the vote is held back, so the tally the vote made is seen first.
        peer->route("POST", "/servers/s1/pet/name-vote", Reply::json(200, "{}"));
        peer->route("GET", "/servers/s1/pet", Reply::json(200, dump(centralPet(nullptr, tally, "Pico"))).delay(400));
        QSignalSpy settled(vote, &pets_ui::PetNameVote::settled);
        QTest::mouseClick(vote->voteButton(), Qt::LeftButton);
        QTRY_VERIFY(vote->rowOf("Miso") && vote->rowOf("Miso")->mine());
        QVERIFY(!vote->rowOf("Pico")); // it had only this member's vote
        QCOMPARE(peer->requests("POST", "/servers/s1/pet/name-vote").value(0).body, QByteArray(R"({"name":"Miso"})"));
        QTRY_COMPARE(settled.count(), 1);

        // Typed, with spaces around; refused after the close: the toast, the field and tally kept.
        peer->route("POST", "/servers/s1/pet/name-vote", Reply::json(409, R"({"error":"vote_closed"})"));
        QTRY_VERIFY(vote->rowOf("Pico")); // the server's tally again
        QSignalSpy toasts(ToastMessenger::of(vote), &ToastMessenger::toastShown);
        vote->field()->setFocus();
        QTest::keyClicks(vote->field(), QStringLiteral("  Zed "));
        QCOMPARE(vote->choice(), std::optional<QString>("Zed"));
        QTest::keyClick(vote->field(), Qt::Key_Return);
        QTRY_COMPARE(settled.count(), 2);
        QCOMPARE(peer->requests("POST", "/servers/s1/pet/name-vote").last().body, QByteArray(R"({"name":"Zed"})"));
        QTRY_COMPARE(toasts.count(), 1);
        QCOMPARE(toasts.first().first().toString(), QStringLiteral("The vote has closed."));
        QCOMPARE(vote->field()->text(), QStringLiteral("  Zed "));
        QVERIFY(!vote->rowOf("Zed"));
        QCOMPARE(vote->rowOf("Pico")->mine(), true);
    }

    // Coats take taps only from a manager, and not the coat it wears; the countdown follows the
    // clock once a minute.
    void coatsAndCountdown_data()
    {
        QTest::addColumn<bool>("manage");
        QTest::newRow("manager") << true;
        QTest::newRow("member") << false;
    }
    void coatsAndCountdown()
    {
        QFETCH(bool, manage);
        serve(Json{{"remote", {{"pet", {{"coat", "snow"}}}}}, {"can", {{"manage", manage}}}}, centralPet(nullptr));
        pets_ui::PetEggFlow *flow = open(991);
        QVERIFY(flow);
        QTRY_COMPARE(flow->stage(), Stage::vote);
        pets_ui::PetNameVote *vote = flow->vote();
        QCOMPARE(vote->choice(), std::nullopt);
        QCOMPARE(vote->voteButton()->text(), QStringLiteral("Pick or suggest a name"));
        QVERIFY(!vote->voteButton()->isEnabled());
        QVERIFY(!vote->coats()->tileOf(PetCoat::snow)->isEnabled()); // the coat it wears
        QCOMPARE(vote->coats()->tileOf(PetCoat::grey)->isEnabled(), manage);
        if (manage) {
            testsupport::saveLive(QStringLiteral("pet-name-vote-sheet"), window.get());
            community->route("PUT", "/pet/coat", Reply::json(200, "{}"));
            QTest::mouseClick(vote->coats()->tileOf(PetCoat::grey), Qt::LeftButton);
            QTRY_VERIFY(vote->coats()->tileOf(PetCoat::grey) && vote->coats()->tileOf(PetCoat::grey)->selected());
            QCOMPARE(community->requests("PUT", "/pet/coat").value(0).body, QByteArray(R"({"coat":"grey"})"));
        }
        QCOMPARE(vote->closes()->text(), QStringLiteral("closes in 1 h"));
        now += 2 * 60 * 1000;
        QVERIFY(timers().fire(std::chrono::milliseconds(pets_ui::PetNameVote::kRefresh)));
        QCOMPARE(vote->closes()->text(), QStringLiteral("closes in 59 min"));
    }

    // The reveal for a manager leads on to the pet's personality once the dialog closed.
    void revealLeadsManagersOn()
    {
        Json named = centralPet("Miso");
        named["pet"]["name_vote_result"] =
            Json{{"name", "Miso"}, {"total", 6}, {"top", Json::array({Json{{"name", "Miso"}, {"votes", 3}},
                                                                       Json{{"name", "Pico"}, {"votes", 2}},
                                                                       Json{{"name", "Zed"}, {"votes", 1}}})}};
        serve(Json{{"remote", {{"pet", {{"coat", "snow"}, {"name", "Miso"}}}}}, {"can", {{"manage", true}}}}, named);
        pets_ui::PetEggFlow *flow = open();
        QVERIFY(flow);
        QTRY_COMPARE(flow->stage(), Stage::named);
        auto *reveal = qobject_cast<pets_ui::PetNamedView *>(flow->current());
        QCOMPARE(reveal->countLine()->text(),
                 QStringLiteral("3 of 6 votes. \u2068Pico\u2069 got 2, \u2068Zed\u2069 got 1."));
        QVERIFY(reveal->note());
        QCOMPARE(reveal->button()->text(), QStringLiteral("Tell Miso who it is"));
        testsupport::saveLive(QStringLiteral("pet-named"), window.get());
        QTest::mouseClick(reveal->button(), Qt::LeftButton);
        QCOMPARE(settingsOpened, QStringList{"s1:personality"});
    }
};

VEBRIN_TEST(TestPetEggFlow)
#include "pet_egg_flow_test.moc"
