// A bot's profile card against the scripted server on manual timers: its three panels from the
// installed row, the owner's name and the commands; the overlay's bot mark opening a bot card; a
// command row putting "/name " into the composer and closing the card; the manager's two actions
// (the permissions dialog and the removal) and their refusals.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/cache/cache_manager.h"
#include "core/composer/composer_insert.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/utils/permissions/permissions.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "features/home/account_pane.h"
#include "features/profiles/bot_sections.h"
#include "features/profiles/profile_card.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "people_fixture.h"
#include "scoped_time_zone.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;

namespace {

// "Olga" is the trimmed form of the " Olga " that init() routes as the owner's display name.
const char *const kMade = "Made by Olga";
const char *const kNoCommands = "This bot has no commands. Mention it to see if it answers.";
// Expected both when the bot has no row in the listing and when the listing itself fails.
const char *const kNothingGranted = "Nothing beyond what every member here can do.";

// Keys in extra replace those of the default row, and new ones are added: botRow(Json{{"id",
// "b9"}}) is the same bot under another id. The row requests two permissions but holds one, so a
// test can tell which of the two fields the card reads.
Json botRow(Json extra = Json::object())
{
    Json row{{"id", "b1"},
             {"description", "Rolls dice"},
             {"usage", "Ask it for a roll."},
             {"requested_permissions", permissions::kSendMessages | permissions::kManageMessages},
             {"permissions", permissions::kSendMessages},
             {"installed_at", "2026-03-01T12:00:00.000Z"},
             {"installed_by", "inst"},
             {"owner_user_id", "own"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row[it.key()] = it.value();
    return row;
}

// The second command belongs to b2, so a card for b1 must show one row out of the two sent. With
// any false the answer still has the "commands" key, holding an empty array.
QByteArray commandsOf(bool any)
{
    Json list = Json::array();
    if (any) {
        list.push_back(Json{{"name", "roll"},
                            {"description", "Rolls a die"},
                            {"bot_id", "b1"},
                            {"options", Json::array({Json{{"name", "sides"}, {"type", "integer"}, {"required", true}}})}});
        list.push_back(Json{{"name", "other"}, {"bot_id", "b2"}});
    }
    return json::dump(Json{{"commands", list}});
}

// Gives an empty string while no toast is up, so that QTRY_COMPARE can poll it until the text
// appears.
QString toastOver(QWidget *widget)
{
    ToastView *view = ToastMessenger::install(widget->window())->current();
    return view ? view->text() : QString();
}

} // namespace

// What a card shows is set up from two sides before open(): the peer's routes for the listing, the
// commands and the owner's profile, and the session's member overlays for nicknames and the bot
// mark. The card then fills its panels as the answers come, so the tests wait on loaded() or on
// the lines themselves.
class TestBotCard : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;

    CommunityTarget server() const { return CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")); }
    // A null nick leaves the nickname unset but still stores the bot mark. The key is built from
    // server(), the same community open() gives the card; under another one the card would not
    // find the overlay.
    void nickname(const char *userId, const char *nick, bool isBot = false)
    {
        CommunityMemberOverlay overlay;
        if (nick)
            overlay.nickname = QString::fromLatin1(nick);
        overlay.isBot = isBot;
        fx->session().caches().memberOverlays.put(profiles::communityMemberOverlayKey(server(), QString::fromLatin1(userId)),
                                                  overlay);
    }
    // The width picks the form: the default 1200 gives the dialog and 800 the sheet, as
    // managersOnly() checks. A second call replaces root and deletes what stood on it.
    profiles::ProfileCard *open(bool isBot, bool canManage, int width = 1200, QString id = QStringLiteral("b1"))
    {
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(width, 800);
        root->show();
        profiles::ProfileCardInputs in;
        in.userId = std::move(id);
        in.profile = Json{{"id", "b1"}, {"username", "dicebot"}, {"display_name", "Dice"}};
        in.isBot = isBot;
        in.canManageBots = canManage;
        in.inCommunity = true;
        // The callback counts how often the card reports a change to the community; removingIt()
        // expects one call after a removal and none after a refusal.
        in.community = profiles::ProfileCommunity{server(), 0, {}, [this] { ++changes; }};
        return profiles::showUserProfile(root.get(), fx->session(), std::move(in));
    }
    // Qt Test runs all the slots on one object, so init() has to set this back to zero for each of
    // them.
    int changes = 0;

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        changes = 0;
        QVERIFY(startSignedIn());
        peopletest::friendsEmpty(*peer);
        // The spaces around the name are deliberate input: the card must trim them to arrive at
        // "Made by Olga".
        peer->route("GET", "/profiles/own", Reply::json(200, R"({"id":"own","username":"olga7","display_name":" Olga "})"));
        peer->route("GET", "/commands", Reply::json(200, commandsOf(true)));
        // These are defaults. panels() routes /bots and /commands again for each of its rows,
        // before it opens the card.
        peer->route("GET", "/bots", Reply::json(200, json::dump(Json{{"bots", Json::array({botRow()})}})));
    }
    void cleanup()
    {
        // Widgets before session, because the card works on the session for as long as it lives.
        root.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    // The panels by what the server has of the bot.
    void panels_data()
    {
        QTest::addColumn<QByteArray>("bots");
        QTest::addColumn<int>("botsStatus");
        QTest::addColumn<bool>("commands");
        QTest::addColumn<bool>("installerNick");
        QTest::addColumn<bool>("ownerNick");
        // The expected muted lines in their order on the card: the option signature or the
        // no-commands text, then the grant note or the lines about owner and installer.
        QTest::addColumn<QStringList>("muted");
        QTest::addColumn<QStringList>("granted");
        QTest::addColumn<int>("rows");
        const QByteArray installed = json::dump(Json{{"bots", Json::array({botRow()})}});
        const QString added = QStringLiteral("Added by Ina, Mar 1, 2026");
        // The option's type is "integer" on the wire and reads "number" on the card.
        const QString sides = QStringLiteral("sides: number");
        const QStringList sendOnly{permissions::permissionName(permissions::kSendMessages)};
        QTest::newRow("installed, owner from the profile")
            << installed << 200 << true << true << false << QStringList{sides, kMade, added} << sendOnly << 1;
        // With a nickname for the owner the card has the name already, so panels() also checks
        // that the owner's profile was never requested.
        QTest::newRow("owner by nickname") << installed << 200 << true << true << true
                                           << QStringList{sides, QStringLiteral("Made by Oli"), added} << sendOnly << 1;
        // Without a name for the installer the whole "Added by" line is left out, the date
        // included.
        QTest::newRow("an installer without a nickname")
            << installed << 200 << true << false << false << QStringList{sides, kMade} << sendOnly << 1;
        // "soon" does not parse as a date, so the line keeps the name and drops the date.
        QTest::newRow("an unreadable install date")
            << json::dump(Json{{"bots", Json::array({botRow(Json{{"installed_at", "soon"}})})}}) << 200 << true
            << true << false << QStringList{sides, kMade, QStringLiteral("Added by Ina")} << sendOnly << 1;
        // The listing answers, but only with b9. For b1 that means no grants and no provenance,
        // although the installer has a nickname.
        QTest::newRow("not installed here, no commands")
            << json::dump(Json{{"bots", Json::array({botRow(Json{{"id", "b9"}})})}}) << 200 << false << true << false
            << QStringList{kNoCommands, kNothingGranted} << QStringList{} << 0;
        // A failed listing reads like a bot that is not installed, while the commands still show
        // because they come from their own request.
        QTest::newRow("the listing fails") << QByteArray(R"({"error":"boom"})") << 500 << true << true << false
                                           << QStringList{sides, kNothingGranted} << QStringList{} << 1;
    }
    void panels()
    {
        QFETCH(QByteArray, bots);
        QFETCH(int, botsStatus);
        QFETCH(bool, commands);
        QFETCH(bool, installerNick);
        QFETCH(bool, ownerNick);
        QFETCH(QStringList, muted);
        QFETCH(QStringList, granted);
        QFETCH(int, rows);
        // The install time is 12:00 UTC on March 1. In a zone 13 hours ahead that is already March
        // 2, so the expected date needs a fixed zone.
        testsupport::ScopedTimeZone zone("UTC0");
        peer->route("GET", "/bots", Reply::json(botsStatus, bots));
        peer->route("GET", "/commands", Reply::json(200, commandsOf(commands)));
        // Spaces again, to be trimmed: the expected line says "Added by Ina".
        if (installerNick)
            nickname("inst", " Ina ");
        if (ownerNick)
            nickname("own", "Oli");
        profiles::ProfileCard *card = open(true, false);
        profiles::BotSections *bot = card->botSections();
        QVERIFY(bot);
        QTRY_VERIFY(bot->loaded());
        if (muted.contains(QString::fromLatin1(kMade)))
            QTRY_VERIFY(bot->mutedLines().contains(QString::fromLatin1(kMade)));
        QTRY_COMPARE(bot->mutedLines(), muted); // the owner's name may come after the listing
        QCOMPARE(bot->grantedLabels(), granted);
        QCOMPARE(bot->commandRows().size(), rows);
        // Provenance is expected when there are more than two muted lines or when the owner line
        // is among them. The row without an installer nickname has two lines, one of them kMade,
        // so it counts; the row that is not installed has two without kMade, so it does not.
        QCOMPARE(bot->provenance() != nullptr, muted.size() > 2 || muted.contains(QString::fromLatin1(kMade)));
        if (ownerNick)
            QCOMPARE(peer->count("GET", "/profiles/own"), 0);
        if (rows) // only the bot's own command, with its signature
            QCOMPARE(bot->commandRows().first()->objectName(), QStringLiteral("bot-command-roll"));
        // No person actions on a bot's card, and no manager actions without the right.
        QVERIFY(card->actionKeys().isEmpty());
    }

    // The overlay's mark makes a bot card; a user it does not mark gets a person's card.
    void theOverlayMarksABot_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::newRow("marked a bot") << true;
        QTest::newRow("a person") << false;
    }
    void theOverlayMarksABot()
    {
        QFETCH(bool, marked);
        // open() is told below that the user is not a bot, so the overlay's mark alone decides
        // which card appears.
        nickname("b1", nullptr, marked);
        peer->route("GET", "/profiles/b1", Reply::json(200, R"({"id":"b1","username":"dicebot"})"));
        profiles::ProfileCard *card = open(false, false);
        // Compared without waiting, so the mark has to be read while the card is being built. The
        // person's actions may come later and are polled.
        QCOMPARE(card->botSections() != nullptr, marked);
        if (!marked)
            QTRY_VERIFY(card->actionKeys().contains(QStringLiteral("report_user")));
    }

    // A command row hands "/roll " to the composer on screen and closes the card.
    void aCommandRowGoesToTheComposer()
    {
        // The callback writes to inserted, which is declared before listener and therefore
        // outlives it.
        QStringList inserted;
        QObject listener;
        fx->session().composerInsert().listen(&listener, [&inserted](const QString &t) { inserted << t; });
        profiles::ProfileCard *card = open(true, false);
        QTRY_COMPARE(card->botSections()->commandRows().size(), 1);
        // The spy keeps its own record of the signals, so the count can be read after the click
        // whatever becomes of the card.
        QSignalSpy closing(card, &profiles::ProfileCard::closeRequested);
        QWidget *row = card->botSections()->commandRows().first();
        // A row added after the card was shown has its size once the layout has run.
        QTRY_VERIFY(row->rect().contains(QPoint(4, 4)));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_COMPARE(inserted, QStringList{QStringLiteral("/roll ")});
        QCOMPARE(closing.size(), 1);
        // An empty request reaches nobody.
        fx->session().composerInsert().request(QString());
        // Lets a wrongly queued insert arrive before the count is taken; otherwise the check could
        // pass too early.
        testsupport::deliverQueued();
        QCOMPARE(inserted.size(), 1);
    }

    // Without the manager's right: no actions; in the sheet only its close button.
    void managersOnly_data()
    {
        QTest::addColumn<bool>("canManage");
        QTest::addColumn<int>("width");
        QTest::newRow("manager, dialog") << true << 1200;
        QTest::newRow("member, dialog") << false << 1200;
        QTest::newRow("member, sheet") << false << 800;
    }
    void managersOnly()
    {
        QFETCH(bool, canManage);
        QFETCH(int, width);
        profiles::ProfileCard *card = open(true, canManage, width);
        QTRY_VERIFY(card->botSections()->loaded());
        const QStringList managerKeys{QStringLiteral("bot_permissions_edit"), QStringLiteral("bot_remove_from_server")};
        // The order of the keys is compared too, not just their presence.
        QCOMPARE(card->actionKeys(), canManage ? managerKeys : QStringList());
        // The sheet's own close button exists below a width of 992, so 800 has it and 1200 does
        // not.
        QCOMPARE(root->findChild<QPushButton *>(QStringLiteral("profile-close")) != nullptr, width < 992);
    }

    // The permissions dialog starts from what the bot holds and sends the choice.
    void changingItsPermissions_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("saved") << 200 << QStringLiteral("Bot updated");
        QTest::newRow("refused") << 400 << i18n::tr(QStringLiteral("action_failed"));
    }
    void changingItsPermissions()
    {
        QFETCH(int, status);
        QFETCH(QString, toast);
        peer->route("PATCH", "/bots/b1", Reply::json(status, status == 200 ? "{}" : R"({"error":"forbidden"})"));
        profiles::ProfileCard *card = open(true, true);
        QTRY_VERIFY(card->botSections()->loaded());
        testsupport::click(card->action(QStringLiteral("bot_permissions_edit")));
        QDialog *dialog = nullptr;
        // The assignment inside the condition lets the wait look again on each try and keeps the
        // pointer once the dialog exists.
        QTRY_VERIFY((dialog = root->window()->findChild<QDialog *>(QStringLiteral("bot_permissions_dialog"))) !=
                    nullptr);
        // The boxes are named after the numeric value of the permission, not its label.
        auto *send = dialog->findChild<QCheckBox *>(QStringLiteral("bot_perm_%1").arg(permissions::kSendMessages));
        auto *manage = dialog->findChild<QCheckBox *>(QStringLiteral("bot_perm_%1").arg(permissions::kManageMessages));
        QVERIFY(send && manage);
        // The requested permissions include both boxes. Only the first is ticked, which shows that
        // the dialog starts from the granted set.
        QVERIFY(send->isChecked());
        QVERIFY(!manage->isChecked());
        manage->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("bot_permissions_confirm"))->click();
        // The request must have arrived before last() is called on the recorded ones.
        QTRY_COMPARE(peer->count("PATCH", "/bots/b1"), 1);
        const Json sent = json::parse(peer->requests("PATCH", "/bots/b1").last().body).value_or(Json());
        // The body carries the full new set, the old permission together with the added one, not
        // just the difference. An object without the key would give -1, which matches no set of
        // permissions.
        QCOMPARE(sent.value("permissions", qint64(-1)), permissions::kSendMessages | permissions::kManageMessages);
        QTRY_COMPARE(toastOver(card), toast);
        // Unlike a removal, changing permissions leaves the card open whether it is saved or
        // refused.
        QVERIFY(card->isVisible());
    }

    // Removal asks first; a refusal keeps the card open.
    void removingIt_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closes");
        QTest::newRow("removed") << 200 << true;
        QTest::newRow("refused") << 400 << false;
    }
    void removingIt()
    {
        QFETCH(int, status);
        QFETCH(bool, closes);
        peer->route("DELETE", "/bots/b1", Reply::json(status, status == 200 ? "{}" : R"({"error":"x"})"));
        profiles::ProfileCard *card = open(true, true);
        QTRY_VERIFY(card->botSections()->loaded());
        QSignalSpy closing(card, &profiles::ProfileCard::closeRequested);
        testsupport::click(card->action(QStringLiteral("bot_remove_from_server")));
        DangerConfirmDialog *ask = nullptr;
        // The confirmation has to be visible as well as found before its button is clicked.
        QTRY_VERIFY((ask = root->findChild<DangerConfirmDialog *>()) != nullptr && ask->isVisible());
        ask->confirmButton()->click();
        QTRY_COMPARE(peer->count("DELETE", "/bots/b1"), 1);
        QTRY_COMPARE(closing.size(), closes ? 1 : 0);
        // Not polled, so the change callback must have run by the time the wait for the close
        // signal ends.
        QCOMPARE(changes, closes ? 1 : 0);
        if (!closes)
            QTRY_COMPARE(toastOver(card), i18n::tr(QStringLiteral("action_failed")));
    }

    void screens()
    {
        testsupport::ScopedTimeZone zone("UTC0");
        nickname("inst", "Ina");
        testsupport::saveScreens(
            QStringLiteral("profile-card-bot"),
            [this] {
                profiles::ProfileCardInputs in;
                in.userId = QStringLiteral("b1");
                in.profile = Json{{"id", "b1"}, {"username", "dicebot"}, {"display_name", "Dice"}};
                in.isBot = true;
                in.canManageBots = true;
                // No change callback here, since nothing is changed while the picture is taken.
                in.community = profiles::ProfileCommunity{server(), 0, {}, {}};
                auto *card = new profiles::ProfileCard(fx->session(), in);
                // QTRY_VERIFY returns without a value when it fails, which a lambda returning a
                // card cannot do, so qWaitFor is used. It waits for the owner's name as well,
                // since that may come after the listing. After a timeout the picture is still
                // taken, with a warning.
                if (!QTest::qWaitFor([card] {
                        return card->botSections()->loaded() &&
                               card->botSections()->mutedLines().contains(QString::fromLatin1(kMade));
                    }))
                    qWarning("the bot's panels did not load for the picture");
                return card;
            },
            QSize(profiles::kProfileCardWidth, 900));
    }
};

VEBRIN_TEST(TestBotCard)
#include "bot_card_test.moc"
