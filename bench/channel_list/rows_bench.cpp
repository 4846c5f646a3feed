// The row list and its signature after one read-state change, for a server of 500 channels in
// 40 categories with pinned threads, unread counts and voice members: the counts are refreshed in
// place (a folded category that shows or hides a channel builds only its own section again). Mean and
// worst of many rounds (target: under 1 ms), and the time of a build from scratch.
//   ./bench/channel_list/bench_channel_list_rows
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/held_context.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/channel_list/channel_list_rows.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "core/services/messaging/read_state_service.h"
#include "server_data.h"

namespace {

constexpr int kRounds = 5000;
using benchdata::channelId;
using benchdata::kCategories;
using benchdata::kChannels;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchsupport::HeldContext held;
    AppContext &context = *held.context;
    ReadStateService &rs = context.session().readState();
    const QString key = ReadStateService::keyOf(home::openCommunityUrl(context.session().api()));

    const benchdata::Server server = benchdata::makeServer();
    const QList<Category> &categories = server.categories;
    const QList<Channel> &channels = server.channels;
    const QHash<QString, QList<Channel>> &threads = server.threads;
    const QHash<QString, QList<Json>> &presence = server.presence;
    const Json &unread = server.unread;
    rs.applyUnreadReply(key, Json{{"channels", unread}});
    const QSet<QString> folded{QStringLiteral("cat-3"), QStringLiteral("cat-17")};
    const QSet<QString> accessible;

    channel_rows::Input in;
    in.channels = &channels;
    in.categories = &categories;
    in.threadsByChannel = &threads;
    in.voicePresence = &presence;
    in.folded = &folded;
    in.accessiblePrivateIds = &accessible;
    in.selectedChannelId = channelId(1);
    in.canManageChannels = true;
    in.unreadOf = [&rs, key](const QString &id) { return rs.channel(key, id); };

    channel_rows::RowList shown = channel_rows::buildRows(in);
    std::vector<double> ms;
    ms.reserve(kRounds);
    int changedTotal = 0;
    int rebuilt = 0;
    double worstSection = 0; // the worst of the changes that built a folded section again
    QElapsedTimer full;
    full.start();
    for (int i = 0; i < 100; ++i)
        shown = channel_rows::buildRows(in);
    const double fullMs = double(full.nsecsElapsed()) / 1e6 / 100;
    for (int round = 0; round < kRounds; ++round) {
        rs.incrementUnreadForServer(key, channelId((round * 37) % kChannels)); // outside the timing: the change itself
        QElapsedTimer t;
        t.start();
        const channel_rows::CountRefresh refresh = channel_rows::refreshCountsAndSections(shown, in);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        changedTotal += int(refresh.changed.size());
        rebuilt += refresh.splices.isEmpty() ? 0 : 1;
        if (!refresh.splices.isEmpty())
            worstSection = std::max(worstSection, ms.back());
        QCoreApplication::processEvents();
    }
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    const double worst = *std::max_element(ms.begin(), ms.end());
    std::printf("channel list rows: %d channels in %d categories, %lld rows (%d rounds)\n", kChannels, kCategories,
                static_cast<long long>(shown.rows.size()), kRounds);
    std::printf("  rows and signature after a read-state change: mean %.4f ms, worst %.4f ms (target under 1 ms)\n",
                mean, worst);
    benchsupport::figure("rows_after_read_state_mean_ms", mean, "ms", "<1");
    benchsupport::figure("rows_after_read_state_worst_ms", worst, "ms", "<1");
    std::printf("  rows redrawn per change: %.2f on average; %d of %d changes built a folded section again "
                "(worst of those %.4f ms)\n",
                double(changedTotal) / kRounds, rebuilt, kRounds, worstSection);
    std::printf("  building every row from scratch (server switch, new data): mean %.4f ms\n", fullMs);
    benchsupport::figure("rows_from_scratch_mean_ms", fullMs, "ms");
    testsupport::setApp(nullptr);
    return 0;
}
