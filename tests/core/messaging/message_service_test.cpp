// The channel message service against the scripted peer: page loading that skips pages of deleted
// messages, send bodies and outcomes, search, and the socket's message events of one channel.
#include <QtTest>

#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/ws_client.h"
#include "core/models/reaction.h"
#include "core/services/messaging/message_service.h"
#include "log_capture.h"
#include "peer_session.h"
#include "test_registry.h"

using testsupport::await;
using testpeer::Reply;

namespace {
// Builds one message as the server would send it. The author is fixed to "u1" and the content
// follows from the id, so id "m1" gives "hi m1". "deleted_at" is added only for a deleted message;
// otherwise the key is absent, not null.
Json message(const QString &id, const QString &createdAt, bool deleted = false, const QString &channel = "c1")
{
    Json m{{"id", id}, {"channel_id", channel}, {"author_id", "u1"}, {"content", "hi " + id}, {"created_at", createdAt}};
    if (deleted)
        m["deleted_at"] = "2026-01-01T00:00:00Z";
    return m;
}

// Serialises a page reply. The keys of "extra" are copied to the top level, beside "messages" and
// "has_more", so tips, reactions and reply targets are passed this way; a key of the same name
// would replace the one set here.
QByteArray page(const Json &messages, bool hasMore, const Json &extra = Json::object())
{
    Json reply{{"messages", messages}, {"has_more", hasMore}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        reply[it.key()] = it.value();
    return json::dump(reply);
}

// QUrlQuery leaves a "+" as it stands even when fully decoding, so it is turned into a blank by
// hand afterwards. A key that is not in the query gives an empty string.
QString queryValue(const testpeer::Request &r, const QString &key)
{
    // Form encoding: a "+" is a blank.
    return QUrlQuery(r.query).queryItemValue(key, QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' '));
}
} // namespace

// QtTest runs init() and cleanup() around each test function and around each row of a data-driven
// one, so routes, recorded requests and reply targets start afresh for each row. The tests reach
// the client through "fx" and script the server through "peer", both from the private base.
class TestMessageService : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    MessageService &messages() { return fx->session().messages(); }
    CommunityTarget here() const { return CommunityTarget::atUrl(peer->baseUrl()); }
    // Page loads and sends share this path; the tests tell them apart by method, GET for a page
    // and POST for a send.
    const QString pagePath = QStringLiteral("/channels/c1/messages");

