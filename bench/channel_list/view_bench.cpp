// The painted channel list of a server of 500 channels in 40 categories with threads, unread
// counts and voice members, offscreen: every frame of a scroll from top to bottom in 40 px steps,
// and a switch to a server shown before (painted from the session's snapshot while its load is
// still out) up to the list's next frame. Mean and worst of each (targets: under 16 ms).
//   QT_QPA_PLATFORM=offscreen ./bench/channel_list/bench_channel_list_view
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/held_context.h"
#include "core/base/preferences.h"
#include "core/channel_list/channel_list_state.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/services/community/channel_service.h"
#include "core/services/messaging/read_state_service.h"
#include "features/channel_list/channel_list_view.h"
#include "server_data.h"

namespace {

constexpr int kScrollStep = 40; // px
constexpr int kSwitches = 100;

struct Figures
{
    double mean = 0;
    double worst = 0;
};

Figures figuresOf(const std::vector<double> &ms)
{
    if (ms.empty())
        return {};
    return {std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size()), *std::max_element(ms.begin(), ms.end())};
}

void load(ChannelListState &list, const QString &serverId, const benchdata::Server &server)
{
    ChannelListParams params = list.params();
    params.serverId = serverId;
    list.update(params);
    ChannelLoadResult loaded;
    loaded.channels = server.channels;
    loaded.pinnedByParent = server.threads;
    list.applyLoad(loaded, ListLoad<Category>::loaded(server.categories));
    for (auto it = server.presence.cbegin(); it != server.presence.cend(); ++it)
        list.onPresenceUpdate(it.key(), it.value());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The switches' loads fail at once here (no server); their log lines are not the list's work.
    QLoggingCategory::setFilterRules(QStringLiteral("vebrin.*=false"));
    benchsupport::HeldContext held;
    AppContext &context = *held.context;
    SessionContext &session = context.session();
    const benchdata::Server first = benchdata::makeServer();
    const benchdata::Server second = benchdata::makeServer(QStringLiteral("b-"));
    ChannelListParams params;
    params.serverId = QStringLiteral("s2");
    params.ownerId = QStringLiteral("owner");
    // Filed under the server the list shows.
    session.readState().applyUnreadReply(ReadStateService::keyOf(params.target.baseUrl),
                                         Json{{"channels", first.unread}});

    ChannelListState list(channelListServicesOf(session), {});
    list.start(params);
    load(list, QStringLiteral("s2"), second);
    load(list, QStringLiteral("s1"), first);

    ChannelListView view(session, list);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(304, 900);
    view.show();
    QApplication::processEvents();
    QWidget *viewport = view.rowsView()->viewport();
    QScrollBar *bar = view.rowsView()->verticalScrollBar();
    viewport->repaint();

    std::vector<double> frames;
    for (int at = 0; at <= bar->maximum(); at += kScrollStep) {
        QElapsedTimer t;
        t.start();
        bar->setValue(at);
        viewport->repaint();
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    std::vector<double> switches;
    for (int i = 0; i < kSwitches; ++i) {
        params.serverId = i % 2 == 0 ? QStringLiteral("s2") : QStringLiteral("s1");
        QElapsedTimer t;
        t.start();
        list.update(params); // painted from the snapshot; the load stays out (no server here)
        QApplication::processEvents();
        viewport->repaint();
        switches.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    const Figures scroll = figuresOf(frames);
    const Figures change = figuresOf(switches);
    std::printf("channel list view: %d channels in %d categories, %d rows, %dx%d px\n", benchdata::kChannels,
                benchdata::kCategories, view.rowsView()->model()->rowCount(), view.width(), view.height());
    std::printf("  scrolling frame (%zu frames of %d px): mean %.3f ms, worst %.3f ms (target under 16 ms)\n",
                frames.size(), kScrollStep, scroll.mean, scroll.worst);
    benchsupport::figure("scroll_frame_mean_ms", scroll.mean, "ms", "<16");
    benchsupport::figure("scroll_frame_worst_ms", scroll.worst, "ms", "<16");
    std::printf("  cached server switch to its painted list (%d switches): mean %.3f ms, worst %.3f ms "
                "(target under 16 ms)\n",
                kSwitches, change.mean, change.worst);
    benchsupport::figure("switch_to_painted_mean_ms", change.mean, "ms", "<16");
    benchsupport::figure("switch_to_painted_worst_ms", change.worst, "ms", "<16");
    // Where the worst case sits: the first switch to each server pays first-time costs.
    std::vector<double> later(switches.begin() + std::min<size_t>(2, switches.size()), switches.end());
    const Figures warm = figuresOf(later);
    std::printf("    first switches %.3f ms, %.3f ms; after them mean %.3f ms, worst %.3f ms\n", switches.at(0),
                switches.at(1), warm.mean, warm.worst);
    testsupport::setApp(nullptr);
    return 0;
}
