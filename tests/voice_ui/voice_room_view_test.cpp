// The voice room view offscreen: which face and banner each state of the session shows, what its
// controls and the member menu send, the speaking ring's hold on manual timers, a refused
// moderation's notice; the call panel of a conversation following the window's voice session; and
// the pictures of the pane, the member menu, the voice panel and the call panel, dark and light.
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include "core/dm/dm_call_service.h"
#include "core/l10n/translations.h"
#include "dm/dm_peer.h"
#include "features/channel_list/channel_list_pane.h"
#include "features/channel_list/channel_list_view.h"
#include "features/channel_list/voice_panel.h"
#include "features/dm/dm_call_card_host.h"
#include "features/dm/dm_call_views.h"
#include "features/dm/dm_view.h"
#include "features/home/home_voice_room.h"
#include "features/voice/voice_room_view.h"
#include "features/voice/voice_tile_grid.h"
#include "home/home_fixture.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;
using testsupport::click;
using namespace voice_room;

namespace {

constexpr QSize kPane(760, 520);

Tile tile(const QString &id, const QString &name, bool local = false)
{
    Tile t;
    t.identity = id;
    t.userId = id;
    t.name = name;
    t.local = local;
    return t;
}

// In channel "v1" with the user and three others: Bea speaks, Cy is muted by the server and
// deafened, Dan's camera is on over a poor link.
RoomInputs fourInRoom()
{
    RoomInputs in;
    in.roomId = QStringLiteral("v1");
    in.roomName = QStringLiteral("Lounge");
    in.connected = true;
    in.micOn = true;
    in.selfUserId = QStringLiteral("me");
    Tile me = tile(QStringLiteral("me"), QStringLiteral("Ada"), true);
    Tile bea = tile(QStringLiteral("u2"), QStringLiteral("Bea"));
    bea.speaking = true;
    bea.quality = Quality::excellent;
    Tile cy = tile(QStringLiteral("u3"), QStringLiteral("Cy"));
    cy.serverMuted = true;
    cy.deafened = true;
    cy.quality = Quality::good;
    Tile dan = tile(QStringLiteral("u4"), QStringLiteral("Dan"));
    dan.camera = true;
    dan.micOff = true;
    dan.quality = Quality::poor;
    in.tiles = {me, bea, cy, dan};
    in.moderatable = {QStringLiteral("u2"), QStringLiteral("u3"), QStringLiteral("u4")};
    return in;
}

QCoro::Task<bool> answer(bool taken)
{
    co_return taken;
}

} // namespace

