// The soundboard's board and its button in the voice controls, offscreen: a tap or Enter on a
// tile sends one play for the call, a sound playing in this server makes its tile glow, a reason
// to refuse shows its notice and turns the tiles off, the mute switch turns the slider off and is
// kept, a socket that is not open says so; pictures of the popover, the sheet and a refused board.
#include <QtTest>

#include <QLabel>
#include <QSlider>
#include <QPushButton>
#include <QToolButton>

#include "await.h"
#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/soundboard/board_rules.h"
#include "core/soundboard/soundboard_player.h"
#include "core/soundboard/soundboard_service.h"
#include "features/soundboard/soundboard_board.h"
#include "features/voice/voice_controls_row.h"
#include "kit/controls/toasts/above_popup.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using soundboard::SoundboardService;
using testsupport::await;

namespace {

// Tests the board against a scripted peer that serves the sound list over HTTP and collects the
// frames sent on the voice socket. Each test first has serve() set the reply and load it into the
// service, then builds a board from context(), so the board starts with its state known. Plays are
// checked as the frames the peer received, and the sign-in frame comes first whenever the socket
// is connected. The controls row is tested alone, through its look and its callback.
QString boardToken()
{
    // The parts of a JWT are base64url without padding; plain base64 could bring in '+', '/' and
    // '=' characters.
    const auto part = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // Three dot-joined parts: header, claims and a placeholder signature. The claims can be read,
    // but the signature would not pass verification. The far-off exp keeps the token from counting
    // as expired.
    return QString::fromLatin1(part(json::dump(Json{{"alg", "HS256"}, {"typ", "JWT"}})) + '.' +
                               part(json::dump(Json{{"sub", "me"}, {"exp", 4102444800}})) + '.' + part("sig"));
}

Json boardState(bool canUse, bool blocked)
{
    // Only can_use and blocked vary; has_use and can_add stay true, so a refusal in these tests
    // comes from those two flags. The second sound has a long name and no emoji, unlike the first.
    return Json{{"sounds", Json::array({Json{{"id", "snd1"}, {"name", "Boop"}, {"emoji", "🐸"}, {"end_ms", 900}},
                                        Json{{"id", "snd2"}, {"name", "A rather long sound name"}, {"end_ms", 900}}})},
                {"can_use", canUse},
                {"has_use", true},
                {"can_add", true},
                {"blocked", blocked}};
}

} // namespace

