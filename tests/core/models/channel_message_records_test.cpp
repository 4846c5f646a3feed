// Channel message records: Message, ChatMessage, Reaction and Tipper.
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/models/chat_message.h"
#include "core/models/reaction.h"
#include "records_check.h"
#include "test_registry.h"

namespace {
// Reads the JSON into a record and writes it back. An exception from fromJson() passes straight
// through to the caller, and any kind other than "chat" or "message" is treated as a reaction.
Json written(const QString &kind, const Json &in)
{
    if (kind == QLatin1String("chat"))
        return ChatMessage::fromJson(in).toJson();
    if (kind == QLatin1String("message"))
        return Message::fromJson(in).toJson();
    return Reaction::fromJson(in).toJson();
}
ChatMessage chat(const QByteArray &text)
{
    return ChatMessage::fromJson(recordcheck::parse(text));
}

// Shared author id of the pet messages. The profile lookup check also uses it for an author who
// must not be looked up.
const QByteArray kPet = "00000000-0000-0000-0000-000000000000";

// A message of the server's pet, with extra persona members.
ChatMessage petMessage(const QByteArray &personaExtra)
{
    // personaExtra lands inside the persona object right after "source", so it must be empty or
    // begin with a comma. The closing "}}" ends the persona and then the message.
    return chat(R"({"id":"m1","author_id":")" + kPet + R"(","persona":{"name":"Mochi","source":"pet")" + personaExtra +
                "}}");
}

// The keys stand in the order in which ChatMessage writes them, because roundTrip() compares the
// two as they are shown. The message's own flags are all true, since a false one would be left out
// when written and the comparison would fail.
const QByteArray kFull =
    R"({"id":"m1","channel_id":"c1","author_id":"u1","content":"hi <:wave:0123abcd>","attachment_key":"k1",)"
    R"("attachment_url":"/files/a.png","edited_at":"2025-01-01T10:05:00Z","deleted_at":"2025-01-02T00:00:00Z",)"
    R"("reply_to_id":"m0","created_at":"2025-01-01T10:00:00Z","profiles":{"display_name":"Ana","username":"ana",)"
    R"("avatar_url":"https://cdn.example/a.png","is_guest":false},"_pending":true,"_failed":true,"is_system":true,)"
    R"("is_pinned":true,"forwarded":true,"welcome_user_id":"u2","invoked_by":"u3","invoked_command":"roll",)"
    R"("welcome_overlay":{"x":0.5,"y":0.5,"size":0.08,"text":"Hi {username}"},)"
    R"("embeds":[{"title":"T","description":"D"}],)"
    R"("components":[{"type":"row","components":[{"type":"button","custom_id":"b1","label":"Go"}]}],)"
    R"("persona":{"name":"Old Ana","source":"discord","sent_at":"2019-05-01T08:00:00Z"},)"
    R"("sticker":{"id":"s1","name":"cat","url":"https://cdn.example/s.png","animated":false},)"
    R"("attachment_preview":{"width":640,"height":480,"thumbhash":"AbCd"},)"
    R"("pet_event":{"kind":"hatched","pet":"Mochi"}})";
} // namespace

// The records are checked along one path: JSON is read by fromJson(), looked at through typed
// views, and written back by toJson(). ChatMessage is the fuller form, with profile, upload key
// and sending flags; Message lacks those and writes a different set of keys.
class TestChannelMessageRecords : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot before every test function and again before each data row, so a
    // translation state changed in one can't leak into the next.
    void init();
    void parse_data();
    void parse();
    void roundTrip();
    void messageWrittenForm();
    void fromMessageAndCopies();
    void fromPartsReadsAsTheWrittenForm();
    void typedViews();
    void malformedNestedValuesStayRaw();
    void persona_data();
    void persona();
    void authorDisplay_data();
    void authorDisplay();
    void shownTime();
    void pendingUploadAndWelcomeName();
    void authorsNeedingProfile();
    void reactionsAndTippers();
    void identity();
};

void TestChannelMessageRecords::init()
{
    i18n::resetForTesting();
}

