// The general tab against the local service, as the owner of two servers: a slug the other
// server holds is refused with the service's words under the field and nothing else of that save
// goes; a free slug and a new name then reach the server record; a member without rights is
// refused by the service, and the tab says the save failed.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/api/api_config.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/server_scope.h"
#include "core/server_settings/settings_saver.h"
#include "core/server_settings/settings_tabs.h"
#include "core/services/env.h"
#include "features/server_settings/general_tab.h"
#include "features/server_settings/server_settings_dialog.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using namespace server_settings;
using testsupport::await;

namespace {
// Reads the server straight from the service with the given account's token and returns the
// reply's body. The status is not looked at, so a refused read hands back the refusal's body. The
// tests use it to check what was stored, not what the tab shows.
Json record(ServiceFixture &fx, const QString &id, const Account &as)
{
    return request("GET", fx.base() + QStringLiteral("/servers/") + id, std::nullopt, as.access).body;
}
// Accepts both shapes of reply: a record wrapped as {"server": {...}} and a bare record. When
// "server" is missing or is not an object, the whole body is parsed as the record.
Server serverOf(const Json &body)
{
    const Json *inner = json::member(body, "server");
    return Server::fromJson(inner && inner->is_object() ? *inner : body);
}
} // namespace

class TestGeneralTabService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slugAndNameReachTheRecord()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        // The address goes into the environment before the API clients are initialised, so that
        // they talk to this fixture's service.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // Creates a server as Ada and returns the id the service gave it, which the later paths
        // are built from.
        const auto create = [&](const char *name) {
            const Raw made = request("POST", fx.base() + QStringLiteral("/servers"),
                                     Json{{"name", name}, {"api_url", ""}, {"is_public", true}}, ada.access);
            return *json::text(made.body["server"]["id"]);
        };
        const QString first = create("Tea room");
        const QString second = create("Cups");
        // The first server takes the slug through a direct request before the dialog exists. The
        // check for 200 matters: without it the refusal below could have some other cause than the
        // duplicate.
        QCOMPARE(request("PATCH", fx.base() + QStringLiteral("/servers/") + first, Json{{"slug", "tea-room"}},
                         ada.access)
                     .status,
                 200);
        fx.useSession(ada);

        QWidget window;
        window.resize(1000, 800);
        window.show();
        // The dialog starts from the second server's record as the service has it now. Opening on
        // the general tab is what makes the cast of currentPage() below succeed.
        auto *dialog = ServerSettingsDialog::open(&window, fx.session.session(), serverOf(record(fx, second, ada)),
                                                  ServerSettingsOptions{.initialTab = kGeneralTab});
        auto *tab = qobject_cast<GeneralTab *>(dialog->currentPage());
        QVERIFY(tab);
        SettingsSaver &saver = dialog->scope().saver();

        // Typing goes in at the cursor, so the old text is selected first and gets replaced by the
        // new name.
        tab->nameField()->selectAll();
        QTest::keyClicks(tab->nameField(), QStringLiteral("Cups and saucers"));
        tab->slugField()->selectAll();
        QTest::keyClicks(tab->slugField(), QStringLiteral("tea-room"));
        tab->saveNow(true);
        QTRY_VERIFY(!tab->slugError()->isHidden());
        QCOMPARE(tab->slugError()->text(), QStringLiteral("That address is taken"));
        // The record is read after the saver has gone idle. Read earlier, it could still say
        // "Cups" just because a write was on its way, and the next check would prove nothing.
        QTRY_VERIFY(!saver.isSaving() && !saver.isPending());
        QCOMPARE(serverOf(record(fx, second, ada)).name(), QStringLiteral("Cups"));

        tab->slugField()->selectAll();
        // Typed with capitals on purpose: the record must come back as "cups-place".
        QTest::keyClicks(tab->slugField(), QStringLiteral("Cups-Place"));
        // Editing the slug hides the old refusal at once, before another save is asked for.
        QVERIFY(tab->slugError()->isHidden());
        tab->saveNow(true);
        QTRY_VERIFY(!saver.isSaving() && !saver.isPending());
        // The name was not typed again. "Cups and saucers" stayed in its field after the refused
        // save and must go out with this one, so both values are checked on one fresh read.
        const Server saved = serverOf(record(fx, second, ada));
        QCOMPARE(saved.slug(), QStringLiteral("cups-place"));
        QCOMPARE(saved.name(), QStringLiteral("Cups and saucers"));
        QVERIFY(tab->slugError()->isHidden());
        dialog->reject();
    }

    // The service refuses a member without the rights; the tab says so and keeps what was typed.
    void memberWithoutRightsIsRefused()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const Raw made = request("POST", fx.base() + QStringLiteral("/servers"),
                                 Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", true}}, ada.access);
        const QString id = *json::text(made.body["server"]["id"]);
        // Joining goes to the server's own API address, which the service fills in on creation
        // although the request sent an empty one.
        const QString apiUrl = *json::text(made.body["server"]["api_url"]);
        QCOMPARE(request("POST", apiUrl + QStringLiteral("/members/join"), Json::object(), bob.access).status, 200);
        fx.useSession(bob);

        QWidget window;
        window.resize(1000, 800);
        window.show();
        // Ada's token fetches the record, but the dialog runs on Bob's session, so the save below
        // is made with Bob's rights.
        auto *dialog = ServerSettingsDialog::open(&window, fx.session.session(), serverOf(record(fx, id, ada)),
                                                  ServerSettingsOptions{.initialTab = kGeneralTab});
        auto *tab = qobject_cast<GeneralTab *>(dialog->currentPage());
        QVERIFY(tab);
        // The spy is attached before the save, so a toast shown quickly is not missed.
        QSignalSpy said(ToastMessenger::of(dialog->toastHost()), &ToastMessenger::toastShown);
        tab->nameField()->selectAll();
        QTest::keyClicks(tab->nameField(), QStringLiteral("Bob's now"));
        tab->saveNow();
        // Looks for the message among the toasts shown so far, so another toast before it does no
        // harm.
        QTRY_VERIFY(said.contains(QVariantList{QVariant(i18n::tr(QStringLiteral("action_failed")))}));
        // Read as Ada, the stored name is unchanged, while the tab's edits still hold Bob's text.
        QCOMPARE(serverOf(record(fx, id, ada)).name(), QStringLiteral("Tea room"));
        QCOMPARE(tab->edits().name, QStringLiteral("Bob's now"));
        dialog->reject();
    }
};

VEBRIN_TEST(TestGeneralTabService)
#include "general_tab_service_test.moc"
