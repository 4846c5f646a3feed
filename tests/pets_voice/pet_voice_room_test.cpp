// The kitten in a voice room against a scripted server: it comes with the pet's place, sits at the
// member area's end corner with the Tricks button and (in the wave view) the pill, plays a member's
// "purr" once and not while deafened, and goes when the pet leaves; pictures at 600 and 992 px.
// The member list's pet section: shown for a pet that is not hidden, with its food or its visit.
#include <QtTest>
#include <nlohmann/json.hpp>

#include "await.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_states.h"
#include "core/pets/pet_voice.h"
#include "core/sound/sound_notification_service.h"
#include "core/theme/app_colors.h"
#include "core/voice_view/room_modes.h"
#include "features/members/members_sidebar.h"
#include "features/pets/pet_in_voice.h"
#include "features/pets/pet_member_section.h"
#include "features/voice/voice_channel.h"
#include "features/voice/voice_channel_content.h"
#include "features/voice/voice_controls_row.h"
#include "kit/pets/pet_sheet_cache.h"
#include "peer_session.h"
#include "screens.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace std::chrono_literals;
using namespace voice_view;

namespace {

// Notes the asset of each sound in place of playing it, so a test can count what would have been
// heard.
class RoomSoundSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &source, double, bool) override { played << source.asset; }
    void stop(const QString &) override {}
    QStringList played;
};

// Members have their microphone on; the one marked local stands for the user of this session.
voice::VoiceParticipant roomMember(const char *id, const char *name, bool local = false)
{
    voice::VoiceParticipant p;
    p.identity = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    p.local = local;
    p.micEnabled = true;
    return p;
}

// A connected room whose channel id, "v1", is the one the tests place the pet in. That match
// brings the kitten in; changing the id or the connection on a copy of these inputs takes it away.
RoomInputs lounge()
{
    RoomInputs in;
    in.channelId = QStringLiteral("v1");
    in.channelName = QStringLiteral("Lounge");
    in.isConnected = true;
    in.currentUserId = QStringLiteral("me");
    in.members.participants = {roomMember("me", "Ada", true), roomMember("u2", "Bea"), roomMember("u3", "Cy")};
    in.soundboardServerId = QStringLiteral("s1");
    in.petServerId = QStringLiteral("s1");
    return in;
}

// A null channel leaves the id out. The food of 5 is above zero, so a test that needs a hungry pet
// overwrites it.
Json petAt(const char *kind, const char *channel)
{
    Json place{{"kind", kind}};
    if (channel)
        place["channel_id"] = channel;
    return Json{{"remote", {{"pet", {{"name", "Miso"}, {"coat", "cream"}, {"food", 5}}}}}, {"place", place}};
}

} // namespace

