// The bans tab offscreen: the list and its panes, names resolved in one batch (the id until
// then, also in the unban question), an unban after asking (a refusal says so), and the guest
// policy only for those who manage the server, its toggle turning back when refused.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>

#include "core/server_settings/settings_tabs.h"
#include "core/services/app_mode.h"
#include "core/utils/permissions/permissions.h"
#include "dialog_fixture.h"
#include "features/home/account_pane.h"
#include "features/server_settings/bans_page.h"
#include "features/server_settings/moderation_page.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_row.h"
#include "screens.h"
#include "test_registry.h"

using namespace server_settings;
using settingstest::Reply;

namespace {
// The two bans differ on purpose: b1 has a reason and a full time stamp, b2 has no reason and a
// day written without leading zeros.
const QByteArray kTwoBans = R"({"bans":[{"id":"b1","user_id":"u1","reason":"spam","created_at":"2026-03-04T10:00:00Z"},)"
                            R"({"id":"b2","user_id":"u2","created_at":"2026-3-4"}]})";
} // namespace

class TestBansPage : public QObject, private settingstest::DialogFixture
{
    Q_OBJECT

    ServerSettingsDialog *dialog = nullptr;

    // With the default owner the signed-in user owns the server. Any other owner leaves "me" with
    // just the bits that serveBits() put in the member's role.
    BansPage *openTab(const QString &owner = QStringLiteral("me"))
    {
        dialog = open(server(owner), {900, 700}, ServerSettingsOptions{.initialTab = kBansTab});
        return qobject_cast<BansPage *>(dialog ? dialog->currentPage() : nullptr);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(start());
        // This comes after start(), which creates the community peer and gives it an empty ban
        // list; the route set here takes that one's place.
        community->route("GET", "/bans", Reply::json(200, kTwoBans));
        // Only u1 has a profile in the answer, so u2 goes on showing its id, which the row and
        // unban tests rely on.
        peer->route("POST", "/profiles/batch", Reply::json(200, R"({"profiles":[{"id":"u1","username":"bea"}]})"));
    }
    void cleanup()
    {
        // Cleared before stop() destroys the window under the dialog, so no stale pointer is left
        // for the next row.
        dialog = nullptr;
        stop();
    }

    void rowsShowNamesReasonsAndDays()
    {
        BansPage *tab = openTab();
        QVERIFY(tab);
        QTRY_COMPARE(tab->rows().size(), 2);
        QTRY_COMPARE(tab->rows().at(0).name, QStringLiteral("bea"));
        QCOMPARE(tab->rows().at(0).detail, i18n::tr("reason") + QStringLiteral(": spam"));
        // The full stamp 2026-03-04T10:00:00Z is cut to its day, while the short 2026-3-4 of the
        // second ban is shown as it came.
        QCOMPARE(tab->rows().at(0).day, QStringLiteral("2026-03-04"));
        QCOMPARE(tab->rows().at(1).name, QStringLiteral("u2")); // no profile: the id
        QCOMPARE(tab->rows().at(1).detail, i18n::tr("no_reason"));
        QCOMPARE(tab->rows().at(1).day, QStringLiteral("2026-3-4"));
        // Other requests for profiles may be sent for the session itself, so the count takes just
        // the batches that name u2. One such batch means that the id wasn't asked for again.
        int asked = 0; // the bans' names in one batch
        for (const testpeer::Request &r : peer->requests("POST", "/profiles/batch"))
            asked += r.body.contains("u2") ? 1 : 0;
        QCOMPARE(asked, 1);
        testsupport::saveLive(QStringLiteral("server-settings-bans"), dialog);
    }

