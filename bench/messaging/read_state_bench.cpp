// One read-state change while the service holds 50 servers of 200 channels each, with a change
// listener: a new message on another server, a mark-read of the open server's channel (its window
// already open, so nothing is sent), a read on another device, and a whole unread list applied.
// Best, median and worst of many rounds.
//   ./bench/messaging/bench_read_state
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/held_context.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "core/services/messaging/read_state_service.h"

namespace {

constexpr int kServers = 50;
constexpr int kChannels = 200;
constexpr int kRounds = 2000;

QString serverKey(int i)
{
    return QStringLiteral("https://community-%1.example/api").arg(i);
}

Json unreadList(int server, int bump)
{
    Json list = Json::array();
    for (int c = 0; c < kChannels; ++c)
        list.push_back(Json{{"channel_id", QStringLiteral("channel-%1-%2").arg(server).arg(c)},
                            {"unread_count", (c * 7 + bump) % 13},
                            {"mention_count", (c + bump) % 5 == 0 ? 1 : 0},
                            {"muted", c % 17 == 0},
                            {"mentions_only", c % 19 == 0}});
    return Json{{"channels", list}};
}

double at(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

std::vector<double> timeRounds(const std::function<void(int)> &change)
{
    std::vector<double> ms;
    ms.reserve(kRounds);
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        change(round);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents(); // the listener hears the change outside the timing
    }
    return ms;
}

void print(const char *what, const char *name, const std::vector<double> &ms)
{
    std::printf("  %-44s best %.4f ms, median %.4f ms, worst %.4f ms\n", what, at(ms, 0), at(ms, 0.5), at(ms, 1));
    benchsupport::figure(name, at(ms, 0.5), "ms", "<1");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchsupport::HeldContext held;
    AppContext &context = *held.context;
    ReadStateService &rs = context.session().readState();
    QObject listener;
    quint64 heard = 0;
    rs.onChange().listen(&listener, [&heard](const std::monostate &) { ++heard; });

    // The open server (the session's current key) and 49 others.
    const QString open = ReadStateService::keyOf(home::openCommunityUrl(context.session().api()));
    rs.applyUnreadReply(open, unreadList(0, 0));
    for (int s = 1; s < kServers; ++s)
        rs.applyUnreadReply(serverKey(s), unreadList(s, 0));
    rs.markReadForServer(open, QStringLiteral("channel-0-1")); // opens the throttle window; later marks only merge

    std::printf("read state: one change with %d servers x %d channels (%d rounds)\n", kServers, kChannels, kRounds);
    const quint64 before = heard;
    const auto increments = timeRounds([&](int round) {
        const int s = 1 + round % (kServers - 1);
        rs.incrementUnreadForServer(serverKey(s), QStringLiteral("channel-%1-%2").arg(s).arg(round % kChannels));
    });
    print("new message on another server:", "new_message_elsewhere_median_ms", increments);
    const auto marks = timeRounds([&](int round) {
        rs.incrementUnreadForServer(open, QStringLiteral("channel-0-1")); // so the mark is a visible change
        rs.markReadForServer(open, QStringLiteral("channel-0-1"), QStringLiteral("m%1").arg(round));
    });
    print("increment, then mark read (two changes):", "increment_then_mark_read_median_ms", marks);
    const auto elsewhere = timeRounds([&](int round) {
        rs.incrementMentionForServer(open, QStringLiteral("channel-0-2"));
        rs.handleReadUpdateForServer(open, QStringLiteral("channel-0-2"));
        (void)round;
    });
    print("mention, then read elsewhere (two changes):", "mention_then_read_elsewhere_median_ms", elsewhere);
    std::vector<Json> lists;
    for (int i = 0; i < 4; ++i)
        lists.push_back(unreadList(7, i + 1));
    const auto refreshes = timeRounds([&](int round) { rs.applyUnreadReply(serverKey(7), lists[round % 4]); });
    print("a refresh of one server (200 channels):", "refresh_one_server_median_ms", refreshes);
    std::printf("  change events heard: %llu (limit for one change: median under 1 ms)\n",
                static_cast<unsigned long long>(heard - before));
    testsupport::setApp(nullptr);
    return 0;
}
