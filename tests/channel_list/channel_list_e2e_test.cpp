// The channel sidebar against the local service with a second account in its own process (the
// chat driver): A is this process's session with the list state and its painted view, the host's
// part (opening a channel marks it read) done as the home window does it. B posts where A is not
// reading, sits in the voice channel and leaves, and is refused a channel A took away from them;
// A drags a new channel into a new category and a fresh list shows the service's order.
#include <QAbstractItemView>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QtTest>

#include "community_socket.h"
#include "core/api/api_config.h"
#include "core/channel_list/channel_list_state.h"
#include "core/context/state_services.h"
#include "core/sound/sound_notification_service.h"
#include "core/services/community/channel_service.h"
#include "core/services/env.h"
#include "core/services/messaging/read_state_service.h"
#include "features/channel_list/channel_list_model.h"
#include "features/channel_list/channel_list_view.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

class CountingSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override { ++played; }
    void stop(const QString &) override {}
    int played = 0;
};

const channel_rows::Row *rowOf(const ChannelListView &view, const QString &channelId)
{
    const int at = view.model().rows().indexOf(channel_rows::RowKind::channel, channelId);
    return at < 0 ? nullptr : &view.model().rowAt(at);
}

} // namespace

class TestChannelListEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoAccountsAroundTheSidebar()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString adaId = fx.userId(ada);
        const QString bobId = fx.userId(bob);
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", true}}, ada.access);
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        QCOMPARE(request("POST", apiUrl + QStringLiteral("/members/join"), Json::object(), bob.access).status, 200);
        const QString general = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);
        const auto make = [&](const char *name, const char *type) {
            return *json::text(
                request("POST", apiUrl + QStringLiteral("/channels"), Json{{"name", name}, {"type", type}}, ada.access)
                    .body["id"]);
        };
        const QString lounge = make("Lounge", "voice");
        const QString second = make("second", "text");

        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        b.command(Json{{"cmd", "sign_in"},
                       {"core_url", fx.base()},
                       {"email", bob.email},
                       {"password", bob.password},
                       {"community_url", apiUrl},
                       {"channel_id", general}});
        QVERIFY(b.waitFor("ready"));

        // A reads #general.
        fx.useSession(ada);
        await(testsupport::joinCommunitySocket(fx.session.session(), apiUrl));
        SessionContext &a = fx.session.session();
        auto sink = std::make_shared<CountingSink>();
        fx.session.app().sounds().setSink(sink);
        fx.session.app().sounds().setVolume(1.0); // known: sounds start at once
        ChannelListParams params;
        params.serverId = serverId;
        params.target = CommunityTarget::atUrl(apiUrl, serverId);
        params.ownerId = adaId;
        params.username = QStringLiteral("ada");
        params.selectedChannelId = general;
        ChannelListState list(channelListServicesOf(a), {});
        QWidget window;
        window.resize(1200, 800);
        ChannelListView view(a, list, &window);
        view.resize(300, 800);
        window.show();
        view.setOnChannelSelected([&](const Channel &c) {
            // What the home window does on a pick: the channel is open and read.
            params.selectedChannelId = c.id();
            list.update(params);
            a.readState().markReadForServer(ReadStateService::keyOf(params.target.baseUrl), c.id(), std::nullopt, true);
            a.readState().clearMentionsForServer(ReadStateService::keyOf(params.target.baseUrl), c.id());
        });
        list.start(params);
        QVERIFY(spinUntil([&] { return rowOf(view, second) != nullptr; }, kPatienceMs));

        // B posts where A is not reading: an unread dot and one sound; a mention adds a badge.
        b.command(Json{{"cmd", "send"}, {"channel_id", second}, {"content", "hello there"}});
        QVERIFY(spinUntil([&] { return rowOf(view, second)->unread == 1; }, kPatienceMs));
        QVERIFY(spinUntil([&] { return sink->played == 1; }, kPatienceMs));
        b.command(Json{{"cmd", "send"}, {"channel_id", second}, {"content", "hi @ada"}});
        QVERIFY(spinUntil([&] { return rowOf(view, second)->mentions == 1; }, kPatienceMs));
        QCOMPARE(rowOf(view, second)->unread, 2);
        // A opens it: both go.
        const QRect box = *view.rowRect(QStringLiteral("channel-row-") + second);
        QTest::mouseClick(view.rowsView()->viewport(), Qt::LeftButton, {}, box.center());
        QVERIFY(spinUntil([&] {
            const channel_rows::Row *row = rowOf(view, second);
            return row->unread == 0 && row->mentions == 0 && row->selected;
        }));

        // B sits in the voice channel: A sees them under it until they leave.
        const QString bobRow = QStringLiteral("voice-member-") + lounge + QLatin1Char('-') + bobId;
        b.command(Json{{"cmd", "voice_join"}, {"channel_id", lounge}});
        QVERIFY(spinUntil([&] { return view.rowRect(bobRow).has_value(); }, kPatienceMs));
        b.command(Json{{"cmd", "voice_leave"}, {"channel_id", lounge}});
        QVERIFY(spinUntil([&] { return !view.rowRect(bobRow).has_value(); }, kPatienceMs));

        // A drags a new channel into a new category; a fresh list shows the service's order.
        const std::optional<Category> category =
            await(a.channels().createCategory(params.target, QStringLiteral("Archive")));
        QVERIFY(category);
        const QString fresh = make("fresh", "text");
        await(list.load());
        QVERIFY(spinUntil([&] {
            return view.rowRect(QStringLiteral("category-") + category->id()) &&
                   view.rowRect(QStringLiteral("channel-row-") + fresh);
        }));
        std::unique_ptr<QMimeData> data(view.dragDataFor(QStringLiteral("channel-row-") + fresh));
        QVERIFY(data);
        const QPoint at = view.rowRect(QStringLiteral("category-") + category->id())->center();
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.rowsView()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.rowsView()->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.rowsView()->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY(spinUntil([&] {
            const Json held = request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body;
            for (const Json &c : held["channels"])
                if (json::text(c["id"]) == fresh)
                    return json::text(c["category_id"]) == category->id();
            return false;
        }));
        const QStringList shown = view.shownRows();
        ChannelListState again(channelListServicesOf(a), {});
        ChannelListView reloaded(a, again);
        again.start(params);
        // The session's snapshot paints the order before the drop first; the load brings the service's.
        spinUntil([&] { return reloaded.shownRows() == shown; }, kPatienceMs);
        QVERIFY2(reloaded.shownRows() == shown,
                 qPrintable(QStringLiteral("reloaded %1\nshown    %2\nthe view now %3")
                                .arg(reloaded.shownRows().join(QLatin1Char(' ')), shown.join(QLatin1Char(' ')),
                                     view.shownRows().join(QLatin1Char(' ')))));
        again.stop();

        // A takes the channel away from B: B's send there is refused, in #general it goes.
        QCOMPARE(request("PUT", apiUrl + QStringLiteral("/channels/") + second + QStringLiteral("/overrides"),
                         Json{{"target_type", "member"}, {"target_id", bobId}, {"allow", 0}, {"deny", 0x1}}, ada.access)
                     .status,
                 200);
        b.events.clear();
        b.command(Json{{"cmd", "send"}, {"channel_id", second}, {"content", "still here?"}});
        QVERIFY(b.waitFor("sent", "result", QStringLiteral("failed")));
        b.events.clear();
        b.command(Json{{"cmd", "send"}, {"content", "fine here"}});
        QVERIFY(b.waitFor("sent", "result", QStringLiteral("ok")));
        list.stop();
    }
};

VEBRIN_TEST(TestChannelListEndToEnd)
#include "channel_list_e2e_test.moc"
