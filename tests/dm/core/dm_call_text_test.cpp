// Call lines and the call panel's room, as tables: durations at their unit edges, the three call
// line texts, the panel's height against the window and the room left below it, and what the card
// of an incoming call names.
#include <QtTest>

#include "core/dm/dm_call_text.h"
#include "core/l10n/translations.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {

// Builds the stored message of a call from its meta alone. The sender is "u2" in each row, so
// whose call it was reaches the code under test through the separate mine flag and not through
// sender_id.
DmMessage callLine(const Json &meta)
{
    return DmMessage::fromJson(Json{{"id", "m1"}, {"kind", "call"}, {"sender_id", "u2"}, {"meta", meta}});
}

} // namespace

// Qt Test pairs slots by name: for each row that X_data() adds, X() runs once and QFETCH reads the
// columns by their string names. A slot and its _data twin must be renamed together, and column
// types must match on both sides.
class TestDmCallText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void durations_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("expected");
        // Expected texts are built from the translation keys, so the rows hold in whatever
        // language is loaded and pin the unit and its numbers, not the wording.
        const auto s = [](int v) {
            return i18n::trArgs(QStringLiteral("dm_call_dur_s"), {{QStringLiteral("v"), QString::number(v)}});
        };
        const auto min = [](int v) {
            return i18n::trArgs(QStringLiteral("dm_call_dur_min"), {{QStringLiteral("v"), QString::number(v)}});
        };
        const auto h = [](int hours, int minutes) {
            return i18n::trArgs(QStringLiteral("dm_call_dur_h"), {{QStringLiteral("h"), QString::number(hours)},
                                                                  {QStringLiteral("m"), QString::number(minutes)}});
        };
        QTest::newRow("0 s") << 0 << s(0);
        QTest::newRow("59 s") << 59 << s(59);
        QTest::newRow("60 s is a minute") << 60 << min(1);
        // 3599 s is 59 min 59 s and still reads as 59 minutes: leftover seconds are cut off, not
        // rounded up to an hour.
        QTest::newRow("3599 s") << 3599 << min(59);
        QTest::newRow("3600 s") << 3600 << h(1, 0);
        // 3725 = 3600 + 2 * 60 + 5, so one hour and two minutes, with the 5 s dropped.
        QTest::newRow("3725 s") << 3725 << h(1, 2);
    }
    void durations()
    {
        QFETCH(int, seconds);
        QFETCH(QString, expected);
        QCOMPARE(dm::formatCallDuration(std::chrono::seconds(seconds)), expected);
    }

    void lines_data()
    {
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("expected");
        const QString name = QStringLiteral("Bea");
        // The duration part comes from formatCallDuration() itself, so these rows check only which
        // line is chosen; durations() checks the format.
        QTest::newRow("answered") << QByteArray(R"({"duration_s":75})") << false
                                  << i18n::trArgs(QStringLiteral("dm_call_line_lasted"),
                                                  {{QStringLiteral("name"), name},
                                                   {QStringLiteral("duration"), dm::formatCallDuration(75s)}});
        // Missing duration_s counts as 0 s, and the line names the other side even when the call
        // was the user's own.
        QTest::newRow("answered without a duration")
            << QByteArray(R"({})") << true
            << i18n::trArgs(QStringLiteral("dm_call_line_lasted"),
                            {{QStringLiteral("name"), name}, {QStringLiteral("duration"), dm::formatCallDuration(0s)}});
        QTest::newRow("missed, mine") << QByteArray(R"({"missed":true})") << true
                                      << i18n::tr(QStringLiteral("dm_call_line_no_answer"));
        QTest::newRow("missed, theirs") << QByteArray(R"({"missed":true})") << false
                                        << i18n::trArgs(QStringLiteral("dm_call_line_missed"),
                                                        {{QStringLiteral("name"), name}});
        // Only a JSON boolean marks a call as missed. The string "true" is ignored, and the 5 s
        // are still read from the same meta.
        QTest::newRow("missed as text is not missed")
            << QByteArray(R"({"missed":"true","duration_s":5})") << false
            << i18n::trArgs(QStringLiteral("dm_call_line_lasted"),
                            {{QStringLiteral("name"), name}, {QStringLiteral("duration"), dm::formatCallDuration(5s)}});
    }
    void lines()
    {
        QFETCH(QByteArray, meta);
        QFETCH(bool, mine);
        QFETCH(QString, expected);
        // The name passed here has to equal the one lines_data() puts into the expected texts.
        QCOMPARE(dm::callLineText(callLine(Json::parse(meta.toStdString())), mine, QStringLiteral("Bea")), expected);
    }

    void panelHeight_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("expected"); // -1: the strip instead
        QTest::newRow("1000 high, 700 left: strip") << 1000 << 700 << -1;
        // 450 is 45 percent of the window and leaves 350 of the 800 below the panel; with 700
        // available only 250 would remain, and the row above expects the strip.
        QTest::newRow("1000 high, 800 left: 450") << 1000 << 800 << 450;
        // 45 percent of 400 would be 180, but 220 is expected. That leaves exactly 300 of 520; one
        // pixel less, in the next row, gives the strip.
        QTest::newRow("400 high, lower clamp") << 400 << 520 << 220;
        QTest::newRow("400 high, 519 left: strip") << 400 << 519 << -1;
        // 45 percent of 2000 would be 900; the height stops at 520 although there is room for
        // more.
        QTest::newRow("2000 high, upper clamp") << 2000 << 1500 << 520;
    }
    void panelHeight()
    {
        QFETCH(int, window);
        QFETCH(int, available);
        QFETCH(int, expected);
        // An empty result means the strip, and -1 can stand for it in the table because no height
        // is negative.
        QCOMPARE(dm::callPanelHeight(window, available).value_or(-1), expected);
    }

    void incomingCard_data()
    {
        QTest::addColumn<QByteArray>("conversation"); // empty: not loaded yet
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("avatar"); // empty: none
        QTest::addColumn<QString>("subtitle");
        // Keys in extra are added to the two basic ones or replace them, so a row states only what
        // differs.
        const auto person = [](const char *id, const char *username, const Json &extra = Json::object()) {
            Json p{{"user_id", id}, {"username", username}};
            p.update(extra);
            return p;
        };
        const auto dump = [](const Json &j) { return QByteArray::fromStdString(j.dump()); };
        const Json pair{
            {"id", "c1"},
            {"participants",
             Json::array({person("me", "ada", {{"display_name", "Ada"}}),
                          person("u2", "bob", {{"display_name", ""}, {"avatar_url", "https://x.test/b.png"}})})}};
        Json group{{"id", "c2"},
                   {"is_group", true},
                   {"participants", Json::array({person("me", "ada"), person("u2", "bob", {{"display_name", "Bob"}}),
                                                 person("u3", "cy")})}};
        QTest::newRow("not loaded") << QByteArray() << QString() << QString() << QString();
        QTest::newRow("username when the display name is empty")
            << dump(pair) << QStringLiteral("bob") << QStringLiteral("https://x.test/b.png") << QString();
        // The conversation is loaded but lacks "u2", so no caller can be named, just as when
        // nothing is loaded.
        QTest::newRow("caller not a participant")
            << dump(Json{{"id", "c1"}, {"participants", Json::array({person("me", "ada")})}}) << QString() << QString()
            << QString();
        // The subtitle leaves out "me" and keeps participant order: Bob by display name, cy by
        // username for want of one.
        QTest::newRow("unnamed group: the others")
            << dump(group) << QStringLiteral("Bob") << QString() << QStringLiteral("Bob, cy");
        // The previous row already holds its own dumped copy, so naming the group now affects only
        // the next row. Moved above it, this line would break the unnamed case.
        group["name"] = "Tea";
        QTest::newRow("named group") << dump(group) << QStringLiteral("Bob") << QString() << QStringLiteral("Tea");
    }
    void incomingCard()
    {
        QFETCH(QByteArray, conversation);
        QFETCH(QString, caller);
        QFETCH(QString, avatar);
        QFETCH(QString, subtitle);
        std::optional<Conversation> loaded;
        // Empty bytes are not valid JSON and parsing them would throw, so that row leaves the
        // optional empty.
        if (!conversation.isEmpty())
            loaded = Conversation::fromJson(Json::parse(conversation.toStdString()));
        // "u2" is the caller and "me" the user; the participant ids in the table rely on both.
        const dm::IncomingCallText text = dm::incomingCallText(QStringLiteral("u2"), loaded, QStringLiteral("me"));
        QCOMPARE(text.callerName, caller);
        QCOMPARE(text.avatarUrl.value_or(QString()), avatar);
        QCOMPARE(text.subtitle, subtitle);
    }
};

VEBRIN_TEST(TestDmCallText)
#include "dm_call_text_test.moc"
