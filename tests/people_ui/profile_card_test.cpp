// The profile card against the scripted central service on manual timers: a sheet below 992 px of
// window and a dialog with a corner close button from 992; the pills and fact rows a profile map
// gives; the join button by the sharer's choice and the friendship; the 5 s refresh served by the
// profile cache, and a slow older answer that never replaces a newer one; the loader while
// nothing is known.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/friend_service.h"
#include "core/services/profile_service.h"
#include "core/utils/permissions/permissions.h"
#include "features/home/account_pane.h"
#include "features/profiles/profile_card.h"
#include "features/profiles/profile_parts.h"
#include "features/staff/staff_sheets.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/cosmetics/clan_tag_chip.h"
#include "people_ui/people_fixture.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace std::chrono_literals;
using testpeer::Reply;
using testsupport::isoAt;
using testsupport::kBaseMs;

namespace {

// A person seen `seenAgoS` seconds before the tests' clock, with whatever `extra` adds.
Json person(int seenAgoS, Json extra = Json::object())
{
    // The time is counted back from the fixed test clock in milliseconds: 120 seconds ago gives
    // kBaseMs - 120000. The status field says online whatever the age, so a test can tell which of
    // the two the card goes by.
    Json p{{"id", "u2"},        {"username", "ada"}, {"tag", "0042"},
           {"display_name", "Ada"}, {"status", "online"}, {"last_seen", isoAt(kBaseMs - seenAgoS * 1000).toStdString()},
           {"created_at", "2025-06-09T10:00:00.000Z"}};
    // Keys in extra win over the defaults, so passing an id of "me" turns the same person into the
    // signed-in user.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

} // namespace

// Checks the profile card as a whole: each test scripts the peer's answers, opens the card with
// the profile its opener already knows, and compares the pills, rows, actions and requests that
// result. The map passed in and the answer from the peer are separate inputs, and several tests
// make them differ or let the request fail to see which one the card shows. Timers run only when a
// test fires them, so a refresh cannot slip in between two checks. Replies still come through the
// event loop and have to be awaited.
class TestProfileCard : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;

