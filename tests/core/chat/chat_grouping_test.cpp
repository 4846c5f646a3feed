// The pure rules of the channel list: author blocks, media bursts, the unread separator, the
// hat-tip marker and the scroll anchor.
#include <QtTest>

#include "core/chat/chat_grouping.h"
#include "core/chat/hat_tip_marker.h"
#include "core/chat/scroll_anchor.h"
#include "test_registry.h"

namespace {

// A fixed UTC instant that the message times are counted from, so the gaps between messages are
// exact and do not depend on the clock of the machine running the tests.
const QDateTime kBase = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);

// Builds a message through ChatMessage::fromJson, so the grouping rules see parsed messages and
// not hand-set fields. atSecs is the offset from kBase in seconds and may be negative.
ChatMessage messageChatGrouping(const QString &id, const QString &author, qint64 atSecs,
                                const QString &content = "hello", const Json &extra = Json::object())
{
    Json m{{"id", id},
           {"channel_id", "c1"},
           {"author_id", author},
           {"content", content},
           {"created_at", kBase.addSecs(atSecs).toString(Qt::ISODateWithMs)}};
    // Merged last, so a key in extra replaces the default of the same name. The row without a time
    // relies on this: it passes an empty created_at over the computed one.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m[it.key()] = it.value();
    return ChatMessage::fromJson(m);
}

