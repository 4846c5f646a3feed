// The channel chat drawn with full bubbles, in process with no server, fed what a hostile server
// or member sends, beside the same chat fed ordinary traffic in the same run:
//   page       a reply of 50,000 messages to a page of 100 (ordinary: 100);
//   typing     60,000 typing frames from 20,000 ids (ordinary: 60 frames from 3 members);
//   mentions   one message of 300,000 "@x" mentions, about 900 KB (ordinary: a line with two);
//   reactions  one message reacted to by 99,999 people with 9,999 emoji (ordinary: three emoji).
// Then the channel list of a server of 40 channels, painted, fed by its socket:
//   presence   ten voice presence frames of 5,000 members each (ordinary: ten of three);
//   threads    20,000 thread frames under one channel (ordinary: 20);
// and the media room client against a scripted media server on loopback:
//   room       publishers announced 64 to a frame, 40 frames, each batch leaving again (ordinary:
//              one frame of five publishers): the handles the client attached, the longest turn
//              of the event loop while it read the flood, and whether it left the room.
// Each event is handled as the socket or the page load hands it over, and the list painted after
// it. Prints, for each, the longest time one event held the window (target under 100 ms) and the
// total, and resident memory after the floods against after the ordinary run (target within 50 MB).
// Run: ./bench/floods/bench_floods
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>

#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "core/api/api_client.h"
#include "core/base/heap.h"
#include "core/base/json.h"
#include "core/channel_list/channel_list_state.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/app_context.h"
#include "core/context/state_services.h"
#include "core/media/room/room.h"
#include "core/media_room/scripted_janus.h"
#include "core/services/community/channel_service.h"
#include "core/services/messaging/message_service.h"
#include "core/services/voice_presence_service.h"
#include "core/sound/sound_notification_service.h"
#include "features/channel_list/channel_list_view.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "kit/theme/appearance_host.h"
#include "session_fixture.h"

namespace {

const qint64 kBaseMs = 1767225600000; // 2026-01-01

double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

Json messageJson(const QString &id, const QString &channel, int i, const QString &content)
{
    return Json{{"id", id},
                {"channel_id", channel},
                {"author_id", QStringLiteral("u%1").arg(i % 3)},
                {"content", content},
                {"created_at",
                 QDateTime::fromMSecsSinceEpoch(kBaseMs + qint64(i) * 45000, Qt::UTC).toString(Qt::ISODateWithMs)}};
}

class SilentSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override {}
    void stop(const QString &) override {}
};

struct Figure
{
    double worstMs = 0;
    double totalMs = 0;
    double worstCpuMs = 0; // the window's thread on the processor: on a busy machine the wall time
                           // also counts the time other programs held it
};

class Feed
{
public:
    explicit Feed(ChatView &view) : m_view(view) {}

    // Runs one event and the frame after it; keeps the longest.
    template <typename F> void event(Figure &figure, F &&handle)
    {
        benchsupport::Stopwatch t;
        t.start();
        handle();
        QApplication::processEvents();
        m_view.list()->viewport()->repaint();
        const double ms = t.wallMs();
        figure.worstMs = std::max(figure.worstMs, ms);
        figure.worstCpuMs = std::max(figure.worstCpuMs, t.cpuMs());
        figure.totalMs += ms;
    }

private:
    ChatView &m_view;
};

// Runs one event and the frame after it on a painted widget; keeps the longest.
template <typename F> void timed(Figure &figure, QWidget &painted, F &&handle)
{
    benchsupport::Stopwatch t;
    t.start();
    handle();
    QApplication::processEvents();
    painted.repaint();
    const double ms = t.wallMs();
    figure.worstMs = std::max(figure.worstMs, ms);
    figure.worstCpuMs = std::max(figure.worstCpuMs, t.cpuMs());
    figure.totalMs += ms;
}

struct Run
{
    Figure page, typing, mentions, reactions;
    double residentMiB = 0;
};

struct ListRun
{
    Figure presence, threads;
    int membersKept = 0;
    int threadsKept = 0;
};

