// Through the real windows on the local service: the server menu's invite entry makes a 7-day
// invite and shows it in the invite dialog, and the next opening reuses it; logging out from the
// account footer (as the settings window holds it) goes back to sign-in, and the other account
// signed in there sees nothing of the first.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/navigation/navigator.h"
#include "app/root/session_root.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/services/env.h"
#include "core/shell/core_health.h"
#include "app/root/auth_gate.h"
#include "features/auth/login_screen.h"
#include "features/home/account_pane.h"
#include "features/home/home_screen.h"
#include "features/home/invite_dialog.h"
#include "features/home/server_rail.h"
#include "features/home/user_panel.h"
#include "home/home_driver.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;
using testsupport::type;

using namespace svctest;

namespace {
// Searches every widget in the application, because menus and dialogs may be windows of their own
// and not children of the home screen. An empty name accepts any visible T. It returns the first
// match, in no promised order, or null, so callers poll it and make sure an earlier dialog is gone
// before looking for a new one.
template <typename T> T *visible(const QString &name = QString())
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *found = qobject_cast<T *>(w);
            found && found->isVisible() && (name.isEmpty() || found->objectName() == name))
            return found;
    return nullptr;
}
} // namespace

// QObject has to be the first base, as moc requires. HomeDriver supplies the service, the window
// and the sign-in steps; init starts a fresh service and window for each test and cleanup stops
// the service.
class TestPanelsEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    QString makeServer(const Account &owner, const QString &name)
    {
        // Creates the server through the service's API, not the interface. Any status but 201
        // gives an empty id, which the test checks before going on.
        const Raw created = request("POST", fx->base() + QStringLiteral("/servers"),
                                    Json{{"name", name}, {"tier", "free"}, {"is_public", false}}, owner.access);
        return created.status == 201 ? *json::text(created.body["server"]["id"]) : QString();
    }
    // Opens the server menu on the rail tile and picks its invite entry; the dialog shown.
    InviteDialog *inviteFromMenu(const QString &serverId)
    {
        ServerRail *rail = home()->rail();
        // The tile appears once the server has reached the rail, so its rectangle is awaited
        // before it is used.
        if (!spinUntil([&] { return rail->tileRect(serverId).has_value(); }))
            return nullptr;
        QWidget *viewport = rail->tileList()->viewport();
        // The rectangle is in the rail's coordinates while the press goes to the list's viewport,
        // so the point is mapped across. The press alone is sent, with no release.
        QTest::mousePress(viewport, Qt::RightButton, {}, viewport->mapFrom(rail, rail->tileRect(serverId)->center()));
        QAbstractButton *entry = nullptr;
        // The assignment inside the condition keeps the entry that ended the wait, so it need not
        // be searched for again.
        if (!spinUntil([&] { return (entry = visible<QAbstractButton>(QStringLiteral("server_menu_invite"))); }, 10000))
            return nullptr;
        click(entry);
        InviteDialog *dialog = nullptr;
        // The outcome of the wait is not tested here: on timeout dialog is still null, and the
        // caller verifies it.
        spinUntil([&] { return (dialog = visible<InviteDialog>()) != nullptr; }, 10000);
        return dialog;
    }
    QList<Json> invitesOf(const Account &owner, const QString &serverId)
    {
        // Takes two requests: the server's record gives its api_url, and the invites are listed
        // under that address. A reply without an "invites" field gives an empty list.
        const Raw server =
            request("GET", fx->base() + QStringLiteral("/servers/") + serverId, std::nullopt, owner.access);
        const QString api = json::text(server.body.value("api_url", Json())).value_or(QString());
        const Raw list = request("GET", api + QStringLiteral("/invites"), std::nullopt, owner.access);
        QList<Json> out;
        for (const Json &invite : list.body.value("invites", Json::array()))
            out << invite;
        return out;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startService());
        startWindow();
    }
    void cleanup() { stopService(); }

    void inviteFromTheServerMenuThenLogOutAndSwitch()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString serverId = makeServer(ada, QStringLiteral("Tea Room"));
        QVERIFY(!serverId.isEmpty());
        QVERIFY(signInHere(ada));
        // The name is filled in after sign-in returns, so it is waited for.
        QVERIFY(spinUntil([this] { return home()->userPanel()->firstLine()->text() == QStringLiteral("ada"); }));

        // The first opening makes a 7-day invite.
        InviteDialog *invite = inviteFromMenu(serverId);
        QVERIFY(invite);
        const QString code = invite->body().code;
        QVERIFY(!code.isEmpty());
        QList<Json> invites = invitesOf(ada, serverId);
        // Asked of the service itself, to show that the code in the dialog belongs to a stored
        // invite and that just one was made.
        QCOMPARE(invites.size(), 1);
        QCOMPARE(json::text(invites.first().value("code", Json())).value_or(QString()), code);
        const QDateTime expires = QDateTime::fromString(
            json::text(invites.first().value("expires_at", Json())).value_or(QString()), Qt::ISODateWithMs);
        // Measured from the application's own clock. Seven days are 604800 seconds, and up to 120
        // seconds either way is allowed for the time the steps take.
        const qint64 lifetime = QDateTime::fromMSecsSinceEpoch(testsupport::app().nowMs()).secsTo(expires);
        QVERIFY2(qAbs(lifetime - 7 * 86400) < 120, qPrintable(QString::number(lifetime)));
        click(invite->doneButton());
        // The first dialog must be gone before the menu is used again, or the next search could
        // return it and the reuse check would prove nothing.
        QVERIFY(spinUntil([] { return !visible<InviteDialog>(); }));
        // The next one reuses it.
        invite = inviteFromMenu(serverId);
        QVERIFY(invite);
        QCOMPARE(invite->body().code, code);
        // The same code shows that the invite was reused; the count shows that no second one was
        // made beside it.
        QCOMPARE(invitesOf(ada, serverId).size(), 1);
        click(invite->doneButton());
        QVERIFY(spinUntil([] { return !visible<InviteDialog>(); }));

        // Log out from the account footer, held by a window of the session as the settings hold it.
        QPointer<QDialog> settings = new QDialog(SessionRoot::hostFor(home()));
        auto *column = new QVBoxLayout(settings);
        QWidget *pane = makeAccountPane(*home()->controller().session(), settings);
        column->addWidget(pane);
        settings->show();
        // makeAccountPane returns a plain QWidget, so the cast is needed to reach the account row.
        click(static_cast<AccountPane *>(pane)->accountRow());
        DangerConfirmDialog *ask = nullptr;
        QVERIFY(spinUntil([&] { return (ask = visible<DangerConfirmDialog>()) != nullptr; }));
        click(ask->confirmButton());
        // The login screen marks the end of logging out; the two checks after it depend on this
        // wait, as the old windows are torn down on the way there.
        QVERIFY(spinUntil([this] { return login() != nullptr; }, 10000));
        QVERIFY(!settings);
        QVERIFY(!home());

        // Bob signs in: his name, and nothing of Ada's.
        QVERIFY(signInHere(bob));
        QVERIFY(spinUntil([this] { return home()->userPanel()->firstLine()->text() == QStringLiteral("bob"); }));
        QCOMPARE(home()->userId(), fx->userId(bob));
        // The server is private and bob never joined it, so its id in his rail could only be left
        // over from the first session.
        QVERIFY(!home()->rail()->shownOrder().contains(serverId));
        // Dialogs may be separate windows that the home screen does not cover, so they are looked
        // for across the whole application.
        QVERIFY(!visible<InviteDialog>());
        QVERIFY(!visible<DangerConfirmDialog>());
    }
};

VEBRIN_TEST(TestPanelsEndToEnd)
#include "panels_e2e_test.moc"
