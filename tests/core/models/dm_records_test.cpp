// Direct message, attachment reference, conversation and participant records.
#include <QtTest>

#include "core/models/conversation.h"
#include "core/models/dm_message.h"
#include "records_check.h"
#include "test_registry.h"

using recordcheck::parse;

namespace {
Json writtenDmRecords(const QString &kind, const Json &in)
{
    if (kind == QLatin1String("dm"))
        return DmMessage::fromJson(in).toJson();
    if (kind == QLatin1String("att"))
        return AttachmentRef::fromJson(in).toJson();
    if (kind == QLatin1String("conversation"))
        return Conversation::fromJson(in).toJson();
    return Participant::fromJson(in).toJson();
}
DmMessage dmOf(const QByteArray &text)
{
    return DmMessage::fromJson(parse(text));
}
} // namespace

class TestDmRecords : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void roundTrip_data();
    void roundTrip();
    void encState_data();
    void encState();
    void localFlagsOnlyFromCopies();
    void copyWith();
    void callLines_data();
    void callLines();
    void attachmentUrl();
    void times();
    void conversationCopyAndIdentity();
};

void TestDmRecords::parse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected"); // keys of toJson (exact when it starts with "="); empty: fails

    QTest::newRow("plain message written lean")
        << "dm" << QByteArray(R"({"id":"d1","conversation_id":"c1","sender_id":"u1","content":"hi","created_at":"t"})")
        << QByteArray(R"(={"id":"d1","conversation_id":"c1","sender_id":"u1","content":"hi","attachment_url":null,)"
                      R"("created_at":"t"})");
    QTest::newRow("empty sealed body is plain") << "dm" << QByteArray(R"({"content_enc":""})")
                                                << QByteArray(R"({"content_enc":"<absent>","_enc_state":"<absent>"})");
    QTest::newRow("sender number fails") << "dm" << QByteArray(R"({"sender_id":5})") << QByteArray();
    QTest::newRow("sealed body number fails") << "dm" << QByteArray(R"({"content_enc":5})") << QByteArray();
    QTest::newRow("enc version real is cut") << "dm" << QByteArray(R"({"enc_v":2.0})") << QByteArray(R"({"enc_v":2})");
    QTest::newRow("enc version text fails") << "dm" << QByteArray(R"({"enc_v":"2"})") << QByteArray();
    QTest::newRow("kind number fails") << "dm" << QByteArray(R"({"kind":1})") << QByteArray();
    QTest::newRow("kind call") << "dm" << QByteArray(R"({"kind":"call"})") << QByteArray(R"({"kind":"call"})");
    QTest::newRow("meta list dropped") << "dm" << QByteArray(R"({"meta":[1]})") << QByteArray(R"({"meta":"<absent>"})");
    QTest::newRow("forwarded only when true")
        << "dm" << QByteArray(R"({"forwarded":"yes"})") << QByteArray(R"({"forwarded":"<absent>"})");
    QTest::newRow("malformed reference fails") << "dm" << QByteArray(R"({"_att":{"k":1}})") << QByteArray();
    QTest::newRow("reference not an object")
        << "dm" << QByteArray(R"({"_att":"k1"})") << QByteArray(R"({"_att":"<absent>"})");
    QTest::newRow("created at number fails") << "dm" << QByteArray(R"({"created_at":5})") << QByteArray();

    QTest::newRow("reference with only key")
        << "att" << QByteArray(R"({"k":"key1"})")
        << QByteArray(R"(={"k":"key1","n":"","m":"application/octet-stream","s":0,"alg":1})");
    QTest::newRow("reference size real") << "att" << QByteArray(R"({"s":2048.0,"w":640.7})")
                                         << QByteArray(R"({"s":2048,"w":640})");
    QTest::newRow("reference duration integer")
        << "att" << QByteArray(R"({"dur":12})") << QByteArray(R"({"dur":12.0})");
    QTest::newRow("reference size text fails") << "att" << QByteArray(R"({"s":"10"})") << QByteArray();
    QTest::newRow("reference name number fails") << "att" << QByteArray(R"({"n":10})") << QByteArray();
    QTest::newRow("malformed poster fails") << "att" << QByteArray(R"({"poster":{"m":false}})") << QByteArray();

    QTest::newRow("conversation defaults")
        << "conversation" << QByteArray(R"({"id":"c1"})")
        << QByteArray(R"(={"id":"c1","is_group":false,"name":null,"created_by":"","created_at":"","updated_at":"",)"
                      R"("participants":[],"unread_count":0})");
    QTest::newRow("last message text") << "conversation" << QByteArray(R"({"last_message":"hi"})")
                                       << QByteArray(R"({"last_message":"<absent>"})");
    QTest::newRow("last message array") << "conversation" << QByteArray(R"({"last_message":[{"id":"d"}]})")
                                        << QByteArray(R"({"last_message":"<absent>"})");
    QTest::newRow("participant not an object fails")
        << "conversation" << QByteArray(R"({"participants":[{"user_id":"u"},"u2"]})") << QByteArray();
    QTest::newRow("unread real fails") << "conversation" << QByteArray(R"({"unread_count":1.0})") << QByteArray();
    QTest::newRow("flags only when true")
        << "conversation" << QByteArray(R"({"is_self":false,"request_pending":1,"is_group":"true"})")
        << QByteArray(R"({"is_self":"<absent>","request_pending":"<absent>","is_group":false})");

    QTest::newRow("participant without presence")
        << "participant" << QByteArray(R"({"user_id":"u1","username":"ana"})")
        << QByteArray(R"(={"user_id":"u1","username":"ana","display_name":null,"avatar_url":null,)"
                      R"("last_read_at":null,"joined_at":""})");
    QTest::newRow("participant status number fails") << "participant" << QByteArray(R"({"status":1})") << QByteArray();
}

