// One open direct conversation against the scripted peer, on manual timers and a set clock: a send
// shows at once and its echo replaces it, the rolling limit and its countdown, a text with three
// files, refused and failed sends, closing the view mid-send, a discard in flight, the first page's
// retries, what the socket said while the first page travelled, edits rolled back, typing both ways
// and read marks while open.
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/dm/dm_chat_state.h"
#include "core/services/env.h"
#include "dm/dm_peer.h"
#include "test_registry.h"

using namespace dm;
using namespace std::chrono_literals;
using testpeer::Reply;
using namespace dmtest;
using testsupport::await;
using testsupport::kBaseMs;

namespace {

const Json kConversation{{"id", "c1"},
                         {"participants", Json::array({Json{{"user_id", "me"}}, Json{{"user_id", "u2"}}})}};

} // namespace

class TestDmChatState : public QObject, private dmtest::DmPeerSession
{
    Q_OBJECT

    std::unique_ptr<DmChatState> state;

    DMService &service() { return fx->session().dms(); }

    void openState(const QList<Json> &firstPage = {})
    {
        peer->route("GET", kMessages, Reply::json(200, pageOf(firstPage)));
        const int reads = peer->count("PUT", "/dm/conversations/c1/read");
        state = std::make_unique<DmChatState>(chatServicesOf(fx->session()), Conversation::fromJson(kConversation));
        state->open();
        QTRY_VERIFY(peer->count("PUT", "/dm/conversations/c1/read") > reads); // the first page applied
    }

private Q_SLOTS:
    void init() { QVERIFY(startDm()); }
    void cleanup()
    {
        state.reset();
        stopSignedIn();
    }

