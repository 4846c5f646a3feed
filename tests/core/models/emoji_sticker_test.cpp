// Custom emoji and sticker records, and the typed view of a message's raw sticker.
#include <QtTest>

#include "core/models/custom_emoji.h"
#include "core/models/record_rules.h"
#include "core/models/sticker.h"
#include "test_registry.h"

namespace {
Json parsedEmojiSticker(const QByteArray &text)
{
    return Json::parse(text.constBegin(), text.constEnd());
}
QString shown(const Json &j)
{
    return json::dumpText(j);
}
} // namespace

class TestEmojiAndStickers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emojiRules_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("fails");
        QTest::newRow("full") << QByteArray(R"({"id":"e1","name":"wave","url":"u","animated":true,"file_size":12,)"
                                            R"("mime_type":"image/png","created_at":"2024-01-01T00:00:00Z"})")
                              << false;
        QTest::newRow("animated as 1 fails") << QByteArray(R"({"animated":1})") << true;
        QTest::newRow("animated as text fails") << QByteArray(R"({"animated":"true"})") << true;
        QTest::newRow("file size real fails") << QByteArray(R"({"file_size":12.0})") << true;
        QTest::newRow("name number fails") << QByteArray(R"({"name":7})") << true;
        QTest::newRow("source server number fails") << QByteArray(R"({"source_server_id":7})") << true;
        QTest::newRow("created_at of any kind never fails") << QByteArray(R"({"created_at":{"t":1}})") << false;
    }
    void emojiRules()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, fails);
        if (fails)
            QVERIFY_THROWS_EXCEPTION(RecordParseError, CustomEmoji::fromJson(parsedEmojiSticker(input)));
        else
            CustomEmoji::fromJson(parsedEmojiSticker(input));
    }

    void emojiFields()
    {
        const CustomEmoji e = CustomEmoji::fromJson(parsedEmojiSticker(
            R"({"id":"e1","name":"wave","url":"u","file_size":12,"created_at":"2024-01-01T10:00:00.5Z",)"
            R"("source_server_id":"s1"})"));
        QCOMPARE(e.fileSize(), std::optional<qint64>(12));
        QCOMPARE(*e.createdAt(), QDateTime(QDate(2024, 1, 1), QTime(10, 0, 0, 500), Qt::UTC));
        QVERIFY(!e.animated());
        QVERIFY(!CustomEmoji::fromJson(parsedEmojiSticker(R"({"created_at":"last tuesday"})")).createdAt());
        QCOMPARE(CustomEmoji::fromJson(parsedEmojiSticker(R"({"id":"e1","name":"other"})")), e);
    }

    void tokens_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("serverId"); // "<none>" for none
        QTest::addColumn<QString>("token");
        const QByteArray still = R"({"id":"0123abcd-ef","name":"wave"})";
        const QByteArray moving = R"({"id":"0123abcd-ef","name":"wave","animated":true,"source_server_id":"5e5e5e5e"})";
        QTest::newRow("still personal") << still << "<none>"
                                        << "<:wave:0123abcd-ef>";
        QTest::newRow("animated with given server") << still.chopped(1) + R"(,"animated":true})"
                                                    << "abcdef12"
                                                    << "<a:wave:0123abcd-ef@abcdef12>";
        QTest::newRow("own server") << moving << "<none>"
                                    << "<a:wave:0123abcd-ef@5e5e5e5e>";
        QTest::newRow("given server wins") << moving << "ffffffff"
                                           << "<a:wave:0123abcd-ef@ffffffff>";
        QTest::newRow("empty server still writes @") << still << ""
                                                     << "<:wave:0123abcd-ef@>";
    }
    void tokens()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, serverId);
        QFETCH(QString, token);
        const CustomEmoji e = CustomEmoji::fromJson(parsedEmojiSticker(input));
        QCOMPARE(e.toToken(serverId == u"<none>" ? std::nullopt : std::optional<QString>(serverId)), token);
    }

    void emojiCopyWith()
    {
        const CustomEmoji e =
            CustomEmoji::fromJson(parsedEmojiSticker(R"({"id":"e1","name":"wave","url":"a","source_server_id":"s1"})"));
        const CustomEmoji kept = e.copyWith({});
        QCOMPARE(kept.url(), QStringLiteral("a"));
        QCOMPARE(kept.sourceServerId(), e.sourceServerId());
        const CustomEmoji moved = e.copyWith({.sourceServerId = QStringLiteral("s2"), .url = QStringLiteral("b")});
        QCOMPARE(moved.url(), QStringLiteral("b"));
        QCOMPARE(moved.sourceServerId(), std::optional<QString>(QStringLiteral("s2")));
        QCOMPARE(moved.name(), QStringLiteral("wave"));
    }

    void stickerRules_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("outcome"); // FAIL, none, or "<width>x<height> <server or ->"
        QTest::newRow("complete") << QByteArray(R"({"id":"s","url":"u","width":128,"height":64.0,"server_id":"v"})")
                                  << "128x64 v";
        QTest::newRow("no url is none") << QByteArray(R"({"id":"s"})") << "none";
        QTest::newRow("empty id is none") << QByteArray(R"({"id":"","url":"u"})") << "none";
        QTest::newRow("not an object is none") << QByteArray(R"("s")") << "none";
        QTest::newRow("animated 1 is just false") << QByteArray(R"({"id":"s","url":"u","animated":1})") << "0x0 -";
        QTest::newRow("server id of another kind is none")
            << QByteArray(R"({"id":"s","url":"u","server_id":4})") << "0x0 -";
        QTest::newRow("real width cut") << QByteArray(R"({"id":"s","url":"u","width":31.9})") << "31x0 -";
        QTest::newRow("width text fails") << QByteArray(R"({"id":"s","url":"u","width":"31"})") << "FAIL";
        QTest::newRow("name number fails") << QByteArray(R"({"id":"s","url":"u","name":1})") << "FAIL";
        QTest::newRow("emoji flag fails") << QByteArray(R"({"id":"s","url":"u","emoji":false})") << "FAIL";
    }
    void stickerRules()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, outcome);
        if (outcome == u"FAIL") {
            QVERIFY_THROWS_EXCEPTION(RecordParseError, Sticker::tryParse(parsedEmojiSticker(input)));
            return;
        }
        const auto s = Sticker::tryParse(parsedEmojiSticker(input));
        if (outcome == u"none") {
            QVERIFY(!s);
            return;
        }
        QVERIFY(s);
        QVERIFY(!s->animated());
        QCOMPARE(QStringLiteral("%1x%2 %3")
                     .arg(s->width())
                     .arg(s->height())
                     .arg(s->serverId().value_or(QStringLiteral("-"))),
                 outcome);
    }

    void stickerWrittenForm()
    {
        const Sticker s = Sticker::fromJson(parsedEmojiSticker(
            R"({"id":"s1","name":"Cat","url":"cdn.test/x/c.webp","animated":true,"emoji":"🐱","server_id":"v1","width":10,"height":20})"));
        const Json written = parsedEmojiSticker(
            R"({"id":"s1","server_id":"v1","name":"Cat","url":"cdn.test/x/c.webp","animated":true})");
        QCOMPARE(shown(s.toJson()), shown(written));
        const Sticker back = Sticker::fromJson(s.toJson());
        QCOMPARE(shown(back.toJson()), shown(s.toJson()));
        QCOMPARE(back, s);

        const Sticker noServer = Sticker::fromJson(parsedEmojiSticker(R"({"id":"s2","url":"u","width":5,"height":5})"));
        QVERIFY(!noServer.toJson().contains("server_id"));
        const Sticker read = Sticker::fromJson(noServer.toJson());
        QVERIFY(!read.serverId());
        QCOMPARE(read.width(), 0);
        QCOMPARE(read.height(), 0);
    }

    void stickerSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blank") << "   " << true;
        QTest::newRow("trimmed and lower-cased") << "  Happy " << true;
        QTest::newRow("other word") << "sad" << false;
        QTest::newRow("emoji as typed") << " 🐱 " << true;
        QTest::newRow("part of emoji") << "🐶" << false;
    }
    void stickerSearch()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        const Sticker s =
            Sticker::fromJson(parsedEmojiSticker(R"({"id":"s","url":"u","name":"happy cat","emoji":"🐱"})"));
        QCOMPARE(s.matches(query), matches);
    }

    // A message keeps its sticker raw; a malformed one gives no typed sticker instead of throwing
    // while a row is built or painted, and the raw value is written back untouched.
    void malformedRawStickerGivesNoViewAndKeepsTheValue()
    {
        const Json bad = parsedEmojiSticker(R"({"id":"s","url":"u","width":"wide","extra":[1,2.0]})");
        const rules::RawView<&Sticker::tryParse> view(bad);
        QVERIFY(!view.view());
        QVERIFY(view.isPresent());
        QCOMPARE(shown(view.raw()), shown(bad));
        const rules::RawView<&Sticker::tryParse> good(parsedEmojiSticker(R"({"id":"s","url":"u"})"));
        QCOMPARE(good.view()->id(), QStringLiteral("s"));
        const rules::RawView<&Sticker::tryParse> copy = good;
        QCOMPARE(copy.view()->url(), QStringLiteral("u"));
    }
};
VEBRIN_TEST(TestEmojiAndStickers)

#include "emoji_sticker_test.moc"