// The same message with an attachment, one second-based offset per picture. A caller's extra keys
// win over the attachment here and over the defaults in messageChatGrouping, which is how a
// persona gets onto a picture.
ChatMessage image(const QString &id, const QString &author, qint64 atSecs, const Json &extra = Json::object())
{
    Json e{{"attachment_url", "/files/" + id.toStdString() + ".png"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e[it.key()] = it.value();
    return messageChatGrouping(id, author, atSecs, "[Image]", e);
}

} // namespace

// Needs no fixture, session or peer: the tests build plain values, call the rules directly and
// compare the results, so no slot depends on another having run.
class TestChatGrouping : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The limit between two messages of one author lies at 360 s and belongs to the new block: 359
    // s continues, 360 s starts. The rows about replies, personas, hat tips and welcomes stay 1 s
    // apart with the same author, so time cannot be what starts their block.
    void authorBlocks_data()
    {
        QTest::addColumn<ChatMessage>("previous");
        QTest::addColumn<ChatMessage>("next");
        QTest::addColumn<bool>("starts");
        const ChatMessage first = messageChatGrouping("a", "u1", 0);
        QTest::newRow("5 min 59 s continues") << first << messageChatGrouping("b", "u1", 359) << false;
        QTest::newRow("6 min starts") << first << messageChatGrouping("b", "u1", 360) << true;
        // The difference is signed: a message dated 600 s before its predecessor continues the
        // block, although the same distance forwards would start one.
        QTest::newRow("earlier time continues") << first << messageChatGrouping("b", "u1", -600) << false;
        QTest::newRow("other author") << first << messageChatGrouping("b", "u2", 1) << true;
        QTest::newRow("reply always starts")
            << first << messageChatGrouping("b", "u1", 1, "x", Json{{"reply_to_id", "a"}}) << true;
        QTest::newRow("persona differs") << first
                                         << messageChatGrouping("b", "u1", 1, "x",
                                                                Json{{"persona", Json{{"name", "Bard"}}}})
                                         << true;
        // What counts here is the previous message: the one after a hat tip is ordinary text, yet
        // it may not join the tip's row.
        QTest::newRow("after a hat tip") << messageChatGrouping("a", "u1", 0, "[tiphat:-:u2]")
                                         << messageChatGrouping("b", "u1", 1) << true;
        QTest::newRow("after a welcome") << messageChatGrouping("a", "u1", 0, "hi",
                                                                Json{{"is_system", true}, {"welcome_user_id", "u1"}})
                                         << messageChatGrouping("b", "u1", 1) << true;
        // Five fields after the tag are one too many for HatTipMarker::parse, as the "too many
        // fields" row below also checks, so this is ordinary text and the block goes on.
        QTest::newRow("bracket text is no tip row")
            << messageChatGrouping("a", "u1", 0, "[tiphat:a:b:c:d]") << messageChatGrouping("b", "u1", 1) << false;
        QTest::newRow("no time continues")
            << first << messageChatGrouping("b", "u1", 0, "x", Json{{"created_at", ""}}) << false;
    }
    void authorBlocks()
    {
        QFETCH(ChatMessage, previous);
        QFETCH(ChatMessage, next);
        QFETCH(bool, starts);
        QCOMPARE(chat_grouping::startsAuthorBlock(next, &previous), starts);
        // With no message before it, a message starts a block whatever its row expects against a
        // predecessor.
        QVERIFY(chat_grouping::startsAuthorBlock(next, nullptr));
    }

    // Indexes in the list: 0 to 6 are the burst, 7 and 8 the late pair, 9 the text, 10 the other
    // author, 11 the persona. A leader's drawn entry lists the pictures it shows besides itself,
    // and those are the ones marked hidden.
    void mediaBursts()
    {
        // Seven images 5 s apart (0 to 30 s) are one bubble; the eighth at 35 s opens its own.
        QList<ChatMessage> list;
        for (int i = 0; i < 7; ++i)
            list.append(image(QStringLiteral("i%1").arg(i), "u1", i * 5));
        list.append(image("late", "u1", 35));
        list.append(image("late2", "u1", 36));
        list.append(messageChatGrouping("text", "u1", 37));
        list.append(image("other", "u2", 38));
        list.append(image("persona", "u2", 39, Json{{"persona", Json{{"name", "Bard"}}}}));
        const chat_grouping::MediaGroups groups = chat_grouping::mediaGroups(list);
        QCOMPARE(groups.drawn[0], (QList<int>{1, 2, 3, 4, 5, 6}));
        for (int i = 1; i < 7; ++i)
            QVERIFY(groups.hidden[i]);
        QVERIFY(!groups.hidden[0]);
        QVERIFY(!groups.hidden[7]);
        // The picture at 35 s leads a new bubble and takes the one at 36 s, so a run that outlasts
        // the window is split and not cut off.
        QCOMPARE(groups.drawn[7], QList<int>{8});
        QVERIFY(groups.drawn[9].isEmpty());  // text is never merged
        QVERIFY(groups.drawn[10].isEmpty()); // another persona of the same author is another sender
        // Only 1 s and the same author separate this from index 10, so the persona alone keeps it
        // visible.
        QVERIFY(!groups.hidden[11]);
    }

    // Pictures 20 s apart (channels and direct messages alike): the leader takes the one 20 s
    // after it; the one at 40 s is past its window, so it leads the rest instead of hiding where
    // no bubble draws it.
    void mediaRunTwentySecondsApart()
    {
        QList<ChatMessage> list;
        for (int i = 0; i < 5; ++i)
            list.append(image(QStringLiteral("i%1").arg(i), "u1", i * 20));
        // The window is measured from the leader and not from the picture before. Index 2 at 40 s
        // is only 20 s after index 1 but 40 s after index 0, so it leads and takes index 3 at 60
        // s. Index 4 at 80 s is again 40 s from its leader and stands alone.
        const chat_grouping::MediaGroups groups = chat_grouping::mediaGroups(list);
        QCOMPARE(groups.drawn[0], QList<int>{1});
        QCOMPARE(groups.drawn[2], QList<int>{3});
        QCOMPARE(groups.hidden, (QList<bool>{false, true, false, true, false}));
        QVERIFY(groups.drawn[4].isEmpty());
    }

    // Unread messages are counted from the newest backwards, passing over own ones. In
    // "ooomommmoo" the others sit at 9, 8, 4, 2 and 1, so the fifth puts the separator at index 1.
    // A count beyond the loaded messages gives 0, the oldest one, and no unread gives -1.
    void unreadSeparator_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("mine"); // author per message, oldest first: m = me, o = other
        QTest::addColumn<int>("index");
        QTest::newRow("none unread") << 0 << "ooo" << -1;
        QTest::newRow("five of others among own") << 5 << "ooomommmoo" << 1;
        QTest::newRow("more unread than loaded") << 250 << "ooo" << 0;
        QTest::newRow("newest only") << 1 << "oom" << 1;
    }
    void unreadSeparator()
    {
        QFETCH(int, unread);
        QFETCH(QString, mine);
        QFETCH(int, index);
        QList<ChatMessage> list;
        for (int i = 0; i < mine.size(); ++i)
            list.append(messageChatGrouping(QString::number(i), mine[i] == QLatin1Char('m') ? "me" : "u2", i));
        QCOMPARE(chat_grouping::unreadSeparatorIndex(list, unread, "me"), index);
    }

    // The fields are hat, target and name, and "-" stands for an absent one. An empty expected
    // string means the field is absent. In rows that are no marker the last three columns are not
    // looked at, since the test returns before them.
    void hatTipMarker_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isMarker");
        QTest::addColumn<QString>("hat");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        QTest::newRow("bare") << "[tiphat]" << true << ""
                              << ""
                              << "";
        QTest::newRow("hat only") << "[tiphat:fedora:-]" << true << "fedora"
                                  << ""
                                  << "";
        QTest::newRow("named") << "[tiphat:-:u1:night%20owl]" << true << ""
                               << "u1"
                               << "night owl";
        QTest::newRow("utf-8 name") << "[tiphat:-:u1:%C3%A9l%C3%A8ve]" << true << ""
                                    << "u1"
                                    << "élève";
        // Names are percent-decoded only: a plus is a plus and does not turn into a blank, as it
        // would in form encoding.
        QTest::newRow("plus stays") << "[tiphat:-:u1:a+b]" << true << ""
                                    << "u1"
                                    << "a+b";
        QTest::newRow("no closing bracket") << "[tiphat:fedora:u1" << false << ""
                                            << ""
                                            << "";
        QTest::newRow("other tag") << "[tiphats:fedora:u1]" << false << ""
                                   << ""
                                   << "";
        QTest::newRow("too many fields") << "[tiphat:a:b:c:d]" << false << ""
                                         << ""
                                         << "";
        // A bad name rejects the whole marker. It does not yield a marker for u1 with the name
        // left out.
        QTest::newRow("malformed escape") << "[tiphat:-:u1:bad%2]" << false << ""
                                          << ""
                                          << "";
        QTest::newRow("raw non-ascii name") << "[tiphat:-:u1:é]" << false << ""
                                            << ""
                                            << "";
        QTest::newRow("not utf-8") << "[tiphat:-:u1:%FF%FE]" << false << ""
                                   << ""
                                   << "";
        QTest::newRow("text after") << "[tiphat] thanks" << false << ""
                                    << ""
                                    << "";
    }
    void hatTipMarker()
    {
        QFETCH(QString, text);
        QFETCH(bool, isMarker);
        QFETCH(QString, hat);
        QFETCH(QString, target);
        QFETCH(QString, name);
        const std::optional<HatTipMarker> marker = HatTipMarker::parse(text);
        QCOMPARE(marker.has_value(), isMarker);
        if (!marker)
            return;
        QCOMPARE(marker->hatId.value_or(QString()), hat);
        QCOMPARE(marker->targetUserId.value_or(QString()), target);
        QCOMPARE(marker->targetName.value_or(QString()), name);
        // Compares the parsed values and not the texts, so a marker may be written differently
        // from how it came in as long as it means the same.
        QCOMPARE(HatTipMarker::parse(marker->encode()), marker); // the written form reads back
    }

    void hatTipEncoding()
    {
        QCOMPARE((HatTipMarker{QStringLiteral("fedora"), std::nullopt, std::nullopt}.encode()),
                 QStringLiteral("[tiphat:fedora:-]"));
        // Outer blanks are trimmed before encoding, and the inner one becomes %20.
        QCOMPARE((HatTipMarker{std::nullopt, QStringLiteral("u1"), QStringLiteral("  night owl ")}.encode()),
                 QStringLiteral("[tiphat:-:u1:night%20owl]"));
        QCOMPARE((HatTipMarker{std::nullopt, QStringLiteral("u1"), QStringLiteral("(a)!*'~")}.encode()),
                 QStringLiteral("[tiphat:-:u1:(a)!*'~]"));
        // A name that is only a dash must not read back as "no name".
        const HatTipMarker dash{std::nullopt, QStringLiteral("u1"), QStringLiteral(" - ")};
        QCOMPARE(dash.encode(), QStringLiteral("[tiphat:-:u1:%2D]"));
        QCOMPARE(HatTipMarker::parse(dash.encode())->targetName, std::optional<QString>(QStringLiteral("-")));
    }

    // Case is ignored in both steps. "@Ann" equals "ann" (u2) in full and is also a prefix of
    // "Anna" (u1), which comes first in the list, so the full match has to be tried over the whole
    // list before any prefix.
    void tipTarget_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("userId");
        QTest::newRow("exact beats an earlier prefix") << "@Ann"
                                                       << "u2";
        QTest::newRow("prefix takes the first") << "an"
                                                << "u1";
        QTest::newRow("case and blanks") << "  @ANNA "
                                         << "u1";
        QTest::newRow("nobody") << "zed"
                                << "";
        // Nothing is left after the "@". An empty text is a prefix of every name, so without its
        // own rule this would pick the first member.
        QTest::newRow("empty") << "@"
                               << "";
    }
    void tipTarget()
    {
        QFETCH(QString, argument);
        QFETCH(QString, userId);
        const QList<hat_tip::Candidate> members{{"u1", "Anna"}, {"u2", "ann"}, {"u3", "Bob"}};
        QCOMPARE(hat_tip::resolveTarget(argument, members).value_or(QString()), userId);
    }

    // The correction is how far the anchored row has moved: row b from 500 to 580 gives 80. When
    // that row is gone there is none, even though rows a and c are still laid out.
    void anchorRule_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<QList<double>>("before"); // offsets of rows a, b, c when held
        QTest::addColumn<QList<double>>("after");  // offsets after the change (negative: not laid out)
        QTest::addColumn<double>("correction");    // 0: none
        QTest::newRow("arrival below moves the row up")
            << 500.0 << QList<double>{0, 500, 900} << QList<double>{80, 580, 980} << 80.0;
        QTest::newRow("row did not move") << 500.0 << QList<double>{0, 500, 900} << QList<double>{0, 500, 900} << 0.0;
        QTest::newRow("row gone") << 500.0 << QList<double>{0, 500, 900} << QList<double>{0, -1, 900} << 0.0;
        // Position 450 is 50 away from both a and b. Row a moves by 10 and row b by 30, so a
        // correction of 10 shows that a was held.
        QTest::newRow("tie keeps the first listed")
            << 450.0 << QList<double>{400, 500, 900} << QList<double>{410, 530, 900} << 10.0;
    }
    void anchorRule()
    {
        QFETCH(double, position);
        QFETCH(QList<double>, before);
        QFETCH(QList<double>, after);
        QFETCH(double, correction);
        const QStringList ids{"a", "b", "c"};
        QList<scroll_anchor::RowPlace> rows;
        for (int i = 0; i < ids.size(); ++i)
            rows.append({ids[i], before[i]});
        // Stands in for the list's layout after the change: a negative offset is reported as no
        // offset, the way a row that is not laid out looks to the keeper.
        const scroll_anchor::OffsetOf now = [&](const QString &id) -> std::optional<double> {
            const double at = after[ids.indexOf(id)];
            return at < 0 ? std::nullopt : std::optional(at);
        };
        ScrollAnchorKeeper keeper;
        keeper.hold(position, rows);
        QVERIFY(keeper.isHolding());
        // A missing correction and one of 0 both pass as 0 here, so the rows expecting 0 do not
        // tell the two apart.
        QCOMPARE(keeper.takeCorrection(now).value_or(0), correction);
        QVERIFY(!keeper.takeCorrection(now)); // applied once

        // Positions survive the same change: the anchored row plus the distance into it.
        const auto at = scroll_anchor::positionAt(position, rows);
        QVERIFY(at);
        // Compared with the movement of the row positionAt chose, by its id. With b anchored at
        // 500 the position comes back as 580, and 580 - 500 equals 580 - 500 of the row. When no
        // offset comes back there is nothing to compare.
        if (const auto back = scroll_anchor::offsetFor(*at, now))
            QCOMPARE(*back - position, now(at->id).value() - before[ids.indexOf(at->id)]);
    }

    void anchorWithoutRows()
    {
        ScrollAnchorKeeper keeper;
        keeper.hold(10, {});
        QVERIFY(!keeper.isHolding());
        keeper.hold(10, {{"a", 0}});
        keeper.hold(10, {}); // an earlier anchor not taken yet stays
        QCOMPARE(keeper.anchorId(), std::optional<QString>("a"));
        keeper.clear();
        // The lookup answers for every id, so an empty result can only come from the anchor having
        // been cleared.
        QVERIFY(!keeper.takeCorrection([](const QString &) { return std::optional<double>(5); }));
    }
};

VEBRIN_TEST(TestChatGrouping)
#include "chat_grouping_test.moc"