void TestDmRecords::parse()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    recordcheck::checkParsed([&kind](const Json &in) { return writtenDmRecords(kind, in); }, input, expected);
}

void TestDmRecords::roundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("input");
    const QByteArray sealed =
        R"({"id":"d1","conversation_id":"c1","sender_id":"u1","content":"opened","attachment_key":"k1",)"
        R"("attachment_url":"/f.enc","created_at":"2025-01-01T10:00:00Z","deleted_at":"2025-01-02",)"
        R"("forwarded":true,"reply_to_id":"d0","edited_at":"2025-01-01T11:00:00Z","client_msg_id":"cm1",)"
        R"("content_enc":"AAAA","enc_v":2,"_enc_state":"ok","_att":{"k":"k1","n":"a.mp4","m":"video/mp4",)"
        R"("s":100,"fk":"Zm9v","alg":1,"w":640,"h":480,"dur":3.5,"poster":{"url":"https:\/\/x/p.jpg","n":"p.jpg",)"
        R"("m":"image/jpeg","s":0,"alg":1}},"kind":"call","meta":{"duration_s":61,"missed":false}})";
    QTest::newRow("sealed message with everything") << "dm" << sealed;
    QTest::newRow("conversation")
        << "conversation"
        << QByteArray(R"({"id":"c1","is_group":true,"is_self":true,"name":"Crew","created_by":"u1",)"
                      R"("created_at":"2025-01-01","updated_at":"2025-01-02","participants":[{"user_id":"u1",)"
                      R"("username":"ana","display_name":"Ana","avatar_url":"/a.png","last_read_at":"2025-01-02",)"
                      R"("joined_at":"2025-01-01","status":"online","last_seen":"2025-01-02"}],)"
                      R"("last_message":)" +
                      sealed + R"(,"unread_count":3,"e2ee_since":"2025-01-01","request_pending":true})");
}

void TestDmRecords::roundTrip()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, input);
    const Json in = recordcheck::parse(input);
    const Json out = writtenDmRecords(kind, in);
    QCOMPARE(recordcheck::show(out), recordcheck::show(in)); // every key back, in order
    QCOMPARE(recordcheck::show(writtenDmRecords(kind, out)), recordcheck::show(out));
}

