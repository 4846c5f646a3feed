// Which rows of the message list a change of a direct conversation touches: each change signals
// exactly those rows (inserted, removed or changed), nothing is reset, the list's records stay in
// step with the state's messages, and a change that no message draws signals no row at all.
#include <QSignalSpy>
#include <QtTest>

#include "core/context/state_services.h"
#include "core/dm/dm_chat_state.h"
#include "core/models/reaction.h"
#include "dm/dm_peer.h"
#include "features/chat/chat_list_model.h"
#include "features/dm/dm_list_source.h"
#include "test_registry.h"

using namespace dmtest;
using testpeer::Reply;
using testsupport::kBaseMs;

namespace {

// Each value picks a row of the data function and a case of the switch that makes the change.
// echo, failedSend and trim also need a setup branch that runs before the signals are logged; the
// others start from the six messages of history(). A new value needs its row and its case.
enum class Change {
    arrival,
    echo,
    edit,
    remove,
    reaction,
    lateName,
    olderPage,
    failedSend,
    typing,
    trim,
};

Json conversation()
{
    return Json{{"id", "c1"},
                {"participants", Json::array({Json{{"user_id", "me"}, {"username", "me"}},
                                              Json{{"user_id", "u2"}, {"username", "bea"}}})}};
}

// m0..m5 by u2 and me in turn, a minute apart, the newest a minute before kBaseMs.
QList<Json> history()
{
    // For i = 0 the time is six minutes before kBaseMs, for i = 5 one minute. The list shows the
    // newest first, so message i sits at row 5 - i. The strict alternation matters: it gives m3 an
    // author line, which it loses once m2 is deleted and m1, also mine, comes right before it.
    QList<Json> out;
    for (int i = 0; i < 6; ++i)
        out.append(serverMessage(QStringLiteral("m%1").arg(i), i % 2 ? "me" : "u2", QStringLiteral("line %1").arg(i),
                                 kBaseMs - (6 - i) * 60'000));
    return out;
}

// One row reads "changed 3", a range reads "remove 600-605". The closing loop of the test takes
// the numbers out of these texts again, so the format and that parsing have to change together.
QString span(const char *what, int first, int last)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(what), first == last ? QString::number(first)
                                                                          : QStringLiteral("%1-%2").arg(first).arg(last));
}

} // namespace

// QTest::addColumn and QFETCH pass the value through the meta-type system, which needs this
// declaration. It stands outside the unnamed namespace because it specializes a template of the
// global namespace.
Q_DECLARE_METATYPE(Change)

