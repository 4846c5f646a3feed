// Opening links inside the app (join preview, message jump, subdomain lookup), outside it, and
// links handed to the program by the desktop.
#include <QtTest>

#include <QTemporaryDir>

#include "await.h"
#include "core/base/async.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/utils/links/deep_link_handler.h"
#include "core/utils/links/internal_links.h"
#include "core/utils/links/link_context.h"
#include "core/utils/links/message_links.h"
#include "core/utils/links/open_link.h"
#include "core/utils/links/pending_join.h"
#include "log_capture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace links;
using testsupport::await;

#include "metatypes.h"

namespace {

// Matches appBaseUrl() only while no APP_URL is loaded, so init() has to unload the env file
// before a test builds links on it.
const QString kApp = QStringLiteral("https://app.vebrin.chat");

// Plays the screen a link is opened from. The openers see it through LinkContext alone, so what
// they would have shown ends up in two lists a test can compare. The flags are read at each call,
// so a test may turn one off after construction.
class RecordingContext : public LinkContext
{
public:
    bool mounted = true;
    bool hasSnackHost = true;
    QList<JoinPreviewRequest> previews;
    QStringList notices;

    bool isMounted() const override { return mounted; }
    void pushJoinPreview(const JoinPreviewRequest &request) override { previews << request; }
    // Returning false tells the caller that the notice was not shown, and nothing is recorded
    // then. Text and duration are joined into one string, so a single comparison covers both: a
    // notice shown for 4 s ends in " / 4000".
    bool showSnackBar(const QString &text, std::chrono::milliseconds duration) override
    {
        if (!hasSnackHost)
            return false;
        notices << text + QStringLiteral(" / ") + QString::number(duration.count());
        return true;
    }
};

// Spins the event loop until `done` holds (detached tasks finish on later turns).
bool waitUntil(const std::function<bool()> &done)
{
    // Returns true as soon as the condition holds and false after 5 seconds, so each caller wraps
    // it in QVERIFY. The condition is evaluated repeatedly and must have no side effects.
    return QTest::qWaitFor(done, 5000);
}

} // namespace

// The launcher and clipboard hooks are replaced by recorders, so a test can tell where a link
// went: to a preview in its RecordingContext, to m_launched, or to m_clipboard. The hooks, the env
// file, the translations and the shared app's mode outlive a single test, which is why init() sets
// them up anew for each test and data row.
class TestLinkOpening : public QObject
{
    Q_OBJECT

private:
    // Holds what reached the recording launcher, whatever it answered. It stays empty when a test
    // installs its own launcher.
    QStringList m_launched;
    // Gets one entry for each copy, so its size counts the writes.
    QStringList m_clipboard;
    // Read when the launcher runs, not when it is installed, so a test can set it to false after
    // init() has finished.
    bool m_launchAnswer = true;
    // The links' memory and their handler, fresh for each test.
    struct Links
    {
        // The handler is constructed from the other two members. C++ initialises members in the
        // order they are declared and destroys them in reverse, so the handler must stay last.
        PendingJoin join;
        PendingReferral referral;
        DeepLinkHandler handler{join, referral};
    };
    // Filled by init() and released by cleanup(). The three accessors below dereference it without
    // a check and may be used only between the two.
    std::unique_ptr<Links> m_links;
    PendingJoin &join() { return m_links->join; }
    PendingReferral &referral() { return m_links->referral; }
    DeepLinkHandler &deepLinks() { return m_links->handler; }

private Q_SLOTS:
    void init()
    {
        EnvFile::unload();
        // deepLinkReferral switches the shared app to offgrid. A failing QVERIFY returns from the
        // test function at once, so its own way back at the end may not run; resetting here keeps
        // the next test independent of that.
        testsupport::app().mode().reset();
        resetLinkHooksForTesting();
        m_links = std::make_unique<Links>();
        // failedExternalOpenCopiesTheLink compares a notice word for word, so a language chosen
        // elsewhere must not still be active.
        i18n::resetForTesting();
        m_launched.clear();
        m_clipboard.clear();
        m_launchAnswer = true;
        // The hooks are reset first and the recorders installed afterwards, so that the reset
        // cannot undo them. This lambda is a coroutine: its captured this lives in the lambda
        // object and not in the coroutine frame, so the installed launcher must stay alive until a
        // launch has finished. The url is taken by value, which gives the frame its own copy.
        setExternalLinkLauncher([this](QUrl url) -> QCoro::Task<bool> {
            m_launched << url.toString();
            co_return m_launchAnswer;
        });
        setClipboardWriter([this](const QString &text) { m_clipboard << text; });
    }
    // Qt Test calls this after a failed test too. The recorders hold a pointer to this object, so
    // they are replaced by empty functions here and do not stay installed beyond the test.
    void cleanup()
    {
        setExternalLinkLauncher({});
        setClipboardWriter({});
        resetLinkHooksForTesting();
        testsupport::app().mode().reset();
        m_links.reset();
    }