private Q_SLOTS:
    void init()
    {
        // QVERIFY returns from init() on failure, so nothing below touches a session that did not
        // start.
        QVERIFY(startPeerSession());
        // The token's subject "me" is the signed-in user's id. anOverfullPageKeepsWhatWasAsked
        // relies on it when it expects the user's own reaction to survive the cut, so the two must
        // change together.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
        // Setting the base URL can itself start the socket, as subscriptionStaysWithItsSocket
        // shows by waiting for one without calling connect(). Connecting only from the
        // disconnected state avoids asking twice.
        if (fx->session().api().communityWs->state() == WsConnectionState::disconnected)
            await(fx->session().api().communityWs->connect());
    }
    void cleanup() { stopPeerSession(); }

    // Pages of only deleted messages are passed over, older page by older page, at most 10 times.
    void deletedOnlyPagesAreSkipped_data()
    {
        QTest::addColumn<int>("deletedPages"); // pages of only deleted messages before a visible one
        QTest::addColumn<bool>("hasMore");     // "has_more" of the deleted pages
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("visible");
        QTest::addColumn<bool>("lastHasMore");
        QTest::newRow("visible at once") << 0 << true << 1 << 1 << true;
        QTest::newRow("one deleted page, then visible") << 1 << true << 2 << 1 << true;
        // "has_more" false ends the load after one request, although nothing visible was found.
        QTest::newRow("deleted page without more") << 1 << false << 1 << 0 << false;
        // Twelve deleted pages are on offer, two more than the limit. The load stops after the
        // tenth request with no message, and "hasMore" stays true because the tenth page still
        // announced more.
        QTest::newRow("ten deleted pages end the load") << 12 << true << 10 << 0 << true;
    }
    void deletedOnlyPagesAreSkipped()
    {
        QFETCH(int, deletedPages);
        QFETCH(bool, hasMore);
        QFETCH(int, requests);
        QFETCH(int, visible);
        QFETCH(bool, lastHasMore);
        int served = 0;
        peer->routeHandler("GET", pagePath, [&](const testpeer::Request &) {
            // The number of the request, from 0, decides the whole reply: ids, times and whether
            // the page is a deleted one.
            const int n = served++;
            // Each further page lies one minute earlier: request 0 gets 00:59:00, request 1 gets
            // 00:58:00. Distinct times let the cursor check below tell which page a cursor came
            // from.
            const QString at = QStringLiteral("2026-01-01T00:%1:00.000Z").arg(59 - n, 2, 10, QLatin1Char('0'));
            // Despite its name this time is 30 seconds after "at": 00:59:30 against 00:59:00 for
            // request 0. It goes to the second message of a deleted page, so a cursor taken from
            // the last message instead of the first would fail the check below.
            const QString older = QStringLiteral("2026-01-01T00:%1:30.000Z").arg(59 - n, 2, 10, QLatin1Char('0'));
            Json reactions = Json::object();
            // The reaction is keyed by the page's own message, "d0", "d1" and so on, so losing the
            // reactions of any one pass would show.
            reactions[QStringLiteral("d%1").arg(n).toStdString()] =
                Json::array({Json{{"emoji", "👍"}, {"count", 1}, {"user_ids", Json::array({"u2"})}}});
            Json tips = Json::object();
            tips[QStringLiteral("m%1").arg(n).toStdString()] = Json::array({Json{{"user_id", "u3"}}});
            // The first "deletedPages" replies hold two deleted messages and no visible one. Only
            // these carry reactions and only the visible page carries tips, so the two maps are
            // checked on different passes.
            if (n < deletedPages)
                return Reply::json(200, page(Json::array({message(QStringLiteral("d%1").arg(n), at, true),
                                                          message(QStringLiteral("e%1").arg(n), older, true)}),
                                             hasMore, Json{{"reactions", reactions}}));
            // The visible page says there is more in each row, so a final "hasMore" of false can
            // only come from a deleted page.
            return Reply::json(200, page(Json::array({message(QStringLiteral("m%1").arg(n), at)}), true,
                                         Json{{"tips", tips}}));
        });

        const MessagePage result = await(messages().loadMessages(here(), QStringLiteral("c1"), QString()));
        QVERIFY(!result.failed);
        QCOMPARE(result.messages.size(), visible);
        QCOMPARE(result.hasMore, lastHasMore);
        const auto sent = peer->requests("GET", pagePath);
        QCOMPARE(sent.size(), requests);
        QVERIFY(!QUrlQuery(sent[0].query).hasQueryItem(QStringLiteral("cursor"))); // an empty cursor is not sent
        QCOMPARE(queryValue(sent[0], QStringLiteral("limit")), QStringLiteral("100"));
        // Request i must carry the time of the first message of reply i - 1, whose minute is 59 -
        // (i - 1) = 60 - i. Request 1 thus asks with 00:59:00 and request 9 with 00:51:00.
        for (int i = 1; i < sent.size(); ++i) // each further page starts before the first message of the last
            QCOMPARE(queryValue(sent[i], QStringLiteral("cursor")),
                     QStringLiteral("2026-01-01T00:%1:00.000Z").arg(60 - i, 2, 10, QLatin1Char('0')));
        // Deleted messages wait as reply targets; reactions of every pass are kept.
        const int deletedSeen = std::min(deletedPages, requests);
        // With twelve deleted pages and ten requests, only d0 to d9 were served, hence the smaller
        // of the two numbers.
        for (int i = 0; i < deletedSeen; ++i) {
            QVERIFY(messages().replyTargets().contains(QStringLiteral("d%1").arg(i)));
            QVERIFY(result.reactions.contains(QStringLiteral("d%1").arg(i)));
        }
        // Without a visible message the list is empty and has no element 0 to look up.
        if (visible)
            QCOMPARE(result.tips.value(result.messages[0].id()).size(), 1);
    }

    // A server answering far more than the page asked for: the page keeps the first hundred and
    // nothing of the rest; a message's reactions are held to a drawable few, each naming a few
    // reactors (the own one kept), with the server's counts.
    void anOverfullPageKeepsWhatWasAsked()
    {
        // All 5000 messages share one time, so the time cannot decide which are kept. The place in
        // the reply does: m0 to m99.
        Json list = Json::array();
        for (int i = 0; i < 5000; ++i)
            list.push_back(message(QStringLiteral("m%1").arg(i), QStringLiteral("2026-01-01T00:00:00.000Z")));
        Json crowd = Json::array();
        for (int i = 0; i < 99999; ++i)
            crowd.push_back(QStringLiteral("u%1").arg(i).toStdString());
        // The own id comes last, at index 99999, where cutting the list to its front would lose
        // it. It also brings the list to 100000 ids, the same as the count sent with it.
        crowd.push_back("me");
        Json many = Json::array({Json{{"emoji", "👍"}, {"count", 100000}, {"user_ids", crowd}}});
        // These bring the message to 10000 different reactions. They have a count but no
        // "user_ids", so a reaction without a list of reactors is covered too.
        for (int i = 0; i < 9999; ++i)
            many.push_back(Json{{"emoji", QStringLiteral(":e%1:").arg(i).toStdString()}, {"count", 1}});
        // Both messages get the same reactions; m5 is among the first hundred and m4000 is not.
        // Reactions must therefore go with the messages that were cut.
        Json reactions{{"m5", many}, {"m4000", many}};
        // None of the messages refers to these 3000 targets, yet the server sends them. The store
        // is held to at most 100 entries after the load.
        Json targets = Json::object();
        for (int i = 0; i < 3000; ++i)
            targets[QStringLiteral("r%1").arg(i).toStdString()] = message(QStringLiteral("r%1").arg(i), "2025-01-01T00:00:00Z");
        peer->route("GET", pagePath,
                    Reply::json(200, page(list, true, Json{{"reactions", reactions}, {"reply_targets", targets}})));

        const MessagePage result = await(messages().loadMessages(here(), QStringLiteral("c1"), QString()));
        QVERIFY(!result.failed);
        QCOMPARE(result.messages.size(), 100);
        QCOMPARE(result.messages.back().id(), QStringLiteral("m99"));
        QVERIFY(!result.reactions.contains(QStringLiteral("m4000")));
        QCOMPARE(result.reactions.value(QStringLiteral("m5")).size(), reactions::kKeptPerMessage);
        QVERIFY(messages().replyTargets().size() <= 100);

        // The loaded list is already cut to the limit, so reducing it once more must leave its
        // length as it is.
        const QList<Json> kept = reactions::kept(result.reactions.value(QStringLiteral("m5")), QStringLiteral("me"));
        QCOMPARE(kept.size(), reactions::kKeptPerMessage);
        // The count stays the server's 100000 and is not replaced by the number of reactors still
        // named.
        QCOMPARE(kept.front()["count"].get<int>(), 100000);
        const Json &named = kept.front()["user_ids"];
        QCOMPARE(qsizetype(named.size()), reactions::kNamed);
        // "me" must be among the few named although it stood last in the reply, while "u0" keeps
        // the first place: the own id is added without reordering the front of the list.
        QVERIFY(std::find(named.begin(), named.end(), Json("me")) != named.end());
        QCOMPARE(named.front(), Json("u0"));
    }

    void aFailedPassFailsTheWholeLoad()
    {
        // Served for the first request only; later ones fall to the 500 route below. A page of
        // only deleted messages with more to come forces that second request, so the failure
        // arrives in the middle of one load.
        peer->routeOnce("GET", pagePath,
                        Reply::json(200, page(Json::array({message("d0", "2026-01-01T00:00:00Z", true)}), true,
                                              Json{{"reply_targets", Json{{"t1", message("t1", "2025-01-01T00:00:00Z")},
                                                                          {"bad", "not an object"}}}})));
        peer->route("GET", pagePath, Reply::json(500, R"({"error":"boom"})"));
        const MessagePage result = await(messages().loadMessages(here(), QStringLiteral("c1")));
        QVERIFY(result.failed);
        QVERIFY(result.messages.isEmpty());
        QVERIFY(messages().replyTargets().contains(QStringLiteral("t1"))); // what the first pass stored stays
        // The entry that is no object is left out by itself; its neighbour "t1" from the same map
        // is stored all the same.
        QVERIFY(!messages().replyTargets().contains(QStringLiteral("bad")));
    }

    void idsArePathSegments()
    {
        // A slash inside an id must travel as %2F and a question mark as %3F. Sent raw, "a/../b"
        // would become several path segments and "m?x" would begin a query, and neither request
        // would match its route. Dots stay as they are.
        peer->route("GET", QStringLiteral("/channels/a%2F..%2Fb/messages/m%3Fx"), Reply::json(200, R"({})"));
        peer->route("DELETE", QStringLiteral("/messages/..%2Fadmin"), Reply::json(200, R"({})"));
        const MessageLookup lookup =
            await(messages().fetchMessage(here(), QStringLiteral("a/../b"), QStringLiteral("m?x")));
        // A lookup has a third outcome besides a message and not found: here the server answers
        // 200, but with nothing usable as a message.
        QVERIFY(!lookup.message && !lookup.notFound);
        QVERIFY(messages().replyTargets().isEmpty()); // a reply without "id" is no message
        QVERIFY(await(messages().deleteMessage(here(), QStringLiteral("../admin"))));
    }

    void sendBody_data()
    {
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<int>("preview"); // 0 none, 1 empty, 2 full
        QTest::addColumn<QString>("replyTo");
        QTest::addColumn<bool>("forwarded");
        QTest::addColumn<bool>("sticker");
        // The body is compared byte for byte, so this column fixes the order of the keys as well
        // as their values.
        QTest::addColumn<QString>("expected");
        QTest::newRow("content only") << QString() << 0 << QString() << false << false << R"({"content":"hi"})";
        // A preview describes an attachment, so even a full one is left out when there is no
        // attachment URL.
        QTest::newRow("preview without attachment is dropped")
            << QString() << 2 << QString() << false << false << R"({"content":"hi"})";
        QTest::newRow("empty preview is dropped")
            << "/u/a.png" << 1 << QString() << false << false << R"({"content":"hi","attachment_url":"/u/a.png"})";
        // The preview's third field is unset here and must leave no key behind, not a null.
        QTest::newRow("attachment with preview")
            << "/u/a.png" << 2 << QString() << false << false
            << R"({"content":"hi","attachment_url":"/u/a.png","attachment_preview":{"width":4,"height":3}})";
        // Optional keys follow the content in a fixed order: reply, forwarded, sticker. The rows
        // above show that "forwarded" leaves no key when false.
        QTest::newRow("reply, forwarded and sticker in order")
            << QString() << 0 << "m1" << true << true
            << R"({"content":"hi","reply_to_id":"m1","forwarded":true,"sticker":{"id":"s1"}})";
    }
    void sendBody()
    {
        QFETCH(QString, attachment);
        QFETCH(int, preview);
        QFETCH(QString, replyTo);
        QFETCH(bool, forwarded);
        QFETCH(bool, sticker);
        QFETCH(QString, expected);
        OutgoingMessage m;
        m.target = here();
        m.channelId = QStringLiteral("c1");
        m.content = QStringLiteral("hi");
        // Optional fields are set only when the row asks for them. An unset field and one holding
        // an empty value are different cases, which is why the preview has three states.
        if (!attachment.isEmpty())
            m.attachmentUrl = attachment;
        if (preview == 1)
            m.attachmentPreview = AttachmentPreview{};
        if (preview == 2)
            m.attachmentPreview = AttachmentPreview{4, 3, std::nullopt};
        if (!replyTo.isEmpty())
            m.replyToId = replyTo;
        m.forwarded = forwarded;
        if (sticker)
            m.sticker = Json{{"id", "s1"}};
        peer->route("POST", pagePath, Reply::json(201, R"({"id":"m9"})"));
        QVERIFY(std::holds_alternative<SendOk>(await(messages().sendMessageDetailed(m))));
        // value(0) gives a default request if none was sent, so the comparison fails cleanly
        // instead of reading past the end of the list.
        QCOMPARE(peer->requests("POST", pagePath).value(0).body, expected.toUtf8());
    }

    void sendOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        // Compared only in the rows of kind "failed"; the others leave it empty.
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("logged");
        QTest::newRow("stored") << 201 << QByteArray(R"({"id":"m1"})") << "ok" << QString() << false;
        // A timeout needs both the mark "timed_out" and an end time. Here the mark is in "code";
        // in the next row it stands in "error" with no code at all.
        QTest::newRow("timed out with until")
            << 403 << QByteArray(R"({"error":"You are timed out","code":"timed_out","until":"2030-01-01T00:00:00Z","reason":"spam"})")
            << "timedOut" << QString() << true;
        QTest::newRow("timed out as error text")
            << 403 << QByteArray(R"({"error":"timed_out","until":"2030-01-01T00:00:00Z"})") << "timedOut" << QString()
            << true;
        // Without "until" there is no end to report, so the same code becomes a plain failure
        // carrying the server's text.
        QTest::newRow("timed out without until")
            << 403 << QByteArray(R"({"error":"You are timed out","code":"timed_out"})") << "failed"
            << "You are timed out" << true;
        QTest::newRow("other refusal") << 403 << QByteArray(R"({"error":"No","code":"MISSING_PERMISSION"})")
                                       << "failed" << "No" << true;
        // A 404 still fails with the server's text but writes no log line, unlike the 403 rows.
        QTest::newRow("gone channel, not logged") << 404 << QByteArray(R"({"error":"Channel not found"})") << "failed"
                                                  << "Channel not found" << false;
    }
    void sendOutcome()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QFETCH(bool, logged);
        peer->route("POST", pagePath, Reply::json(status, body));
        // Must exist before the send, as it is to hold the lines written during it.
        testsupport::LogCapture log;
        const SendResult result =
            await(messages().sendMessageDetailed(OutgoingMessage{here(), QStringLiteral("c1"), QStringLiteral("hi")}));
        // Checked before the short form sends the same message again below, so the line can only
        // stem from the detailed send.
        QCOMPARE(log.contains(QStringLiteral("API error in sendMessage: ")), logged);
        if (kind == QLatin1String("ok")) {
            QVERIFY(std::holds_alternative<SendOk>(result));
        } else if (kind == QLatin1String("timedOut")) {
            QVERIFY(std::holds_alternative<SendTimedOut>(result));
            // The trailing "Z" of "until" must be read as UTC; taken as local time, the moment
            // would shift with the machine's time zone.
            QCOMPARE(std::get<SendTimedOut>(result).timeout.until(), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
        } else {
            QVERIFY(std::holds_alternative<SendFailed>(result));
            // A missing text compares as an empty string here. sendWithoutAReplyFailsWithoutText
            // checks the missing text itself.
            QCOMPARE(std::get<SendFailed>(result).error.value_or(QString()), error);
        }
        // The short form answers true only for a stored message.
        QCOMPARE(await(messages().sendMessage(here(), QStringLiteral("c1"), QStringLiteral("hi"))),
                 kind == QLatin1String("ok"));
    }

    void sendWithoutAReplyFailsWithoutText()
    {
        // The request gets no HTTP reply, so there is neither a status nor a server text. The
        // result is the same SendFailed as for a refusal, but its error is unset and the log line
        // says "Network error" instead of "API error".
        peer->route("POST", pagePath, Reply::drop());
        testsupport::LogCapture log;
        const SendResult result =
            await(messages().sendMessageDetailed(OutgoingMessage{here(), QStringLiteral("c1"), QStringLiteral("hi")}));
        QVERIFY(std::holds_alternative<SendFailed>(result));
        QVERIFY(!std::get<SendFailed>(result).error);
        QVERIFY(log.contains(QStringLiteral("Network error in sendMessage: ")));
    }

    void searchAcrossChannels()
    {
        // A blank query or no channel sends nothing.
        const ServerSearch blank =
            await(messages().searchServerMessages(here(), {QStringLiteral("c1")}, QStringLiteral("   ")));
        // A blank query is an empty result, not a failure.
        QVERIFY(blank.hits.isEmpty() && !blank.failed());
        QVERIFY(await(messages().searchServerMessages(here(), {}, QStringLiteral("tea"))).hits.isEmpty());
        // Asked without a method or path, so a request to any route would count.
        QCOMPARE(peer->requests().size(), 0);

        peer->route("GET", QStringLiteral("/channels/c1/messages/search"),
                    Reply::json(200, page(Json::array({message("m1", "2026-01-01T00:00:00Z")}), false)).delay(50));
        // An empty list without "has_more" is a good reply. The channel then adds no entry to the
        // hits, which is why only two are expected below.
        peer->route("GET", QStringLiteral("/channels/c2/messages/search"), Reply::json(200, R"({"messages":[]})"));
        peer->route("GET", QStringLiteral("/channels/c3/messages/search"), Reply::json(500, R"({})"));
        peer->route("GET", QStringLiteral("/channels/c4/messages/search"),
                    Reply::json(200, page(Json::array({message("m4", "2026-01-01T00:00:00Z", false, "c4")}), false)));
        // Of the four channels c4 and c1 give one hit each, c2 gives none and c3 fails with 500.
        // The result therefore carries two hits and a failure at the same time.
        const ServerSearch search = await(messages().searchServerMessages(
            here(), {QStringLiteral("c4"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")},
            QStringLiteral(" tea ")));
        // The failed channel fails the search; the hits of the others are kept.
        QVERIFY(search.failed());
        // The failure may be read only after failed() has been checked.
        QCOMPARE(search.failure->status, 500);
        const auto &hits = search.hits;
        QCOMPARE(hits.size(), 2);
        // Each entry pairs a channel id with what was found there. c4 stands before c1 as in the
        // call, so the entries are not sorted by id.
        QCOMPARE(hits[0].first, QStringLiteral("c4")); // the given order, not the order of the replies
        QCOMPARE(hits[1].first, QStringLiteral("c1"));
        const auto sent = peer->requests("GET", QStringLiteral("/channels/c1/messages/search"));
        // Blanks around the text matter only for deciding whether the query is blank. queryValue
        // turns "+" into a blank, so either way of encoding them passes.
        QCOMPARE(queryValue(sent.value(0), QStringLiteral("q")), QStringLiteral(" tea ")); // sent untrimmed
        QCOMPARE(queryValue(sent.value(0), QStringLiteral("limit")), QStringLiteral("10"));
    }

    // Frames of the socket reach only the callbacks of the subscribed channel, in the shape given.
    void socketFilters_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("heard");
        // For new and updated messages the channel is the one inside "message"; deleted, purged
        // and typing frames name it at the top level.
        QTest::newRow("new message") << QByteArray(R"({"type":"new_message","message":{"id":"m1","channel_id":"c1"}})")
                                     << "new:m1";
        QTest::newRow("new message of another channel")
            << QByteArray(R"({"type":"new_message","message":{"id":"m1","channel_id":"c2"}})") << "";
        // The channel at the top level would match, but a "message" that is only a string must not
        // reach a callback expecting an object.
        QTest::newRow("message that is no object")
            << QByteArray(R"({"type":"new_message","message":"m1","channel_id":"c1"})") << "";
        QTest::newRow("updated") << QByteArray(R"({"type":"message_updated","message":{"id":"m2","channel_id":"c1"}})")
                                 << "updated:m2";
        QTest::newRow("deleted") << QByteArray(R"({"type":"message_deleted","channel_id":"c1","message_id":"m3"})")
                                 << "deleted:m3/c1";
        QTest::newRow("deleted without id") << QByteArray(R"({"type":"message_deleted","channel_id":"c1"})") << "";
        QTest::newRow("deleted elsewhere")
            << QByteArray(R"({"type":"message_deleted","channel_id":"c9","message_id":"m3"})") << "";
        QTest::newRow("purged drops empty ids")
            << QByteArray(R"({"type":"messages_purged","channel_id":"c1","message_ids":["","a"]})") << "purged:a";
        // Once the empty id is dropped nothing is left, and the callback must not run at all. A
        // call with an empty list would be heard as "purged:".
        QTest::newRow("purged with only an empty id")
            << QByteArray(R"({"type":"messages_purged","channel_id":"c1","message_ids":[""]})") << "";
        QTest::newRow("purged without list") << QByteArray(R"({"type":"messages_purged","channel_id":"c1"})") << "";
        QTest::newRow("typing gives the whole frame")
            << QByteArray(R"({"type":"typing","channel_id":"c1","user_id":"u2"})") << "typing:u2";
        QTest::newRow("typing elsewhere") << QByteArray(R"({"type":"typing","channel_id":"c2","user_id":"u2"})") << "";
    }
    void socketFilters()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, heard);
        // The socket must have reached the peer before a frame is sent, or there would be no one
        // to receive it.
        QVERIFY(peer->waitForSockets(1));
        QObject owner;
        QStringList got;
        // Set by an extra frame sent after the tested one. A socket delivers in order, so once
        // "end" is heard the tested frame has been dealt with, and the rows expecting silence need
        // no waiting time.
        bool sentinel = false;
        // Each callback writes its own tag into one shared list, so a frame handed to the wrong
        // callback shows as a wrong tag. The closing "end" message is kept out of the list.
        auto subs = messages().subscribeToMessages(
            &owner, QStringLiteral("c1"),
            [&](const Json &m) {
                if (json::text(m["id"]) == QStringLiteral("end"))
                    sentinel = true;
                else
                    got << QStringLiteral("new:") + json::text(m["id"]).value_or(QString());
            },
            MessageHandlers{[&](const Json &m) { got << QStringLiteral("updated:") + json::text(m["id"]).value_or(QString()); },
                            [&](const QString &id, const QString &ch) { got << QStringLiteral("deleted:%1/%2").arg(id, ch); },
                            [&](const QStringList &ids) { got << QStringLiteral("purged:") + ids.join(QLatin1Char(',')); }});
        // Typing has a subscription of its own but writes to the same list, so a typing frame that
        // also reached a message callback would be noticed.
        auto typing = messages().subscribeToTyping(&owner, QStringLiteral("c1"), [&](const Json &f) {
            got << QStringLiteral("typing:") + json::text(f["user_id"]).value_or(QString());
        });
        peer->sendFrame(QString::fromUtf8(frame));
        peer->sendFrame(QStringLiteral(R"({"type":"new_message","message":{"id":"end","channel_id":"c1"}})"));
        QTRY_VERIFY(sentinel);
        // The entries are joined, so a frame delivered twice would read "new:m1|new:m1" and fail.
        QCOMPARE(got.join(QLatin1Char('|')), heard);
    }

    void subscriptionStaysWithItsSocket()
    {
        QVERIFY(peer->waitForSockets(1));
        QObject owner;
        int heard = 0;
        auto subs = messages().subscribeToMessages(&owner, QStringLiteral("c1"), [&](const Json &) { ++heard; });
        const QString frame = QStringLiteral(R"({"type":"new_message","message":{"id":"m1","channel_id":"c1"}})");
        peer->sendFrame(frame);
        // Shows that the first subscription works before the server changes; otherwise its later
        // silence would prove nothing.
        QTRY_COMPARE(heard, 1);

        // Another server's socket: its events do not reach the earlier subscription.
        testpeer::TestPeer other;
        QVERIFY(other.listen());
        // Changing the base URL opens a socket to the second peer without a call to connect(). The
        // first subscription is left in place on purpose.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), other.baseUrl()));
        QVERIFY(other.waitForSockets(1));
        QObject probeOwner;
        int probe = 0;
        // Subscribes to the same channel id on the new socket. Once the probe has heard the frame
        // it has surely been delivered, so "heard" still being 1 means it was kept from the older
        // subscription and not merely late.
        auto probeSubs = messages().subscribeToMessages(&probeOwner, QStringLiteral("c1"), [&](const Json &) { ++probe; });
        other.sendFrame(frame);
        QTRY_COMPARE(probe, 1);
        QCOMPARE(heard, 1);

        // Cancelling ends delivery.
        await(probeSubs->cancel());
        other.sendFrame(frame);
        QTest::qWait(50); // room for a delivery, which must not come
        QCOMPARE(probe, 1);
    }

    void typingSignalGoesOnTheSocket()
    {
        QVERIFY(peer->waitForSockets(1));
        // Frames sent during set-up may already be counted, so the test waits for one more than
        // before, not for a fixed number.
        const int before = peer->frames().size();
        messages().sendTypingIndicator(QStringLiteral("c1"));
        QVERIFY(peer->waitForFrames(before + 1));
        QCOMPARE(peer->frames().last(), QStringLiteral(R"({"type":"typing","channel_id":"c1"})"));
        peer->closeSockets();
        // Waits until the client has noticed the closing; before that the signal could still go
        // out on the old socket. The test is for "not connected", as the client may already be
        // trying to reconnect.
        QTRY_VERIFY(fx->session().api().communityWs->state() != WsConnectionState::connected);
        messages().sendTypingIndicator(QStringLiteral("c1")); // dropped without a throw
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
VEBRIN_TEST(TestMessageService)
#include "message_service_test.moc"
