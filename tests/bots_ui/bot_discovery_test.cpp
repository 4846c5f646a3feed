// Bot discovery against the scripted central service on manual timers: the grid's columns and card
// widths, the search debounce and the query it sends, the empty page, the cards' add button and
// staff button, and the add flow through the server picker and the permissions dialog to the
// install request, with its spinner while the install runs.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/utils/permissions/permissions.h"
#include "features/bots/bot_card.h"
#include "features/bots/bot_discovery.h"
#include "features/bots/bot_pickers.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace std::chrono_literals;
using bots_ui::BotCard;
using bots_ui::BotDiscovery;
using testpeer::Reply;

namespace {

// Builds a complete record with the id "b" plus the number, so index 0 gives "b0", the id the
// tests look cards up by.
Json discoveredBot(int i, Json extra = Json::object())
{
    Json bot{{"id", QStringLiteral("b%1").arg(i).toStdString()},
             {"name", QStringLiteral("Bot %1").arg(i).toStdString()},
             {"description", "Rolls dice and keeps score for the table."},
             {"command_count", 2},
             {"server_count", 7},
             {"requested_permissions", permissions::kSendMessages}};
    // Fields in extra replace the defaults or are added: passing a command_count of 0 overrides
    // the 2 above and leaves the rest alone.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        bot[it.key()] = it.value();
    return bot;
}

// The total equals the number of bots sent, so this one page is the whole result. The ids run from
// b0 to b(count-1).
QByteArray discoverPage(int count)
{
    // Starts as an explicit array, so a count of 0 is written as [] and not as null.
    Json bots = Json::array();
    for (int i = 0; i < count; ++i)
        bots.push_back(discoveredBot(i));
    return json::dump(Json{{"bots", bots}, {"total", count}});
}

// One entry of the user's server list, as "/me/servers" answers it.
Json listedServer(const char *id, const char *name, const char *owner, const std::string &api)
{
    // The owner matters to the add flow: in addToAServer the server owned by "me" is allowed and
    // the one owned by "other" is refused.
    return Json{{"server", Json{{"id", id}, {"name", name}, {"owner_id", owner}, {"api_url", api}}}};
}

QByteArray serverList(std::initializer_list<Json> entries)
{
    Json list = Json::array();
    for (const Json &e : entries)
        list.push_back(e);
    return json::dump(Json{{"servers", list}});
}

} // namespace

