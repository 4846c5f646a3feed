// The staff sheets offscreen over scripted operations: a ban needs a reason, a ban that went
// through reloads the user (the lift and the banned notice with its date follow), a refusal shows
// its key as an error, a user that cannot load leaves only the header and "action_failed", a
// bridge that does not answer keeps its flag; the server sheet takes the new listing state after
// a success; and the pictures.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "core/base/json.h"
#include "features/staff/staff_sheets.h"
#include "screens.h"
#include "test_registry.h"

namespace staff_sheets_test {

// The sheets under test get their operations as callables, so no session or peer is needed. A
// World plays the service: the test and the callables share it, a click on the sheet runs an
// operation that may change it, and the reload reads the changed state back. The answers are
// coroutines that finish without suspending, yet outcomes are mostly awaited with QTRY macros
// because the sheet may take them up later. Results are checked through the notice's key, the
// buttons present and the log of calls.
template <typename T> QCoro::Task<T> ready(T value)
{
    co_return value;
}

// The state behind the scripted user operations. A test may change it while a sheet is open, and
// the next operation sees the change. Loads, bans and listing changes are logged in calls, in the
// order they arrive.
struct World
{
    bool banned = false;
    QString banReason;
    QString bannedAt = QStringLiteral("2026-03-01T12:00:00Z");
    bool loads = true;
    std::optional<bool> blocked = false;
    // What setting the bridge flag answers, kept apart from blocked, which is what reading it
    // gives. An empty value stands for a bridge that does not answer.
    std::optional<bool> blockAnswer = true;
    StaffResult banResult{true, QStringLiteral("account_banned")};
    QStringList calls;

    StaffUser user() const
    {
        // The one owned server is what gives the sheet its "staff_listing_s1" button.
        Json j{{"id", "u2"}, {"username", "bob"}, {"display_name", "Bob B"},
               {"servers", Json::array({Json{{"id", "s1"}, {"name", "Tea"}, {"public_listing_banned", false}}})}};
        // Without a ban both keys are absent, not null or empty.
        if (banned) {
            j["banned_at"] = bannedAt.toStdString();
            j["ban_reason"] = banReason.toStdString();
        }
        return StaffUser::fromJson(j);
    }
};

// Every callable holds the shared_ptr by value, so the World lives at least as long as the sheet's
// operations, even if the test drops its own pointer.
staff::UserSheetOps opsOf(const std::shared_ptr<World> &w)
{
    staff::UserSheetOps ops;
    ops.loadUser = [w](QString) {
        w->calls << QStringLiteral("load");
        // An empty optional is how a failed load is reported to the sheet.
        return ready(w->loads ? std::optional<StaffUser>(w->user()) : std::nullopt);
    };
    ops.setUserBan = [w](QString, bool banned, QString reason) {
        // A bool is written as a number, so banning for spam is logged as "ban:1:spam".
        w->calls << QStringLiteral("ban:%1:%2").arg(banned).arg(reason);
        // Only a success changes the state; after a refusal another load would still show the user
        // as not banned.
        if (w->banResult.ok) {
            w->banned = banned;
            w->banReason = reason;
        }
        return ready(w->banResult);
    };
    ops.resetAvatar = [w](QString) { return ready(StaffResult{true, QStringLiteral("avatar_reset")}); };
    ops.resetDisplayName = [w](QString) { return ready(StaffResult{true, QStringLiteral("display_name_reset")}); };
    ops.setServerListingBan = [w](QString id, bool banned, QString) {
        w->calls << QStringLiteral("listing:%1:%2").arg(id).arg(banned);
        return ready(StaffResult{true, QStringLiteral("listing_banned")});
    };
    ops.bridgeBlocked = [w](QString) { return ready(w->blocked); };
    // Answers with the scripted value whatever flag was asked for.
    ops.setBridgeBlocked = [w](QString, bool, QString) { return ready(w->blockAnswer); };
    return ops;
}

// A hidden notice counts as none, whatever key it last carried. Comparing keys keeps these checks
// independent of the translated text.
QString noticeKey(staff::StaffSheet *sheet)
{
    return sheet->notice()->isVisible() ? sheet->notice()->property("noticeKey").toString() : QString();
}

} // namespace staff_sheets_test

class TestStaffSheets : public QObject
{
    Q_OBJECT

    std::unique_ptr<staff::StaffUserSheet> sheet;