    // The profile is what the opener knows beforehand; an empty object means nothing is known. The
    // user id is passed apart from the map, so a test for another person must change both. No
    // community is given here, which is why the moderation tests fill in their own inputs.
    profiles::ProfileCard *open(int width, const Json &profile, QString userId = QStringLiteral("u2"))
    {
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(width, 800);
        // The root is shown before the card opens, because isVisible() is true only when every
        // ancestor is visible too.
        root->show();
        profiles::ProfileCardInputs in;
        in.userId = std::move(userId);
        in.profile = profile;
        return profiles::showUserProfile(root.get(), fx->session(), std::move(in));
    }
    // The path is taken from the profile's own id, with u2 when it has none, so the answer lands
    // on the route the card will ask for. Calling it again replaces the answer for later requests,
    // which the refresh test relies on.
    void answerProfile(const Json &profile)
    {
        peer->route("GET", "/profiles/" + QString::fromStdString(profile.value("id", "u2")),
                    Reply::json(200, json::dump(profile)));
    }
    // Answers the friend list with one accepted link from me to u2, in place of the empty list
    // that init() sets. It has to run before the card is opened, so that the list is not read
    // without the link.
    void befriend()
    {
        const Json link{{"id", "f1"},        {"user_id", "me"},           {"friend_id", "u2"},
                        {"status", "accepted"}, {"created_at", isoAt(kBaseMs).toStdString()}};
        peer->route("GET", "/friends", Reply::json(200, json::dump(Json{{"friends", Json::array({link})}})));
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startSignedIn());
        peopletest::friendsEmpty(*peer);
    }
    void cleanup()
    {
        // The card goes before the session it was built on, and the queued events between the two
        // let deferred deletes finish while that session is still there.
        root.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    // Opened from a server's member pane: kick and ban by the pane's one rule, the owner's own
    // timeout on the owner's own card.
    void moderationInTheServer_data()
    {
        // The signed-in member's highest role stands at position 5 in every row, and targetTop is
        // the position of the person on the card. Kick and ban need both a right and a higher
        // rank: 5 over 1 passes with either right, but fails with no bits at all.
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<int>("targetTop");
        QTest::addColumn<bool>("offered");
        QTest::newRow("administrator over a lower member") << qint64(permissions::kAdministrator) << 1 << true;
        QTest::newRow("manage members over a lower member") << qint64(permissions::kManageMembers) << 1 << true;
        QTest::newRow("no right") << qint64(0) << 1 << false;
        // Even an administrator gets no kick at 5 against 5: the rank must be strictly higher, and
        // the right does not make up for it.
        QTest::newRow("an equal rank") << qint64(permissions::kAdministrator) << 5 << false;
    }
    void moderationInTheServer()
    {
        QFETCH(qint64, bits);
        QFETCH(int, targetTop);
        QFETCH(bool, offered);
        // Gives the member one role whose position is the rank to compare. Keys in extra are added
        // last, which is how the third member becomes the owner.
        const auto memberOf = [](const char *id, int top, Json extra = Json::object()) {
            Json m{{"user_id", id}, {"roles", Json::array({Json{{"id", std::string("r") + id}, {"position", top}}})}};
            for (auto it = extra.begin(); it != extra.end(); ++it)
                m[it.key()] = it.value();
            return Member::fromJson(m);
        };
        int changes = 0;
        // The signed-in user is an ordinary member here and somebody else is the owner, so the
        // outcome rests on the bits and the positions alone. The last value is called by the card
        // after a change and is counted.
        profiles::ProfileCommunity community{CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")), bits,
                                             {memberOf("me", 5), memberOf("u2", targetTop), memberOf("own", 9,
                                                                                                   Json{{"role", "owner"}})},
                                             [&changes] { ++changes; }};
        answerProfile(person(10));
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(1200, 800);
        root->show();
        profiles::ProfileCardInputs in;
        in.userId = QStringLiteral("u2");
        in.profile = person(10);
        in.community = community;
        profiles::ProfileCard *card = profiles::showUserProfile(root.get(), fx->session(), std::move(in));
        // Reporting is offered in every row, so its presence shows that the actions have been
        // built. Without this wait the checks for a missing kick could pass on a card that has no
        // actions yet.
        QTRY_VERIFY(card->actionKeys().contains(QStringLiteral("report_user")));
        QCOMPARE(card->actionKeys().contains(QStringLiteral("kick")), offered);
        QCOMPARE(card->actionKeys().contains(QStringLiteral("ban_from_server")), offered);
        QVERIFY(!card->actionKeys().contains(QStringLiteral("owner_end_own_timeout")));
        if (!offered)
            return;
        peer->route("DELETE", "/members/u2", Reply::json(200, R"({"ok":true})"));
        // The spy must exist before the click, since a signal emitted earlier would not be
        // counted.
        QSignalSpy closing(card, &profiles::ProfileCard::closeRequested);
        QTest::mouseClick(card->action(QStringLiteral("kick")), Qt::LeftButton);
        DangerConfirmDialog *ask = nullptr;
        // The search is repeated on every retry because the dialog appears only after the click.
        // The null test comes first and guards the call to isVisible().
        QTRY_VERIFY((ask = root->findChild<DangerConfirmDialog *>()) != nullptr && ask->isVisible());
        ask->confirmButton()->click();
        QTRY_COMPARE(peer->count("DELETE", "/members/u2"), 1);
        // A kick that went through makes the card ask to be closed, and the community's callback
        // has run exactly once by then.
        QTRY_COMPARE(closing.size(), 1);
        QCOMPARE(changes, 1);
    }

    void theOwnersOwnTimeout()
    {
        // 600 * 1000 ms puts the end ten minutes after the test clock, so the timeout is still
        // running when the card opens.
        const qint64 until = kBaseMs + 600 * 1000;
        const Member me = Member::fromJson(Json{{"user_id", "me"}, {"role", "owner"},
                                                {"timed_out_until", isoAt(until).toStdString()}});
        answerProfile(person(10, Json{{"id", "me"}}));
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(1200, 800);
        root->show();
        profiles::ProfileCardInputs in;
        in.userId = QStringLiteral("me");
        in.profile = person(10, Json{{"id", "me"}});
        // The rights are 0 and the callback is empty, so the action can come only from being the
        // owner on one's own card, and ending the timeout has to work with nobody to notify.
        in.community = profiles::ProfileCommunity{CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")), 0,
                                                  {me}, {}};
        profiles::ProfileCard *card = profiles::showUserProfile(root.get(), fx->session(), std::move(in));
        QTRY_VERIFY(card->actionKeys().contains(QStringLiteral("owner_end_own_timeout")));
        QVERIFY(!card->actionKeys().contains(QStringLiteral("kick")));
        peer->route("DELETE", "/members/me/timeout", Reply::json(200, R"({"ok":true})"));
        // This one needs no confirmation: the click alone sends the request, and the action leaves
        // the card once the timeout has ended.
        QTest::mouseClick(card->action(QStringLiteral("owner_end_own_timeout")), Qt::LeftButton);
        QTRY_COMPARE(peer->count("DELETE", "/members/me/timeout"), 1);
        QTRY_VERIFY(!card->actionKeys().contains(QStringLiteral("owner_end_own_timeout")));
    }

    // Staff see their sheet among the actions (the session asks once); others do not.
    void staffActionsForStaffOnly_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("offered");
        QTest::newRow("staff") << 200 << true;
        QTest::newRow("not staff") << 403 << false;
    }
    void staffActionsForStaffOnly()
    {
        QFETCH(int, status);
        QFETCH(bool, offered);
        peer->route("GET", "/admin/me", Reply::json(status, status == 200 ? R"({"staff":true})" : R"({"error":"no"})"));
        peer->route("GET", "/admin/users/u2", Reply::json(200, R"({"id":"u2","username":"ada","servers":[]})"));
        answerProfile(person(10));
        profiles::ProfileCard *card = open(1200, person(10));
        // Waits until the question has been sent, then lets queued work run before looking. For
        // the 403 row this matters most, because a missing action proves nothing while the answer
        // is still on its way.
        QTRY_COMPARE(peer->count("GET", "/admin/me"), 1);
        QTRY_VERIFY(card->actionKeys().contains(QStringLiteral("report_user")));
        testsupport::deliverQueued();
        QCOMPARE(card->actionKeys().contains(QStringLiteral("staff_actions")), offered);
        if (!offered)
            return;
        // Action buttons carry the object name "profile-action-" followed by their key.
        auto *button = card->findChild<QAbstractButton *>(QStringLiteral("profile-action-staff_actions"));
        QVERIFY(button);
        testsupport::click(button);
        staff::StaffUserSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = root->findChild<staff::StaffUserSheet *>()) != nullptr);
        QTRY_VERIFY(!sheet->loading());
        // The staff answer has no display name, so the username fills both places. The card's own
        // profile says "Ada", so this text also shows that the sheet reads its own answer.
        QCOMPARE(sheet->header()->text(), QStringLiteral("ada (@ada)"));
        sheet->close();
    }

    void sheetBelow992DialogFrom992_data()
    {
        // The two widths sit on either side of the limit: 991 must still give the sheet and 992 is
        // the first to give the dialog.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("991: a bottom sheet") << 991 << false;
        QTest::newRow("992: a dialog") << 992 << true;
    }
    void sheetBelow992DialogFrom992()
    {
        QFETCH(int, width);
        QFETCH(bool, dialog);
        answerProfile(person(10));
        profiles::ProfileCard *card = open(width, person(10));
        QVERIFY(card);
        // The card is the same widget in both forms and only its parent differs, so the cast
        // yields null exactly when the card sits in a sheet.
        QDialog *shown = qobject_cast<QDialog *>(card->parentWidget());
        QCOMPARE(shown != nullptr, dialog);
        // The dialog closes from the band's corner; the sheet from its own close button.
        QCOMPARE(card->cornerClose() != nullptr, dialog);
        // Searched from the parent, since the sheet's close button belongs to the frame round the
        // card and not to the card.
        auto *sheetClose = card->parentWidget()->findChild<QPushButton *>(QStringLiteral("profile-close"));
        QCOMPARE(sheetClose != nullptr, !dialog);
        QTRY_VERIFY(!card->isLoading());
        // The facts show (not only exist) once the profile is in.
        QTRY_VERIFY(card->row(QStringLiteral("member_since"))->isVisible());
        testsupport::saveLive(dialog ? QStringLiteral("profile-dialog-992") : QStringLiteral("profile-sheet-991"),
                              root.get());
        if (dialog) {
            // A card inside the window it was opened from, not a window of its own.
            QVERIFY(!shown->isWindow());
            QCOMPARE(shown->window(), root.get());
            // The dialog's corner is mapped into root's coordinates first; its whole rectangle
            // must then fit in the 992 by 800 window.
            QVERIFY(root->rect().contains(QRect(shown->mapTo(root.get(), QPoint(0, 0)), shown->size())));
            QVERIFY(shown->width() <= profiles::kProfileCardWidth);
            QVERIFY(shown->maximumHeight() <= profiles::kProfileDialogMaxHeight);
            // The pointer becomes null when the dialog is destroyed, so the check below demands
            // that closing deletes it; hiding it would not be enough.
            QPointer<QWidget> open(shown);
            testsupport::click(card->cornerClose());
            QTRY_VERIFY(open.isNull());
        }
    }

    void pillsAndRows_data()
    {
        // The extra column is JSON text that is parsed and laid over person(). The pills are
        // compared as a set that is present, while the rows are compared in their exact order on
        // the card.
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("seenAgoS");
        QTest::addColumn<QStringList>("pills");
        QTest::addColumn<QString>("statusText"); // empty: no status pill
        QTest::addColumn<QStringList>("rows");
        // A fragment without its outer braces, so that each row can complete the object with its
        // own birthday_public value. February 29 also checks that a date without a year is shown
        // as it stands.
        const QString birthday = R"("birthday":{"month":2,"day":29},"birthday_today":true)";
        QTest::newRow("public birthday today")
            << QString("{%1,\"birthday_public\":true}").arg(birthday) << 10 << QStringList{"status", "birthday"}
            << "Online" << QStringList{"birthday", "member_since"};
        // The day matches, but without the public flag neither the pill nor the row may appear.
        QTest::newRow("private birthday, even today")
            << QString("{%1,\"birthday_public\":false}").arg(birthday) << 10 << QStringList{"status"} << "Online"
            << QStringList{"member_since"};
        // The limit is inclusive: 120 seconds still counts as online and 121 does not. Both
        // profiles carry the status "online", so the last-seen time alone makes the difference.
        QTest::newRow("seen 120 s ago: online") << "{}" << 120 << QStringList{"status"} << "Online"
                                                << QStringList{"member_since"};
        QTest::newRow("seen 121 s ago: offline") << "{}" << 121 << QStringList{"status"} << "Offline"
                                                 << QStringList{"member_since"};
        QTest::newRow("status message and clan")
            << R"({"status_message":"Out for tea","clan_tag":"ABC","clan_server_name":"Alpha"})" << 10
            << QStringList{"status"} << "Online" << QStringList{"status_message", "member_since", "clan"};
        QTest::newRow("the worn hat before the weapon")
            << R"({"worn_hat_id":"crown","worn_hat_source":"register","worn_weapon_id":"sword","worn_weapon_source":"register"})"
            << 10 << QStringList{"status"} << "Online" << QStringList{"member_since", "hat", "weapon"};
        QTest::newRow("a worn weapon before the clan")
            << R"({"worn_weapon_id":"sword","worn_weapon_source":"register","clan_tag":"ABC","clan_server_name":"Alpha"})"
            << 10 << QStringList{"status"} << "Online" << QStringList{"member_since", "weapon", "clan"};
        // The activity was updated 60000 ms, or one minute, before the test clock. Its details do
        // not change the value of the row, which stays "Playing Chess".
        QTest::newRow("a game with details")
            << QString(R"({"activity_name":"Chess","activity_updated_at":"%1","activity_details":"Ranked"})")
                   .arg(isoAt(kBaseMs - 60000))
            << 10 << QStringList{"status"} << "Online" << QStringList{"activity", "member_since"};
    }
    void pillsAndRows()
    {
        QFETCH(QString, extra);
        QFETCH(int, seenAgoS);
        QFETCH(QStringList, pills);
        QFETCH(QString, statusText);
        QFETCH(QStringList, rows);
        const Json profile = person(seenAgoS, Json::parse(extra.toStdString()));
        answerProfile(profile);
        profiles::ProfileCard *card = open(1200, profile);
        QTRY_VERIFY(!card->isLoading());
        QStringList shown;
        // Asks for the known names in a fixed order, so the list says which pills exist and
        // nothing about where they stand.
        for (const char *name : {"status", "birthday"})
            if (card->pill(QString::fromLatin1(name)))
                shown << QString::fromLatin1(name);
        QCOMPARE(shown, pills);
        QCOMPARE(card->pill(QStringLiteral("status"))->text(), statusText);
        QCOMPARE(card->rowKeys(), rows);
        // The date comes from the created_at in person() and is the same in every row.
        QCOMPARE(card->row(QStringLiteral("member_since"))->value(), QStringLiteral("Jun 9, 2025"));
        if (rows.contains(QStringLiteral("birthday")))
            QCOMPARE(card->row(QStringLiteral("birthday"))->value(), QStringLiteral("February 29"));
        if (rows.contains(QStringLiteral("activity")))
            QCOMPARE(card->row(QStringLiteral("activity"))->value(), QStringLiteral("Playing Chess"));
        if (rows.contains(QStringLiteral("clan")))
            QCOMPARE(card->row(QStringLiteral("clan"))->value(), QStringLiteral("Alpha"));
        if (rows.contains(QStringLiteral("hat"))) {
            profiles::ProfileInfoRow *hat = card->row(QStringLiteral("hat"));
            QCOMPARE(hat->label(), QStringLiteral("Hat"));
            // The profile holds only the id and the source of the hat; its name and tier are
            // looked up by the client, not sent by the service.
            QCOMPARE(hat->value(), QStringLiteral("Crown · Legendary"));
            QVERIFY(hat->hasArt());
        }
        if (rows.contains(QStringLiteral("weapon"))) {
            profiles::ProfileInfoRow *weapon = card->row(QStringLiteral("weapon"));
            QCOMPARE(weapon->label(), QStringLiteral("Weapon"));
            QCOMPARE(weapon->value(), QStringLiteral("Sword · Uncommon"));
            QVERIFY(weapon->hasArt());
            // Told about someone else: the third person.
            const QList<QLabel *> lines = weapon->findChildren<QLabel *>(QStringLiteral("profile_row_line"));
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines.front()->text(), QStringLiteral("Joined Vebrin"));
        }
        // The worn tag after the name is the clan chip, naming its server on hover.
        cosmetics::ClanTagChip *chip = card->clanChip();
        // The chip exists on every card and is only hidden without a clan. isVisibleTo() asks
        // about the state relative to the card, and its clan is read only in the rows that have
        // one.
        QCOMPARE(chip->isVisibleTo(card), rows.contains(QStringLiteral("clan")));
        if (rows.contains(QStringLiteral("clan"))) {
            QCOMPARE(chip->clan()->tag, QStringLiteral("ABC"));
            QCOMPARE(chip->fontSize(), 14.0);
            QCOMPARE(chip->toolTip(), i18n::trArgs(QStringLiteral("clan_tag_from"),
                                                   {{QStringLiteral("server"), QStringLiteral("Alpha")}}));
        }
        // The handle is built from the username and not from the display name "Ada", and the tag
        // keeps its leading zeros.
        QCOMPARE(card->handleLabel()->text(), QStringLiteral("@ada"));
        QCOMPARE(card->tagLabel()->text(), QStringLiteral("#0042"));
    }

    void joinButton_data()
    {
        // Without a setting from the sharer, only friends get the button. An explicit "everyone"
        // or "nobody" overrides the friendship in either direction, and one's own card never
        // offers it, even under "everyone".
        QTest::addColumn<QString>("visibility"); // empty: absent
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("offered");
        QTest::newRow("absent, a friend") << "" << true << false << true;
        QTest::newRow("absent, a stranger") << "" << false << false << false;
        QTest::newRow("everyone, a stranger") << "everyone" << false << false << true;
        QTest::newRow("nobody, a friend") << "nobody" << true << false << false;
        QTest::newRow("everyone, my own card") << "everyone" << false << true << false;
    }
    void joinButton()
    {
        QFETCH(QString, visibility);
        QFETCH(bool, isFriend);
        QFETCH(bool, mine);
        QFETCH(bool, offered);
        if (isFriend)
            befriend();
        Json extra{{"activity_name", "Chess"},
                   {"activity_updated_at", isoAt(kBaseMs - 60000).toStdString()},
                   {"activity_join_id", "j1"}};
        if (!visibility.isEmpty())
            extra["activity_join_visibility"] = visibility.toStdString();
        Json profile = person(10, extra);
        // All three places have to agree for one's own card: the id in the map, the route that
        // answerProfile() derives from it, and the user id given to open().
        if (mine)
            profile["id"] = "me";
        answerProfile(profile);
        // The peer refuses the join, so the test can follow the click to its end without anything
        // being launched.
        peer->route("POST", "/activities/join/j1", Reply::json(403, R"({"error":"not_shared"})"));
        profiles::ProfileCard *card = open(1200, profile, mine ? QStringLiteral("me") : QStringLiteral("u2"));
        QTRY_VERIFY(!card->isLoading());
        // The button depends on the friendship, so the friend list must be in before its absence
        // means anything; a stranger's row would otherwise pass merely because nothing was loaded.
        QTRY_VERIFY(fx->session().friends().loaded());
        testsupport::deliverQueued();
        auto *join = card->findChild<QAbstractButton *>(QStringLiteral("profile-join"));
        QCOMPARE(join != nullptr, offered);
        if (!join)
            return;
        QStringList toasts;
        connect(ToastMessenger::install(card->window()), &ToastMessenger::toastShown, this,
                [&toasts](const QString &t) { toasts << t; });
        testsupport::click(join);
        // Read straight after the click, before the event loop can deliver the refusal. Once the
        // toast has appeared the button must work again, so that a refused join can be retried.
        QVERIFY(!join->isEnabled()); // one launch at a time
        QTRY_COMPARE(toasts, QStringList{i18n::tr(QStringLiteral("activity_join_denied"))});
        QVERIFY(join->isEnabled());
        QCOMPARE(peer->count("POST", "/activities/join/j1"), 1);
    }

    // Every 5 s the card asks again; the profile cache answers while fresh.
    void refreshGoesThroughTheCache()
    {
        answerProfile(person(10));
        profiles::ProfileCard *card = open(1200, person(10));
        QTRY_VERIFY(!card->isLoading());
        QCOMPARE(peer->count("GET", "/profiles/u2"), 1);
        QVERIFY(timers().fire(profiles::kProfileRefresh));
        // Two loads were sent by the card but the peer still counts one request: the second was
        // answered from the cache.
        QTRY_COMPARE(card->loadsSent(), 2);
        QCOMPARE(peer->count("GET", "/profiles/u2"), 1);
        // Once the cached copy is gone the next refresh reaches the server and shows its answer.
        answerProfile(person(10, Json{{"display_name", "Ada Lovelace"}}));
        // Changing the scripted answer is not enough, because a fresh cached copy would hide it;
        // dropping the copy forces the next refresh to the peer, which makes request number 2.
        fx->session().profiles().invalidateCache(QStringLiteral("u2"));
        QVERIFY(timers().fire(profiles::kProfileRefresh));
        QTRY_COMPARE(card->nameLabel()->text(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(peer->count("GET", "/profiles/u2"), 2);
    }

    void aSlowOlderAnswerIsDropped()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        // The one-time route takes the first request and holds its reply, while later requests get
        // the standing answer set below.
        peer->routeOnce("GET", "/profiles/u2",
                        Reply::json(200, json::dump(person(10, Json{{"display_name", "Old Ada"}}))).heldBy(gate));
        answerProfile(person(10, Json{{"display_name", "New Ada"}}));
        profiles::ProfileCard *card = open(1200, person(10));
        // The first request must already be held before the refresh is fired, otherwise the
        // refresh could take the held reply and the two answers would swap roles.
        QTRY_COMPARE(gate->held(), 1);
        QVERIFY(timers().fire(profiles::kProfileRefresh));
        QTRY_COMPARE(card->nameLabel()->text(), QStringLiteral("New Ada"));
        gate->open();
        // The counter proves that the late answer has arrived and was turned away. Checking the
        // name alone would pass even if the answer were still under way.
        QTRY_COMPARE(card->answersDropped(), 1);
        QCOMPARE(card->nameLabel()->text(), QStringLiteral("New Ada"));
    }

    void loaderUntilSomethingIsKnown()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        peer->routeOnce("GET", "/profiles/u2", Reply::json(200, json::dump(person(10))).heldBy(gate));
        profiles::ProfileCard *card = open(1200, Json::object());
        // With the reply held the card stays in its loading state for as long as the checks need,
        // so they do not depend on timing.
        QTRY_COMPARE(gate->held(), 1);
        QVERIFY(card->loader()->isVisibleTo(card));
        QVERIFY(!card->band()->isVisibleTo(card));
        gate->open();
        QTRY_VERIFY(!card->isLoading());
        QVERIFY(!card->loader()->isVisibleTo(card));
        QVERIFY(card->band()->isVisibleTo(card));
        QCOMPARE(card->nameLabel()->text(), QStringLiteral("Ada"));
    }

    // An empty map and no answer: the fallbacks, never blanks.
    void fallbacksWhenNothingLoads()
    {
        // Loading ends on a failed request as well, and the card then settles on its fallback
        // texts instead of keeping the loader.
        peer->route("GET", "/profiles/u2", Reply::json(404, R"({"error":"not_found"})"));
        profiles::ProfileCard *card = open(1200, Json::object());
        QTRY_VERIFY(!card->isLoading());
        QCOMPARE(card->nameLabel()->text(), i18n::tr(QStringLiteral("anonymous")));
        QCOMPARE(card->handleLabel()->text(), QStringLiteral("@unknown"));
        QCOMPARE(card->row(QStringLiteral("member_since"))->value(), i18n::tr(QStringLiteral("recently")));
        // With nothing known there is no status pill at all; the card does not claim that the
        // person is offline.
        QVERIFY(!card->pill(QStringLiteral("status")));
    }

    void accentBand_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("featured");
        QTest::newRow("no accents: featured") << "{}" << true;
        // A secondary accent alone is enough to leave the featured look, while "blue" in the next
        // row is not read as a colour and counts as no accent at all.
        QTest::newRow("only a secondary") << R"({"accent_secondary":"#3498DB"})" << false;
        QTest::newRow("an unreadable accent") << R"({"accent_color":"blue"})" << true;
    }
    void accentBand()
    {
        QFETCH(QString, extra);
        QFETCH(bool, featured);
        const Json profile = person(10, Json::parse(extra.toStdString()));
        // The request fails on purpose, so the band is judged by the accents in the map the card
        // was opened with, which a failed load must leave in place.
        peer->route("GET", "/profiles/u2", Reply::json(404, R"({"error":"not_found"})"));
        profiles::ProfileCard *card = open(1200, profile);
        QTRY_VERIFY(!card->isLoading());
        QCOMPARE(card->band()->featured(), featured);
    }

    void screens()
    {
        const Json rich = person(
            10, Json{{"bio", "Tea, chess and code."},
                     {"birthday", Json{{"month", 2}, {"day", 29}}},
                     {"birthday_public", true},
                     {"birthday_today", true},
                     {"status_message", "Out for tea"},
                     {"accent_color", "#3498DB"},
                     {"accent_secondary", "#9B59B6"},
                     {"activity_name", "Chess"},
                     {"activity_updated_at", isoAt(kBaseMs - 60000).toStdString()},
                     {"activity_details", "Ranked"},
                     {"activity_join_id", "j1"},
                     {"activity_join_visibility", "everyone"},
                     {"clan_tag", "ABC"},
                     {"clan_server_name", "Alpha"},
                     {"worn_weapon_id", "sword"},
                     {"worn_weapon_source", "register"}});
        // The 404 keeps the passed maps on display, so the pictures show exactly the values
        // written here.
        peer->route("GET", "/profiles/u2", Reply::json(404, R"({"error":"not_found"})"));
        testsupport::saveScreens(
            QStringLiteral("profile-card-full"),
            [this, rich] {
                // Builds the card bare, with no sheet or dialog round it, and the lambda keeps its
                // own copy of the map.
                profiles::ProfileCardInputs in;
                in.userId = QStringLiteral("u2");
                in.profile = rich;
                return new profiles::ProfileCard(fx->session(), in);
            },
            QSize(profiles::kProfileCardWidth, 640));
        const Json armed = person(10, Json{{"worn_weapon_id", "kings_sword"},
                                           {"worn_weapon_source", "supporter"},
                                           {"clan_tag", "ABC"},
                                           {"clan_server_name", "Alpha"}});
        profiles::ProfileCard *card = open(1200, armed);
        QTRY_VERIFY(!card->isLoading());
        // The null test guards the second call, since the row may not exist on the first tries;
        // the picture is taken only once the row can be seen.
        QTRY_VERIFY(card->row(QStringLiteral("weapon")) && card->row(QStringLiteral("weapon"))->isVisible());
        testsupport::saveLive(QStringLiteral("profile-card-weapon"), card);
    }
};

VEBRIN_TEST(TestProfileCard)
#include "profile_card_test.moc"