// Tests set their routes first, then call open(), then wait for the page to settle. The fixture's
// timers run when a test fires them, so the search delay takes no real time.
class TestBotDiscovery : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;

    // The page `width` wide in a window `windowWidth` wide (wide windows pad the grid by 24 px).
    BotDiscovery *open(int width, int windowWidth = 1200, bots_ui::BotDiscoveryInputs in = {})
    {
        // The page gets its width by hand and not from a layout, so a test can choose the page
        // width and the window width separately. It is resized before show(), so it is first shown
        // at its final size.
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(windowWidth, 900);
        auto *page = new BotDiscovery(fx->session(), std::move(in), root.get());
        page->resize(width, 880);
        root->show();
        return page;
    }
    QStringList discoverQueries() const
    {
        // Returns the raw query strings, so a test can check the exact parameters and see that one
        // was left out.
        QStringList out;
        for (const testpeer::Request &r : peer->requests("GET", QStringLiteral("/bots/discover")))
            out.append(r.query);
        return out;
    }
    template <typename T> T *shown(const QString &name) const
    {
        // Returns null if no visible match turns up before the wait times out, so the result is
        // checked before it is used in a longer step.
        T *found = nullptr;
        (void)QTest::qWaitFor([&] {
            found = root->findChild<T *>(name);
            return found && found->isVisible();
        });
        return found && found->isVisible() ? found : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startSignedIn());
        // This reply is what lets the create button show. It is set here because it belongs to
        // every test's page, before any of them opens one.
        peer->route("GET", "/bots/mine", Reply::json(200, R"({"bots":[],"can_create":true})"));
    }
    void cleanup()
    {
        // The page was built on the session, so the window is destroyed and queued events are
        // delivered before the session stops.
        root.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    void gridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<int>("rows");
        // The padding takes 24 px on both sides, so one column gets 600 - 48 = 552 px, and five
        // cards need five rows.
        QTest::newRow("600: one") << 600 << 1 << 552 << 5;
        // 900 - 48 = 852 px; less a 10 px gap that is 842, or 421 for each of two cards. Five
        // cards fill two rows and start a third.
        QTest::newRow("900: two of 421") << 900 << 2 << 421 << 3;
        // 1100 - 48 = 1052 px; less two 10 px gaps that is 1032, or 344 for each of three cards,
        // in two rows.
        QTest::newRow("1100: three") << 1100 << 3 << 344 << 2;
    }
    void gridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, cardWidth);
        QFETCH(int, rows);
        peer->route("GET", "/bots/discover", Reply::json(200, discoverPage(5)));
        BotDiscovery *page = open(width);
        QTRY_VERIFY(!page->loading());
        // Retried, as the columns may settle after loading has ended, once the layout has run.
        QTRY_COMPARE(page->columns(), columns);
        QCOMPARE(page->rowCount(), rows); // five cards; the last row keeps its empty places
        QTRY_COMPARE(page->cards().size(), 5);
        // Compares exact widths, so a change to the padding or the gap shows up here. The height
        // check below needs at least two columns, because otherwise b0 and b1 are not in one row.
        for (BotCard *card : page->cards())
            QCOMPARE(card->width(), cardWidth);
        // Cards of one row share the tallest one's height.
        if (columns > 1)
            QCOMPARE(page->cardFor("b0")->height(), page->cardFor("b1")->height());
        QVERIFY(page->createButton()->isVisible()); // "can_create"
        // The column count is part of the name, so the three rows do not save over each other.
        testsupport::saveLive(QStringLiteral("bots-discovery-%1-columns").arg(columns), root.get());
    }

    // While a request runs the grid shows six skeletons; the answer replaces them.
    void skeletonsWhileLoading()
    {
        // Holding the reply keeps the page in its loading state for as long as the checks need it.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/bots/discover", Reply::json(200, discoverPage(2)).heldBy(gate));
        BotDiscovery *page = open(900);
        // findChildren counts hidden widgets too, so visibility is checked separately below. That
        // check uses the pointer from findChild directly, which is why the count comes first.
        QTRY_COMPARE(root->findChildren<bots_ui::BotCardSkeleton *>(QStringLiteral("bot_card_skeleton")).size(),
                     BotDiscovery::kSkeletons);
        QVERIFY(page->loading());
        QTRY_VERIFY(root->findChild<bots_ui::BotCardSkeleton *>(QStringLiteral("bot_card_skeleton"))->isVisible());
        testsupport::saveLive(QStringLiteral("bots-discovery-skeletons"), root.get());
        gate->open();
        QTRY_COMPARE(page->cards().size(), 2);
        // The skeletons must be gone from the widget tree, not just hidden behind the cards.
        QTRY_VERIFY(root->findChildren<bots_ui::BotCardSkeleton *>(QStringLiteral("bot_card_skeleton")).isEmpty());
    }

    // Keys within 300 ms make one request with the whole text; blanks alone send no "q".
    void searchDebounce()
    {
        peer->route("GET", "/bots/discover", Reply::json(200, discoverPage(2)));
        BotDiscovery *page = open(900);
        QTRY_VERIFY(!page->loading());
        // The first load goes out at once, without the delay, and gives the baseline of one
        // request that the counts below build on.
        QCOMPARE(discoverQueries(), QStringList{QStringLiteral("limit=20&offset=0")});
        QTest::keyClicks(page->searchField(), QStringLiteral("ab"));
        QTest::keyClicks(page->searchField(), QStringLiteral("c"));
        // Three keys leave one timer running: each key restarts the wait instead of adding a timer
        // of its own.
        QCOMPARE(timers().activeCount(300ms), 1);
        // Nothing may go out until the timer fires, so the count is still that of the first load.
        QCOMPARE(peer->count("GET", "/bots/discover"), 1);
        QVERIFY(timers().fire(300ms));
        QTRY_COMPARE(peer->count("GET", "/bots/discover"), 2);
        QCOMPARE(discoverQueries().last(), QStringLiteral("limit=20&offset=0&q=abc"));
        // Waits for this search to finish, so that the next edit starts from a settled page.
        QTRY_VERIFY(!page->loading());

        // Selecting everything makes the blanks replace "abc"; otherwise they would be appended
        // and the search would still have text.
        page->searchField()->selectAll();
        QTest::keyClicks(page->searchField(), QStringLiteral("   "));
        QVERIFY(timers().fire(300ms));
        QTRY_COMPARE(peer->count("GET", "/bots/discover"), 3);
        // The query equals that of the first load: the blanks are trimmed to nothing and the
        // parameter is dropped rather than sent empty.
        QCOMPARE(discoverQueries().last(), QStringLiteral("limit=20&offset=0"));
    }

    // Nothing found (or a failed list): the robot, "no_public_bots" and the create button again.
    void emptyPage_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("no bots") << 200;
        QTest::newRow("failed") << 500;
    }
    void emptyPage()
    {
        QFETCH(int, status);
        // Both rows send the same body, so the status is the one difference and the page must end
        // up looking the same.
        peer->route("GET", "/bots/discover", Reply::json(status, R"({"bots":[],"total":0})"));
        BotDiscovery *page = open(900);
        QTRY_VERIFY(!page->loading());
        auto *text = shown<QLabel>(QStringLiteral("bot_discovery_empty_text"));
        QVERIFY(text);
        QCOMPARE(text->text(), i18n::tr(QStringLiteral("no_public_bots")));
        QVERIFY(shown<QPushButton>(QStringLiteral("bot_discovery_create_empty")));
        // Both rows would save under the same name, so one of them is enough.
        if (status == 200)
            testsupport::saveLive(QStringLiteral("bots-discovery-empty"), root.get());
    }

    // A card without counts and without a staff action has no chip row; staff get their button.
    void cardParts()
    {
        // Both counts have to be set to 0, because discoveredBot fills in 2 and 7 and either could
        // bring a chip.
        const Json bare = discoveredBot(1, Json{{"command_count", 0}, {"server_count", 0}});
        BotCard plain(fx->app().ui().images(), bare, 400, false, false, {});
        QVERIFY(!plain.chipRow());
        bool staffRan = false;
        // The third callback is the staff action. Giving one is what makes the button exist; the
        // plain card above has none.
        BotCard staffed(fx->app().ui().images(), bare, 400, false, false, {{}, {}, [&] { staffRan = true; }});
        auto *staff = staffed.findChild<QAbstractButton *>(QStringLiteral("staff_bot_listing_button"));
        QVERIFY(staff);
        QCOMPARE(staff->toolTip(), i18n::tr(QStringLiteral("staff_bot_listing_tooltip")));
        // QAbstractButton::click() works on a widget that was never shown, so the card needs no
        // window and the callback has run when it returns.
        staff->click();
        QVERIFY(staffRan);
        // A record with nothing but an id: the id stands in for the name, and a set text for the
        // description.
        const Json nameless{{"id", "b9"}};
        BotCard unnamed(fx->app().ui().images(), nameless, 400, false, false, {});
        QCOMPARE(unnamed.nameLabel()->text(), QStringLiteral("b9"));
        QCOMPARE(unnamed.descriptionLabel()->text(), i18n::tr(QStringLiteral("bot_card_no_description")));
        // Right-to-left words read right to left, the card's start side kept.
        const Json hebrew = discoveredBot(2, Json{{"description", "שלום עולם טוב"}});
        BotCard rtl(fx->app().ui().images(), hebrew, 400, false, false, {});
        QCOMPARE(rtl.descriptionLabel()->layoutDirection(), Qt::RightToLeft);
        // Tests the one flag, since the alignment may hold a vertical part as well.
        QVERIFY(rtl.descriptionLabel()->alignment() & Qt::AlignLeft);
    }

    // The add button's label fits by its measured width: a 300 px card goes compact past 14 px,
    // a 500 px card shows "add_bot_to_server" in full up to 124 px, without a tooltip.
    void compactAddButton_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("300") << 300;
        QTest::newRow("500") << 500;
    }
    void compactAddButton()
    {
        QFETCH(int, width);
        BotCard card(fx->app().ui().images(), discoveredBot(0), width, false, false, {});
        bots_ui::BotAddButton *add = card.addButton();
        QVERIFY(add);
        // The label depends on the card's width: from 480 px the long text is used, below that the
        // short one.
        const QString label =
            i18n::tr(width >= 480 ? QStringLiteral("add_bot_to_server") : QStringLiteral("bot_card_add"));
        // Measured with the button's own font, so the expected result follows the fonts of the
        // machine instead of a fixed guess.
        const int measured = bots_ui::BotAddButton::labelWidth(add->font(), label);
        // A label of 60 px, for example, is over the 14 px limit on the narrow card and makes it
        // compact, but under 124 px on the wide card, where it stays in full.
        const bool compact = width == 300 ? measured > 14 : measured > 124;
        QCOMPARE(add->isCompact(), compact);
        // The tooltip is missing just where the long label is fully shown. The short label keeps
        // one even when it fits.
        QCOMPARE(add->toolTip().isEmpty(), !compact && width >= 480);
        QCOMPARE(add->sizeHint().width() < 40, compact);
    }

    // No server: "create_bot_first" and no picker.
    void addWithoutServers()
    {
        peer->route("GET", "/bots/discover", Reply::json(200, discoverPage(1)));
        peer->route("GET", "/me/servers", Reply::json(200, R"({"servers":[]})"));
        BotDiscovery *page = open(900);
        QTRY_VERIFY(page->cardFor("b0"));
        // The spy has to exist before the click, or a message sent straight away would be missed.
        QSignalSpy shownKeys(page, &BotDiscovery::messageShown);
        testsupport::click(page->cardFor("b0")->addButton());
        QTRY_COMPARE(shownKeys.size(), 1);
        QCOMPARE(shownKeys.first().first().toString(), QStringLiteral("create_bot_first"));
        // Checked after the message has arrived, when the flow has made its decision. findChild
        // looks once, so this does not wait for something that should not appear.
        QVERIFY(!root->findChild<QDialog *>(QStringLiteral("bot_server_picker")));
    }

    // Pick the allowed server (a refused one does nothing), keep the switches as they start
    // (the administrator off), install: 3 goes out; the card spins until the answer.
    void addToAServer()
    {
        // Requests 64+2+1 = 67, so the bits sent later show whether administrator was left out.
        const Json bot =
            discoveredBot(0, Json{{"requested_permissions", permissions::kAdministrator | permissions::kSendMessages |
                                                                permissions::kViewChannel}});
        peer->route("GET", "/bots/discover",
                    Reply::json(200, json::dump(Json{{"bots", Json::array({bot})}, {"total", 1}})));
        // Both servers use the scripted peer's address, so calls to them can be answered by the
        // routes set here.
        const std::string api = peer->baseUrl().toStdString();
        peer->route("GET", "/me/servers",
                    Reply::json(200, serverList({listedServer("s2", "Alpha", "other", api),
                                                 listedServer("s1", "Tea", "me", api)})));
        // With the membership call failing, s1 is still allowed as it is owned by "me", while s2
        // is refused.
        peer->route("GET", "/members/me", Reply::json(500, R"({"error":"down"})"));
        // Holds the install's answer so that the spinner state lasts long enough to be checked.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("POST", "/bots/install", Reply::json(200, "{}").heldBy(gate));
        BotDiscovery *page = open(900);
        QTRY_VERIFY(page->cardFor("b0"));
        QSignalSpy shownKeys(page, &BotDiscovery::messageShown);
        testsupport::click(page->cardFor("b0")->addButton());

        auto *picker = shown<bots_ui::BotServerPicker>(QStringLiteral("bot_server_picker"));
        QVERIFY(picker);
        // Both checks must have answered before the order is compared, since a server still being
        // checked has a place of its own.
        QTRY_COMPARE(picker->answers().size(), 2);
        QCOMPARE(picker->shownIds(), (QStringList{"s1", "s2"})); // the allowed one first
        auto *refused = shown<QAbstractButton>(QStringLiteral("bot_server_s2"));
        QVERIFY(refused && !refused->isEnabled());
        QVERIFY(refused->findChild<QLabel *>(QStringLiteral("bot_server_refused")));
        testsupport::saveLive(QStringLiteral("bots-server-picker"), picker);
        // The refused tile is disabled, so the click must neither close the picker nor move on to
        // the permissions.
        testsupport::click(refused);
        QVERIFY(picker->isVisible());
        testsupport::click(shown<QAbstractButton>(QStringLiteral("bot_server_s1")));

        auto *dialog = shown<QDialog>(QStringLiteral("bot_permissions_dialog"));
        QVERIFY(dialog);
        auto *admin = dialog->findChild<QCheckBox *>(QStringLiteral("bot_perm_%1").arg(permissions::kAdministrator));
        // Requested, but off at the start: administrator has to be turned on by hand.
        QVERIFY(admin && !admin->isChecked());
        QVERIFY(
            dialog->findChild<QCheckBox *>(QStringLiteral("bot_perm_%1").arg(permissions::kSendMessages))->isChecked());
        testsupport::click(dialog->findChild<QPushButton *>(QStringLiteral("bot_permissions_confirm")));

        QTRY_COMPARE(peer->count("POST", "/bots/install"), 1);
        QTRY_VERIFY(page->installing().contains(QStringLiteral("b0")));
        // The card is fetched anew on each try and tested for null, so no pointer is kept while
        // the page may be rebuilding its cards.
        QTRY_VERIFY(page->cardFor("b0") && page->cardFor("b0")->isInstalling());
        // While the install runs the card has no add button at all, so a second install cannot be
        // started from it.
        QVERIFY(!page->cardFor("b0")->addButton());
        const Json sent = json::parse(peer->requests("POST", "/bots/install").last().body).value_or(Json());
        QCOMPARE(sent["bot_id"], Json("b0"));
        // Of the 67 requested, 2+1 = 3 is sent, which is what the untouched switches stood for.
        QCOMPARE(sent["permissions"], Json(permissions::kSendMessages | permissions::kViewChannel));
        gate->open();
        // Exactly one message in the whole flow, so nothing was announced before the install had
        // its answer.
        QTRY_COMPARE(shownKeys.size(), 1);
        QCOMPARE(shownKeys.first().first().toString(), QStringLiteral("bot_added"));
        QTRY_VERIFY(page->cardFor("b0") && !page->cardFor("b0")->isInstalling());
    }

    // A refusal is told by its key.
    void refusedInstall()
    {
        peer->route("GET", "/bots/discover", Reply::json(200, discoverPage(1)));
        peer->route("GET", "/me/servers",
                    Reply::json(200, serverList({listedServer("s1", "Tea", "me", peer->baseUrl().toStdString())})));
        peer->route("POST", "/bots/install",
                    Reply::json(403, R"({"error":"This bot is private","code":"bot_is_private"})"));
        BotDiscovery *page = open(900);
        QTRY_VERIFY(page->cardFor("b0"));
        QSignalSpy shownKeys(page, &BotDiscovery::messageShown);
        // Starts the flow directly, without the card's button; from the picker on it is the same
        // as in addToAServer.
        page->addBotToServer(discoveredBot(0));
        auto *picker = shown<bots_ui::BotServerPicker>(QStringLiteral("bot_server_picker"));
        QVERIFY(picker);
        // value() gives false for a server without an answer, so this waits until s1 has answered
        // and is allowed.
        QTRY_VERIFY(picker->answers().value("s1"));
        testsupport::click(shown<QAbstractButton>(QStringLiteral("bot_server_s1")));
        auto *dialog = shown<QDialog>(QStringLiteral("bot_permissions_dialog"));
        QVERIFY(dialog);
        testsupport::click(dialog->findChild<QPushButton *>(QStringLiteral("bot_permissions_confirm")));
        QTRY_COMPARE(shownKeys.size(), 1);
        // The page sends its own message key for the refusal, not the error text or the code from
        // the reply.
        QCOMPARE(shownKeys.first().first().toString(), QStringLiteral("bot_install_private"));
    }
};

VEBRIN_TEST(TestBotDiscovery)
#include "bot_discovery_test.moc"
