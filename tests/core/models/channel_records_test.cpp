// Channel, category and permission override records: parse rules, written form, copies.
#include <QtTest>

#include "core/models/category.h"
#include "core/models/channel.h"
#include "core/models/permission_override.h"
#include "records_check.h"
#include "test_registry.h"

namespace {
// Reads channel, category and permission override records from JSON, writes them back and compares
// the result with what is expected. The two data tables send their rows through one helper, which
// picks the record type by the row's kind and returns the written form, so a row exercises reader
// and writer together. The other tests build records directly and look at what written JSON cannot
// show: flags held but not written, copies with some fields replaced, equality, hashing and text.
Json writtenChannelRecords(const QString &kind, const Json &in)
{
    if (kind == QLatin1String("channel"))
        return Channel::fromJson(in).toJson();
    if (kind == QLatin1String("category"))
        return Category::fromJson(in).toJson();
    // The remaining kind is not checked by name: whatever is neither channel nor category is read
    // as an override.
    return PermissionOverride::fromJson(in).toJson();
}
} // namespace

class TestChannelRecords : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before parse() and calls parse() once per row. The column names and types
    // here must match the QFETCH lines there.
    void parse_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("input");
        // Only the listed keys are compared, so a row can name just the one it is about. The text
        // <absent> stands for a key that must not be written at all.
        QTest::addColumn<QByteArray>("expected"); // keys of toJson; empty: the parse fails

        // has_access has no default and stays out of the output when it was not given. The two
        // thread flags are missing for another reason: there is no parent_channel_id.
        QTest::newRow("channel defaults")
            << "channel" << QByteArray(R"({"id":"c1"})")
            << QByteArray(R"({"id":"c1","category_id":null,"name":"","type":"text","visibility":"public",)"
                          R"("position":0,"created_at":null,"topic":"","has_access":"<absent>",)"
                          R"("is_pinned":"<absent>","is_archived":"<absent>"})");
        // Null does not count as a wrong type here. It gives the default, whereas the number 3
        // further down makes the parse fail.
        QTest::newRow("type null") << "channel" << QByteArray(R"({"type":null})") << QByteArray(R"({"type":"text"})");
        // "game" is the one word in this table that is replaced by "text"; an unfamiliar word such
        // as "stage" passes through unchanged.
        QTest::newRow("type game") << "channel" << QByteArray(R"({"type":"game"})") << QByteArray(R"({"type":"text"})");
        QTest::newRow("type voice") << "channel" << QByteArray(R"({"type":"voice"})")
                                    << QByteArray(R"({"type":"voice"})");
        QTest::newRow("other type kept") << "channel" << QByteArray(R"({"type":"stage"})")
                                         << QByteArray(R"({"type":"stage"})");
        QTest::newRow("type number fails") << "channel" << QByteArray(R"({"type":3})") << QByteArray();
        // The value is whole, but 1.0 is a real number in JSON and the reader accepts integers
        // only.
        QTest::newRow("position real fails") << "channel" << QByteArray(R"({"position":1.0})") << QByteArray();
        // An explicit false must be written, which keeps it distinct from a key that was never
        // sent.
        QTest::newRow("has access given")
            << "channel" << QByteArray(R"({"has_access":false})") << QByteArray(R"({"has_access":false})");
        QTest::newRow("has access text fails") << "channel" << QByteArray(R"({"has_access":"no"})") << QByteArray();
        QTest::newRow("pinned text fails")
            << "channel" << QByteArray(R"({"parent_channel_id":"p","is_pinned":"no"})") << QByteArray();
        // With a parent the flags are written even when the input lacks them: pinned starts as
        // true, archived as false. A missing thread_creator_id is left out rather than written as
        // null.
        QTest::newRow("thread flags default")
            << "channel" << QByteArray(R"({"parent_channel_id":"p"})")
            << QByteArray(R"({"parent_channel_id":"p","is_pinned":true,"is_archived":false,)"
                          R"("thread_creator_id":"<absent>"})");
        // Both values are the opposite of the defaults, so a reader that ignored these keys would
        // not pass.
        QTest::newRow("thread unpinned") << "channel"
                                         << QByteArray(
                                                R"({"parent_channel_id":"p","is_pinned":false,"is_archived":true})")
                                         << QByteArray(R"({"is_pinned":false,"is_archived":true})");
        QTest::newRow("topic number fails") << "channel" << QByteArray(R"({"topic":7})") << QByteArray();

        QTest::newRow("category defaults")
            << "category" << QByteArray(R"({})") << QByteArray(R"({"id":"","name":"","position":0,"created_at":null})");
        QTest::newRow("category position text fails")
            << "category" << QByteArray(R"({"position":"2"})") << QByteArray();

        QTest::newRow("override defaults")
            << "override" << QByteArray(R"({"id":"o1","target_type":"role","target_id":"r1"})")
            << QByteArray(R"({"id":"o1","channel_id":"","target_type":"role","target_id":"r1","allow":0,"deny":0})");
        // 67108863 is 2^26 - 1, so its low 26 bits are all set and losing one of them on the way
        // in or out changes the number.
        QTest::newRow("override bits kept") << "override" << QByteArray(R"({"allow":67108863,"deny":64})")
                                            << QByteArray(R"({"allow":67108863,"deny":64})");
        QTest::newRow("override real fails") << "override" << QByteArray(R"({"allow":3.0})") << QByteArray();
        QTest::newRow("override target number fails") << "override" << QByteArray(R"({"target_id":9})") << QByteArray();
    }
    void parse()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // Binding the row's kind in a lambda leaves checkParsed with a plain function from Json to
        // Json, the same for the three record types.
        recordcheck::checkParsed([&kind](const Json &in) { return writtenChannelRecords(kind, in); }, input, expected);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("input");
        // The comparison is on text, so the input lists its keys in the order toJson writes them.
        // The flags again differ from their defaults.
        QTest::newRow("thread") << "channel"
                                << QByteArray(
                                       R"({"id":"t1","category_id":"k1","name":"chat","type":"text",)"
                                       R"("visibility":"private","position":2,"created_at":"2024-01-01",)"
                                       R"("topic":"hello","has_access":true,"parent_channel_id":"c1",)"
                                       R"("thread_starter_message_id":"m1","thread_creator_id":"u1",)"
                                       R"("last_activity_at":"2024-01-02","is_pinned":false,"is_archived":true})");
        // The null category_id and created_at must come back as null, while the optional keys
        // missing here must not appear.
        QTest::newRow("voice channel")
            << "channel"
            << QByteArray(R"({"id":"v1","category_id":null,"name":"talk","type":"voice","visibility":"hidden",)"
                          R"("position":0,"created_at":null,"topic":""})");
        QTest::newRow("category") << "category"
                                  << QByteArray(R"({"id":"k1","name":"Main","position":5,"created_at":"2024-01-01"})");
        QTest::newRow("override") << "override"
                                  << QByteArray(R"({"id":"o1","channel_id":"c1","target_type":"member",)"
                                                R"("target_id":"u1","allow":1024,"deny":2048})");
    }
    void roundTrip()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, input);
        const Json in = recordcheck::parse(input);
        const Json out = writtenChannelRecords(kind, in);
        QCOMPARE(recordcheck::show(out), recordcheck::show(in)); // every key back, in order
        // Writing must also be stable: reading the written form and writing it again gives the
        // same text.
        QCOMPARE(recordcheck::show(writtenChannelRecords(kind, out)), recordcheck::show(out));
    }

    void plainChannelDropsThreadFlags()
    {
        // Without a parent the flags are not written, so they read back as their defaults.
        const Channel c = Channel::fromJson(recordcheck::parse(R"({"id":"c1","is_pinned":false,"is_archived":true})"));
        // The parser keeps the flag even without a parent. It is toJson that drops it, so the
        // change to true below happens on the way out.
        QCOMPARE(c.isPinned(), false);
        const Channel back = Channel::fromJson(c.toJson());
        QCOMPARE(back.isPinned(), true);
        QCOMPARE(back.isArchived(), false);
    }

    void copies()
    {
        const Channel c = Channel::fromJson(
            recordcheck::parse(R"({"id":"t1","category_id":"k1","name":"chat","type":"voice","topic":"x","position":1,)"
                               R"("parent_channel_id":"c1","thread_creator_id":"u1","is_archived":true})"));
        QVERIFY(c.isVoice());
        // A field set to nullopt clears the category, while a field left out of the braces keeps
        // its old value, as the copyWith({}) check below shows with "k1". The two cases must stay
        // distinct.
        const Channel out = c.copyWith({.categoryId = std::nullopt});
        QCOMPARE(out.categoryId(), std::nullopt);
        QCOMPARE(out.position(), 1);
        QCOMPARE(out.id(), QStringLiteral("t1"));
        QCOMPARE(out.name(), QStringLiteral("chat"));
        QCOMPARE(out.type(), QStringLiteral("voice"));
        QCOMPARE(out.topic(), QStringLiteral("x"));
        QCOMPARE(out.parentChannelId(), std::optional<QString>("c1"));
        QCOMPARE(out.threadCreatorId(), std::optional<QString>("u1"));
        QCOMPARE(out.isArchived(), true);
        // Two fields replaced in one call. The source is const and still has category "k1"
        // afterwards.
        const Channel placed = c.copyWith({.categoryId = QStringLiteral("k2"), .position = 7});
        QCOMPARE(placed.categoryId(), std::optional<QString>("k2"));
        QCOMPARE(placed.position(), 7);
        QCOMPARE(c.copyWith({}).categoryId(), std::optional<QString>("k1"));

        const Category k = Category::fromJson(recordcheck::parse(R"({"id":"k1","name":"Main","position":1})"));
        QCOMPARE(k.copyWith({.position = 4}).position(), 4);
        QCOMPARE(k.copyWith({}).position(), 1);
        QCOMPARE(k.copyWith({.position = 4}).name(), QStringLiteral("Main"));
    }

    void equalityAndText()
    {
        // The two overrides share an id but differ in allow and deny. Equality looks at the id
        // alone, and the hashes must then agree, or hashed containers would treat equal records as
        // different.
        const auto o1 = PermissionOverride::fromJson(recordcheck::parse(R"({"id":"o1","allow":1})"));
        const auto o2 = PermissionOverride::fromJson(recordcheck::parse(R"({"id":"o1","allow":2,"deny":8})"));
        QVERIFY(o1 == o2);
        QCOMPARE(qHash(o1), qHash(o2));
        QVERIFY(!(o1 == PermissionOverride::fromJson(recordcheck::parse(R"({"id":"o2"})"))));
        const Channel a = Channel::fromJson(recordcheck::parse(R"({"id":"c1","name":"a"})"));
        // Same rule for channels: another name with the same id is still equal, so == cannot be
        // used to detect a changed record.
        QVERIFY(a == Channel::fromJson(recordcheck::parse(R"({"id":"c1","name":"b"})")));
        QCOMPARE(a.toString(), QStringLiteral("Channel(id: c1, name: a, type: text)"));
        QCOMPARE(Category::fromJson(recordcheck::parse(R"({"id":"k","name":"n"})")).toString(),
                 QStringLiteral("Category(id: k, name: n)"));
        QCOMPARE(PermissionOverride::fromJson(recordcheck::parse(R"({"id":"o","target_type":"role","target_id":"r"})"))
                     .toString(),
                 QStringLiteral("PermissionOverride(id: o, targetType: role, targetId: r)"));
    }
};

VEBRIN_TEST(TestChannelRecords)
#include "channel_records_test.moc"