// Each test scripts the pet's reply, opens a room or a member list on the session, and then
// changes the pet with frames or the room with new inputs. The widgets are locals of the test and
// are gone before cleanup() ends the session they point into.
class TestPetVoiceRoom : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    VoiceViewModes modes;
    // Shared with the app's sound service, so the test can still read the list while the service
    // plays into it.
    std::shared_ptr<RoomSoundSink> sink;
    QStringList opened;

    PetStates &pets() { return fx->session().pets(); }
    void sendFrame(const Json &frame) { peer->sendFrame(json::dumpText(frame)); }

    // The view gets bare pointers to the modes and to the session's pets, so it must not outlive
    // the test. Events are processed once before returning, so the first layout is done when a
    // test measures it.
    std::unique_ptr<VoiceChannel> room(QSize size)
    {
        VoiceChannelActions actions;
        actions.pets = &pets();
        auto view = std::make_unique<VoiceChannel>(fx->app(), &modes, std::move(actions));
        view->setInputs(lounge());
        view->resize(size);
        view->show();
        QApplication::processEvents();
        return view;
    }
    static PetInVoice *petOf(VoiceChannel &view) { return view.content()->petInVoice(); }
    // petInVoice() can be null, as it is when the room watches no server, so the pointer is tested
    // first.
    static bool kittenShown(VoiceChannel &view) { return petOf(view) && petOf(view)->present(); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl(), false));
        await(fx->session().api().communityWs->connect());
        QVERIFY(peer->waitForSockets(1));
        installPetPictures(fx->app());
        // An hour is far beyond the 5 s waits used here, so nothing delayed by the jitter comes
        // due during a test.
        pets().setJitter([] { return std::chrono::milliseconds(std::chrono::hours(1)); });
        pets().noteServerList({{QStringLiteral("s1"), peer->baseUrl()}});
        peer->route("GET", "/servers/s1/pet", Reply::json(200, "{}"));
        sink = std::make_shared<RoomSoundSink>();
        fx->app().sounds().setSink(sink);
        fx->app().sounds().setVolume(1.0);
        // The preload state is not part of the session, so a new session alone would not clear it
        // between tests.
        pet_voice::resetPreloadForTesting();
        opened.clear();
        // Records the server whose tricks panel was asked for; the list is emptied just before, so
        // each test counts from zero.
        petHooks(fx->app()).tricks = [this](QWidget *, const QString &id) { opened << id; };
    }
    void cleanup()
    {
        // Has to come before the session ends, because the sound service is reached through its
        // app.
        fx->app().sounds().setSink(nullptr);
        stopPeerSession();
    }

    void kittenComesWithThePetAndPurrsOnce()
    {
        // Scripted before the room opens, as the room asks for the pet once it is shown.
        peer->route("GET", "/pet", Reply::json(200, json::dump(petAt("voice", "v1"))));
        auto view = room(QSize(992, 620));
        QVERIFY(QTest::qWaitFor([&] { return kittenShown(*view); }, 5000));
        PetVoiceKitten *kitten = petOf(*view)->kitten();
        QVERIFY(kitten->isVisible());
        // At the end-bottom corner of the member area's body, inset 24.
        const QRect body = view->content()->body()->geometry();
        // Both sides use QRect's inclusive right edge, so the difference is exactly the inset of
        // 24. Downwards there is none: the bottoms match.
        QCOMPARE(kitten->geometry().right(), body.right() - 24);
        QCOMPARE(kitten->geometry().bottom(), body.bottom());

        // The Tricks button opens the panel of the room's server.
        QVERIFY(QTest::qWaitFor([&] { return view->controls()->petTricks() != nullptr; }, 5000));
        // The controls row hands the button out as a plain widget; the cast gives null if it is of
        // another type, which the next check catches.
        auto *tricks = qobject_cast<PetTricksButton *>(view->controls()->petTricks());
        QVERIFY(tricks && tricks->isVisible());
        // At 992 px there is room for the full button. The 600 px room below has the compact one.
        QVERIFY(!tricks->compact());
        QTest::mouseClick(tricks, Qt::LeftButton);
        QCOMPARE(opened, QStringList{QStringLiteral("s1")});

        // The wave view shows the pet's pill.
        view->content()->setMode(VoiceViewMode::waves);
        QApplication::processEvents();
        QVERIFY(view->content()->petPill());
        // The pill exists as soon as the mode changes, but may be shown a little later.
        QVERIFY(QTest::qWaitFor([&] { return view->content()->petPill()->isVisible(); }, 5000));
        QCOMPARE(view->content()->petPill()->name(), QStringLiteral("Miso"));
        testsupport::saveLive(QStringLiteral("pet_voice_room_waves_992"), view.get());
        // Back to the list before the purr, so the next picture shows the kitten in the member
        // area.
        view->content()->setMode(VoiceViewMode::list);
        QApplication::processEvents();

        // A member's purr plays once.
        sendFrame(Json{{"type", "pet_trick"}, {"trick", "purr"}, {"by", "u2"}});
        QVERIFY(QTest::qWaitFor([&] { return !sink->played.isEmpty(); }, 5000));
        // Compares the whole list, so a wrong sound or a second play by then fails as well.
        QCOMPARE(sink->played, QStringList{sounds::assetOf(SoundType::petPurr)});
        QVERIFY(QTest::qWaitFor([&] { return kitten->line() == i18n::tr(QStringLiteral("pet_sound_purr")); }, 5000));
        testsupport::saveLive(QStringLiteral("pet_voice_room_992"), view.get());

        // Deafened: the next purr is seen, not heard.
        RoomInputs deaf = lounge();
        // Everything else stays as in lounge(), so the room keeps its kitten and just the hearing
        // changes.
        deaf.own.deafened = true;
        view->setInputs(deaf);
        kitten->pet(); // the purr playing ends
        // Waits for the petting to be over, so that a trick found in the queue below is the new
        // purr and not the earlier one.
        QVERIFY(QTest::qWaitFor([&] { return !kitten->petted(); }, 5000));
        sendFrame(Json{{"type", "pet_trick"}, {"trick", "purr"}, {"by", "u3"}});
        // Proves that the frame has arrived and the kitten is playing it. Without this wait the
        // sound count below could be unchanged just because nothing had happened yet.
        QVERIFY(QTest::qWaitFor([&] { return kitten->queue().current().has_value(); }, 5000));
        // Still the one purr from before the user was deafened.
        QCOMPARE(sink->played.size(), 1);

        // The pet is called away: the kitten and its button go.
        sendFrame(Json{{"type", "pet_state"},
                       {"place", {{"kind", "text"}, {"channel_id", "c1"}}},
                       {"food", 5},
                       {"name", "Miso"},
                       {"coat", "cream"}});
        // The frame alone moves the pet to a text channel; the scripted reply still says "v1", so
        // the change cannot come from loading it again.
        QVERIFY(QTest::qWaitFor([&] { return !kittenShown(*view); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return view->controls()->petTricks() == nullptr; }, 5000));
    }

    void narrowRoomAndNoPetElsewhere()
    {
        peer->route("GET", "/pet", Reply::json(200, json::dump(petAt("voice", "v1"))));
        auto view = room(QSize(600, 620));
        QVERIFY(QTest::qWaitFor([&] { return kittenShown(*view); }, 5000));
        PetVoiceKitten *kitten = petOf(*view)->kitten();
        QCOMPARE(kitten->spriteSize(), pet_voice::kNarrowSize);
        const QRect body = view->content()->body()->geometry();
        // The narrow room keeps an inset of 6 where the wide one has 24.
        QCOMPARE(kitten->geometry().right(), body.right() - 6);
        QVERIFY(QTest::qWaitFor([&] { return view->controls()->petTricks() != nullptr; }, 5000));
        QVERIFY(qobject_cast<PetTricksButton *>(view->controls()->petTricks())->compact());
        testsupport::saveLive(QStringLiteral("pet_voice_room_600"), view.get());

        // Another room of the same server: no kitten there.
        RoomInputs other = lounge();
        other.channelId = QStringLiteral("v2");
        view->setInputs(other);
        // The room still belongs to a server with a pet, so the object that watches it stays and
        // just reports no kitten.
        QVERIFY(QTest::qWaitFor([&] { return petOf(*view) && !kittenShown(*view); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return view->controls()->petTricks() == nullptr; }, 5000));
        // Not connected: nothing is watched.
        RoomInputs outside = lounge();
        outside.isConnected = false;
        outside.petServerId.reset();
        view->setInputs(outside);
        // With no server to watch, the object itself goes, and at once: the new inputs are enough
        // and no reply is awaited.
        QVERIFY(!petOf(*view));
    }

    void memberListShowsThePet()
    {
        Json hungry = petAt("text", "c1");
        // Replaces the 5 from petAt() to get the hungry row.
        hungry["remote"]["pet"]["food"] = 0;
        peer->route("GET", "/pet", Reply::json(200, json::dump(hungry)));
        QStringList cards;
        petHooks(fx->app()).card = [&cards](QWidget *, const QString &id) { cards << id; };
        members::MembersPaneInputs inputs;
        // Points the list at the scripted peer, under the id the session knows the pet's server
        // by.
        inputs.target = CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1"));
        members::MembersSidebar side(fx->session(), inputs);
        side.resize(members::MembersSidebar::kWidth, 600);
        side.show();
        QVERIFY(QTest::qWaitForWindowExposed(&side));
        // A row of the painted list under its "PET" heading, 64 high.
        QVERIFY(QTest::qWaitFor([&] { return side.pet().has_value(); }, 5000));
        // Row 0 is the heading, so the pet comes at 1.
        const int at = side.petRow();
        QCOMPARE(at, 1);
        QAbstractItemView *list = side.view();
        const QModelIndex row = list->model()->index(at, 0);
        QCOMPARE(list->model()->index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("PET"));
        QCOMPARE(row.data(Qt::DisplayRole).toString(), QStringLiteral("Miso"));
        QCOMPARE(list->visualRect(row).height(), kPetMemberRowHeight);
        // Food 0: the hungry cell's row with an empty red bar.
        QCOMPARE(side.pet()->cellColumn, 2);
        // Empty while the pet is at home; the away case below fills it.
        QCOMPARE(side.pet()->awayLine, QString());
        QCOMPARE(side.pet()->food, 0);
        // The red differs between the light and the dark palette, so the expected value is chosen
        // by the one in use.
        QCOMPARE(petMemberFoodColor(side.pet()->food), AppColors::isLight() ? QColor(0xFFB42318) : QColor(0xFFF44336));
        // The row is painted and has no widget of its own, so the click goes to the list's
        // viewport at the middle of the row's rectangle.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        QCOMPARE(cards, QStringList{QStringLiteral("s1")});
        testsupport::saveLive(QStringLiteral("pet_member_row_hungry"), &side);

        // Away on a visit to a named host: where it is, no bar.
        sendFrame(Json{
            {"type", "pet_state"}, {"place", {{"kind", "away"}}}, {"food", 80}, {"name", "Miso"}, {"coat", "cream"}});
        // Tests for a pet first, since the section can be empty while the list is updated and
        // reading the line would then be invalid.
        QVERIFY(QTest::qWaitFor([&] { return side.pet() && side.pet()->awayLine == QStringLiteral("Miso is away"); },
                                5000));
        QVERIFY(side.pet()->away);
        testsupport::saveLive(QStringLiteral("pet_member_row_away"), &side);
        // Hidden: no section at all.
        sendFrame(Json{
            {"type", "pet_state"}, {"place", {{"kind", "hidden"}}}, {"food", 80}, {"name", "Miso"}, {"coat", "cream"}});
        QVERIFY(QTest::qWaitFor([&] { return !side.pet(); }, 5000));
        QCOMPARE(side.petRow(), -1);
        // No rows at all: the "PET" heading has to go together with the pet's row, not stay behind
        // over an empty section.
        QCOMPARE(list->model()->rowCount(), 0);
    }
};

VEBRIN_TEST(TestPetVoiceRoom)
#include "pet_voice_room_test.moc"