    // With no message link opener installed, a link that names a message still leads to the
    // preview. The request takes its slug from the path and code, channel and message from the
    // query; channel_name=general has no place in it. The preview is there when the call returns,
    // so no waiting is needed.
    void joinLinkOpensPreviewWithChannelAndMessage()
    {
        RecordingContext context;
        QVERIFY(tryOpenInternalLink(&context, kApp + "/j/abc?code=XY12&channel=c1&channel_name=general&message=m1"));
        QCOMPARE(context.previews.size(), 1);
        QVERIFY(context.previews.first() ==
                (JoinPreviewRequest{"abc", QStringLiteral("XY12"), QStringLiteral("c1"), QStringLiteral("m1")}));
        QVERIFY(m_launched.isEmpty());
    }

    void messageLinkJumpsWhenTheOpenerKnowsTheServer()
    {
        RecordingContext context;
        QStringList calls;
        bool known = true;
        // The opener's answer decides what happens next: true ends the matter, false lets the
        // preview open. The returned token stands for this one installation. The lambda refers to
        // local variables, so it must be gone before they are.
        const quint64 token = installMessageLinkOpener([&](const QString &slug, const QString &ch, const QString &msg) {
            calls << slug + "/" + ch + "/" + msg;
            return known;
        });
        QVERIFY(openJoinLink(&context, kApp + "/j/abc?channel=c1&message=m1"));
        QCOMPARE(calls, QStringList{"abc/c1/m1"});
        QVERIFY(context.previews.isEmpty());

        // Not a member: the preview opens instead, and carries the target.
        known = false;
        QVERIFY(openJoinLink(&context, kApp + "/j/abc?channel=c1&message=m1"));
        QCOMPARE(context.previews.size(), 1);
        QCOMPARE(context.previews.first().message, std::optional<QString>(QStringLiteral("m1")));

        // An older screen removing its handler leaves the newer one in place.
        const quint64 newer = installMessageLinkOpener([](auto &&...) { return true; });
        // The second installation took the place of the first, so the first token no longer
        // matches and removing it changes nothing. Only the token of the current opener empties
        // the slot.
        removeMessageLinkOpener(token);
        QVERIFY(hasMessageLinkOpener());
        removeMessageLinkOpener(newer);
        QVERIFY(!hasMessageLinkOpener());
    }

