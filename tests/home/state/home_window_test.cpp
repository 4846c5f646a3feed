// The home window offscreen over the scripted server: the rail's home and discover buttons, and
// the question before leaving one voice channel for another.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "channel_list_probe.h"
#include "core/context/session_context.h"
#include "core/home/voice_session.h"
#include "core/shell/core_health.h"
#include "core/voice/session_voice.h"
#include "features/auth/guest_dialogs.h"
#include "features/home/home_screen.h"
#include "home/home_fixture.h"
#include "home/rail_input.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::await;
using testsupport::click;

using testpeer::Reply;

// Drives a real home screen against a peer that answers with fixed JSON routes and records the
// socket frames it receives. Before a test runs, the routes for one server with a text channel and
// two voice channels are set and a window is opened on the fixture's session; afterwards the
// window goes first and the fixture stops. The tests click as a user would, then compare what the
// window shows with the controller's state, the voice session and the recorded frames. Results
// that come over the network are waited for with the QTRY macros, while plain comparisons demand
// that the change is already there.
class TestHomeWindow : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

    std::unique_ptr<HomeScreen> window;

    template <typename T = QPushButton> T *find(const QString &name) const { return window->findChild<T *>(name); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        // A failure here ends init, and Qt Test then leaves out the test function itself.
        QVERIFY(startHome());
        home.reset(); // the window holds its own
        // The server's own address points back at the same peer under /c/s1, so the category and
        // channel routes below answer for it.
        const QString api = peer->baseUrl() + QStringLiteral("/c/s1");
        // One object serves both the server list and the single server request, so the two answers
        // cannot disagree.
        const Json server{{"id", "s1"}, {"name", "Tea Room"}, {"api_url", api.toStdString()}, {"online", true}};
        peer->route(
            "GET", "/me/servers",
            Reply::json(200, QByteArray::fromStdString(
                                 Json{{"servers", Json::array({Json{{"server", server}, {"position", 0}}})}}.dump())));
        peer->route("GET", "/servers/s1", Reply::json(200, QByteArray::fromStdString(server.dump())));
        peer->route("GET", "/c/s1/categories", Reply::json(200, R"({"categories":[]})"));
        // The text channel t1 is the one expected to open by itself when the server is chosen; two
        // voice channels are needed so that a switch can be asked for.
        peer->route("GET", "/c/s1/channels",
                    Reply::json(200, R"({"channels":[{"id":"t1","name":"general","type":"text"},)"
                                     R"({"id":"v1","name":"Lounge","type":"voice"},)"
                                     R"({"id":"v2","name":"Studio","type":"voice"}]})"));
        // The window comes after the routes, because it starts loading the server list from them.
        openWindow();
    }
    // Kept apart from init because one test deletes the window and opens a second one on the same
    // session. A failed wait in here returns from this helper alone, not from the test that called
    // it.
    void openWindow()
    {
        window = std::make_unique<HomeScreen>(fx->session());
        // Qt treats the window as shown, so visibility checks and clicks work, but nothing appears
        // on the display.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1000, 700);
        window->show();
        QTRY_VERIFY(testsupport::tileListed(window.get(), "s1"));
    }
    // The "voice_leave" frames of `channel` the server got.
    int leavesOf(const QString &channel) const
    {
        // Both texts must occur in the same frame: a voice_join for v1 adds nothing, and neither
        // does a voice_leave that names v2 when v1 is asked for.
        int count = 0;
        for (const QString &frame : peer->frames())
            if (frame.contains(QLatin1String("voice_leave")) && frame.contains(channel))
                ++count;
        return count;
    }
    void cleanup()
    {
        // The window was built on the fixture's session, so it is deleted before the fixture
        // stops. A test may have deleted it already; resetting an empty pointer does nothing.
        window.reset();
        stopHome();
    }

    void homeAndDiscoverButtons()
    {
        QVERIFY(testsupport::clickTile(window.get(), "s1"));
        // No channel was clicked: choosing the server is enough to open its text channel.
        QTRY_COMPARE(window->centreText(), QStringLiteral("#general in Tea Room"));
        QTRY_VERIFY(testsupport::channelRowSelected(window.get(), QStringLiteral("t1")));
        QCOMPARE(window->controller().state().selectedServer->id(), QStringLiteral("s1"));

        click(window->homeButton());
        // Compared without waiting, so the centre must have changed by the time the click returns.
        // The channel rows further down are allowed to vanish later.
        QCOMPARE(window->centreText(), QStringLiteral("Friends"));
        QVERIFY(window->controller().state().showHome);
        QCOMPARE(window->centrePane(), home::CentrePane::friends);
        QTRY_VERIFY(!testsupport::hasChannelRow(window.get(), QStringLiteral("t1")));
        // The choice of the home view is also written to the preferences, not just held in the
        // controller's state.
        QCOMPARE(fx->app().preferences().value("showFriendsView"), std::optional<Json>(true));

        click(window->discoverButton());
        QCOMPARE(window->centreText(), QStringLiteral("Discover servers"));
        QCOMPARE(window->centrePane(), home::CentrePane::discover);
        QCOMPARE(window->controller().state().discoverTabIndex, 0);
        // Leaving for discover must clear the selected server, or the rail and the centre would
        // disagree.
        QVERIFY(!window->controller().state().selectedServer);
    }

    void switchVoiceDialog_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("switch") << true;
        QTest::newRow("cancel") << false;
    }
    void switchVoiceDialog()
    {
        QFETCH(bool, confirm);
        QVERIFY(testsupport::clickTile(window.get(), "s1"));
        QTRY_VERIFY(testsupport::hasChannelRow(window.get(), QStringLiteral("v1")));
        QVERIFY(testsupport::clickChannelRow(window.get(), QStringLiteral("v1")));
        QTRY_COMPARE(window->controller().voice().channelId(), std::optional<QString>("v1"));
        QCOMPARE(window->centreText(), QStringLiteral("Lounge in Tea Room"));

        QVERIFY(testsupport::clickChannelRow(window.get(), QStringLiteral("v2")));
        // The question is null until it opens, so the pointer is tested before its visibility.
        QTRY_VERIFY(window->openQuestion() && window->openQuestion()->isVisible());
        auto *dialog = qobject_cast<ChoiceDialog *>(window->openQuestion());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("switch_voice-dialog"));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Switch"));
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        // The exact sentence fixes the order of the names: the channel being left comes first, the
        // one being joined second.
        const bool named = std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
            return l->text() ==
                   QStringLiteral(
                       "You are currently connected to \"Lounge\". Do you want to disconnect and join \"Studio\"?");
        });
        QVERIFY(named);
        // The picture is taken of a new dialog made by the lambda, so the question under test
        // stays open for the click below. Its texts are copies and have to be changed together
        // with the real ones.
        testsupport::saveScreens(QStringLiteral("home-switch-voice"), [] {
            auto *body = new QLabel(QStringLiteral(
                "You are currently connected to \"Lounge\". Do you want to disconnect and join \"Studio\"?"));
            body->setWordWrap(true);
            return new ChoiceDialog(QStringLiteral("Switch voice channel?"), body, QStringLiteral("Cancel"),
                                    QStringLiteral("Switch"), 440);
        });
        click(confirm ? dialog->confirmButton() : dialog->cancelButton());
        // The answer is handled once the question is gone; a cancel changes nothing visible.
        QTRY_VERIFY(!window->openQuestion());

        const QString expected = confirm ? QStringLiteral("v2") : QStringLiteral("v1");
        // The voice session, the selected channel and the highlighted row must all agree on the
        // answer: v2 after a switch, v1 after a cancel. The voice server stays s1 either way,
        // since both channels belong to it.
        QTRY_COMPARE(window->controller().voice().channelId(), std::optional<QString>(expected));
        QTRY_COMPARE(window->controller().state().selectedChannel->id(), expected);
        QTRY_VERIFY(testsupport::channelRowSelected(window.get(), expected));
        QCOMPARE(window->controller().state().voiceServerId, std::optional<QString>("s1"));
    }

    // The call is the session's: the window deleted and made again finds the same session in the
    // channel, under its server, and nothing told the server of a leave; the session's end (sign
    // out) ends the call with the leave.
    void theCallOutlivesTheWindowAndEndsWithTheSession()
    {
        QVERIFY(testsupport::clickTile(window.get(), "s1"));
        QTRY_VERIFY(testsupport::hasChannelRow(window.get(), QStringLiteral("v1")));
        QVERIFY(testsupport::clickChannelRow(window.get(), QStringLiteral("v1")));
        QTRY_VERIFY(window->controller().voice().isConnected());
        // This plain pointer is used after the window is gone. That works because the object
        // belongs to the session, which the next comparison of addresses confirms.
        VoiceSession *call = &window->controller().voice();
        QCOMPARE(call, &fx->session().voice().session());
        // The join must have reached the peer before the window is deleted; otherwise finding no
        // leave later would prove little.
        QTRY_VERIFY(std::any_of(peer->frames().cbegin(), peer->frames().cend(),
                                [](const QString &frame) { return frame.contains(QLatin1String("voice_join")); }));

        window.reset();
        QVERIFY(call->isConnected());
        openWindow();
        QCOMPARE(&window->controller().voice(), call);
        QVERIFY(call->isConnected());
        QCOMPARE(call->channelId(), std::optional<QString>("v1"));
        QCOMPARE(window->controller().state().voiceServerId, std::optional<QString>("s1"));
        QCOMPARE(leavesOf(QStringLiteral("v1")), 0);

        // As the program's root does: the session's windows go first, then the session.
        window.reset();
        // Latches: once a change reports the call as disconnected it stays true, whatever changes
        // follow.
        bool ended = false;
        // The context object of the connection. Declared after the flag, it is destroyed before
        // it, which cuts the connection while the flag still exists.
        QObject watching;
        connect(&call->voiceState(), &voice::VoiceStateRecord::changed, &watching,
                [&] { ended = ended || !call->voiceState().state().connected; });
        await(fx->tokens().clearTokens(QStringLiteral("test")));
        // Checked without waiting: the call has to be over by the time the sign-out has finished.
        // The leave frame still has to travel to the peer, so that one is waited for.
        QVERIFY(ended);
        QTRY_COMPARE(leavesOf(QStringLiteral("v1")), 1);
    }
};

VEBRIN_TEST(TestHomeWindow)
#include "home_window_test.moc"