class TestVoiceRoomView : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    qint64 now = 1'700'000'000'000;
    QStringList sent; // what the view asked for, in order
    QStringList notices;
    bool moderationTaken = true;

    VoiceRoomActions actions()
    {
        VoiceRoomActions a;
        const auto record = [this](const char *what) { return [this, what] { sent << QString::fromLatin1(what); }; };
        a.join = record("join");
        a.leave = record("leave");
        a.toggleMic = record("mic");
        a.toggleDeafen = record("deafen");
        a.toggleCamera = record("camera");
        a.resumeAudio = record("resume");
        a.setVolume = [this](const QString &user, int percent) {
            sent << QStringLiteral("volume %1 %2").arg(user).arg(percent);
        };
        a.serverMute = [this](QString user, bool on) {
            sent << QStringLiteral("mute %1 %2").arg(user).arg(on ? 1 : 0);
            return answer(moderationTaken);
        };
        a.serverDeafen = [this](QString user, bool on) {
            sent << QStringLiteral("deafen %1 %2").arg(user).arg(on ? 1 : 0);
            return answer(moderationTaken);
        };
        a.disconnect = [this](QString user) {
            sent << QStringLiteral("disconnect ") + user;
            return answer(moderationTaken);
        };
        a.notice = [this](const QString &text) { notices << text; };
        return a;
    }
    std::unique_ptr<VoiceRoomView> shown(const RoomInputs &in)
    {
        auto view = std::make_unique<VoiceRoomView>(fx->app(), actions());
        view->setInputs(in);
        view->resize(kPane);
        view->show();
        QApplication::processEvents();
        return view;
    }
    // A left click in the middle of `identity`'s tile.
    static void clickTile(VoiceRoomView &view, const QString &identity)
    {
        VoiceTileGrid *grid = view.grid();
        const QPoint at = grid->tileRect(identity).center();
        QTest::mouseMove(grid, at);
        QTest::mouseClick(grid, Qt::LeftButton, {}, at);
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixture::Options{.manualTimers = true});
        fx->app().setClock([this] { return now; });
        sent.clear();
        notices.clear();
        moderationTaken = true;
    }
    void cleanup() { fx.reset(); }

    // Outside the room the join face; in it one banner at a time: connecting with its attempt,
    // then a lost link, then sound that cannot play (the only one with the resume button).
    void faces_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("inRoom");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("resume");
        const QString attempt =
            i18n::tr(QStringLiteral("voice_connecting")) + QStringLiteral(" · ") +
            i18n::trArgs(QStringLiteral("voice_attempt"), {{QStringLiteral("n"), "2"}, {QStringLiteral("total"), "3"}});
        QTest::newRow("outside") << "outside" << false << "" << false;
        QTest::newRow("connecting") << "connecting" << true << attempt << false;
        QTest::newRow("connected") << "connected" << true << "" << false;
        QTest::newRow("reconnecting") << "reconnecting" << true << i18n::tr(QStringLiteral("voice_reconnecting"))
                                      << false;
        QTest::newRow("sound blocked") << "blocked" << true << i18n::tr(QStringLiteral("voice_audio_blocked")) << true;
    }
    void faces()
    {
        QFETCH(QString, state);
        QFETCH(bool, inRoom);
        QFETCH(QString, banner);
        QFETCH(bool, resume);
        RoomInputs in = fourInRoom();
        in.connected = state == QLatin1String("connected") || state == QLatin1String("blocked");
        in.connecting = state == QLatin1String("connecting");
        in.attempt = in.connecting ? 2 : 0;
        in.reconnecting = state == QLatin1String("reconnecting");
        in.audioBlocked = state == QLatin1String("blocked");
        const auto view = shown(in);
        QCOMPARE(view->roomFace()->isVisible(), inRoom);
        QCOMPARE(view->joinFace()->isVisible(), !inRoom);
        QCOMPARE(view->statusBanner()->isVisible(), !banner.isEmpty());
        if (!banner.isEmpty())
            QCOMPARE(view->statusBanner()->text(), banner);
        QCOMPARE(view->resumeButton()->isVisible(), resume);
        if (!inRoom) {
            click(view->joinButton());
            QCOMPARE(sent, QStringList{"join"});
            return;
        }
        if (resume) {
            click(view->resumeButton());
            QCOMPARE(sent, QStringList{"resume"});
        }
    }

    // The controls send their wish; the microphone is off without the right to speak or under a
    // server mute, the camera gone without the right to use one.
    void controls_data()
    {
        QTest::addColumn<bool>("maySpeak");
        QTest::addColumn<bool>("serverMuted");
        QTest::addColumn<bool>("mayUseCamera");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all rights") << true << false << true << QStringList{"mic", "deafen", "camera", "leave"};
        QTest::newRow("may not speak") << false << false << true << QStringList{"deafen", "camera", "leave"};
        QTest::newRow("server muted") << true << true << true << QStringList{"deafen", "camera", "leave"};
        QTest::newRow("no camera") << true << false << false << QStringList{"mic", "deafen", "leave"};
    }
    void controls()
    {
        QFETCH(bool, maySpeak);
        QFETCH(bool, serverMuted);
        QFETCH(bool, mayUseCamera);
        QFETCH(QStringList, expected);
        RoomInputs in = fourInRoom();
        in.maySpeak = maySpeak;
        in.serverMuted = serverMuted;
        in.mayUseCamera = mayUseCamera;
        const auto view = shown(in);
        for (QToolButton *b : {view->micButton(), view->deafenButton(), view->cameraButton(), view->leaveButton()})
            if (b->isVisible())
                click(b);
        QCOMPARE(sent, expected);
        QCOMPARE(view->micButton()->text(),
                 QString(QChar((maySpeak && !serverMuted ? glyphs::mic : glyphs::micOff).code)));
    }

    // The ring comes with the first word and stays 350 ms after the last.
    void speakingRingHeld()
    {
        RoomInputs in = fourInRoom();
        const auto view = shown(in);
        const QString bea = QStringLiteral("u2");
        QVERIFY(view->grid()->ringShown(bea));
        in.tiles[1].speaking = false;
        now += 100;
        view->setInputs(in);
        QVERIFY(view->grid()->ringShown(bea));
        now += kSpeakingHold.count();
        QVERIFY(fx->timers->fire(kSpeakingHold));
        QVERIFY(!view->grid()->ringShown(bea));
        QVERIFY(!view->grid()->ringShown(QStringLiteral("u3")));
    }

    // Somebody starting to speak repaints their tile, not the room's.
    void speakingRepaintsOneTile()
    {
        RoomInputs in = fourInRoom();
        const auto view = shown(in);
        QTRY_VERIFY(view->grid()->isVisible());
        QApplication::processEvents();
        struct Regions : QObject
        {
            QRegion painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } regions;
        view->grid()->installEventFilter(&regions);
        const QString speaker = in.tiles[2].identity;
        QVERIFY(!view->grid()->ringShown(speaker));
        in.tiles[2].speaking = true;
        view->setInputs(in);
        QTRY_VERIFY(!regions.painted.isEmpty());
        QVERIFY(view->grid()->ringShown(speaker));
        QVERIFY(regions.painted.contains(view->grid()->tileRect(speaker)));
        for (const voice_room::Tile &other : std::as_const(in.tiles))
            if (other.identity != speaker)
                QVERIFY2(!regions.painted.intersects(view->grid()->tileRect(other.identity).adjusted(3, 3, -3, -3)),
                         qPrintable(other.identity));
        view->grid()->removeEventFilter(&regions);
    }

    // A click on somebody's tile opens their menu: the volume as it is (moved, it is sent), and the
    // moderation the rights allow with the wording of the member's state. Nobody's menu opens on
    // oneself, and moderation is offered only on those the user may act on.
    void memberMenu_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("canMute");
        QTest::addColumn<bool>("canDeafen");
        QTest::addColumn<bool>("canDisconnect");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("oneself") << "me" << true << true << true << QStringList{"-"};
        QTest::newRow("no rights") << "u2" << false << false << false << QStringList{};
        QTest::newRow("every right") << "u2" << true << true << true
                                     << QStringList{i18n::tr(QStringLiteral("voice_server_mute")),
                                                    i18n::tr(QStringLiteral("voice_server_deafen")),
                                                    i18n::tr(QStringLiteral("voice_disconnect"))};
        QTest::newRow("muted by the server")
            << "u3" << true << false << false << QStringList{i18n::tr(QStringLiteral("voice_server_unmute"))};
        QTest::newRow("not below the user") << "u5" << true << true << true << QStringList{};
    }
    void memberMenu()
    {
        QFETCH(QString, who);
        QFETCH(bool, canMute);
        QFETCH(bool, canDeafen);
        QFETCH(bool, canDisconnect);
        QFETCH(QStringList, entries);
        RoomInputs in = fourInRoom();
        in.tiles.append(tile(QStringLiteral("u5"), QStringLiteral("Eve")));
        in.canMute = canMute;
        in.canDeafen = canDeafen;
        in.canDisconnect = canDisconnect;
        in.volumes.insert(QStringLiteral("u2"), 80);
        const auto view = shown(in);
        clickTile(*view, who);
        VoiceMemberMenu *menu = view->memberMenu();
        if (entries == QStringList{"-"}) {
            QVERIFY(!menu);
            return;
        }
        QVERIFY(menu);
        QCOMPARE(menu->volumeSlider()->value(), who == QLatin1String("u2") ? 80 : kDefaultVolumePercent);
        QCOMPARE(menu->volumeSlider()->maximum(), kMaxVolumePercent);
        QStringList shownEntries;
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && !a->text().isEmpty())
                shownEntries << a->text();
        QCOMPARE(shownEntries, entries);
        menu->volumeSlider()->setValue(150);
        QCOMPARE(sent, QStringList{QStringLiteral("volume %1 150").arg(who)});
        QCOMPARE(menu->volumeLabel()->text(),
                 i18n::trArgs(QStringLiteral("voice_volume_percent"), {{QStringLiteral("v"), "150"}}));
    }

    // A moderation the server refused says "action_failed"; one it took says nothing.
    void moderationAnswer_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("taken") << true;
        QTest::newRow("refused") << false;
    }
    void moderationAnswer()
    {
        QFETCH(bool, taken);
        moderationTaken = taken;
        RoomInputs in = fourInRoom();
        in.canMute = in.canDeafen = in.canDisconnect = true;
        const auto view = shown(in);
        clickTile(*view, QStringLiteral("u3"));
        QVERIFY(view->memberMenu());
        view->memberMenu()->entry(VoiceMemberMenu::Action::serverMute)->trigger();
        QCOMPARE(sent, QStringList{"mute u3 0"}); // Cy is muted: the entry lifts it
        QTRY_COMPARE(notices.size(), taken ? 0 : 1);
        QCoreApplication::processEvents();
        QCOMPARE(notices, taken ? QStringList() : QStringList{i18n::tr(QStringLiteral("action_failed"))});
    }

    void screens()
    {
        const auto pane = [this](const QString &name, const RoomInputs &in) {
            testsupport::saveScreens(
                name,
                [this, in] {
                    auto *v = new VoiceRoomView(fx->app(), actions());
                    v->setInputs(in);
                    return v;
                },
                kPane);
        };
        RoomInputs connecting;
        connecting.roomName = QStringLiteral("Lounge");
        connecting.connecting = true;
        connecting.attempt = 1;
        pane(QStringLiteral("voice_room_connecting"), connecting);
        pane(QStringLiteral("voice_room_four"), fourInRoom());
        RoomInputs lost = fourInRoom();
        lost.connected = false;
        lost.reconnecting = true;
        pane(QStringLiteral("voice_room_reconnecting"), lost);
        RoomInputs blocked = fourInRoom();
        blocked.audioBlocked = true;
        pane(QStringLiteral("voice_room_audio_blocked"), blocked);
        RoomInputs outside;
        outside.roomName = QStringLiteral("Lounge");
        pane(QStringLiteral("voice_room_outside"), outside);

        RoomInputs rights = fourInRoom();
        rights.canMute = rights.canDeafen = rights.canDisconnect = true;
        rights.volumes.insert(QStringLiteral("u3"), 140);
        testsupport::saveScreens(QStringLiteral("voice_member_menu"),
                                 [rights] { return new VoiceMemberMenu(rights, rights.tiles[2]); });

        for (const bool muted : {false, true}) {
            testsupport::saveScreens(
                muted ? QStringLiteral("voice_panel_muted") : QStringLiteral("voice_panel"),
                [muted] {
                    auto *panel = new VoicePanel;
                    panel->setState({QStringLiteral("Lounge"), true, !muted, muted, false, !muted});
                    return panel;
                },
                QSize(260, 84));
        }
        QVERIFY(QFile::exists(QDir(testsupport::screensDir()).filePath(QStringLiteral("voice_room_four-dark.png"))));
    }
};

