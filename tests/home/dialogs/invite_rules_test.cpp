// The rules behind the invite, add-server, join and create dialogs: which codes are sent, what a
// join outcome says, the invite body's titles, rows and links, the share targets' addresses, the
// free-server row by quota, the reusable invite, and what a failed creation logs.
#include <QtTest>

#include "core/api/api_errors.h"
#include "core/home/invite_rules.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "test_registry.h"

using namespace home::invite;

// Lets QuotaRowLook travel through a QVariant, which the "look" column of quotaRows needs. The
// macro specializes a template in Qt's own scope, so it stays at global scope with the fully
// qualified name, ahead of the first use.
Q_DECLARE_METATYPE(home::invite::QuotaRowLook)

namespace {
// Invites are built by parsing JSON, so the fields pass through the same fromJson reading as a
// server's answer. The default Json() is a JSON null: by default an invite has neither an expiry
// nor a use limit.
Invite inviteOf(const char *code, const char *by, Json expires = Json(), Json maxUses = Json())
{
    return Invite::fromJson(
        Json{{"id", code}, {"code", code}, {"created_by", by}, {"expires_at", expires}, {"max_uses", maxUses}});
}
Server serverOf(Json fields)
{
    // The given fields overwrite these one by one: {"slug":""} blanks the slug, while {} leaves
    // "tea" in place.
    Json base{{"id", "s1"}, {"name", "Tea Room"}, {"slug", "tea"}};
    base.update(fields);
    return Server::fromJson(base);
}
} // namespace

