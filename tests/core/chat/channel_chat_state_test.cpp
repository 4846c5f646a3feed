// The channel chat state against the scripted peer, with manual timers and a set clock: first-page
// retries, the read mark of an open, paging and jumps, the send queue and its failures, echo
// matching, edits and deletes, live updates and the new-message sound.
#include <QSignalSpy>
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/api/ws_client.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/state_services.h"
#include "core/rewards/reward_celebrator.h"
#include "core/services/app_mode.h"
#include "core/services/community/member_service.h"
#include "core/services/env.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/sound/sound_notification_service.h"
#include "session_fixture.h"
#include "test_peer.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using testpeer::Reply;
using testsupport::await;
using testsupport::isoAt;
using testsupport::kBaseMs;
using testsupport::messagePage;

namespace {

const QString kPage = QStringLiteral("/channels/c1/messages");

Json stateMessage(const QString &id, const QString &author, qint64 ms, const QString &content = QString(),
             const QString &channel = QStringLiteral("c1"))
{
    return Json{{"id", id},
                {"channel_id", channel},
                {"author_id", author},
                {"content", content.isEmpty() ? QStringLiteral("text of ") + id : content},
                {"created_at", isoAt(ms)}};
}

QStringList idsOf(const QList<ChatMessage> &messages)
{
    QStringList ids;
    for (const ChatMessage &m : messages)
        ids.append(m.id());
    return ids;
}

class RecordingSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override { ++played; }
    void stop(const QString &) override {}
    int played = 0;
};

} // namespace

class TestChannelChatState : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::shared_ptr<RecordingSink> sink;
    std::unique_ptr<ChannelChatState> state;

    CommunityTarget here() const { return CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")); }
    int profileAsks() const
    {
        const QList<testpeer::Request> all = peer->requests();
        return int(std::count_if(all.begin(), all.end(), [](const testpeer::Request &r) {
            return r.path.startsWith(QLatin1String("/profiles"));
        }));
    }

    // Opens c1 on the given first page and waits until it shows.
    void openOn(const QList<Json> &firstPage, bool hasMore = false)
    {
        peer->route("GET", kPage, Reply::json(200, messagePage(firstPage, hasMore)));
        state = std::make_unique<ChannelChatState>(channelChatServicesOf(fx->session()), here());
        state->open({QStringLiteral("c1")});
        QTRY_VERIFY(!state->showSkeleton() && state->permissionsLoaded());
        QCOMPARE(state->messages().size(), firstPage.size());
    }

    // A channel of `count` messages "m0".."m<count-1>" a minute apart, served two at a time
    // before the cursor, newest page first.
    void serveChannel(int count)
    {
        peer->routeHandler("GET", kPage, [count](const testpeer::Request &r) {
            const QString cursor = QUrlQuery(r.query).queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded);
            const qint64 before = cursor.isEmpty()
                                      ? std::numeric_limits<qint64>::max()
                                      : QDateTime::fromString(cursor, Qt::ISODateWithMs).toMSecsSinceEpoch();
            QList<Json> older;
            for (int i = count - 1; i >= 0; --i) {
                const qint64 ms = kBaseMs + i * 60000;
                if (ms < before)
                    older.prepend(stateMessage(QStringLiteral("m%1").arg(i), "u2", ms));
            }
            const bool more = older.size() > 2;
            return Reply::json(200, messagePage(older.mid(std::max<qsizetype>(0, older.size() - 2)), more));
        });
    }

