// Share intake through the home window and its share destination sheet, offscreen: shared text
// waits in the inbox, the sheet offers the user's own conversation, the joined servers' text
// channels and the conversations, and a click routes the share there with the draft.
#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include "channel_list_probe.h"
#include "features/home/home_screen.h"
#include "features/home/share_destination_sheet.h"
#include "home/home_fixture.h"
#include "home/rail_input.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;

using testpeer::Reply;

namespace {

// Searches all widgets of the application, so the test needs no access to the window's own pointer
// to the sheet. The visibility check skips a sheet that is closed but not yet deleted. The caller
// does not own the result, which is null when no sheet is open.
ShareDestinationSheet *openSheet()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *sheet = qobject_cast<ShareDestinationSheet *>(w); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

} // namespace

// QObject has to stay the first base, as moc requires. The fixture brings the session and the peer
// that answers the requests.
class TestShareSheet : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

    std::unique_ptr<HomeScreen> window;

    // Valid only between init() and cleanup(), as the controller belongs to the window.
    HomeController &state() { return window->controller(); }
    // Puts the share into the session's inbox; the open window reacts to that by itself, and no
    // test asks for the sheet directly.
    void publish(const QString &text)
    {
        PendingShare share;
        share.text = text;
        fx->session().pendingShare().set(share);
    }
    // Waits in two steps, first for the sheet to show and then for its content to load, since its
    // rows come from replies of the peer. QVERIFY cannot be used in a function that returns a
    // value, so a timeout gives null and each caller has to check it.
    ShareDestinationSheet *waitForSheet()
    {
        ShareDestinationSheet *sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = openSheet()) != nullptr; }))
            return nullptr;
        if (!QTest::qWaitFor([&] { return sheet->isLoaded(); }))
            return nullptr;
        QCoreApplication::processEvents(); // rows added to the open sheet show on the next turn
        return sheet;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    // Runs before each test function. The routes must be in place before the window is built,
    // because it starts loading the servers on its own.
    void init()
    {
        QVERIFY(startHome());
        home.reset(); // the window holds its own
        // The server's api_url points back at the same peer under /c/s1, which is why its
        // categories and channels are routed with that prefix.
        const QString api = peer->baseUrl() + QStringLiteral("/c/s1");
        const Json server{{"id", "s1"}, {"name", "Tea Room"}, {"api_url", api.toStdString()}, {"online", true}};
        peer->route(
            "GET", "/me/servers",
            Reply::json(200, QByteArray::fromStdString(
                                 Json{{"servers", Json::array({Json{{"server", server}, {"position", 0}}})}}.dump())));
        peer->route("GET", "/servers/s1", Reply::json(200, QByteArray::fromStdString(server.dump())));
        peer->route("GET", "/c/s1/categories", Reply::json(200, R"({"categories":[]})"));
        peer->route("GET", "/c/s1/channels",
                    Reply::json(200, R"({"channels":[{"id":"t1","name":"general","type":"text","position":0},)"
                                     R"({"id":"t2","name":"news","type":"text","position":1},)"
                                     R"({"id":"v1","name":"Lounge","type":"voice","position":2},)"
                                     R"({"id":"th","name":"a thread","type":"text","parent_channel_id":"t1"}]})"));
        peer->route("GET", QStringLiteral("/dm/conversations"),
                    Reply::json(200, R"({"conversations":[{"id":"d1","participants":[{"user_id":"me"},)"
                                     R"({"user_id":"ada","username":"ada"}]},{"id":"notes","is_self":true}]})"));
        // Answers a request to create the user's own conversation. shareRoutedToOneself() counts
        // these requests and expects none.
        peer->route("POST", QStringLiteral("/dm/conversations"),
                    Reply::json(201, R"({"id":"notes","is_self":true,"participants":[{"user_id":"me"}]})"));
        window = std::make_unique<HomeScreen>(fx->session());
        // Lets show() run the layout and make the widgets visible to Qt without a window on the
        // screen. openSheet() and the clicks rely on that visibility.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1000, 700);
        window->show();
        QTRY_VERIFY(testsupport::tileListed(window.get(), QStringLiteral("s1")));
    }
    void cleanup()
    {
        // A test that failed halfway can leave its sheet open, so it is closed before the window
        // goes. The window in turn goes before stopHome(), because it was built on the fixture's
        // session.
        if (ShareDestinationSheet *sheet = openSheet())
            sheet->reject();
        window.reset();
        stopHome();
    }

    void sheetOffersTextChannelsAndConversations()
    {
        publish(QStringLiteral("look at this"));
        ShareDestinationSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QStringList rows;
        for (QPushButton *row : sheet->findChildren<QPushButton *>())
            if (row->objectName().startsWith(QLatin1String("share-")))
                rows << row->objectName();
        // findChildren follows the object tree, not the layout, so the names are sorted to compare
        // the set of rows and not their order. The voice channel and the thread are missing from
        // it, and "notes" appears only as share-to-self, not a second time among the
        // conversations.
        rows.sort();
        QCOMPARE(rows,
                 (QStringList{"share-channel-s1-t1", "share-channel-s1-t2", "share-conversation-d1", "share-to-self"}));
        sheet->grab().save(QDir(testsupport::screensDir()).filePath(QStringLiteral("home-share-sheet.png")));
    }

    void shareRoutedToAChannel()
    {
        publish(QStringLiteral("look at this"));
        ShareDestinationSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        // t2 is the second channel by position. A share that just opened the server would land on
        // #general and fail the next check.
        click(sheet->findChild<QPushButton *>(QStringLiteral("share-channel-s1-t2")));
        // Opened on that channel, not on the first or the remembered one.
        QTRY_COMPARE(window->centreText(), QStringLiteral("#news in Tea Room"));
        QTRY_VERIFY(testsupport::channelRowSelected(window.get(), QStringLiteral("t2")));
        // Routing goes on after the click, so the end of the handling is awaited first. Then
        // exactly one draft must have been handed over and the inbox must be empty, or the same
        // share could be offered again.
        QTRY_VERIFY(!state().state().handlingShare);
        QCOMPARE(state().state().shareDraftNonce, 1);
        QVERIFY(!fx->session().pendingShare().current().value());
    }

    void shareRoutedToOneself()
    {
        // Starts from an open server channel, so that the later checks prove the share moved the
        // window away from it.
        QVERIFY(testsupport::clickTile(window.get(), QStringLiteral("s1")));
        QTRY_COMPARE(window->centreText(), QStringLiteral("#general in Tea Room"));
        publish(QStringLiteral("a note"));
        ShareDestinationSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        click(sheet->findChild<QPushButton *>(QStringLiteral("share-to-self")));
        QTRY_VERIFY(!state().state().handlingShare);
        // Read only after the handling has ended, since the selected conversation is dereferenced
        // and may not be set before.
        QCOMPARE(state().state().selectedConversation->id(), QStringLiteral("notes"));
        QCOMPARE(state().state().shareDraftNonce, 1);
        QTRY_VERIFY(!state().state().shareDraftText); // the composer took it with the frame
        // The home view fills the window: no server tile is selected any more.
        QCOMPARE(window->centreText(), QStringLiteral("Home"));
        QVERIFY(window->controller().state().showHome);
        // The list holds the own conversation: it is taken, none is made.
        QCOMPARE(peer->count("POST", QStringLiteral("/dm/conversations")), 0);
    }

    void dismissedSheetDropsTheShare()
    {
        publish(QStringLiteral("never mind"));
        ShareDestinationSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        sheet->reject();
        // Dismissing counts as an answer: the handling ends and the inbox is emptied, so the share
        // does not come back. The counter still at 0 shows that no draft was handed over.
        QTRY_VERIFY(!state().state().handlingShare);
        QVERIFY(!fx->session().pendingShare().current().value());
        QCOMPARE(state().state().shareDraftNonce, 0);
    }
};

VEBRIN_TEST(TestShareSheet)
#include "share_sheet_test.moc"
