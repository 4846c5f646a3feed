// What a member wears, through the program's real windows against the local service: Ada, who owns
// the Tea Room, has its general channel open; Bob, in the chat driver's own process, puts on the
// fedora and the katana, flies the storm banner over his own Storm Keep and wears its clan tag,
// then writes. Ada's chat and member list show all four on him, and when he flies another banner
// it shows on her side within a second of the service's notice.
#include <QElapsedTimer>
#include <QtTest>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/cache/cache_manager.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/services/cosmetics/hat_tints.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "features/members/members_sidebar.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;

class TestWearEndToEnd : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    members::MembersSidebar *pane() const { return find<members::MembersSidebar>(QStringLiteral("member-list")); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

    void aMembersGearShowsInChatAndMembers()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString bobId = fx->userId(bob);
        const auto [serverId, apiUrl] = makeCommunity(ada, QStringLiteral("Tea Room"));
        const QString general = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);
        joinCommunity(apiUrl, ada, bob);
        request("POST", fx->base() + QStringLiteral("/me/servers/") + serverId, Json::object(), bob.access);
        const auto [keepId, keepApi] = makeCommunity(bob, QStringLiteral("Storm Keep"));
        fx->service->setClanTreasury(keepId, 1000, {});
        QCOMPARE(
            request("PATCH", fx->base() + QStringLiteral("/servers/") + keepId, Json{{"clan_tag", "STM"}}, bob.access)
                .status,
            200);
        QVERIFY(fx->service->grantReward(bobId, QStringLiteral("hat:fedora")));
        QVERIFY(fx->service->grantReward(bobId, QStringLiteral("weapon:katana")));

        SecondClient driver;
        QVERIFY2(driver.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(driver.signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", general}}));
        startProgramWindow();
        QVERIFY(signInHere(ada));
        QVERIFY(openChannel(serverId, general));
        SessionContext &session = *home()->controller().session();
        WornCosmetics &worn = session.cosmetics();

        driver.command(Json{{"cmd", "wear"},
                            {"hat", "fedora"},
                            {"weapon", "katana"},
                            {"banner", "storm"},
                            {"clan_server_id", keepId},
                            {"clan_url", keepApi}});
        const std::optional<Json> dressed = driver.waitFor("worn");
        QVERIFY(dressed);
        QVERIFY2(dressed->value("ok", false), json::dump(*dressed).constData());
        driver.command(Json{{"cmd", "send"}, {"content", "dressed up"}});
        QVERIFY(driver.waitFor("sent"));

        // The chat row draws the author's hat and clan from the message's profile, else from the
        // users it knows and the registry; the member row its hat from the member list; both the
        // weapon and the banner from the registry.
        const auto memberHat = [&]() -> std::optional<QString> {
            if (!pane())
                return std::nullopt;
            for (const Member &m : pane()->members())
                if (m.userId() == bobId)
                    return m.wornHat();
            return std::nullopt;
        };
        const auto bobsRow = [&]() -> const ChatMessage * {
            for (const ChatMessage &m : chat()->state().messages())
                if (m.authorId() == bobId && m.content() == QStringLiteral("dressed up"))
                    return &m;
            return nullptr;
        };
        const auto chatHat = [&]() -> std::optional<QString> {
            const ChatMessage *row = bobsRow();
            if (!row)
                return std::nullopt;
            if (auto hat = cosmetics::resolveHatFromProfile(row->profiles().value_or(Json::object())))
                return hat;
            const std::optional<User> user = session.caches().users.get(bobId);
            return user ? user->wornHatId() : std::nullopt;
        };
        const auto chatClan = [&]() -> QString {
            const ChatMessage *row = bobsRow();
            const std::optional<ClanTag> clan =
                row ? cosmetics::clanForMember(worn, bobId, row->profiles().value_or(Json::object()), false)
                    : std::nullopt;
            return clan ? clan->tag : QStringLiteral("-");
        };
        const bool shown = spinUntil(
            [&] {
                return chatHat() == QStringLiteral("fedora") && memberHat() == QStringLiteral("fedora") &&
                       worn.weaponOf(bobId) == QStringLiteral("katana") &&
                       worn.bannerOf(bobId) == QStringLiteral("storm") && chatClan() == QStringLiteral("STM");
            },
            kPatienceMs);
        QVERIFY2(shown, qPrintable(QStringLiteral("chat hat %1, member hat %2, weapon %3, banner %4, clan %5")
                                       .arg(chatHat().value_or("-"), memberHat().value_or("-"),
                                            worn.weaponOf(bobId).value_or("-"), worn.bannerOf(bobId).value_or("-"),
                                            chatClan())));

        // Another banner: it shows within a second of the notice reaching Ada's session.
        QElapsedTimer sinceNotice;
        const auto heard = session.api().coreWs->on(QStringLiteral("banners_changed")).listen(this, [&](const Json &) {
            if (!sinceNotice.isValid())
                sinceNotice.start();
        });
        driver.command(Json{{"cmd", "wear"}, {"banner", "aurora"}, {"clan_server_id", keepId}});
        const std::optional<Json> flown = driver.waitFor("worn");
        QVERIFY(flown && flown->value("ok", false));
        QVERIFY(spinUntil([&] { return worn.bannerOf(bobId) == QStringLiteral("aurora"); }, kPatienceMs));
        QVERIFY(sinceNotice.isValid());
        QVERIFY2(sinceNotice.elapsed() <= 1000, qPrintable(QString::number(sinceNotice.elapsed())));
    }
};

VEBRIN_TEST(TestWearEndToEnd)
#include "wear_e2e_test.moc"
