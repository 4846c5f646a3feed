// The local service's direct-message routes: conversations for their participants only (requests
// between users who are not friends, notes to self), pages of 100 oldest first by a created_at
// cursor with reactions and deleted rows, the refusals of a post, a repeated client id, edits,
// deletes, read marks, accepting and leaving, mutes in the settings, opaque uploads and calls.
#include <QtTest>

#include "core/api/api_config.h"
#include "core/services/env.h"
#include "core/services/storage_service.h"
#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

// Turns a value without text into an empty string, so a refused call shows up as an empty id or a
// failed comparison.
QString textAt(const Json &value)
{
    return json::text(value).value_or(QString());
}

// Texts of the forms the service checks of a wrap and of a sealed body (what they seal is opaque
// to it).
std::string wrapText()
{
    // The wrap is 2 + 96 = 98 bytes, which Base64 writes as 132 characters with one padding sign.
    return (QByteArray("\x01\x01", 2) + QByteArray(96, 'w')).toBase64().toStdString();
}
std::string envelopeText()
{
    // The explicit length 6 keeps the zero bytes: without it QByteArray would stop at the first
    // one, after two bytes. The whole is 6 + 24 + 17 = 47 bytes, 64 characters in Base64.
    return (QByteArray("\x01\x01\0\0\0\x01", 6) + QByteArray(24 + 17, 'e')).toBase64().toStdString();
}

} // namespace

