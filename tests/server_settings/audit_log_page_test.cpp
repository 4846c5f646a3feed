// The audit log tab offscreen: its panes (404, 403, other failures, empty), pages chaining until
// the view is full and more on scrolling, a failed older page with its retry, rows opening to
// show their changes (and staying open across a reload), and the time's tooltip.
#include <QtTest>

#include <QPushButton>
#include <QScrollBar>

#include "core/server_settings/audit_pager.h"
#include "core/server_settings/settings_tabs.h"
#include "dialog_fixture.h"
#include "features/server_settings/audit_log_page.h"
#include "screens.h"
#include "test_registry.h"

using namespace server_settings;
using settingstest::Reply;

namespace {
// `n` role edits "<prefix>0".. with changes, and the cursor ("" for none).
QByteArray auditPage(const char *prefix, int n, const char *next)
{
    // Ids run from prefix 0 to prefix n-1, so a page of 3 under "a" holds a0, a1 and a2. The
    // callers that want an older page pass the last of these ids as its cursor. Every entry
    // carries one change, the name going from "Mod" to "Mods", which the row test looks for once a
    // row is open.
    Json entries = Json::array();
    for (int i = 0; i < n; ++i)
        entries.push_back(Json{{"id", std::string(prefix) + std::to_string(i)},
                               {"actor_id", "me"},
                               {"action", "role_update"},
                               {"target_type", "role"},
                               {"target_id", "r1"},
                               {"details", {{"name", "Mods"}, {"changes", {{"name", {{"from", "Mod"}, {"to", "Mods"}}}}}}},
                               {"created_at", "2026-03-04T09:05:00Z"}});
    Json body{{"entries", entries}};
    // An empty cursor leaves the key out of the body altogether, which is how a page says that
    // nothing older follows.
    if (*next)
        body["next_before"] = next;
    return QByteArray::fromStdString(body.dump());
}
} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so every row gets its own
// peers, window and dialog, and no route or request count carries over.
class TestAuditLogPage : public QObject, private settingstest::DialogFixture
{
    Q_OBJECT

    ServerSettingsDialog *dialog = nullptr;

    // Gives null when no dialog opened or when the page in front is of another class. Routes for
    // the log must be set before this call, as the tab reads its first page without being asked
    // to.
    AuditLogPage *openTab()
    {
        dialog = open(server(QStringLiteral("me")), {900, 700}, ServerSettingsOptions{.initialTab = kAuditLogTab});
        return qobject_cast<AuditLogPage *>(dialog ? dialog->currentPage() : nullptr);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(start());
        // No profile comes back for the actor "me", so nothing here depends on a resolved name.
        peer->route("POST", "/profiles/batch", Reply::json(200, R"({"profiles":[]})"));
    }
    void cleanup()
    {
        // The dialog was opened over the window that stop() destroys, so the pointer is dropped
        // first and can't be used stale by the next row.
        dialog = nullptr;
        stop();
    }

