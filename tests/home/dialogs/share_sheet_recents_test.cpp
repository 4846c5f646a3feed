// The share sheet's recent section and direct-message order over a scripted server: channel
// recents of joined servers whose channel still exists, conversations by their last send or
// activity, newest first, at most eight, never the user's own conversation.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "await.h"
#include "core/context/session_context.h"
#include "core/home/conversations_source.h"
#include "features/home/share_destination_sheet.h"
#include "kit/controls/buttons/kit_text.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

// QObject has to stay the first base, as moc requires. The session base supplies the scripted
// server (peer) and the client side (fx) that both tests use.
class TestShareSheetRecents : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    QStringList rowsIn(ShareDestinationSheet *sheet, const QString &prefix)
    {
        // Rows in the order they are laid out.
        QList<QPushButton *> rows;
        // findChildren follows the object tree, which need not match what is seen on screen, so
        // the rows are sorted by position afterwards.
        for (QPushButton *row : sheet->findChildren<QPushButton *>())
            if (row->objectName().startsWith(prefix))
                rows << row;
        // A widget's own y() is relative to its parent. Mapping to the sheet makes rows under
        // different parents comparable, but the positions mean something only once the sheet has
        // been laid out.
        std::sort(rows.begin(), rows.end(), [sheet](QPushButton *a, QPushButton *b) {
            return a->mapTo(sheet, QPoint()).y() < b->mapTo(sheet, QPoint()).y();
        });
        QStringList names;
        // Only the prefix is cut, so "share-recent-conversation-d2" becomes "conversation-d2" and
        // still tells a conversation from a channel.
        for (QPushButton *row : rows)
            names << row->objectName().mid(prefix.size());
        return names;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        // The token names the user "me", the id that the scripted participants use. It is awaited
        // so that the sign-in is complete before a sheet is built.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    }
    void cleanup() { stopPeerSession(); }

    void recentsAndConversationOrder()
    {
        const qint64 now = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        // Times are given as minutes before the fixed "now": at(300) is five hours earlier, 07:00
        // UTC.
        const auto at = [now](qint64 minutesAgo) {
            return QDateTime::fromMSecsSinceEpoch(now - minutesAgo * 60000, Qt::UTC)
                .toString(Qt::ISODateWithMs)
                .toStdString();
        };
        // These are the only channels of s1, so the recent channel "deleted" has no match and must
        // drop out.
        peer->route("GET", "/c/s1/channels",
                    Reply::json(200, R"({"channels":[{"id":"t1","name":"general","type":"text","position":0},)"
                                     R"({"id":"t2","name":"news","type":"text","position":1}]})"));
        // One conversation for each case: d1 has only an old update, d2 a message from a minute
        // ago, d3 no usable time. "notes" is the newest but is the user's own, so it must stay out
        // of both lists.
        const Json conversations{
            {"conversations",
             Json::array({Json{{"id", "d1"}, {"name", "Ada"}, {"updated_at", at(300)}},
                          Json{{"id", "d2"}, {"name", "Bo"}, {"last_message", {{"id", "m"}, {"created_at", at(1)}}}},
                          Json{{"id", "d3"}, {"name", "Cy"}, {"updated_at", ""}},
                          Json{{"id", "notes"}, {"is_self", true}, {"updated_at", at(0)}}})}};
        peer->route("GET", "/dm/conversations", Reply::json(200, QByteArray::fromStdString(conversations.dump())));
        RecentDestinations &recents = fx->session().recentDestinations();
        // The two newest channel recents are the ones that must vanish: this server is not among
        // those given to the sheet, and the next channel no longer exists.
        recents.recordChannel(QStringLiteral("gone-server"), QStringLiteral("x"), now - 1000);
        recents.recordChannel(QStringLiteral("s1"), QStringLiteral("deleted"), now - 2000);
        recents.recordChannel(QStringLiteral("s1"), QStringLiteral("t2"), now - 10 * 60000);
        recents.recordConversation(QStringLiteral("d1"), now - 5 * 60000); // beats d1's older activity

        // The server's address points back at the scripted peer, under the path whose channel
        // route is set above.
        const Json server{{"id", "s1"}, {"name", "Tea Room"}, {"api_url", (peer->baseUrl() + "/c/s1").toStdString()}};
        auto *sheet = new ShareDestinationSheet(fx->session(), {Server::fromJson(server)},
                                                std::make_shared<home::CentralConversationsSource>(fx->session().dms()),
                                                PendingShare{});
        // The sheet goes through a real show and layout without a window appearing on the screen.
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->show();
        QTRY_VERIFY(sheet->isLoaded());
        // Lets pending layout events run, since rowsIn reads the rows' positions.
        QApplication::processEvents();
        // Newest first: d2 at 1 minute, d1 at 5 minutes by its last send, t2 at 10 minutes. By its
        // update time alone, 300 minutes ago, d1 would come after t2.
        QCOMPARE(rowsIn(sheet, QStringLiteral("share-recent-")),
                 (QStringList{"conversation-d2", "conversation-d1", "t2"}));
        // d3 has no time and is left out of the recents, but it is still listed here, at the end.
        QCOMPARE(rowsIn(sheet, QStringLiteral("share-conversation-")), (QStringList{"d2", "d1", "d3"}));
        // The sheet uses the session, so it is deleted before cleanup() stops that session.
        delete sheet;
    }

    // What the sheet says: the files' names when nothing was written, the servers' header, a
    // server whose channels failed as nothing to share to, the own conversation under the user's
    // name, and taking the user's own conversation where the list holds it.
    void textsOfTheSheet()
    {
        peer->route("GET", "/c/s1/channels",
                    Reply::json(200, R"({"channels":[{"id":"t1","name":"general","type":"text","position":0}]})"));
        // One server's failure must not keep the sheet from finishing its load, or the wait for
        // isLoaded() below would time out.
        peer->route("GET", "/c/s2/channels", Reply::json(500, R"({"error":"down"})"));
        // The name "Mia" appears only among the participants of d1. The user's own conversation
        // lists "me" without a name.
        peer->route("GET", "/dm/conversations",
                    Reply::json(200, R"({"conversations":[{"id":"d1","participants":[{"user_id":"me",)"
                                     R"("display_name":"Mia"},{"user_id":"ada","username":"ada"}]},)"
                                     R"({"id":"notes","is_self":true,"participants":[{"user_id":"me"}]}]})"));
        const auto serverAt = [this](const char *id, const char *name) {
            return Server::fromJson(Json{
                {"id", id}, {"name", name}, {"api_url", (peer->baseUrl() + "/c/" + QLatin1String(id)).toStdString()}});
        };
        // Only files are set and no text, so the preview has to fall back to the file names.
        PendingShare share;
        share.files = {SharedAttachment{QByteArray("x"), QStringLiteral("a.png"), QStringLiteral("image/png")},
                       SharedAttachment{QByteArray("y"), QStringLiteral("b.txt"), QStringLiteral("text/plain")}};
        auto *sheet =
            new ShareDestinationSheet(fx->session(), {serverAt("s1", "Tea Room"), serverAt("s2", "Down")},
                                      std::make_shared<home::CentralConversationsSource>(fx->session().dms()), share);
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->resize(420, 600);
        sheet->show();
        QTRY_VERIFY(sheet->isLoaded());
        // A missing label gives "(none)", so the same comparison can also check that a label is
        // absent, as for s1 below.
        const auto textOf = [sheet](const QString &name) {
            auto *text = sheet->findChild<KitText *>(name);
            return text ? text->text() : QStringLiteral("(none)");
        };
        QCOMPARE(textOf(QStringLiteral("share-preview")), QStringLiteral("a.png, b.txt"));
        QCOMPARE(textOf(QStringLiteral("share-servers-header")), QStringLiteral("SERVERS"));
        QCOMPARE(textOf(QStringLiteral("share-no-destinations-s2")), QStringLiteral("Nothing to share to yet"));
        QCOMPARE(textOf(QStringLiteral("share-no-destinations-s1")), QStringLiteral("(none)"));
        QCOMPARE(textOf(QStringLiteral("share-dms-header")), QStringLiteral("DIRECT MESSAGES"));
        auto *self = sheet->findChild<QPushButton *>(QStringLiteral("share-to-self"));
        QVERIFY(self);
        // The name was found through the participant "me" in d1, and the second line is the fixed
        // label of this row.
        QCOMPARE(self->text(), QStringLiteral("Mia (you)\nNotes to self"));
        self->click();
        // The click records the choice in the sheet, which stays alive to be read. picked() is
        // tested first, so the kind is read only when there is a choice.
        QVERIFY(sheet->picked() && sheet->picked()->kind == home::ShareDestination::Kind::conversation);
        // The choice is the listed conversation with its own id, "notes", not a placeholder for
        // the user.
        QCOMPARE(sheet->picked()->conversation.id(), QStringLiteral("notes"));
        delete sheet;
    }
};

VEBRIN_TEST(TestShareSheetRecents)
#include "share_sheet_recents_test.moc"