// Qt Test runs init() before and cleanup() after each test slot, so no test sees another's
// conversations, and exact counts such as "one message" hold.
class TestDmRoutes : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    // Signed up anew for each test. Ada usually acts first, bob is the other side, and cat is
    // mostly the outsider who must be refused.
    Account ada, bob, cat;
    QString adaId, bobId;

    // Sends one request with the access token of `who`. Leaving `body` out sends none, which
    // differs from Json::object(), an empty JSON object.
    Raw call(const QByteArray &verb, const QString &path, const Account &who, const std::optional<Json> &body = {})
    {
        return request(verb, fx->base() + path, body, who.access);
    }
    // Finds or creates: asking again for the same pair, from either side, gives the same id, so a
    // test may call it repeatedly. Passing the caller's own id gives the notes to self.
    QString conversationWith(const Account &who, const QString &otherId)
    {
        return textAt(
            call("POST", "/dm/conversations", who, Json{{"participant_ids", Json::array({otherId.toStdString()})}})
                .body["id"]);
    }
    // A path without the base address, which call() puts in front; tests append "/<id>" or a query
    // to it.
    QString messages(const QString &conversation) { return "/dm/conversations/" + conversation + "/messages"; }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<ServiceFixture>();
        // A failed check here makes Qt Test skip the test slot, so no test runs against a service
        // that did not start.
        QVERIFY(fx->started);
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        cat = fx->signUp(QStringLiteral("cat"));
        adaId = fx->userId(ada);
        bobId = fx->userId(bob);
    }
    // Runs after a failed test too, so the next init() starts with no fixture left over.
    void cleanup() { fx.reset(); }

    // A conversation is seen by its participants only; the other side of a stranger's first
    // message sees a request until it accepts; leaving hides it; notes to self are "is_self".
    void participantsAndRequests()
    {
        const QString conv = conversationWith(ada, bobId);
        QVERIFY(!conv.isEmpty());
        QCOMPARE(conversationWith(bob, adaId), conv); // the same one-to-one conversation
        const Json bobList = call("GET", "/dm/conversations", bob).body["conversations"];
        QCOMPARE(bobList.size(), 1u);
        // No message has been posted yet, and bob's own request for the conversation just above
        // did not count as accepting it.
        QCOMPARE(bobList[0]["request_pending"], Json(true));
        QCOMPARE(call("GET", "/dm/conversations", ada).body["conversations"][0]["request_pending"], Json(false));
        QCOMPARE(call("GET", "/dm/conversations", cat).body["conversations"].size(), 0u);
        // An outsider gets 404, not 403; a participant who merely lacks the right to a change gets
        // 403, as in changesReadsAndMutes().
        QCOMPARE(call("GET", messages(conv), cat).status, 404);
        QCOMPARE(call("POST", "/dm/conversations/" + conv + "/accept", bob, Json::object()).status, 200);
        QCOMPARE(call("GET", "/dm/conversations", bob).body["conversations"][0]["request_pending"], Json(false));
        QCOMPARE(call("DELETE", "/dm/conversations/" + conv + "/leave", bob).status, 200);
        QCOMPARE(call("GET", "/dm/conversations", bob).body["conversations"].size(), 0u);
        const QString self = conversationWith(ada, adaId);
        // Posted again by hand because conversationWith() keeps only the id, while "is_self" is in
        // the full answer.
        const Json selfJson =
            call("POST", "/dm/conversations", ada, Json{{"participant_ids", Json::array({adaId.toStdString()})}}).body;
        QCOMPARE(textAt(selfJson["id"]), self);
        QCOMPARE(selfJson["is_self"], Json(true));
    }

    // 150 messages: a page of the newest 100 oldest first with "has_more", then the 50 before the
    // cursor; a deleted row stays, marked and emptied; reactions come per message id.
    void pagesOfHundred()
    {
        const QString conv = conversationWith(ada, bobId);
        QStringList ids;
        // ids[i] belongs to message "m<i>", bob writing the even ones and ada the odd ones; the
        // index sums below rest on this.
        for (int i = 0; i < 150; ++i) {
            *fx->clock.shiftMs += 1000; // one a second stays under the burst limit
            ids << textAt(
                call("POST", messages(conv), i % 2 ? ada : bob, Json{{"content", QStringLiteral("m%1").arg(i)}})
                    .body["id"]);
        }
        // Message 120 falls inside the newest page, which begins at 50, so it is looked for at row
        // 120 - 50 = 70.
        QCOMPARE(call("DELETE", messages(conv) + "/" + ids[120], bob).status, 200); // even ones are bob's
        QCOMPARE(textAt(call("PUT", messages(conv) + "/" + ids[149] + "/reactions", bob, Json{{"emoji", "👍"}})
                            .body["reactions"][0]["emoji"]),
                 QStringLiteral("👍"));
        const auto firstPage = call("GET", messages(conv) + "?limit=100", ada);
        QCOMPARE(firstPage.status, 200);
        const Json first = firstPage.body;
        // The deleted row counts towards the 100; were it dropped, the page would begin at
        // ids[49].
        QCOMPARE(first["messages"].size(), 100u);
        QCOMPARE(first["has_more"], Json(true));
        QCOMPARE(textAt(first["messages"][0]["id"]), ids[50]);
        QCOMPARE(textAt(first["messages"][99]["id"]), ids[149]);
        QVERIFY(first["messages"][70].contains("deleted_at"));
        // Null and an empty string both pass, since textAt() gives an empty string for either.
        QCOMPARE(textAt(first["messages"][70]["content"]), QString());
        QCOMPARE(first["reactions"][ids[149].toStdString()].size(), 1u);
        // The cursor is the oldest row of the first page, ids[50]. It is itself left out of the
        // next page, which ends at ids[49], so no row comes twice.
        const QString cursor = textAt(first["messages"][0]["created_at"]);
        const Json older =
            call("GET", messages(conv) + "?cursor=" + QUrl::toPercentEncoding(cursor), ada).body; // 100 unless asked
        QCOMPARE(older["messages"].size(), 50u);
        QCOMPARE(older["has_more"], Json(false));
        QCOMPARE(textAt(older["messages"][49]["id"]), ids[49]);
    }

    // A post's refusals and the stored answer to a repeated client id.
    void postRefusals()
    {
        const QString conv = conversationWith(ada, bobId);
        const Json sent = call("POST", messages(conv), ada, Json{{"content", "hi"}, {"client_msg_id", "cm-1"}}).body;
        // The same client id must give success and the first message's id, so a client can resend
        // after a lost answer without a second row, as the count below checks.
        const Raw again = call("POST", messages(conv), ada, Json{{"content", "hi"}, {"client_msg_id", "cm-1"}});
        QCOMPARE(again.status, 200);
        QCOMPARE(textAt(again.body["id"]), textAt(sent["id"]));
        QCOMPARE(call("GET", messages(conv), ada).body["messages"].size(), 1u);

        QCOMPARE(call("POST", "/friends/block", bob, Json{{"user_id", adaId}}).status < 300, true);
        const Raw blocked = call("POST", messages(conv), ada, Json{{"content", "hello?"}});
        QCOMPARE(blocked.status, 403);
        // The code depends on who posts: after one block by bob, ada reads BLOCKED_BY_THEM and bob
        // reads BLOCKED_BY_YOU.
        QCOMPARE(textAt(blocked.body["code"]), QStringLiteral("BLOCKED_BY_THEM"));
        QCOMPARE(textAt(call("POST", messages(conv), bob, Json{{"content", "x"}}).body["code"]),
                 QStringLiteral("BLOCKED_BY_YOU"));

        // A second conversation is needed, because the block now refuses posts in the first from
        // both sides.
        const QString other = conversationWith(ada, fx->userId(cat));
        QCOMPARE(call("POST", "/dm/conversations/" + other + "/accept", cat, Json::object()).status, 200);
        // Storing keys is what makes this conversation refuse plain text from here on. One entry,
        // for ada alone, is enough for the service to take them.
        QCOMPARE(call("PUT", "/dm/conversations/" + other + "/keys", ada,
                      Json{{"key_epoch", 1},
                           {"entries",
                            Json::array({Json{
                                {"user_id", adaId.toStdString()}, {"recipient_key_id", "k"}, {"wrapped_key", wrapText()}}})}})
                     .status,
                 200);
        const Raw plain = call("POST", messages(other), ada, Json{{"content", "plain"}});
        QCOMPARE(plain.status, 409);
        QVERIFY(textAt(plain.body["error"]).contains(QLatin1String("e2ee_required")));
        // No message has the id "x", and that is answered before the plain text is refused: 404,
        // not 409.
        QCOMPARE(call("PATCH", messages(other) + "/x", ada, Json{{"content", "plain"}}).status, 404);
        const Raw sealed = call("POST", messages(other), ada, Json{{"content_enc", envelopeText()}, {"enc_v", 1}});
        QCOMPARE(sealed.status, 200);
        // The answer may leave the sealed body out, but if it returns one it must be unchanged.
        QVERIFY(!sealed.body.contains("content_enc") ||
                textAt(sealed.body["content_enc"]) == QString::fromStdString(envelopeText()));
        int status = 200;
        // Posts without moving the clock until the first refusal. The bound of 40 ends the loop if
        // no limit applies; status then stays 200 and the next check fails.
        for (int i = 0; i < 40 && status == 200; ++i)
            status = call("POST", messages(other), ada, Json{{"content_enc", envelopeText()}, {"enc_v", 1}}).status;
        QCOMPARE(status, 429);
        *fx->clock.shiftMs += 11000;
        QCOMPARE(call("POST", messages(other), ada, Json{{"content_enc", envelopeText()}, {"enc_v", 1}}).status, 200);
    }

    // Edits, deletes and reactions by their rules; read marks clear the unread count; mutes are
    // "mute_conv_" settings.
    void changesReadsAndMutes()
    {
        const QString conv = conversationWith(ada, bobId);
        const QString id = textAt(call("POST", messages(conv), ada, Json{{"content", "first"}}).body["id"]);
        // Bob is a participant, so he gets 403 for a message that is not his, rather than the
        // outsider's 404.
        QCOMPARE(call("PATCH", messages(conv) + "/" + id, bob, Json{{"content", "hijack"}}).status, 403);
        const Raw edited = call("PATCH", messages(conv) + "/" + id, ada, Json{{"content", "second"}});
        QCOMPARE(textAt(edited.body["content"]), QStringLiteral("second"));
        QVERIFY(edited.body.contains("edited_at"));
        // One message that was edited once still counts as one unread.
        QCOMPARE(call("GET", "/dm/conversations", bob).body["conversations"][0]["unread_count"], Json(1));
        QCOMPARE(call("PUT", "/dm/conversations/" + conv + "/read", bob).status, 200);
        QCOMPARE(call("GET", "/dm/conversations", bob).body["conversations"][0]["unread_count"], Json(0));
        QCOMPARE(call("DELETE", messages(conv) + "/" + id, ada).status, 200);
        // A deleted row stays in the listing but can't be deleted twice: the second try finds no
        // message.
        QCOMPARE(call("DELETE", messages(conv) + "/" + id, ada).status, 404);
        QCOMPARE(call("PUT", "/conversations/" + conv + "/mute", bob).status, 200);
        const Json settings = call("GET", "/settings", bob).body;
        // Searches the whole settings text, so the check does not depend on where in the answer
        // the key stands.
        QVERIFY(QString::fromStdString(settings.dump()).contains("mute_conv_" + conv));
        QCOMPARE(call("DELETE", "/conversations/" + conv + "/mute", bob).status, 200);
        QVERIFY(!QString::fromStdString(call("GET", "/settings", bob).body.dump()).contains("mute_conv_"));
        QCOMPARE(call("PUT", "/conversations/" + conv + "/mute", cat).status, 404);
    }

    // An opaque file up to 50 MiB is stored as it came; a larger one is refused.
    void opaqueUploads()
    {
        // The address has to be set before the clients are initialised, and ada's session is put
        // in place before the first upload.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx->base()}});
        await(ApiConfig::initApiClients(fx->session.app()));
        fx->useSession(ada);
        QByteArray sealed(3 * 1024 * 1024, '\0');
        // Since 7919 is odd, the low byte runs through all 256 values in every 256 bytes; i = 1
        // gives 239. The product grows past 32 bits, hence the wide index.
        for (qsizetype i = 0; i < sealed.size(); ++i)
            sealed[i] = char((i * 7919) & 0xff);
        const UploadResult stored = await(StorageService::uploadCoreImage(
            fx->session.session().api(), sealed, QStringLiteral("1.enc"), QStringLiteral("application/vnd.vebrin.e2ee"),
            QStringLiteral("attachment")));
        QVERIFY2(stored.url, qPrintable(stored.error.value_or(QString())));
        // 50 MiB is 52,428,800 bytes, so this is one byte over the limit.
        const UploadResult tooLarge = await(StorageService::uploadCoreImage(
            fx->session.session().api(), QByteArray(52'428'801, 'x'), QStringLiteral("2.bin"),
            QStringLiteral("application/octet-stream"), QStringLiteral("attachment")));
        QVERIFY(!tooLarge.url);
        EnvFile::unload();
    }

    // A declined call ends with a missed call line in the conversation; the list is empty again.
    void callsEndWithALine()
    {
        const QString conv = conversationWith(ada, bobId);
        QCOMPARE(call("POST", "/dm/conversations/" + conv + "/accept", bob, Json::object()).status, 200);
        const Raw started = call("POST", "/dm/conversations/" + conv + "/call", ada, Json::object());
        QCOMPARE(started.status, 200);
        QVERIFY(!textAt(started.body["token"]).isEmpty() && !textAt(started.body["url"]).isEmpty());
        const Json listed = call("GET", "/dm/calls", bob).body;
        QCOMPARE(listed["enabled"], Json(true));
        QCOMPARE(listed["calls"].size(), 1u);
        // The caller counts as joined as soon as the call starts, while bob rings until he answers
        // or declines.
        for (const Json &member : listed["calls"][0]["members"])
            QCOMPARE(textAt(member["state"]),
                     textAt(member["user_id"]) == bobId ? QStringLiteral("ringing") : QStringLiteral("joined"));
        QCOMPARE(call("POST", "/dm/conversations/" + conv + "/call/decline", bob, Json::object()).status, 200);
        // Asked as ada: bob's refusal ends the call for the caller too, as nobody else is left to
        // answer.
        QCOMPARE(call("GET", "/dm/calls", ada).body["calls"].size(), 0u);
        const Json page = call("GET", messages(conv), bob).body;
        // Neither side wrote anything, so the single row can only be the line the call left.
        QCOMPARE(page["messages"].size(), 1u);
        QCOMPARE(textAt(page["messages"][0]["kind"]), QStringLiteral("call"));
        QCOMPARE(page["messages"][0]["meta"]["missed"], Json(true));
    }
};

// The .moc include after it is needed because a Q_OBJECT class declared in a .cpp file has its
// generated code compiled here, after the class.
VEBRIN_TEST(TestDmRoutes)
#include "dm_routes_test.moc"