    // The last column tells whether the refresh button stays: it goes for a 404 or a 403 and stays
    // for a 500.
    void panes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<bool>("header");
        QTest::newRow("404: needs an update") << 404 << "audit_needs_update" << false;
        QTest::newRow("403: forbidden") << 403 << "audit_forbidden" << false;
        QTest::newRow("500: failed, with a retry") << 500 << "audit_failed" << true;
    }
    void panes()
    {
        QFETCH(int, status);
        QFETCH(QString, pane);
        QFETCH(bool, header);
        community->route("GET", "/audit-log", Reply::json(status, R"({"error":"x"})"));
        AuditLogPage *tab = openTab();
        QVERIFY(tab);
        QTRY_COMPARE(tab->paneName(), pane);
        QCOMPARE(tab->refreshButton()->isVisibleTo(tab), header);
        testsupport::saveLive(QStringLiteral("server-settings-audit-") + pane, dialog);
        // The good page replaces the failing route before the click, so the retry's own request is
        // the one that brings the list back.
        if (status == 500) {
            community->route("GET", "/audit-log", Reply::json(200, auditPage("a", 1, "")));
            auto *retry = tab->findChild<QWidget *>(QStringLiteral("audit_failed"))->findChild<QPushButton *>();
            QVERIFY(retry);
            retry->click();
            QTRY_COMPARE(tab->paneName(), QStringLiteral("audit_list"));
        }
    }

    void anEmptyLog()
    {
        community->route("GET", "/audit-log", Reply::json(200, R"({"entries":[]})"));
        AuditLogPage *tab = openTab();
        QTRY_COMPARE(tab->paneName(), QStringLiteral("audit_empty"));
        QVERIFY(tab->refreshButton()->isVisibleTo(tab));
    }

    void pagesChainUntilTheViewIsFull()
    {
        // The cursor in the query picks the page: no cursor gives a0 to a2, before=a2 gives b0 to
        // b2, and before=b2 gives c0 to c2 without a cursor. Nine short rows take three reads,
        // with no scrolling by the test.
        community->routeHandler("GET", "/audit-log", [](const testpeer::Request &r) {
            if (r.query.contains(QLatin1String("before=b2")))
                return Reply::json(200, auditPage("c", 3, ""));
            if (r.query.contains(QLatin1String("before=a2")))
                return Reply::json(200, auditPage("b", 3, "b2"));
            return Reply::json(200, auditPage("a", 3, "a2"));
        });
        AuditLogPage *tab = openTab();
        QTRY_COMPARE(tab->pager().entries().size(), 9);
        QTest::qWait(50); // room for a fourth read, which must not come
        QCOMPARE(community->count("GET", "/audit-log"), 3);
        QVERIFY(!tab->pager().hasMore());
    }

    void scrollingNearTheEndLoadsMore()
    {
        // Fifty rows are more than the 700 px window shows, so the chain that filled the view in
        // the test above must stop after one read here.
        community->routeHandler("GET", "/audit-log", [](const testpeer::Request &r) {
            if (r.query.contains(QLatin1String("before=")))
                return Reply::json(200, auditPage("b", 5, ""));
            return Reply::json(200, auditPage("a", 50, "a49"));
        });
        AuditLogPage *tab = openTab();
        QTRY_COMPARE(tab->pager().entries().size(), 50);
        QTest::qWait(50);                                   // room for a read ahead, which must not come
        QCOMPARE(community->count("GET", "/audit-log"), 1); // the view is full: no more yet
        QScrollBar *bar = tab->rowView()->verticalScrollBar();
        // The list must scroll further than the fetch distance, or there would be no position
        // outside it to try first.
        QVERIFY(bar->maximum() > AuditLogPage::kFetchAhead);
        // Fifty pixels short of the fetch distance nothing may be read; fifty pixels inside it the
        // older page is. Both positions are counted from the bottom, so they hold whatever the row
        // height is. The second page adds 5 rows to the 50.
        bar->setValue(bar->maximum() - AuditLogPage::kFetchAhead - 50);
        QTest::qWait(20); // room for a read ahead, which must not come
        QCOMPARE(community->count("GET", "/audit-log"), 1);
        bar->setValue(bar->maximum() - AuditLogPage::kFetchAhead + 50);
        QTRY_COMPARE(tab->pager().entries().size(), 55);
    }

    void aFailedOlderPageOffersItsRetry()
    {
        // The first read takes the one-time reply and later ones fall to the 500. Two rows leave
        // room in the view, so the tab asks for the older page by itself and meets the failure.
        community->routeOnce("GET", "/audit-log", Reply::json(200, auditPage("a", 2, "a1")));
        community->route("GET", "/audit-log", Reply::json(500, R"({"error":"down"})"));
        AuditLogPage *tab = openTab();
        QTRY_VERIFY(tab->pager().loadMoreFailed());
        QTRY_VERIFY(tab->moreRetryButton()->isVisibleTo(tab));
        // A failed older page leaves the rows already read on screen; the whole-tab failure pane
        // is for a first read that fails.
        QCOMPARE(tab->paneName(), QStringLiteral("audit_list"));
        community->route("GET", "/audit-log", Reply::json(200, auditPage("b", 2, "")));
        tab->moreRetryButton()->click();
        QTRY_COMPARE(tab->pager().entries().size(), 4);
        QVERIFY(!tab->moreRetryButton()->isVisibleTo(tab));
    }

    void rowsOpenToShowTheirChangesAndStayOpen()
    {
        community->route("GET", "/audit-log", Reply::json(200, auditPage("a", 2, "")));
        AuditLogPage *tab = openTab();
        QTRY_COMPARE(tab->pager().entries().size(), 2);
        const QStringList closed = tab->linesOf(0);
        QCOMPARE(closed.size(), 2); // the actor and the sentence
        // The box is measured while the row is closed and kept, so that the height after the click
        // can be compared with it.
        const std::optional<QRect> box = tab->rowView()->boxOf(QStringLiteral("audit-row-a0"));
        QVERIFY(box);
        QTest::mouseMove(tab->rowView()->viewport(), box->center() + QPoint(0, 10));
        QTest::mouseClick(tab->rowView()->viewport(), Qt::LeftButton, {}, box->center() + QPoint(0, 10));
        QTRY_VERIFY(tab->pager().isExpanded(QStringLiteral("a0")));
        const QStringList open = tab->linesOf(0);
        QVERIFY(open.contains(i18n::tr("audit_field_name")));
        QVERIFY(open.contains(i18n::trArgs(QStringLiteral("audit_from_to"), {{"from", "Mod"}, {"to", "Mods"}})));
        QVERIFY(tab->rowView()->boxOf(QStringLiteral("audit-row-a0"))->height() > box->height());
        // The rows are as high as the lines they paint, open or closed.
        QCOMPARE(tab->lineCountOf(0), int(open.size()));
        QCOMPARE(tab->lineCountOf(1), int(tab->linesOf(1).size()));
        testsupport::saveLive(QStringLiteral("server-settings-audit-log"), dialog);
        // A reload reads the log again, yet the open state is found under the entry's id, so a0 is
        // still open afterwards.
        tab->refreshButton()->click();
        QTRY_COMPARE(community->count("GET", "/audit-log"), 2);
        QTRY_COMPARE(tab->pager().entries().size(), 2);
        QVERIFY(tab->pager().isExpanded(QStringLiteral("a0")));
        // The stamp is in UTC and the tooltip in local time. The expected text is converted in the
        // same way, so the test holds in any time zone.
        QCOMPARE(tab->timeTipOf(0), auditFullTime(QDateTime::fromString("2026-03-04T09:05:00Z", Qt::ISODate).toLocalTime()));
    }
};

VEBRIN_TEST(TestAuditLogPage)
#include "audit_log_page_test.moc"
