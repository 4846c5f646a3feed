// A server's moderation and invites end to end: the owner in this process sets the spam limit on
// the settings dialog's moderation tab and makes a one-use invite on its invites tab; the chat
// driver, in its own
// process, joins with that invite, which then takes no one else; its sixth message in a minute is
// answered with a timeout, and the owner's rename reaches its server list.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include "core/api/api_config.h"
#include "core/context/session_context.h"
#include "core/models/server.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/server_service.h"
#include "core/services/env.h"
#include "features/server_settings/invites_page.h"
#include "features/server_settings/moderation_page.h"
#include "features/server_settings/server_settings_dialog.h"
#include "kit/controls/settings/settings_nav.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {
// Picks the entry of `value` as a user would and lets the page hear it.
void choose(QComboBox *box, qint64 value)
{
    const int at = box->findData(QVariant::fromValue(value));
    QVERIFY(at >= 0);
    box->setCurrentIndex(at);
    Q_EMIT box->activated(at);
}

QDialog *settingsDialogShown(QWidget *under, const QString &name)
{
    QDialog *found = nullptr;
    spinUntil([&] {
        found = under->findChild<QDialog *>(name);
        return found && found->isVisible();
    });
    return found;
}
} // namespace

class TestServerSettingsEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ownerModeratesAndInvitesTheDriver()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const Account carol = fx.signUp(QStringLiteral("carol"));
        const Raw created =
            request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access);
        const Server record = Server::fromJson(created.body["server"]);
        const QString apiUrl = record.apiUrl();
        QVERIFY(!apiUrl.isEmpty());
        const QString general = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);

        // The owner opens the server's settings on the moderation tab.
        fx.useSession(ada);
        SessionContext &a = fx.session.session();
        QWidget window;
        window.resize(1000, 800);
        window.show();
        ServerSettingsDialog *dialog = ServerSettingsDialog::open(
            &window, a, record, ServerSettingsOptions{.initialTab = server_settings::kModerationTab});
        QVERIFY(dialog);
        server_settings::ServerScope &scope = dialog->scope();
        auto *moderation = qobject_cast<server_settings::ModerationPage *>(dialog->currentPage());
        QVERIFY(moderation);
        QVERIFY(spinUntil([&] { return moderation->isLoaded(); }, kPatienceMs));
        QCOMPARE(moderation->values().spamMaxPerMinute, 0); // off until set
        QSignalSpy saved(moderation, &server_settings::ModerationPage::messageShown);
        choose(moderation->rateBox(), 5);
        QVERIFY(spinUntil([&] { return !saved.isEmpty(); }, kPatienceMs));
        QCOMPARE(saved.first().first().toString(), QStringLiteral("saved"));

        QVERIFY(spinUntil([&] { return dialog->navRow(server_settings::kInvitesTab) != nullptr; }, kPatienceMs));
        dialog->navRow(server_settings::kInvitesTab)->click();
        QVERIFY(spinUntil([&] { return qobject_cast<server_settings::InvitesPage *>(dialog->currentPage()); }));
        auto *invites = qobject_cast<server_settings::InvitesPage *>(dialog->currentPage());
        QSignalSpy settled(invites, &server_settings::InvitesPage::settled);
        QVERIFY(spinUntil([&] { return scope.invites().has_value() && !invites->createButton()->isHidden(); },
                          kPatienceMs));
        const qsizetype before = scope.invites()->size();
        invites->createButton()->click();
        QDialog *create = settingsDialogShown(invites, QStringLiteral("create_invite_dialog"));
        QVERIFY(create);
        choose(create->findChild<QComboBox *>(QStringLiteral("max_uses")), 1);
        settled.clear();
        create->findChild<QPushButton *>(QStringLiteral("create"))->click();
        QVERIFY(spinUntil([&] { return !settled.isEmpty() && scope.invites()->size() == before + 1; }, kPatienceMs));
        QString code;
        for (const Invite &invite : *scope.invites())
            if (invite.maxUses() == 1)
                code = invite.code();
        QVERIFY(!code.isEmpty());

        // The driver joins with it; no one else can after.
        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx.base(), bob));
        b.command(Json{{"cmd", "join"}, {"code", code}, {"community_url", apiUrl}, {"channel_id", general}});
        const std::optional<Json> joined = b.waitFor("joined");
        QVERIFY(joined);
        QCOMPARE(json::text((*joined)["result"]), QStringLiteral("JoinOk"));
        QVERIFY(request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, carol.access).status
                >= 400);

        // A welcome greeting with the joiner's name on the image would be checked here, in the
        // owner's channel, once the welcome settings are set above.

        // Five messages a minute pass; the sixth is answered with a timeout.
        for (int i = 1; i <= 6; ++i) {
            b.events.clear();
            b.command(Json{{"cmd", "send"}, {"content", QStringLiteral("cup %1").arg(i)}});
            const std::optional<Json> sent = b.waitFor("sent");
            QVERIFY(sent);
            QCOMPARE(json::text((*sent)["result"]), QString::fromLatin1(i < 6 ? "ok" : "timed_out"));
        }

        // The owner renames the server; the driver's list shows the new name.
        ServerProfilePatch rename;
        rename.name = QStringLiteral("Tea house");
        QVERIFY(await(a.servers().updateServer(record.id(), rename)));
        QVERIFY(spinUntil(
            [&] {
                b.events.clear();
                b.command(Json{{"cmd", "servers"}});
                const std::optional<Json> listed = b.waitFor("servers");
                if (!listed)
                    return false;
                for (const Json &s : (*listed)["servers"])
                    if (json::text(s["id"]) == record.id() && json::text(s["name"]) == QStringLiteral("Tea house"))
                        return true;
                return false;
            },
            kPatienceMs));
    }
};

VEBRIN_TEST(TestServerSettingsEndToEnd)
#include "server_settings_e2e_test.moc"
