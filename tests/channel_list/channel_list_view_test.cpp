// The channel sidebar offscreen over the scripted peer: folding, badges and locked rows, menus by
// the user's bits and rank, drops on row halves and headers (a refused save brings the server's
// order back), and the rows a read-state change repaints.
#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

#include "../core/channel_list/channel_list_fixture.h"
#include "app/controls/toasts/toast_messenger.h"
#include "features/channel_list/channel_list_model.h"
#include "features/channel_list/channel_list_view.h"
#include "screens.h"
#include "test_registry.h"

using testpeer::Reply;

namespace {

// u1 outside every category; k1: v1 (voice), t1, t3; k2: t4 and the private t2 the user may not open.
const QByteArray kChannels = QByteArrayLiteral(
    R"({"channels":[{"id":"u1","name":"lobby","type":"text","position":0},)"
    R"({"id":"v1","name":"Lounge","type":"voice","position":0,"category_id":"k1"},)"
    R"({"id":"t1","name":"general","type":"text","position":1,"category_id":"k1"},)"
    R"({"id":"t3","name":"random","type":"text","position":2,"category_id":"k1"},)"
    R"({"id":"t4","name":"news","type":"text","position":0,"category_id":"k2"},)"
    R"({"id":"t2","name":"staff","type":"text","visibility":"private","has_access":false,"position":1,)"
    R"("category_id":"k2"}],"pinned_threads":[{"id":"th1","name":"plans","parent_channel_id":"t4"}]})");
const QByteArray kCategories = QByteArrayLiteral(
    R"({"categories":[{"id":"k1","name":"Main","position":0},{"id":"k2","name":"More","position":1}]})");

QByteArray membersWithBits(qint64 bits)
{
    return QByteArrayLiteral(R"({"members":[{"user_id":"me","roles":[{"id":"r1","name":"Mod","position":3,)"
                             R"("permissions":)") +
           QByteArray::number(bits) +
           QByteArrayLiteral(R"(}]},{"user_id":"bea","roles":[{"id":"r0","name":"Kid","position":1}]},)"
                             R"({"user_id":"peer","roles":[{"id":"r2","name":"Mod","position":3}]},)"
                             R"({"user_id":"owner","roles":[]}]})");
}

} // namespace

class TestChannelListView : public QObject, public testsupport::ChannelListFixture
{
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    QPointer<ChannelListView> view;
    QStringList picked;

    void open(qint64 bits = 0x8)
    {
        QVERIFY(startList());
        peer->route("GET", QStringLiteral("/channels"), Reply::json(200, kChannels));
        peer->route("GET", QStringLiteral("/categories"), Reply::json(200, kCategories));
        peer->route("GET", QStringLiteral("/members"), Reply::json(200, membersWithBits(bits)));
        peer->route("GET", QStringLiteral("/channels/unread"),
                    Reply::json(200, R"({"channels":[{"channel_id":"t1","unread_count":3,"mention_count":150},)"
                                     R"({"channel_id":"t3","unread_count":0,"mention_count":99},)"
                                     R"({"channel_id":"t4","unread_count":0,"mention_count":0}]})"));
        peer->route("GET", QStringLiteral("/voice/presence"),
                    Reply::json(200,
                                R"({"channels":{"v1":[{"user_id":"bea","username":"bea"},)"
                                R"({"user_id":"peer","username":"peer"},{"user_id":"owner","username":"own"}]}})"));
        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        view = new ChannelListView(fx->session(), *list, window.get());
        view->resize(300, 900);
        view->setOnChannelSelected([this](const Channel &c) { picked << c.id(); });
        ToastMessenger::install(window.get());
        window->show();
        startOn(QStringLiteral("s1"));
        QTRY_VERIFY(view->rowRect(QStringLiteral("voice-member-v1-bea")));
        QTRY_COMPARE(list->permissions() & bits, bits);
    }
    QWidget *viewport() const { return view->rowsView()->viewport(); }
    QRect rect(const QString &id) const { return view->rowRect(id).value_or(QRect()); }
    QStringList channelOrder() const
    {
        QStringList out;
        for (const QString &id : view->shownRows())
            if (id.startsWith(QLatin1String("channel-row-")) || id.startsWith(QLatin1String("category-")) ||
                id == QLatin1String("channels-header"))
                out << QString(id).remove(QStringLiteral("channel-row-"));
        return out;
    }
    void rightClick(const QString &id)
    {
        const QPoint at = rect(id).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
        QApplication::sendEvent(viewport(), &event);
    }
    QStringList menuEntries() const
    {
        QStringList out;
        if (QMenu *menu = view->openMenu())
            for (QAction *a : menu->actions())
                out << a->objectName();
        return out;
    }
    // Drags `from` over `onto` at the upper or lower quarter and drops it there; whether the list
    // took the drop.
    bool drop(QMimeData *data, const QString &onto, bool below)
    {
        const QRect box = rect(onto);
        const QPoint at = box.center() + QPoint(0, below ? box.height() / 4 : -box.height() / 4);
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
        QDropEvent dropped(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &dropped);
        return dropped.isAccepted();
    }

private Q_SLOTS:
    void cleanup()
    {
        window.reset();
        stopList();
    }