void TestDmRecords::encState_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("state");
    QTest::newRow("plain") << QByteArray(R"({})") << int(EncState::plaintext);
    QTest::newRow("sealed without state") << QByteArray(R"({"content_enc":"x"})") << int(EncState::noKey);
    QTest::newRow("sealed and opened") << QByteArray(R"({"content_enc":"x","_enc_state":"ok"})") << int(EncState::ok);
    QTest::newRow("unknown state name") << QByteArray(R"({"content_enc":"x","_enc_state":"opened"})")
                                        << int(EncState::noKey);
    QTest::newRow("state of another kind")
        << QByteArray(R"({"content_enc":"x","_enc_state":3})") << int(EncState::noKey);
    QTest::newRow("unavailable") << QByteArray(R"({"content_enc":"x","_enc_state":"unavailable"})")
                                 << int(EncState::unavailable);
    QTest::newRow("failed") << QByteArray(R"({"content_enc":"x","_enc_state":"failed"})") << int(EncState::failed);
    QTest::newRow("state without body") << QByteArray(R"({"_enc_state":"noKey"})") << int(EncState::noKey);
}

void TestDmRecords::encState()
{
    QFETCH(QByteArray, input);
    QFETCH(int, state);
    const DmMessage m = dmOf(input);
    QCOMPARE(int(m.encState()), state);
    QCOMPARE(int(DmMessage::fromJson(m.toJson()).encState()), state);
}

void TestDmRecords::localFlagsOnlyFromCopies()
{
    const DmMessage read = dmOf(R"({"id":"d1","_pending":true,"_failed":true})");
    QVERIFY(!read.isPending());
    QVERIFY(!read.isFailed());
    const DmMessage pending = read.copyWith({.isPending = true});
    RECORD_EXPECT(pending.toJson(), R"({"_pending":true,"_failed":"<absent>"})");
    QVERIFY(!DmMessage::fromJson(pending.toJson()).isPending());
}

void TestDmRecords::copyWith()
{
    const DmMessage m = dmOf(R"({"id":"d1","content":"sealed","attachment_key":"k","attachment_url":"/u",)"
                             R"("edited_at":"2025-01-01","deleted_at":"2025-01-02","content_enc":"x",)"
                             R"("_att":{"k":"k","n":"a"},"client_msg_id":"cm"})");
    const DmMessage opened = m.copyWith({.content = QStringLiteral("hello"), .encState = EncState::ok});
    QCOMPARE(opened.content(), QStringLiteral("hello"));
    QCOMPARE(opened.encState(), EncState::ok);
    QCOMPARE(opened.clientMsgId(), std::optional<QString>("cm"));
    QCOMPARE(opened.contentEnc(), std::optional<QString>("x"));

    const DmMessage cleared = m.copyWith({.attachment = std::nullopt,
                                          .attachmentKey = std::nullopt,
                                          .attachmentUrl = std::nullopt,
                                          .deletedAt = std::nullopt,
                                          .editedAt = std::nullopt});
    QVERIFY(!cleared.attachment());
    QVERIFY(!cleared.attachmentKey());
    QVERIFY(!cleared.attachmentUrl());
    QVERIFY(!cleared.deletedAt());
    QVERIFY(!cleared.editedAt());
    QCOMPARE(cleared.content(), QStringLiteral("sealed"));

    const DmMessage kept = m.copyWith({.content = std::nullopt, .encState = std::nullopt, .isFailed = std::nullopt});
    QCOMPARE(kept.content(), QStringLiteral("sealed"));
    QCOMPARE(kept.encState(), EncState::noKey);
    QCOMPARE(kept.attachment()->n(), QStringLiteral("a"));
    QCOMPARE(kept.editedAt()->text(), QStringLiteral("2025-01-01"));

    AttachmentRef::Parts parts;
    parts.k = QStringLiteral("k2");
    parts.n = QStringLiteral("b.png");
    parts.m = QStringLiteral("image/png");
    parts.s = 9;
    const DmMessage edited = m.copyWith({.attachment = AttachmentRef(parts),
                                         .attachmentKey = QStringLiteral("k2"),
                                         .editedAt = QStringLiteral("2025-02-01T00:00:00Z")});
    QCOMPARE(edited.attachment()->k(), std::optional<QString>("k2"));
    QCOMPARE(edited.attachmentKey(), std::optional<QString>("k2"));
    QVERIFY(edited.editedAt()->time().has_value());
    RECORD_EXPECT(edited.toJson(), R"({"_att":{"k":"k2","n":"b.png","m":"image/png","s":9,"alg":1}})");
}

