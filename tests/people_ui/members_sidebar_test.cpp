// The member pane offscreen against the scripted peer as the community server: the painted rows
// and their ids, the repaint of only what changed, the menu by the viewer's rights opened with a
// right click, a click that opens the profile card, and a kick that is confirmed, sent and
// followed by a reload.
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/chat_message.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "features/bubbles/bubble_list.h"
#include "features/members/members_sidebar.h"
#include "features/profiles/profile_card.h"
#include "features/profiles/profile_parts.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "people_ui/people_fixture.h"
#include "screens.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::isoAt;
using testsupport::kBaseMs;

namespace {

// Builds a listed member by way of Member::fromJson, the same parsing that server data would take.
// seenAgoS counts seconds back from kBaseMs, so 3600 gives a last_seen one hour before the test
// clock's base.
Member member(const char *id, const char *status, qint64 seenAgoS, Json extra = Json::object())
{
    // The display name is the id in capitals, so a test can tell it from the id: "low" shows as
    // "LOW", which the profile card test checks.
    Json profile{{"id", id},
                 {"username", id},
                 {"display_name", QString::fromLatin1(id).toUpper().toStdString()},
                 {"status", status},
                 {"last_seen", isoAt(kBaseMs - seenAgoS * 1000).toStdString()}};
    Json m{{"user_id", id}, {"profiles", profile}};
    // Keys of extra are set at the top level and replace what is there. An extra "profiles" object
    // therefore replaces the whole profile built above and has to bring its own name, status and
    // last_seen.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m[it.key()] = it.value();
    return Member::fromJson(m);
}

// The id doubles as the role's name, so a chip or label for this role is expected to read "helper"
// or "mod". The position sets the rank that the menu cases compare.
Json role(const char *id, int position, const char *color = "")
{
    return Json{{"id", id}, {"name", id}, {"position", position}, {"color", color}};
}

} // namespace

// QtTest runs init() and cleanup() around each test and again for each data row, so the cases
// share no session, routes or widgets.
class TestMembersSidebar : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;
    // Counts calls of the pane's onChanged. open() sets it back to zero, so it speaks for the
    // latest pane.
    int reloads = 0;

    // The ranks carry the menu cases: "me" and "peer" both stand at position 5, "low" at 2, and
    // "own" is the owner. The bot has status offline but bot_online true, and is listed under its
    // own heading. Keep the order, since onlyChangedRowsRepaint replaces entries by index: 1 is
    // own, 2 is peer, 3 is low.
    QList<Member> server() const
    {
        return {member("me", "online", 5, Json{{"roles", Json::array({role("mod", 5, "#E74C3C")})}}),
                member("own", "online", 5, Json{{"role", "owner"}}),
                member("peer", "online", 5, Json{{"roles", Json::array({role("mod", 5, "#E74C3C")})}}),
                member("low", "busy", 5, Json{{"roles", Json::array({role("helper", 2, "#3498DB")})}}),
                member("gone", "offline", 3600),
                member("bot", "offline", 5, Json{{"is_bot", true}, {"bot_online", true}})};
    }
    // Makes a new root with one pane in it and fills the pane directly, without a members request.
    // The root owns the pane, so the returned pointer is good until the root is reset or open() is
    // called again. bits are the viewer's permissions.
    members::MembersSidebar *open(qint64 bits)
    {
        root = std::make_unique<QWidget>();
        // The kick test needs its question to appear as a child of this root and not as a separate
        // window, so the root is marked as an overlay host.
        root->setProperty(overlay::kHostProperty, true);
        // With this attribute Qt treats the widget as shown, so layout, isVisible() and grabs work
        // while nothing appears on a screen.
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(1280, 800);
        reloads = 0;
        members::MembersPaneInputs in;
        in.target = CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1"));
        in.permissions = bits;
        // Captures the test object and not the pane, so the counter can still be raised after the
        // pane was deleted, as one kick case requires.
        in.onChanged = [this] { ++reloads; };
        auto *pane = new members::MembersSidebar(fx->session(), in, root.get());
        pane->setGeometry(0, 0, members::MembersSidebar::kWidth, 800);
        root->show();
        pane->setMembers(server());
        return pane;
    }
    // Gives the point in viewport coordinates. A user without a row yields (-1, -1), which lies
    // outside the viewport. A null point would not do, because QTest takes that as the widget's
    // centre and would click some other row.
    QPoint centreOf(members::MembersSidebar *pane, const QString &userId) const
    {
        const std::optional<QRect> box = pane->view()->boxOf(QStringLiteral("member-row-") + userId);
        return box ? box->center() : QPoint(-1, -1);
    }
    // Sends the context menu event itself, because a right click simulated on a widget by QTest
    // does not produce one. sendEvent returns after the handler ran, so a caller can look at the
    // result straight away.
    void rightClick(members::MembersSidebar *pane, const QString &userId)
    {
        const QPoint at = centreOf(pane, userId);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane->view()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(pane->view()->viewport(), &event);
    }

