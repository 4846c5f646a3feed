// Bot details: granted permissions, option summaries and command signatures.
#include <QtTest>

#include "core/base/json.h"
#include "core/utils/text/bot_command_docs.h"
#include "test_registry.h"

namespace {

// The JSON must describe an option that fromJson() accepts, because the optional it returns is
// dereferenced unchecked. Malformed text makes Json::parse throw before that.
CommandOption option(const char *json)
{
    return *CommandOption::fromJson(Json::parse(json));
}

} // namespace

// Checks the texts shown for a bot: one summary line per option, the signature of a command and
// the list of permissions it was granted. Options and commands are built from JSON as fromJson()
// reads it, so these cases depend on that parsing as well as on the wording.
class TestBotCommandDocs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void optionSummary_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("summary");
        QTest::newRow("integer with bounds") << R"({"name":"count","type":"integer","min":1,"max":10})"
                                             << "count: number, 1 to 10";
        // The description is trimmed and takes the place of the type's words; the choices follow
        // it, joined by commas.
        QTest::newRow("description and choices")
            << R"({"name":"size","type":"string","description":" Pick one ","choices":[{"name":"a","value":"a"},{"name":"b","value":"b"}]})"
            << "size: Pick one, one of a, b";
        QTest::newRow("minimum only") << R"({"name":"n","type":"integer","min":3})"
                                      << "n: number, 3 or more";
        QTest::newRow("maximum only") << R"({"name":"n","type":"integer","max":9})"
                                      << "n: number, up to 9";
        // Bounds are worded for numbers only. With nothing left to say about the option, the colon
        // is dropped too.
        QTest::newRow("bounds ignored for text") << R"({"name":"t","type":"string","min":1,"max":2})"
                                                 << "t";
        QTest::newRow("boolean") << R"({"name":"loud","type":"boolean"})"
                                 << "loud: yes or no";
        QTest::newRow("user") << R"({"name":"who","type":"user"})"
                              << "who: somebody here";
        // A single channel type is named; with two, as in the next row, the text falls back to "a
        // channel".
        QTest::newRow("one channel type") << R"({"name":"c","type":"channel","channel_types":["voice"]})"
                                          << "c: a voice channel";
        QTest::newRow("several channel types") << R"({"name":"c","type":"channel","channel_types":["voice","text"]})"
                                               << "c: a channel";
        QTest::newRow("role") << R"({"name":"r","type":"role"})"
                              << "r: a role";
        QTest::newRow("unsupported") << R"({"name":"x","type":"attachment"})"
                                     << "x";
    }

    void optionSummary()
    {
        QFETCH(QString, json);
        QFETCH(QString, summary);
        // The temporary from toUtf8() lives until the whole expression ends, so the pointer stays
        // valid during the call.
        QCOMPARE(botdocs::optionSummary(option(json.toUtf8().constData())), summary);
    }

    void commandSignature()
    {
        const BotCommand plain = BotCommand::fromJson(Json::parse(R"({"name":"ping"})"));
        QCOMPARE(botdocs::commandSignature(plain), QStringLiteral("/ping"));
        // Angle brackets mark a required option and square ones an optional option. "reason" has
        // no "required" key, which counts as optional.
        const BotCommand full = BotCommand::fromJson(Json::parse(
            R"({"name":"ban","options":[{"name":"user","type":"user","required":true},{"name":"reason","type":"string"}]})"));
        QCOMPARE(botdocs::commandSignature(full), QStringLiteral("/ban <user> [reason]"));
    }

    void grantedList()
    {
        QVERIFY(botdocs::grantedList(0).empty());
        const auto all = botdocs::grantedList(permissions::kAll);
        // The count is fixed here, so a change in the number of catalogue entries has to be
        // matched in this line.
        QCOMPARE(all.size(), std::size_t(26));
        QCOMPARE(all, permissions::permissionCatalogue());
        // Catalogue order, not bit order; bits above the defined ones are ignored.
        const auto some = botdocs::grantedList(permissions::kSpeak | permissions::kViewChannel | (qint64(1) << 40));
        // Three bits were set, but bit 40 has no catalogue entry and adds nothing.
        QCOMPARE(some.size(), std::size_t(2));
        QCOMPARE(some.at(0).bit, permissions::kViewChannel);
        QCOMPARE(some.at(1).bit, permissions::kSpeak);
    }
};
VEBRIN_TEST(TestBotCommandDocs)

#include "bot_command_docs_test.moc"
