// The open chat's message list: the place it keeps for every id stays right through appends,
// pages in front, the oldest going, removals and ids replaced in place, with ids listed twice.
#include <QtTest>

#include "core/chat/chat_message_list.h"
#include "test_registry.h"

namespace {

ChatMessage listMessage(const QString &id)
{
    return ChatMessage::fromJson(Json{{"id", id}, {"channel_id", "c1"}, {"author_id", "u1"}, {"content", "hi"}});
}

QList<ChatMessage> listMessages(const QString &ids)
{
    QList<ChatMessage> out;
    for (const QString &id : ids.split(u',', Qt::SkipEmptyParts))
        out.append(listMessage(id));
    return out;
}

// Steps separated by spaces: "=a,b" assigns, "+a" appends, "<a,b" puts a page in front,
// "-2" drops the two oldest, "x3" removes the message at 3, "r3:a" puts "a" at 3.
void run(ChatMessageList &list, const QString &script)
{
    // Skipping empty parts leaves at least one character in each step, which step.front() needs.
    for (const QString &step : script.split(u' ', Qt::SkipEmptyParts)) {
        const QString arg = step.mid(1);
        switch (step.front().unicode()) {
        case '=':
            list.assign(listMessages(arg));
            break;
        case '+':
            list.append(listMessage(arg));
            break;
        case '<':
            list.prepend(listMessages(arg));
            break;
        case '-':
            list.removeFirst(arg.toInt());
            break;
        case 'x':
            list.removeAt(arg.toInt());
            break;
        case 'r':
            list.replace(arg.section(u':', 0, 0).toInt(), listMessage(arg.section(u':', 1)));
            break;
        default:
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

} // namespace

class TestChatMessageList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placesFollowTheList_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("ids");   // the list afterwards, oldest first
        QTest::addColumn<QString>("gone");  // ids no longer listed
        QTest::addColumn<QString>("temps"); // the temporary messages' indexes
        QTest::newRow("arrivals") << "=a,b,c +d +e" << "a,b,c,d,e" << "" << "";
        QTest::newRow("pages in front") << "=c,d <a,b <x +e" << "x,a,b,c,d,e" << "" << "";
        QTest::newRow("the oldest go") << "=a,b,c,d,e -2 +f" << "c,d,e,f" << "a,b" << "";
        // Trimming three moves d from 3 to 0 and the page of two moves it on to 2, so shifts at
        // the front must add up in both directions.
        QTest::newRow("page in front after a trim") << "=a,b,c,d -3 <y,z" << "y,z,d" << "a,b,c" << "";
        // Asks for five of two messages: the list must end up empty and still number the next
        // arrival from 0.
        QTest::newRow("all go") << "=a,b -5 +c" << "c" << "a,b" << "";
        // p goes in first so that assign has an id to forget; x2 then takes out c, and d and e
        // each move down one.
        QTest::newRow("removed in the middle") << "<p =a,b,c,d,e x2 +f" << "a,b,d,e,f" << "c,p" << "";
        QTest::newRow("removed after a page in front") << "=c,d,e <a,b x3 x0" << "b,c,e" << "a,d" << "";
        QTest::newRow("the newest removed") << "=a,b,c x2" << "a,b" << "c" << "";
        QTest::newRow("echo replaces its temporary message")
            << "=a,b +temp_1 +temp_2 r2:m9" << "a,b,m9,temp_2" << "temp_1" << "3";
        // temp_1 goes from 1 to 2 with the page and back to 1 with the trim, and temp_2 arrives at
        // 3.
        QTest::newRow("temporary messages after a page and a trim")
            << "=a,temp_1,b <z -1 +temp_2" << "a,temp_1,b,temp_2" << "z" << "1,3";
        QTest::newRow("a removed temporary message") << "=temp_1,a,temp_2 x0" << "a,temp_2" << "temp_1" << "1";
        // With an id listed twice the lookup must give its newest place: a is at 0 and 2, so
        // indexOf gives 2.
        QTest::newRow("replaced by an id listed before") << "=a,b,c r2:a" << "a,b,a" << "c" << "";
        // Removing the a at 2 must bring the lookup back to the older one at 0, not lose the id.
        QTest::newRow("the newer of two removed") << "=a,b,a x2" << "a,b" << "" << "";
        QTest::newRow("the older of two removed") << "=a,b,a x0" << "b,a" << "" << "";
        // The older copy arrives last: the b put in at 0 must not take over the lookup, which
        // follows the newer b from 1 to 2.
        QTest::newRow("a page in front holding a listed id") << "=a,b <b" << "b,a,b" << "" << "";
        QTest::newRow("the newer of two replaced") << "=a,b,a r2:c" << "a,b,c" << "" << "";
        // The a at 0 goes but the id stays listed, its newer copy moving from 2 to 1, so the trim
        // must not forget it.
        QTest::newRow("shared id trimmed") << "=a,b,a,c -1" << "b,a,c" << "" << "";
    }

    void placesFollowTheList()
    {
        QFETCH(QString, script);
        QFETCH(QString, ids);
        QFETCH(QString, gone);
        QFETCH(QString, temps);
        ChatMessageList list;
        run(list, script);
        QStringList listed;
        for (const ChatMessage &m : list)
            listed.append(m.id());
        QCOMPARE(listed.join(u','), ids);
        // Every id is found where a scan from the newest finds it.
        for (qsizetype i = 0; i < listed.size(); ++i) {
            QVERIFY2(list.contains(listed[i]), qPrintable(listed[i]));
            // For a,b,a the passes at 0 and 2 both expect 2.
            QCOMPARE(list.indexOf(listed[i]), int(listed.lastIndexOf(listed[i])));
        }
        for (const QString &id : gone.split(u',', Qt::SkipEmptyParts)) {
            QCOMPARE(list.indexOf(id), -1);
            QVERIFY(!list.contains(id));
        }
        QStringList tempIndexes;
        // The joined text is compared as it comes, so the indexes must be in ascending order.
        for (const int i : list.tempIndexes())
            tempIndexes.append(QString::number(i));
        QCOMPARE(tempIndexes.join(u','), temps);
    }
};

VEBRIN_TEST(TestChatMessageList)
#include "chat_message_list_test.moc"