    // What the state takes from the conversation's record: the partner is the first participant
    // other than the user; a one-to-one conversation with one participant left has lost its peer;
    // a start of encryption marks it encrypted.
    void conversationRecord_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("partner"); // empty: none
        QTest::addColumn<bool>("peerLeft");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("one to one") << QByteArray(R"({"id":"c1","participants":[{"user_id":"me"},{"user_id":"u2"}]})")
                                    << "u2" << false << false;
        QTest::newRow("the other side first")
            << QByteArray(R"({"id":"c1","participants":[{"user_id":"u2"},{"user_id":"me"}]})") << "u2" << false
            << false;
        QTest::newRow("a participant without an id")
            << QByteArray(R"({"id":"c1","participants":[{"user_id":""},{"user_id":"me"},{"user_id":"u2"}]})") << "u2"
            << false << false;
        QTest::newRow("the other side left")
            << QByteArray(R"({"id":"c1","participants":[{"user_id":"me"}]})") << "" << true << false;
        QTest::newRow("a group of three")
            << QByteArray(
                   R"({"id":"c1","is_group":true,"participants":[{"user_id":"me"},{"user_id":"u3"},{"user_id":"u2"}]})")
            << "u3" << false << false;
        QTest::newRow("a group down to one")
            << QByteArray(R"({"id":"c1","is_group":true,"participants":[{"user_id":"me"}]})") << "" << false << false;
        QTest::newRow("notes to self") << QByteArray(R"({"id":"c1","is_self":true,"participants":[{"user_id":"me"}]})")
                                       << "" << false << false;
        QTest::newRow("encrypted")
            << QByteArray(
                   R"({"id":"c1","e2ee_since":"2026-03-01T10:00:00Z","participants":[{"user_id":"me"},{"user_id":"u2"}]})")
            << "u2" << false << true;
        QTest::newRow("an empty start of encryption")
            << QByteArray(R"({"id":"c1","e2ee_since":"","participants":[{"user_id":"me"},{"user_id":"u2"}]})") << "u2"
            << false << false;
    }
    void conversationRecord()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, partner);
        QFETCH(bool, peerLeft);
        QFETCH(bool, encrypted);
        const Conversation conversation = Conversation::fromJson(Json::parse(record.toStdString()));
        DmChatState opened(chatServicesOf(fx->session()), conversation);
        const ConversationInfo &info = opened.conversation();
        QCOMPARE(info.id, QStringLiteral("c1"));
        QCOMPARE(info.isGroup, conversation.isGroup());
        QCOMPARE(info.isSelf, conversation.isSelf());
        QCOMPARE(info.partnerId.value_or(QString()), partner);
        QCOMPARE(info.peerLeft, peerLeft);
        QCOMPARE(info.knownEncrypted, encrypted);
        QCOMPARE(service().seenEncrypted(QStringLiteral("c1")), encrypted);
    }

    // The temporary message shows at once; the answer puts the server's copy in its place, and the
    // socket's echo of the same message adds nothing.
    void sendShowsAtOnceAndEchoReplaces()
    {
        openState({serverMessage("m1", "u2", "hello", kBaseMs - 1000)});
        QCOMPARE(state->send(QStringLiteral("  hi there ")), DmChatState::SendKind::queued);
        QCOMPARE(state->messages().size(), 2);
        const DmMessage temp = state->messages().last();
        QVERIFY(isTempMessage(temp) && temp.isPending());
        QCOMPARE(temp.content(), QStringLiteral("hi there"));
        QTRY_COMPARE(state->messages().last().id(), QStringLiteral("s1"));
        QCOMPARE(state->messages().last().clientMsgId(), temp.clientMsgId());
        QCOMPARE(service().outbox().size(), 0);
        state->onNewMessage(DmMessage::fromJson(serverMessage("s1", "me", "hi there", now, *temp.clientMsgId())));
        QCOMPARE(state->messages().size(), 2);
        const Json sent = Json::parse(peer->requests("POST", kMessages).first().body.toStdString());
        QCOMPARE(QString::fromStdString(sent.dump()),
                 QStringLiteral(R"({"content":"hi there","client_msg_id":"%1"})").arg(*temp.clientMsgId()));
    }

    void lengthLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::newRow("4000 code points") << QString(4000, u'a') << int(DmChatState::SendKind::queued);
        QTest::newRow("4001 code points") << QString(4001, u'a') << int(DmChatState::SendKind::tooLong);
        QString emoji;
        for (int i = 0; i < 3000; ++i)
            emoji += QString::fromUcs4(U"\U0001F600", 1);
        QTest::newRow("3000 astral emoji") << emoji << int(DmChatState::SendKind::queued);
    }
    void lengthLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        openState();
        QSignalSpy notices(state.get(), &DmChatState::notice);
        QCOMPARE(int(state->send(text)), kind);
        QCOMPARE(notices.size(), kind == int(DmChatState::SendKind::tooLong) ? 1 : 0);
    }

    // The eleventh send within 10 s is held with a countdown of 10 minus the whole seconds since
    // the oldest send, never under 1, ticking on a 1 s timer.
    void rollingLimit_data()
    {
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("countdown");
        QTest::newRow("3 s after the first") << 3000 << 7;
        QTest::newRow("9.9 s after the first") << 9900 << 1;
    }
    void rollingLimit()
    {
        QFETCH(int, elapsedMs);
        QFETCH(int, countdown);
        openState();
        for (int i = 0; i < 10; ++i)
            QCOMPARE(state->send(QStringLiteral("m%1").arg(i)), DmChatState::SendKind::queued);
        now += elapsedMs;
        QCOMPARE(state->send(QStringLiteral("eleventh")), DmChatState::SendKind::rateLimited);
        QCOMPARE(state->cooldownSeconds(), countdown);
        QVERIFY(timers().fire(1000ms));
        QCOMPARE(state->cooldownSeconds(), countdown - 1);
        now = kBaseMs + 10001;
        QCOMPARE(state->send(QStringLiteral("later")), DmChatState::SendKind::queued);
        QTRY_COMPARE(posted, 11);
    }

    // A text with three files makes four rows (text, then the files in order); only the text
    // carries the reply, every row the forward mark. Files alone: the first carries the reply.
    void textWithFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("contents");
        QTest::addColumn<QList<bool>>("replies");
        QTest::newRow("text and three files")
            << "look" << QStringList{"look", "[Image]", "[Image]", "[Image]"} << QList<bool>{true, false, false, false};
        QTest::newRow("three files alone")
            << "" << QStringList{"[Image]", "[Image]", "[Image]"} << QList<bool>{true, false, false};
    }
    void textWithFiles()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, contents);
        QFETCH(QList<bool>, replies);
        openState({serverMessage("m1", "u2", "hello", kBaseMs - 1000)});
        for (const char *name : {"a.png", "b.png", "c.png"})
            QVERIFY(state->stage(uploaded(QString::fromLatin1(name), QStringLiteral("image/png"))));
        state->setReplyTo(QStringLiteral("m1"));
        QCOMPARE(state->send(text, true), DmChatState::SendKind::queued);
        QVERIFY(state->staged().isEmpty());
        QStringList shown;
        for (qsizetype i = 1; i < state->messages().size(); ++i) {
            const DmMessage &m = state->messages()[i];
            shown.append(m.content());
            QCOMPARE(m.replyToId().has_value(), replies[i - 1]);
            QVERIFY(m.forwarded());
        }
        QCOMPARE(shown, contents);
        QTRY_COMPARE(posted, contents.size());
        const QList<testpeer::Request> posts = peer->requests("POST", kMessages);
        QCOMPARE(QString::fromStdString(Json::parse(posts.last().body.toStdString())["attachment_key"]), "att/c.png");
    }

    // A key check that throws while a staged file is resolved fails that file's send with a retry:
    // the text goes, the file's row waits failed without its key state blocked, and nothing is
    // posted without the file; once the check answers, the retry posts it with its upload.
    void keyCheckThrowingForAFile()
    {
        EnvFile::setForTesting(
            {{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()}, {QStringLiteral("E2EE_ENABLED"), "true"}});
        openState();
        auto throwing = std::make_shared<bool>(true);
        service().setAttachmentKeyCheck(
            [throwing](QPointer<DMService>, ConversationInfo) -> QCoro::Task<crypto::ConvKeyState> {
                if (*throwing)
                    throw std::runtime_error("keys unreachable");
                co_return crypto::ConvKeyState::of(crypto::ConvKeyState::Kind::notApplicable);
            });
        QVERIFY(state->stage(uploaded(QStringLiteral("a.png"), QStringLiteral("image/png"))));
        QCOMPARE(state->send(QStringLiteral("look")), DmChatState::SendKind::queued);
        const QString fileRow = state->messages().last().id();
        QTRY_VERIFY(state->messages().last().isFailed());
        QCOMPARE(posted, 1);
        const Json text = Json::parse(peer->requests("POST", kMessages).first().body.toStdString());
        QCOMPARE(text.value("content", std::string()), std::string("look"));
        QVERIFY(!text.contains("attachment_key"));
        QVERIFY(state->canRetry(fileRow));
        QVERIFY(!state->keyState() || state->keyState()->kind != crypto::ConvKeyState::Kind::blocked);
        *throwing = false;
        state->retry(fileRow);
        QTRY_COMPARE(posted, 2);
        const Json file = Json::parse(peer->requests("POST", kMessages).last().body.toStdString());
        QCOMPARE(file.value("attachment_key", std::string()), std::string("att/a.png"));
        QTRY_VERIFY(!state->messages().last().isFailed() && !state->messages().last().isPending());
    }

    // What the view does with each refusal: final ones leave the outbox and offer no retry.
    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<bool>("retryable");
        QTest::addColumn<QString>("blockCode");
        QTest::addColumn<int>("cooldown");
        QTest::newRow("blocked by them") << 403 << QByteArray(R"({"code":"BLOCKED_BY_THEM","error":"no"})")
                                         << QByteArray() << false << "BLOCKED_BY_THEM" << 0;
        QTest::newRow("e2ee required") << 409 << QByteArray(R"({"error":"e2ee_required"})") << QByteArray() << false
                                       << "" << 0;
        QTest::newRow("429 without a hint")
            << 429 << QByteArray(R"({"error":"slow"})") << QByteArray() << true << "" << 1;
        QTest::newRow("429 with a hint") << 429 << QByteArray(R"({"error":"slow"})") << QByteArray("4") << true << ""
                                         << 4;
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"down"})") << QByteArray() << true << "" << 0;
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, retryAfter);
        QFETCH(bool, retryable);
        QFETCH(QString, blockCode);
        QFETCH(int, cooldown);
        openState();
        Reply reply = Reply::json(status, body);
        if (!retryAfter.isEmpty())
            reply.header("Retry-After", retryAfter);
        peer->routeOnce("POST", kMessages, reply);
        state->send(QStringLiteral("hi"));
        const QString tempId = state->messages().last().id();
        QTRY_VERIFY(state->messages().last().isFailed());
        QCOMPARE(state->canRetry(tempId), retryable);
        QCOMPARE(state->blockCode().value_or(QString()), blockCode);
        QCOMPARE(state->cooldownSeconds(), cooldown);
        state->retry(tempId);
        if (retryable) {
            QTRY_COMPARE(state->messages().last().id(), QStringLiteral("s1"));
            QCOMPARE(peer->count("POST", kMessages), 2);
        } else {
            QVERIFY(state->messages().last().isFailed());
            QCOMPARE(peer->count("POST", kMessages), 1);
        }
    }

    // Closing and destroying the view while its send is on the wire: the next view shows the
    // message and does not send it again; it is posted exactly once.
    void closeMidSendDeliversOnce()
    {
        openState();
        auto gate = std::make_shared<testpeer::Gate>();
        peer->routeOnce(
            "POST", kMessages,
            Reply::json(200, QByteArray::fromStdString(serverMessage("s9", "me", "bye", now).dump())).heldBy(gate));
        state->send(QStringLiteral("bye"));
        QVERIFY(peer->waitForRequests("POST", kMessages, 1));
        state.reset();
        openState();
        QCOMPARE(state->messages().size(), 1);
        QVERIFY(state->messages().first().isPending()); // still on its way, not lost
        gate->open();
        QTRY_COMPARE(state->messages().first().id(), QStringLiteral("s9"));
        QCOMPARE(peer->count("POST", kMessages), 1);
        QCOMPARE(service().outbox().size(), 0);
    }

    // A view that finds a pending send nobody holds (its worker stopped) sends it; one it finds
    // failed with an entry offers a retry; one without an entry is lost.
    void inheritedSendsTakenOver()
    {
        const QString pendingId = makeTempId(1, 0);
        const QString failedId = makeTempId(1, 1);
        const QString lostId = makeTempId(1, 2);
        QList<DmMessage> cached;
        for (const QString &id : {pendingId, failedId, lostId}) {
            QueuedDm entry{id, QStringLiteral("c1"), id, {}, {}, false, newClientMsgId(), nullptr};
            if (id != lostId)
                service().outbox().put(entry);
            const Json m{{"id", id},
                         {"conversation_id", "c1"},
                         {"sender_id", "me"},
                         {"content", id},
                         {"client_msg_id", entry.clientMsgId}};
            cached.append(DmMessage::fromJson(m).copyWith({.isFailed = id == failedId, .isPending = id != failedId}));
        }
        service().setCachedMessages(QStringLiteral("c1"), cached);
        openState();
        QTRY_COMPARE(posted, 1);
        QTRY_VERIFY(state->indexOf(pendingId) < 0); // replaced by the server's copy
        QVERIFY(state->canRetry(failedId));
        QVERIFY(state->messages()[state->indexOf(lostId)].isFailed());
        QVERIFY(!state->canRetry(lostId));
    }

    // A temporary message deleted while it is being sent leaves the list at once and the server's
    // copy is deleted when the send returns; one still queued is never sent.
    void discardInFlight()
    {
        openState();
        auto gate = std::make_shared<testpeer::Gate>();
        peer->routeOnce(
            "POST", kMessages,
            Reply::json(200, QByteArray::fromStdString(serverMessage("s7", "me", "oops", now).dump())).heldBy(gate));
        peer->route("DELETE", "/dm/conversations/c1/messages/s7", Reply::json(200, "{}"));
        state->send(QStringLiteral("oops"));
        state->send(QStringLiteral("queued"));
        QVERIFY(peer->waitForRequests("POST", kMessages, 1));
        const QString inFlight = state->messages().first().id();
        const QString queued = state->messages().last().id();
        await(state->deleteMessage(inFlight));
        await(state->deleteMessage(queued));
        QVERIFY(state->messages().isEmpty());
        gate->open();
        QVERIFY(peer->waitForRequests("DELETE", "/dm/conversations/c1/messages/s7", 1));
        QCOMPARE(peer->count("POST", kMessages), 1);
        QVERIFY(state->messages().isEmpty());
        QCOMPARE(service().outbox().size(), 0);
    }

    // Four retries 2, 4, 6 and 8 s apart, then a retry row.
    void firstPageRetries()
    {
        peer->route("GET", kMessages, Reply::json(500, "{}"));
        state = std::make_unique<DmChatState>(chatServicesOf(fx->session()), Conversation::fromJson(kConversation));
        state->open();
        for (int i = 1; i <= DmChatState::kMaxRetries; ++i) {
            QTRY_COMPARE(state->loadRetries(), i);
            QVERIFY(timers().fire(std::chrono::milliseconds(2000 * i)));
        }
        QTRY_VERIFY(state->loadFailed());
        QCOMPARE(peer->count("GET", kMessages), 5);
    }

    // The first page was read before what the socket said while it travelled: the message, edit,
    // deletion and reaction heard meanwhile stand once it lands.
    void socketNewsWhileTheFirstPageTravels()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        const Json cheer = Json::array({Json{{"emoji", "🎉"}, {"count", 1}, {"user_ids", Json::array({"u2"})}}});
        Json page{{"messages", Json::array({serverMessage("m1", "u2", "one", kBaseMs - 3000),
                                            serverMessage("m2", "u2", "two", kBaseMs - 2000)})},
                  {"has_more", false},
                  {"reactions", Json{{"m1", cheer}}}};
        peer->route("GET", kMessages, Reply::json(200, QByteArray::fromStdString(page.dump())).heldBy(gate));
        state = std::make_unique<DmChatState>(chatServicesOf(fx->session()), Conversation::fromJson(kConversation));
        state->open();
        QVERIFY(peer->waitForRequests("GET", kMessages, 1));
        Json edited = serverMessage("m1", "u2", "one, edited", kBaseMs - 3000);
        edited["edited_at"] = "2026-03-01T12:00:00.000Z";
        state->onMessageUpdated(DmMessage::fromJson(edited));
        state->applyDeletion(QStringLiteral("m2"));
        state->onNewMessage(DmMessage::fromJson(serverMessage("m3", "u2", "three", kBaseMs)));
        state->onReactions(QStringLiteral("m1"), {});
        gate->open();
        QTRY_VERIFY(state->indexOf(QStringLiteral("m1")) >= 0); // the page landed
        QStringList shown;
        for (const DmMessage &m : state->messages())
            shown.append(m.id() + QLatin1Char(' ') + m.content());
        QCOMPARE(shown, QStringList({QStringLiteral("m1 one, edited"), QStringLiteral("m3 three")}));
        QVERIFY(state->reactionsOf(QStringLiteral("m1")).isEmpty());

        // Once landed, a later page is taken as it comes.
        peer->route("GET", kMessages, Reply::json(200, pageOf({serverMessage("m1", "u2", "one", kBaseMs - 3000)})));
        await(state->load());
        QCOMPARE(state->messages().size(), 1);
        QCOMPARE(state->messages().first().content(), QStringLiteral("one"));
    }

    // Back at the newest end the list keeps its newest 600 messages (older ones load again on
    // scrolling up); a message being edited keeps the list whole until the edit ends.
    void liveWindowAtTheNewestEnd()
    {
        // A first page of 100, then 550 arrivals.
        const auto message = [](int i) {
            return serverMessage(QStringLiteral("m%1").arg(i), i == 649 ? "me" : "u2", QStringLiteral("n%1").arg(i),
                                 kBaseMs - 650000 + i * 1000);
        };
        QList<Json> page;
        for (int i = 0; i < 100; ++i)
            page.append(message(i));
        openState(page);
        for (int i = 100; i < 650; ++i)
            state->onNewMessage(DmMessage::fromJson(message(i)));
        QCOMPARE(state->messages().size(), 650);
        QVERIFY(!state->hasMore());
        state->onReactions(QStringLiteral("m0"),
                           {Json{{"emoji", "🎉"}, {"count", 1}, {"user_ids", Json::array({"u2"})}}});
        QSignalSpy trimmed(state.get(), &DmChatState::messagesTrimmed);

        state->startEditing(QStringLiteral("m649"));
        QVERIFY(state->editing());
        state->onScroll(2000, 90000);
        state->onScroll(0, 90000);
        QCOMPARE(trimmed.size(), 0);
        state->cancelEditing();

        state->onScroll(2000, 90000);
        state->onScroll(0, 90000);
        QCOMPARE(trimmed.size(), 1);
        QCOMPARE(trimmed.first().first().toInt(), 50);
        QCOMPARE(state->messages().size(), DmChatState::kLiveWindow);
        QCOMPARE(state->messages().first().id(), QStringLiteral("m50"));
        QCOMPARE(state->messages().last().id(), QStringLiteral("m649"));
        QVERIFY(state->hasMore());
        QVERIFY(state->reactionsOf(QStringLiteral("m0")).isEmpty());
        QCOMPARE(state->indexOf(QStringLiteral("m649")), 599);
        // Staying at the newest end trims nothing more.
        state->onScroll(10, 90000);
        QCOMPARE(trimmed.size(), 1);
    }

    // A message's own change (an edit, a reaction, a deletion heard on the socket) redraws its row
    // and nothing around the list.
    void rowChangesLeaveTheChromeAlone()
    {
        openState({serverMessage("m1", "u2", "one", kBaseMs - 2000), serverMessage("m2", "u2", "two", kBaseMs - 1000)});
        QSignalSpy chrome(state.get(), &DmChatState::chromeChanged);
        QSignalSpy rows(state.get(), &DmChatState::messageChanged);
        Json edited = serverMessage("m1", "u2", "one, edited", kBaseMs - 2000);
        edited["edited_at"] = "2026-03-01T12:00:00.000Z";
        state->onMessageUpdated(DmMessage::fromJson(edited));
        state->onReactions(QStringLiteral("m1"),
                           {Json{{"emoji", "👍"}, {"count", 1}, {"user_ids", Json::array({"u2"})}}});
        state->applyDeletion(QStringLiteral("m2"));
        state->onNewMessage(DmMessage::fromJson(serverMessage("m3", "u2", "three", kBaseMs)));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(chrome.size(), 0);
        // The answered message going takes the reply line with it.
        state->setReplyTo(QStringLiteral("m1"));
        chrome.clear();
        state->applyDeletion(QStringLiteral("m1"));
        QCOMPARE(chrome.size(), 1);
    }

    // A refused edit puts the old text back and says why; an accepted one takes the server's copy.
    void editOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("notice");
        QTest::newRow("accepted") << 200 << "new"
                                  << "";
        QTest::newRow("blocked") << 403 << "old"
                                 << "dm_edit_blocked";
        QTest::newRow("failed") << 500 << "old"
                                << "action_failed";
    }
    void editOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QString, content);
        QFETCH(QString, notice);
        openState({serverMessage("m1", "me", "old", kBaseMs - 1000)});
        peer->route("PATCH", "/dm/conversations/c1/messages/m1",
                    Reply::json(status, status == 200 ? QByteArray::fromStdString(
                                                            serverMessage("m1", "me", "new", kBaseMs).dump())
                                        : status == 403 ? QByteArray(R"({"code":"BLOCKED_BY_YOU","error":"no"})")
                                                        : QByteArray(R"({"error":"down"})")));
        QSignalSpy notices(state.get(), &DmChatState::notice);
        state->startEditing(QStringLiteral("m1"));
        QVERIFY(state->editing());
        QCOMPARE(state->send(QStringLiteral("new")), DmChatState::SendKind::edited);
        QCOMPARE(state->messages().first().content(), QStringLiteral("new")); // optimistic
        QTRY_COMPARE(peer->count("PATCH", "/dm/conversations/c1/messages/m1"), 1);
        QTRY_COMPARE(state->messages().first().content(), content);
        QTRY_COMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(notices.first().first().toString(), notice);
    }

    // The partner's typing shows for 3 s after each frame; the own user's (another device) never.
    void typingIn()
    {
        openState();
        state->onTyping(Json{{"conversation_id", "c1"}, {"user_id", "me"}});
        QVERIFY(!state->partnerTyping());
        // Someone not in the conversation types nothing here.
        state->onTyping(Json{{"conversation_id", "c1"}, {"user_id", "stranger"}});
        QVERIFY(!state->partnerTyping());
        int told = 0;
        connect(state.get(), &DmChatState::chromeChanged, this, [&told] { ++told; });
        for (int i = 0; i < 1000; ++i) // restarts the 3 s; the view is told once
            state->onTyping(Json{{"conversation_id", "c1"}, {"user_id", "u2"}});
        QVERIFY(state->partnerTyping());
        QCOMPARE(told, 1);
        QCOMPARE(timers().activeCount(3000ms), 1);
        QVERIFY(timers().fire(3000ms));
        QVERIFY(!state->partnerTyping());
    }

    // Typing every second for 5 s sends three frames (about 0, 2 and 4 s).
    void typingOut()
    {
        const std::shared_ptr<WsClient> ws = fx->session().api().coreWs;
        QVERIFY(ws);
        await(ws->connect());
        QVERIFY(peer->waitForSockets(1));
        QTRY_VERIFY(ws->state() == WsConnectionState::connected);
        openState();
        const qsizetype before = peer->frames().size();
        for (int i = 0; i <= 10; ++i) {
            now = kBaseMs + i * 500;
            state->noteTyping();
        }
        QTRY_COMPARE(peer->frames().size(), before + 3);
        QVERIFY(peer->frames().last().contains(QStringLiteral("\"typing\"")));
    }

    // Two messages arriving while a read mark is on its way cause exactly one more.
    void readMarksCoalesce()
    {
        openState();
        QTRY_COMPARE(peer->count("PUT", "/dm/conversations/c1/read"), 1);
        auto gate = std::make_shared<testpeer::Gate>();
        peer->routeOnce("PUT", "/dm/conversations/c1/read", Reply::json(200, "{}").heldBy(gate));
        state->onNewMessage(DmMessage::fromJson(serverMessage("p1", "u2", "a", now)));
        QVERIFY(peer->waitForRequests("PUT", "/dm/conversations/c1/read", 2));
        state->onNewMessage(DmMessage::fromJson(serverMessage("p2", "u2", "b", now)));
        state->onNewMessage(DmMessage::fromJson(serverMessage("p3", "u2", "c", now)));
        gate->open();
        QVERIFY(peer->waitForRequests("PUT", "/dm/conversations/c1/read", 3));
        QCOMPARE(peer->count("PUT", "/dm/conversations/c1/read"), 3);
    }
};

VEBRIN_TEST(TestDmChatState)
#include "dm_chat_state_test.moc"
