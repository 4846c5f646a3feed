// The people directory against the scripted central service: the grid's columns, hide and undo
// (the unhide waits for its hide), a newer filter reply winning over an older one, the search
// debounce and the query it sends, a failed listing load that is not "not listed", a refused
// block, the request banner and its dismissal, a refused visibility change, and a hover that
// repaints only its own card.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/people/facet_controls.h"
#include "features/people/people_discovery.h"
#include "features/people/people_setup.h"
#include "features/people/person_card.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "people_fixture.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace std::chrono_literals;
using people_ui::PeopleDiscovery;
using people_ui::PersonCard;
using testpeer::Reply;

// Each test scripts the peer's replies first, then opens the screen and polls with the QTRY
// macros, because replies come in through the event loop. The peer, the session fixture and the
// scripted timers come from the private base. Where a test must show that something does not
// happen, it waits a fixed time before it looks, since there is no event to poll for.
class TestPeopleDiscovery : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;

    // Builds the screen inside a fresh top-level window and shows it. Assigning root destroys the
    // window of an earlier call together with its screen, so a pointer from a previous open() must
    // not be used afterwards. Call it once the routes are scripted, as the tests here do.
    PeopleDiscovery *open(int width = 1000, int height = 900, bool painted = false)
    {
        root = std::make_unique<QWidget>();
        // The confirmation dialogs are looked up under root rather than under the screen, so it is
        // the window that carries the host mark.
        root->setProperty(overlay::kHostProperty, true);
        // With this attribute Qt lays the window out and reports it visible without putting it on
        // the screen. Only the hover test asks for real painting, because it counts paint events.
        if (!painted)
            root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(width, height);
        auto *screen =
            new PeopleDiscovery(fx->session(), {QStringLiteral("me"), std::nullopt, std::nullopt, {}}, root.get());
        screen->resize(width, height);
        root->show();
        return screen;
    }
    // Scripts a user who is listed, a directory of the given size and three facet options. Run it
    // before a test's own routes: the tests count on a later route() for the same path replacing
    // the reply set here.
    void listed(int count)
    {
        peer->route("GET", "/people/me", Reply::json(200, peopletest::listing(true)));
        peer->route("GET", "/people", Reply::json(200, peopletest::page(count)));
        peer->route("GET", "/people/facets",
                    Reply::json(200, R"({"options":[{"facet":"lang","slug":"en","label":"English","count":3},
                                                    {"facet":"lang","slug":"de","label":"German","count":1},
                                                    {"facet":"game","slug":"chess","label":"Chess","count":2}]})"));
    }
    // Gives the query strings in the order the requests arrived, so last() is the newest one.
    // Calling last() needs at least one request, hence the tests first wait for a load.
    QStringList peopleQueries() const
    {
        QStringList out;
        for (const testpeer::Request &r : peer->requests("GET", QStringLiteral("/people")))
            out.append(r.query);
        return out;
    }
    // Searches all widgets of the application, since the toast need not be a child of root. With
    // no visible toast it returns a null string, which lets QTRY_COMPARE go on polling. If two
    // were visible, either could be returned, as allWidgets() promises no order.
    static QString toastText()
    {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *toast = qobject_cast<ToastView *>(w); toast && toast->isVisible())
                return toast->text();
        return {};
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        // The session must be up before the routes are set, because the peer belongs to it.
        // Incoming requests are answered empty by default, so a banner appears only in the test
        // that replaces that route.
        QVERIFY(startSignedIn());
        peopletest::friendsEmpty(*peer);
    }
    void cleanup()
    {
        // The order matters: the window goes first, then the deletions it queued are delivered,
        // and only then does the session stop. The screen was built on that session, so its
        // widgets must be gone while the session still exists.
        root.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    void gridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // With seven people the expected rows are seven divided by the columns, rounded up: 7 / 1
        // is 7, 7 / 2 gives 4 and 7 / 3 gives 3, the last row holding a single card.
        QTest::newRow("639: one column") << 639 << 1 << 7;
        QTest::newRow("800: two") << 800 << 2 << 4;
        QTest::newRow("1200: three") << 1200 << 3 << 3;
    }
    void gridColumns()
    {
        QFETCH(int, width);
        listed(7);
        PeopleDiscovery *screen = open(width);
        QTRY_VERIFY(!screen->loading());
        QFETCH(int, rows);
        // Polled rather than compared at once, because the rows may still be laid out after
        // loading() has turned false. Once the row count fits, the column count is settled and
        // needs no polling.
        QTRY_COMPARE(screen->gridRowCount(), rows);
        QFETCH(int, columns);
        QCOMPARE(screen->columns(), columns);
        QTRY_VERIFY(!screen->cards().isEmpty());
        QCOMPARE(screen->resultCountText(), QStringLiteral("Results: 7"));
        // Cards of one row end on the same line and share their width.
        QTRY_VERIFY(screen->cardFor(QStringLiteral("u0")) &&
                    screen->cardFor(QStringLiteral("u0"))->height() >= people::kRowMinHeight);
        if (width == 639) {
            // Narrow: the facet buttons in a fading scroller, visibility and answers in one menu.
            QVERIFY(screen->findChild<QWidget *>(QStringLiteral("people_facet_scroller")));
            QVERIFY(screen->findChild<QWidget *>(QStringLiteral("people_listing_menu")));
            QTRY_VERIFY(screen->searchField()->isVisibleTo(screen)); // on a line of its own
            testsupport::saveLive(QStringLiteral("people-directory-narrow"), root.get());
            testsupport::deliverQueued(); // the views rebuilt for the palette settle
        }
        if (width == 1200) {
            QTRY_VERIFY(screen->cardFor(QStringLiteral("u1")));
            PersonCard *first = screen->cardFor(QStringLiteral("u0"));
            PersonCard *second = screen->cardFor(QStringLiteral("u1"));
            // Cards next to each other start one card width plus one gap apart. Both are in the
            // first row, as three columns put u0, u1 and u2 there, so their heights must match as
            // well.
            QTRY_COMPARE(second->x() - first->x(), first->width() + people::kGridGap);
            QCOMPARE(second->height(), first->height());
            testsupport::saveLive(QStringLiteral("people-directory-grid"), root.get());
            testsupport::deliverQueued(); // the views rebuilt for the palette settle
        }
    }

    void hideThenUndoWaitsForTheHide()
    {
        listed(2);
        // The gate holds back the reply to the hide. That fixes the moment the test is about: the
        // request has reached the peer but the screen has no answer yet.
        auto hideGate = std::make_shared<testpeer::Gate>();
        peer->route("POST", "/people/hide", Reply::json(200, "{}").heldBy(hideGate));
        peer->route("DELETE", "/people/hide/u0", Reply::json(200, "{}"));
        PeopleDiscovery *screen = open();
        QTRY_VERIFY(screen->cardFor(QStringLiteral("u0")));
        // Loads are counted relative to this value, so the final check does not depend on how many
        // requests opening the screen took.
        const int loadsBefore = peer->count("GET", "/people");
        PersonCard *card = screen->cardFor(QStringLiteral("u0"));
        card->openMenu();
        QMenu *menu = nullptr;
        // A popup menu is a window of its own, so it is found through the application and not
        // through the screen. The assignment sits inside the macro so that each poll looks again
        // and the menu found is kept.
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QAction *hide = menu->findChild<QAction *>(QStringLiteral("person_menu_hide"));
        QVERIFY(hide);
        QCOMPARE(hide->text(), QStringLiteral("Don’t show me Person0"));
        hide->trigger();
        // The gate is still shut, so the card, the total (2 down to 1) and the undo offer all
        // change before the peer has answered.
        QTRY_VERIFY(!screen->cardFor(QStringLiteral("u0")));
        QCOMPARE(screen->total(), 1);
        QVERIFY(screen->lastHidden());
        QTRY_COMPARE(toastText(), QStringLiteral("Person0 won’t be suggested again."));
        QTRY_COMPARE(hideGate->held(), 1);
        // Undo from the result row's link while the hide is still on its way: nothing is sent yet.
        QAbstractButton *undo = nullptr;
        QTRY_VERIFY((undo = screen->findChild<QAbstractButton *>(QStringLiteral("people_undo"))));
        testsupport::click(undo);
        QTRY_VERIFY(!screen->lastHidden());
        QTest::qWait(50); // room for a deletion, which must not be sent yet
        QCOMPARE(peer->count("DELETE", "/people/hide/u0"), 0);
        // Releasing the hide's reply is what lets the unhide go. Sent earlier, it could reach the
        // service ahead of the hide and leave the person hidden after an undo.
        hideGate->open();
        QTRY_COMPARE(peer->count("DELETE", "/people/hide/u0"), 1);
        QTRY_COMPARE(peer->count("GET", "/people"), loadsBefore + 1); // and the directory reloads
    }

    void hidingTheOnlyPersonKeepsUndo()
    {
        listed(1);
        peer->route("POST", "/people/hide", Reply::json(200, "{}"));
        PeopleDiscovery *screen = open();
        QTRY_VERIFY(screen->cardFor(QStringLiteral("u0")));
        // Calls the screen directly, since the way through the card's menu has its own test. With
        // the only person gone the total is 0 and the result text is empty, yet the undo button
        // must still be there.
        screen->hide(screen->people().at(0));
        QTRY_VERIFY(screen->findChild<QAbstractButton *>(QStringLiteral("people_undo")));
        QCOMPARE(screen->total(), 0);
        QCOMPARE(screen->resultCountText(), QString());
        QTRY_COMPARE(screen->emptyText(),
                     QStringLiteral("Nobody is listed here yet. Be the first and people will find you."));
        testsupport::saveLive(QStringLiteral("people-directory-empty"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
    }

    void newerFilterReplyWins()
    {
        listed(3);
        PeopleDiscovery *screen = open();
        QTRY_COMPARE(screen->people().size(), 3);
        auto slow = std::make_shared<testpeer::Gate>();
        // The one-off reply is used up by the first filter request and the standing one answers
        // those that follow. They differ in size, one person against two, so the list's size tells
        // which reply was applied.
        peer->routeOnce("GET", "/people", Reply::json(200, peopletest::page(1)).heldBy(slow));
        peer->route("GET", "/people", Reply::json(200, peopletest::page(2)));
        screen->toggleFilter(Facet::lang, QStringLiteral("en"));
        // The first request must be at the gate before the second toggle. Otherwise the second
        // request could take the one-off reply and the two would no longer arrive as old and new.
        QTRY_COMPARE(slow->held(), 1);
        screen->toggleFilter(Facet::lang, QStringLiteral("de"));
        QTRY_COMPARE(screen->people().size(), 2);
        slow->open();
        QTest::qWait(100);                    // room for the older answer, which must be dropped
        QCOMPARE(screen->people().size(), 2); // the older answer is dropped
        // Two languages then one game: exactly five pairs in that order.
        screen->toggleFilter(Facet::game, QStringLiteral("chess"));
        // Filters are repeated as one pair for each value, the languages in the order they were
        // toggled and the game after them. Five pairs result: limit, offset, two lang and one
        // game.
        QTRY_COMPARE(peopleQueries().last(), QStringLiteral("limit=48&offset=0&lang=en&lang=de&game=chess"));
        QTRY_VERIFY(screen->findChild<QAbstractButton *>(QStringLiteral("people_filter_pill_de")));
        QCOMPARE(screen->facetButton(Facet::lang)->text(), QStringLiteral("Speaks · 2"));
        testsupport::saveLive(QStringLiteral("people-directory-filters"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
    }

    void searchWaitsForTypingToStop()
    {
        listed(2);
        PeopleDiscovery *screen = open();
        QTRY_COMPARE(screen->people().size(), 2);
        const int before = peer->count("GET", "/people");
        // Key events are sent to the field itself, and the focus makes it behave as it does for
        // someone typing.
        screen->searchField()->setFocus();
        QTest::keyClicks(screen->searchField(), QStringLiteral("ab"));
        QTest::keyClicks(screen->searchField(), QStringLiteral("c"));
        QTRY_VERIFY(screen->findChild<QAbstractButton *>(QStringLiteral("people_clear_all")));
        // The clear button shows that the typed text has reached the filters, while the request
        // count has not moved: the debounce runs on the scripted timers, and none has been fired
        // yet.
        QCOMPARE(peer->count("GET", "/people"), before);
        // Fires 300 ms timers until none is left to fire, so the count below covers everything the
        // typing started. Three keystrokes in two calls must end in one request carrying the whole
        // "abc".
        while (timers().fire(300ms)) {
        }
        QTRY_COMPARE(peer->count("GET", "/people"), before + 1);
        QCOMPARE(peopleQueries().last(), QStringLiteral("q=abc&limit=48&offset=0"));
        // Spaces alone send no "q" and are no filter.
        screen->searchField()->clear();
        QTest::keyClicks(screen->searchField(), QStringLiteral("   "));
        while (timers().fire(300ms)) {
        }
        // The last query before this one was for "abc", so a match here proves that a new request
        // went out, without a "q" pair.
        QTRY_COMPARE(peopleQueries().last(), QStringLiteral("limit=48&offset=0"));
        QVERIFY(!screen->filters().any());
    }

    void failedListingLoadIsNotUnlisted()
    {
        listed(2);
        // Fails just the first read of the user's own listing. The retry below then gets the
        // standing reply from listed(), which says the user is listed.
        peer->routeOnce("GET", "/people/me", Reply::json(500, R"({"error":"down"})"));
        PeopleDiscovery *screen = open();
        QTRY_VERIFY(screen->listingFailed());
        QVERIFY(!screen->showsEditor()); // nothing pre-filled or saved over a listing not read
        QCOMPARE(peer->count("PUT", "/people/me"), 0);
        QWidget *pane = screen->findChild<QWidget *>(QStringLiteral("people_listing_failed"));
        QTRY_VERIFY(pane && pane->isVisible());
        testsupport::saveLive(QStringLiteral("people-directory-listing-failed"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
        // The pane is looked up again because taking the picture may rebuild the views, which
        // would leave the earlier pointer dangling.
        QTRY_VERIFY((pane = screen->findChild<QWidget *>(QStringLiteral("people_listing_failed"))));
        QPushButton *retry = nullptr;
        // The button is found by its text among the pane's own children, so a "Retry" elsewhere on
        // the screen cannot be clicked by mistake.
        for (QPushButton *b : pane->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Retry"))
                retry = b;
        QVERIFY(retry);
        testsupport::click(retry);
        // The retry has to carry on from the listing to the people, so one click ends with both of
        // them loaded.
        QTRY_COMPARE(screen->people().size(), 2);
        QVERIFY(!screen->listingFailed());
    }

    void notListedShowsTheEditor()
    {
        // The directory itself is given no route here, since a user who is not listed gets the
        // editor instead of the people.
        peer->route("GET", "/people/me", Reply::json(200, peopletest::listing(false)));
        peer->route("GET", "/people/catalogue", Reply::json(200, R"({"entries":[]})"));
        PeopleDiscovery *screen = open();
        QTRY_VERIFY(screen->showsEditor());
        // The own listing under /people/me was requested by now, so a count of 0 also shows that
        // the peer matches the whole path and not its beginning.
        QCOMPARE(peer->count("GET", "/people"), 0);
    }

    void refusedBlockComesBackOnReload()
    {
        listed(2);
        // The block is refused, so the person who was taken out at once has to come back through a
        // reload.
        peer->route("POST", "/friends/block", Reply::json(500, R"({"error":"no"})"));
        PeopleDiscovery *screen = open();
        QTRY_VERIFY(screen->cardFor(QStringLiteral("u1")));
        screen->block(screen->people().at(1));
        QDialog *ask = nullptr;
        QTRY_VERIFY((ask = root->findChild<QDialog *>(QStringLiteral("people_confirm_danger"))));
        QTRY_VERIFY(ask->isVisible());
        testsupport::click(ask->findChild<QPushButton *>(QStringLiteral("people_confirm_yes")));
        // Accepts either sign that u1 was taken out, the card gone or one person left of two. It
        // is checked before the request is counted, because the reload that follows the refusal
        // brings u1 back.
        QTRY_VERIFY(!screen->cardFor(QStringLiteral("u1")) || screen->people().size() == 1);
        QTRY_COMPARE(peer->count("POST", "/friends/block"), 1);
        QTRY_COMPARE(toastText(), i18n::tr(QStringLiteral("action_failed")));
        QTRY_COMPARE(screen->people().size(), 2); // the reload lists them again
    }

    void blockCancelledDoesNothing()
    {
        listed(2);
        PeopleDiscovery *screen = open();
        QTRY_VERIFY(screen->cardFor(QStringLiteral("u1")));
        screen->block(screen->people().at(1));
        QDialog *ask = nullptr;
        QTRY_VERIFY((ask = root->findChild<QDialog *>(QStringLiteral("people_confirm_danger"))));
        QTRY_VERIFY(ask->isVisible());
        testsupport::click(ask->findChild<QPushButton *>(QStringLiteral("people_confirm_cancel")));
        // The wait has to come before both checks. Straight after the click a request sent by
        // mistake might not have reached the peer yet, and the count would be 0 either way.
        QTest::qWait(50); // room for a block, which must not be sent
        QCOMPARE(screen->people().size(), 2);
        QCOMPARE(peer->count("POST", "/friends/block"), 0);
    }

    void requestBannerAndItsDismissal()
    {
        listed(1);
        // Makes one pending request from the given person to "me". A blank display name leaves the
        // key out altogether, which tests the fallback to the username.
        const auto req = [](const char *id, const char *display, const char *username) {
            Json profile{{"id", std::string("p") + id}, {"username", username}};
            if (*display)
                profile["display_name"] = display;
            return Json{{"id", id},
                        {"user_id", std::string("p") + id},
                        {"friend_id", "me"},
                        {"status", "pending"},
                        {"created_at", "2026-03-01T11:00:00.000Z"},
                        {"friend", profile}};
        };
        // Replaces the empty reply set in init(). Of the three senders, r1 has a display name, r3
        // only a username and r2 neither, so r2 is left out of the line and it reads "Ada and
        // bob".
        peer->route(
            "GET", "/friends/requests/incoming",
            Reply::json(200, json::dump(Json{
                                 {"requests", {req("r1", "Ada", "ada"), req("r2", "", ""), req("r3", "", "bob")}}})));
        PeopleDiscovery *screen = open(1000);
        QTRY_VERIFY(screen->banner());
        QCOMPARE(screen->banner()->line(), QStringLiteral("Ada and bob sent you friend requests"));
        QTRY_VERIFY(screen->cardFor(QStringLiteral("u0")));
        // QRect::bottom() is the last row inside the rectangle, y + height - 1. A banner at y 0
        // that is 48 high ends at 47, and a bar starting at 48 passes as 47 < 49.
        QTRY_VERIFY(screen->banner()->geometry().bottom() <
                    screen->findChild<QWidget *>(QStringLiteral("people_filter_bar"))->geometry().top() + 1);
        testsupport::saveLive(QStringLiteral("people-directory-banner"), root.get());
        testsupport::deliverQueued(); // the views rebuilt for the palette settle
        testsupport::click(screen->banner()->findChild<QPushButton *>(QStringLiteral("people_invites_close")));
        QTRY_VERIFY(!screen->banner());
        // A new screen keeps them hidden.
        PeopleDiscovery *again = open(1000);
        // The first window is destroyed by now and the peer still sends the same requests, so the
        // dismissal must be remembered somewhere that outlives the screen.
        QTRY_VERIFY(!again->loading());
        QTest::qWait(50); // room for a banner, which must not show
        QVERIFY(!again->banner());
    }

    void refusedVisibilityGoesBack()
    {
        listed(1);
        peer->route("PUT", "/people/me/visibility", Reply::json(500, R"({"error":"no"})"));
        PeopleDiscovery *screen = open(1000);
        QTRY_VERIFY(!screen->loading());
        QPushButton *chip = nullptr;
        QTRY_VERIFY((chip = screen->findChild<QPushButton *>(QStringLiteral("people_visibility_chip"))));
        // The listing() reply is visible unless told otherwise, so the chip starts in the listed
        // state and the click asks for the opposite.
        QCOMPARE(chip->text(), QStringLiteral("Listed to matches"));
        testsupport::click(chip);
        // The flag flips on the click, and the refused request then puts it back. The three polls
        // must stay in this order: the last one alone would also pass if the click did nothing.
        QTRY_VERIFY(!screen->listing()->visible);
        QTRY_COMPARE(peer->count("PUT", "/people/me/visibility"), 1);
        QTRY_VERIFY(screen->listing()->visible);
    }

    void hoverRepaintsOneCard()
    {
        listed(6);
        PeopleDiscovery *screen = open(1200, 900, true);
        QTRY_COMPARE(screen->cards().size(), 6);
        // The window's first paints are over once no card has painted for a while.
        const auto counts = [screen] {
            QMap<PersonCard *, int> now;
            for (PersonCard *c : screen->cards())
                now[c] = c->paintCount();
            return now;
        };
        // Samples every 100 ms, for 4 seconds at most, until two samples in a row are equal and
        // each card has painted at least once. Without the second condition, a window that has not
        // started painting would pass for one that has finished. If the time runs out, the last
        // sample is kept as the baseline.
        QMap<PersonCard *, int> before = counts();
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(100); // paints sampled until they stop: that quiet is the outcome
            const QMap<PersonCard *, int> now = counts();
            if (now == before && std::all_of(now.begin(), now.end(), [](int n) { return n > 0; }))
                break;
            before = now;
        }
        PersonCard *hovered = screen->cardFor(QStringLiteral("u1"));
        QTest::mouseMove(hovered, hovered->rect().center());
        // The enter event is also sent by hand, so the test does not depend on the platform
        // turning the mouse move into one. Its three positions are the same point seen from the
        // card, the window and the screen.
        QEnterEvent enter(hovered->rect().center(), hovered->mapTo(root.get(), hovered->rect().center()),
                          hovered->mapToGlobal(hovered->rect().center()));
        QApplication::sendEvent(hovered, &enter);
        QTRY_VERIFY(hovered->hovered());
        QTRY_VERIFY(hovered->paintCount() > before[hovered]);
        QTest::qWait(200); // the glow's whole animation: no other card may repaint meanwhile
        // The baseline is keyed by card pointer. If the hover made the screen build new cards,
        // they would be missing from it, read as 0 and fail here once painted, so the check also
        // guards against a rebuild.
        for (PersonCard *c : screen->cards())
            if (c != hovered)
                QCOMPARE(c->paintCount(), before[c]);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output must be included below, after the
// class is complete.
VEBRIN_TEST(TestPeopleDiscovery)
#include "people_discovery_test.moc"
