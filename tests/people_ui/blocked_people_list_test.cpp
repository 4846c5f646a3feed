// The blocked list against the scripted central service: the spinner until the reload ends and
// then "Nobody is blocked.", rows shown at once from the store, the label rules, an unblock that
// is refused and comes back with its notice, and a failed reload that keeps the list and says so
// (never "Nobody is blocked.").
#include <QAbstractButton>
#include <QtTest>

#include "core/context/session_context.h"
#include "core/services/friend_service.h"
#include "features/people/blocked_people_list.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "people_fixture.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using people_ui::BlockedPeopleList;
using testpeer::Reply;

namespace {

// The id serves twice: "u1" gives the record id "bu1" and the friend_id "u1". The tests ask the
// page for rows by "u1", so they hold only while rows are keyed by the blocked user and not by the
// record. Without a profile the "friend" key is left out altogether, not set to null.
Json blockedRecord(const char *id, std::optional<Json> profile)
{
    Json r{{"id", std::string("b") + id}, {"user_id", "me"}, {"friend_id", id}, {"status", "blocked"},
           {"created_at", "2026-03-01T11:00:00.000Z"}};
    if (profile)
        r["friend"] = *profile;
    return r;
}

// One record for each label case: a usable display name, a display name of spaces with a username
// behind it, and no profile at all. The row counts of 3 in the tests come from here.
QByteArray blockedList()
{
    return json::dump(Json{{"blocked",
                            {blockedRecord("u1", Json{{"id", "u1"}, {"username", "ada"}, {"display_name", "Ada L"}}),
                             blockedRecord("u2", Json{{"id", "u2"}, {"username", "bob"}, {"display_name", "   "}}),
                             blockedRecord("u3", std::nullopt)}}});
}

} // namespace