// The call panel of a conversation follows the window's voice session: it shows while the session
// is in this conversation's call (its room's controls reach the session), lists who is rung until
// somebody else is in the room, and goes when the session leaves.
class TestDmCallPanel : public QObject, private dmtest::DmPeerSession
{
    Q_OBJECT

    std::unique_ptr<testsupport::FakeVoiceSession> voice;
    QStringList started;

    Json conversation() const
    {
        return Json{
            {"id", "c1"},
            {"participants", Json::array({Json{{"user_id", "me"}, {"username", "me"}},
                                          Json{{"user_id", "u2"}, {"username", "bea"}, {"display_name", "Bea"}}})}};
    }
    dm_view::DmView *open()
    {
        auto *v = new dm_view::DmView(fx->session(), Conversation::fromJson(conversation()));
        v->setCallHost({voice.get(),
                        [this](const Conversation &c, bool video) {
                            started << c.id() + (video ? QStringLiteral(" video") : QString());
                        },
                        [this] { voice->disconnectVoice(); }});
        v->resize(760, 900);
        return v;
    }
    void ringing(const QStringList &inRoom, const QStringList &rung)
    {
        Json members = Json::array();
        for (const QString &id : inRoom)
            members.push_back(Json{{"user_id", id.toStdString()}, {"state", "joined"}, {"in_room", true}});
        for (const QString &id : rung)
            members.push_back(Json{{"user_id", id.toStdString()}, {"state", "ringing"}});
        fx->session().dmCalls().apply(dm::DmCall::fromJson(
            Json{{"id", "k1"}, {"conversation_id", "c1"}, {"started_by", "me"}, {"members", members}}));
    }
    void joinWithPeople()
    {
        testsupport::await(voice->connectToCall(QStringLiteral("c1"), QStringLiteral("Bea"), std::nullopt));
        voice->apply([](voice::VoiceSessionState &s) {
            voice::VoiceParticipant me{QStringLiteral("me"), QStringLiteral("me"), true, false, true};
            voice::VoiceParticipant bea{QStringLiteral("u2"), QStringLiteral("bea"), false, true, true};
            s.participants = {me, bea};
        });
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startDm());
        peer->route("GET", dmtest::kMessages, Reply::json(200, dmtest::pageOf({})));
        peer->route("GET", "/dm/calls", Reply::json(200, R"({"enabled":true,"calls":[]})"));
        testsupport::await(fx->session().dmCalls().refresh());
        voice = std::make_unique<testsupport::FakeVoiceSession>();
        started.clear();
    }
    void cleanup()
    {
        voice.reset();
        stopSignedIn();
    }

    void followsTheSession()
    {
        std::unique_ptr<dm_view::DmView> view(open());
        view->show();
        QVERIFY(!view->callPanel());
        // The header's buttons ask the window to place the call.
        click(view->findChild<QPushButton *>(QStringLiteral("dm_call_video")));
        QCOMPARE(started, QStringList{"c1 video"});

        // In another conversation's call: no panel here.
        testsupport::await(voice->connectToCall(QStringLiteral("c9"), QStringLiteral("Cy"), std::nullopt));
        QVERIFY(!view->callPanel());

        // In this one, alone and Bea rung: the panel with the ringing line; Bea in the room: gone.
        ringing({QStringLiteral("me")}, {QStringLiteral("u2")});
        joinWithPeople();
        QVERIFY(view->callPanel() && view->callRoom());
        QVERIFY(view->callPanel()->ringingLine()->isVisible());
        QCOMPARE(view->callPanel()->ringingLine()->text(),
                 i18n::trArgs(QStringLiteral("dm_call_calling_name"), {{QStringLiteral("name"), "Bea"}}));
        QCOMPARE(view->callRoom()->objectName(), QStringLiteral("dm-call-c1"));
        QCOMPARE(view->callRoom()->inputs().tiles.size(), 2);
        QCOMPARE(view->callRoom()->inputs().tiles[1].name, QStringLiteral("Bea"));
        ringing({QStringLiteral("me"), QStringLiteral("u2")}, {});
        QVERIFY(!view->callPanel()->ringingLine()->isVisible());

        // Its controls reach the session; leaving takes the panel away.
        click(view->callRoom()->micButton());
        click(view->callRoom()->deafenButton());
        QCOMPARE(voice->pressed, QStringList({"mic", "deafen"}));
        click(view->callRoom()->leaveButton());
        QVERIFY(!view->callPanel());
        QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("dm_call_voice"))->isHidden());
    }

    void screens()
    {
        for (const bool answered : {false, true}) {
            testsupport::saveScreens(
                answered ? QStringLiteral("dm_call_panel_in_call") : QStringLiteral("dm_call_panel_ringing"),
                [this, answered] {
                    auto *v = open();
                    if (answered)
                        ringing({QStringLiteral("me"), QStringLiteral("u2")}, {});
                    else
                        ringing({QStringLiteral("me")}, {QStringLiteral("u2")});
                    joinWithPeople();
                    if (!answered)
                        voice->apply([](voice::VoiceSessionState &s) { s.participants.removeLast(); });
                    return v;
                },
                QSize(760, 900));
            voice->disconnectVoice();
        }
    }
};