class TestDmChangeEvents : public QObject, private dmtest::DmPeerSession
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(startDm()); }
    void cleanup() { stopSignedIn(); }

    // A message with every part (an edit, a file, a reply, forwarded, reactions naming people)
    // reaches the list's record whole, and the reactions the server answers to the user's toggle
    // keep their people as well.
    void aMessageKeepsEveryPartOnTheList()
    {
        Json full = serverMessage(QStringLiteral("m1"), "u2", "the full one", kBaseMs - 60'000);
        full["edited_at"] = testsupport::isoAt(kBaseMs - 30'000).toStdString();
        full["attachment_url"] = "https://files.example/att/m1.png";
        full["attachment_key"] = "att/m1.png";
        full["reply_to_id"] = "m0";
        full["forwarded"] = true;
        // The count is 3 beside two ids and one name on purpose: a record that worked its count
        // out from either list would show 2 or 1 and fail below.
        const Json thumbs{
            {"emoji", "👍"}, {"count", 3}, {"user_ids", Json::array({"me", "u2"})}, {"people", Json::array({"Ann"})}};
        const Json page{
            {"messages", Json::array({serverMessage(QStringLiteral("m0"), "me", "first", kBaseMs - 120'000), full})},
            {"has_more", false},
            {"reactions", Json{{"m1", Json::array({thumbs})}}}};
        peer->route("GET", kMessages, Reply::json(200, json::dump(page)));
        dm::DmChatState state(dm::chatServicesOf(fx->session()), Conversation::fromJson(conversation()));
        // The source is made before open(), so the two messages have to reach it through the
        // state's load, not from a state that was already filled.
        dm_view::DmListSource source(fx->session(), state);
        state.open();
        QTRY_COMPARE(source.messages().size(), 2);

        const ChatMessage &m = source.messages().at(1);
        QCOMPARE(m.id(), QStringLiteral("m1"));
        QCOMPARE(m.channelId(), QStringLiteral("c1"));
        QCOMPARE(m.authorId(), QStringLiteral("u2"));
        QCOMPARE(m.content(), QStringLiteral("the full one"));
        QCOMPARE(m.createdAt().text(), testsupport::isoAt(kBaseMs - 60'000));
        QVERIFY(m.editedAt());
        QCOMPARE(m.editedAt()->text(), testsupport::isoAt(kBaseMs - 30'000));
        QVERIFY(!m.deletedAt());
        QCOMPARE(m.attachmentUrl(), state.messages().at(1).resolvedAttachmentUrl());
        QVERIFY(m.attachmentUrl() && m.attachmentUrl()->endsWith(QStringLiteral("att/m1.png")));
        QCOMPARE(m.attachmentKey(), std::optional<QString>(QStringLiteral("att/m1.png")));
        QCOMPARE(m.replyToId(), std::optional<QString>(QStringLiteral("m0")));
        QVERIFY(m.forwarded());
        QVERIFY(!m.isSystem() && !m.isPending() && !m.isFailed());
        QCOMPARE(source.replyTargetOf(QStringLiteral("m0"))->content(), QStringLiteral("first"));

        // Anything but exactly one reaction gives an empty Reaction. A lost or a doubled entry
        // therefore fails at the emoji comparison instead of reading past the list.
        const auto reactionOf = [&source](const char *id) {
            const QList<Json> list = source.reactionsOf(QString::fromLatin1(id));
            return list.size() == 1 ? Reaction::fromJson(list.first()) : Reaction();
        };
        Reaction shown = reactionOf("m1");
        QCOMPARE(shown.emoji(), QStringLiteral("👍"));
        QCOMPARE(shown.count(), 3);
        QCOMPARE(shown.userIds(), (QStringList{"me", "u2"}));
        QCOMPARE(shown.people(), QStringList{"Ann"});

        peer->route("PUT", kMessages + QStringLiteral("/m1/reactions"),
                    Reply::json(200, R"({"reactions":[{"emoji":"🎉","count":2,"user_ids":["me"],"people":["Ann"]}]})"));
        // The answer holds the 🎉 reaction alone, so it has to take the place of the thumbs loaded
        // with the page: with both left, reactionOf() would return the empty one. Its count again
        // differs from its ids, 2 against one.
        testsupport::await(state.toggleReaction(QStringLiteral("m1"), QStringLiteral("🎉")));
        shown = reactionOf("m1");
        QCOMPARE(shown.emoji(), QStringLiteral("🎉"));
        QCOMPARE(shown.count(), 2);
        QCOMPARE(shown.userIds(), QStringList{"me"});
        QCOMPARE(shown.people(), QStringList{"Ann"});
    }

    // Row 0 is m5 (mine), row 5 is m0 (Bea's).
    void eachChangeSignalsTheRowsItTouches_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("a message arrives") << Change::arrival << QStringList{"insert 0"};
        QTest::newRow("the echo of a send takes its temporary message's place")
            << Change::echo << QStringList{"changed 0"};
        QTest::newRow("an edit") << Change::edit << QStringList{"changed 3"};
        // m3 follows m1, both mine: its author line goes.
        QTest::newRow("a delete") << Change::remove << QStringList{"remove 3", "changed 2"};
        // m4 is message 4, so row 5 - 4 = 1.
        QTest::newRow("a reaction") << Change::reaction << QStringList{"changed 1"};
        // Bea wrote m4, m2 and m0, at rows 1, 3 and 5, and the signals are expected oldest first.
        // The user's own rows stay quiet although setNames() is given a name for them as well.
        QTest::newRow("the other side's name arrives late")
            << Change::lateName << QStringList{"changed 5", "changed 3", "changed 1"};
        // m0 loses the date separator that opened the list.
        QTest::newRow("an older page") << Change::olderPage << QStringList{"insert 6-7", "changed 5"};
        QTest::newRow("a send is refused") << Change::failedSend << QStringList{"changed 0"};
        QTest::newRow("the other side types") << Change::typing << QStringList{};
        // 606 messages back at the newest end: the six oldest rows go, and the new oldest opens
        // the list with its date.
        QTest::newRow("back at the newest end") << Change::trim << QStringList{"remove 600-605", "changed 599"};
    }
    // Sets the scene, notes every row's revision, starts logging the model's signals, makes one
    // change and compares the log word for word, order included. Whatever has to happen without
    // being logged must come before the connects.
    void eachChangeSignalsTheRowsItTouches()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, rows);
        peer->route("GET", kMessages, Reply::json(200, testsupport::messagePage(history(), true)));
        dm::DmChatState state(dm::chatServicesOf(fx->session()), Conversation::fromJson(conversation()));
        dm_view::DmListSource source(fx->session(), state);
        ChatListModel model(source);
        state.open();
        QTRY_COMPARE(state.messages().size(), 6);
        QCOMPARE(model.rowCount(), 6);
        // The send itself inserts row 0, which is not what these two cases are about, so it goes
        // out before the log is connected. What gets logged is the later step, where the pending
        // message turns into the echo or into a failed one.
        if (change == Change::echo || change == Change::failedSend) {
            if (change == Change::failedSend) // refused for good: failed at once, with no retry
                peer->routeHandler("POST", kMessages, [](const testpeer::Request &) {
                    return Reply::json(403, R"({"code":"BLOCKED_BY_THEM"})");
                });
            else // the answer never comes: the echo arrives on the socket first
                peer->routeHandler("POST", kMessages,
                                   [gate = std::make_shared<testpeer::Gate>()](const testpeer::Request &) {
                                       return Reply::json(200, "{}").heldBy(gate);
                                   });
            QCOMPARE(state.send(QStringLiteral("hello there")), dm::DmChatState::SendKind::queued);
            QCOMPARE(model.rowCount(), 7);
            QVERIFY(state.messages().last().isPending());
        }
        // The 600 messages run from 59 s before kBaseMs in steps of 10 ms, so they all fall after
        // m5 and in order: 6 + 600 = 606. The scroll to 2000 is still part of the setup; the
        // scroll to 0 in the switch is what cuts the list to kLiveWindow.
        if (change == Change::trim) {
            for (int i = 0; i < 600; ++i)
                state.onNewMessage(DmMessage::fromJson(serverMessage(
                    QStringLiteral("n%1").arg(i), "u2", QStringLiteral("more %1").arg(i), kBaseMs - 59'000 + i * 10)));
            state.onScroll(2000, 90000);
        }
        // Every row was drawn once, as a view shows them.
        QHash<QString, quint64> revisions;
        // Kept by message id and not by row, since an insert or a removal shifts the rows.
        for (int row = 0; row < model.rowCount(); ++row)
            revisions.insert(model.idAt(row), model.content(row).revision);

        QStringList log;
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int last) { log.append(span("insert", first, last)); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex &, int first, int last) { log.append(span("remove", first, last)); });
        connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &from, const QModelIndex &to) {
            log.append(span("changed", from.row(), to.row()));
        });
        // Counted apart from the log: a reset could leave the right rows behind and would
        // otherwise go unnoticed.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        switch (change) {
        case Change::arrival:
            state.onNewMessage(DmMessage::fromJson(serverMessage(QStringLiteral("n1"), "u2", "just now", now)));
            break;
        case Change::echo:
            // The echo has the sent text and the user's id, but an id the state has not met, e1.
            // Row 0 taking that id with nothing but "changed 0" in the log shows a replacement in
            // place, not a removal and an insert.
            state.onNewMessage(DmMessage::fromJson(serverMessage(QStringLiteral("e1"), "me", "hello there", now)));
            QCOMPARE(state.messages().last().id(), QStringLiteral("e1"));
            QCOMPARE(model.idAt(0), QStringLiteral("e1"));
            break;
        case Change::edit: {
            Json edited = history().at(2);
            edited["content"] = "said otherwise";
            edited["edited_at"] = testsupport::isoAt(now).toStdString();
            state.onMessageUpdated(DmMessage::fromJson(edited));
            break;
        }
        case Change::remove:
            state.applyDeletion(QStringLiteral("m2"));
            break;
        case Change::reaction:
            state.onReactions(QStringLiteral("m4"), {Json{{"emoji", "👍"}, {"count", 1}}});
            break;
        case Change::lateName:
            // The one change made on the source itself; the other cases go through the state.
            source.setNames({.mine = QStringLiteral("Me"), .title = QStringLiteral("Bea")});
            break;
        case Change::olderPage:
            // Both messages are older than m0, which is six minutes before kBaseMs, so they land
            // behind it as rows 6 and 7. The route is replaced first because loadOlder() asks the
            // same address as the first page.
            peer->route("GET", kMessages,
                        Reply::json(200, testsupport::messagePage(
                                             {serverMessage(QStringLiteral("o2"), "u2", "early", kBaseMs - 9 * 60'000),
                                              serverMessage(QStringLiteral("o1"), "me", "later", kBaseMs - 8 * 60'000)},
                                             false)));
            testsupport::await(state.loadOlder());
            QCOMPARE(state.messages().first().id(), QStringLiteral("o2"));
            break;
        case Change::failedSend:
            QTRY_VERIFY(state.messages().last().isFailed());
            break;
        case Change::typing:
            // The check on partnerTyping() proves the event was taken in, so the empty log means
            // that no row was signalled and not that the event was dropped.
            state.onTyping(Json{{"user_id", "u2"}});
            QVERIFY(state.partnerTyping());
            break;
        case Change::trim:
            state.onScroll(0, 90000);
            QCOMPARE(state.messages().size(), dm::DmChatState::kLiveWindow);
            break;
        }
        // Lets anything still queued come out before the log is compared, so a late extra signal
        // counts too.
        QCoreApplication::processEvents();
        QCOMPARE(log, rows);
        QCOMPARE(resets.count(), 0);
        // The records and the model agree with the state, and only the rows named were worked out anew.
        QCOMPARE(source.messages().size(), state.messages().size());
        QCOMPARE(model.rowCount(), int(state.messages().size()));
        // Rows count from the newest and messages from the oldest; messageIndex() translates
        // between them. State, source and model are compared at the same message, and a deleted
        // one must show an empty body.
        for (int row = 0; row < model.rowCount(); ++row) {
            const DmMessage &m = state.messages().at(model.messageIndex(row));
            QCOMPARE(model.idAt(row), m.id());
            QCOMPARE(source.messages().at(model.messageIndex(row)).id(), m.id());
            QCOMPARE(model.content(row).body, m.deletedAt() ? QString() : m.content());
            // Reads the row numbers back from the log: "remove 600-605" gives 600 and 605,
            // "changed 3" gives 3 for both ends.
            const bool named = std::any_of(log.cbegin(), log.cend(), [row](const QString &entry) {
                const QStringList parts = entry.section(QLatin1Char(' '), 1).split(QLatin1Char('-'));
                return row >= parts.first().toInt() && row <= parts.last().toInt();
            });
            // A message that came with the change has no earlier revision and is skipped. For the
            // rest an equal revision means the row was not worked out again.
            if (!named && revisions.contains(m.id()))
                QVERIFY2(model.content(row).revision == revisions.value(m.id()), qPrintable(m.id()));
        }
    }
};

VEBRIN_TEST(TestDmChangeEvents)
#include "dm_change_events_test.moc"