void TestChannelMessageRecords::parse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("input");
    // In the expected JSON the value "<absent>" means that the key must not be written at all,
    // which is different from being written as null.
    QTest::addColumn<QByteArray>("expected"); // keys of toJson (exact when it starts with "="); empty: fails

    // Nothing is required in a chat message. Absent texts become empty, the four optional keys are
    // written as null, and flags or nested values that were not sent are left out.
    QTest::newRow("chat defaults")
        << "chat" << QByteArray(R"({})")
        << QByteArray(R"(={"id":"","channel_id":"","author_id":"","content":"","attachment_url":null,)"
                      R"("edited_at":null,"deleted_at":null,"reply_to_id":null,"created_at":""})");
    QTest::newRow("sender id alone") << "chat" << QByteArray(R"({"sender_id":"u2"})")
                                     << QByteArray(R"({"author_id":"u2","sender_id":"<absent>"})");
    QTest::newRow("author id wins") << "chat" << QByteArray(R"({"author_id":"u1","sender_id":"u2"})")
                                    << QByteArray(R"({"author_id":"u1"})");
    // A null author_id counts as absent, so sender_id is used. Whichever key supplied it, the id
    // is written back as author_id.
    QTest::newRow("author id null") << "chat" << QByteArray(R"({"author_id":null,"sender_id":"u2"})")
                                    << QByteArray(R"({"author_id":"u2"})");
    QTest::newRow("id number fails") << "chat" << QByteArray(R"({"id":5})") << QByteArray();
    QTest::newRow("sender number fails") << "chat" << QByteArray(R"({"sender_id":5})") << QByteArray();
    QTest::newRow("profiles not object fails") << "chat" << QByteArray(R"({"profiles":"ana"})") << QByteArray();
    // The time has to be text, but not a readable one: shownTime() accepts "later" where this
    // number fails.
    QTest::newRow("created at number fails") << "chat" << QByteArray(R"({"created_at":1700000000})") << QByteArray();
    QTest::newRow("attachment key number fails") << "chat" << QByteArray(R"({"attachment_key":1})") << QByteArray();
    // A flag of the wrong kind is simply not set, unlike an id of the wrong kind, which throws.
    // Flags that aren't set leave no key behind.
    QTest::newRow("flags only when JSON true")
        << "chat" << QByteArray(R"({"_pending":false,"is_pinned":true,"forwarded":"true","is_system":1})")
        << QByteArray(R"({"_pending":"<absent>","is_pinned":true,"forwarded":"<absent>","is_system":"<absent>"})");
    // Nested values are stored as they came, even when no typed view can read them, so a round
    // trip loses nothing.
    QTest::newRow("raw values kept as sent")
        << "chat" << QByteArray(R"({"sticker":"not a sticker","embeds":{"a":1},"persona":5})")
        << QByteArray(R"({"sticker":"not a sticker","embeds":{"a":1},"persona":5})");
    QTest::newRow("unknown keys dropped")
        << "chat" << QByteArray(R"({"id":"m","reactions":[1]})") << QByteArray(R"({"reactions":"<absent>"})");

    // Message always writes forwarded, even when false, and never writes the system, pin and
    // welcome keys. The pin is still read, as fromMessageAndCopies() relies on it.
    QTest::newRow("message defaults")
        << "message" << QByteArray(R"({"is_system":true,"is_pinned":true,"welcome_user_id":"u","welcome_overlay":{}})")
        << QByteArray(R"(={"id":"","channel_id":"","author_id":"","content":"","attachment_url":null,)"
                      R"("edited_at":null,"deleted_at":null,"reply_to_id":null,"created_at":"","forwarded":false})");
    QTest::newRow("message content number fails") << "message" << QByteArray(R"({"content":1})") << QByteArray();

    // A user id sent as a number is turned into text, so 7 comes back as "7". The exact match also
    // shows that people isn't written when it wasn't sent.
    QTest::newRow("reaction") << "reaction" << QByteArray(R"({"emoji":"👍","count":2,"user_ids":["u1",7]})")
                              << QByteArray(R"(={"emoji":"👍","count":2,"user_ids":["u1","7"]})");
    QTest::newRow("reaction with people") << "reaction" << QByteArray(R"({"emoji":"x","people":["Old Ana"]})")
                                          << QByteArray(R"({"people":["Old Ana"],"count":0,"user_ids":[]})");
    QTest::newRow("reaction count text fails") << "reaction" << QByteArray(R"({"count":"2"})") << QByteArray();
    // The count must be a JSON integer. A real is refused even when it has no fraction, so 2.0
    // fails where 2 passes.
    QTest::newRow("reaction count real fails") << "reaction" << QByteArray(R"({"count":2.0})") << QByteArray();
    QTest::newRow("reaction ids not array fails") << "reaction" << QByteArray(R"({"user_ids":"u1"})") << QByteArray();
}