    // Taking a link over needs both an app host and a join path. The first row has only the path,
    // the last only the host, and the middle one neither.
    void outsideLinksAreNotTakenOver_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("other host, join path") << "https://evil.example/j/abc";
        QTest::newRow("other host") << "https://example.com/page";
        QTest::newRow("app host, no join path") << kApp + "/settings";
    }
    void outsideLinksAreNotTakenOver()
    {
        QFETCH(QString, url);
        RecordingContext context;
        // False tells the caller that nothing was done with the link, so dealing with it is still
        // up to the caller.
        QVERIFY(!tryOpenInternalLink(&context, url));
        QVERIFY(context.previews.isEmpty());
    }

    void subdomainLinkResolvesItsServer()
    {
        QStringList asked;
        // Stands in for the server lookup and answers for one host only. The comparison is exact,
        // so it also relies on the host arriving in lower case: the link says MyGuild, yet asked
        // holds "myguild.vebrin.chat".
        setSubdomainSlugResolver([&asked](QString host) -> QCoro::Task<std::optional<QString>> {
            asked << host;
            co_return host == QLatin1String("myguild.vebrin.chat") ? std::optional<QString>(QStringLiteral("myguild"))
                                                                   : std::nullopt;
        });
        RecordingContext context;
        // True means the link was taken over, not that the preview is open. The lookup finishes on
        // a later turn of the event loop, hence the wait before the preview is read. The slug then
        // comes from the resolver and the code from the path after /invite/.
        QVERIFY(tryOpenInternalLink(&context, QStringLiteral("https://MyGuild.vebrin.chat/invite/abcdef")));
        QVERIFY(waitUntil([&] { return !context.previews.isEmpty(); }));
        QVERIFY(context.previews.first() == (JoinPreviewRequest{"myguild", QStringLiteral("abcdef"), {}, {}}));
        QCOMPARE(asked, QStringList{"myguild.vebrin.chat"});

        // No server claims the host: the system browser gets the link.
        QVERIFY(tryOpenInternalLink(&context, QStringLiteral("https://nobody.vebrin.chat")));
        QVERIFY(waitUntil([&] { return !m_launched.isEmpty(); }));
        QCOMPARE(m_launched, QStringList{"https://nobody.vebrin.chat"});
        QCOMPARE(context.previews.size(), 1);

        // A known slug skips the lookup.
        QVERIFY(openJoinLink(&context, QStringLiteral("https://other.vebrin.chat/abcdef"), QStringLiteral("known")));
        // The preview is read without waiting, because with the slug given there is nothing to
        // look up. The list of asked hosts still has the two entries from the links before.
        QCOMPARE(context.previews.last(), (JoinPreviewRequest{"known", QStringLiteral("abcdef"), {}, {}}));
        QCOMPARE(asked.size(), 2);
    }

    void subdomainAnswerForAClosedScreenIsDropped()
    {
        // Holds the lookup open until the test releases it, so the screen can be deleted while the
        // answer is still on its way. The resolver shares ownership of the gate.
        auto gate = std::make_shared<async::CompletionSignal>();
        setSubdomainSlugResolver([gate](QString) -> QCoro::Task<std::optional<QString>> {
            co_await gate->wait();
            co_return std::optional<QString>(QStringLiteral("myguild"));
        });
        // Created on the heap so the test can end its life in the middle of the lookup. Once it is
        // deleted, the code resuming after the lookup must not touch the pointer it was given.
        auto *context = new RecordingContext;
        QVERIFY(tryOpenInternalLink(context, QStringLiteral("https://myguild.vebrin.chat")));
        delete context;
        gate->complete();
        // Something that must not happen cannot be waited for with a condition, so this gives the
        // event loop a fixed time. The recorded previews went with the context, which leaves the
        // launcher as the thing to look at.
        QTest::qWait(20); // room for a launch, which must not come
        QVERIFY(m_launched.isEmpty());
    }

    void externalOpen()
    {
        RecordingContext context;
        // await runs the task to its end and hands back its result. After a successful open the
        // clipboard and the notices must both be untouched, since copying is only the fallback.
        QVERIFY(await(openExternalLink(&context, QStringLiteral("https://example.com/a"))));
        QCOMPARE(m_launched, QStringList{"https://example.com/a"});
        QVERIFY(m_clipboard.isEmpty());
        QVERIFY(context.notices.isEmpty());
        // The scheme is recognised in any letter case, and mail links count as openable just like
        // web links.
        QVERIFY(await(openExternalLink(&context, QStringLiteral("MAILTO:a@b.example"))));
    }

    // Not opened: the link is copied and the user told, for 4 s; an ftp link never reaches the
    // system; a failing launcher counts as not opened and is logged.
    void failedExternalOpenCopiesTheLink_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("mode"); // 0 refused, 1 throws, 2 not openable
        // The address expected in the warning. Only the rows of mode 1 read it, so the others
        // leave it empty.
        QTest::addColumn<QString>("logged");
        QTest::newRow("refused") << "https://example.com/a" << 0 << "";
        QTest::newRow("launcher throws") << "https://example.com/b" << 1 << "https://example.com/b";
        // The log gets the address without user info, query and fragment, while the clipboard
        // still gets the full link, as the comparison with url shows.
        QTest::newRow("launcher throws, credentials left out of the log")
            << "https://user:pw@example.com/b?invite=x#y" << 1 << "https://example.com/b";
        QTest::newRow("ftp") << "ftp://example.com/c" << 2 << "";
        // The bracket of the IPv6 host is never closed, so this does not parse as a URL. The text
        // is copied all the same.
        QTest::newRow("not a url") << "http://[::1" << 2 << "";
    }
    void failedExternalOpenCopiesTheLink()
    {
        QFETCH(QString, url);
        QFETCH(int, mode);
        QFETCH(QString, logged);
        // Makes the recording launcher refuse. This matters for mode 0 only: mode 1 brings its own
        // launcher, and mode 2 must not get as far as a launcher.
        m_launchAnswer = false;
        if (mode == 1)
            setExternalLinkLauncher([](QUrl) -> QCoro::Task<bool> {
                // The co_return below is never reached, but it makes the lambda a coroutine. The
                // exception is therefore kept in the task and rethrown where the task is awaited,
                // instead of leaving the call itself.
                throw std::runtime_error("no handler");
                co_return true;
            });
        RecordingContext context;
        // Must be registered before the open, as it applies to messages still to come. It is also
        // a check: Qt Test fails the test if the announced warning never arrives.
        if (mode == 1)
            QTest::ignoreMessage(QtWarningMsg, qPrintable("[link] could not open " + logged + ": no handler"));
        QVERIFY(!await(openExternalLink(&context, url)));
        QCOMPARE(m_clipboard, QStringList{url});
        QCOMPARE(context.notices, QStringList{"No app could open the link, so it was copied / 4000"});
        if (mode == 2)
            QVERIFY(m_launched.isEmpty());
    }

    void failedOpenOnAnUnmountedScreenOnlyCopies()
    {
        m_launchAnswer = false;
        RecordingContext context;
        // Copying does not depend on the screen, but the notice does: an unmounted screen gets
        // none. A null context is handled the same way, so the second call adds one more copy and
        // nothing else.
        context.mounted = false;
        QVERIFY(!await(openExternalLink(&context, QStringLiteral("https://example.com"))));
        QCOMPARE(m_clipboard.size(), 1);
        QVERIFY(context.notices.isEmpty());
        QVERIFY(!await(openExternalLink(nullptr, QStringLiteral("https://example.com"))));
        QCOMPARE(m_clipboard.size(), 2);
    }

    void pendingJoinEmptinessRules()
    {
        // The arguments are slug, code, channel and message. An empty string counts as absent, so
        // the code given as QString() reads back as no value and not as an empty one.
        join().set(QStringLiteral("abc"), QString(), QStringLiteral("c1"), QStringLiteral("m1"));
        QCOMPARE(join().slug(), std::optional<QString>(QStringLiteral("abc")));
        QCOMPARE(join().code(), std::optional<QString>());
        QCOMPARE(join().message(), std::optional<QString>(QStringLiteral("m1")));
        // A message without a channel is not kept.
        join().set(QStringLiteral("abc"), QStringLiteral("k"), QString(), QStringLiteral("m1"));
        QCOMPARE(join().channel(), std::optional<QString>());
        QCOMPARE(join().message(), std::optional<QString>());
        join().clear();
        QVERIFY(!join().isPending());

        // The rule for messages holds for a finished join as well: without a channel, "m1" is
        // dropped and only the server "s1" is kept.
        join().markJoined(QStringLiteral("s1"), std::nullopt, QStringLiteral("m1"));
        QVERIFY(join().joined() == (PendingJoin::Joined{"s1", std::nullopt, std::nullopt}));
        join().markJoined(QStringLiteral("s1"), QStringLiteral("c1"), QStringLiteral("m1"));
        // takeJoined() hands the value over and forgets it, so the same join cannot be acted on
        // twice. joined() only looks and leaves it in place.
        const auto joined = join().takeJoined();
        QVERIFY(joined == (PendingJoin::Joined{"s1", QStringLiteral("c1"), QStringLiteral("m1")}));
        QVERIFY(!join().joined());
    }

    void deepLinkRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<std::optional<QString>>("channel");
        QTest::addColumn<std::optional<QString>>("message");
        // In a custom-scheme link the word after "//" is the host, so "join" is the host here and
        // the slug is the first path segment.
        QTest::newRow("join host") << "vebrin://join/abc?code=k1" << true << "abc" << std::optional<QString>()
                                   << std::optional<QString>();
        QTest::newRow("j host") << "vebrin://j/abc?channel=c1&message=m1" << true << "abc"
                                << std::optional<QString>("c1") << std::optional<QString>("m1");
        // Here the host is neither "join" nor "j", so the path has to say it: /j/abc gives the
        // slug, as in a web link.
        QTest::newRow("other host, generic rule")
            << "vebrin://x/j/abc" << true << "abc" << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("web form") << kApp + "/j/abc" << true << "abc" << std::optional<QString>()
                                  << std::optional<QString>();
        QTest::newRow("message without channel")
            << "vebrin://j/abc?message=m1" << true << "abc" << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("no slug") << "vebrin://j/" << false << "" << std::optional<QString>()
                                 << std::optional<QString>();
        // The answer is about joins only. A link that brings nothing but a referral returns false;
        // deepLinkReferral shows that the referral is stored even so.
        QTest::newRow("only ref") << "vebrin://open?ref=FRIEND" << false << "" << std::optional<QString>()
                                  << std::optional<QString>();
    }
    void deepLinkRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, recorded);
        QCOMPARE(deepLinks().applyUri(testsupport::app().mode(), QUrl(url)), recorded);
        // The returned value and the stored state must agree, so that a caller can act on the
        // answer alone.
        QCOMPARE(join().isPending(), recorded);
        // Without a recorded link slug() has no value, and dereferencing it below would be
        // undefined.
        if (!recorded)
            return;
        QFETCH(QString, slug);
        QFETCH(std::optional<QString>, channel);
        QFETCH(std::optional<QString>, message);
        QCOMPARE(*join().slug(), slug);
        QCOMPARE(join().channel(), channel);
        QCOMPARE(join().message(), message);
    }

    // Percent-encoded characters are checked after decoding: a slug, code or id holding what that
    // kind never holds refuses the whole link, whichever way it arrives.
    void hostileLinksAreRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("path climbing, new line") << "vebrin://j/..%2F..%2Fadmin%0Aline2";
        QTest::newRow("web form, path climbing") << kApp + "/j/..%2F..%2Fadmin%0Aline2";
        QTest::newRow("dot dot") << "vebrin://j/%2E%2E";
        QTest::newRow("escape in slug") << "vebrin://join/abc%1B%5B31m";
        QTest::newRow("DEL in slug") << "vebrin://j/abc%7F";
        QTest::newRow("bidi override in slug") << "vebrin://j/abc%E2%80%AEgpj";
        QTest::newRow("line separator in slug") << "vebrin://j/abc%E2%80%A8x";
        // %25 stands for a percent sign, so decoding once gives "abc%41". It is not decoded a
        // second time into "abcA"; the percent sign that is left refuses the link.
        QTest::newRow("percent left after decoding") << "vebrin://j/abc%2541";
        QTest::newRow("new line in code") << "vebrin://j/abc?code=k1%0Ax";
        QTest::newRow("slash in code") << "vebrin://j/abc?code=..%2Fk1";
        QTest::newRow("slash in channel id") << "vebrin://j/abc?channel=c%2F1&message=m1";
        QTest::newRow("tab in message id") << kApp + "/j/abc?channel=c1&message=m%091";
        // Every character is acceptable here, so the length of 101 is the only reason to refuse.
        QTest::newRow("overlong slug") << "vebrin://j/" + QString(101, QLatin1Char('a'));
        QTest::newRow("control in channel name") << kApp + "/j/abc?channel_name=gen%0Deral";
    }
    void hostileLinksAreRefused()
    {
        QFETCH(QString, url);
        testsupport::LogCapture log;
        // A join link carries no message id: the message link refuses that row alone.
        if (!url.contains(QLatin1String("message=m%09")))
            QVERIFY(!links::parseJoinLink(url));
        // The custom-scheme rows fail here for their scheme alone, since message links are web
        // addresses only. The web rows without a message would be turned away as well.
        QVERIFY(!links::parseMessageLink(url));
        // channel_name is not part of the deep-link rule; every other row is refused there too.
        if (!url.contains(QLatin1String("channel_name"))) {
            QVERIFY(!deepLinks().applyUri(testsupport::app().mode(), QUrl(url)));
            QVERIFY(!join().isPending());
            QVERIFY(log.contains(QStringLiteral("[link] refused a join link")));
            // A refused link may be mentioned in the log, but not with its raw control characters:
            // a decoded new line would split the entry in two, and an escape character could
            // change how a terminal shows it.
            for (const QString &line : log.lines())
                QVERIFY2(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\x1b')), qPrintable(line));
        }
    }

    // The referral is handled apart from the join. The first link has no slug, so the answer is
    // false, yet its code is stored, decoded and trimmed from " FRIEND " to "FRIEND".
    void deepLinkReferral()
    {
        referral().clear();
        QVERIFY(!deepLinks().applyUri(testsupport::app().mode(),
                                      QUrl(QStringLiteral("vebrin://open?ref=%20FRIEND%20"))));
        QCOMPARE(referral().code(), std::optional<QString>(QStringLiteral("FRIEND")));
        // A blank referral leaves the stored one.
        deepLinks().applyUri(testsupport::app().mode(), QUrl(QStringLiteral("vebrin://j/abc?ref=%20")));
        QCOMPARE(referral().code(), std::optional<QString>(QStringLiteral("FRIEND")));

        // Offgrid mode: nothing at all, not even the referral.
        join().clear();
        // The link before left "abc" pending and "FRIEND" stored. Both have to go first, or the
        // checks for emptiness below would see old values.
        referral().clear();
        QTemporaryDir dir;
        testsupport::app().setPreferences(std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        testsupport::app().mode().enterOffgrid();
        QVERIFY(!deepLinks().applyUri(testsupport::app().mode(), QUrl(QStringLiteral("vebrin://j/abc?ref=FRIEND"))));
        QVERIFY(!join().isPending());
        QVERIFY(!referral().code());
        // Offgrid is left while the preferences are still set. They are dropped next, before the
        // temporary directory deletes itself at the end of the function.
        testsupport::app().mode().exitToCore();
        testsupport::app().setPreferences(nullptr);
    }

    void coldStartAndRunningLinks()
    {
        // The link is picked out from among the program name and an option, and becomes the one
        // the receiver reports as its initial link.
        auto receiver = std::make_shared<LocalAppLinkReceiver>(
            LocalAppLinkReceiver::linkFromArguments({"vebrin", "--autostart", "vebrin://j/first"}));
        deepLinks().setReceiver(receiver);
        int rebuilds = 0;
        deepLinks().setRootNavigator([&rebuilds] {
            ++rebuilds;
            return true;
        });
        await(deepLinks().captureColdStart(testsupport::app().mode()));
        QCOMPARE(join().slug(), std::optional<QString>(QStringLiteral("first")));
        QCOMPARE(rebuilds, 0); // the first screen shows it; start-up never navigates

        deepLinks().listen(testsupport::app().mode());
        deepLinks().listen(testsupport::app().mode()); // a second call replaces the first listener
        // Both links are delivered before the event loop turns. The first records a join and asks
        // for a rebuild; the second carries only a referral and must not. If both listeners were
        // still attached, the first link alone would count twice.
        receiver->deliver(QUrl(QStringLiteral("vebrin://j/second")));
        receiver->deliver(QUrl(QStringLiteral("vebrin://open?ref=x")));
        QVERIFY(waitUntil([this] { return join().slug() == QStringLiteral("second"); }));
        QTest::qWait(10); // room for a second rebuild, which must not come
        QCOMPARE(rebuilds, 1);
    }

    // What a link brought belongs to its app: a fresh app context has no pending join or referral.
    void linksBelongToTheirApp()
    {
        AppContext::Options options;
        options.preferences = std::make_shared<Preferences>(QString());
        AppContext first(options);
        QVERIFY(first.deepLinks().applyUri(first.mode(), QUrl(QStringLiteral("vebrin://j/abc?ref=FRIEND"))));
        QVERIFY(first.pendingJoin().isPending());
        QCOMPARE(first.pendingReferral().code(), std::optional<QString>(QStringLiteral("FRIEND")));

        options.preferences = std::make_shared<Preferences>(QString());
        // The first context is still alive with its join and referral, so any state shared between
        // the two would show up here.
        AppContext second(options);
        QVERIFY(!second.pendingJoin().isPending());
        QVERIFY(!second.pendingReferral().code());
    }

    void coldStartFailureIsIgnored()
    {
        class Failing : public AppLinkReceiver
        {
        public:
            QCoro::Task<std::optional<QUrl>> initialLink() override
            {
                // As the function is a coroutine, the exception surfaces when the task is awaited.
                // captureColdStart() has to catch it there; otherwise await would throw it into
                // the test.
                throw std::runtime_error("no link service");
                co_return std::nullopt;
            }
            reactive::Broadcast<QUrl> &links() override { return m_links; }
            reactive::Broadcast<QUrl> m_links;
        };
        deepLinks().setReceiver(std::make_shared<Failing>());
        await(deepLinks().captureColdStart(testsupport::app().mode()));
        QVERIFY(!join().isPending());
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file,
// so its meta-object code has to be compiled together with it.
VEBRIN_TEST(TestLinkOpening)
#include "link_opening_test.moc"