    void rowsFoldingAndLockedRows()
    {
        open();
        QCOMPARE(channelOrder(), (QStringList{"channels-header", "u1", "category-k1", "v1", "t1", "t3", "category-k2",
                                              "t4", "th1", "t2"}));
        // Mentions as the badge shows them.
        ChannelListModel &model = view->model();
        const auto mentionsOf = [&](const QString &id) {
            return ChannelListView::badgeText(
                model.rowAt(model.rows().indexOf(channel_rows::RowKind::channel, id)).mentions);
        };
        QTRY_COMPARE(mentionsOf(QStringLiteral("t1")), QStringLiteral("99+"));
        QCOMPARE(mentionsOf(QStringLiteral("t3")), QStringLiteral("99"));

        // Folding Main keeps what still asks for attention; it is remembered per server.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("category-k1")).center());
        QTRY_COMPARE(channelOrder().mid(2, 4), (QStringList{"category-k1", "t1", "t3", "category-k2"}));
        QVERIFY(!view->rowRect(QStringLiteral("voice-member-v1-bea")));
        QCOMPARE(list->foldedCategoryIds(), QSet<QString>{QStringLiteral("k1")});
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("category-k1")).center());
        QTRY_VERIFY(view->rowRect(QStringLiteral("channel-row-v1")));

        // A tap picks an open channel and never a locked one; a secondary click still opens the
        // locked row's menu.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("channel-row-t4")).center());
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("channel-row-t2")).center());
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("channel-row-th1")).center());
        QCOMPARE(picked, (QStringList{"t4", "th1"}));
        rightClick(QStringLiteral("channel-row-t2"));
        QCOMPARE(view->openMenu()->objectName(), QStringLiteral("channel-menu"));
        QVERIFY(menuEntries().contains(QStringLiteral("mute_channel")));
    }

    void readStateChangeRepaintsOnlyItsRow()
    {
        open();
        ReadStateService &rs = fx->session().readState();
        QTRY_VERIFY(view->model().rowAt(view->model().rows().indexOf(channel_rows::RowKind::channel, "t1")).unread ==
                    3);
        const size_t before = view->model().rows().signature;
        rs.incrementUnread(QStringLiteral("t4"));
        QTRY_VERIFY(view->model().rows().signature != before);
        QCOMPARE(view->model().lastChangedCount(), 1);
        QCOMPARE(view->model().rowAt(view->model().rows().indexOf(channel_rows::RowKind::channel, "t4")).unread, 1);

        // In a folded category a read-state change shows or hides a channel with its thread; the
        // rows around it stay as they are.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rect(QStringLiteral("category-k2")).center());
        QTRY_COMPARE(channelOrder().mid(6), (QStringList{"category-k2", "t4", "th1"}));
        rs.markRead(QStringLiteral("t4"));
        QTRY_COMPARE(channelOrder().mid(6), QStringList{"category-k2"});
        QCOMPARE(view->model().rowCount(), int(list->rows().rows.size()));
        QCOMPARE(view->model().rows().signature, list->rows().signature);
        now += 60000; // past the quiet time after a read
        rs.incrementUnread(QStringLiteral("t4"));
        QTRY_COMPARE(channelOrder().mid(6), (QStringList{"category-k2", "t4", "th1"}));
        QCOMPARE(view->model().rows().signature, list->rows().signature);
    }

    void menusByBitsAndRank_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("entries"); // empty: no menu opens
        QTest::newRow("mute only, lower member") << qint64(0x200) << "bea" << QStringList{"voice_server_mute"};
        QTest::newRow("deafen and move, lower member")
            << qint64(0x400 | 0x20) << "bea" << QStringList{"voice_server_deafen", "voice_disconnect"};
        QTest::newRow("administrator, lower member")
            << qint64(0x40) << "bea" << QStringList{"voice_server_mute", "voice_server_deafen", "voice_disconnect"};
        QTest::newRow("administrator, same rank") << qint64(0x40) << "peer" << QStringList{};
        QTest::newRow("administrator, the owner") << qint64(0x40) << "owner" << QStringList{};
        QTest::newRow("channel manager only") << qint64(0x8) << "bea" << QStringList{};
    }
    void menusByBitsAndRank()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, member);
        QFETCH(QStringList, entries);
        open(bits);
        QTRY_VERIFY(list->topRolePositions().contains(QStringLiteral("bea")));
        rightClick(QStringLiteral("voice-member-v1-") + member);
        QCOMPARE(menuEntries(), entries);
        QCOMPARE(view->openMenu() != nullptr, !entries.isEmpty());

        // Category menus belong to channel managers; the first category cannot move up.
        rightClick(QStringLiteral("category-k1"));
        const bool manages = (bits & (0x8 | 0x40)) != 0;
        QCOMPARE(menuEntries(), manages ? QStringList{"move_down"} : QStringList{});
    }

    void refusedMuteSaysSo()
    {
        open(0x200);
        QTRY_VERIFY(list->topRolePositions().contains(QStringLiteral("bea")));
        peer->route("POST", QStringLiteral("/voice/server-mute"), Reply::json(403, R"({"code":"MISSING_PERMISSION"})"));
        QSignalSpy notices(view.data(), &ChannelListView::notice);
        rightClick(QStringLiteral("voice-member-v1-bea"));
        view->openMenu()->findChild<QAction *>(QStringLiteral("voice_server_mute"))->trigger();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("action_failed"));
        const QList<testpeer::Request> sent = peer->requests("POST", QStringLiteral("/voice/server-mute"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(json::parse(sent.at(0).body).value_or(Json())["muted"], Json(true));
    }

    void drops_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<bool>("below");
        QTest::addColumn<bool>("refused"); // the server refuses the saves
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("notice");
        const QStringList unchanged{"channels-header", "u1", "category-k1", "v1", "t1", "t3",
                                    "category-k2",     "t4", "th1",         "t2"};
        QTest::newRow("upper half of the first channel: first")
            << "channel-row-t3"
            << "channel-row-v1" << false << false
            << QStringList{"channels-header", "u1", "category-k1", "t3", "v1", "t1", "category-k2", "t4", "th1", "t2"}
            << "";
        QTest::newRow("lower half: after it")
            << "channel-row-t3"
            << "channel-row-v1" << true << false
            << QStringList{"channels-header", "u1", "category-k1", "v1", "t3", "t1", "category-k2", "t4", "th1", "t2"}
            << "";
        QTest::newRow("lower half of the last of another category: its last")
            << "channel-row-t3"
            << "channel-row-t2" << true << false
            << QStringList{"channels-header", "u1", "category-k1", "v1", "t1", "category-k2", "t4", "th1", "t2", "t3"}
            << "";
        QTest::newRow("a category header: its top")
            << "channel-row-t1"
            << "category-k2" << false << false
            << QStringList{"channels-header", "u1", "category-k1", "v1", "t3", "category-k2", "t1", "t4", "th1", "t2"}
            << "";
        QTest::newRow("the channels header: first outside every category")
            << "channel-row-t4"
            << "channels-header" << true << false
            << QStringList{"channels-header", "t4", "th1", "u1", "category-k1", "v1", "t1", "t3", "category-k2", "t2"}
            << "";
        QTest::newRow("a category onto the upper half of another")
            << "category-k2"
            << "category-k1" << false << false
            << QStringList{"channels-header", "u1", "category-k2", "t4", "th1", "t2", "category-k1", "v1", "t1", "t3"}
            << "";
        QTest::newRow("refused channel save: the server's order again")
            << "channel-row-t3"
            << "channel-row-v1" << false << true << unchanged << "channel_reorder_failed";
        QTest::newRow("refused category save: the server's order again")
            << "category-k2"
            << "category-k1" << false << true << unchanged << "category_reorder_failed";
    }
    void drops()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, onto);
        QFETCH(bool, below);
        QFETCH(bool, refused);
        QFETCH(QStringList, order);
        QFETCH(QString, notice);
        open();
        for (const char *id : {"u1", "v1", "t1", "t2", "t3", "t4"})
            peer->route("PATCH", QStringLiteral("/channels/") + QLatin1String(id),
                        refused ? Reply::json(403, R"({"code":"MISSING_PERMISSION"})")
                                : Reply::json(200, QByteArray("{\"id\":\"") + id + "\"}"));
        for (const char *id : {"k1", "k2"})
            peer->route("PATCH", QStringLiteral("/categories/") + QLatin1String(id),
                        refused ? Reply::json(403, R"({"code":"MISSING_PERMISSION"})")
                                : Reply::json(200, QByteArray("{\"id\":\"") + id + "\",\"name\":\"x\"}"));
        QSignalSpy notices(view.data(), &ChannelListView::notice);
        const int loads = peer->count("GET", QStringLiteral("/channels"));
        QVERIFY(drop(view->dragDataFor(dragged), onto, below));
        if (refused) {
            QTRY_COMPARE(notices.size(), 1);
            QCOMPARE(notices.at(0).at(0).toString(), notice);
            QCOMPARE(peer->count("GET", QStringLiteral("/channels")), loads + 1);
            QTRY_COMPARE(channelOrder(), order);
            return;
        }
        // The new order shows at once; the saves went out and nothing is loaded again.
        QTRY_COMPARE(channelOrder(), order);
        const auto saves = [this] {
            int n = 0;
            for (const testpeer::Request &r : peer->requests())
                n += r.method == "PATCH" ? 1 : 0;
            return n;
        };
        QTRY_VERIFY(saves() > 0);
        QCOMPARE(peer->count("GET", QStringLiteral("/channels")), loads);
    }

    void refusedDrops_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<bool>("foreign"); // the drag data of another list
        QTest::newRow("a channel onto itself") << "channel-row-t3"
                                               << "channel-row-t3" << false;
        QTest::newRow("a category onto its own header") << "category-k1"
                                                        << "category-k1" << false;
        QTest::newRow("a category onto a channel") << "category-k1"
                                                   << "channel-row-t4" << false;
        QTest::newRow("a member onto their own channel") << "voice-member-v1-bea"
                                                         << "channel-row-v1" << false;
        QTest::newRow("a member onto a text channel") << "voice-member-v1-bea"
                                                      << "channel-row-t1" << false;
        QTest::newRow("a drag another list started") << "channel-row-t3"
                                                     << "channel-row-v1" << true;
    }
    void refusedDrops()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, onto);
        QFETCH(bool, foreign);
        open(0x8 | 0x20);
        QTRY_VERIFY(list->topRolePositions().contains(QStringLiteral("bea")));
        QMimeData *data = nullptr;
        std::unique_ptr<ChannelListView> other;
        if (foreign) {
            other = std::make_unique<ChannelListView>(fx->session(), *list, window.get());
            data = other->dragDataFor(dragged);
        } else {
            data = view->dragDataFor(dragged);
        }
        QVERIFY(data);
        const QStringList before = view->shownRows();
        const int sent = int(peer->requests().size());
        QVERIFY(!drop(data, onto, false));
        delete data;
        QCOMPARE(view->shownRows(), before);
        QCOMPARE(int(peer->requests().size()), sent);
    }

    void dragSourcesFollowBits()
    {
        open(0x20); // moves members, manages no channels
        QTRY_VERIFY(list->topRolePositions().contains(QStringLiteral("bea")));
        QVERIFY(!view->dragDataFor(QStringLiteral("channel-row-t1")));
        QVERIFY(!view->dragDataFor(QStringLiteral("category-k1")));
        QVERIFY(!view->dragDataFor(QStringLiteral("voice-member-v1-peer"))); // same rank
        std::unique_ptr<QMimeData> member(view->dragDataFor(QStringLiteral("voice-member-v1-bea")));
        QVERIFY(member);
        // A narrow window drops no members.
        window->resize(900, 900);
        QVERIFY(!view->dragDataFor(QStringLiteral("voice-member-v1-bea")));
    }

    void pictures()
    {
        open(0x8);
        testsupport::saveScreens(
            QStringLiteral("channel-list-voice-members"),
            [this] {
                auto *shown = new ChannelListView(fx->session(), *list);
                shown->setServerName(QStringLiteral("Garden club"));
                return shown;
            },
            QSize(300, 560));
        rightClick(QStringLiteral("channel-row-t1"));
        QVERIFY(view->openMenu());
        testsupport::saveScreens(QStringLiteral("channel-list-channel-menu"), [this] {
            auto *menu = new QMenu;
            for (QAction *a : view->openMenu()->actions())
                menu->addAction(a->text());
            return menu;
        });
    }
};

VEBRIN_TEST(TestChannelListView)
#include "channel_list_view_test.moc"
