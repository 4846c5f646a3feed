// The channel sidebar inside the real home window on the local service, with the chat driver as a
// second account in its own process: a run of messages in a channel the user read before and left
// shows the whole run on that channel's row, and a fresh count from the service agrees with it.
#include <QtTest>

#include "channel_list_probe.h"
#include "core/context/session_context.h"
#include "core/services/messaging/read_state_service.h"
#include "features/chat/chat_view.h"
#include "features/home/centre_switcher.h"
#include "home/home_driver.h"
#include "home/rail_input.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

class TestChannelListHomeEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    int eventsOf(const SecondClient &client, const char *type) const
    {
        return int(std::count_if(client.events.begin(), client.events.end(),
                                 [type](const Json &e) { return e.value("event", std::string()) == type; }));
    }

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

    void aRunOfMessagesElsewhereCountsInFull()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const Raw created =
            request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", "Tea Room"}}, ada.access);
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        const auto make = [&](const char *name) {
            const Raw made = request("POST", apiUrl + QStringLiteral("/channels"), Json{{"name", name}}, ada.access);
            return *json::text(made.body.contains("channel") ? made.body["channel"]["id"] : made.body["id"]);
        };
        const QString garden = make("garden");
        const QString porch = make("porch");
        const Raw invite = request("POST", apiUrl + QStringLiteral("/invites"), Json::object(), ada.access);
        request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", *json::text(invite.body["code"])}},
                bob.access);
        request("POST", fx->base() + QStringLiteral("/me/servers/") + serverId, Json::object(), bob.access);

        // Bob reads the garden, then the porch.
        QVERIFY(signIn(bob));
        QVERIFY(spinUntil([this, &serverId] { return testsupport::tileListed(home(), serverId); }, kPatienceMs));
        QVERIFY(testsupport::clickTile(home(), serverId));
        QVERIFY(spinUntil([this, &garden] { return testsupport::hasChannelRow(home(), garden); }, kPatienceMs));
        QVERIFY(testsupport::clickChannelRow(home(), garden));
        QVERIFY(spinUntil([this, &garden] { return testsupport::channelRowSelected(home(), garden); }, kPatienceMs));
        QVERIFY(testsupport::clickChannelRow(home(), porch));
        QVERIFY(spinUntil([this, &porch] { return testsupport::channelRowSelected(home(), porch); }, kPatienceMs));
        settle();
        // The program's event loop deletes the replaced views at once; a test's spin of
        // processEvents outside exec() never delivers a deferred delete posted at its top level,
        // and a garden view left alive would mark the garden read at every message.
        testsupport::deliverQueued();
        QCOMPARE(home()->findChildren<ChatView *>().size(), 1);

        // Ada writes 30 messages in the garden, one after the other.
        SecondClient driver;
        QVERIFY2(driver.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        driver.command(Json{{"cmd", "sign_in"},
                            {"core_url", fx->base()},
                            {"email", ada.email},
                            {"password", ada.password},
                            {"community_url", apiUrl},
                            {"channel_id", garden}});
        QVERIFY(driver.waitFor("ready"));
        constexpr int kRun = 30;
        for (int i = 0; i < kRun; ++i) {
            const int before = eventsOf(driver, "sent");
            driver.command(Json{{"cmd", "send"},
                                {"channel_id", garden},
                                {"content", QStringLiteral("part %1 of a longer story").arg(i)}});
            QVERIFY(spinUntil([&] { return eventsOf(driver, "sent") > before; }, kPatienceMs));
        }

        const auto gardenUnread = [this, &garden] {
            const channel_rows::Row *row = testsupport::channelRowIn(home(), garden);
            return row ? row->unread : -1;
        };
        spinUntil([&] { return gardenUnread() == kRun; }, kPatienceMs);
        QCOMPARE(gardenUnread(), kRun);
        QVERIFY(!testsupport::channelRowSelected(home(), garden));

        // The service's own count says the same, and the row keeps it.
        SessionContext &session = *home()->controller().session();
        await(session.readState().fetchUnreadCountsForServer(apiUrl));
        QCOMPARE(session.readState().channel(apiUrl, garden).value_or(ChannelUnread{}).unreadCount, kRun);
        QApplication::processEvents();
        QCOMPARE(gardenUnread(), kRun);
    }
};

VEBRIN_TEST(TestChannelListHomeEndToEnd)
#include "channel_list_home_e2e_test.moc"
