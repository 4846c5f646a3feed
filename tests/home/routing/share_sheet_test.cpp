// Share intake through the share destination sheet, offscreen: shared text waits in the inbox,
// the sheet offers the user's own conversation, the joined servers' text channels and the
// conversations, and a click routes the share there with the draft.
#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include "core/home/conversations_source.h"
#include "features/home/share_destination_sheet.h"
#include "home/home_fixture.h"
#include "screens.h"
#include "test_registry.h"

using testpeer::Reply;

namespace {

// The recording window with the real sheet.
class SheetView : public testsupport::FakeHomeView
{
public:
    QPointer<HomeController> home;
    QPointer<SessionContext> session;
    QWidget host;

    QCoro::Task<std::optional<home::ShareDestination>> pickShareDestination(PendingShare share) override
    {
        if (!home || !session)
            co_return std::nullopt;
        auto picking = ShareDestinationSheet::pick(&host, *session, home->state().servers, home->sharedConversations(),
                                                   std::move(share));
        co_return co_await std::move(picking);
    }
};

ShareDestinationSheet *openSheet()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *sheet = qobject_cast<ShareDestinationSheet *>(w); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

} // namespace

class TestShareSheet : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

    SheetView *sheetView = nullptr;

    void publish(const QString &text)
    {
        PendingShare share;
        share.text = text;
        fx->session().pendingShare().set(share);
    }
    ShareDestinationSheet *waitForSheet()
    {
        ShareDestinationSheet *sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = openSheet()) != nullptr; }))
            return nullptr;
        if (!QTest::qWaitFor([&] { return sheet->isLoaded(); }))
            return nullptr;
        return sheet;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startHome());
        home.reset();
        auto *v = new SheetView;
        view.reset(v);
        sheetView = v;
        home = std::make_unique<HomeController>(fx->session(), *view, *voice);
        v->home = home.get();
        v->session = &fx->session();

        const Json two{{"id", "s2"}, {"name", "Tea room"}, {"api_url", peer->baseUrl()}, {"online", true}};
        peer->route("GET", QStringLiteral("/servers/s2"), Reply::json(200, QByteArray::fromStdString(two.dump())));
        peer->route("GET", QStringLiteral("/channels"),
                    Reply::json(200, R"({"channels":[{"id":"t1","name":"general","type":"text","position":0},)"
                                     R"({"id":"t2","name":"news","type":"text","position":1},)"
                                     R"({"id":"v1","name":"Lounge","type":"voice","position":2},)"
                                     R"({"id":"th","name":"a thread","type":"text","parent_channel_id":"t1"}]})"));
        peer->route("GET", QStringLiteral("/dm/conversations"),
                    Reply::json(200, R"({"conversations":[{"id":"d1","participants":[{"user_id":"me"},)"
                                     R"({"user_id":"ada","username":"ada"}]},{"id":"notes","is_self":true}]})"));
        peer->route("POST", QStringLiteral("/dm/conversations"),
                    Reply::json(201, R"({"id":"notes","is_self":true,"participants":[{"user_id":"me"}]})"));
        home->setState([&two](HomeState &s) { s.servers = {Server::fromJson(two)}; });
        home->start();
        view->runFrame();
    }
    void cleanup()
    {
        if (ShareDestinationSheet *sheet = openSheet())
            sheet->reject();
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
        rows.sort();
        QCOMPARE(rows,
                 (QStringList{"share-channel-s2-t1", "share-channel-s2-t2", "share-conversation-d1", "share-to-self"}));
        QCoreApplication::processEvents(); // rows added to the open sheet show on the next turn
        sheet->grab().save(QDir(testsupport::screensDir()).filePath(QStringLiteral("home-share-sheet.png")));
    }

    void shareRoutedToAChannel()
    {
        publish(QStringLiteral("look at this"));
        ShareDestinationSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("share-channel-s2-t2")), Qt::LeftButton);
        QTRY_VERIFY(!home->state().handlingShare);
        QCOMPARE(home->state().selectedServer->id(), QStringLiteral("s2"));
        QCOMPARE(home->state().selectedChannel->id(), QStringLiteral("t2")); // not the first or the remembered one
        QCOMPARE(home->state().shareDraftText, std::optional<QString>(QStringLiteral("look at this")));
        QCOMPARE(home->state().shareDraftNonce, 1);
        QVERIFY(!fx->session().pendingShare().current().value());
    }

    void shareRoutedToOneself()
    {
        publish(QStringLiteral("a note"));
        ShareDestinationSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("share-to-self")), Qt::LeftButton);
        QTRY_VERIFY(!home->state().handlingShare);
        QVERIFY(home->state().showHome);
        QCOMPARE(home->state().selectedConversation->id(), QStringLiteral("notes"));
        QCOMPARE(home->state().shareDraftText, std::optional<QString>(QStringLiteral("a note")));
        QCOMPARE(peer->count("POST", QStringLiteral("/dm/conversations")), 1);
    }

    void dismissedSheetDropsTheShare()
    {
        publish(QStringLiteral("never mind"));
        ShareDestinationSheet *sheet = waitForSheet();
        QVERIFY(sheet);
        sheet->reject();
        QTRY_VERIFY(!home->state().handlingShare);
        QVERIFY(!fx->session().pendingShare().current().value());
        QCOMPARE(home->state().shareDraftNonce, 0);
    }
};

VEBRIN_TEST(TestShareSheet)
#include "share_sheet_test.moc"
