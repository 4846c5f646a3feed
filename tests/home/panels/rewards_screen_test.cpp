// The rewards page against a scripted server: a failed load offers a retry and never reads as an
// empty collection; the worn card, take off all (a vehicle stays on), one change at a time, the
// grid's taps, the weapons shown only after Quorin Kingdom, the button's place at 419/420 px, the
// new pill, the forge door and the invite link.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/rewards/reward_card.h"
#include "core/rewards/rewards_state.h"
#include "core/utils/links/share_links.h"
#include "features/rewards/feedback_dialog.h"
#include "features/rewards/quest_section.h"
#include "features/rewards/rewards_screen.h"
#include "kit/controls/buttons/kit_text.h"
#include "peer_session.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Gate;
using testpeer::Reply;
using testsupport::await;
using testsupport::click;

namespace {

// The id joins kind and ref, as in "hat:fedora", and the ref doubles as the name, so the page gets
// lower-case names from this catalogue.
Json item(const char *kind, const char *ref, const char *rarity = "common")
{
    return Json{{"id", std::string(kind) + ":" + ref}, {"kind", kind}, {"ref", ref}, {"name", ref}, {"rarity", rarity}};
}

// Builds item_id the same way as item() builds its id, which is how an owned grant finds its
// catalogue entry. It carries neither name nor rarity. The source matters: the tile's tooltip and
// the weapon rule both depend on it.
Json grant(const char *kind, const char *ref, const char *source = "feedback")
{
    return Json{{"item_id", std::string(kind) + ":" + ref}, {"kind", kind}, {"ref", ref}, {"source", source}};
}

// A null field means nothing is worn in that place, and a shorter brace list leaves the rest null,
// so {"fedora"} wears just a hat. The hat and weapon take the bare ref, while the vehicle takes
// the full id, as in "vehicle:cruiser".
struct Worn
{
    Json hat = nullptr;
    Json weapon = nullptr;
    Json vehicle = nullptr;
};

// The catalogue and rules are fixed; only the grants, the worn items and the unseen count vary.
// The tests use it for GET and PUT replies alike. Counts elsewhere build on this catalogue: two
// hats, two weapons, one vehicle and a voucher, which is not counted as a collection item.
QByteArray rewardsReply(const Json &owned, const Worn &worn = {}, int unseen = 0)
{
    const Json items =
        Json::array({item("hat", "fedora", "rare"), item("hat", "crown", "legendary"), item("weapon", "katana"),
                     item("weapon", "sword"), item("vehicle", "cruiser"), item("token", "banner_choice")});
    // The rules decide which quests the page shows, so the cards quest_referral and
    // quest_first_message used below come from here.
    const Json rules = Json::array({Json{{"trigger", "referral"}, {"item_id", "hat:crown"}},
                                    Json{{"trigger", "feedback"}, {"item_id", "hat:fedora"}},
                                    Json{{"trigger", "first_message"}, {"item_id", "token:banner_choice"}}});
    return QByteArray::fromStdString(Json{
        {"items", items},
        {"owned", owned},
        {"rules", rules},
        {"worn_hat_id", worn.hat},
        {"worn_weapon_id", worn.weapon},
        {"worn_vehicle_id", worn.vehicle},
        {"unseen_count", unseen}}.dump());
}

// Searches the whole tree below root and returns null if no child has both the name and the type.
// Asking for QWidget matches on the name alone.
template <typename T> T *child(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

// A missing text gives an empty string, so a comparison with a real text fails cleanly instead of
// crashing. An empty result therefore does not prove that the widget exists.
QString shownText(QWidget *root, const QString &name)
{
    auto *t = root->findChild<KitText *>(name);
    return t ? t->text() : QString();
}

// Dereferences the widget, so a lookup that could fail has to be checked first.
void tap(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

// The base class supplies the scripted server and the session. A route set again for the same
// method and path replaces the earlier answer, which is how a test changes what the server says
// halfway through.
class TestRewardsScreen : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row, so each one starts with a new session, a stored
    // token and a working profile route. A test that needs another profile answer sets that route
    // again before it makes the page.
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        // The space and the slash in the username are there for the invite link, which has to
        // encode both.
        peer->route("GET", "/profiles/me",
                    Reply::json(200, R"({"id":"me","username":"ann lee/x","display_name":"Ann"})"));
    }
    void cleanup() { stopPeerSession(); }

    // Goes through three loads: one that fails, a retry that works, and a reload that fails with a
    // collection already on the page.
    void aFailedLoadOffersARetryNeverAnEmptyCollection()
    {
        peer->route("GET", "/rewards/me", Reply::json(500, R"({"error":"down"})"));
        RewardsScreen screen(fx->session());
        screen.setAttribute(Qt::WA_DontShowOnScreen);
        screen.show();
        // The page starts loading by itself, so the test only has to wait for the failure to
        // arrive.
        QTRY_COMPARE(screen.statusKey(), QStringLiteral("rewards_failed"));
        QVERIFY(screen.retryButton()->isVisible());
        QCOMPARE(screen.shownItems(), 0);

        // The new answer must be in place before the click, or the retry would fetch the old
        // failure.
        peer->route(
            "GET", "/rewards/me",
            Reply::json(200, rewardsReply(Json::array({grant("hat", "fedora"), grant("token", "banner_choice")}))));
        click(screen.retryButton());
        QTRY_COMPARE(screen.shownItems(), 1); // the voucher is no collection item
        QCOMPARE(screen.statusKey(), QString());
        QVERIFY(!screen.retryButton()->isVisible());
        QVERIFY(child<QWidget>(&screen, QStringLiteral("hat_card_fedora")));

        // A reload that fails says so again, with the retry, over the collection shown.
        peer->route("GET", "/rewards/me", Reply::json(500, R"({"error":"down"})"));
        // Reloads through the session and not the button, so the page has to follow a load that it
        // did not start. The last check shows that the old tiles are kept.
        await(fx->session().rewards().reload());
        QCOMPARE(screen.statusKey(), QStringLiteral("rewards_failed"));
        QVERIFY(screen.retryButton()->isVisible());
        QVERIFY(child<QWidget>(&screen, QStringLiteral("hat_card_fedora")));
    }

    // The status is read straight after construction, before the event loop can deliver a reply,
    // so it has to be "loading". Here the catalogue is empty too, unlike in aUserWhoOwnsNothing,
    // where the page shows its usual parts.
    void anEmptyCollectionIsOnlyAWorkingLoadsAnswer()
    {
        peer->route("GET", "/rewards/me", Reply::json(200, R"({"items":[],"owned":[]})"));
        RewardsScreen screen(fx->session());
        QCOMPARE(screen.statusKey(), QStringLiteral("loading"));
        QTRY_COMPARE(screen.statusKey(), QStringLiteral("rewards_empty"));
        // This page is never shown, so isVisible() would be false whatever the button's state.
        // isHidden() looks at the button's own flag and so is a real check.
        QVERIFY(screen.retryButton()->isHidden());
    }

    // A full catalogue with no grants: the worn card, the quests and the visibility row are there,
    // while the grid, the take-off button and the new pill are not. The total of 3 is the two hats
    // and the cruiser; the voucher does not count, and the weapons are neither owned nor unlocked.
    void aUserWhoOwnsNothing()
    {
        peer->route("GET", "/rewards/me", Reply::json(200, rewardsReply(Json::array())));
        int opened = 0;
        RewardsScreen::Options options;
        options.onOpenForge = [&opened] { ++opened; };
        RewardsScreen screen(fx->session(), options);
        // The worn card is null until the first load has arrived, so other tests also wait on it
        // before they look at the page.
        QTRY_VERIFY(screen.wornCard());
        QCOMPARE(shownText(&screen, QStringLiteral("rewards_worn_label")), i18n::tr(QStringLiteral("rewards_bare")));
        QCOMPARE(shownText(&screen, QStringLiteral("rewards_bare_hint")),
                 i18n::tr(QStringLiteral("rewards_bare_hint")));
        QVERIFY(!screen.wornCard()->takeOffButton());
        QVERIFY(!child<QWidget>(&screen, QStringLiteral("reward_collection_grid")));
        QVERIFY(screen.questSection());
        QVERIFY(screen.visibilityRow());
        QVERIFY(!child<QWidget>(&screen, QStringLiteral("rewards_new_pill")));
        QCOMPARE(shownText(&screen, QStringLiteral("rewards_collected")),
                 i18n::trArgs(QStringLiteral("rewards_collected"), {{"n", "0"}, {"total", "3"}}));
        tap(child<QWidget>(&screen, QStringLiteral("rewards_open_forge")));
        QCOMPARE(opened, 1);

        // Without the forge tab there is no door.
        RewardsScreen bare(fx->session());
        QTRY_VERIFY(bare.wornCard());
        QVERIFY(!child<QWidget>(&bare, QStringLiteral("rewards_open_forge")));
    }

    // Checks what the page says about three worn items, then follows one take-off through the
    // server with the first reply held back.
    void wearingAndTakingOffAll()
    {
        // The katana gets a different source from the others, so the tooltips can show that each
        // tile uses its own grant.
        const Json owned =
            Json::array({grant("hat", "fedora"), grant("weapon", "katana", "referral"), grant("vehicle", "cruiser")});
        peer->route("GET", "/rewards/me",
                    Reply::json(200, rewardsReply(owned, {"fedora", "katana", "vehicle:cruiser"}, 3)));
        RewardsScreen screen(fx->session());
        QTRY_VERIFY(screen.wornCard() && screen.wornCard()->takeOffButton());
        QCOMPARE(shownText(&screen, QStringLiteral("rewards_worn_label")), i18n::tr(QStringLiteral("rewards_wearing")));
        QCOMPARE(shownText(&screen, QStringLiteral("rewards_worn_name")), QStringLiteral("Fedora"));
        // The catalogue lists the fedora as rare, but the grant carries no rarity, and common is
        // what the card has to show.
        QCOMPARE(shownText(&screen, QStringLiteral("rewards_worn_rarity")),
                 i18n::tr(QStringLiteral("reward_rarity_common")).toUpper());
        QVERIFY(shownText(&screen, QStringLiteral("rewards_worn_weapon")).startsWith(QStringLiteral("+ ")));
        QCOMPARE(child<QLabel>(&screen, QStringLiteral("rewards_new_pill"))->text(),
                 i18n::tr(QStringLiteral("rewards_new_badge")) + QStringLiteral(" 3"));
        // The hat is reported as a bare ref and the vehicle as a full id, and both must mark the
        // right tile.
        QVERIFY(child<rewards_ui::CollectionTile>(&screen, QStringLiteral("hat_card_fedora"))->worn());
        QVERIFY(child<rewards_ui::CollectionTile>(&screen, QStringLiteral("vehicle_card_cruiser"))->worn());
        // Each tile tells how its own grant was earned.
        QCOMPARE(child<QWidget>(&screen, QStringLiteral("hat_card_fedora"))->toolTip(),
                 rewards::rewardReasonForOwner(QStringLiteral("feedback")));
        QCOMPARE(child<QWidget>(&screen, QStringLiteral("weapon_card_katana"))->toolTip(),
                 rewards::rewardReasonForOwner(QStringLiteral("referral")));

        // Take off all: the hat, then the weapon; the vehicle stays; one change at a time.
        auto gate = std::make_shared<Gate>();
        // The held reply keeps the page busy for as long as the test needs. Both routes have to
        // exist before the click, since the weapon's request follows without another tap.
        peer->route("PUT", "/rewards/me/hat", Reply::json(200, rewardsReply(owned)).heldBy(gate));
        peer->route("PUT", "/rewards/me/weapon", Reply::json(200, rewardsReply(owned)));
        click(screen.wornCard()->takeOffButton());
        // Waits until the request has reached the server. Its reply is still held, so the busy
        // checks that follow do not depend on timing.
        QVERIFY(peer->waitForRequests("PUT", "/rewards/me/hat", 1));
        QVERIFY(screen.busy());
        QVERIFY(!screen.wornCard()->takeOffButton()->isEnabled());
        QVERIFY(!screen.visibilityRow()->isEnabled());
        // These calls go past the disabled controls, so the page itself has to refuse them while
        // busy. They must be dropped and not queued: the counts below allow one hat request and no
        // visibility request.
        screen.pick(QStringLiteral("hat"), QStringLiteral("crown"));
        screen.setCollectionPublic(false);
        gate->open();
        QVERIFY(peer->waitForRequests("PUT", "/rewards/me/weapon", 1));
        // The counts are taken only once the page is idle, so a request that was merely put off
        // would have had time to show up.
        QTRY_VERIFY(!screen.busy());
        QCOMPARE(peer->count("PUT", "/rewards/me/hat"), 1);
        QCOMPARE(peer->count("PUT", "/rewards/me/vehicle"), 0);
        QCOMPARE(peer->count("PUT", "/rewards/me/visibility"), 0);
        // Taking something off is sent as an empty string, not as null or a missing field.
        QCOMPARE(Json::parse(peer->requests("PUT", "/rewards/me/hat").first().body.toStdString()),
                 (Json{{"hat_id", ""}}));
        QCOMPARE(Json::parse(peer->requests("PUT", "/rewards/me/weapon").first().body.toStdString()),
                 (Json{{"weapon_id", ""}}));
    }

    // A tap on the worn hat removes it, and a tap on another hat replaces it in a single request.
    // Hats send a bare ref in hat_id, while the vehicle sends its full id in item_id.
    void tappingTheGrid_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("the worn hat comes off") << "hat_card_fedora"
                                                << "/rewards/me/hat" << QByteArray(R"({"hat_id":""})");
        QTest::newRow("another hat goes on") << "hat_card_crown"
                                             << "/rewards/me/hat" << QByteArray(R"({"hat_id":"crown"})");
        QTest::newRow("a vehicle to ride") << "vehicle_card_cruiser"
                                           << "/rewards/me/vehicle" << QByteArray(R"({"item_id":"vehicle:cruiser"})");
    }
    void tappingTheGrid()
    {
        QFETCH(QString, tile);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        const Json owned = Json::array({grant("hat", "fedora"), grant("hat", "crown"), grant("vehicle", "cruiser")});
        // Only the fedora is worn, which is what sets the first row apart from the second although
        // both tap a hat.
        peer->route("GET", "/rewards/me", Reply::json(200, rewardsReply(owned, {"fedora"})));
        peer->route("PUT", path, Reply::json(200, rewardsReply(owned)));
        RewardsScreen screen(fx->session());
        QTRY_VERIFY(child<QWidget>(&screen, tile));
        child<rewards_ui::CollectionTile>(&screen, tile)->click();
        QVERIFY(peer->waitForRequests("PUT", path, 1));
        // Parsing both sides keeps spacing and key order out of the comparison.
        QCOMPARE(Json::parse(peer->requests("PUT", path).first().body.toStdString()), Json::parse(body.toStdString()));
        // Lets the change finish before the page is destroyed and cleanup() stops the server.
        QTRY_VERIFY(!screen.busy());
    }

