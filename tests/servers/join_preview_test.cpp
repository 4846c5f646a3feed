// The join preview typed into and clicked against the local service: a signed-in user accepts a
// public server and the home window opens it; a member goes straight in; a private server wants
// its code (from the link, as the slug itself, or typed) and a wrong one is refused with the
// buttons given back; signed out, the preview bounces to sign-in with the typed code kept and
// comes back after it, or joins as a new guest; a dead link shows the error view; Esc cancels;
// reporting signed out opens the web page.
#include <QSignalSpy>
#include <QtTest>

#include "core/api/token_manager.h"
#include "core/l10n/translations.h"
#include "core/servers/join_flow.h"
#include "core/utils/links/open_link.h"
#include "core/utils/links/pending_join.h"
#include "features/auth/login_screen.h"
#include "features/servers/join_preview_parts.h"
#include "join_preview_driver.h"
#include "kit/controls/buttons/kit_text.h"
#include "screens.h"
#include "test_registry.h"

using namespace svctest;

class TestJoinPreview : public QObject, private testsupport::JoinPreviewDriver
{
    Q_OBJECT

    void accept()
    {
        QVERIFY(preview()->primaryButton()->isEnabled());
        testsupport::click(preview()->primaryButton());
    }

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup()
    {
        links::setExternalLinkLauncher({});
        stopService();
    }

    // Signed in: the card of a public server, accepted; the home window opens it.
    void signedInAcceptsAPublicServer()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const Made tea = makeServer(ada, QStringLiteral("Tea Room"), true);
        QVERIFY(!tea.id.isEmpty());
        fx->useSession(bob);
        QVERIFY(open({QStringLiteral("tea-room"), std::nullopt, QStringLiteral("general"), QStringLiteral("m1")}));
        QVERIFY(loaded());
        QCOMPARE(preview()->view(), QStringLiteral("card"));
        QCOMPARE(preview()->titleText()->text(), QStringLiteral("Tea Room"));
        QCOMPARE(preview()->inviterText()->text(), i18n::tr(QStringLiteral("join_invited_to_join")));
        QCOMPARE(preview()->counts()->parts(),
                 QStringList{i18n::trArgs(QStringLiteral("join_members_count"), {{QStringLiteral("count"), "1"}})});
        QCOMPARE(preview()->primaryButton()->text(), QStringLiteral("Accept invite"));
        QVERIFY(!preview()->loginButton()->isVisible());
        QVERIFY(!preview()->codeField()->isVisible());
        testsupport::saveLive(QStringLiteral("join-preview-signed-in"), nav.get());

