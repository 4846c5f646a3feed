#pragma once
// The member pane's data: the selected server's member list and who may see the selected channel,
// kept fresh without the user: presence frames on the community socket (a burst costs one reload,
// 2 s after its last frame), a 30 s tick (which also retries a failed viewer load), app resume and
// the home state's reload counter. The subscriptions follow a replaced community socket. The
// list survives reloads: a failed one keeps the rows; the loader shows only while nothing is held.
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/members/member_rows.h"

class ApiClients;
class ChannelService;
class MemberService;
class ProfileService;
class TimerHandle;
class TimerSource;
class WsClient;

class MembersPaneState : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kPresenceQuiet = std::chrono::seconds(2);
    static constexpr auto kRefresh = std::chrono::seconds(30);

    struct Services
    {
        ApiClients &api; // its community socket carries the presence frames
        MemberService &members;
        ChannelService &channels;
        TimerSource &timers;
        // The profile cache the member list reads its people from: a presence frame drops the
        // person it names from it at once, so the next load shows their new status (none: kept).
        ProfileService *profiles = nullptr;
    };
    struct Params
    {
        CommunityTarget target;
        // The channel whose audience filters the rows: a thread's parent, else the channel; empty: none.
        QString channelKey;
        QString channelVisibility; // "public" falls back to everyone when the viewers cannot load
        int reloadTick = 0;
        // The list the home state holds for this server, if any.
        std::optional<QList<Member>> preloaded;
    };

    MembersPaneState(Services services, QObject *parent = nullptr);
    ~MembersPaneState() override;

    void start(Params params);
    // New inputs: another server or a moved counter reloads; a new preloaded list replaces the rows.
    void update(Params params);
    // App resume: the member list reloads.
    void resumed();

    const QList<Member> &members() const { return m_members; }
    const member_rows::ViewerFilter &viewers() const { return m_viewers; }
    bool loading() const { return m_loading; }
    bool viewersLoading() const { return m_viewersLoading; }
    bool viewersFailed() const { return m_viewersFailed; }
    int loadsSent() const { return m_loadsSent; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadMembers();
    QCoro::Task<> loadViewers();
    void subscribePresence();
    void presenceFrame(const Json &frame);
    void scheduleTick();

    Services m_services;
    Params m_params;
    bool m_started = false;
    QList<Member> m_members;
    const void *m_preloadedData = nullptr;
    bool m_loading = true;
    member_rows::ViewerFilter m_viewers = member_rows::ViewerFilter::all();
    QString m_viewerKey;
    bool m_viewersLoading = false;
    bool m_viewersFailed = false;
    int m_loadsSent = 0;
    quint64 m_generation = 0; // moves with the server
    std::weak_ptr<WsClient> m_socket;
    bool m_subscribed = false;
    reactive::Subscription m_presence;
    reactive::Subscription m_botPresence;
    reactive::Subscription m_socketEpoch;
    std::shared_ptr<TimerHandle> m_quiet;
    std::shared_ptr<TimerHandle> m_tick;
};
