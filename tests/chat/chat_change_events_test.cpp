// Which rows of the message list a change of the channel's state touches: each change signals
// exactly those rows (inserted, removed or changed), nothing is reset, and a change that no
// message draws signals no row at all.
#include <QSignalSpy>

#include "chat_fixture.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/state_services.h"
#include "core/models/message.h"
#include "core/models/user.h"
#include "core/services/messaging/message_service.h"
#include "features/chat/chat_list_model.h"
#include "test_registry.h"

using namespace chattest;

namespace {

enum class Change {
    arrival,
    echo,
    edit,
    remove,
    reaction,
    lateProfile,
    cachesNameRows,
    olderPage,
    backAtNewest,
    typing,
};

// Builds a page in the form the state takes in. Both callers list the messages oldest first, so
// the last one is the newest of the page.
MessagePage pageOf(const QList<Json> &messages, bool hasMore)
{
    MessagePage page;
    page.hasMore = hasMore;
    for (const Json &m : messages)
        page.messages.append(Message::fromJson(m));
    return page;
}

// Writes a row range as the expected lists do: "insert" with 0 and 0 gives "insert 0", with 6 and
// 7 "insert 6-7". The test's last loop parses this form back, so the two must change together.
QString span(const char *what, int first, int last)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(what), first == last ? QString::number(first)
                                                                          : QStringLiteral("%1-%2").arg(first).arg(last));
}

} // namespace