// QtTest pairs a slot X with X_data by name and runs X once for each row, so renaming one without
// the other cuts the test off from its rows.
class TestInviteRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and every data row, so an environment value set for one row
    // cannot reach the next, whatever their order.
    void cleanup() { EnvFile::unload(); }

    void joinCodeCheck_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("sent"); // empty: nothing is sent
        QTest::newRow("bare") << "AbCd1234"
                              << "AbCd1234";
        QTest::newRow("blanks around") << "  AbCd1234 \t"
                                       << "AbCd1234";
        QTest::newRow("dash and underscore") << "a-b_c"
                                             << "a-b_c";
        QTest::newRow("one character") << "x"
                                       << "x";
        // The longest accepted code. The next row is one character over and is refused whole, not
        // cut to 64.
        QTest::newRow("64 characters") << QString(64, QLatin1Char('z')) << QString(64, QLatin1Char('z'));
        QTest::newRow("65 characters") << QString(65, QLatin1Char('z')) << "";
        QTest::newRow("blank") << "   "
                               << "";
        // Blanks are trimmed at the ends only. One inside makes the input invalid instead of being
        // squeezed out to "abcd".
        QTest::newRow("inner space") << "ab cd"
                                     << "";
        QTest::newRow("path characters") << "..%2F..%2Fadmin"
                                         << "";
        QTest::newRow("query characters") << "abc?x=1"
                                          << "";
        // The first character is a letter to Unicode, so this row breaks if the check is ever
        // widened from ASCII letters to QChar::isLetter.
        QTest::newRow("non-ASCII letter") << "ÄbCd"
                                          << "";
        QTest::newRow("link with code") << "https://app.vebrin.chat/invite/AbCd1234"
                                        << "AbCd1234";
        // The code comes from the query. The path segment "tea" must not be taken, although it
        // would pass as a bare code.
        QTest::newRow("link with code query") << "https://app.vebrin.chat/j/tea?code=Zz_9"
                                              << "Zz_9";
        QTest::newRow("web join link without code") << "https://app.vebrin.chat/j/tea"
                                                    << "";
    }
    void joinCodeCheck()
    {
        QFETCH(QString, input);
        QFETCH(QString, sent);
        // A missing result compares as an empty string, which is what the rows with an empty
        // "sent" column expect.
        QCOMPARE(joinCodeFromInput(input).value_or(QString()), sent);
    }

    // The kind is carried as an int and cast back in the test, so JoinResult::Kind needs no
    // metatype declaration of its own.
    void joinOutcomeTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("limit"); // -1: none
        QTest::addColumn<QString>("text");
        using K = JoinResult::Kind;
        QTest::newRow("failed with text") << int(K::failed) << "name taken" << -1 << "name taken";
        // With no error text from the server, a general sentence takes its place, so the dialog
        // does not show an empty error.
        QTest::newRow("failed without text")
            << int(K::failed) << "" << -1 << "Failed to join the server. Please try again.";
        QTest::newRow("rate limited") << int(K::rateLimited) << "" << -1
                                      << "Too many attempts. Wait a minute, then try again.";
        QTest::newRow("guests") << int(K::guestsNotAllowed) << "" << -1
                                << "This server does not accept guests. Sign in with an account to join.";
        QTest::newRow("full without limit") << int(K::full) << "" << -1 << "This server is full";
        // The limit fills both sides of the slash: a limit of 40 reads "40/40". The join outcome
        // has no separate member count here.
        QTest::newRow("full with limit") << int(K::full) << "" << 40 << "This server is full (40/40 members)";
        // Compared through the translation table, so rewording that entry does not break the row.
        // The other rows pin the English text itself.
        QTest::newRow("banned") << int(K::banned) << "" << -1 << i18n::tr(QStringLiteral("banned_from_server_desc"));
        QTest::newRow("invalid") << int(K::inviteInvalid) << "" << -1 << "Invalid or expired invite code";
        QTest::newRow("ok") << int(K::ok) << "" << -1 << "";
    }
    void joinOutcomeTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        QFETCH(int, limit);
        QFETCH(QString, text);
        JoinResult r;
        r.kind = JoinResult::Kind(kind);
        // An empty column leaves the field at its default, so "failed without text" covers a
        // result whose error was not set at all.
        if (!error.isEmpty())
            r.error = error;
        if (limit >= 0)
            r.limit = limit;
        QCOMPARE(joinErrorText(r), text);
    }

    // An empty name falls back to the word "Server", so the sentence does not end after the colon.
    void joinedSnackNamesTheServer()
    {
        QCOMPARE(joinedText(QStringLiteral("Tea Room")), QStringLiteral("Joined server: Tea Room"));
        QCOMPARE(joinedText(QString()), QStringLiteral("Joined server: Server"));
    }

    void inviteBodyTitlesAndRows_data()
    {
        QTest::addColumn<int>("members"); // -1: unknown
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("codeRow");
        // An unknown count is treated like being alone: the body invites a first crew and does not
        // claim there are members.
        QTest::newRow("unknown count") << -1 << false << "invite_bring_crew_title"
                                       << "invite_bring_crew_sub" << true;
        QTest::newRow("alone") << 1 << false << "invite_bring_crew_title"
                               << "invite_bring_crew_sub" << true;
        // Two members is the smallest count that switches both texts, so together with the row
        // above it pins the boundary.
        QTest::newRow("two") << 2 << false << "invite_people"
                             << "invite_more_sub" << true;
        // Only the code row depends on the public flag. The test sets a code for this row too, so
        // it is the flag that hides it. The titles still follow the count, here 9.
        QTest::newRow("public") << 9 << true << "invite_people"
                                << "invite_more_sub" << false;
    }
    void inviteBodyTitlesAndRows()
    {
        QFETCH(int, members);
        QFETCH(bool, isPublic);
        InviteBody body;
        body.link = QStringLiteral("https://app.vebrin.chat/j/tea");
        body.code = QStringLiteral("AbCd1234");
        body.isPublicEffective = isPublic;
        if (members >= 0)
            body.memberCount = members;
        // QTEST fetches the expected value from the named column itself, which is why these
        // columns have no QFETCH. The values are translation keys, not the shown words.
        QTEST(body.titleKey(), "title");
        QTEST(body.subtitleKey(), "subtitle");
        QTEST(body.showsCode(), "codeRow");
    }

    // One body is filled in step by step, and each check relies on the fields set so far, so the
    // order of the lines matters.
    void inviteBodyLinksAndPreview()
    {
        InviteBody body;
        body.link = QStringLiteral("https://tea.vebrin.chat/AbCd");
        QCOMPARE(body.shownLink(), body.link); // alone: in full, scheme included
        QVERIFY(!body.shownOtherLink());
        // A second link changes how the first one is shown too: from here on both lose their
        // scheme.
        body.otherLink = QStringLiteral("https://app.vebrin.chat/j/tea?code=AbCd");
        QCOMPARE(body.shownLink(), QStringLiteral("tea.vebrin.chat/AbCd"));
        QCOMPARE(*body.shownOtherLink(), QStringLiteral("app.vebrin.chat/j/tea?code=AbCd"));
        // The message keeps the full address with its scheme, even while the shown links are
        // shortened.
        QCOMPARE(body.message(), QStringLiteral("Join me on Vebrin: https://tea.vebrin.chat/AbCd"));
        QCOMPARE(body.previewLine(), QStringLiteral("#general"));
        body.inviterName = QStringLiteral("Ada");
        QCOMPARE(body.previewLine(), QStringLiteral("Ada invited you · #general"));
        // There is no server name yet, so the initial falls back to "V". Once the name is set,
        // leading blanks are skipped and the letter is upper-cased: "  tea room" gives "T".
        QCOMPARE(body.previewInitial(), QStringLiteral("V"));
        body.serverName = QStringLiteral("  tea room");
        QCOMPARE(body.previewInitial(), QStringLiteral("T"));
    }

    void composedLinks_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("offgrid");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("other");
        // The test's code is "Ab+C". Its plus sign has to become %2B, because a bare plus in a
        // query is commonly read as a space and the code would arrive changed.
        QTest::newRow("private join link") << QByteArray(R"({"is_public":false})") << ""
                                           << "https://app.vebrin.chat/j/tea?code=Ab%2BC"
                                           << "";
        // A public server is joined by its slug alone, so the code is left out of the link.
        QTest::newRow("public join link") << QByteArray(R"({"is_public":true})") << ""
                                          << "https://app.vebrin.chat/j/tea"
                                          << "";
        // When both flags are present, is_public_effective decides. Here it is false, so the code
        // is added although is_public is true.
        QTest::newRow("effective flag wins") << QByteArray(R"({"is_public":true,"is_public_effective":false})") << ""
                                             << "https://app.vebrin.chat/j/tea?code=Ab%2BC"
                                             << "";
        // A server with its own host gets the short link with the code as the path, and the join
        // link by slug moves to second place.
        QTest::newRow("vanity host") << QByteArray("{\"tier\":\"hosted\",\"api_url\":\"https://tea.vebrin.chat\"}")
                                     << ""
                                     << "https://tea.vebrin.chat/Ab%2BC"
                                     << "https://app.vebrin.chat/j/tea?code=Ab%2BC";
        // Without a slug no join link can be built, so the vanity link stands alone.
        QTest::newRow("vanity without slug")
            << QByteArray("{\"slug\":\"\",\"tier\":\"hosted\",\"api_url\":\"https://tea.vebrin.chat\"}") << ""
            << "https://tea.vebrin.chat/Ab%2BC"
            << "";
        // Neither a slug nor a vanity host leaves nothing to build from. The result is an empty
        // link, not an address with a gap in it.
        QTest::newRow("no slug, no vanity") << QByteArray(R"({"slug":""})") << ""
                                            << ""
                                            << "";
        // The offgrid address loses its scheme and both trailing slashes, and the code follows
        // unencoded: "chat.example.org/Ab+C".
        QTest::newRow("offgrid") << QByteArray(R"({})") << "https://chat.example.org//"
                                 << "chat.example.org/Ab+C"
                                 << "";
    }
    void composedLinks()
    {
        QFETCH(QByteArray, server);
        QFETCH(QString, offgrid);
        QFETCH(QString, link);
        QFETCH(QString, other);
        // The parse result is dereferenced unchecked, so each row must hold valid JSON. An empty
        // offgrid column is passed as no address at all, not as an empty one.
        const InviteLinks links =
            composeInviteLinks(serverOf(*json::parse(server)), QStringLiteral("Ab+C"),
                               offgrid.isEmpty() ? std::nullopt : std::optional<QString>(offgrid));
        QCOMPARE(links.link, link);
        QCOMPARE(links.otherLink.value_or(QString()), other);
    }

    void shareTargetAddresses_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("address");
        // The message contains a link with its own query. Its "&" must be %26 here, or "b=2" would
        // become a parameter of the share address and drop out of the message.
        const QString encoded = QStringLiteral("Join%20me%20on%20Vebrin%3A%20https%3A%2F%2Fx.test%2Fj%3Fa%3D1%26b%3D2");
        QTest::newRow("whatsapp") << "whatsapp"
                                  << "" << QStringLiteral("https://wa.me/?text=") + encoded;
        // The configured address already has a query, so the text is joined with "&" and not with
        // a second "?".
        QTest::newRow("whatsapp configured") << "whatsapp"
                                             << "https://share.example/send?lang=en"
                                             << QStringLiteral("https://share.example/send?lang=en&text=") + encoded;
        QTest::newRow("messages") << "messages"
                                  << "" << QStringLiteral("sms:?body=") + encoded;
        QTest::newRow("email") << "email"
                               << "" << QStringLiteral("mailto:?subject=Bring%20your%20crew%20in&body=") + encoded;
        // Targets without an address of their own give an empty URL, which the caller can tell
        // from one to open.
        QTest::newRow("discord launches nothing") << "discord"
                                                  << ""
                                                  << "";
        QTest::newRow("qr launches nothing") << "qr"
                                             << ""
                                             << "";
    }
    void shareTargetAddresses()
    {
        QFETCH(QString, target);
        QFETCH(QString, configured);
        QFETCH(QString, address);
        // Set before the address is built, so that the call sees it. cleanup() removes it after
        // the row.
        if (!configured.isEmpty())
            EnvFile::setForTesting({{QStringLiteral("WHATSAPP_SHARE_URL"), configured}});
        const QUrl url = shareTargetUrl(target, QStringLiteral("Join me on Vebrin: https://x.test/j?a=1&b=2"),
                                        i18n::tr(QStringLiteral("invite_bring_crew_title")));
        // Fully encoded, because QUrl's default form decodes some escapes such as %20 and would
        // not match the expected text.
        QCOMPARE(url.toString(QUrl::FullyEncoded), address);
    }

    void quotaRows_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("used");
        QTest::addColumn<bool>("canCreate");
        QTest::addColumn<QuotaRowLook>("look");
        QTest::addColumn<QString>("subtitle");
        // No answer and no failure yet means the check is still running, so the row must not offer
        // creation.
        QTest::newRow("loading") << false << false << 0 << false << QuotaRowLook::loading << "Checking...";
        QTest::newRow("failed") << false << true << 0 << false << QuotaRowLook::failed
                                << "Couldn't verify limit, try reopening";
        QTest::newRow("can create") << true << false << 1 << true << QuotaRowLook::canCreate
                                    << "Ready instantly, hosted by Vebrin";
        // The numbers in the text come from the quota: used 3 and the limit of 3 give "(3/3)".
        QTest::newRow("3/3") << true << false << 3 << false << QuotaRowLook::limitReached
                             << "Limit reached (3/3). Upgrade to self-hosted for unlimited";
    }
    void quotaRows()
    {
        QFETCH(bool, answered);
        QFETCH(bool, failed);
        QFETCH(int, used);
        QFETCH(bool, canCreate);
        // The quota exists only for answered rows. The others pass nullopt, and the failed flag
        // alone separates "failed" from "loading".
        const std::optional<FreeTierQuota> quota =
            answered ? std::optional<FreeTierQuota>(FreeTierQuota{used, 3, canCreate}) : std::nullopt;
        const QuotaRowLook look = quotaRowLook(quota, failed);
        QTEST(look, "look");
        QTEST(quotaRowSubtitle(look, quota), "subtitle");
    }

    void reusableInvite()
    {
        // A fixed UTC time keeps the expiry checks independent of the machine's clock and time
        // zone.
        const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        // The first four must each be refused for one reason: another creator, a use limit of 5,
        // an expiry only 23 hours away, and an empty code. "good" has four days left, and in
        // "forever" a max_uses of 0 counts as unlimited.
        const QList<Invite> invites{
            inviteOf("other", "u2"),
            inviteOf("limited", "me", Json(), 5),
            inviteOf("soon", "me", "2026-03-02T11:00:00.000Z"),
            inviteOf("", "me"),
            inviteOf("good", "me", "2026-03-05T12:00:00.000Z"),
            inviteOf("forever", "me", Json(), 0),
        };
        // Both "good" and "forever" qualify, and the earlier one in the list is taken.
        QCOMPARE(pickReusableInvite(invites, QStringLiteral("me"), now)->code(), QStringLiteral("good"));
        QCOMPARE(pickReusableInvite(invites.mid(5), QStringLiteral("me"), now)->code(), QStringLiteral("forever"));
        QVERIFY(!pickReusableInvite(invites.mid(0, 4), QStringLiteral("me"), now));
        // Without a user id nothing is reusable, so an unknown user is not handed somebody's
        // invite.
        QVERIFY(!pickReusableInvite(invites, QString(), now));
        // A new invite lasts seven days: noon on 1 March gives noon on 8 March, in UTC with
        // milliseconds.
        QCOMPARE(newInviteExpiry(now), QStringLiteral("2026-03-08T12:00:00.000Z"));
    }

    void creationFailureNeverLogsTheBody()
    {
        const QString token = QStringLiteral("tok_SECRET_123");
        // Builds the pointer without a throw. Taking ApiException by value keeps its exact type,
        // which make_exception_ptr stores.
        const auto raise = [](ApiException e) { return std::make_exception_ptr(e); };
        // The token sits in both the message and the JSON body. The line may carry only the status
        // and the error code, so neither copy shows up.
        const QString refused =
            creationFailureLine(QStringLiteral("Error creating server: "),
                                raise(ApiException(500, QStringLiteral("oops ") + token, QStringLiteral("INTERNAL"),
                                                   std::nullopt, Json{{"token", token.toStdString()}})));
        QCOMPARE(refused, QStringLiteral("Error creating server: 500 INTERNAL"));
        // With no error code a fixed marker is used, not the message, which may be a whole HTML
        // page.
        const QString bare = creationFailureLine(QStringLiteral("Error creating server: "),
                                                 raise(ApiException(502, QStringLiteral("<html>") + token)));
        QCOMPARE(bare, QStringLiteral("Error creating server: 502 (no code)"));
        QCOMPARE(creationFailureLine(QStringLiteral("E: "), std::make_exception_ptr(NetworkException(token))),
                 QStringLiteral("E: no answer"));
        // The text for the user follows another rule than the log line: the server's own message
        // is shown. A network error's text is not, and a general sentence replaces it.
        QCOMPARE(creationFailureText(raise(ApiException(403, QStringLiteral("Too many servers")))),
                 QStringLiteral("Too many servers"));
        QCOMPARE(creationFailureText(std::make_exception_ptr(NetworkException(token))),
                 i18n::tr(QStringLiteral("failed_create_server")));
    }

    void serverNames()
    {
        // A name of blanks counts as missing. An empty result means the name is accepted, and
        // blanks around a real name, as in " Den ", are no error.
        QCOMPARE(serverNameError(QStringLiteral(" \t ")), QStringLiteral("server_name_required"));
        QCOMPARE(serverNameError(QString()), QStringLiteral("server_name_required"));
        QCOMPARE(serverNameError(QStringLiteral(" Den ")), QString());
    }
};

// The .moc include below is needed because a Q_OBJECT class defined in a .cpp file has its
// meta-object code generated there. Without it the test does not link.
VEBRIN_TEST(TestInviteRules)
#include "invite_rules_test.moc"