private Q_SLOTS:
    // Runs once ahead of the first test, unlike init().
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startSignedIn());
        peopletest::friendsEmpty(*peer);
    }
    // The root goes first because its pane was built on the session that stopSignedIn() ends.
    // Queued events are delivered in between, while the session is still there. QtTest calls this
    // after a failed test as well.
    void cleanup()
    {
        root.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    void rowsAndIds()
    {
        // No permission bits are needed for the list itself. The view has nine rows, three
        // headings and six members, and the title counts the members alone.
        members::MembersSidebar *pane = open(0);
        QCOMPARE(pane->view()->accessibleIds(),
                 (QStringList{"member-heading-hdr_online", "member-row-me", "member-row-own", "member-row-peer",
                              "member-row-low", "member-heading-hdr_offline", "member-row-gone",
                              "member-heading-hdr_bots", "member-row-bot"}));
        QCOMPARE(pane->title()->text(), QStringLiteral("MEMBERS \u00b7 6"));
        // The filter admits two of the six, so the title drops to 2. The Offline and bots headings
        // disappear too, since a group with nobody left in it gets no heading.
        pane->setMembers(server(), member_rows::ViewerFilter::only({"me", "low"}));
        QCOMPARE(pane->title()->text(), QStringLiteral("MEMBERS \u00b7 2"));
        QCOMPARE(pane->view()->accessibleIds(),
                 (QStringList{"member-heading-hdr_online", "member-row-me", "member-row-low"}));
    }

    // A member's supporter level arrives after the list: that row alone re-signs, and its chip
    // shows the level's look from the default ladder.
    void levelChipRepaintsItsRow()
    {
        // Routed before open(), because the pane asks for the levels by itself. The level "x" for
        // "low" is not a number, and that row is expected to stay at 0 without spoiling the entry
        // for "peer".
        peer->route("GET", "/billing/sparks/servers/s1/member-levels",
                    Reply::json(200, R"({"members":[{"user_id":"peer","level":3},{"user_id":"low","level":"x"}]})"));
        members::MembersSidebar *pane = open(0);
        QTRY_COMPARE(fx->session().supporterLevels().levelOf(QStringLiteral("s1"), QStringLiteral("peer")),
                     std::optional(3));
        // One row out of nine: the level for "peer" touches neither the headings nor the other
        // members.
        QCOMPARE(pane->lastRepainted(), 1);
        // The loop covers the headings as well; they too must hold level 0.
        for (const member_rows::Row &r : pane->rows().rows)
            QCOMPARE(r.supporterLevel, r.userId == u"peer" ? 3 : 0);
        const std::optional<SparksLevel> look = pane->levelLook(3);
        QVERIFY(look);
        QVERIFY(!glyphs::levelIcon(look->icon).isNull());
        QCOMPARE(peer->count("GET", "/billing/sparks/servers/s1/member-levels"), 1);

        // A give to the shown server makes its levels stale: the pane reads them again at once
        // and the giver's chip follows; another server's staleness costs no request.
        peer->route("GET", "/billing/sparks/servers/s1/member-levels",
                    Reply::json(200, R"({"members":[{"user_id":"peer","level":3},{"user_id":"me","level":1}]})"));
        // The other server is forgotten first. By the time the second request for s1 has been
        // seen, a wrongly sent request for s2 would have had its chance to show up in the last
        // check.
        fx->session().supporterLevels().forget(QStringLiteral("s2"));
        fx->session().supporterLevels().forget(QStringLiteral("s1"));
        QTRY_COMPARE(peer->count("GET", "/billing/sparks/servers/s1/member-levels"), 2);
        // The rows are looked up afresh on each try, as the chip follows some time after the
        // request is counted. A missing row gives false and the wait goes on.
        QTRY_VERIFY([&] {
            for (const member_rows::Row &r : pane->rows().rows)
                if (r.kind == member_rows::Row::Kind::member && r.userId == u"me")
                    return r.supporterLevel == 1;
            return false;
        }());
        QCOMPARE(peer->count("GET", "/billing/sparks/servers/s2/member-levels"), 0);
    }

    // lastRepainted() tells how the latest setMembers() was applied: the number of rows drawn
    // anew, 0 for an equal list, or -1 when the model was reset as a whole.
    void onlyChangedRowsRepaint()
    {
        members::MembersSidebar *pane = open(0);
        QList<Member> next = server();
        pane->setMembers(next);
        QCOMPARE(pane->lastRepainted(), 0);
        // A new colour for one member: one row.
        next[3] = member("low", "busy", 5, Json{{"roles", Json::array({role("helper", 2, "#2ECC71")})}});
        pane->setMembers(next);
        QCOMPARE(pane->lastRepainted(), 1);
        // Someone going offline moves: their row leaves the online group and comes in under
        // Offline, both headings count again, and nothing else is reset.
        QSignalSpy resets(pane->view()->model(), &QAbstractItemModel::modelReset);
        // The spies are attached after the first updates, so their counts start with the move
        // below. They add up from there: the reset count has to stay 0 through all the in-place
        // steps until the list is replaced.
        QSignalSpy removals(pane->view()->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy insertions(pane->view()->model(), &QAbstractItemModel::rowsInserted);
        next[2] = member("peer", "offline", 600, Json{{"roles", Json::array({role("mod", 5, "#E74C3C")})}});
        pane->setMembers(next);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removals.count(), 1);
        QCOMPARE(insertions.count(), 1);
        // Three rows: the one for "peer", the online heading going from 4 to 3, and the offline
        // heading going from 1 to 2.
        QCOMPARE(pane->lastRepainted(), 3);
        QCOMPARE(pane->view()->accessibleIds(),
                 (QStringList{"member-heading-hdr_online", "member-row-me", "member-row-own", "member-row-low",
                              "member-heading-hdr_offline", "member-row-peer", "member-row-gone",
                              "member-heading-hdr_bots", "member-row-bot"}));
        // Row 4 is the offline heading now: the online heading is row 0, followed by me, own and
        // low. Its 2 stands for peer and gone; the bot is not counted there.
        QCOMPARE(pane->view()->model()->data(pane->view()->model()->index(4, 0)).toString(),
                 QStringLiteral("OFFLINE \u00b7 2"));
        // Back online: in place again, in the input order.
        next[2] = member("peer", "online", 5, Json{{"roles", Json::array({role("mod", 5, "#E74C3C")})}});
        pane->setMembers(next);
        QCOMPARE(resets.count(), 0);
        // Index 3 follows the online heading, me and own, which is the place "peer" has in the
        // input.
        QCOMPARE(pane->rows().rows.at(3).userId, QStringLiteral("peer"));
        // A status line and a chip under a name make that row taller in place, and the rows
        // under it move down.
        const int below = pane->view()->boxOf(QStringLiteral("member-row-low"))->top();
        // Both measures are taken before the update, since they are the base for the comparison
        // after it.
        const int tall = pane->view()->boxOf(QStringLiteral("member-row-own"))->height();
        // Passed as an extra, this object replaces the profile that member() makes, so it repeats
        // the name, status and last_seen. The status line is then the one difference in the
        // profile.
        Json profile{{"id", "own"},
                     {"username", "own"},
                     {"display_name", "OWN"},
                     {"status", "online"},
                     {"last_seen", isoAt(kBaseMs - 5000).toStdString()},
                     {"status_message", "Back at six"}};
        next[1] = member("own", "online", 5,
                         Json{{"role", "owner"}, {"profiles", profile}, {"roles", Json::array({role("crew", 1)})}});
        pane->setMembers(next);
        QCOMPARE(resets.count(), 0);
        // Rows that merely move down do not count as repainted.
        QCOMPARE(pane->lastRepainted(), 1);
        QTRY_VERIFY(pane->view()->boxOf(QStringLiteral("member-row-own"))->height() > tall);
        // The row for "low" must move by exactly what "own" gained: if "own" grows by 20 pixels,
        // "low" starts 20 lower. This also shows that "peer", between them, kept its height.
        QCOMPARE(pane->view()->boxOf(QStringLiteral("member-row-low"))->top(),
                 below + pane->view()->boxOf(QStringLiteral("member-row-own"))->height() - tall);
        // A list that mostly changed is taken whole.
        pane->setMembers({member("new1", "online", 5), member("new2", "online", 5)});
        // Neither new member was in the old list, so nothing is worth moving: one reset, and -1 in
        // place of a row count.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(pane->lastRepainted(), -1);
        QCOMPARE(pane->view()->accessibleIds(),
                 (QStringList{"member-heading-hdr_online", "member-row-new1", "member-row-new2"}));
    }

    // A role chip shows its whole name while the row has room for it; only a name wider than the
    // row is cut short.
    void roleChipsUseTheirRoom_data()
    {
        // whole tells whether the chip is expected to show the full name or a cut one.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("whole");
        QTest::newRow("short") << "mod" << true;
        QTest::newRow("a word") << "helper" << true;
        QTest::newRow("with an emoji") << QStringLiteral("Helpers \U0001F6E0") << true;
        QTest::newRow("wider than the row") << QString(60, QLatin1Char('W')) << false;
    }
    void roleChipsUseTheirRoom()
    {
        QFETCH(QString, name);
        QFETCH(bool, whole);
        members::MembersSidebar *pane = open(0);
        // Built by hand and not with role(), so that the id stays "r1" while the name varies with
        // the data row.
        const Json chip{{"id", "r1"}, {"name", name.toStdString()}, {"position", 2}, {"color", "#3498DB"}};
        pane->setMembers({member("me", "online", 5), member("low", "online", 5, Json{{"roles", Json::array({chip})}})});
        const QStringList shown = pane->chipTexts(QStringLiteral("low"));
        QCOMPARE(shown.size(), 1);
        // A cut name must end in the ellipsis character and be shorter than the original: for
        // sixty letters W that means at most 59 characters, the ellipsis included.
        if (whole)
            QCOMPARE(shown.first(), name);
        else
            QVERIFY2(shown.first().endsWith(QChar(0x2026)) && shown.first().size() < name.size(),
                     qPrintable(shown.first()));
        // The emoji lies outside the basic plane, so QString stores it as a surrogate pair.
        // Looking for its first half picks out that one data row, and the picture is saved once.
        if (name.contains(QChar(QChar::highSurrogate(0x1F6E0))))
            testsupport::saveLive(QStringLiteral("members-role-chips"), pane);
    }

    void menusByRights_data()
    {
        // bits are the viewer's rights and target is the user id of the clicked row. entries is
        // compared in order, so moving a menu entry fails the test.
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("entries");
        const qint64 admin = permissions::kAdministrator;
        QTest::newRow("a lower member, admin")
            << admin << "low" << QStringList{"profile", "nickname", "roles", "timeout", "kick", "ban"};
        // Roles go by the bit alone; moderation also by rank.
        QTest::newRow("an equal rank") << admin << "peer" << QStringList{"profile", "roles"};
        // Even an administrator gets no menu on the owner, not even the profile entry.
        QTest::newRow("the owner") << admin << "own" << QStringList{};
        // On their own row administrators may change roles, but timeout, kick and ban are absent,
        // as they are for an equal rank.
        QTest::newRow("oneself") << admin << "me" << QStringList{"profile", "roles"};
        QTest::newRow("manage roles only") << permissions::kManageRoles << "low" << QStringList{"profile", "roles"};
        // The profile entry does not stand alone: without a right that applies to the target the
        // list is empty and no menu opens.
        QTest::newRow("no rights") << qint64(0) << "low" << QStringList{};
        QTest::newRow("timeout only") << permissions::kTimeoutMembers << "low" << QStringList{"profile", "timeout"};
        // A bot gets its own removal entry, and none of the moderation entries for people.
        QTest::newRow("a bot, manage server")
            << permissions::kManageServer << "bot" << QStringList{"profile", "remove_bot"};
    }
    void menusByRights()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, target);
        QFETCH(QStringList, entries);
        members::MembersSidebar *pane = open(bits);
        // First the computed list, then the real menu: both have to agree with the same expected
        // entries.
        QCOMPARE(pane->menuEntries(target), entries);
        rightClick(pane, target);
        if (entries.isEmpty()) {
            QVERIFY(!pane->openMenu());
            return;
        }
        QTRY_VERIFY(pane->openMenu() && pane->openMenu()->isVisible());
        QStringList shown;
        // Separators are among the menu's actions but are not entries, so they are skipped. The
        // entry key is read from the action's data, which does not depend on the shown language.
        for (QAction *a : pane->openMenu()->actions())
            if (!a->isSeparator())
                shown << a->data().toString();
        QCOMPARE(shown, entries);
        pane->openMenu()->close();
    }

    void clickOpensTheProfile()
    {
        // The profile request fails on purpose. The card still has to name the member, so "LOW"
        // shows that it uses what the list already knew.
        peer->route("GET", "/profiles/low", Reply::json(404, R"({"error":"not_found"})"));
        members::MembersSidebar *pane = open(0);
        QTest::mouseClick(pane->view()->viewport(), Qt::LeftButton, {}, centreOf(pane, "low"));
        profiles::ProfileCard *card = nullptr;
        // The card may sit inside the root or in a top-level window of its own, so both are
        // searched on each try.
        QTRY_VERIFY((card = root->findChild<profiles::ProfileCard *>()) || (card = [] {
                        for (QWidget *w : QApplication::topLevelWidgets())
                            if (auto *c = w->findChild<profiles::ProfileCard *>())
                                return c;
                        // The cast gives both returns of the lambda the same type; a bare nullptr
                        // would not compile here.
                        return static_cast<profiles::ProfileCard *>(nullptr);
                    }()));
        QCOMPARE(card->userId(), QStringLiteral("low"));
        QCOMPARE(card->nameLabel()->text(), QStringLiteral("LOW"));
    }

    // A moderator opens a lower member's card from their row and from one of their messages: the
    // same steps on both, each with its label in words, no two drawn alike, red only where the
    // step takes something away, and the member's roles under the name.
    void theCardIsTheSameFromARowAndAMessage_data()
    {
        // steps lists the expected actions in order, and red is the part of them drawn in the
        // danger colour.
        QTest::addColumn<bool>("friends");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("red");
        QTest::newRow("a stranger") << false
                                    << QStringList{"add_friend", "block_user", "report_user", "kick", "ban_from_server"}
                                    << QStringList{"report_user", "kick", "ban_from_server"};
        // For a friend the first step becomes remove_friend, which is red, while add_friend for a
        // stranger is not. Blocking is not red in either case.
        QTest::newRow("a friend") << true
                                  << QStringList{"remove_friend", "block_user", "report_user", "kick",
                                                 "ban_from_server"}
                                  << QStringList{"remove_friend", "report_user", "kick", "ban_from_server"};
    }
    void theCardIsTheSameFromARowAndAMessage()
    {
        QFETCH(bool, friends);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, red);
        // An accepted link between "me" and "low" makes them friends. It is routed before the pane
        // and its card exist, so no earlier answer can be in use.
        if (friends) {
            const Json link{{"id", "f1"},
                            {"user_id", "me"},
                            {"friend_id", "low"},
                            {"status", "accepted"},
                            {"created_at", isoAt(kBaseMs).toStdString()}};
            peer->route("GET", "/friends", Reply::json(200, json::dump(Json{{"friends", Json::array({link})}})));
        }
        peer->route("GET", "/profiles/low", Reply::json(404, R"({"error":"not_found"})"));
        Json listed = Json::array();
        for (const Member &m : server())
            listed.push_back(m.toJson());
        // Serves the same six members that open() hands to the pane. The message used further down
        // carries a profile but no roles, so the "helper" expected on its card has to come from
        // other data than the message.
        peer->route("GET", "/members", Reply::json(200, json::dump(Json{{"members", listed}})));
        members::MembersSidebar *pane = open(permissions::kAdministrator);
        // Hidden cards are passed over, because a closed card may remain a child of the root until
        // it is deleted.
        const auto shownCard = [this]() -> profiles::ProfileCard * {
            for (auto *card : root->findChildren<profiles::ProfileCard *>())
                if (card->isVisible())
                    return card;
            return nullptr;
        };
        // Used for both cards, so they are held to the same expectations. The lambda returns
        // nothing, as the QtTest macros leave it with a plain return on failure; from names the
        // card in the failure text.
        const auto check = [&](profiles::ProfileCard *card, const QString &from) {
            QTRY_COMPARE(card->actionKeys(), steps);
            QTRY_COMPARE(card->rolesLabel()->text(), QStringLiteral("helper"));
            QVERIFY2(card->rolesLabel()->isVisible(), qPrintable(from));
            // Collects the glyph codes. A set drops duplicates, so five steps sharing one glyph
            // between two of them would give 4 and fail.
            QSet<uint> drawn;
            for (const QString &key : steps) {
                auto *step = qobject_cast<profiles::ProfileAction *>(card->action(key));
                QVERIFY2(step, qPrintable(from + QStringLiteral(": ") + key));
                // The action key is also the translation key, and label and tooltip carry the same
                // words.
                QCOMPARE(step->text(), i18n::tr(key));
                QCOMPARE(step->toolTip(), i18n::tr(key));
                drawn.insert(step->glyph().code);
                // Works both ways: a step in red must have the danger colour, and a step missing
                // from it must not.
                QCOMPARE(step->foreground() == AppColors::danger(), red.contains(key));
            }
            QCOMPARE(drawn.size(), steps.size());
            QVERIFY(card->cornerClose() && !card->cornerClose()->toolTip().isEmpty());
        };
        QTest::mouseClick(pane->view()->viewport(), Qt::LeftButton, {}, centreOf(pane, "low"));
        profiles::ProfileCard *fromRow = nullptr;
        QTRY_VERIFY((fromRow = shownCard()));
        check(fromRow, QStringLiteral("row"));
        testsupport::saveLive(QStringLiteral("profile-card-from-a-row-") + (friends ? "friend" : "stranger"),
                              root.get());
        // The card may be deleted or merely hidden on closing. The guarded pointer turns null in
        // the first case, so the wait can test both without touching freed memory.
        QPointer<profiles::ProfileCard> first(fromRow);
        testsupport::click(fromRow->cornerClose());
        QTRY_VERIFY(first.isNull() || !first->isVisible());
        const ChatMessage said =
            ChatMessage::fromJson(Json{{"id", "p1"},
                                       {"channel_id", "c1"},
                                       {"author_id", "low"},
                                       {"content", "hello"},
                                       {"created_at", isoAt(kBaseMs)},
                                       {"profiles", member("low", "busy", 5).profile()->toJson()}});
        // Opens the card directly, as no bubble list is on show here. The community, the user and
        // the rights match those of the pane, so any difference between the two cards would come
        // from the way they were opened.
        bubbles::BubbleList::showAuthorCard(fx->session(), *pane,
                                            CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")), said,
                                            QStringLiteral("low"), permissions::kAdministrator);
        profiles::ProfileCard *fromMessage = nullptr;
        QTRY_VERIFY((fromMessage = shownCard()));
        check(fromMessage, QStringLiteral("message"));
    }

    void kickIsConfirmedSentAndReloads_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("paneGoes"); // a new list replaced the pane while the question was open
        QTest::newRow("confirmed") << true << 200 << false;
        // A refusal by the server counts as a change too: the list is reloaded whether the kick
        // succeeded or not.
        QTest::newRow("confirmed, refused: still reloads") << true << 403 << false;
        QTest::newRow("cancelled") << false << 200 << false;
        QTest::newRow("confirmed after the pane went") << true << 200 << true;
    }
    void kickIsConfirmedSentAndReloads()
    {
        QFETCH(bool, confirm);
        QFETCH(int, status);
        QFETCH(bool, paneGoes);
        peer->route("DELETE", "/members/low", Reply::json(status, "{}"));
        members::MembersSidebar *pane = open(permissions::kAdministrator);
        rightClick(pane, "low");
        QTRY_VERIFY(pane->openMenu() && pane->openMenu()->isVisible());
        QAction *kick = pane->openMenu()->findChild<QAction *>(QStringLiteral("member-menu-kick"));
        QVERIFY(kick);
        kick->trigger();
        QDialog *ask = nullptr;
        // Searching from the root finds the question by its object name, whichever widget below
        // the root is its parent.
        QTRY_VERIFY((ask = root->findChild<QDialog *>(QStringLiteral("danger_confirm"))) && ask->isVisible());
        QVERIFY(!ask->isWindow()); // inside the window it was asked from
        QCOMPARE(ask->window(), root.get());
        if (confirm && status == 200 && !paneGoes)
            testsupport::saveLive(QStringLiteral("members-kick-question-in-window"), root.get());
        QCOMPARE(peer->count("DELETE", "/members/low"), 0); // nothing before the answer
        if (paneGoes) {
            // Deleting a child widget takes it off its parent, so the root will not delete it
            // again. The pane pointer must not be used from here on; the question stays open
            // because it does not belong to the pane.
            delete pane;
            QVERIFY(ask->isVisible());
        }
        QTest::mouseClick(ask->findChild<QPushButton *>(confirm ? "danger_confirm_ok" : "danger_confirm_cancel"),
                          Qt::LeftButton);
        // Queued events are delivered before the counts are read, so a request or reload waiting
        // in the queue would be noticed.
        if (!confirm) {
            testsupport::deliverQueued();
            QCOMPARE(peer->count("DELETE", "/members/low"), 0);
            QCOMPARE(reloads, 0);
            return;
        }
        QTRY_COMPARE(peer->count("DELETE", "/members/low"), 1);
        // Expected for the deleted pane as well: the answer to the question still sends the kick
        // and calls onChanged once.
        QTRY_COMPARE(reloads, 1);
    }

    // A member's worn banner lies behind their row once the banner notice fires; taking it off
    // gives the plain row back.
    void bannersBehindRows()
    {
        members::MembersSidebar *pane = open(0);
        QWidget *viewport = pane->view()->viewport();
        const QRect row = *pane->view()->boxOf(QStringLiteral("member-row-peer"));
        // Grabbing paints the row, so the plain picture is taken before the counter is read. In
        // the other order the grab itself could raise the count and pass for the repaint that the
        // notice should cause.
        const QImage plain = viewport->grab(row).toImage();
        const int painted = pane->paintedRows();
        fx->session().cosmetics().applyBannersChanged(Json{{"banners", {{"peer", "royal"}}}});
        QTRY_VERIFY(pane->paintedRows() > painted); // the notice repaints the list
        QVERIFY(viewport->grab(row).toImage() != plain);
        // A null banner in the notice means that the member took theirs off.
        fx->session().cosmetics().applyBannersChanged(Json{{"banners", {{"peer", nullptr}}}});
        // The row is grabbed anew on each try until it equals the first picture exactly, pixel for
        // pixel.
        QTRY_COMPARE(viewport->grab(row).toImage(), plain);
    }

    void screens()
    {
        members::MembersSidebar *pane = open(permissions::kAdministrator);
        Q_UNUSED(pane);
        // saveScreens() is given a function that makes a pane, not the pane opened above. Each
        // call builds a new one without a parent and hands it over.
        testsupport::saveScreens(
            QStringLiteral("members-sidebar"),
            [this] {
                members::MembersPaneInputs in;
                in.target = CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1"));
                auto *p = new members::MembersSidebar(fx->session(), in);
                QList<Member> list = server();
                // This member's profile replaces the default one in order to add an activity,
                // updated one minute before the clock's base, so the picture includes a row with
                // an activity.
                list << member("player", "online", 5,
                               Json{{"profiles", Json{{"id", "player"},
                                                      {"display_name", "Player"},
                                                      {"status", "online"},
                                                      {"last_seen", isoAt(kBaseMs).toStdString()},
                                                      {"activity_name", "Chess"},
                                                      {"activity_updated_at", isoAt(kBaseMs - 60000).toStdString()}}}});
                p->setMembers(list);
                return p;
            },
            QSize(members::MembersSidebar::kWidth, 480));
        WornCosmetics &worn = fx->session().cosmetics();
        // The banners are put into the session after the first pictures and before the second, so
        // the first set shows plain rows and the second shows three rows with banners.
        worn.rememberBanner(QStringLiteral("own"), Json("storm"));
        worn.rememberBanner(QStringLiteral("peer"), Json("white"));
        worn.rememberBanner(QStringLiteral("low"), Json("vice"));
        testsupport::saveScreens(
            QStringLiteral("members-sidebar-banners"),
            [this] {
                members::MembersPaneInputs in;
                in.target = CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1"));
                auto *p = new members::MembersSidebar(fx->session(), in);
                p->setMembers(server());
                return p;
            },
            QSize(members::MembersSidebar::kWidth, 400));
    }
};

// The moc include has to follow the class, because a class with Q_OBJECT declared in a .cpp file
// needs its generated code compiled into that same file.
VEBRIN_TEST(TestMembersSidebar)
#include "members_sidebar_test.moc"
