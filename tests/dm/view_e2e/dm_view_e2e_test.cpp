// The direct-message view on the local service: A is this process's view, typed into and read
// as its list shows it; B is the chat driver in its own process. B's message, edit, reaction,
// typing and delete reach A's open view (B's message ends B's typing line at once); A's send shows
// at once and the service's copy replaces it; closing A's view mid-send still delivers exactly
// once; B's call, declined, leaves a missed-call line in A's list and reaches B as one.
#include <QApplication>
#include <QLabel>
#include <QtTest>

#include "core/dm/dm_call_service.h"
#include "core/dm/dm_call_text.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_outbox.h"
#include "dm/dm_pair.h"
#include "driver_heard.h"
#include "features/chat/chat_list_model.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "features/composer/typing_line.h"
#include "features/dm/dm_view.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

// The rows of the view's list whose body is `text`.
int rowsWithBody(const ChatListModel &model, const QString &text)
{
    int n = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        n += model.content(row).body == text ? 1 : 0;
    return n;
}

int rowOfBody(const ChatListModel &model, const QString &text)
{
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.content(row).body == text)
            return row;
    return -1;
}

} // namespace

class TestDmViewEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainRoadThroughTheView()
    {
        dmtest::DmPair pair;
        pair.open();
        if (QTest::currentTestFailed())
            return;
        SecondClient &b = pair.b;
        SessionContext &a = pair.a();
        const QString conv = pair.conv;

        auto view = std::make_unique<dm_view::DmView>(a, *pair.conversation);
        view->resize(720, 640);
        view->show();
        const ChatListModel &model = *view->model();

        // B's message, edit, reaction, typing and delete reach A's open view.
        b.command(Json{{"cmd", "dm_send"}, {"conversation_id", conv}, {"content", "hello from b"}});
        const QString bMessage = json::text((*b.waitFor("dm_sent"))["id"]).value_or(QString());
        QVERIFY(spinUntil([&] { return rowsWithBody(model, QStringLiteral("hello from b")) == 1; }, kPatienceMs));
        b.command(
            Json{{"cmd", "dm_edit"}, {"conversation_id", conv}, {"message_id", bMessage}, {"content", "edited by b"}});
        QVERIFY(spinUntil([&] { return rowsWithBody(model, QStringLiteral("edited by b")) == 1; }, kPatienceMs));
        QVERIFY(model.content(rowOfBody(model, QStringLiteral("edited by b"))).edited);
        b.command(Json{{"cmd", "dm_react"}, {"conversation_id", conv}, {"message_id", bMessage}, {"emoji", "🎉"}});
        QVERIFY(spinUntil([&] { return !view->model()->source().reactionsOf(bMessage).isEmpty(); }, kPatienceMs));
        b.command(Json{{"cmd", "dm_typing"}, {"conversation_id", conv}});
        QVERIFY(spinUntil([&] { return view->typingLine()->showsRow(); }, kPatienceMs));
        b.command(Json{{"cmd", "dm_delete"}, {"conversation_id", conv}, {"message_id", bMessage}});
        QVERIFY(spinUntil([&] { return model.rowOfId(bMessage) < 0; }, kPatienceMs));

        // A types and sends: the row shows at once, pending; the service's copy replaces it, once.
        QTest::keyClicks(view->input()->field(), QStringLiteral("hi from a"));
        QTest::keyClick(view->input()->field(), Qt::Key_Return);
        QCOMPARE(rowsWithBody(model, QStringLiteral("hi from a")), 1);
        QVERIFY(model.content(rowOfBody(model, QStringLiteral("hi from a"))).pending);
        QVERIFY(view->input()->text().isEmpty());
        QVERIFY(spinUntil([&] { return !dm::isTempMessage(view->state().messages().last()); }, kPatienceMs));
        QCOMPARE(rowsWithBody(model, QStringLiteral("hi from a")), 1);
        QVERIFY(!model.content(rowOfBody(model, QStringLiteral("hi from a"))).pending);

        // Closed while its send is on the wire: delivered, and exactly once.
        QTest::keyClicks(view->input()->field(), QStringLiteral("sent while closing"));
        QTest::keyClick(view->input()->field(), Qt::Key_Return);
        view.reset();
        view = std::make_unique<dm_view::DmView>(a, *pair.conversation);
        view->show();
        const ChatListModel &reopened = *view->model();
        QVERIFY(spinUntil(
            [&] {
                return rowsWithBody(reopened, QStringLiteral("sent while closing")) == 1 &&
                       !dm::isTempMessage(view->state().messages().last());
            },
            kPatienceMs));
        const Raw page =
            request("GET", pair.fx.base() + "/dm/conversations/" + conv + "/messages", std::nullopt, pair.bob.access);
        int stored = 0;
        for (const Json &m : page.body["messages"])
            stored += json::text(m["content"]) == QStringLiteral("sent while closing") ? 1 : 0;
        QCOMPARE(stored, 1);
        QCOMPARE(a.dms().outbox().size(), 0);

        // B's call rings in A's call service; declined, both sides get the missed call's line.
        b.command(Json{{"cmd", "dm_call"}, {"conversation_id", conv}});
        QVERIFY(b.waitFor("dm_called"));
        QVERIFY(spinUntil([&] { return a.dmCalls().incoming().has_value(); }, kPatienceMs));
        await(a.dmCalls().decline(conv));
        const QString missed = dm::callLineText(
            DmMessage::fromJson(Json{{"kind", "call"}, {"meta", {{"missed", true}}}}), false, view->title()->text());
        QVERIFY(spinUntil([&] { return rowsWithBody(*view->model(), missed) == 1; }, kPatienceMs));
        QVERIFY(spinUntil([&] { return dmtest::heardMissedCall(b.events); }, kPatienceMs));
        view.reset();
        EnvFile::unload();
    }

    // B types, then sends: in A's open view the typing line goes with B's message, not seconds
    // after it.
    void aMessageEndsTheTypingBeforeIt()
    {
        dmtest::DmPair pair;
        pair.open();
        if (QTest::currentTestFailed())
            return;
        SecondClient &b = pair.b;
        auto view = std::make_unique<dm_view::DmView>(pair.a(), *pair.conversation);
        view->resize(720, 640);
        view->show();
        b.command(Json{{"cmd", "dm_typing"}, {"conversation_id", pair.conv}});
        QVERIFY(spinUntil([&] { return view->typingLine()->showsRow(); }, kPatienceMs));
        b.command(Json{{"cmd", "dm_send"}, {"conversation_id", pair.conv}, {"content", "typed, then sent"}});
        QVERIFY(spinUntil([&] { return rowsWithBody(*view->model(), QStringLiteral("typed, then sent")) == 1; },
                          kPatienceMs));
        QVERIFY(!view->typingLine()->showsRow());
        view.reset();
        EnvFile::unload();
    }
};

VEBRIN_TEST(TestDmViewEndToEnd)
#include "dm_view_e2e_test.moc"