void TestChannelMessageRecords::parse()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    recordcheck::checkParsed([&kind](const Json &in) { return written(kind, in); }, input, expected);
}

void TestChannelMessageRecords::roundTrip()
{
    const Json in = recordcheck::parse(kFull);
    const Json out = ChatMessage::fromJson(in).toJson();
    QCOMPARE(recordcheck::show(out), recordcheck::show(in)); // every key back, in order
    // A second trip must change nothing more, so a record can be stored and read again any number
    // of times.
    QCOMPARE(recordcheck::show(ChatMessage::fromJson(out).toJson()), recordcheck::show(out));

    const ChatMessage back = ChatMessage::fromJson(out);
    QVERIFY(back.isPending());
    QVERIFY(back.isFailed());
    QVERIFY(back.isPinned());
    QCOMPARE(back.attachmentKey(), std::optional<QString>("k1"));
    // The time keeps the text it was sent with, besides the parsed value that time() gives.
    QCOMPARE(back.editedAt()->text(), QStringLiteral("2025-01-01T10:05:00Z"));
}

void TestChannelMessageRecords::messageWrittenForm()
{
    const Json out = Message::fromJson(recordcheck::parse(kFull)).toJson();
    // The lambda is called on the spot so that the list can be const. It collects the keys in
    // written order, because the comparison below checks the order as well as the set.
    const QStringList keys = [&out] {
        QStringList k;
        for (auto it = out.begin(); it != out.end(); ++it)
            k << QString::fromStdString(it.key());
        return k;
    }();
    // Of the keys in kFull, attachment_key, profiles, the sending, system and pin flags and the
    // welcome keys are gone. The two invoked keys also move to the end, so this order differs from
    // ChatMessage's.
    QCOMPARE(keys, QStringList({"id", "channel_id", "author_id", "content", "attachment_url", "edited_at", "deleted_at",
                                "reply_to_id", "created_at", "forwarded", "embeds", "components", "persona", "sticker",
                                "attachment_preview", "pet_event", "invoked_by", "invoked_command"}));
    QCOMPARE(recordcheck::show(Message::fromJson(out).toJson()), recordcheck::show(out));
}

// A record built from its parts is the one its written form reads back as.
void TestChannelMessageRecords::fromPartsReadsAsTheWrittenForm()
{
    // Designated initialisers must follow the order in which the members are declared; a member
    // that isn't named keeps its default, so isPending stays false here.
    const ChatMessage built =
        ChatMessage::fromParts({.id = QStringLiteral("d1"),
                                .channelId = QStringLiteral("c1"),
                                .authorId = QStringLiteral("u2"),
                                .content = QStringLiteral("hi"),
                                .attachmentUrl = QStringLiteral("https://files/a.png"),
                                .attachmentKey = QStringLiteral("att/a.png"),
                                .replyToId = QStringLiteral("d0"),
                                .createdAt = rules::TimeText(QStringLiteral("2026-03-01T12:00:00Z")),
                                .editedAt = rules::TimeText(QStringLiteral("2026-03-01T12:01:00Z")),
                                .profiles = Json{{"display_name", "Bea"}},
                                .isFailed = true,
                                .isSystem = true,
                                .forwarded = true});
    // This local hides the helper function of the same name for the rest of the slot.
    const Json written = built.toJson();
    QCOMPARE(recordcheck::show(ChatMessage::fromJson(written).toJson()), recordcheck::show(written));
    // The parsed times are compared as well, since equal written text alone wouldn't show that the
    // built record can read its own time.
    QCOMPARE(built.editedAt()->time(), ChatMessage::fromJson(written).editedAt()->time());
    QVERIFY(!built.deletedAt());
    QVERIFY(built.isFailed() && !built.isPending() && built.isSystem() && built.forwarded());
    QCOMPARE(built.attachmentKey(), std::optional<QString>(QStringLiteral("att/a.png")));
    // With only an id given, the optional parts must be none rather than empty values.
    const ChatMessage plain = ChatMessage::fromParts({.id = QStringLiteral("d2")});
    QVERIFY(!plain.editedAt() && !plain.deletedAt() && !plain.profiles() && !plain.attachmentUrl());
}