void TestDmRecords::callLines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("callLine");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("missed");
    QTest::newRow("answered") << QByteArray(R"({"kind":"call","meta":{"duration_s":61.9}})") << true << 61 << false;
    QTest::newRow("missed") << QByteArray(R"({"kind":"call","meta":{"missed":true}})") << true << 0 << true;
    QTest::newRow("missed text is not missed")
        << QByteArray(R"({"kind":"call","meta":{"missed":"true"}})") << true << 0 << false;
    QTest::newRow("meta is a list") << QByteArray(R"({"kind":"call","meta":[1]})") << true << 0 << false;
    // A malformed duration shows as zero rather than breaking the call row.
    QTest::newRow("duration text") << QByteArray(R"({"kind":"call","meta":{"duration_s":"61"}})") << true << 0 << false;
    QTest::newRow("plain text message") << QByteArray(R"({"meta":{"duration_s":5}})") << false << 5 << false;
}

void TestDmRecords::callLines()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, callLine);
    QFETCH(int, seconds);
    QFETCH(bool, missed);
    const DmMessage m = dmOf(input);
    QCOMPARE(m.isCallLine(), callLine);
    QCOMPARE(m.callDuration(), std::chrono::seconds(seconds));
    QCOMPARE(m.callMissed(), missed);
}

void TestDmRecords::attachmentUrl()
{
    QCOMPARE(dmOf(R"({"attachment_url":"/f.png","_att":{"url":"https:\/\/x/y"}})").resolvedAttachmentUrl(),
             std::optional<QString>("/f.png"));
    QCOMPARE(dmOf(R"({"attachment_url":"","_att":{"url":"https:\/\/x/y"}})").resolvedAttachmentUrl(),
             std::optional<QString>("https://x/y"));
    QCOMPARE(dmOf(R"({"_att":{"k":"k"}})").resolvedAttachmentUrl(), std::nullopt);
    QCOMPARE(dmOf(R"({})").resolvedAttachmentUrl(), std::nullopt);
}

void TestDmRecords::times()
{
    QCOMPARE(*dmOf(R"({"created_at":"2025-01-01T10:00:00Z"})").createdAtDt(),
             QDateTime(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC));
    QVERIFY(!dmOf(R"({"created_at":"not a time"})").createdAtDt());
    QCOMPARE(dmOf(R"({"created_at":"not a time"})").createdAt().text(), QStringLiteral("not a time"));
    QVERIFY(!dmOf(R"({})").createdAtDt());
}

void TestDmRecords::conversationCopyAndIdentity()
{
    const Conversation pending = Conversation::fromJson(
        recordcheck::parse(R"({"id":"c1","request_pending":true,"last_message":{"id":"d1","content_enc":"x"}})"));
    const DmMessage opened =
        pending.lastMessage()->copyWith({.content = QStringLiteral("hi"), .encState = EncState::ok});
    const Conversation copy = pending.copyWith({.lastMessage = opened});
    QVERIFY(copy.requestPending());
    QCOMPARE(copy.lastMessage()->content(), QStringLiteral("hi"));
    QCOMPARE(copy.lastMessage()->encState(), EncState::ok);
    QVERIFY(!pending.copyWith({.lastMessage = std::nullopt}).lastMessage());
    QCOMPARE(pending.copyWith({}).lastMessage()->id(), QStringLiteral("d1"));

    const auto a = Conversation::fromJson(recordcheck::parse(R"({"id":"c1","unread_count":1})"));
    const auto b = Conversation::fromJson(recordcheck::parse(R"({"id":"c1","unread_count":9,"participants":[{}]})"));
    QVERIFY(a == b);
    QCOMPARE(qHash(a), qHash(b));
    QCOMPARE(b.toString(), QStringLiteral("Conversation(id: c1, participants: 1)"));
    const auto p = Participant::fromJson(recordcheck::parse(R"({"user_id":"u1","username":"ana"})"));
    QVERIFY(p == Participant::fromJson(recordcheck::parse(R"({"user_id":"u1","username":"other"})")));
    QCOMPARE(p.toString(), QStringLiteral("Participant(userId: u1, username: ana)"));
    QVERIFY(dmOf(R"({"id":"d"})") == dmOf(R"({"id":"d","content":"edited"})"));
    QCOMPARE(dmOf(R"({"id":"d","conversation_id":"c"})").toString(),
             QStringLiteral("DmMessage(id: d, conversationId: c)"));
}

VEBRIN_TEST(TestDmRecords)
#include "dm_records_test.moc"