// The card of an incoming call over the window: declining tells the call service; accepting
// opens the conversation and joins its call through the window's voice session, the camera on
// for an accept with video.
class TestCallCardAnswers : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(startHome());
        const Json conversation{{"id", "c1"},
                                {"participants", Json::array({Json{{"user_id", "me"}, {"username", "ada"}},
                                                              Json{{"user_id", "u2"}, {"username", "bob"}}})}};
        peer->route(
            "GET", "/dm/conversations",
            Reply::json(200, QByteArray::fromStdString(Json{{"conversations", Json::array({conversation})}}.dump())));
        peer->route("POST", "/dm/conversations/c1/call/decline", Reply::json(200, "{}"));
    }
    void cleanup() { stopHome(); }

    void answers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("pressed");
        QTest::newRow("decline") << "dm_call_decline" << QStringList() << QStringList();
        QTest::newRow("accept") << "dm_call_accept" << QStringList{"c1"} << QStringList();
        QTest::newRow("accept with video") << "dm_call_accept_video" << QStringList{"c1"} << QStringList{"camera"};
    }
    void answers()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, pressed);
        QWidget window;
        window.resize(1000, 700);
        window.show();
        new dm_view::DmCallCardHost(fx->session(), *home, window);
        fx->session().dmCalls().apply(dm::DmCall::fromJson(
            Json{{"id", "k1"},
                 {"conversation_id", "c1"},
                 {"started_by", "u2"},
                 {"members", Json::array({Json{{"user_id", "u2"}, {"state", "joined"}, {"in_room", true}},
                                          Json{{"user_id", "me"}, {"state", "ringing"}}})}}));
        home->onDmCallsChanged();
        // The card is made again once the caller's name is known: always the one on show.
        const auto card = [&window]() -> dm_view::IncomingCallCard * {
            for (auto *found : window.findChildren<dm_view::IncomingCallCard *>())
                if (found->isVisible())
                    return found;
            return nullptr;
        };
        const QString calling = i18n::trArgs(QStringLiteral("dm_call_is_calling"), {{QStringLiteral("name"), "bob"}});
        QTRY_VERIFY(card() && card()->headline()->text() == calling);
        click(card()->findChild<QPushButton *>(button));
        QTRY_VERIFY(!home->state().incomingCallId);
        QTRY_COMPARE(voice->calls, calls);
        QCOMPARE(voice->pressed, pressed);
        QCOMPARE(home->state().selectedConversation.has_value(), !calls.isEmpty());
        if (calls.isEmpty())
            QVERIFY(peer->waitForRequests("POST", "/dm/conversations/c1/call/decline", 1));
        QTRY_VERIFY(!card());
    }
};