void TestChannelMessageRecords::fromMessageAndCopies()
{
    const Message message = Message::fromJson(recordcheck::parse(kFull));
    // This profile differs from the one in kFull, so the comparison below proves that it comes
    // from the argument and not from the message's JSON.
    const Json profile = recordcheck::parse(R"({"username":"ana","_partial":true})");
    const ChatMessage m = ChatMessage::fromMessage(message, profile);
    QCOMPARE(m.id(), QStringLiteral("m1"));
    // A Message doesn't carry the attachment key or the sending flags, so they start out unset
    // here although kFull has all three. The pin does carry over.
    QCOMPARE(m.attachmentKey(), std::nullopt);
    QVERIFY(!m.isPending());
    QVERIFY(!m.isFailed());
    QVERIFY(m.isPinned());
    QCOMPARE(m.invokedCommand(), std::optional<QString>("roll"));
    QCOMPARE(recordcheck::show(*m.profiles()), recordcheck::show(profile));
    QCOMPARE(recordcheck::show(m.rawSticker()), recordcheck::show(message.rawSticker()));
    QVERIFY(!ChatMessage::fromMessage(message, std::nullopt).profiles());

    // copyWith() takes only the changes; whatever isn't named is taken from the source record.
    const ChatMessage sent = m.copyWith({.isPending = true});
    QVERIFY(sent.isPending());
    QCOMPARE(sent.content(), m.content());
    // For profiles, passing none clears the value, while leaving the member out keeps it, as shown
    // three lines below. isPinned works differently: none keeps the pin and only false removes it.
    QVERIFY(!sent.copyWith({.profiles = std::nullopt}).profiles());
    QVERIFY(sent.copyWith({.isPinned = std::nullopt}).isPinned()); // none keeps the pin
    QVERIFY(!sent.copyWith({.isPinned = false}).isPinned());
    QVERIFY(sent.copyWith({}).profiles().has_value());
    // One flag can be lowered and another raised in the same copy, the step from a pending message
    // to a failed one.
    QVERIFY(!sent.copyWith({.isPending = false, .isFailed = true}).isPending());
    QVERIFY(sent.copyWith({.isFailed = true}).isFailed());
    // Every other field, the rarely set ones too, survives the copies and their changes.
    QCOMPARE(recordcheck::show(sent.copyWith({.isPending = false}).toJson()), recordcheck::show(m.toJson()));
    const ChatMessage full = chat(kFull);
    QCOMPARE(full.sticker()->id(), QStringLiteral("s1")); // its view built before the copy
    // The copy drops two values. The checks that follow read both raw and typed values from it, so
    // a view already built on the source must not leave the copy without its own.
    const ChatMessage unpinned = full.copyWith({.isPinned = false, .profiles = std::nullopt});
    QCOMPARE(unpinned.sticker()->id(), QStringLiteral("s1"));
    QCOMPARE(unpinned.petEvent()->kind(), QStringLiteral("hatched"));
    QCOMPARE(unpinned.deletedAt()->time(), full.deletedAt()->time());
    QCOMPARE(unpinned.welcomeUserId(), std::optional<QString>("u2"));
    QCOMPARE(unpinned.personaName(), std::optional<QString>("Old Ana"));
    // The expected form is the source's own JSON minus the two keys. Unpinning therefore removes
    // is_pinned instead of writing it as false.
    Json expected = full.toJson();
    expected.erase("is_pinned");
    expected.erase("profiles");
    QCOMPARE(recordcheck::show(unpinned.toJson()), recordcheck::show(expected));
}