    // Opening again destroys the previous sheet, so a pointer from an earlier call must not be
    // used afterwards.
    staff::StaffUserSheet *open(const std::shared_ptr<staff_sheets_test::World> &w)
    {
        sheet = std::make_unique<staff::StaffUserSheet>(QStringLiteral("u2"), QStringLiteral("Bob"),
                                                        staff_sheets_test::opsOf(w));
        // The unique_ptr owns the sheet. If closing deleted it too, it would be destroyed twice.
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->show();
        return sheet.get();
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void cleanup() { sheet.reset(); }

    void aBanNeedsAReasonThenReloads()
    {
        using namespace staff_sheets_test;
        auto w = std::make_shared<World>();
        staff::StaffUserSheet *s = open(w);
        // The ban button depends on the loaded user, so nothing is clicked before loading has
        // ended.
        QTRY_VERIFY(!s->loading());
        QCOMPARE(s->header()->text(), QStringLiteral("Bob B (@bob)"));
        // Three spaces must count as no reason, so the field's text is not merely tested for being
        // empty.
        QTest::keyClicks(s->reasonField(), "   ");
        QTest::mouseClick(s->button("staff_ban_account"), Qt::LeftButton);
        QCOMPARE(noticeKey(s), QStringLiteral("staff_reason_required"));
        QCOMPARE(s->notice()->property("noticeError").toBool(), true);
        // The refusal comes from the sheet itself: the log shows that no ban operation was called.
        QVERIFY(!w->calls.join(',').contains("ban:"));
        s->reasonField()->setText(QStringLiteral(" spam "));
        QTest::mouseClick(s->button("staff_ban_account"), Qt::LeftButton);
        QTRY_COMPARE(noticeKey(s), QStringLiteral("account_banned"));
        // The reason " spam " reaches the operation trimmed.
        QVERIFY(w->calls.contains("ban:1:spam"));
        // The lift button comes with the reload that follows the ban, so it gets a wait of its own
        // after the notice.
        QTRY_VERIFY(s->button("staff_unban_account"));
        QVERIFY(!s->button("staff_ban_account"));
        QVERIFY(s->bannedNotice());
        // Both parts come from the reloaded user: the date is bannedAt without its time, the
        // reason is the one the ban stored.
        QCOMPARE(s->bannedNotice()->text(), QStringLiteral("Banned on 2026-03-01: spam"));
        QVERIFY(!s->reasonField()->isVisible());
        // The listing of a server they own needs a reason too; the field went with the ban.
        QTest::mouseClick(s->button("staff_listing_s1"), Qt::LeftButton);
        QCOMPARE(noticeKey(s), QStringLiteral("staff_reason_required"));
    }

    void refusalsAndFailures()
    {
        using namespace staff_sheets_test;
        auto w = std::make_shared<World>();
        // With ok false the World stays not banned, and the key given here has to reach the notice
        // unchanged.
        w->banResult = {false, QStringLiteral("staff_cannot_ban_staff")};
        staff::StaffUserSheet *s = open(w);
        QTRY_VERIFY(!s->loading());
        s->reasonField()->setText(QStringLiteral("spam"));
        QTest::mouseClick(s->button("staff_ban_account"), Qt::LeftButton);
        QTRY_COMPARE(noticeKey(s), QStringLiteral("staff_cannot_ban_staff"));
        QVERIFY(s->notice()->property("noticeError").toBool());
        // The ban is still on offer, so the operator can try again.
        QVERIFY(s->button("staff_ban_account"));
        // The bridge answering nothing keeps its flag.
        w->blockAnswer.reset();
        // Read before the click as well, so that the same value afterwards shows the flag was kept
        // and not merely never loaded.
        QCOMPARE(s->bridgeBlocked(), std::optional<bool>(false));
        QTest::mouseClick(s->button("staff_discord_block"), Qt::LeftButton);
        QTRY_COMPARE(noticeKey(s), QStringLiteral("action_failed"));
        QCOMPARE(s->bridgeBlocked(), std::optional<bool>(false));
        // A user that does not load: the header it was opened with and the failure only.
        auto gone = std::make_shared<World>();
        gone->loads = false;
        s = open(gone);
        QTRY_VERIFY(!s->loading());
        // With no user to take "Bob B (@bob)" from, the header stays at the name passed to the
        // constructor.
        QCOMPARE(s->header()->text(), QStringLiteral("Bob"));
        QCOMPARE(noticeKey(s), QStringLiteral("action_failed"));
        QVERIFY(!s->button("staff_ban_account"));
    }

    void datesOfBans()
    {
        QCOMPARE(staff::dateOf(QStringLiteral("2026-03-01T12:00:00Z")), QStringLiteral("2026-03-01"));
        // A text too short to hold a full date gives an empty string, not the part that is there.
        // A missing value gives the same.
        QCOMPARE(staff::dateOf(QStringLiteral("2026-03")), QString());
        QCOMPARE(staff::dateOf(std::nullopt), QString());
    }

    void theServerSheetTakesTheNewState()
    {
        using staff_sheets_test::ready;
        // Captured by reference below. It is declared before the operations and the sheet, so it
        // outlives both.
        QStringList calls;
        staff::ServerSheetOps ops;
        ops.setListingBan = [&calls](QString id, bool banned, QString reason) {
            calls << QStringLiteral("%1:%2:%3").arg(id).arg(banned).arg(reason);
            return ready(StaffResult{true, QStringLiteral("listing_banned")});
        };
        ops.bridgePaused = [](QString) { return ready(std::optional<bool>(true)); };
        ops.setBridgePaused = [](QString, bool on, QString) { return ready(std::optional<bool>(on)); };
        staff::StaffServerSheet s(Server::fromJson(Json{{"id", "s1"}, {"name", "Tea"}}), ops);
        // The sheet lives on the stack, so closing it must not delete it.
        s.setAttribute(Qt::WA_DeleteOnClose, false);
        s.setAttribute(Qt::WA_DontShowOnScreen);
        s.show();
        // The server's JSON says nothing of a listing ban, which is taken as not banned; the sheet
        // therefore opens offering the ban.
        QCOMPARE(s.title()->text(), QStringLiteral("Ban listing"));
        QTRY_COMPARE(s.bridgePaused(), std::optional<bool>(true));
        // The button names the opposite of the current state: a paused bridge can be resumed.
        QCOMPARE(s.button("staff_discord_pause")->text(), QStringLiteral("Resume Discord bridge"));
        QTest::mouseClick(s.button("staff_listing_confirm"), Qt::LeftButton); // no reason needed
        // "1" is the ban being set, and nothing follows the last colon because the reason was left
        // empty.
        QTRY_COMPARE(calls, QStringList{"s1:1:"});
        QCOMPARE(s.notice()->property("noticeKey").toString(), QStringLiteral("listing_banned"));
        // It takes the new state: the way back is offered, and no reason is asked for it.
        QVERIFY(s.listingBanned());
        // The title and the button follow the sheet's own flag, which the success has just turned;
        // no server is loaded again here.
        QCOMPARE(s.title()->text(), QStringLiteral("Restore listing"));
        QCOMPARE(s.button("staff_listing_confirm")->text(), QStringLiteral("Restore listing"));
        QVERIFY(!s.reasonField()->isVisible());
        QTest::mouseClick(s.button("staff_discord_pause"), Qt::LeftButton);
        // The operation echoes the flag it is given. The bridge was paused, so the click asks for
        // false, and the notice has the key for resuming.
        QTRY_COMPARE(s.bridgePaused(), std::optional<bool>(false));
        QCOMPARE(s.notice()->property("noticeKey").toString(), QStringLiteral("staff_discord_resumed"));
    }

    void screens()
    {
        using namespace staff_sheets_test;
        auto w = std::make_shared<World>();
        // Starting out banned puts the banned notice and the lift button into the picture.
        w->banned = true;
        w->banReason = QStringLiteral("spam");
        testsupport::saveScreens(
            "staff-user-sheet",
            [w] {
                auto *s = new staff::StaffUserSheet(QStringLiteral("u2"), QStringLiteral("Bob"), opsOf(w));
                // Keeps a close from deleting the sheet while the code that asked for it still
                // holds the pointer.
                s->setAttribute(Qt::WA_DeleteOnClose, false);
                return s;
            },
            QSize(420, 420));
        testsupport::saveScreens(
            "staff-bot-sheet",
            [] {
                // The bot sheet takes its single operation directly, with no struct of operations
                // around it.
                auto *s = new staff::StaffBotSheet(QStringLiteral("b1"), QStringLiteral("Helper bot"),
                                                   [](QString, bool, QString) {
                                                       return ready(StaffResult{true, QStringLiteral("listing_banned")});
                                                   });
                s->setAttribute(Qt::WA_DeleteOnClose, false);
                return s;
            },
            QSize(420, 300));
    }
};

VEBRIN_TEST(TestStaffSheets)
#include "staff_sheets_test.moc"
