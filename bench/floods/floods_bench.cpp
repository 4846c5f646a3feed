// The channel chat drawn with full bubbles, in process with no server, fed what a hostile server
// or member sends, beside the same chat fed ordinary traffic in the same run:
//   page       a reply of 50,000 messages to a page of 100 (ordinary: 100);
//   typing     60,000 typing frames from 20,000 ids (ordinary: 60 frames from 3 members);
//   mentions   one message of 300,000 "@x" mentions, about 900 KB (ordinary: a line with two);
//   reactions  one message reacted to by 99,999 people with 9,999 emoji (ordinary: three emoji).
// Each event is handled as the socket or the page load hands it over, and the list painted after
// it. Prints, for each, the longest time one event held the window (target under 100 ms) and the
// total, and resident memory after the floods against after the ordinary run (target within 50 MB).
// Run: ./bench/floods/bench_floods
#include <QApplication>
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
#include "core/chat/channel_chat_state.h"
#include "core/context/app_context.h"
#include "core/services/messaging/message_service.h"
#include "core/sound/sound_notification_service.h"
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

struct Run
{
    Figure page, typing, mentions, reactions;
    double residentMiB = 0;
};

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
                                      Json{{"id", "c1"}, {"name", "ordinary"}});
    layout->addWidget(ordinaryView);
    const Run ordinary = feed(*ordinaryView, QStringLiteral("c1"), false);
    ordinaryView->hide();
    auto *hostileView = new ChatView(fx.session(), CommunityTarget::atUrl(QString(), QStringLiteral("s1")),
                                     Json{{"id", "c2"}, {"name", "hostile"}});
    layout->addWidget(hostileView);
    const Run hostile = feed(*hostileView, QStringLiteral("c2"), true);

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
    return 0;
}