void TestChannelMessageRecords::typedViews()
{
    // These views are read from the nested raw values, and each one reports none or an empty list
    // when its key is absent, as the bare message below shows.
    const ChatMessage m = chat(kFull);
    QVERIFY(m.isSticker());
    QCOMPARE(m.sticker()->id(), QStringLiteral("s1"));
    QVERIFY(m.welcomeOverlay().has_value());
    QCOMPARE(m.welcomeOverlay()->text(), std::optional<QString>("Hi {username}"));
    QVERIFY(m.petEvent().has_value());
    QCOMPARE(m.petEvent()->kind(), QStringLiteral("hatched"));
    QCOMPARE(m.components().size(), 1);
    QCOMPARE(m.embeds().size(), 1);
    QVERIFY(m.hasAttachment());

    // An empty attachment_url is treated like no attachment, so hasAttachment() tests for content
    // and not just for the key.
    const ChatMessage bare = chat(R"({"id":"m2","attachment_url":""})");
    QVERIFY(!bare.isSticker());
    QVERIFY(!bare.welcomeOverlay());
    QVERIFY(!bare.petEvent());
    QVERIFY(bare.components().isEmpty());
    QVERIFY(bare.embeds().isEmpty());
    QVERIFY(!bare.hasAttachment());
}

void TestChannelMessageRecords::malformedNestedValuesStayRaw()
{
    // A sticker whose keys break its rules would fail its own parse: the view gives none, the
    // message still builds, paints and is written back with the raw value untouched.
    const QByteArray input = R"({"id":"m1","sticker":{"id":5,"url":"https://cdn.example/s.png"},)"
                             R"("welcome_overlay":{"x":"left"},"pet_event":{"kind":7},"components":"rows",)"
                             R"("embeds":[1,"x"],"attachment_preview":"garbage"})";
    // Each nested value is wrong in its own way: a numeric id, a text coordinate, a numeric kind,
    // a text in place of a list, and a list without objects. None of them may make the message
    // itself fail.
    const ChatMessage m = chat(input);
    QVERIFY(!m.isSticker());
    QVERIFY(!m.sticker());
    QVERIFY(!m.welcomeOverlay());
    QVERIFY(!m.petEvent());
    QVERIFY(m.components().isEmpty());
    QVERIFY(m.embeds().isEmpty());
    RECORD_EXPECT(m.toJson(), input);
    // Message has to be as tolerant as ChatMessage, since it holds the same raw sticker.
    const Message plain = Message::fromJson(recordcheck::parse(input));
    QVERIFY(!plain.sticker());
    const QByteArray rawSticker = R"({"sticker":{"id":5,"url":"https://cdn.example/s.png"}})";
    RECORD_EXPECT(plain.toJson(), rawSticker);
    // A sticker without an id or URL is no sticker either.
    QVERIFY(!chat(R"({"sticker":{"id":"s1"}})").isSticker());
}

