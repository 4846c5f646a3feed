// What the invites tab shows of each invite and who may act on it: links, uses, expiry, the
// create request and the delete rights.
#include <QtTest>

#include "core/base/json.h"
#include "core/server_settings/invite_rows.h"
#include "core/utils/links/share_links.h"
#include "core/utils/permissions/permissions.h"
#include "test_registry.h"

using namespace server_settings;

namespace {
// Runs the invite functions over table rows, with a fixed noon UTC clock passed in so that expiry
// results do not depend on when the tests run. Invites are built from JSON text, so a row can
// leave a key out and show what a missing value falls back to. A slot whose name ends in _data
// fills the columns, and Qt Test then calls the slot of the same name once per row, reading the
// values back by column name. Rights are checked twice over, through the rule functions and
// through the finished row, so that the two cannot drift apart.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

// Text that does not parse gives a default Invite and no failure here, so a typo in a row's JSON
// shows up as wrong values in the comparisons.
Invite invite(const QString &jsonText)
{
    const std::optional<Json> doc = json::parse(jsonText.toUtf8());
    return doc ? Invite::fromJson(*doc) : Invite();
}
} // namespace

class TestInviteRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowTexts_data()
    {
        QTest::addColumn<QString>("invite");
        QTest::addColumn<QString>("uses");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QString>("created");
        // A full timestamp is cut to its date, while the bare "2026" of the next row is shorter
        // than a date and comes through as it is.
        QTest::newRow("unlimited, never expires")
            << R"({"code":"a","uses":3,"created_at":"2026-02-27T10:00:00Z"})" << "3 / ∞" << "Never" << "2026-02-27";
        QTest::newRow("limited") << R"({"code":"a","uses":1,"max_uses":5,"created_at":"2026"})" << "1 / 5" << "Never"
                                 << "2026";
        // A limit of 0 counts as no limit, the same as a missing max_uses. The missing uses reads
        // as 0 and the missing creation time as empty text.
        QTest::newRow("zero limit is none") << R"({"code":"a","max_uses":0})" << "0 / ∞" << "Never" << "";
        // Less than a minute rounds up, so an invite that still works does not show 0m. Hours
        // round down: 3 h 10 min in the next row gives 3h.
        QTest::newRow("30 s left shows a minute")
            << R"({"code":"a","expires_at":"2026-03-01T12:00:30.000Z"})" << "0 / ∞" << "1m" << "";
        QTest::newRow("hours left") << R"({"code":"a","expires_at":"2026-03-01T15:10:00Z"})" << "0 / ∞" << "3h" << "";
        // 13:30 at +02:00 is 11:30 UTC, half an hour before kNow. Comparing the clock digits
        // without the offset would leave 1.5 hours.
        QTest::newRow("in another zone")
            << R"({"code":"a","expires_at":"2026-03-01T13:30:00+02:00"})" << "0 / ∞" << "Expired" << "";
        QTest::newRow("past") << R"({"code":"a","expires_at":"2026-03-01T11:59:59Z"})" << "0 / ∞" << "Expired" << "";
        QTest::newRow("unreadable expiry") << R"({"code":"a","expires_at":"soon"})" << "0 / ∞" << "Never" << "";
    }
    void rowTexts()
    {
        QFETCH(QString, invite);
        QFETCH(QString, uses);
        QFETCH(QString, expiry);
        QFETCH(QString, created);
        // The fetched string named invite hides the helper function, hence the leading colons. The
        // rights arguments are 0 and empty because no text column depends on them.
        const InviteRow row = inviteRow(::invite(invite), {}, kNow, 0, {});
        QCOMPARE(row.uses, uses);
        QCOMPARE(row.expiry, expiry);
        QCOMPARE(row.created, created);
    }

    void linkForms_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("link");
        // Taken from the links code, so the expected link follows the base address in use there.
        const QString app = links::appBaseUrl();
        QTest::newRow("slug") << false << "" << "tea-house" << "k1" << app + "/j/tea-house?code=k1";
        QTest::newRow("no slug: bare code") << false << "" << "" << "k1" << "k1";
        QTest::newRow("empty code") << false << "" << "" << "" << "?";
        // A self-hosted link puts the code straight after the host and leaves the slug out. The
        // trailing slash of the base goes, the port stays, and https is dropped while http is kept
        // in the next row.
        QTest::newRow("self-hosted over https") << true << "https://chat.home.lan:8443/" << "tea" << "k1"
                                                << "chat.home.lan:8443/k1";
        QTest::newRow("self-hosted over http") << true << "http://10.0.0.2:8080" << "" << "k1"
                                               << "http://10.0.0.2:8080/k1";
    }
    void linkForms()
    {
        QFETCH(bool, offgrid);
        QFETCH(QString, baseUrl);
        QFETCH(QString, slug);
        QFETCH(QString, code);
        QFETCH(QString, link);
        QCOMPARE(inviteLink({offgrid, baseUrl, slug}, code), link);
    }

    void rights_data()
    {
        // Qt Test wants a row value of exactly the column's type, so plain zeros are written as
        // 0LL.
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("creator");
        QTest::addColumn<bool>("list");
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("deleteIt");
        using namespace permissions;
        QTest::newRow("no bits, another's") << 0LL << "u2" << false << false << false;
        // Creators may delete their own invite without a single bit, even though they may not list
        // invites.
        QTest::newRow("no bits, own") << 0LL << "me" << false << false << true;
        QTest::newRow("create invites, another's") << kCreateInvite << "u2" << true << true << false;
        QTest::newRow("create invites, own") << kCreateInvite << "me" << true << true << true;
        // Listing, creating and deleting are separate rights: this bit lists and deletes another's
        // invite but does not create, and manage server just lists.
        QTest::newRow("manage members") << kManageMembers << "u2" << true << false << true;
        QTest::newRow("manage server") << kManageServer << "u2" << true << false << false;
        QTest::newRow("administrator") << kAdministrator << "u2" << true << true << true;
        QTest::newRow("other bits") << (kSendMessages | kManageRoles) << "u2" << false << false << false;
    }
    void rights()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, creator);
        QFETCH(bool, list);
        QFETCH(bool, create);
        QFETCH(bool, deleteIt);
        const Invite inv = invite(QStringLiteral(R"({"id":"i1","code":"a","created_by":"%1"})").arg(creator));
        QCOMPARE(mayListInvites(bits), list);
        QCOMPARE(mayCreateInvite(bits), create);
        QCOMPARE(mayDeleteInvite(bits, inv, QStringLiteral("me")), deleteIt);
        QCOMPARE(inviteRow(inv, {}, kNow, bits, QStringLiteral("me")).canDelete, deleteIt);
    }

    void signedOutOwnsNothing()
    {
        // An empty creator equals an empty user id, so a bare comparison of the two would make a
        // signed-out user the owner.
        const Invite inv = invite(QStringLiteral(R"({"id":"i1","code":"a","created_by":""})"));
        QVERIFY(!mayDeleteInvite(0, inv, QString()));
    }

    void createRequest_data()
    {
        QTest::addColumn<qint64>("maxUses");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expiresAt"); // empty: not sent
        QTest::addColumn<qint64>("sentUses");   // 0: not sent
        QTest::newRow("no limit, never") << 0LL << 0LL << "" << 0LL;
        // 604800 s is 7 x 86400, so noon on 1 March becomes noon on 8 March in UTC, although the
        // Berlin clock passed in reads 13:00.
        QTest::newRow("one use, 7 days") << 1LL << 604800LL << "2026-03-08T12:00:00.000Z" << 1LL;
        QTest::newRow("30 minutes") << 0LL << 1800LL << "2026-03-01T12:30:00.000Z" << 0LL;
    }
    void createRequest()
    {
        QFETCH(qint64, maxUses);
        QFETCH(qint64, seconds);
        QFETCH(QString, expiresAt);
        QFETCH(qint64, sentUses);
        // The caller's clock in another zone still gives a UTC time.
        const InviteCreate c = inviteCreate(maxUses, seconds, kNow.toTimeZone(QTimeZone("Europe/Berlin")));
        // A field that is not sent reads as empty text or 0 here, which matches the marks in the
        // columns.
        QCOMPARE(c.expiresAt.value_or(QString()), expiresAt);
        QCOMPARE(c.maxUses.value_or(0), sentUses);
    }

    void createChoices()
    {
        const QList<ExpiryChoice> expiries = inviteExpiryChoices();
        // The default is an index into the list, so a choice inserted before it would change what
        // is preselected. It has to land on 86400 s, one day.
        QCOMPARE(expiries.at(kDefaultExpiryChoice).seconds, 86400);
        QCOMPARE(expiries.first().seconds, 0);
        QCOMPARE(inviteMaxUsesChoices().first(), 0);
    }
};

VEBRIN_TEST(TestInviteRows)
#include "invite_rows_test.moc"