// Lets QTest carry the enum in a data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class TestChatChangeEvents : public QObject
{
    Q_OBJECT

    Fixture f;

private Q_SLOTS:
    void cleanup() { f.tearDown(); }

    // Six messages m0..m5 by u2 and u3 in turn, a minute apart: row 0 is m5, row 5 is m0.
    void eachChangeSignalsTheRowsItTouches_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("a message arrives") << Change::arrival << QStringList{"insert 0"};
        QTest::newRow("the echo of a send takes its temporary message's place") << Change::echo
                                                                                << QStringList{"changed 0"};
        // While the six messages are the whole list, message number n is on row 5 - n: the edited
        // m2 is on row 3.
        QTest::newRow("an edit") << Change::edit << QStringList{"changed 3"};
        // m3 follows m1 of the same author now: its author line goes.
        QTest::newRow("a delete") << Change::remove << QStringList{"remove 3", "changed 2"};
        QTest::newRow("a reaction") << Change::reaction << QStringList{"changed 1"};
        // u3 wrote m1, m3 and m5, which are rows 4, 2 and 0. No two of them touch, so they come as
        // three signals, lowest row first.
        QTest::newRow("an author's profile arrives late") << Change::lateProfile
                                                          << QStringList{"changed 0", "changed 2", "changed 4"};
        // m1 and m2 are rows 4 and 3: neighbours share one signal.
        QTest::newRow("a picture loads and a poll is voted on (the caches name their rows)")
            << Change::cachesNameRows << QStringList{"changed 3-4"};
        // m0 loses the date separator that opened the list.
        QTest::newRow("an older page") << Change::olderPage << QStringList{"insert 6-7", "changed 5"};
        // 606 messages: the 6 oldest go, the new oldest opens the list with its date.
        QTest::newRow("back at the newest beyond the bound")
            << Change::backAtNewest << QStringList{"remove 600-605", "changed 599"};
        QTest::newRow("someone types") << Change::typing << QStringList{};
    }
    void eachChangeSignalsTheRowsItTouches()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, rows);
        f.setUp(3, history(0, 6));
        ChannelChatState state(channelChatServicesOf(f.fx->session()),
                               CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")));
        ChatListModel model(state, f.fx->session());
        state.open({QStringLiteral("c1")});
        QTRY_VERIFY(!state.showSkeleton() && state.permissionsLoaded());
        QCOMPARE(model.rowCount(), 6);
        // The temporary message is put in before anything is recorded, so its own insertion is not
        // logged and the echo is left to show a mere change of row 0.
        if (change == Change::echo) {
            QCOMPARE(state.send(QStringLiteral("hello there")), ChannelChatState::SendOutcome::queued);
            QCOMPARE(model.rowCount(), 7);
        }
        if (change == Change::backAtNewest) {
            QList<Json> older;
            for (int i = 600; i > 0; --i)
                older.append(message(QStringLiteral("o%1").arg(i), QStringLiteral("u2"), kBaseMs - qint64(i) * 60000));
            state.acceptPage(pageOf(older, true), true);
            QCOMPARE(model.rowCount(), 606);
            // Away from the newest message the list keeps all 606; the bound is applied on the way
            // back, in the switch.
            state.onScroll(5000, 100000);
            QVERIFY(state.scrolledAway());
        }
        // Every row was drawn once, as a view shows them.
        QHash<QString, quint64> revisions;
        // Remembered by message id and not by row, as an insertion or removal moves the row
        // numbers.
        for (int row = 0; row < model.rowCount(); ++row)
            revisions.insert(model.idAt(row), model.content(row).revision);

        // The three signals write to one list, so the comparison also fixes their order: an older
        // page has to be inserted before row 5 changes.
        QStringList log;
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int last) { log.append(span("insert", first, last)); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex &, int first, int last) { log.append(span("remove", first, last)); });
        connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &from, const QModelIndex &to) {
            log.append(span("changed", from.row(), to.row()));
        });
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        switch (change) {
        case Change::arrival:
            state.onNewMessage(message(QStringLiteral("n1"), QStringLiteral("u2"), f.now, "just now"));
            break;
        // The echo bears the temporary message's author and text under a new id. With e1 last and
        // row 0 merely changed, it took that place instead of becoming an eighth message.
        case Change::echo: {
            const ChatMessage temp = state.messages().last();
            Json echo = message(QStringLiteral("e1"), temp.authorId(), f.now, "hello there");
            state.onNewMessage(echo);
            QCOMPARE(state.messages().last().id(), QStringLiteral("e1"));
            QCOMPARE(model.idAt(0), QStringLiteral("e1"));
            break;
        }
        case Change::edit: {
            Json edited = history(2, 1).first();
            edited["content"] = "said otherwise";
            edited["edited_at"] = isoAt(f.now).toStdString();
            state.onMessageUpdated(edited);
            break;
        }
        // m2 leaves row 3, m1 moves from row 4 into its place, and m3 stays on row 2, where it is
        // redrawn.
        case Change::remove:
            state.onMessageDeleted(QStringLiteral("m2"));
            break;
        case Change::reaction:
            state.onReactions(QStringLiteral("m4"), {Json{{"emoji", "👍"}, {"count", 1}}});
            break;
        // The signals may come after the call returns, so the wait is for their number; what they
        // say is compared after the switch.
        case Change::lateProfile:
            f.fx->session().caches().users.put(
                QStringLiteral("u3"),
                User::fromJson(Json{{"id", "u3"}, {"username", "u3"}, {"display_name", "Dora"}}));
            QTRY_COMPARE(log.size(), rows.size());
            break;
        case Change::cachesNameRows:
            model.invalidateIds({QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("not listed")});
            break;
        case Change::olderPage:
            state.acceptPage(pageOf({message(QStringLiteral("o2"), QStringLiteral("u2"), kBaseMs - 120000),
                                     message(QStringLiteral("o1"), QStringLiteral("u3"), kBaseMs - 60000)},
                                    true),
                             true);
            QCOMPARE(state.messages().first().id(), QStringLiteral("o2"));
            break;
        // Coming back cuts the list to its bound: 606 - 600 = 6 rows go from the old end. Older
        // messages are still to be had, so hasMore() must hold.
        case Change::backAtNewest:
            state.onScroll(0, 100000);
            QCOMPARE(state.messages().size(), ChannelChatState::kLiveWindow);
            QVERIFY(state.hasMore());
            break;
        // The recorded typer shows that the event was taken in, so the empty log is not that of an
        // ignored call.
        case Change::typing:
            state.onTyping(Json{{"user_id", "u2"}});
            QCOMPARE(state.typers().size(), 1);
            break;
        }
        QCoreApplication::processEvents();
        QCOMPARE(log, rows);
        QCOMPARE(resets.count(), 0);
        // The model agrees with the state, and only the rows named were worked out anew.
        QCOMPARE(model.rowCount(), int(state.messages().size()));
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString id = state.messages().at(model.messageIndex(row)).id();
            QCOMPARE(model.idAt(row), id);
            // Reads the ranges back out of the log: "insert 6-7" gives 6 and 7, while "insert 0"
            // has one part that is both first and last.
            const bool named = std::any_of(log.cbegin(), log.cend(), [row](const QString &entry) {
                const QStringList parts = entry.section(QLatin1Char(' '), 1).split(QLatin1Char('-'));
                return row >= parts.first().toInt() && row <= parts.last().toInt();
            });
            // A message that came with the change has no earlier revision and is skipped. For the
            // others outside the signalled rows, a new revision would mean needless work.
            if (!named && revisions.contains(id))
                QVERIFY2(model.content(row).revision == revisions.value(id), qPrintable(id));
        }
    }
};

VEBRIN_TEST(TestChatChangeEvents)
#include "chat_change_events_test.moc"