void TestChannelMessageRecords::persona_data()
{
    QTest::addColumn<QByteArray>("personaExtra");
    QTest::addColumn<bool>("pet");
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<QString>("petAvatar"); // "" for none
    QTest::addColumn<QString>("visit");
    QTest::newRow("named pet") << QByteArray() << true << false << ""
                               << "";
    QTest::newRow("unnamed pet") << QByteArray(R"(,"unnamed":true)") << true << true << ""
                                 << "";
    // Only a JSON true marks the pet as unnamed; the text "true" leaves it with its given name.
    QTest::newRow("unnamed text is named") << QByteArray(R"(,"unnamed":"true")") << true << false << ""
                                           << "";
    QTest::newRow("pet portrait and visit")
        << QByteArray(R"(,"avatar_url":"pet://tabby/happy","visit":"v1")") << true << false << "pet://tabby/happy"
        << "v1";
    // petAvatarUrl() ignores an https portrait, and an empty visit counts as no visit.
    QTest::newRow("https portrait is not a pet portrait")
        << QByteArray(R"(,"avatar_url":"https://x/p.png","visit":"")") << true << false << ""
        << "";
}

void TestChannelMessageRecords::persona()
{
    QFETCH(QByteArray, personaExtra);
    QFETCH(bool, pet);
    QFETCH(bool, unnamed);
    QFETCH(QString, petAvatar);
    QFETCH(QString, visit);
    const ChatMessage m = petMessage(personaExtra);
    QCOMPARE(m.isPetMessage(), pet);
    QCOMPARE(m.isUnnamedPet(), unnamed);
    // The optionals are flattened to empty text so that one column can say "none"; a stored empty
    // text would look the same here.
    QCOMPARE(m.petAvatarUrl().value_or(QString()), petAvatar);
    QCOMPARE(m.petVisitId().value_or(QString()), visit);
    QCOMPARE(m.personaSourceLabel(), std::nullopt);
    // An unnamed pet shows the translated placeholder even though its persona still has the name
    // Mochi.
    QCOMPARE(m.authorDisplayName(), unnamed ? i18n::tr(QStringLiteral("pet_unnamed")) : QStringLiteral("Mochi"));
}

void TestChannelMessageRecords::authorDisplay_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("name"); // "tr:<key>" for a translated text
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("sourceLabel");
    const QByteArray pet = kPet;
    // A persona whose name is only blanks is ignored as a whole. The name comes from the profile
    // instead, and the pet source no longer makes this a pet message.
    QTest::newRow("blank persona name is no persona")
        << QByteArray(R"({"author_id":")" + pet +
                      R"(","persona":{"name":"   ","source":"pet"},"profiles":{"username":"ana"}})")
        << "ana"
        << ""
        << "";
    // A named persona wins over the profile, and its name is shown untrimmed, with both outer
    // blanks. The label is the source name in display form.
    QTest::newRow("imported message") << QByteArray(R"({"persona":{"name":" Old Ana ","source":"discord",)"
                                                    R"("avatar_url":"https://cdn.example/o.png"},)"
                                                    R"("profiles":{"display_name":"Bot"}})")
                                      << " Old Ana "
                                      << "https://cdn.example/o.png"
                                      << "Discord";
    // A persona's avatar is used only when it is https. A plain http address is dropped, with
    // nothing put in its place.
    QTest::newRow("persona avatar not https") << QByteArray(R"({"persona":{"name":"X","source":"matrix",)"
                                                            R"("avatar_url":"http://x/o.png"}})")
                                              << "X"
                                              << ""
                                              << "Matrix";
    // A deleted profile hides both the username and the avatar, even though they were sent.
    QTest::newRow("deleted user") << QByteArray(R"({"profiles":{"_deleted":true,"username":"gone",)"
                                                R"("avatar_url":"https://x/a.png"}})")
                                  << "tr:deleted_user"
                                  << ""
                                  << "";
    // A null display name falls through to the username. Unlike a persona's avatar, the profile's
    // may be a relative path.
    QTest::newRow("display name null gives username")
        << QByteArray(R"({"profiles":{"display_name":null,"username":"ana","avatar_url":"/a.png"}})") << "ana"
        << "/a.png"
        << "";
    // An empty display name is still a text, so it is used as it is and the username is not tried.
    QTest::newRow("empty display name used") << QByteArray(R"({"profiles":{"display_name":"","username":"ana"}})") << ""
                                             << ""
                                             << "";
    QTest::newRow("no profiles") << QByteArray(R"({})") << "tr:anonymous"
                                 << ""
                                 << "";
}

void TestChannelMessageRecords::authorDisplay()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, name);
    QFETCH(QString, avatar);
    QFETCH(QString, sourceLabel);
    const ChatMessage m = chat(input);
    // mid(3) cuts off the "tr:" mark, so "tr:deleted_user" looks up deleted_user. The lookup
    // happens at run time, which keeps the rows independent of the wording in the translations.
    const QString expected = name.startsWith(QLatin1String("tr:")) ? i18n::tr(name.mid(3)) : name;
    QCOMPARE(m.authorDisplayName(), expected);
    QCOMPARE(m.authorAvatarUrl().value_or(QString()), avatar);
    QCOMPARE(m.personaSourceLabel().value_or(QString()), sourceLabel);
    QVERIFY(!m.isPetMessage());
}