        accept();
        QVERIFY(left());
        QVERIFY(memberOf(bob.access, tea.id));
        QVERIFY(!testsupport::app().pendingJoin().isPending());
        QVERIFY(homeShows(tea.id));
    }

    // A member of the server never sees the card.
    void memberGoesStraightIn()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Made tea = makeServer(ada, QStringLiteral("Tea Room"), true);
        fx->useSession(ada);
        testsupport::app().pendingJoin().set(QStringLiteral("tea-room"));
        QVERIFY(open({QStringLiteral("tea-room"), std::nullopt, std::nullopt, std::nullopt}));
        QVERIFY(left());
        QVERIFY(!testsupport::app().pendingJoin().isPending());
        QVERIFY(homeShows(tea.id));
    }

    // A private server: the code arrives with the link, as the slug itself, or is typed; a wrong
    // code is refused and the buttons come back.
    void privateServerWantsItsCode_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("code in the link") << "link";
        QTest::newRow("the slug is the code") << "slug";
        QTest::newRow("typed after a wrong one") << "typed";
    }
    void privateServerWantsItsCode()
    {
        QFETCH(QString, how);
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const Made den = makeServer(ada, QStringLiteral("Ada Den"), false);
        QVERIFY(setSlug(ada, den, QStringLiteral("ada-den")));
        const QString code = inviteOf(ada, den);
        QVERIFY(!code.isEmpty());
        fx->useSession(bob);
        // Its address shows it only with its invite: the link's code, which the user may change.
        if (how == QLatin1String("slug"))
            QVERIFY(open({code, std::nullopt, std::nullopt, std::nullopt}));
        else
            QVERIFY(open({QStringLiteral("ada-den"), std::optional<QString>(code), std::nullopt, std::nullopt}));
        QVERIFY(loaded());
        QCOMPARE(preview()->view(), QStringLiteral("card"));
        QVERIFY(preview()->codeField()->isVisible());
        if (how == QLatin1String("typed")) {
            preview()->codeField()->setFocus();
            preview()->codeField()->selectAll();
            QTest::keyClick(preview()->codeField(), Qt::Key_Backspace); // the link's code taken away
            QVERIFY(preview()->needsCode());
            QVERIFY(!preview()->primaryButton()->isEnabled());
            testsupport::saveLive(QStringLiteral("join-preview-invite-only"), nav.get());
            typeCode(QStringLiteral("not-it"));
            accept();
            QVERIFY(joinSettled());
            QCOMPARE(preview()->errorText(), i18n::tr(QStringLiteral("invalid_invite_code")));
            QVERIFY(preview()->primaryButton()->isEnabled());
            QVERIFY(!memberOf(bob.access, den.id));
            typeCode(code);
        } else {
            QCOMPARE(preview()->codeField()->text(), code);
        }
        accept();
        QVERIFY(left());
        QVERIFY(memberOf(bob.access, den.id));
        QVERIFY(homeShows(den.id));
    }

    // A full server's refusal says its limit, and the card stays to be tried again.
    void refusalStaysOnTheCard()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        makeServer(ada, QStringLiteral("Tea Room"), true);
        fx->service->setMemberLimit(1);
        fx->useSession(bob);
        QVERIFY(open({QStringLiteral("tea-room"), std::nullopt, std::nullopt, std::nullopt}));
        QVERIFY(loaded());
        accept();
        QVERIFY(joinSettled());
        QCOMPARE(preview()->errorText(),
                 i18n::trArgs(QStringLiteral("server_full_limit"), {{QStringLiteral("limit"), "1"}}));
        QVERIFY(preview()->primaryButton()->isEnabled());
        QVERIFY(!preview()->primaryButton()->isLoading());
        testsupport::saveLive(QStringLiteral("join-preview-refused"), nav.get());
    }

    // Signed out: "Log in to join" keeps the typed code in the pending join and shows the
    // sign-in screen; after the sign-in the preview comes back with that code and joins into the
    // linked channel.
    void signedOutBouncesToSignInAndBack()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const Made den = makeServer(ada, QStringLiteral("Ada Den"), false);
        QVERIFY(setSlug(ada, den, QStringLiteral("ada-den")));
        const QString code = inviteOf(ada, den);
        // The private server's address shows it with the invite its link carries.
        testsupport::app().pendingJoin().set(QStringLiteral("ada-den"), code, QStringLiteral("ch1"));
        QVERIFY(open({QStringLiteral("ada-den"), code, QStringLiteral("ch1"), std::nullopt}));
        QVERIFY(loaded());
        QVERIFY(!preview()->isSignedIn());
        QCOMPARE(preview()->primaryButton()->text(), QStringLiteral("Join as guest"));
        QVERIFY(preview()->loginButton()->isVisible());
        QCOMPARE(preview()->codeField()->text(), code);
        testsupport::saveLive(QStringLiteral("join-preview-signed-out"), nav.get());
        testsupport::click(preview()->loginButton());
        QVERIFY(left());
        const links::PendingJoin &pending = testsupport::app().pendingJoin();
        QCOMPARE(pending.slug(), std::optional<QString>(QStringLiteral("ada-den")));
        QCOMPARE(pending.code(), std::optional<QString>(code));
        QCOMPARE(pending.channel(), std::optional<QString>(QStringLiteral("ch1")));
        auto *login = qobject_cast<LoginScreen *>(gate()->content());
        QVERIFY(login);

        QVERIFY(spinUntil([&] { return login->primaryButton()->isEnabled(); }));
        testsupport::type(login->emailField(), bob.email);
        testsupport::type(login->passwordField(), bob.password);
        testsupport::click(login->primaryButton());
        QVERIFY(spinUntil([&] { return qobject_cast<JoinPreviewScreen *>(gate()->content()); }, 10000));
        auto *again = qobject_cast<JoinPreviewScreen *>(gate()->content());
        QVERIFY(spinUntil([&] { return !again->isLoading(); }));
        QVERIFY(again->isSignedIn());
        QCOMPARE(again->codeField()->text(), code);
        QCOMPARE(again->channel(), std::optional<QString>(QStringLiteral("ch1")));
        // Nothing joins by itself.
        QVERIFY(!memberOf(bob.access, den.id));
        testsupport::click(again->primaryButton());
        QVERIFY(spinUntil([&] { return gate() && gate()->sessionRoot(); }, 10000));
        QVERIFY(memberOf(bob.access, den.id));
        QVERIFY(homeShows(den.id));
    }

    // Signed out, "Join as guest" makes a guest account and joins with it.
    void joinsAsAGuest()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Made tea = makeServer(ada, QStringLiteral("Tea Room"), true);
        QVERIFY(open({QStringLiteral("tea-room"), std::nullopt, std::nullopt, std::nullopt}));
        QVERIFY(loaded());
        QVERIFY(!testsupport::app().tokens().isAuthenticated());
        accept();
        QVERIFY(left());
        QVERIFY(testsupport::app().tokens().isGuest());
        const QString access = testsupport::app().tokens().accessToken().value_or(QString());
        QVERIFY(memberOf(access, tea.id));
        QVERIFY(homeShows(tea.id));
    }

    // No server behind the link: the error view, whose Continue leaves.
    void deadLinkShowsTheErrorView()
    {
        testsupport::app().pendingJoin().set(QStringLiteral("no-such-place"));
        QVERIFY(open({QStringLiteral("no-such-place"), std::nullopt, std::nullopt, std::nullopt}));
        QVERIFY(loaded());
        QCOMPARE(preview()->view(), QStringLiteral("error"));
        QCOMPARE(preview()->errorText(), i18n::tr(QStringLiteral("join_link_invalid")));
        QVERIFY(preview()->continueButton()->isVisible());
        testsupport::saveLive(QStringLiteral("join-preview-dead-link"), nav.get());
        testsupport::click(preview()->continueButton());
        QVERIFY(left());
        QVERIFY(!testsupport::app().pendingJoin().isPending());
    }

    // Esc cancels (the pending join goes); Enter joins.
    void keysCancelAndJoin_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("escape") << int(Qt::Key_Escape);
        QTest::newRow("enter") << int(Qt::Key_Return);
    }
    void keysCancelAndJoin()
    {
        QFETCH(int, key);
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const Made tea = makeServer(ada, QStringLiteral("Tea Room"), true);
        fx->useSession(bob);
        testsupport::app().pendingJoin().set(QStringLiteral("tea-room"));
        QVERIFY(open({QStringLiteral("tea-room"), std::nullopt, std::nullopt, std::nullopt}));
        QVERIFY(loaded());
        QTest::keyClick(preview(), Qt::Key(key));
        QVERIFY(left());
        QVERIFY(!testsupport::app().pendingJoin().isPending());
        QCOMPARE(memberOf(bob.access, tea.id), key != Qt::Key_Escape);
    }

    // Signed out, reporting opens the web app's report page of the link.
    void reportSignedOutOpensTheWebPage()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        makeServer(ada, QStringLiteral("Tea Room"), true);
        auto opened = std::make_shared<QStringList>();
        links::setExternalLinkLauncher([opened](QUrl url) -> QCoro::Task<bool> {
            opened->append(url.toString(QUrl::FullyEncoded));
            co_return true;
        });
        QVERIFY(open({QStringLiteral("tea-room"), std::nullopt, std::nullopt, std::nullopt}));
        QVERIFY(loaded());
        testsupport::click(preview()->reportButton());
        QVERIFY(spinUntil([&] { return !opened->isEmpty(); }));
        QCOMPARE(opened->first(), QUrl(join_flow::reportPageUrl(QStringLiteral("tea-room"))).toString(QUrl::FullyEncoded));
        QVERIFY(preview()); // nothing else happened
    }
};

VEBRIN_TEST(TestJoinPreview)
#include "join_preview_test.moc"