// The fixture members depend on one another: the service is built on the player and reaches the
// session and socket through callbacks that read these fields. init() builds them afresh for each
// test and cleanup() releases them in the opposite order.
class TestSoundboardBoard : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;
    std::unique_ptr<soundboard::SoundboardPlayer> player;
    // Shared, because the service's wiring hands out a copy of this pointer each time it is asked
    // for the socket.
    std::shared_ptr<WsClient> socket;
    std::unique_ptr<SoundboardService> service;
    // Texts the board reports through the callback in context(), in order of arrival.
    QStringList notices;

    // Sets the reply before loading, and returns only when the load is done. Call it before
    // building a board: the first test expects the board not to be loading right after show().
    void serve(bool canUse, bool blocked)
    {
        peer->route("GET", QStringLiteral("/soundboard"),
                    testpeer::Reply::json(200, json::dump(boardState(canUse, blocked))));
        await(service->load(QStringLiteral("s1")));
    }
    // Holds a raw pointer to the service and a callback on this object, so a board made from it
    // must be gone before cleanup() runs.
    SoundboardBoard::Context context(bool sheet = false)
    {
        return {service.get(),
                &testsupport::app().deviceSettings(),
                QStringLiteral("s1"),
                QStringLiteral("c1"),
                QStringLiteral("Tea room"),
                sheet,
                [this](const QString &text) { notices << text; }};
    }
    int plays() const
    {
        int n = 0;
        // A substring match on the raw text, so it counts a play without depending on the order of
        // the JSON keys.
        for (const QString &f : peer->frames())
            n += f.contains(QLatin1String("soundboard_play")) ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        peer = std::make_unique<testpeer::TestPeer>();
        QVERIFY(peer->listen());
        // The tokens are stored before any request or socket connection is made, since both the
        // session's client and the socket work for this signed-in member.
        await(testsupport::app().tokens().setTokens(boardToken(), QStringLiteral("refresh")));
        player = std::make_unique<soundboard::SoundboardPlayer>(testsupport::app().timers(), nullptr,
                                                                soundboard::SoundboardPlayer::FallbackFactory{});
        socket = std::make_shared<WsClient>(testsupport::app().timers(), testsupport::app().tokens(), peer->baseUrl());
        SoundboardService::Wiring wiring;
        // Both callbacks look up their field when called, not now, so the fields must outlive the
        // service.
        wiring.apiClientFor = [this](const QString &url) { return fx->session().api().clientFor(url); };
        wiring.voiceSocket = [this] { return socket; };
        service = std::make_unique<SoundboardService>(testsupport::app().timers(), std::move(wiring), *player);
        // Ties server "s1" to the peer's address, so that loading "s1" reaches the scripted
        // routes.
        service->rememberApiUrl(QStringLiteral("s1"), peer->baseUrl());
        // Qt Test runs all test functions on one object, so notices from an earlier test would
        // still be here.
        notices.clear();
    }
    void cleanup()
    {
        // The service goes first because it refers to the player and calls back into the socket
        // and session; the peer and the session fixture go last.
        service.reset();
        socket.reset();
        player.reset();
        peer.reset();
        fx.reset();
    }

    void tapsAndEnterPlayAndPlayingGlows()
    {
        serve(true, false);
        await(socket->connect());
        // waitForFrames() takes a running total, so the sign-in is index 0, the click's play index
        // 1 and the Enter's play index 2.
        QVERIFY(peer->waitForFrames(1)); // its sign-in
        service->attach(QStringLiteral("s1"));
        SoundboardBoard board(context());
        board.resize(560, 480);
        board.show();
        QVERIFY(!board.loading());
        QVERIFY(board.noticeLabel()->isHidden());
        // The two sounds from the server plus 15 built-in ones, 17 tiles in all.
        QCOMPARE(board.tiles().size(), 2 + 15);
        SoundTile *own = board.tile(QStringLiteral("snd1"));
        QVERIFY(own);
        QCOMPARE(own->objectName(), QStringLiteral("soundboard_tile_snd1"));
        QTest::mouseClick(own, Qt::LeftButton);
        QVERIFY(peer->waitForFrames(2));
        // Compared as a whole object, so a missing field or an extra one fails as well.
        QCOMPARE(Json::parse(peer->frames().value(1).toStdString()),
                 (Json{{"type", "soundboard_play"}, {"channel_id", "c1"}, {"sound_id", "snd1"}}));
        // Keyboard: a focused tile plays on Enter.
        SoundTile *horn = board.tile(QStringLiteral("vebrin:airhorn"));
        horn->setFocus();
        QTest::keyClick(horn, Qt::Key_Return);
        QVERIFY(peer->waitForFrames(3));
        QVERIFY(peer->frames().value(2).contains(QLatin1String("vebrin:airhorn")));
        // Someone plays snd1 in this server: its tile glows, the others do not.
        peer->sendFrame(QString::fromUtf8(json::dump(
            Json{{"type", "soundboard_played"}, {"channel_id", "c2"}, {"sound_id", "snd1"}, {"user_id", "u9"}})));
        // The frame names channel c2 while this board plays into c1: the glow follows the server,
        // not the channel.
        QTRY_VERIFY(own->playing());
        // This tile was pressed a moment ago, so the check also shows that sending a play does not
        // light a tile by itself.
        QVERIFY(!horn->playing());
        testsupport::saveLive(QStringLiteral("soundboard-board-popover"), &board);
    }

    // The popover over a wide window, with the drop and add actions the room gives it: closed
    // by Escape, its wait ends and what it held goes once.
    void popoverClosesCleanly()
    {
        serve(true, false);
        QWidget window;
        window.resize(1200, 800);
        auto *anchor = new QPushButton(QStringLiteral("board"), &window);
        // Near the bottom edge: the anchor's top is at 740 of 800, which leaves the popover its
        // room above.
        anchor->setGeometry(560, 740, 80, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SoundboardBoard::Context c = context();
        QPointer<QWidget> where(anchor);
        c.drop = [where](const DroppedFile &) { QVERIFY(where); };
        // Shared with the coroutine, so that it still has somewhere to write if a failed check
        // returns from this function early.
        auto closed = std::make_shared<bool>(false);
        async::detach(
            [](QWidget *a, SoundboardBoard::Context ctx, std::shared_ptr<bool> done) -> QCoro::Task<> {
                auto showing = soundboard_view::showSoundboard(a, std::move(ctx), soundboard::kFullBoardWidth);
                co_await std::move(showing);
                *done = true;
            }(anchor, std::move(c), closed),
            "test popover");
        AbovePopup *popup = nullptr;
        QTRY_VERIFY((popup = window.findChild<AbovePopup *>()) != nullptr);
        QVERIFY(popup->findChild<SoundboardBoard *>());
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(*closed);
        // Objects passed to deleteLater() wait for a DeferredDelete event, which a nested event
        // loop may leave pending; sending those events now makes the next check reliable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window.findChild<SoundboardBoard *>());
    }

    void refusedBoardPlaysNothing_data()
    {
        QTest::addColumn<bool>("canUse");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("reason");
        // can_use is true in this row, so the block alone must refuse; the other row has no block
        // and only lacks the right.
        QTest::newRow("blocked") << true << true << "soundboard_blocked";
        QTest::newRow("no right") << false << false << "soundboard_no_permission";
    }
    void refusedBoardPlaysNothing()
    {
        QFETCH(bool, canUse);
        QFETCH(bool, blocked);
        QFETCH(QString, reason);
        serve(canUse, blocked);
        await(socket->connect());
        QVERIFY(peer->waitForFrames(1));
        SoundboardBoard board(context());
        board.resize(560, 480);
        board.show();
        QVERIFY(!board.noticeLabel()->isHidden());
        QCOMPARE(board.noticeLabel()->text(), i18n::tr(reason));
        SoundTile *own = board.tile(QStringLiteral("snd1"));
        QVERIFY(!own->isEnabled());
        // Both ways of playing from the first test are tried on the disabled tile.
        QTest::mouseClick(own, Qt::LeftButton);
        QTest::keyClick(own, Qt::Key_Return);
        // The socket's next frame comes after anything the taps sent.
        socket->send(Json{{"type", "ping"}});
        // Two in total are the sign-in and the ping. Had a tap sent a play, it would have arrived
        // ahead of the ping, and plays() would not be 0.
        QVERIFY(peer->waitForFrames(2));
        QCOMPARE(plays(), 0);
        // One picture is enough, and the rows would otherwise both save under the same name.
        if (blocked)
            testsupport::saveScreens(
                QStringLiteral("soundboard-board-disabled"), [this] { return new SoundboardBoard(context()); },
                QSize(560, 420));
    }

    void notConnectedAndMute()
    {
        serve(true, false);
        SoundboardBoard board(context(true));
        board.resize(400, 480);
        board.show();
        // The list came over HTTP, so the tile is there and enabled; the socket was built but
        // never connected, and the tap ends in a notice.
        QTest::mouseClick(board.tile(QStringLiteral("snd1")), Qt::LeftButton);
        QCOMPARE(notices, QStringList{i18n::tr(QStringLiteral("soundboard_not_connected"))});
        // The kept settings load asynchronously, so the slider and switch are not touched before
        // that is done.
        QTRY_VERIFY(board.settingsLoaded());
        QVERIFY(board.volumeSlider()->isEnabled());
        QTest::mouseClick(board.muteButton(), Qt::LeftButton);
        QVERIFY(!board.volumeSlider()->isEnabled());
        // The tooltip names what the next click does, so a muted board offers to unmute.
        QCOMPARE(board.muteButton()->toolTip(), i18n::tr(QStringLiteral("soundboard_unmute")));
        // The store is written asynchronously, so each try reads it again from the device settings
        // instead of trusting the button.
        QTRY_VERIFY(await(soundboard::SoundboardPlayer::loadMuted(testsupport::app().deviceSettings())));
        // A new board shows the kept switch.
        SoundboardBoard again(context(true));
        QTRY_VERIFY(!again.volumeSlider()->isEnabled());
        // Turning it back shows that "off" is kept too, and the pictures below are taken unmuted.
        QTest::mouseClick(again.muteButton(), Qt::LeftButton);
        QTRY_VERIFY(!await(soundboard::SoundboardPlayer::loadMuted(testsupport::app().deviceSettings())));
        testsupport::saveScreens(
            QStringLiteral("soundboard-board-sheet"), [this] { return new SoundboardBoard(context(true)); },
            QSize(400, 520));
    }

    void controlsButton()
    {
        QList<QWidget *> opened;
        VoiceControlsActions actions;
        actions.openSoundboard = [&opened](QWidget *anchor) { opened << anchor; };
        VoiceControlsRow row(std::move(actions));
        row.setState(voice_view::OwnVoice{}, false);
        row.resize(700, 70);
        row.show();
        // The button stays hidden until a look is set, and setting nullopt later hides it again.
        QVERIFY(row.soundboard()->isHidden());
        row.setSoundboard(soundboard::ButtonLook{true, QStringLiteral("soundboard_blocked")});
        QVERIFY(row.soundboard()->isVisible());
        QCOMPARE(row.soundboard()->toolTip(), i18n::tr(QStringLiteral("soundboard_blocked")));
        // Greyed is a look and not Qt's disabled state: a disabled widget would swallow the click
        // that follows.
        QVERIFY(row.soundboard()->look().greyed);
        // Disabled, it still opens the board, which says why.
        QTest::mouseClick(row.soundboard(), Qt::LeftButton);
        // The callback receives the button itself, as the anchor for what it opens.
        QCOMPARE(opened, QList<QWidget *>{row.soundboard()});
        row.setSoundboard(std::nullopt);
        QVERIFY(row.soundboard()->isHidden());
    }

    // The ways to add a sound show only while the member may add one: upload always then, the
    // clip while the call can be clipped; a drop goes through only then too.
    void addActions_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("clipAvailable");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("clip");
        QTest::newRow("may add, a clip runs") << false << true << true << true;
        QTest::newRow("may add, no clip") << false << false << true << false;
        // A clip is available in this row, so the hidden clip button can only come from the block.
        QTest::newRow("blocked") << true << true << false << false;
    }
    void addActions()
    {
        QFETCH(bool, blocked);
        QFETCH(bool, clipAvailable);
        QFETCH(bool, upload);
        QFETCH(bool, clip);
        serve(true, blocked);
        int uploads = 0, clips = 0;
        SoundboardBoard::Context c = context();
        c.upload = [&uploads] { ++uploads; };
        c.clip = [&clips] { ++clips; };
        c.clipAvailable = [clipAvailable] { return clipAvailable; };
        SoundboardBoard board(c);
        board.resize(480, 480);
        board.show();
        QCOMPARE(board.uploadButton()->isVisible(), upload);
        QCOMPARE(board.clipButton()->isVisible(), clip);
        // File drops follow the same rule as the upload button, so the two must agree in every
        // row.
        QCOMPARE(board.takesFiles(), upload);
        if (upload)
            QTest::mouseClick(board.uploadButton(), Qt::LeftButton);
        if (clip)
            QTest::mouseClick(board.clipButton(), Qt::LeftButton);
        // A hidden button is not clicked and its count must stay 0; a visible one calls its action
        // exactly once.
        QCOMPARE(uploads, upload ? 1 : 0);
        QCOMPARE(clips, clip ? 1 : 0);
    }
};

// The class with Q_OBJECT lives in a .cpp, so moc's output has to be included after it; without
// that its meta-object would not link.
VEBRIN_TEST(TestSoundboardBoard)
#include "soundboard_board_test.moc"