void TestChannelMessageRecords::shownTime()
{
    // An imported message shows the time at which it was first sent, here in 2019. createdAtDt()
    // still gives the time of the record itself, in 2025.
    const ChatMessage imported = chat(kFull);
    QCOMPARE(imported.displayCreatedAt(), QStringLiteral("2019-05-01T08:00:00Z"));
    QCOMPARE(*imported.shownAtDt(), QDateTime(QDate(2019, 5, 1), QTime(8, 0), Qt::UTC));
    QCOMPARE(*imported.createdAtDt(), QDateTime(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC));

    // When sent_at can't be read as a time, both the shown text and the shown time fall back to
    // created_at, so the two never disagree.
    const ChatMessage badSentAt = chat(R"({"created_at":"2025-01-01T10:00:00Z","persona":{"name":"A","sent_at":"x"}})");
    QCOMPARE(badSentAt.displayCreatedAt(), QStringLiteral("2025-01-01T10:00:00Z"));
    QCOMPARE(*badSentAt.shownAtDt(), QDateTime(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC));

    // An unreadable created_at leaves the parsed times as none, but the text is kept and the
    // message still builds.
    const ChatMessage noTime = chat(R"({"created_at":"later"})");
    QVERIFY(!noTime.createdAtDt());
    QVERIFY(!noTime.shownAtDt());
    QCOMPARE(noTime.createdAt().text(), QStringLiteral("later"));
}

void TestChannelMessageRecords::pendingUploadAndWelcomeName()
{
    // The empty attachment_url counts as not there yet, so the upload is still pending and its
    // object is returned unchanged.
    const ChatMessage uploading =
        chat(R"({"persona":{"name":"A","uploading":{"name":"a.png","progress":0.5}},"attachment_url":""})");
    QCOMPARE(recordcheck::show(*uploading.pendingUpload()), QStringLiteral(R"({"name":"a.png","progress":0.5})"));
    // Once the message has a real attachment address the upload is over, whatever the persona
    // still says. An uploading value that isn't an object, or a persona with a blank name, gives
    // no upload either.
    QVERIFY(!chat(R"({"persona":{"name":"A","uploading":{"n":1}},"attachment_url":"/f.png"})").pendingUpload());
    QVERIFY(!chat(R"({"persona":{"name":"A","uploading":"yes"}})").pendingUpload());
    QVERIFY(!chat(R"({"persona":{"name":" ","uploading":{"n":1}}})").pendingUpload());

    // The overlay's text comes before its name, and {username} is returned unfilled.
    QCOMPARE(chat(R"({"welcome_overlay":{"text":"Hi {username}","name":"n"}})").welcomeOverlayName(),
             std::optional<QString>("Hi {username}"));
    // A blank text doesn't count, so the name is used. With an unusable text and no name, as in
    // the next check, the result is none.
    QCOMPARE(chat(R"({"welcome_overlay":{"text":"  ","name":"Den welcome"}})").welcomeOverlayName(),
             std::optional<QString>("Den welcome"));
    QCOMPARE(chat(R"({"welcome_overlay":{"text":1}})").welcomeOverlayName(), std::nullopt);
    QCOMPARE(chat(R"({"welcome_overlay":"Hi"})").welcomeOverlayName(), std::nullopt);
}

