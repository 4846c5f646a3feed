// "/discord" sent from a channel's composer against a scripted bridge: "link" (also the bare
// command) opens the import for the server's own address, "status" shows the link, "unlink" asks
// before removing it, and any other word goes out as a plain message.
#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include "bridge_peer.h"
#include "chat_fixture.h"
#include "chat_view_host.h"
#include "core/l10n/translations.h"
#include "features/chat/chat_view.h"
#include "features/chat/empty_channel_view.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "features/discord_bridge/discord_dialogs.h"
#include "test_registry.h"

using namespace chattest;

// Each data row goes through the single actions() body: routes and addresses are set up, one line
// is sent with Return, and the outcome column then picks the branch of checks. The fixture object
// lives across rows, so it depends on setUp() and tearDown() pairing up around each row.
class TestChatDiscordCommand : public QObject
{
    Q_OBJECT

    Fixture f;
    std::unique_ptr<testpeer::BridgePeer> bridge;
    std::unique_ptr<QWidget> host;
    // Not owned here: cleanup() leaves the pointer as it is, so it is only good from
    // openChatView() to the end of the same row.
    ChatView *view = nullptr;

    // The dialog of that name shown now, anywhere.
    static QDialog *shownDialog(const QString &name)
    {
        // A dialog can be a window itself or sit inside another one, so both are searched. Hidden
        // dialogs are skipped, which lets a closed dialog count as gone even if its object still
        // exists.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QDialog *>(top);
            if (d && d->isVisible() && d->objectName() == name)
                return d;
            for (QDialog *child : top->findChildren<QDialog *>(name))
                if (child->isVisible())
                    return child;
        }
        return nullptr;
    }