private Q_SLOTS:
    void init()
    {
        now = kBaseMs;
        QVERIFY(startSignedIn());
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
        sink = std::make_shared<RecordingSink>();
        fx->app().sounds().setSink(sink);
        fx->app().sounds().setVolume(1.0); // known: sounds start at once
        peer->route("GET", "/channels/c1/my-permissions", Reply::json(200, R"({"permissions": 3})"));
        peer->route("GET", "/channels/c2/my-permissions", Reply::json(200, R"({"permissions": 3})"));
        peer->route("GET", "/channels/c2/messages", Reply::json(200, messagePage({}, false)));
        peer->route("POST", kPage, Reply::json(200, "{}"));
    }
    void cleanup()
    {
        state.reset();
        stopSignedIn();
    }

    // Opening a channel reads it on its own server, even one the user had marked unread; a
    // refresh or a second open of the open channel leaves such a mark alone.
    void openingReadsTheChannel_data()
    {
        QTest::addColumn<QString>("steps"); // "mark" marks c1 unread; "open", "refresh" as named
        QTest::addColumn<int>("unread");
        QTest::newRow("marked unread, then opened: read") << "mark open" << 0;
        QTest::newRow("opened, marked unread, refreshed: still unread") << "open mark refresh" << 3;
        QTest::newRow("opened, marked unread, opened again: still unread") << "open mark open" << 3;
    }
    void openingReadsTheChannel()
    {
        QFETCH(QString, steps);
        QFETCH(int, unread);
        const QByteArray counts = R"({"channels":[{"channel_id":"c1","unread_count":3}]})";
        const QString other = QStringLiteral("https://other.example");
        ReadStateService &reads = fx->session().readState();
        reads.applyUnreadReply(other, *json::parse(counts));
        peer->route("GET", "/channels/unread", Reply::json(200, counts));
        peer->route("PUT", "/channels/c1/unread", Reply::json(200, R"({"unread": true})"));
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("mark"))
                QVERIFY(await(reads.markUnreadForServer(here().baseUrl, QStringLiteral("c1"))));
            else if (step == QLatin1String("refresh"))
                await(state->load());
            else if (!state)
                openOn({stateMessage("m1", "u2", kBaseMs)});
            else
                state->open({QStringLiteral("c1")});
        }
        QCOMPARE(reads.channel(here().baseUrl, QStringLiteral("c1")).value_or(ChannelUnread{}).unreadCount, unread);
        QCOMPARE(reads.channel(other, QStringLiteral("c1")).value_or(ChannelUnread{}).unreadCount, 3);
    }

    // The first page is retried after 2, 4, 6 and 8 s; the skeleton stays while there is nothing.
    void firstPageRetries_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QList<int>>("waits"); // seconds of each retry
        QTest::addColumn<int>("shown");
        QTest::newRow("three failures, then the page") << 3 << QList<int>{2, 4, 6} << 1;
        QTest::newRow("five failures give up") << 5 << QList<int>{2, 4, 6, 8} << 0;
    }
    void firstPageRetries()
    {
        QFETCH(int, failures);
        QFETCH(QList<int>, waits);
        QFETCH(int, shown);
        int served = 0;
        peer->routeHandler("GET", kPage, [&](const testpeer::Request &) {
            return served++ < failures ? Reply::json(500, "{}")
                                       : Reply::json(200, messagePage({stateMessage("m1", "u2", kBaseMs)}, false));
        });
        state = std::make_unique<ChannelChatState>(channelChatServicesOf(fx->session()), here());
        state->open({QStringLiteral("c1")});
        const auto startedWith = [this](std::chrono::milliseconds delay) {
            return std::count(timers().started().begin(), timers().started().end(), delay);
        };
        const auto nextWait = std::chrono::milliseconds((waits.last() + 2) * 1000);
        const auto nextBefore = startedWith(nextWait); // the read state's own timers
        for (qsizetype i = 0; i < waits.size(); ++i) {
            const auto delay = std::chrono::milliseconds(waits[i] * 1000);
            QTRY_COMPARE(state->loadRetries(), int(i) + 1); // failed, and its retry is set
            QCOMPARE(served, int(i) + 1);
            QVERIFY(timers().activeCount(delay) > 0); // the read marks' throttle may wait 2 s too
            QVERIFY(state->showSkeleton());
            while (timers().fire(delay)) {
            }
        }
        QTRY_COMPARE(served, waits.size() + 1);
        QTRY_VERIFY(!state->showSkeleton());
        QCOMPARE(state->messages().size(), shown);
        QCOMPARE(startedWith(nextWait), nextBefore); // no further retry
        QCOMPARE(state->loadRetries(), shown ? 0 : ChannelChatState::kMaxRetries);
    }

    // Many scroll events near the top while an older page loads ask for it once; a page of
    // messages already loaded changes only "has more".
    void olderPageOncePerApproach()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        peer->routeHandler("GET", kPage, [gate](const testpeer::Request &r) {
            if (!QUrlQuery(r.query).hasQueryItem(QStringLiteral("cursor")))
                return Reply::json(
                    200, messagePage({stateMessage("m5", "u2", kBaseMs + 5000), stateMessage("m6", "u2", kBaseMs + 6000)}, true));
            return Reply::json(
                       200,
                       messagePage({stateMessage("m4", "u2", kBaseMs + 4000), stateMessage("m5", "u2", kBaseMs + 5000)}, true))
                .heldBy(gate);
        });
        state = std::make_unique<ChannelChatState>(channelChatServicesOf(fx->session()), here());
        state->open({QStringLiteral("c1")});
        QTRY_COMPARE(state->messages().size(), 2);
        for (int i = 0; i < 20; ++i)
            state->onScroll(1900 + i, 2000);
        QTRY_COMPARE(gate->held(), 1);
        QVERIFY(state->loadingOlder());
        state->onScroll(1999, 2000);
        gate->open();
        QTRY_VERIFY(!state->loadingOlder());
        QCOMPARE(idsOf(state->messages()), (QStringList{"m4", "m5", "m6"}));
        QCOMPARE(peer->count("GET", kPage), 2);
        state->onScroll(500, 2000); // away from the top: nothing
        QCOMPARE(peer->count("GET", kPage), 2);
        state->onScroll(1800, 2000); // the next approach asks again
        QTRY_COMPARE(peer->count("GET", kPage), 3);
        QTRY_VERIFY(!state->loadingOlder());
        QCOMPARE(idsOf(state->messages()), (QStringList{"m4", "m5", "m6"})); // nothing new
        QVERIFY(state->hasMore());
    }

    // A jump loads older pages until the message is in, reveals and highlights it for 2 s; a
    // remembered time of the target stops the paging once the list reaches past it (compared as
    // times, whatever the zone of the text).
    void jumps_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("olderPages");
        QTest::newRow("three pages back") << QString() << true << 3;
        QTest::newRow("hint newer than the oldest loaded") << isoAt(kBaseMs + 9 * 60000) << false << 0;
        QTest::newRow("hint in another zone") << QStringLiteral("2026-03-01T13:02:00.000+01:00") << true << 3;
    }
    void jumps()
    {
        QFETCH(QString, hint);
        QFETCH(bool, found);
        QFETCH(int, olderPages);
        serveChannel(10);
        state = std::make_unique<ChannelChatState>(channelChatServicesOf(fx->session()), here());
        state->open({QStringLiteral("c1")});
        QTRY_COMPARE(idsOf(state->messages()), (QStringList{"m8", "m9"}));
        if (!hint.isEmpty())
            fx->session().messages().replyTargets().insert(
                "m2", Message::fromJson(Json{{"id", "m2"}, {"channel_id", "c1"}, {"created_at", hint}}));
        QSignalSpy revealed(state.get(), &ChannelChatState::revealRequested);
        QCOMPARE(await(state->jumpTo(QStringLiteral("m2"))), found);
        QCOMPARE(peer->count("GET", kPage), 1 + olderPages);
        QCOMPARE(revealed.size(), found ? 1 : 0);
        QCOMPARE(state->highlightedMessageId().has_value(), found);
        if (!found)
            return;
        QCOMPARE(idsOf(state->messages()).first(), QStringLiteral("m2"));
        QCOMPARE(*state->highlightedMessageId(), QStringLiteral("m2"));
        // The read marks' throttle runs on 2 s timers too.
        while (state->highlightedMessageId() && timers().fire(ChannelChatState::kHighlight)) {
        }
        QVERIFY(!state->highlightedMessageId());
    }

    // The echo of an own send replaces its temporary message when it comes less than 10 whole
    // seconds after it was written. Another member's same text within the window is a message of
    // its own and leaves the temporary one waiting for the echo.
    void echoWindow_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<QString>("echoAttachment");
        QTest::addColumn<bool>("otherFirst");
        QTest::addColumn<int>("rows");
        QTest::newRow("9 s replaces") << 9999 << QString() << false << 1;
        QTest::newRow("10 s does not") << 10000 << QString() << false << 2;
        QTest::newRow("attachment only on one side matches") << 3000 << QStringLiteral("/f/a.png") << false << 1;
        QTest::newRow("another member's same text first") << 2000 << QString() << true << 2;
    }
    void echoWindow()
    {
        QFETCH(int, afterMs);
        QFETCH(QString, echoAttachment);
        QFETCH(bool, otherFirst);
        QFETCH(int, rows);
        openOn({});
        QCOMPARE(state->send(QStringLiteral("  hello  ")), ChannelChatState::SendOutcome::queued);
        QCOMPARE(state->messages().size(), 1);
        const QString tempId = state->messages().first().id();
        QVERIFY(tempId.startsWith(QLatin1String("temp_")));
        QVERIFY(state->messages().first().isPending());
        QTRY_VERIFY(!state->messages().first().isPending()); // posted, waiting for the echo
        QCOMPARE(json::parse(peer->requests("POST", kPage).first().body)->value("content", ""), "hello");
        now += afterMs;
        int heard = 0;
        if (otherFirst) {
            state->onNewMessage(stateMessage("theirs", "u2", now - 1000, "hello"));
            QCOMPARE(idsOf(state->messages()), (QStringList{tempId, QStringLiteral("theirs")}));
            heard = sink->played;
        }
        Json echo = stateMessage("real", "me", now, "hello");
        if (!echoAttachment.isEmpty())
            echo["attachment_url"] = echoAttachment;
        state->onNewMessage(echo);
        QCOMPARE(state->messages().size(), rows);
        if (otherFirst) // the echo takes the temporary message's place
            QCOMPARE(idsOf(state->messages()), (QStringList{QStringLiteral("real"), QStringLiteral("theirs")}));
        else
            QCOMPARE(state->messages().last().id(), QStringLiteral("real"));
        QCOMPARE(sink->played, heard); // own messages are silent
    }

    // At most 10 sends in 10 s; the 11th starts a countdown from 10 minus the whole seconds since
    // the oldest of the ten (at least 1) and keeps the text.
    void rateLimit_data()
    {
        QTest::addColumn<int>("eleventhAfterMs");
        QTest::addColumn<ChannelChatState::SendOutcome>("outcome");
        QTest::addColumn<int>("countdown");
        QTest::newRow("3.2 s") << 3200 << ChannelChatState::SendOutcome::rateLimited << 7;
        QTest::newRow("exactly 10 s counts, starts at 1") << 10000 << ChannelChatState::SendOutcome::rateLimited << 1;
        QTest::newRow("just past the window") << 10001 << ChannelChatState::SendOutcome::queued << 0;
    }
    void rateLimit()
    {
        QFETCH(int, eleventhAfterMs);
        QFETCH(ChannelChatState::SendOutcome, outcome);
        QFETCH(int, countdown);
        openOn({});
        for (int i = 0; i < 10; ++i)
            QCOMPARE(state->send(QStringLiteral("n%1").arg(i)), ChannelChatState::SendOutcome::queued);
        now += eleventhAfterMs;
        QCOMPARE(state->send(QStringLiteral("one more")), outcome);
        QCOMPARE(state->cooldownSeconds(), countdown);
        QCOMPARE(state->messages().size(), outcome == ChannelChatState::SendOutcome::queued ? 11 : 10);
        if (countdown > 1) {
            QVERIFY(timers().fire(ChannelChatState::kCooldownTick));
            QCOMPARE(state->cooldownSeconds(), countdown - 1);
        }
        QTRY_COMPARE(peer->count("POST", kPage), state->messages().size());
    }

    // A send refused because the user is timed out fails it and everything still queued, and the
    // timeout takes the composer's place.
    void timeoutFailsTheQueue()
    {
        peer->route("POST", kPage,
                    Reply::json(403, R"({"error":"timed_out","code":"timed_out","until":"2026-03-01T13:00:00Z"})"));
        openOn({});
        for (const char *text : {"a", "b", "c"})
            QCOMPARE(state->send(QString::fromLatin1(text)), ChannelChatState::SendOutcome::queued);
        QTRY_VERIFY(state->myTimeout().has_value());
        QCOMPARE(peer->count("POST", kPage), 1);
        for (const ChatMessage &m : state->messages()) {
            QVERIFY(m.isFailed());
            QVERIFY(!m.isPending());
            QVERIFY(state->canRetry(m.id()));
        }
        QVERIFY(fx->session().chatStore().queue().isEmpty());
        QCOMPARE(state->send(QStringLiteral("d")), ChannelChatState::SendOutcome::locked);
        state->onRawFrame(Json{{"type", "member_timeout_cleared"}, {"user_id", "someone"}});
        QVERIFY(state->myTimeout().has_value());
        state->onRawFrame(Json{{"type", "member_timeout_cleared"}, {"user_id", "me"}});
        QVERIFY(!state->myTimeout().has_value());
    }

    // A failed send comes back with a retry; a retried one goes out again; one whose message is
    // gone is forgotten.
    void retries()
    {
        int served = 0;
        peer->routeHandler("POST", kPage,
                           [&](const testpeer::Request &) { return Reply::json(served++ == 0 ? 500 : 200, "{}"); });
        openOn({});
        QCOMPARE(state->send(QStringLiteral("try")), ChannelChatState::SendOutcome::queued);
        const QString id = state->messages().first().id();
        QTRY_VERIFY(state->canRetry(id));
        QVERIFY(state->messages().first().isFailed());
        state->retry(id);
        QVERIFY(state->messages().first().isPending());
        QTRY_VERIFY(!state->messages().first().isPending());
        QVERIFY(!state->messages().first().isFailed());
        QVERIFY(!state->canRetry(id));
        QCOMPARE(served, 2);
    }

    // A send belongs to the server of its chat: a send still queued when another server is
    // selected, and a failed one retried after that, go to the chat's server, in the order they
    // were written; the selected server hears of none.
    void sendsKeepTheirServer_data()
    {
        QTest::addColumn<bool>("retried");
        QTest::newRow("queued behind a held send") << false;
        QTest::newRow("failed, then retried") << true;
    }
    void sendsKeepTheirServer()
    {
        QFETCH(bool, retried);
        testpeer::TestPeer other;
        QVERIFY(other.listen());
        other.route("POST", kPage, Reply::json(200, "{}"));
        auto gate = std::make_shared<testpeer::Gate>();
        int served = 0;
        peer->routeHandler("POST", kPage, [&served, retried, gate](const testpeer::Request &) {
            const int n = served++;
            if (retried && n == 0)
                return Reply::json(500, "{}");
            return n == (retried ? 1 : 0) ? Reply::json(200, "{}").heldBy(gate) : Reply::json(200, "{}");
        });
        openOn({});
        QString failed;
        if (retried) {
            QCOMPARE(state->send(QStringLiteral("first")), ChannelChatState::SendOutcome::queued);
            failed = state->messages().first().id();
            QTRY_VERIFY(state->canRetry(failed));
        }
        QCOMPARE(state->send(QStringLiteral("held")), ChannelChatState::SendOutcome::queued);
        QTRY_COMPARE(gate->held(), 1);
        if (retried)
            state->retry(failed);
        else
            QCOMPARE(state->send(QStringLiteral("first")), ChannelChatState::SendOutcome::queued);
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), other.baseUrl()));
        gate->open();
        QTRY_COMPARE(peer->count("POST", kPage), retried ? 3 : 2);
        QTRY_VERIFY(fx->session().chatStore().queue().isEmpty() && !fx->session().chatStore().isSending());
        const auto posted = peer->requests("POST", kPage);
        QVERIFY(posted.last().body.contains("first"));
        QVERIFY(posted.value(posted.size() - 2).body.contains("held"));
        QCOMPARE(other.count("POST", kPage), 0);
    }

    // Queued and failed sends belong to the channel: a switch or a closed view does not stop
    // them, and a failed one is back with its retry when the channel opens again.
    void sendsOutliveTheView()
    {
        peer->route("POST", kPage, Reply::json(500, "{}"));
        openOn({});
        QCOMPARE(state->send(QStringLiteral("lost?")), ChannelChatState::SendOutcome::queued);
        const QString id = state->messages().first().id();
        state->open({QStringLiteral("c2")});
        QTRY_VERIFY(fx->session().chatStore().isFailed(id));
        QVERIFY(state->messages().isEmpty());
        state->open({QStringLiteral("c1")});
        QCOMPARE(state->indexOf(id), 0);
        QVERIFY(state->messages().first().isFailed());
        QVERIFY(state->canRetry(id));

        // Closing with sends queued: they still leave.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("POST", kPage, Reply::json(200, "{}").heldBy(gate));
        QTRY_VERIFY(!state->showSkeleton());
        QCOMPARE(state->send(QStringLiteral("one")), ChannelChatState::SendOutcome::queued);
        QCOMPARE(state->send(QStringLiteral("two")), ChannelChatState::SendOutcome::queued);
        QTRY_COMPARE(gate->held(), 1);
        state.reset();
        gate->open();
        QTRY_COMPARE(peer->count("POST", kPage), 3);
    }

    // Without an account the send is refused before anything changes, so the text stays.
    void signedOutKeepsTheText()
    {
        openOn({});
        await(fx->tokens().clearTokens());
        QCOMPARE(state->send(QStringLiteral("keep me")), ChannelChatState::SendOutcome::signedOut);
        QCOMPARE(peer->count("POST", kPage), 0);
    }

    // Edits and deletes change the list only once the server agreed.
    void editsAndDeletes_data()
    {
        QTest::addColumn<bool>("isEdit");
        QTest::addColumn<int>("status");
        QTest::newRow("edit accepted") << true << 200;
        QTest::newRow("edit refused") << true << 500;
        QTest::newRow("delete accepted") << false << 200;
        QTest::newRow("delete refused") << false << 500;
    }
    void editsAndDeletes()
    {
        QFETCH(bool, isEdit);
        QFETCH(int, status);
        openOn({stateMessage("m1", "me", kBaseMs, "before")});
        auto gate = std::make_shared<testpeer::Gate>();
        Json edited = stateMessage("m1", "me", kBaseMs, "after");
        edited["edited_at"] = isoAt(kBaseMs + 1000);
        peer->route(isEdit ? "PATCH" : "DELETE", "/messages/m1",
                    Reply::json(status, status == 200 ? (isEdit ? json::dump(edited) : "{}") : "{}").heldBy(gate));
        QSignalSpy notices(state.get(), &ChannelChatState::notice);
        auto running = isEdit ? state->edit("m1", "after") : state->remove("m1");
        QTRY_COMPARE(gate->held(), 1);
        QCOMPARE(state->messages().first().content(), QStringLiteral("before"));
        gate->open();
        const bool ok = await(std::move(running));
        QCOMPARE(ok, status == 200);
        QCOMPARE(notices.size(), ok ? 0 : 1);
        if (!ok) {
            QCOMPARE(state->messages().first().content(), QStringLiteral("before"));
        } else if (isEdit) {
            QCOMPARE(state->messages().first().content(), QStringLiteral("after"));
        } else {
            QVERIFY(state->messages().isEmpty());
            QVERIFY(fx->session().messages().replyTargets().value("m1").deletedAt().has_value());
        }
    }

    // A purge removes the messages like deletes: tombstones for replies, and the cache follows.
    void purgeLeavesTombstones()
    {
        openOn(
            {stateMessage("m1", "u2", kBaseMs), stateMessage("m2", "u2", kBaseMs + 1000), stateMessage("m3", "u2", kBaseMs + 2000)});
        state->onReactions("m1", {Json{{"emoji", "👍"}, {"count", 1}}});
        state->onMessagesPurged({"m1", "m3", "unknown"});
        QCOMPARE(idsOf(state->messages()), QStringList{"m2"});
        QVERIFY(state->reactionsOf("m1").isEmpty());
        for (const char *id : {"m1", "m3"}) {
            const Message stone = fx->session().messages().replyTargets().value(QString::fromLatin1(id));
            QVERIFY(stone.deletedAt().has_value());
            QVERIFY(stone.content().isEmpty());
        }
        QCOMPARE(idsOf(fx->session().chatStore().cached("c1").value()), QStringList{"m2"});
    }

    // A reload keeps what the page cannot know: pending and failed sends and socket messages newer
    // than the page; a socket message older than the page's newest is the page's to give.
    void reloadKeepsWhatThePageCannotKnow()
    {
        openOn({stateMessage("m1", "u2", kBaseMs)});
        now += 5000;
        peer->route("POST", kPage, Reply::json(500, "{}"));
        QCOMPARE(state->send(QStringLiteral("lost")), ChannelChatState::SendOutcome::queued);
        const QString failed = state->messages().last().id();
        QTRY_VERIFY(state->canRetry(failed));
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("POST", kPage, Reply::json(200, "{}").heldBy(gate));
        QCOMPARE(state->send(QStringLiteral("mine")), ChannelChatState::SendOutcome::queued);
        const QString pending = state->messages().last().id();
        state->onNewMessage(stateMessage("live", "u2", kBaseMs + 4000));
        state->onNewMessage(stateMessage("stale", "u2", kBaseMs - 1000));
        peer->route("GET", kPage, Reply::json(200, messagePage({stateMessage("m1", "u2", kBaseMs)}, false)));
        await(state->load());
        QCOMPARE(idsOf(state->messages()), (QStringList{"m1", failed, pending, "live"}));
        QVERIFY(state->messages().at(1).isFailed() && state->canRetry(failed));
        QVERIFY(state->messages().at(2).isPending());
        gate->open();
    }

    // The session keeps the newest messages of each of the channels read last, within bounds.
    void cacheBound()
    {
        ChannelChatStore &store = fx->session().chatStore();
        QList<ChatMessage> list;
        for (int i = 0; i <= ChannelChatStore::kMaxCachedMessages; ++i)
            list.append(ChatMessage::fromJson(stateMessage(QStringLiteral("m%1").arg(i), "u2", kBaseMs + i)));
        store.setCached(QStringLiteral("c0"), list);
        const QList<ChatMessage> kept = store.cached(QStringLiteral("c0")).value_or(QList<ChatMessage>());
        QCOMPARE(kept.size(), ChannelChatStore::kMaxCachedMessages);
        QCOMPARE(kept.first().id(), QStringLiteral("m1")); // the oldest went
        QCOMPARE(kept.last().id(), list.last().id());
        for (qint64 c = 1; c < ChannelChatStore::kMaxCachedChannels; ++c)
            store.setCached(QStringLiteral("c%1").arg(c), list.mid(0, 1));
        QVERIFY(store.cached(QStringLiteral("c0"))); // read: the most recent now
        store.setCached(QStringLiteral("one more"), list.mid(0, 1));
        QVERIFY(store.cached(QStringLiteral("c0")));
        QVERIFY(!store.cached(QStringLiteral("c1"))); // the one read longest ago went
        QVERIFY(store.cached(QStringLiteral("c2")));
    }

    // Another user's message at the newest marks read and scrolls; while scrolled away it is
    // counted and the view is asked to hold its rows.
    void arrivalsWhileScrolledAway()
    {
        openOn({stateMessage("m1", "u2", kBaseMs)});
        QSignalSpy scrolls(state.get(), &ChannelChatState::scrollToNewestRequested);
        QSignalSpy holds(state.get(), &ChannelChatState::rowsAboutToShift);
        state->onScroll(600, 2000);
        QVERIFY(state->scrolledAway());
        state->onNewMessage(stateMessage("m2", "u2", kBaseMs + 1000));
        QCOMPARE(state->unseenCount(), 1);
        QCOMPARE(holds.size(), 1);
        QCOMPARE(scrolls.size(), 0);
        state->onNewMessage(stateMessage("m3", "me", kBaseMs + 2000)); // sent from another device
        QCOMPARE(state->unseenCount(), 1);
        QCOMPARE(scrolls.size(), 1);
        state->onNewMessage(stateMessage("m2", "u2", kBaseMs + 1000)); // a repeat changes nothing
        QCOMPARE(state->messages().size(), 3);
        state->onScroll(50, 2000);
        QCOMPARE(state->unseenCount(), 0);
        QVERIFY(state->unreadDismissed());
    }

    // Each message sounds, except follow-ups of one author within 8 s after that author's
    // attachment message; a run of attachments keeps the quiet going. Own messages never sound.
    void soundRule_data()
    {
        QTest::addColumn<QStringList>("arrivals"); // author:kind:seconds
        QTest::addColumn<int>("sounds");
        QTest::newRow("three images, then text in 8 s")
            << QStringList{"u2:image:0", "u2:image:3", "u2:image:6", "u2:text:13"} << 1;
        QTest::newRow("text after text") << QStringList{"u2:text:0", "u2:text:1"} << 2;
        QTest::newRow("image, then text after 8 s") << QStringList{"u2:image:0", "u2:text:8"} << 2;
        QTest::newRow("another author") << QStringList{"u2:image:0", "u3:text:1"} << 2;
        QTest::newRow("own messages") << QStringList{"me:text:0", "me:text:1"} << 0;
    }
    void soundRule()
    {
        QFETCH(QStringList, arrivals);
        QFETCH(int, sounds);
        openOn({});
        int n = 0;
        for (const QString &arrival : arrivals) {
            const QStringList part = arrival.split(QLatin1Char(':'));
            now = kBaseMs + part[2].toLongLong() * 1000;
            Json m = stateMessage(QStringLiteral("x%1").arg(n++), part[0], now,
                             part[1] == QLatin1String("image") ? QStringLiteral("[Image]") : QStringLiteral("hi"));
            if (part[1] == QLatin1String("image"))
                m["attachment_url"] = "/f/x.png";
            state->onNewMessage(m);
        }
        QCOMPARE(sink->played, sounds);
    }

    // Typers go 3 s after their frame; own typing frames leave at most every 2 s.
    // Others typing show until 3 s after their last frame; a typer not known yet shows as "..."
    // until the profile comes.
    void typing()
    {
        peer->route("GET", "/profiles/u2",
                    Reply::json(200, R"({"id": "u2", "username": "bea", "display_name": "Bea"})"));
        openOn({});
        state->onTyping(Json{{"type", "typing"}, {"channel_id", "c1"}, {"user_id", "u2"}});
        state->onTyping(Json{{"type", "typing"}, {"channel_id", "c1"}, {"user_id", "me"}});
        QCOMPARE(state->typers().size(), 1);
        QCOMPARE(state->typers().first().name, QStringLiteral("..."));
        QTRY_COMPARE(state->typers().first().name, QStringLiteral("Bea"));
        QVERIFY(timers().fire(ChannelChatState::kTyperLife));
        QVERIFY(state->typers().isEmpty());

        // Their message ends their typing at once, and nobody else's.
        state->onTyping(Json{{"type", "typing"}, {"channel_id", "c1"}, {"user_id", "u2"}});
        state->onTyping(Json{{"type", "typing"}, {"channel_id", "c1"}, {"user_id", "u3"}});
        QCOMPARE(state->typers().size(), 2);
        state->onNewMessage(stateMessage("m9", "u2", now, "done"));
        QCOMPARE(state->typers().size(), 1);
        QCOMPARE(state->typers().first().userId, QStringLiteral("u3"));
    }

    // A flood of typing frames from thousands of ids: a bounded line, profiles asked only for the
    // typers it names, one live timer per typer; with a member list at hand strangers are no typers.
    void typingFloodStaysBounded()
    {
        bool listed = false; // no member list at first
        peer->routeHandler("GET", "/members", [&listed](const testpeer::Request &) {
            return listed ? Reply::json(200, R"({"members":[{"user_id":"u2"},{"user_id":"u3"}]})")
                          : Reply::json(500, R"({"error":"down"})");
        });
        openOn({});
        // Only the typers' profiles count: what opening asks for (the own profile and the like)
        // may still be on its way.
        const auto typerAsks = [this] {
            const QList<testpeer::Request> all = peer->requests();
            return int(std::count_if(all.begin(), all.end(), [](const testpeer::Request &r) {
                return r.path.startsWith(QLatin1String("/profiles/x"));
            }));
        };
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < 2000; ++i)
                state->onTyping(Json{{"type", "typing"}, {"channel_id", "c1"}, {"user_id", QStringLiteral("x%1").arg(i)}});
        QCOMPARE(state->typers().size(), ChannelChatState::kMaxTypers);
        QCOMPARE(timers().activeCount(ChannelChatState::kTyperLife), int(ChannelChatState::kMaxTypers));
        QTRY_COMPARE(typerAsks(), int(ChannelChatState::kNamedTypers));
        // The first named typer leaves: the next one in line is asked for.
        QVERIFY(timers().fire(ChannelChatState::kTyperLife));
        QCOMPARE(state->typers().size(), ChannelChatState::kMaxTypers - 1);
        QTRY_COMPARE(typerAsks(), int(ChannelChatState::kNamedTypers) + 1);
        while (timers().fire(ChannelChatState::kTyperLife)) {
        }
        QVERIFY(state->typers().isEmpty());

        listed = true;
        await(fx->session().members().loadMembers(here()));
        QCOMPARE(fx->session().members().isListedMember(here(), QStringLiteral("u2")), std::optional<bool>(true));
        state->onTyping(Json{{"type", "typing"}, {"channel_id", "c1"}, {"user_id", "stranger"}});
        state->onTyping(Json{{"type", "typing"}, {"channel_id", "c1"}, {"user_id", "u3"}});
        QCOMPARE(state->typers().size(), 1);
        QCOMPARE(state->typers().first().userId, QStringLiteral("u3"));
    }

    // Typing in the composer sends a typing frame at most every 2 s; sending a message is no typing.
    void typingFramesComeFromTheComposer()
    {
        await(fx->session().api().communityWs->connect());
        QVERIFY(peer->waitForSockets(1));
        openOn({});
        const auto typingFrames = [this] {
            int n = 0;
            for (const QString &f : peer->frames())
                n += json::parse(f.toUtf8()).value_or(Json::object()).value("type", "") == "typing" ? 1 : 0;
            return n;
        };
        state->noteTyping();
        QTRY_COMPARE(typingFrames(), 1);
        now += 1000;
        state->noteTyping();
        QCOMPARE(state->send(QStringLiteral("hello")), ChannelChatState::SendOutcome::queued);
        QTRY_COMPARE(peer->requests("POST", kPage).size(), 1);
        now += 1500;
        state->noteTyping();
        QTRY_COMPARE(typingFrames(), 2);
        QTest::qWait(50); // room for a third frame, which must not come
        QCOMPARE(typingFrames(), 2);
    }

    // The session's reward moments hear every edit and every send, and typing ends with the view.
    void theRewardMomentsHearTypingAndSends()
    {
        openOn({});
        rewards::RewardMoments &moments = fx->session().rewardMoments();
        QStringList actions;
        reactive::Subscription heard =
            moments.actions().listen(this, [&actions](const QString &action) { actions << action; });
        state->noteTyping();
        QVERIFY(moments.typing().value());
        QCOMPARE(moments.busyReason(), std::optional<QString>(QStringLiteral("typing")));
        QCOMPARE(state->send(QStringLiteral("hello")), ChannelChatState::SendOutcome::queued);
        QVERIFY(state->sendSticker(Json{{"id", "s1"}}));
        QCOMPARE(actions, (QStringList{QStringLiteral("message"), QStringLiteral("message")}));
        QCOMPARE(state->send(QStringLiteral("   ")), ChannelChatState::SendOutcome::empty);
        QCOMPARE(actions.size(), 2);
        state.reset();
        QVERIFY(!moments.typing().value());
        QVERIFY(moments.isQuiet());
        heard.cancel();
    }

    // A poll shows at once as a pending "[Poll]" row outside the send queue. The server's copy
    // takes its place whether the answer or the echo comes first (an echo of a listed message
    // leaves a second pending poll alone); a refusal marks the row failed without a retry; an
    // answer after a switch to another channel lands in the channel's cached list.
    void polls_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("answer, then echo") << "answer";
        QTest::newRow("echo, then answer") << "echo";
        QTest::newRow("refused") << "refused";
        QTest::newRow("answered after a switch") << "switched";
    }
    void polls()
    {
        QFETCH(QString, order);
        const QString polls = QStringLiteral("/channels/c1/polls");
        const Json copy = stateMessage("p1", "me", kBaseMs, "[Poll]");
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("POST", polls,
                    (order == QLatin1String("refused")
                         ? Reply::json(400, R"({"error":"INVALID_FIELD"})")
                         : Reply::json(201, json::dump(Json{{"poll", Json{{"id", "poll1"}}}, {"message", copy}})))
                        .heldBy(gate));
        openOn({stateMessage("m1", "u2", kBaseMs - 60000)});
        QSignalSpy notices(state.get(), &ChannelChatState::notice);
        auto posting = state->postPoll(NewPoll{.question = QStringLiteral("Lunch?"), .options = {"Soup", "Salad"}});
        QCOMPARE(state->messages().size(), 2);
        const ChatMessage temp = state->messages().last();
        QVERIFY(temp.id().startsWith(QLatin1String("temp_")));
        QCOMPARE(temp.content(), QStringLiteral("[Poll]"));
        QVERIFY(temp.isPending());
        QVERIFY(fx->session().chatStore().queue().isEmpty());
        QTRY_COMPARE(gate->held(), 1);
        QCOMPARE(json::parse(peer->requests("POST", polls).first().body)->value("question", ""), "Lunch?");

        if (order == QLatin1String("echo"))
            state->onNewMessage(copy);
        if (order == QLatin1String("switched"))
            state->open({QStringLiteral("c2")});
        gate->open();
        const bool created = await(std::move(posting));
        QCOMPARE(created, order != QLatin1String("refused"));

        if (order == QLatin1String("switched")) {
            const auto cached = fx->session().chatStore().cached(QStringLiteral("c1"));
            QVERIFY(cached.has_value());
            QCOMPARE(idsOf(*cached), QStringList({"m1", "p1"}));
            QVERIFY(!cached->last().isPending());
            return;
        }
        if (order == QLatin1String("refused")) {
            QCOMPARE(state->indexOf(temp.id()), 1);
            QVERIFY(state->messages().last().isFailed());
            QVERIFY(!state->messages().last().isPending());
            QVERIFY(!state->canRetry(temp.id()));
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().first().toString(), QStringLiteral("failed_send"));
            return;
        }
        QCOMPARE(idsOf(state->messages()), QStringList({"m1", "p1"}));
        QVERIFY(!state->messages().last().isPending());
        QVERIFY(notices.isEmpty());
        // A second poll waits for its own copy: the first one's echo is not it.
        auto second = state->postPoll(NewPoll{.question = QStringLiteral("Dinner?"), .options = {"A", "B"}});
        const QString secondTemp = state->messages().last().id();
        state->onNewMessage(copy);
        QCOMPARE(state->messages().size(), 3);
        QCOMPARE(state->messages().last().id(), secondTemp);
        QVERIFY(await(std::move(second)));
    }

    // Frames of the socket reach the open channel only.
    void socketFrames()
    {
        await(fx->session().api().communityWs->connect());
        QVERIFY(peer->waitForSockets(1));
        openOn({stateMessage("m1", "u2", kBaseMs)});
        peer->sendFrame(QString::fromStdString(
            Json{{"type", "new_message"}, {"channel_id", "c2"}, {"message", stateMessage("x", "u2", kBaseMs, "", "c2")}}
                .dump()));
        peer->sendFrame(QString::fromStdString(
            Json{{"type", "message_pinned"}, {"message", Json{{"id", "m1"}, {"channel_id", "c1"}}}}.dump()));
        peer->sendFrame(QString::fromStdString(
            Json{{"type", "new_message"}, {"channel_id", "c1"}, {"message", stateMessage("m2", "u2", kBaseMs + 1000)}}
                .dump()));
        QTRY_COMPARE(state->messages().size(), 2);
        QCOMPARE(state->messages().last().id(), QStringLiteral("m2"));
        QVERIFY(state->messages().first().isPinned());
    }
};

VEBRIN_TEST(TestChannelChatState)
#include "channel_chat_state_test.moc"