void TestChannelMessageRecords::authorsNeedingProfile()
{
    // Only u1, u3 and u7 are wanted. u2 has a whole profile, u4 is deleted, which outweighs its
    // partial mark, and u5 is cached. The empty id and kPet are skipped, and u6 has the text
    // "true" and not a JSON true. u7 is listed although its persona already supplies a name. The
    // second message by u1 adds nothing, and the order is that of first appearance.
    const QList<ChatMessage> messages = {
        chat(R"({"id":"1","author_id":"u1"})"),
        chat(R"({"id":"2","author_id":"u2","profiles":{"username":"b"}})"),
        chat(R"({"id":"3","author_id":"u3","profiles":{"username":"c","_partial":true}})"),
        chat(R"({"id":"4","author_id":"u1"})"),
        chat(R"({"id":"5","author_id":"u4","profiles":{"_deleted":true,"_partial":true}})"),
        chat(R"({"id":"6","author_id":"u5"})"),
        chat(R"({"id":"7","author_id":""})"),
        chat(R"({"id":"8","author_id":")" + kPet + R"("})"),
        chat(R"({"id":"9","author_id":"u6","profiles":{"_partial":"true"}})"),
        chat(R"({"id":"10","author_id":"u7","persona":{"name":"Old","source":"discord"}})"),
    };
    const auto cached = [](const QString &id) { return id == QLatin1String("u5"); };
    QCOMPARE(ChatMessage::authorsNeedingProfile(messages, cached), QStringList({"u1", "u3", "u7"}));
}

void TestChannelMessageRecords::reactionsAndTippers()
{
    const Reaction a = Reaction::fromJson(recordcheck::parse(R"({"emoji":"🔥","count":1})"));
    const Reaction b = Reaction::fromJson(recordcheck::parse(R"({"emoji":"🔥","count":5,"user_ids":["u1"]})"));
    // Reactions are equal when their emoji is, whatever the count or the people. The hash has to
    // follow the same rule, or equal reactions could be held twice in a hashed container.
    QVERIFY(a == b);
    QCOMPARE(qHash(a), qHash(b));
    QCOMPARE(b.toString(), QStringLiteral("Reaction(emoji: 🔥, count: 5)"));
    const Json full =
        recordcheck::parse(R"({"emoji":"<:wave:0123abcd>","count":3,"user_ids":["u1","u2"],"people":["Old Ana"]})");
    QCOMPARE(recordcheck::show(Reaction::fromJson(full).toJson()), recordcheck::show(full));

    // Tipper is lenient where the other records are strict: a numeric id becomes text, an empty
    // hat id becomes none, and a value that isn't an object gives an empty user id.
    const Tipper t = Tipper::fromJson(recordcheck::parse(R"({"user_id":42,"hat_id":""})"));
    QCOMPARE(t.userId(), QStringLiteral("42"));
    QCOMPARE(t.hatId(), std::nullopt);
    const Tipper h = Tipper::fromJson(recordcheck::parse(R"({"user_id":"u1","hat_id":"crown"})"));
    QCOMPARE(h.hatId(), std::optional<QString>("crown"));
    QCOMPARE(Tipper::fromJson(recordcheck::parse(R"([1,2])")).userId(), QString());
    QCOMPARE(Tipper::fromJson(recordcheck::parse(R"({"user_id":null,"hat_id":true})")).hatId(),
             std::optional<QString>("true"));
}

void TestChannelMessageRecords::identity()
{
    // Messages are compared by id alone, so an edited message equals its earlier form. Code that
    // has to notice an edit can't rely on == and must compare the content itself.
    QVERIFY(chat(R"({"id":"m1","content":"a"})") == chat(R"({"id":"m1","content":"edited"})"));
    QVERIFY(!(chat(R"({"id":"m1"})") == chat(R"({"id":"m2"})")));
    // Equal messages must hash alike, so the hash must not take in the content.
    QCOMPARE(qHash(chat(R"({"id":"m1"})")), qHash(chat(R"({"id":"m1","content":"x"})")));
    QCOMPARE(chat(R"({"id":"m1","channel_id":"c1"})").toString(), QStringLiteral("ChatMessage(id: m1, channelId: c1)"));
    QCOMPARE(Message::fromJson(recordcheck::parse(R"({"id":"m1","channel_id":"c1"})")).toString(),
             QStringLiteral("Message(id: m1, channelId: c1)"));
}

VEBRIN_TEST(TestChannelMessageRecords)
#include "channel_message_records_test.moc"