// The voice panel under the channel list shows the session's live microphone, deafen and camera,
// names a call "dm_call_title", and its buttons reach the session.
class TestVoicePanelLive : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(startHome());
        const QString api = routeTeaRoom();
        home->setState([&api](HomeState &s) {
            s.selectedServer =
                Server::fromJson(Json{{"id", "s1"}, {"name", "Tea Room"}, {"api_url", api.toStdString()}});
            s.channelsLoading = false;
        });
    }
    void cleanup() { stopHome(); }

    void followsTheSession()
    {
        ChannelListPane pane(fx->session(), *home, {});
        pane.resize(260, 600);
        pane.show();
        VoicePanel *panel = pane.view()->voicePanel();
        QVERIFY(!panel->isVisible());
        voice->setConnected(Json{{"id", "v1"}, {"name", "Lounge"}});
        voice->apply([](voice::VoiceSessionState &s) {
            s.connected = true;
            s.micEnabled = false;
            s.deafened = true;
            s.cameraEnabled = true;
        });
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->state(), (VoicePanelState{QStringLiteral("Lounge"), true, false, true, false, true}));
        click(panel->findChild<QToolButton *>(QStringLiteral("voice-panel-mic")));
        click(panel->findChild<QToolButton *>(QStringLiteral("voice-panel-deafen")));
        QCOMPARE(voice->pressed, QStringList({"mic", "deafen"}));
        // Push-to-talk: the microphone is live while the key is held.
        voice->apply([](voice::VoiceSessionState &s) {
            s.pushToTalk = true;
            s.pttActive = true;
        });
        QVERIFY(panel->state().micEnabled && panel->state().pushToTalk);
        // In a call the panel names the call.
        testsupport::await(voice->connectToCall(QStringLiteral("c1"), QStringLiteral("Bea"), std::nullopt));
        QCOMPARE(panel->state().channelName,
                 i18n::trArgs(QStringLiteral("dm_call_title"), {{QStringLiteral("name"), "Bea"}}));
    }
};

