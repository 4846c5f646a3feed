// The notifications tab offscreen: the switches wait for the settings, a failed read offers a
// retry, one switch sends its one key, and a refused switch turns back and says so.
#include <QtTest>

#include <QPushButton>

#include "core/server_settings/settings_tabs.h"
#include "core/services/app_mode.h"
#include "dialog_fixture.h"
#include "features/server_settings/notifications_tab.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "screens.h"
#include "test_registry.h"

using namespace server_settings;
using settingstest::Reply;

// Every case scripts the server's replies first, then opens the settings dialog straight on this
// tab through openTab(), and waits for loaded() or the retry button before reading a switch.
// `dialog` is kept as a member because pictures and toasts are taken from the dialog and not from
// the tab.
class TestNotificationsTab : public QObject, private settingstest::DialogFixture
{
    Q_OBJECT

    ServerSettingsDialog *dialog = nullptr;

    // Gives null both when the dialog did not open and when its current page is of another type,
    // because qobject_cast passes null through.
    NotificationsTab *openTab()
    {
        dialog = open(server(QStringLiteral("me")), {900, 700}, ServerSettingsOptions{.initialTab = kNotificationsTab});
        return qobject_cast<NotificationsTab *>(dialog ? dialog->currentPage() : nullptr);
    }

private Q_SLOTS:
    void init() { QVERIFY(start()); }
    // The pointer is cleared first, so the next case cannot reach the dialog of this one.
    void cleanup()
    {
        dialog = nullptr;
        stop();
    }

    // The reply holds a single key. The three absent ones must read as true, while the false that
    // was sent is kept, so the default fills gaps and never replaces an answer.
    void missingKeysReadAsOn()
    {
        community->route("GET", "/settings", Reply::json(200, R"({"push_content_enabled":false})"));
        NotificationsTab *tab = openTab();
        QVERIFY(tab);
        QTRY_VERIFY(tab->loaded());
        QVERIFY(tab->value(NotificationsTab::kPush));
        QVERIFY(!tab->value(NotificationsTab::kContent));
        QVERIFY(tab->value(NotificationsTab::kSenderName));
        QVERIFY(tab->value(NotificationsTab::kVoiceActivity));
        QVERIFY(!tab->pushSection()->isHidden());
    }

    // One read at a time; a failed one shows a retry, which reads again.
    void failedReadOffersRetry()
    {
        // The first read gets the 500 and later ones the standing 200 reply, which lets the retry
        // succeed without changing a route in between.
        community->routeOnce("GET", "/settings", Reply::json(500, "{}"));
        community->route("GET", "/settings", Reply::json(200, R"({"show_voice_activity":false})"));
        NotificationsTab *tab = openTab();
        // Opening the tab has already started a read, so this second call must be dropped; the
        // count of one request below proves it.
        tab->load();
        QTRY_VERIFY(!tab->retryButton()->isHidden());
        QVERIFY(!tab->loaded());
        QCOMPARE(community->count("GET", QStringLiteral("/settings")), 1);
        testsupport::saveLive(QStringLiteral("server-settings-notifications-failed"), dialog);
        tab->retryButton()->click();
        QTRY_VERIFY(tab->loaded());
        // False can only come from the second reply, since a missing key would read as on.
        QVERIFY(!tab->value(NotificationsTab::kVoiceActivity));
        QCOMPARE(community->count("GET", QStringLiteral("/settings")), 2);
    }

    // Both rows start with push on and turn it off. A 200 leaves it off without a message; a 403
    // brings it back on with one.
    void switches_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("shown"); // the value shown afterwards
        QTest::addColumn<bool>("failureSaid");
        QTest::newRow("taken") << 200 << false << false;
        QTest::newRow("refused") << 403 << true << true;
    }
    // Turning push off sends that key alone; a refusal puts the switch back with "action_failed".
    void switches()
    {
        QFETCH(int, status);
        QFETCH(bool, shown);
        QFETCH(bool, failureSaid);
        community->route("PATCH", "/settings", Reply::json(status, "{}"));
        NotificationsTab *tab = openTab();
        QTRY_VERIFY(tab->loaded());
        // The spy must exist before the click, or a toast raised early would be missed.
        QSignalSpy said(ToastMessenger::of(dialog->toastHost()), &ToastMessenger::toastShown);
        tab->row(NotificationsTab::kPush)->toggle()->click();
        // No events are processed between the click and this check, so the switch has to change at
        // once and not wait for the reply.
        QVERIFY(!tab->value(NotificationsTab::kPush));
        // The content switch depends on push: it is disabled as soon as push goes off, and follows
        // it back after a refusal.
        QVERIFY(!tab->row(NotificationsTab::kContent)->isEnabled());
        QVERIFY(community->waitForRequests("PATCH", QStringLiteral("/settings"), 1));
        // Comparing the raw bytes proves that no other setting travels with the one that changed.
        QCOMPARE(community->requests("PATCH", QStringLiteral("/settings")).first().body,
                 QByteArray(R"({"push_notifications_enabled":false})"));
        QTRY_COMPARE(tab->value(NotificationsTab::kPush), shown);
        // Each recorded signal is a list of its arguments, so the expected toast is wrapped in a
        // list with one element.
        if (failureSaid)
            QTRY_VERIFY(said.contains(QVariantList{QVariant(i18n::tr(QStringLiteral("action_failed")))}));
        else
            QVERIFY(said.isEmpty());
        // `shown` serves again here: the dependent row is enabled exactly when push ended up on.
        QCOMPARE(tab->row(NotificationsTab::kContent)->isEnabled(), shown);
    }
};

VEBRIN_TEST(TestNotificationsTab)
#include "notifications_tab_test.moc"