    // Without the game the total is 4, with 1 owned; the sword then adds one to each, giving 5 and
    // 2. The voucher that marks the game as played adds nothing to either number.
    void weaponsShowOnlyAfterQuorinKingdom_data()
    {
        QTest::addColumn<bool>("played");
        QTest::addColumn<int>("owned");
        QTest::addColumn<int>("total");
        QTest::newRow("not played: the sword is hidden") << false << 1 << 4; // 2 hats, cruiser, katana
        QTest::newRow("played: every catalogue weapon") << true << 2 << 5;
    }
    // Both weapons are owned in both rows, so a hidden sword is the work of the rule and not of a
    // missing grant. The katana shows either way.
    void weaponsShowOnlyAfterQuorinKingdom()
    {
        QFETCH(bool, played);
        QFETCH(int, owned);
        QFETCH(int, total);
        Json grants = Json::array({grant("weapon", "katana"), grant("weapon", "sword")});
        // The source of a grant is what tells that the game was played; which item it gave does
        // not matter to the count.
        if (played)
            grants.push_back(grant("token", "banner_choice", "quorin_kingdom"));
        peer->route("GET", "/rewards/me", Reply::json(200, rewardsReply(grants)));
        RewardsScreen screen(fx->session());
        QTRY_VERIFY(screen.wornCard());
        QCOMPARE(screen.shownItems(), owned);
        QVERIFY(child<QWidget>(&screen, QStringLiteral("weapon_card_katana")));
        QCOMPARE(child<QWidget>(&screen, QStringLiteral("weapon_card_sword")) != nullptr, played);
        QCOMPARE(shownText(&screen, QStringLiteral("rewards_collected")),
                 i18n::trArgs(QStringLiteral("rewards_collected"),
                              {{"n", QString::number(owned)}, {"total", QString::number(total)}}));
    }

