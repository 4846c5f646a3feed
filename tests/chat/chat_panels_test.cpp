// The side panels beside the chat: pinned messages in two tabs that fail on their own, and the
// server search with its pause after typing, hits grouped by channel and a tap that opens one.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "chat_fixture.h"
#include "core/l10n/translations.h"
#include "features/chat/chat_panels.h"
#include "screens.h"
#include "test_registry.h"

using namespace chattest;

namespace {

// Builds the reply body that the pinned and the search routes share, an object with a "messages"
// array. No messages give an array with nothing in it, which the pins panel shows as "empty".
QByteArray list(const QList<Json> &messages)
{
    Json array = Json::array();
    for (const Json &m : messages)
        array.push_back(m);
    return json::dump(Json{{"messages", array}});
}

} // namespace

// Runs the two side panels against canned replies from the fixture's peer and follows what they
// show and which signals they send. Routes are set before a panel is built, and replaced in the
// middle of a test to turn a failure into a success. Replies arrive through the event loop, so
// results are waited for, while the pause after typing is driven by firing the fixture's timers by
// hand.
class TestChatPanels : public QObject
{
    Q_OBJECT

    Fixture f;

private Q_SLOTS:
    // The panels under test are locals of the test functions and so are gone before the session
    // they use is torn down.
    void cleanup() { f.tearDown(); }

    // Each tab shows its own list or its own failure; "retry" reloads both; a deleted pin has no
    // jump, a live one jumps to its message.
    void pinsPanel()
    {
        f.setUp();
        Json deleted = message("p2", "u2", kBaseMs + 1000, "gone");
        deleted["deleted_at"] = isoAt(kBaseMs + 2000).toStdString();
        f.peer->route("GET", "/channels/c1/pinned",
                      testpeer::Reply::json(200, list({message("p1", "u2", kBaseMs, "pinned words"), deleted})));
        f.peer->route("GET", "/channels/c1/pinned/me", testpeer::Reply::json(500, "{}"));
        PinnedMessagesPanel panel(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl()), QStringLiteral("c1"));
        panel.resize(340, 500);
        panel.show();
        // No reply can have been handled before the event loop runs, so the panel still has to say
        // "loading" here.
        QCOMPARE(panel.tabState(), QStringLiteral("loading"));
        QTRY_COMPARE(panel.tabState(), QStringLiteral("list"));
        const auto jumps = panel.tabBody()->findChildren<QPushButton *>(QStringLiteral("pin-jump"));
        QCOMPARE(jumps.size(), 1); // the deleted pin has none
        QSignalSpy jumped(&panel, &PinnedMessagesPanel::jumpRequested);
        QTest::mouseClick(jumps.first(), Qt::LeftButton);
        QCOMPARE(jumped.size(), 1);
        QCOMPARE(jumped.first(), (QVariantList{QStringLiteral("c1"), QStringLiteral("p1")}));
        QVERIFY(panel.tabBody()->findChildren<QLabel *>().size() > 0);

        QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("pinned_mine")), Qt::LeftButton);
        QCOMPARE(panel.tab(), 1);
        // Compared straight after the click without waiting, so the second tab has to be loaded
        // along with the first, not when it is opened.
        QCOMPARE(panel.tabState(), QStringLiteral("failed"));
        f.peer->route("GET", "/channels/c1/pinned/me", testpeer::Reply::json(200, list({})));
        QTest::mouseClick(panel.tabBody()->findChild<QPushButton *>(QStringLiteral("pinned-retry")), Qt::LeftButton);
        QTRY_COMPARE(panel.tabState(), QStringLiteral("empty"));
        panel.setTab(0);
        QCOMPARE(panel.tabState(), QStringLiteral("list"));
        testsupport::saveScreens(
            QStringLiteral("chat-pins-panel"),
            [this] {
                // The result of the wait is dropped on purpose: a panel stuck in loading gives a
                // picture of that state, not a failed check.
                auto *p = new PinnedMessagesPanel(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl()),
                                                  QStringLiteral("c1"));
                (void)QTest::qWaitFor([p] { return p->tabState() != QLatin1String("loading"); });
                return p;
            },
            QSize(340, 420));
    }

    // Typing searches once, 300 ms after the last key, over the channels given; hits are grouped
    // by channel and a tap asks to open the message. Clearing the field clears the results.
    void searchPanel()
    {
        f.setUp();
        f.peer->route("GET", "/channels/c1/messages/search",
                      testpeer::Reply::json(200, list({message("h1", "u2", kBaseMs, "the Blue whale"),
                                                       message("h2", "u3", kBaseMs + 5, "blue sky")})));
        // The second channel has no hits, so both cards come from c1, yet it needs a route because
        // the panel searches each channel it is given.
        f.peer->route("GET", "/channels/c2/messages/search", testpeer::Reply::json(200, list({})));
        SearchResultsPanel panel(
            f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl()),
            {{QStringLiteral("c1"), QStringLiteral("general")}, {QStringLiteral("c2"), QStringLiteral("random")}});
        panel.resize(340, 500);
        panel.show();
        QTest::keyClicks(panel.field(), QStringLiteral("blue"));
        QCOMPARE(f.peer->requests("GET", "/channels/c1/messages/search").size(), 0);
        // Fires the pause's timer at once in place of waiting 300 ms; the check fails if typing
        // started no such timer. Four keys then lead to the one request counted below.
        QVERIFY(f.timers().fire(SearchResultsPanel::kDebounce));
        QTRY_COMPARE(panel.hitCards().size(), 2);
        QCOMPARE(f.peer->requests("GET", "/channels/c1/messages/search").size(), 1);
        QCOMPARE(
            panel.statusText(),
            i18n::trArgs(QStringLiteral("search_results"), {{QStringLiteral("count"), QStringLiteral("2")}}).toUpper());
        // The card's last label holds the message text. "blue" matches "Blue" without regard to
        // case, and the bold part keeps the capital of the message.
        const QString shown = panel.hitCards().first()->findChildren<QLabel *>().last()->text();
        QCOMPARE(shown, QStringLiteral("the <b>Blue</b> whale"));
        QSignalSpy tapped(&panel, &SearchResultsPanel::resultTapped);
        QTest::mouseClick(panel.hitCards().at(1), Qt::LeftButton);
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(tapped.first(), (QVariantList{QStringLiteral("c1"), QStringLiteral("h2")}));
        testsupport::saveScreens(
            QStringLiteral("chat-search-panel"),
            [this] {
                // Given c1 alone, whose two hits are what the wait below looks for.
                auto *p = new SearchResultsPanel(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl()),
                                                 {{QStringLiteral("c1"), QStringLiteral("general")}});
                p->field()->setText(QStringLiteral("blue"));
                f.timers().fire(SearchResultsPanel::kDebounce);
                (void)QTest::qWaitFor([p] { return p->hitCards().size() == 2; });
                return p;
            },
            QSize(340, 420));

        // Clearing goes through the same pause as typing, so the hits stay until the timer fires
        // and the status returns to the search prompt.
        panel.field()->clear();
        QVERIFY(f.timers().fire(SearchResultsPanel::kDebounce));
        QTRY_COMPARE(panel.hitCards().size(), 0);
        QCOMPARE(panel.statusText(), i18n::tr(QStringLiteral("search_messages")).toUpper());
    }
};

VEBRIN_TEST(TestChatPanels)
#include "chat_panels_test.moc"