    void panes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("pane");
        QTest::newRow("empty") << 200 << QByteArray(R"({"bans":[]})") << "bans_empty";
        QTest::newRow("failed") << 500 << QByteArray(R"({"error":"down"})") << "bans_failed";
    }
    void panes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, pane);
        // Replaces the two bans from init() and must be in place before the tab opens and reads
        // the list.
        community->route("GET", "/bans", Reply::json(status, body));
        BansPage *tab = openTab();
        QVERIFY(tab);
        // The pane on show is known by the object name of the stack's current widget.
        auto *area = static_cast<QStackedWidget *>(tab->listArea());
        QTRY_COMPARE(area->currentWidget()->objectName(), pane);
        // After the failure the route is mended first and the retry pressed second, so the two
        // rows can only come from the retry's read.
        if (status != 200) {
            community->route("GET", "/bans", Reply::json(200, kTwoBans));
            tab->findChild<QPushButton *>(QStringLiteral("bans_retry"))->click();
            QTRY_COMPARE(tab->rows().size(), 2);
        }
    }

    // The loads column counts the first read of the list as well: 2 means one more read after the
    // unban, 1 means none.
    void unbanAsksWithTheIdUntilTheNameResolves_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("loads");
        QTest::newRow("lifted: the list loads again") << 200 << 2;
        QTest::newRow("refused: says so") << 403 << 1;
    }
    void unbanAsksWithTheIdUntilTheNameResolves()
    {
        QFETCH(int, status);
        QFETCH(int, loads);
        community->route("DELETE", "/bans/u2", Reply::json(status, R"({"ok":true})"));
        BansPage *tab = openTab();
        QTRY_COMPARE(tab->rows().size(), 2);
        // Taken once the rows are there, so the first read is already in it. The difference
        // awaited below is therefore loads - 1, that is 1 when lifted and 0 when refused.
        const int before = community->count("GET", "/bans");
        // Both spies are attached before the request, so an early message or settling isn't
        // missed.
        QSignalSpy messages(tab, &BansPage::messageShown);
        QSignalSpy settled(tab, &BansPage::settled);
        tab->requestUnban(QStringLiteral("u2"));
        DangerConfirmDialog *ask = nullptr;
        // The lookup is inside the macro because the macro evaluates its expression again until it
        // holds; a dialog that appears a few turns later is still found and kept in ask.
        QTRY_VERIFY((ask = tab->findChild<DangerConfirmDialog *>()) && ask->isVisible());
        bool named = false;
        // The question is built from the id, as u2 has no profile. Any text of the dialog may
        // carry it, so the test doesn't depend on the order of the labels.
        for (const KitText *text : ask->findChildren<KitText *>())
            named = named || text->text() == i18n::tr("unban_confirm") + QStringLiteral(" u2?");
        QVERIFY(named);
        ask->confirmButton()->click();
        QTRY_VERIFY(!settled.isEmpty());
        QCOMPARE(community->count("DELETE", "/bans/u2"), 1);
        QTRY_COMPARE(community->count("GET", "/bans") - before, loads - 1);
        QCOMPARE(messages.size(), status == 200 ? 0 : 1);
        if (status != 200)
            QCOMPARE(messages.first().first().toString(), QStringLiteral("action_failed"));
    }

    // The bits matter where "boss" is the owner: managing the server shows the section and
    // managing members alone doesn't. The last row shows that offgrid mode hides it even from the
    // owner.
    void guestPolicyOnlyForServerManagers_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("shown");
        QTest::newRow("owner") << "me" << qint64(0) << false << true;
        QTest::newRow("manage server") << "boss" << permissions::kManageServer << false << true;
        QTest::newRow("manage members only") << "boss" << permissions::kManageMembers << false << false;
        QTest::newRow("offgrid owner") << "me" << qint64(0) << true << false;
    }
    void guestPolicyOnlyForServerManagers()
    {
        QFETCH(QString, owner);
        QFETCH(qint64, bits);
        QFETCH(bool, offgrid);
        QFETCH(bool, shown);
        // Rights and mode are both set before the tab opens, so that it finds them when it decides
        // on the section and on reading the settings.
        serveBits(bits);
        if (offgrid)
            fx->app().mode().enterOffgrid();
        BansPage *tab = openTab(owner);
        QVERIFY(tab);
        QTRY_COMPARE(!tab->guestSection()->isHidden(), shown);
        if (offgrid) {
            QTest::qWait(20); // room for a read, which must not be sent
            QCOMPARE(community->count("GET", "/settings"), 0);
        }
    }

    void aSettingWithoutTheKeyShowsOnAndARefusalTurnsBack()
    {
        // The answer leaves out allow_guest_join, and the toggle must then stand on. The number of
        // days in the same answer goes to the picker, which shows 7.
        community->route("GET", "/settings", Reply::json(200, R"({"guest_autokick_days":7})"));
        community->route("PATCH", "/settings", Reply::json(403, R"({"error":"no"})"));
        BansPage *tab = openTab();
        QSignalSpy settled(tab, &BansPage::settled);
        QTRY_VERIFY(!settled.isEmpty());
        QVERIFY(tab->guestToggle()->value());
        QCOMPARE(tab->autokickPicker()->box()->currentData().toLongLong(), qint64(7));
        QSignalSpy messages(tab, &BansPage::messageShown);
        // The click turns the toggle off and sends the change. The 403 brings a message and turns
        // it on again, so the value checked after the message is the restored one.
        tab->guestToggle()->toggle()->click();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("error_prefix"));
        QVERIFY(tab->guestToggle()->value());
        const QList<testpeer::Request> sent = community->requests("PATCH", "/settings");
        QCOMPARE(sent.size(), 1);
        // The body is compared as a whole: the changed key goes alone, without the days that were
        // read along with it.
        QCOMPARE(Json::parse(sent.first().body.toStdString()), (Json{{"allow_guest_join", false}}));
    }
};

VEBRIN_TEST(TestBansPage)
#include "bans_page_test.moc"