    // The page has to be shown, because Qt holds back resize events for hidden widgets and the
    // card would not rearrange. Each check follows its resize at once, before the event loop runs.
    // The last step goes back to 419 to show that the button returns as well.
    void theTakeOffButtonMovesBesideAt420()
    {
        peer->route("GET", "/rewards/me",
                    Reply::json(200, rewardsReply(Json::array({grant("hat", "fedora")}), {"fedora"})));
        RewardsScreen screen(fx->session());
        screen.setAttribute(Qt::WA_DontShowOnScreen);
        screen.show();
        QTRY_VERIFY(screen.wornCard() && screen.wornCard()->takeOffButton());
        rewards_ui::WornCard *card = screen.wornCard();
        card->resize(419, 160);
        QVERIFY(!card->buttonBeside());
        card->resize(420, 160);
        QVERIFY(card->buttonBeside());
        card->resize(419, 160);
        QVERIFY(!card->buttonBeside());
    }

    // The link needs the username from the profile, so the test waits until it is no longer empty.
    // "ann lee/x" must become "ann%20lee%2Fx"; a bare slash would not match.
    void theInviteQuestCopiesAnEncodedLink()
    {
        peer->route("GET", "/rewards/me", Reply::json(200, rewardsReply(Json::array())));
        RewardsScreen screen(fx->session());
        QTRY_VERIFY(!screen.inviteLink().isEmpty());
        QCOMPARE(screen.inviteLink(), links::appBaseUrl() + QStringLiteral("/?ref=ann%20lee%2Fx"));
        auto *card = child<rewards_ui::QuestCard>(&screen, QStringLiteral("quest_referral"));
        QVERIFY(card);
        QCOMPARE(card->endMark(), rewards_ui::QuestCard::EndMark::chevron);
        // Emptied first, so text left over from elsewhere cannot pass for the copied link.
        QApplication::clipboard()->clear();
        tap(card);
        QCOMPARE(QApplication::clipboard()->text(), screen.inviteLink());
        // A trigger without an action is locked.
        QCOMPARE(child<rewards_ui::QuestCard>(&screen, QStringLiteral("quest_first_message"))->endMark(),
                 rewards_ui::QuestCard::EndMark::lock);
    }