// The channel list of `serverId` (40 channels, every fourth a voice one), fed presence and thread
// frames as its socket hands them over.
ListRun feedList(SessionContext &session, QWidget &window, const QString &serverId, bool hostile)
{
    ListRun run;
    ChannelListParams params;
    params.serverId = serverId;
    params.ownerId = QStringLiteral("owner");
    auto *list = new ChannelListState(channelListServicesOf(session), {}, &window);
    list->start(params);
    ChannelLoadResult loaded;
    QList<Category> categories{Category::fromJson(Json{{"id", "k"}, {"name", "Main"}, {"position", 0}})};
    for (int i = 0; i < 40; ++i)
        loaded.channels << Channel::fromJson(Json{{"id", QStringLiteral("%1-c%2").arg(serverId).arg(i)},
                                                  {"name", QStringLiteral("channel %1").arg(i)},
                                                  {"type", i % 4 == 0 ? "voice" : "text"},
                                                  {"category_id", "k"},
                                                  {"position", i}});
    list->applyLoad(loaded, ListLoad<Category>::loaded(categories));
    auto *view = new ChannelListView(session, *list, &window);
    view->resize(304, 800);
    view->show();
    QApplication::processEvents();
    QWidget &painted = *view->rowsView()->viewport();

    const int members = hostile ? 5000 : 3;
    for (int f = 0; f < 10; ++f) {
        Json users = Json::array();
        for (int i = 0; i < members; ++i)
            users.push_back(Json{{"user_id", QStringLiteral("u%1-%2").arg(f).arg(i)},
                                 {"username", QStringLiteral("member %1").arg(i)},
                                 {"avatar_url", QStringLiteral("http://127.0.0.1:9/a%1.png").arg(i)},
                                 {"mic_enabled", true}});
        const Json frame{{"type", "voice_presence_update"},
                         {"channel_id", QStringLiteral("%1-c%2").arg(serverId).arg((f % 10) * 4)},
                         {"users", users}};
        timed(run.presence, painted, [&] {
            if (const auto update = VoicePresenceService::parseUpdate(frame))
                list->onPresenceUpdate(update->first, update->second);
        });
    }
    for (const QList<Json> &kept : list->voicePresence())
        run.membersKept += int(kept.size());

    const int threads = hostile ? 20000 : 20;
    for (int i = 0; i < threads; ++i) {
        const Json frame{{"type", "thread_created"},
                         {"thread",
                          {{"id", QStringLiteral("%1-th%2").arg(serverId).arg(i)},
                           {"name", QStringLiteral("thread %1").arg(i)},
                           {"parent_channel_id", QStringLiteral("%1-c1").arg(serverId)}}}};
        timed(run.threads, painted, [&] { list->onThreadEvent(frame); });
    }
    for (const QList<Channel> &kept : list->threadsByChannel())
        run.threadsKept += int(kept.size());
    view->hide();
    return run;
}

struct RoomRun
{
    Figure turns; // each turn of the event loop while the room read what the server sent
    int handles = 0;
    bool flooded = false;
};

// The room client joined to a scripted media server that announces publishers: hostile, 40 frames
// of 64 new ones, each batch leaving again at once; ordinary, one frame of five.
RoomRun feedRoom(TimerSource &timers, bool hostile)
{
    RoomRun run;
    roomtest::ScriptedJanus janus;
    roomtest::ScriptedPeers peers;
    media::room::Room room(timers, peers);
    bool done = false;
    QObject::connect(&room, &media::room::Room::connected, [&] { done = true; });
    if (!room.connectTo(janus.url(), roomtest::grantToken(QStringLiteral("ada"), 9001, 11)))
        return run;
    while (!done)
        QApplication::processEvents();
    QObject::connect(&room, &media::room::Room::flooded, [&] { run.flooded = true; });
    const int frames = hostile ? 40 : 1;
    const int perFrame = hostile ? media::room::kMaxPublishers : 5;
    quint64 feed = 1000;
    for (int f = 0; f < frames; ++f) {
        Json publishers = Json::array();
        for (int i = 0; i < perFrame; ++i)
            publishers.push_back(Json{{"id", feed + quint64(i)}, {"display", QStringLiteral("p%1").arg(feed + i)}});
        janus.pushRoomEvent(Json{{"videoroom", "event"}, {"publishers", publishers}});
        if (hostile)
            for (int i = 0; i < perFrame; ++i)
                janus.pushRoomEvent(Json{{"videoroom", "event"}, {"leaving", feed + quint64(i)}});
        feed += quint64(perFrame);
    }
    // The room's end, after all of it: the flood was read once the room is gone.
    janus.pushRoomEvent(Json{{"videoroom", "destroyed"}});
    while (room.state() != media::room::Room::State::Disconnected) {
        benchsupport::Stopwatch t;
        t.start();
        QApplication::processEvents();
        const double ms = t.wallMs();
        run.turns.worstMs = std::max(run.turns.worstMs, ms);
        run.turns.worstCpuMs = std::max(run.turns.worstCpuMs, t.cpuMs());
        run.turns.totalMs += ms;
    }
    // What the client asked for reaches the server on its next turns.
    const QDeadlineTimer drained(200);
    while (!drained.hasExpired())
        QApplication::processEvents();
    run.handles = janus.count("attach") - 1; // less our publisher's
    return run;
}

