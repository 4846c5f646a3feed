// Finding, parsing and building the app's links, with their patterns checked row by row.
#include <QtTest>

#include "core/services/env.h"
#include "core/utils/links/internal_links.h"
#include "core/utils/links/message_links.h"
#include "core/utils/links/share_links.h"
#include "test_registry.h"

using namespace links;

#include "metatypes.h"

namespace {
const QString kAppLinkParsers = QStringLiteral("https://app.vebrin.chat");
// Test data is stored by its exact type. A plain std::nullopt would not have the type of the
// column, so the rows use this typed empty value.
std::optional<QString> none()
{
    return std::nullopt;
}
// Reads the text as UTF-8. An empty text gives a value that is present but empty, which is not the
// same as none(); buildLinks relies on that difference.
std::optional<QString> someLinkParsers(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

// Covers the functions that take text and return text or a parsed link, so no screen, hook or
// event loop is involved. The env file is the one piece of shared state, as APP_URL decides which
// hosts count as the app's own. Most tests come in pairs: the _data function lists the rows, and
// Qt Test runs the function of the same name once for each.
class TestLinkParsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { EnvFile::unload(); }
    // Runs once after the last test, so an APP_URL set here does not outlive the class.
    void cleanupTestCase() { EnvFile::unload(); }

    void appBaseUrlAndBaseDomains()
    {
        // The defaults with no APP_URL. The other tests build their links on them, which is why
        // init() unloads the env file each time.
        QCOMPARE(appBaseUrl(), kAppLinkParsers);
        QCOMPARE(serverBaseDomains(), (QStringList{"vebrin.chat", "vebrin.community"}));

        // Every run of trailing slashes goes; an "app." host of three labels adds its domain.
        EnvFile::setForTesting({{"APP_URL", "https://app.example.org///"}});
        QCOMPARE(appBaseUrl(), QStringLiteral("https://app.example.org"));
        // "app.example.org" loses its first label and adds "example.org". The app's own host and
        // the bare domain then both count as app hosts, in any letter case.
        QVERIFY(serverBaseDomains().contains(QStringLiteral("example.org")));
        QVERIFY(isAppLinkHost(QStringLiteral("APP.example.org")));
        QVERIFY(isAppLinkHost(QStringLiteral("example.org")));
        QVERIFY(!isAppLinkHost(QStringLiteral("evil.example")));

        // A host that does not start with "app." (or has two labels) adds nothing.
        EnvFile::setForTesting({{"APP_URL", "https://web.example.org"}});
        QCOMPARE(serverBaseDomains().size(), 2);
        EnvFile::setForTesting({{"APP_URL", "https://app.org"}});
        // "app.org" does begin with "app.", but cutting that off would leave "org", and every host
        // under it would count as ours. The size of 2 is the built-in list alone.
        QCOMPARE(serverBaseDomains().size(), 2);
    }

    // The join-link pattern: white space ends a link (the engine's \s set, not PCRE2's), the
    // scheme and the "j"/"join" letters match in any ASCII case only, and (the app's own hosts
    // only) links on other hosts are skipped.
    void findJoinLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("found");
        QTest::newRow("web link") << "https://app.vebrin.chat/j/abc?code=XY12"
                                  << someLinkParsers("https://app.vebrin.chat/j/abc?code=XY12");
        // The match runs up to the next white space, so the full stop stays in it.
        // findServerSubdomainLink differs here and cuts trailing punctuation off.
        QTest::newRow("inside text, punctuation kept")
            << "join us: https://app.vebrin.chat/j/abc. bye" << someLinkParsers("https://app.vebrin.chat/j/abc.");
        QTest::newRow("custom scheme join") << "vebrin://join/abc" << someLinkParsers("vebrin://join/abc");
        QTest::newRow("custom scheme j") << "x vebrin://j/abc y" << someLinkParsers("vebrin://j/abc");
        // The text is returned as it was written. Matching ignores case but does not rewrite the
        // link.
        QTest::newRow("any ascii case") << "HTTPS://APP.VEBRIN.CHAT/J/abc"
                                        << someLinkParsers("HTTPS://APP.VEBRIN.CHAT/J/abc");
        QTest::newRow("base domain host")
            << "http://vebrin.community/j/abc" << someLinkParsers("http://vebrin.community/j/abc");
        QTest::newRow("no-break space ends it") << QString::fromUtf8("https://app.vebrin.chat/j/abc\u00A0more")
                                                << someLinkParsers("https://app.vebrin.chat/j/abc");
        QTest::newRow("BOM ends it") << QString::fromUtf8("https://app.vebrin.chat/j/abc\uFEFFmore")
                                     << someLinkParsers("https://app.vebrin.chat/j/abc");
        QTest::newRow("NEL does not end it") << QString::fromUtf8("vebrin://j/abc\u0085x")
                                             << std::optional<QString>(QString::fromUtf8("vebrin://j/abc\u0085x"));
        // U+017F, the long s, is equal to "s" under Unicode case folding. A pattern that folds
        // that way would read this as "https", so the match has to be limited to ASCII.
        QTest::newRow("long s is not s") << QString::fromUtf8("http\u017F://app.vebrin.chat/j/abc") << none();
        QTest::newRow("no slug") << "https://app.vebrin.chat/j/" << none();
        QTest::newRow("other host skipped") << "https://evil.example/j/abc" << none();
        // A link on a foreign host must not end the search; the finder goes on behind it and
        // returns the next one that qualifies.
        QTest::newRow("other host, then ours")
            << "https://evil.example/j/abc or vebrin://j/def" << someLinkParsers("vebrin://j/def");
        // Half of a surrogate pair is not valid UTF-16. The text around it must still be searched.
        QTest::newRow("lone surrogate around")
            << QString(QChar(0xD800)) + QStringLiteral(" vebrin://j/abc") << someLinkParsers("vebrin://j/abc");
    }
    void findJoinLink()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, found);
        // The links:: prefix is required. Inside the class the plain name means the test method,
        // which hides the function it tests. The same goes for the other tests named after their
        // function.
        QCOMPARE(links::findJoinLink(text), found);
    }

    void parseJoinLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<std::optional<QString>>("channel");
        QTest::addColumn<std::optional<QString>>("channelName");
        QTest::newRow("code") << kAppLinkParsers + "/j/abc?code=XY12" << true << "abc" << someLinkParsers("XY12")
                              << none() << none();
        // The final slash adds an empty segment after the slug, and the link is refused rather
        // than tidied up.
        QTest::newRow("trailing slash") << kAppLinkParsers + "/j/abc/" << false << "" << none() << none() << none();
        // Path and query are decoded by different rules: the slug has its space as %20, while in
        // the query a plus sign is a space too, so "A+B" becomes "A B".
        QTest::newRow("all keys, decoded")
            << kAppLinkParsers + "/j/my%20guild?code=A+B&channel=c1&channel_name=g%C3%A9n%C3%A9ral" << true
            << "my guild" << someLinkParsers("A B") << someLinkParsers("c1")
            << std::optional<QString>(QString::fromUtf8("général"));
        QTest::newRow("join host") << "vebrin://join/abc?code=k" << true << "abc" << someLinkParsers("k") << none()
                                   << none();
        QTest::newRow("j host") << "vebrin://j/abc" << true << "abc" << none() << none() << none();
        QTest::newRow("other host") << "https://evil.example/j/abc?code=XY12" << false << "" << none() << none()
                                    << none();
        // The byte FF cannot occur in UTF-8, so the slug has no readable form and the whole link
        // is refused.
        QTest::newRow("bad utf-8 in slug") << kAppLinkParsers + "/j/%FF" << false << "" << none() << none() << none();
        // Ports end at 65535, so 99999 makes the address itself invalid, although host and path
        // are fine.
        QTest::newRow("bad port") << kAppLinkParsers + ":99999/j/abc" << false << "" << none() << none() << none();
        QTest::newRow("not a link") << "hello" << false << "" << none() << none() << none();
    }
    void parseJoinLink()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto link = links::parseJoinLink(text);
        QCOMPARE(link.has_value(), valid);
        // An invalid row has no link to dereference, and its remaining columns are only fillers.
        if (!valid)
            return;
        QFETCH(QString, slug);
        QFETCH(std::optional<QString>, code);
        QFETCH(std::optional<QString>, channel);
        QFETCH(std::optional<QString>, channelName);
        QCOMPARE(link->slug, slug);
        QCOMPARE(link->code, code);
        QCOMPARE(link->channel, channel);
        QCOMPARE(link->channelName, channelName);
    }

    void parseMessageLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The spaces on both sides are part of the case: the text is trimmed before it is parsed.
        QTest::newRow("app host") << "  " + kAppLinkParsers + "/j/abc?channel=c1&message=m1 " << true;
        QTest::newRow("base domain") << "https://vebrin.chat/j/abc?channel=c1&message=m1" << true;
        QTest::newRow("other host stays a plain link") << "https://evil.example/j/abc?channel=c1&message=m1" << false;
        // A key with an empty value counts as missing. Both ids are needed, as the next row shows
        // for the channel.
        QTest::newRow("empty message") << kAppLinkParsers + "/j/abc?channel=c1&message=" << false;
        QTest::newRow("no channel") << kAppLinkParsers + "/j/abc?message=m1" << false;
        QTest::newRow("three segments") << kAppLinkParsers + "/j/abc/x?channel=c1&message=m1" << false;
        QTest::newRow("not j") << kAppLinkParsers + "/k/abc?channel=c1&message=m1" << false;
        QTest::newRow("custom scheme") << "vebrin://j/abc?channel=c1&message=m1" << false;
        // The path is split before it is decoded, so "a%2Fb" is one segment and the number of
        // segments is right. The slash that decoding brings out is what refuses it.
        QTest::newRow("encoded slash in slug") << kAppLinkParsers + "/j/a%2Fb?channel=c1&message=m1" << false;
        QTest::newRow("new line in channel id") << kAppLinkParsers + "/j/abc?channel=c1%0A&message=m1" << false;
        // Decoded, the id is "m1?x=1". The equals sign is allowed, since buildLinks gets "m=1"
        // back whole, so it is the question mark that rules it out.
        QTest::newRow("query in message id") << kAppLinkParsers + "/j/abc?channel=c1&message=m1%3Fx%3D1" << false;
    }
    void parseMessageLink()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto link = links::parseMessageLink(text);
        QCOMPARE(link.has_value(), valid);
        // The valid rows all carry the same three ids, so one expected value serves them all. A
        // new valid row has to use them too.
        if (valid)
            QVERIFY(*link == (MessageLink{"abc", "c1", "m1"}));
    }

    // Subdomain links: the label, landing-code and all-digits patterns and the reserved lists.
    void parseServerSubdomainLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::newRow("bare root") << "https://myguild.vebrin.chat" << true << none();
        QTest::newRow("root slash") << "https://myguild.vebrin.chat/" << true << none();
        QTest::newRow("invite path") << "https://myguild.vebrin.chat/invite/abcdef" << true
                                     << someLinkParsers("abcdef");
        // A single segment is taken as an invite code if it looks like one. Six characters are
        // enough here, while the next two rows fail at 5 and at 33.
        QTest::newRow("landing code") << "http://MyGuild.vebrin.community/abc123" << true << someLinkParsers("abc123");
        QTest::newRow("code of 5") << "https://myguild.vebrin.chat/abcde" << false << none();
        QTest::newRow("code of 33") << "https://myguild.vebrin.chat/" + QString(33, 'a') << false << none();
        QTest::newRow("code with dash") << "https://myguild.vebrin.chat/abc-def" << false << none();
        // "members" has seven letters and would pass as a landing code, so only the list of
        // reserved segments keeps this page from being read as an invite.
        QTest::newRow("reserved segment") << "https://myguild.vebrin.chat/members" << false << none();
        // Behind /invite/ the meaning is clear, so the reserved list does not apply and the same
        // word is a code.
        QTest::newRow("reserved word as invite")
            << "https://myguild.vebrin.chat/invite/members" << true << someLinkParsers("members");
        QTest::newRow("trailing slash") << "https://myguild.vebrin.chat/abc123/" << false << none();
        QTest::newRow("three segments") << "https://myguild.vebrin.chat/invite/abcdef/x" << false << none();
        QTest::newRow("two, not invite") << "https://myguild.vebrin.chat/join/abcdef" << false << none();
        QTest::newRow("reserved label") << "https://api.vebrin.chat" << false << none();
        QTest::newRow("digits label") << "https://12345.vebrin.chat" << false << none();
        QTest::newRow("double dash") << "https://my--guild.vebrin.chat" << false << none();
        QTest::newRow("community- label") << "https://community-eu.vebrin.chat" << false << none();
        QTest::newRow("livekit label") << "https://livekit2.vebrin.chat" << false << none();
        QTest::newRow("label of 2") << "https://ab.vebrin.chat" << false << none();
        // The upper limit from both sides: 32 characters pass and 33 fail. The row above shows
        // that two are too few.
        QTest::newRow("label of 32") << "https://" + QString(32, 'a') + ".vebrin.chat" << true << none();
        QTest::newRow("label of 33") << "https://" + QString(33, 'a') + ".vebrin.chat" << false << none();
        QTest::newRow("label ends in dash") << "https://guild-.vebrin.chat" << false << none();
        // 443 is the default port of https, yet writing it out is enough to refuse the link.
        QTest::newRow("explicit port") << "https://myguild.vebrin.chat:443/" << false << none();
        QTest::newRow("other domain") << "https://myguild.example.com/" << false << none();
        // Exactly one label may stand before the base domain. "a.myguild" has two, so it names no
        // server.
        QTest::newRow("deeper label") << "https://a.myguild.vebrin.chat/" << false << none();
        QTest::newRow("other scheme") << "ftp://myguild.vebrin.chat/" << false << none();
    }
    void parseServerSubdomainLink()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(std::optional<QString>, code);
        const auto link = links::parseServerSubdomainLink(text);
        QCOMPARE(link.has_value(), valid);
        if (valid) {
            QCOMPARE(link->code, code);
            QVERIFY(link->host.endsWith(QLatin1String(".vebrin.chat")) ||
                    link->host.endsWith(QLatin1String(".vebrin.community")));
            // Hosts are handed on in lower case: the row with "MyGuild" has to come out as
            // "myguild.vebrin.community". A lookup by host can then compare exactly.
            QCOMPARE(link->host, link->host.toLower());
        }
    }

    void reservedListsAreComplete()
    {
        // The sizes are fixed on purpose: adding or removing a reserved name fails here until the
        // number is changed as well.
        QCOMPARE(reservedServerLabels().size(), 108);
        // A set drops repeated entries, so the same size of 108 shows that no label is listed
        // twice. begin() and end() come from two separate calls, which works only if both return
        // the same stored list.
        QCOMPARE(QSet<QString>(reservedServerLabels().begin(), reservedServerLabels().end()).size(), 108);
        QCOMPARE(reservedFirstPathSegments().size(), 11);
    }

    // The any-URL pattern stops at white space, "<", ">" and '"'; trailing punctuation goes.
    void findServerSubdomainLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("found");
        // Both the bracket and the full stop are cut from the end, one after the other, until a
        // character is left that can end a link.
        QTest::newRow("in brackets") << "(see https://myguild.vebrin.chat/invite/abcdef)."
                                     << someLinkParsers("https://myguild.vebrin.chat/invite/abcdef");
        QTest::newRow("angle brackets") << "<https://myguild.vebrin.chat>"
                                        << someLinkParsers("https://myguild.vebrin.chat");
        QTest::newRow("quoted") << "\"https://myguild.vebrin.chat/abc123\""
                                << someLinkParsers("https://myguild.vebrin.chat/abc123");
        QTest::newRow("all punctuation") << "https://myguild.vebrin.chat/abc123.,;:!?)]}"
                                         << someLinkParsers("https://myguild.vebrin.chat/abc123");
        // The first link has the right form but a reserved label, so the search moves on. The
        // second is returned with its upper-case scheme and without the exclamation mark.
        QTest::newRow("first is not one")
            << "https://api.vebrin.chat and HTTPS://guild.vebrin.chat!" << someLinkParsers("HTTPS://guild.vebrin.chat");
        QTest::newRow("none") << "https://example.com/abc123" << none();
    }
    void findServerSubdomainLink()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, found);
        QCOMPARE(links::findServerSubdomainLink(text), found);
    }

    // The invite-code pattern is anchored at the very end: a code followed by a newline fails.
    void inviteCodeFromInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<std::optional<QString>>("code");
        // Without a slash the input is taken as the code itself. Only the ends are trimmed; the
        // space inside stays.
        QTest::newRow("bare code, trimmed") << "  ab-c d \t" << someLinkParsers("ab-c d");
        // U+FEFF counts as white space, so nothing is left after trimming and there is no code.
        QTest::newRow("blank") << QString::fromUtf8(" \uFEFF ") << none();
        // Behind /j/ comes the name of a server and not a code, so there is none to return. A code
        // in the query changes that, as in the row with code=ZZ, where even two characters are
        // accepted.
        QTest::newRow("slug link") << "app.vebrin.chat/j/myguild" << none();
        QTest::newRow("invite path") << "myguild.vebrin.chat/invite/abcd" << someLinkParsers("abcd");
        QTest::newRow("invite too short") << "myguild.vebrin.chat/invite/abc" << none();
        QTest::newRow("single segment") << "https://myguild.vebrin.chat/Abcd1234" << someLinkParsers("Abcd1234");
        QTest::newRow("query code") << "https://x.example/j/myguild?code=ZZ" << someLinkParsers("ZZ");
        // Three segments fit none of the known shapes, so the input is returned whole, merely
        // trimmed, instead of being rejected.
        QTest::newRow("three segments") << " x.example/a/b/c " << someLinkParsers("x.example/a/b/c");
        QTest::newRow("host only") << "https://x.example/" << none();
        // %0A becomes a new line after decoding. A plain "$" would also match in front of a final
        // new line and let this code through.
        QTest::newRow("code then newline") << "x.example/invite/abcd%0A" << none();
        QTest::newRow("non-ascii code") << QString::fromUtf8("x.example/invite/abcdé") << none();
    }
    void inviteCodeFromInput()
    {
        QFETCH(QString, input);
        QFETCH(std::optional<QString>, code);
        QCOMPARE(links::inviteCodeFromInput(input), code);
    }

    void isOurs_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ours");
        QTest::newRow("custom scheme") << "vebrin://x/y" << true;
        QTest::newRow("app address") << kAppLinkParsers + "/j/abc" << true;
        QTest::newRow("base domain") << "https://vebrin.community/j/abc" << true;
        QTest::newRow("other host") << "https://example.com/j/abc" << false;
        // The base domain appears only in the mail address. The scheme has to be right as well, so
        // this is not one of ours.
        QTest::newRow("mail") << "mailto:a@vebrin.chat" << false;
    }
    void isOurs()
    {
        QFETCH(QString, url);
        QFETCH(bool, ours);
        QCOMPARE(links::isOurs(url), ours);
    }

    void buildLinks()
    {
        // A space in the path becomes %20, while in the query it becomes a plus sign. An empty
        // code leaves out the query altogether.
        QCOMPARE(buildJoinLink(QStringLiteral("my guild")), kAppLinkParsers + "/j/my%20guild");
        QCOMPARE(buildJoinLink(QStringLiteral("g"), QStringLiteral("a b&c")), kAppLinkParsers + "/j/g?code=a+b%26c");
        QCOMPARE(buildJoinLink(QStringLiteral("g"), QString()), kAppLinkParsers + "/j/g");
        // The slash in the slug is written as %2F, so the path keeps its two segments.
        QCOMPARE(buildMessageLink(QStringLiteral("g/1"), QStringLiteral("c 1"), QStringLiteral("m&1")),
                 kAppLinkParsers + "/j/g%2F1?channel=c+1&message=m%261");
        // What is built parses back.
        const auto message = links::parseMessageLink(buildMessageLink("my guild", "c 1", "m=1"));
        // The round trip goes through both encodings: the space in the slug by %20, the one in the
        // channel by a plus sign.
        QVERIFY(message && *message == (MessageLink{"my guild", "c 1", "m=1"}));
        const auto join = links::parseJoinLink(buildJoinLink("ü", "x y"));
        QVERIFY(join && join->slug == QString::fromUtf8("ü") && join->code == someLinkParsers("x y"));

        QCOMPARE(buildVanityInviteLink("chat.guild.org", someLinkParsers("a b")),
                 QStringLiteral("https://chat.guild.org/a%20b"));
        // A code that is present but empty adds no slash and no segment.
        QCOMPARE(buildVanityInviteLink("chat.guild.org", someLinkParsers("")),
                 QStringLiteral("https://chat.guild.org"));

        // Spaces at the ends, the https scheme and the whole run of slashes go. Plain http has to
        // stay in front, as the last case shows, because the short form without a scheme stands
        // for https.
        QCOMPARE(buildOffgridInviteLink(" https://chat.home.lan// ", "k1"), QStringLiteral("chat.home.lan/k1"));
        QCOMPARE(buildOffgridInviteLink("https://chat.home.lan//", ""), QStringLiteral("chat.home.lan"));
        QCOMPARE(buildOffgridInviteLink("http://10.0.0.2:8080/", "k1"), QStringLiteral("http://10.0.0.2:8080/k1"));
    }

    void vanityInviteHost_data()
    {
        QTest::addColumn<std::optional<QString>>("apiUrl");
        QTest::addColumn<QString>("tier");
        QTest::addColumn<std::optional<QString>>("host");
        // Trimmed, in lower case and without the closing slash. The rows after it each depart from
        // such an address in one respect, so each shows one condition: the tier, the scheme, or a
        // part beyond the bare host.
        QTest::newRow("hosted") << someLinkParsers(" https://Chat.Guild.org/ ") << "hosted"
                                << someLinkParsers("chat.guild.org");
        QTest::newRow("other tier") << someLinkParsers("https://chat.guild.org") << "free" << none();
        QTest::newRow("no url") << none() << "hosted" << none();
        QTest::newRow("http") << someLinkParsers("http://chat.guild.org") << "hosted" << none();
        QTest::newRow("port") << someLinkParsers("https://chat.guild.org:8443") << "hosted" << none();
        QTest::newRow("path") << someLinkParsers("https://chat.guild.org/api") << "hosted" << none();
        QTest::newRow("query") << someLinkParsers("https://chat.guild.org/?x=1") << "hosted" << none();
        QTest::newRow("fragment") << someLinkParsers("https://chat.guild.org/#x") << "hosted" << none();
        // At least three labels are needed. The next row has three and fails for its "local"
        // ending instead.
        QTest::newRow("two labels") << someLinkParsers("https://guild.org") << "hosted" << none();
        QTest::newRow("local") << someLinkParsers("https://chat.guild.local") << "hosted" << none();
    }
    void vanityInviteHost()
    {
        QFETCH(std::optional<QString>, apiUrl);
        QFETCH(QString, tier);
        QFETCH(std::optional<QString>, host);
        QCOMPARE(links::vanityInviteHost(apiUrl, tier), host);
    }
};

// The class is declared in this .cpp file, so the generated .moc has to be included after it;
// without it the meta-object code would be missing at link time.
VEBRIN_TEST(TestLinkParsers)
#include "link_parsers_test.moc"
