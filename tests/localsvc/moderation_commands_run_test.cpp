// Typed moderation commands run through the program's moderation and profile services against
// the local service: a ban and an unban that needs the exact name, group timeouts with their dry
// run and confirmation, and the owner who cannot be moderated.
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/composer/moderation_commands.h"
#include "core/context/session_context.h"
#include "core/services/community/member_service.h"
#include "core/services/env.h"
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;
using namespace composer;

namespace {

QCoro::Task<bool> answer(bool yes, int *asked)
{
    ++*asked;
    co_return yes;
}

} // namespace

class TestModerationCommandsRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandsAgainstTheService()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const Account bobby = fx.signUp(QStringLiteral("bobby"));
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", true}}, ada.access);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        const QString serverId = *json::text(created.body["server"]["id"]);
        fx.useSession(ada);
        await(ApiConfig::setCurrentCommunityBaseUrl(fx.session.session(), apiUrl));
        SessionContext &s = fx.session.session();
        const CommunityTarget server = CommunityTarget::atUrl(apiUrl, serverId);
        const QString adaId = fx.userId(ada);
        int asked = 0;
        bool yes = true;
        const ConfirmGroup confirm = [&asked, &yes](ModerationGroup, qint64, std::optional<std::chrono::seconds>) {
            return answer(yes, &asked);
        };
        const auto run = [&](const QString &line) {
            const QList<Member> members = await(s.members().loadMembers(server)).items;
            const auto parsed = parseModerationCommand(line, &members);
            if (!parsed)
                return ModerationOutcome{false, QStringLiteral("not a command"), {}};
            return await(runModerationCommand(s.moderation(), s.profiles(), server, *parsed, confirm, members, adaId));
        };

        // With only the owner in the room the dry run counts nobody: no question is asked.
        QCOMPARE(run(QStringLiteral("/timeout @everyone")).key, QStringLiteral("cmd_group_nobody"));
        QCOMPARE(asked, 0);
        for (const Account *who : {&bob, &bobby})
            request("POST", apiUrl + QStringLiteral("/members/join"), Json::object(), who->access);

        // Nobody has a group timeout yet: no question is asked.
        QCOMPARE(run(QStringLiteral("/untimeout @everyone")).key, QStringLiteral("cmd_group_nobody_to_lift"));
        QCOMPARE(asked, 0);
        yes = false;
        QCOMPARE(run(QStringLiteral("/timeout @everyone 1h raid")).key, QStringLiteral("cmd_group_cancelled"));
        QCOMPARE(asked, 1);
        yes = true;
        const ModerationOutcome group = run(QStringLiteral("/timeout @everyone 1h raid"));
        QCOMPARE(group.key, QStringLiteral("cmd_group_timed_out"));
        QCOMPARE(group.args, (i18n::Args{{"name", "@everyone"}, {"count", "2"}, {"duration", "1h"}}));
        QCOMPARE(run(QStringLiteral("/untimeout @everyone")).key, QStringLiteral("cmd_group_timeout_cleared"));

        QCOMPARE(run(QStringLiteral("/kick ada")).key, QStringLiteral("cmd_target_owner"));
        QCOMPARE(run(QStringLiteral("/ban bobby spam")).key, QStringLiteral("cmd_banned"));
        // A search hit whose name only begins like the typed one is not unbanned.
        const ModerationOutcome partial = run(QStringLiteral("/unban bobb"));
        QCOMPARE(partial.key, QStringLiteral("cmd_member_not_found"));
        QCOMPARE(partial.args, (i18n::Args{{"name", "bobb"}}));
        QCOMPARE(run(QStringLiteral("/unban BOBBY")).key, QStringLiteral("cmd_unbanned"));
        // A full user id is unbanned as it is: searching names for it would find nobody.
        request("POST", apiUrl + QStringLiteral("/members/join"), Json::object(), bobby.access);
        QCOMPARE(run(QStringLiteral("/ban bobby")).key, QStringLiteral("cmd_banned"));
        QCOMPARE(run(QStringLiteral("/unban ") + fx.userId(bobby)).key, QStringLiteral("cmd_unbanned"));
        QCOMPARE(request("GET", apiUrl + QStringLiteral("/bans"), std::nullopt, ada.access)
                     .body.dump()
                     .find(fx.userId(bobby).toStdString()),
                 std::string::npos);
        QCOMPARE(run(QStringLiteral("/timeout bob 10m")).key, QStringLiteral("cmd_timed_out"));
        QCOMPARE(run(QStringLiteral("/timeout nobody")).key, QStringLiteral("cmd_member_not_found"));
    }
};

VEBRIN_TEST(TestModerationCommandsRun)
#include "moderation_commands_run_test.moc"