Run feed(ChatView &view, const QString &channel, bool hostile)
{
    Run run;
    Feed feed(view);
    ChannelChatState &state = view.state();

    const int answered = hostile ? 50000 : MessageService::kPageLimit;
    QByteArray pageBytes;
    {
        Json list = Json::array();
        for (int i = 0; i < answered; ++i)
            list.push_back(messageJson(QStringLiteral("%1-m%2").arg(channel).arg(i), channel, i,
                                       QStringLiteral("message %1").arg(i)));
        pageBytes = json::dump(Json{{"messages", list}, {"has_more", true}});
    }
    // The API client reads a body this large on a worker; what the window does is the rest.
    std::optional<Json> reply = pageBytes.size() > ApiClient::kReadOnWorkerBytes
                                    ? QtConcurrent::run([&pageBytes] { return json::parse(pageBytes); }).result()
                                    : json::parse(pageBytes);
    feed.event(run.page, [&] {
        MessagePage page;
        QHash<QString, Message> targets;
        const messaging::PageRead read = messaging::readPage(*reply, page, targets, MessageService::kPageLimit);
        page.messages = read.raw;
        page.hasMore = read.hasMore;
        state.acceptPage(page, false);
        // As the API client does with a body it read on a worker: the document goes once read,
        // and so does the heap it took.
        reply.reset();
        heap::releaseFreedSoon();
    });
    pageBytes.clear();

    const int frames = hostile ? 60000 : 60;
    const int typers = hostile ? 20000 : 3;
    for (int i = 0; i < frames; ++i) {
        const Json frame{
            {"type", "typing"}, {"channel_id", channel}, {"user_id", QStringLiteral("t%1").arg(i % typers)}};
        feed.event(run.typing, [&] { state.onTyping(frame); });
    }

    const QString content = hostile ? QStringLiteral("@x ").repeated(300000) : QStringLiteral("hello @x and @y");
    const Json mentioned = messageJson(QStringLiteral("%1-mentions").arg(channel), channel, answered + 1, content);
    // The socket client gives back the heap of a frame this large once it is handled.
    const auto largeFrameDone = [hostile] {
        if (hostile)
            heap::releaseFreedSoon();
    };
    feed.event(run.mentions, [&] {
        state.onNewMessage(mentioned);
        largeFrameDone();
    });

    QList<Json> reactions;
    if (hostile) {
        Json crowd = Json::array();
        for (int i = 0; i < 99999; ++i)
            crowd.push_back(QStringLiteral("p%1").arg(i).toStdString());
        reactions.append(Json{{"emoji", "👍"}, {"count", 99999}, {"user_ids", crowd}});
        for (int i = 1; i < 9999; ++i)
            reactions.append(Json{{"emoji", QStringLiteral(":e%1:").arg(i).toStdString()}, {"count", 1}});
    } else {
        for (const char *emoji : {"👍", "🔥", "🎉"})
            reactions.append(Json{{"emoji", emoji}, {"count", 2}, {"user_ids", Json::array({"u1", "u2"})}});
    }
    feed.event(run.reactions, [&] {
        state.onReactions(QStringLiteral("%1-mentions").arg(channel), reactions);
        largeFrameDone();
    });
    reactions.clear();
    QApplication::processEvents();
    run.residentMiB = residentMiB();
    return run;
}