    // The failing profile route replaces the one from init() before the page is made, so no
    // username ever arrives.
    void withoutAProfileTheInviteDoesNothing()
    {
        peer->route("GET", "/profiles/me", Reply::json(500, R"({"error":"down"})"));
        peer->route("GET", "/rewards/me", Reply::json(200, rewardsReply(Json::array())));
        RewardsScreen screen(fx->session());
        QVERIFY(peer->waitForRequests("GET", "/profiles/me", 1));
        QTRY_VERIFY(screen.wornCard());
        // A known text shows up any write to the clipboard, even that of an empty link.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        screen.copyInviteLink();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void theToggleAndASentFeedbackReadTheRewardsAgain()
    {
        peer->route("GET", "/rewards/me", Reply::json(200, rewardsReply(Json::array())));
        peer->route("PUT", "/rewards/me/visibility", Reply::json(200, rewardsReply(Json::array())));
        RewardsScreen screen(fx->session());
        QTRY_VERIFY(screen.visibilityRow());
        // The scripted reply has no field for visibility, so this also pins the default: the
        // collection is public.
        QVERIFY(screen.visibilityRow()->value());
        // Taken after the first load has filled the page, so the later numbers count only the
        // reloads caused here.
        const int loads = fx->session().rewards().loadsStarted();
        screen.visibilityRow()->toggle()->click();
        QVERIFY(peer->waitForRequests("PUT", "/rewards/me/visibility", 1));
        QCOMPARE(Json::parse(peer->requests("PUT", "/rewards/me/visibility").first().body.toStdString()),
                 (Json{{"public", false}}));
        // The change is over only when the page is idle again; by then it must have caused exactly
        // one more load.
        QTRY_VERIFY(!screen.busy());
        QCOMPARE(fx->session().rewards().loadsStarted(), loads + 1);

        // The feedback form opened from the page: a sent feedback reloads, a cancelled one does not.
        screen.openFeedback();
        auto *dialog = screen.window()->findChild<FeedbackDialog *>();
        QVERIFY(dialog);
        dialog->reject();
        QCOMPARE(fx->session().rewards().loadsStarted(), loads + 1);
        screen.openFeedback();
        // The lookup is repeated on every poll, and the visibility test passes over the rejected
        // dialog should it still be among the children.
        QTRY_VERIFY((dialog = screen.window()->findChild<FeedbackDialog *>()) && dialog->isVisible());
        dialog->accept();
        // Compared without waiting, so the reload has to start within accept() itself.
        QCOMPARE(fx->session().rewards().loadsStarted(), loads + 2);
    }

    void screens()
    {
        const Json owned =
            Json::array({grant("hat", "fedora"), grant("weapon", "katana"), grant("vehicle", "cruiser")});
        peer->route("GET", "/rewards/me", Reply::json(200, rewardsReply(owned, {"fedora", "katana"}, 2)));
        // Fills the session's rewards before a page is made, so the pictures do not depend on a
        // load that is still under way.
        await(fx->session().rewards().reload());
        testsupport::saveScreens(
            QStringLiteral("rewards-screen"),
            [this] {
                // An action that does nothing is enough to make the forge door appear; the narrow
                // page below has no options and so no door.
                RewardsScreen::Options options;
                options.onOpenForge = [] {};
                return new RewardsScreen(fx->session(), options);
            },
            QSize(640, 1100));
        // A narrow page: the take-off button under the texts.
        testsupport::saveScreens(
            QStringLiteral("rewards-screen-narrow"), [this] { return new RewardsScreen(fx->session()); },
            QSize(440, 420));
    }
};

VEBRIN_TEST(TestRewardsScreen)
#include "rewards_screen_test.moc"