// The centre's pane of the session's voice channel: the people of the room with their presence
// marks, and moderation sent to the channel's server; a refusal is told in the window's toast.
class TestVoiceRoomPane : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(startHome());
        const QString api = routeTeaRoom();
        const Channel lounge = Channel::fromJson(Json{{"id", "v1"}, {"name", "Lounge"}, {"type", "voice"}});
        home->setState([&api, &lounge](HomeState &s) {
            s.servers = {Server::fromJson(Json{{"id", "s1"}, {"name", "Tea Room"}, {"api_url", api.toStdString()}})};
            s.selectedServer = s.servers.first();
            s.selectedChannel = lounge;
            s.voiceServerId = QStringLiteral("s1");
            s.selectedVoicePresence = home::VoicePresenceMap{
                {QStringLiteral("v1"), {Json{{"user_id", "u2"}, {"deafened", true}, {"mic_enabled", true}}}}};
        });
        voice->setConnected(lounge.toJson());
        voice->apply([](voice::VoiceSessionState &s) {
            s.connected = true;
            s.permissions = permissions::kConnect | permissions::kSpeak | permissions::kMuteMembers;
            s.target = voice::VoiceTargetInfo{voice::VoiceTargetInfo::Kind::Channel, QStringLiteral("v1"),
                                              QStringLiteral("Lounge"), Json{{"id", "v1"}}};
            s.participants = {voice::VoiceParticipant{QStringLiteral("me"), QStringLiteral("Ada"), true},
                              voice::VoiceParticipant{QStringLiteral("u2"), QStringLiteral("Bea")}};
        });
    }
    void cleanup() { stopHome(); }

    // A refused server mute goes to the channel's server and comes back as "action_failed".
    void moderation()
    {
        peer->route("POST", "/c/s1/voice/server-mute", Reply::json(403, "{}"));
        QWidget window;
        window.resize(900, 600);
        ToastMessenger::install(&window);
        auto *view = static_cast<VoiceRoomView *>(
            home_voice_room::build(*home, *home->state().selectedChannel, new QPushButton));
        view->setParent(&window);
        view->resize(window.size());
        window.show();
        QApplication::processEvents();
        QCOMPARE(view->inputs().tiles.size(), 2);
        QVERIFY(view->inputs().tiles[1].deafened);
        QVERIFY(view->roomFace()->isVisible());

        const QPoint at = view->grid()->tileRect(QStringLiteral("u2")).center();
        QTest::mouseMove(view->grid(), at);
        QTest::mouseClick(view->grid(), Qt::LeftButton, {}, at);
        QVERIFY(view->memberMenu());
        view->memberMenu()->entry(VoiceMemberMenu::Action::serverMute)->trigger();
        QVERIFY(peer->waitForRequests("POST", "/c/s1/voice/server-mute", 1));
        const auto toast = [&window] {
            ToastView *current = ToastMessenger::of(&window)->current();
            return current ? current->text() : QString();
        };
        QTRY_COMPARE(toast(), i18n::tr(QStringLiteral("action_failed")));

        // The record's change reaches the pane: the session left, the join face shows.
        voice->disconnectVoice();
        QVERIFY(view->joinFace()->isVisible());
    }
};

VEBRIN_TEST(TestVoiceRoomView)
VEBRIN_TEST(TestVoiceRoomPane)
VEBRIN_TEST(TestVoicePanelLive)
VEBRIN_TEST(TestCallCardAnswers)
VEBRIN_TEST(TestDmCallPanel)
#include "voice_room_view_test.moc"