void print(const char *name, const Figure &ordinary, const Figure &hostile)
{
    std::printf("  %-10s longest event %8.1f ms, %6.1f ms processor (ordinary %6.1f ms)  total %9.1f ms (ordinary "
                "%7.1f ms)%s\n",
                name, hostile.worstMs, hostile.worstCpuMs, ordinary.worstMs, hostile.totalMs, ordinary.totalMs,
                hostile.worstMs < 100 ? "" : "  over 100 ms");
    benchsupport::figure(std::string(name) + "_longest_event_ms", hostile.worstMs, "ms", "<100");
    benchsupport::figure(std::string(name) + "_longest_event_cpu_ms", hostile.worstCpuMs, "ms");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::SessionFixture fx({.manualTimers = true});
    (new AppearanceHost(fx.app().ui().theme(), &app))->install();
    fx.app().sounds().setSink(std::make_shared<SilentSink>());

    QWidget window;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1100, 800);
    auto *layout = new QVBoxLayout(&window);
    window.show();
    QApplication::processEvents();

    // One chat fed ordinary traffic, then another fed the floods, each in its own channel.
    auto *ordinaryView = new ChatView(fx.session(), CommunityTarget::atUrl(QString(), QStringLiteral("s1")),
                                      Channel::fromJson(Json{{"id", "c1"}, {"name", "ordinary"}}));
    layout->addWidget(ordinaryView);
    const Run ordinary = feed(*ordinaryView, QStringLiteral("c1"), false);
    ordinaryView->hide();
    auto *hostileView = new ChatView(fx.session(), CommunityTarget::atUrl(QString(), QStringLiteral("s1")),
                                     Channel::fromJson(Json{{"id", "c2"}, {"name", "hostile"}}));
    layout->addWidget(hostileView);
    const Run hostile = feed(*hostileView, QStringLiteral("c2"), true);

    const ListRun ordinaryList = feedList(fx.session(), window, QStringLiteral("s8"), false);
    const RoomRun ordinaryRoom = feedRoom(fx.app().timers(), false);
    QApplication::processEvents();
    const double ordinaryResident = residentMiB();
    const ListRun hostileList = feedList(fx.session(), window, QStringLiteral("s9"), true);
    const RoomRun hostileRoom = feedRoom(fx.app().timers(), true);
    QApplication::processEvents();
    const double hostileResident = residentMiB();

    std::printf("floods against ordinary traffic, each event handled and the list painted after it:\n");
    print("page", ordinary.page, hostile.page);
    print("typing", ordinary.typing, hostile.typing);
    print("mentions", ordinary.mentions, hostile.mentions);
    print("reactions", ordinary.reactions, hostile.reactions);
    const double grown = hostile.residentMiB - ordinary.residentMiB;
    std::printf("  resident   %.1f MiB after the floods, %.1f MiB after ordinary traffic: %+.1f MiB%s\n",
                hostile.residentMiB, ordinary.residentMiB, grown, grown <= 50 ? "" : "  over 50 MiB");
    benchsupport::figure("resident_above_ordinary_mib", grown, "MiB", "<=50");
    std::printf("  typers kept %lld, reactions kept %lld\n", qlonglong(hostileView->state().typers().size()),
                qlonglong(hostileView->state().reactionsOf(QStringLiteral("c2-mentions")).size()));

    std::printf("the channel list, each frame handled and the list painted after it:\n");
    print("presence", ordinaryList.presence, hostileList.presence);
    print("threads", ordinaryList.threads, hostileList.threads);
    std::printf("  voice members kept %d (ordinary %d), threads kept %d (ordinary %d)\n", hostileList.membersKept,
                ordinaryList.membersKept, hostileList.threadsKept, ordinaryList.threadsKept);
    std::printf("the media room, 2,560 publishers come and go against five:\n");
    print("room", ordinaryRoom.turns, hostileRoom.turns);
    std::printf("  handles attached %d (ordinary %d), room left as flooded: %s\n", hostileRoom.handles,
                ordinaryRoom.handles, hostileRoom.flooded ? "yes" : "no");
    benchsupport::figure("room_handles_attached", hostileRoom.handles, "handles",
                         "<=" + std::to_string(media::room::kMaxPublishers + 16));
    const double listGrown = hostileResident - ordinaryResident;
    std::printf("  resident   %.1f MiB after the list and room floods, %.1f MiB after their ordinary traffic: "
                "%+.1f MiB%s\n",
                hostileResident, ordinaryResident, listGrown, listGrown <= 50 ? "" : "  over 50 MiB");
    benchsupport::figure("list_room_resident_above_ordinary_mib", listGrown, "MiB", "<=50");
    return 0;
}