private Q_SLOTS:
    void cleanup()
    {
        // Qt Test runs this after every row, also after a failed check. The widgets go first,
        // while the bridge and the fixture they were opened against still exist.
        host.reset();
        bridge.reset();
        f.tearDown();
    }

    void actions_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("bare command links") << "/discord"
                                            << "link";
        QTest::newRow("status") << "/discord status"
                                << "status";
        QTest::newRow("unlink, any case") << "/discord UNLINK"
                                          << "unlink";
        QTest::newRow("another word") << "/discord hello"
                                      << "message";
    }
    void actions()
    {
        QFETCH(QString, line);
        QFETCH(QString, outcome);
        f.setUp(3, history(1, 2));
        bridge = std::make_unique<testpeer::BridgePeer>();
        QVERIFY(bridge->listen());
        bridge->guild = testpeer::BridgePeer::smallGuild();
        // Linked before the view opens, so "status" has a link to report, "unlink" has one to
        // remove, and "link" takes the path for a server that is already linked.
        bridge->linked = true;
        bridge->pairs = {{QStringLiteral("c2"), QStringLiteral("c1")}};
        f.peer->route("GET", "/servers/s1",
                      testpeer::Reply::json(
                          200, json::dump(Json{{"id", "s1"}, {"name", "Home"}, {"api_url", f.peer->baseUrl()}})));
        f.peer->route("POST", "/bots/install", testpeer::Reply::json(200, "{}"));
        f.peer->route("GET", "/members", testpeer::Reply::json(200, R"({"members": []})"));
        // Both base URLs come from running peers, so this follows listen(), and it precedes
        // openChatView() so that the view starts with these addresses.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), f.peer->baseUrl()},
                                {QStringLiteral("DISCORD_BRIDGE_URL"), bridge->baseUrl()}});

        view = openChatView(f, host);
        // A failed check inside a helper returns only from that helper, so the row has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(view->placeholder()->server()); // its record is the one the link uses
        // Baseline for the "link" row: if the record was read once by now, the count must still be
        // 1 when the import is open.
        const int serverReads = f.peer->count("GET", "/servers/s1");
        QApplication::setActiveWindow(host.get());
        view->composer()->setFocus(Qt::MouseFocusReason);
        // Without a reply target set here, the later check that it is cleared would pass without
        // proving anything.
        view->startReply(QStringLiteral("m1"));

        // The whole line at once (as pasted), then Enter.
        view->messageInput()->setText(line);
        view->messageInput()->hideOverlays();
        QTest::keyClick(view->composer(), Qt::Key_Return);

        if (outcome == QLatin1String("message")) {
            // Sending is asynchronous, so this polls. The bridge check below compares totals: one
            // GET /info plus one other request would be 2 against 1 and fail.
            QTRY_COMPARE(f.peer->requests("POST", "/channels/c1/messages").size(), 1);
            QVERIFY(f.peer->requests("POST", "/channels/c1/messages").first().body.contains("/discord hello"));
            // Only the empty channel's question whether the bridge answers.
            QCOMPARE(bridge->peer.requests().size(), bridge->peer.count("GET", QStringLiteral("/info")));
            // This row did post a message, so it must leave before the closing check that none was
            // sent.
            return;
        }
        // A command: the composer and the reply target are cleared, nothing is posted.
        QCOMPARE(view->composer()->text(), QString());
        QVERIFY(!view->replyingTo());
        if (outcome == QLatin1String("link")) {
            // Linked already: the bridge's bot goes onto the server at the address its record
            // gives, and the import opens.
            discord::DiscordImportDialog *import = nullptr;
            // The macro evaluates its expression again on each poll, so the assignment inside it
            // retries the lookup, and the null test guards isVisible() until the dialog exists.
            QTRY_VERIFY((import = host->findChild<discord::DiscordImportDialog *>()) && import->isVisible());
            QCOMPARE(f.peer->count("GET", "/servers/s1"), serverReads);
            QCOMPARE(f.peer->requests("POST", "/bots/install").size(), 1);
            QCOMPARE(bridge->lastBody("POST", QStringLiteral("/link/start"))["server_id"], Json("s1"));
        } else if (outcome == QLatin1String("status")) {
            QDialog *status = nullptr;
            QTRY_VERIFY((status = shownDialog(QStringLiteral("discord_status_dialog"))));
            auto *dialog = qobject_cast<discord::DiscordDialog *>(status);
            QVERIFY(dialog);
            QCOMPARE(dialog->title(),
                     i18n::trArgs(QStringLiteral("discord_connected"), {{QStringLiteral("name"), "Small Guild"}}));
            QCOMPARE(bridge->peer.requests("GET", QStringLiteral("/link/status")).size(), 1);
            QCOMPARE(
                testpeer::BridgePeer::queryValue(bridge->peer.requests("GET", QStringLiteral("/link/status")).first(),
                                                 QStringLiteral("server_id")),
                QStringLiteral("s1"));
            QTest::mouseClick(dialog->action(i18n::tr(QStringLiteral("close"))), Qt::LeftButton);
            QTRY_VERIFY(!shownDialog(QStringLiteral("discord_status_dialog")));
        } else {
            QDialog *ask = nullptr;
            QTRY_VERIFY((ask = shownDialog(QStringLiteral("discord_disconnect_dialog"))));
            // Checked before the click: showing the question alone must not remove the link.
            QVERIFY(bridge->peer.requests("POST", QStringLiteral("/link/remove")).isEmpty());
            auto *dialog = qobject_cast<discord::DiscordDialog *>(ask);
            QVERIFY(dialog);
            QTest::mouseClick(dialog->action(i18n::tr(QStringLiteral("discord_disconnect"))), Qt::LeftButton);
            QTRY_COMPARE(bridge->peer.requests("POST", QStringLiteral("/link/remove")).size(), 1);
            QCOMPARE(bridge->lastBody("POST", QStringLiteral("/link/remove"))["server_id"], Json("s1"));
            // The request being recorded and the flag changing are separate events, so the flag is
            // polled too.
            QTRY_VERIFY(!bridge->linked);
        }
        // Reached by the three command outcomes, after their dialogs and requests have had time to
        // run, so a late post would be caught as well.
        QVERIFY(f.peer->requests("POST", "/channels/c1/messages").isEmpty());
    }
};

VEBRIN_TEST(TestChatDiscordCommand)
#include "chat_discord_command_test.moc"