// The rows live in the session's store, not in the page, so within one test they outlast a page
// that is destroyed. Replies are routed before open(), because nothing but creating the page
// starts the load.
class TestBlockedPeopleList : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;

    // The returned page belongs to root: a second open() or a root.reset() deletes it, and
    // pointers from an earlier call are then dead. The messenger is installed on root before the
    // page exists, and refusedUnblockComesBack() later finds it through the page.
    BlockedPeopleList *open()
    {
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(600, 500);
        ToastMessenger::install(root.get());
        auto *page = new BlockedPeopleList(fx->session(), root.get());
        page->resize(600, 500);
        root->show();
        return page;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        // A failed sign-in leaves init() here, so peer is not used without a session.
        QVERIFY(startSignedIn());
        peopletest::friendsEmpty(*peer);
    }
    void cleanup()
    {
        // The page was built on the session, so the widgets go first, then whatever they left in
        // the event queue, and the session last.
        root.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    void spinnerThenNobody()
    {
        // The held reply keeps the page in its loading state for as long as the test needs, so the
        // spinner check does not race the answer.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/friends/blocked", Reply::json(200, R"({"blocked":[]})").heldBy(gate));
        BlockedPeopleList *page = open();
        // Compared without waiting: the spinner has to be there as soon as the page is created.
        // The wait for held() then shows that the request has reached the server before it is let
        // go.
        QCOMPARE(page->shown(), QStringLiteral("spinner"));
        QTRY_COMPARE(gate->held(), 1);
        gate->open();
        QTRY_COMPARE(page->shown(), QStringLiteral("empty"));
        testsupport::saveLive(QStringLiteral("blocked-list-empty"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
    }

    void rowsAndLabels()
    {
        peer->route("GET", "/friends/blocked", Reply::json(200, blockedList()));
        BlockedPeopleList *page = open();
        QTRY_COMPARE(page->shown(), QStringLiteral("list"));
        QTRY_COMPARE(page->rowIds().size(), 3);
        QCOMPARE(page->labelOf(QStringLiteral("u1")), QStringLiteral("Ada L"));
        // The username moves to the second line only when the display name took the first. For u2
        // the username is already the label, so its second line stays empty.
        QCOMPARE(page->secondLineOf(QStringLiteral("u1")), QStringLiteral("ada"));
        QCOMPARE(page->labelOf(QStringLiteral("u2")), QStringLiteral("bob")); // a name of spaces
        QCOMPARE(page->secondLineOf(QStringLiteral("u2")), QString());
        QCOMPARE(page->labelOf(QStringLiteral("u3")), QString()); // no profile: keyed from the record
        // A row without a name can still be unblocked.
        QVERIFY(page->unblockButtonFor(QStringLiteral("u3")));
        testsupport::saveLive(QStringLiteral("blocked-list"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
        // A second page shows the store's rows at once, without a spinner.
        auto gate = std::make_shared<testpeer::Gate>();
        // Routing the path again replaces the earlier reply. This one is held, so the list seen
        // below can only have come from the store.
        peer->route("GET", "/friends/blocked", Reply::json(200, blockedList()).heldBy(gate));
        auto *second = new BlockedPeopleList(fx->session(), root.get());
        QCOMPARE(second->shown(), QStringLiteral("list"));
        gate->open();
    }

    void refusedUnblockComesBack()
    {
        peer->route("GET", "/friends/blocked", Reply::json(200, blockedList()));
        // Holding the refusal leaves time to see the state in between: the row is gone while
        // unblocking() still reports the user as pending.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("DELETE", "/friends/blocked/u1", Reply::json(500, R"({"error":"no"})").heldBy(gate));
        BlockedPeopleList *page = open();
        QTRY_COMPARE(page->rowIds().size(), 3);
        testsupport::click(page->unblockButtonFor(QStringLiteral("u1")));
        QTRY_VERIFY(!page->rowFor(QStringLiteral("u1"))); // gone at once
        QVERIFY(page->unblocking(QStringLiteral("u1")));
        QTRY_COMPARE(gate->held(), 1);
        gate->open();
        QTRY_VERIFY(page->rowFor(QStringLiteral("u1")));
        // The row's return and the end of the pending state are awaited separately, so the test
        // does not depend on which comes first.
        QTRY_VERIFY(!page->unblocking(QStringLiteral("u1")));
        QVERIFY(page->unblockButtonFor(QStringLiteral("u1"))->isEnabled());
        ToastMessenger *messenger = ToastMessenger::of(page);
        // current() is null while no toast is up, so it is awaited before its text is read.
        QTRY_VERIFY(messenger->current());
        QCOMPARE(messenger->current()->text(), QStringLiteral("Could not unblock this user"));
    }

    void failedReloadKeepsTheListAndSaysSo()
    {
        peer->route("GET", "/friends/blocked", Reply::json(200, blockedList()));
        BlockedPeopleList *page = open();
        QTRY_COMPARE(page->rowIds().size(), 3);
        // Only the widgets go here. The session and its three stored rows stay, which is what the
        // second page starts from.
        root.reset();
        testsupport::deliverQueued();
        peer->route("GET", "/friends/blocked", Reply::json(500, R"({"error":"down"})"));
        page = open();
        // The stored rows show before the reload has ended, so without this wait the checks below
        // could pass before the failure arrived.
        QTRY_VERIFY(!page->loadingBlocked());
        QCOMPARE(page->shown(), QStringLiteral("list"));
        QCOMPARE(page->rowIds().size(), 3);
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("blocked_load_failed")));
        testsupport::saveLive(QStringLiteral("blocked-list-stale"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
    }

    void failedFirstLoadIsNotNobody()
    {
        // The same 500 as in the test above, but init() made a new session and its store has no
        // rows to fall back on, so the page shows "failed" instead of "list".
        peer->route("GET", "/friends/blocked", Reply::json(500, R"({"error":"down"})"));
        BlockedPeopleList *page = open();
        QTRY_COMPARE(page->shown(), QStringLiteral("failed"));
        testsupport::saveLive(QStringLiteral("blocked-list-failed"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
        // The good reply must be in place before the click, since the retry sends its request to
        // whatever is routed then.
        peer->route("GET", "/friends/blocked", Reply::json(200, blockedList()));
        QAbstractButton *retry = nullptr;
        // The button is found by its English text, so a change of wording or language leaves retry
        // null and the check below fails.
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
            if (b->text() == QStringLiteral("Retry"))
                retry = b;
        QVERIFY(retry);
        testsupport::click(retry);
        QTRY_COMPARE(page->shown(), QStringLiteral("list"));
    }
};

VEBRIN_TEST(TestBlockedPeopleList)
#include "blocked_people_list_test.moc"
