// Figures of a screen share, printed one per line as "name value" (medians of the runs), the
// sharer the program's share controls over its media-room client, the viewer the media stack's
// room client, both in this process on native halves of their own, over a real media server:
//   start_to_first_frame_ms   the share started (source chosen) to the viewer's first frame
//   encoder_change_ms         a bitrate change applied (a new sender plan on the same capture)
//   recapture_to_rate_ms      15 to 30 fps (a new capture swapped into the track) to the viewer
//                             seeing 27 frames or more in a second
// A private X server of 1280x720 shows a moving ball; Janus comes from scripts/media.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <deque>

#include "../support/figure.h"
#include "../support/room_member.h"
#include "core/media/plugin/video_renderer.h"
#include "core/voice/janus_voice_client.h"
#include "core/voice/voice_screen_share.h"

namespace {

using benchroom::spinFine;
using benchroom::spinFor;

// Takes a copy, so the caller's samples keep their order. With five samples it returns the third
// smallest, with four the upper of the middle two (index 2). The -1 for no samples cannot be
// mistaken for a time and is turned into a missing figure when reported.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The sharer's side: what the share controls need of the session, on a room of its own.
class BenchHost final : public voice::ScreenShareHost
{
public:
    // The client is held by reference and must outlive the host; the room is shared.
    BenchHost(voice::VoiceMediaClient &media, std::shared_ptr<voice::VoiceRoom> room) : m_media(media), m_room(std::move(room)) {}
    std::shared_ptr<voice::VoiceRoom> room() const override { return m_room; }
    voice::VoiceMediaClient &media() override { return m_media; }
    bool canStream() const override { return true; }
    void reportSharing(bool) override {}
    void setSharing(bool) override {}
    // Messages go to stderr so that stdout holds nothing but the figures.
    void showSnack(const home::Snack &snack) override { std::fprintf(stderr, "snack %s\n", qPrintable(snack.key)); }
    void playStreamStarted() override {}
    QCoro::Task<ScreenShareOptions> loadOptions() override { co_return ScreenShareOptions(options); }
    // A save replaces the same field that loadOptions returns and main fills, so options of one
    // run would carry into the next if main did not reset them.
    QCoro::Task<bool> saveOptions(ScreenShareOptions o) override
    {
        options = o;
        co_return true;
    }
    void markStereo(const QString &, bool) override {}
    ScreenShareOptions options;

private:
    voice::VoiceMediaClient &m_media;
    std::shared_ptr<voice::VoiceRoom> m_room;
};

// The viewer: counts the frames of the shares it receives.
struct Viewer : benchroom::RoomMember
{
    std::unique_ptr<media::RTCVideoRenderer> renderer;
    std::deque<qint64> frames;
    QElapsedTimer clock;

    // The frame clock starts and the signal is connected before main connects the room, so no
    // track can be announced unheard. Tracks that are not the video of a share are ignored.
    Viewer() : RoomMember(50, 440)
    {
        clock.start();
        QObject::connect(&links, &media::room::PluginPeerLinks::trackSubscribed, &links,
                         [this](const media::room::PluginPeerLinks::RemoteTrack &t) {
                             if (t.share && t.track && t.track->kind() == u"video")
                                 watch(t);
                         });
    }
    // Each new share track gets a new renderer; replacing the old one also cuts its frame
    // connection, so frames of an earlier share stop counting.
    void watch(const media::room::PluginPeerLinks::RemoteTrack &t)
    {
        renderer = std::make_unique<media::RTCVideoRenderer>(plugin);
        // Connected before the source is set, so that the very first frame is recorded;
        // start_to_first_frame_ms depends on it.
        QObject::connect(renderer.get(), &media::RTCVideoRenderer::frameChanged, renderer.get(),
                         [this] { frames.push_back(clock.elapsed()); });
        // A track may come without a stream, but the renderer takes a stream, so one is made
        // around the track, with an id derived from the track's.
        auto stream = t.stream;
        if (!stream) {
            stream = std::make_shared<media::MediaStreamNative>(plugin, t.track->id() + QStringLiteral("-view"),
                                                                t.track->peerConnectionId());
            stream->addTrack(t.track);
        }
        testsupport::await(renderer->initialize());
        renderer->setSrcObject(stream);
    }
    // Counts frames of the last 1000 ms: with the clock at 5400, those stamped 4400 or later.
    // Older frames stay in the deque until main clears it, and do not affect the count.
    int lastSecond() const
    {
        const qint64 from = clock.elapsed() - 1000;
        return int(std::count_if(frames.begin(), frames.end(), [from](qint64 t) { return t >= from; }));
    }
};

struct BallScreen
{
    QProcess x, ball;
    // The ball is a client of the X server, so it is stopped first. Each process gets up to two
    // seconds to end.
    ~BallScreen()
    {
        for (QProcess *p : {&ball, &x}) {
            p->terminate();
            p->waitForFinished(2000);
        }
    }
    bool start()
    {
        // Tries displays :20 to :29 and passes over a number whose lock file shows that another X
        // server has taken it.
        for (int n = 20; n < 30; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            x.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x720x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!x.waitForStarted(3000) || !spinFine([&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 5000))
                continue;
            // Set in this process's own environment before the ball starts: the child inherits it,
            // and a capture opened later in this process finds the same display.
            qputenv("DISPLAY", QStringLiteral(":%1").arg(n).toLatin1());
            // No shell is involved, so the pipeline is split at its spaces and each "!" reaches
            // gst-launch as a plain argument. No single argument may therefore contain a space.
            ball.start(QStringLiteral("gst-launch-1.0"),
                       QStringLiteral("-q videotestsrc is-live=true pattern=ball ! video/x-raw,width=1280,height=720,framerate=30/1 ! "
                                      "videoconvert ! ximagesink")
                           .split(u' '));
            return ball.waitForStarted(3000);
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 from atoi and is raised to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Declared before everything that captures or views, so it is destroyed last and the display
    // outlives its users.
    BallScreen display;
    if (!display.start()) {
        std::fprintf(stderr, "no private X server with a ball\n");
        return 1;
    }
    benchroom::MediaService ground(true);
    if (!ground.fx) {
        std::fprintf(stderr, "%s\n", qPrintable(ground.why));
        return 1;
    }
    svctest::ServiceFixture &fx = *ground.fx;
    const svctest::Account owner = fx.signUp(QStringLiteral("sharer"));
    const svctest::Account viewerAccount = fx.signUp(QStringLiteral("viewer"));
    const auto [api, room] = benchroom::makeVoiceRoom(fx, owner, QStringLiteral("Share"));
    // The viewer's account is not yet a member of the owner's server; it joins with the code of
    // this invite before a grant for the room is asked for it.
    const svctest::Raw invite = svctest::request("POST", api + QStringLiteral("/invites"), Json::object(), owner.access);
    svctest::request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, viewerAccount.access);

    // The sharer: the program's media-room client on a half of its own.
    std::unique_ptr<TimerSource> timers = makeQtTimerSource();
    // The plugin is built on references to the timers and the clock, so both are declared before
    // it and destroyed after it.
    Clock clock;
    media::MediaPlugin plugin{*timers, clock};
    plugin.install(std::make_shared<media::GstNativeHalf>(media::GstNativeHalf::Options{true, true, 50}));
    voice::JanusVoiceClient client(plugin, *timers);
    std::shared_ptr<voice::VoiceRoom> sharerRoom = client.makeRoom({}, 64000);
    const benchroom::Grant g = benchroom::grantFor(api, room, owner);
    testsupport::await(sharerRoom->join(g.url.toString(), g.token));
    BenchHost host(client, sharerRoom);
    voice::ScreenShareControls share(host);
    voice::ScreenShareScreens screens;
    // Answers at once in place of a dialog, so the start figure contains no time for choosing. The
    // options are read from the host when the pick is asked for, which gives the values of the
    // current run.
    screens.pickSource = [&host](voice::ScreenShareScreens::PickRequest) -> QCoro::Task<std::optional<voice::ScreenShareScreens::Picked>> {
        co_return voice::ScreenShareScreens::Picked{QStringLiteral("screen:0"), QStringLiteral("screen"), false, host.options};
    };
    share.setScreens(screens);

    Viewer viewer;
    const benchroom::Grant vg = benchroom::grantFor(api, room, viewerAccount);
    viewer.room.connectTo(vg.url, vg.token);
    // The viewer is connected before a share starts, so its own connection time stays out of
    // start_to_first_frame_ms.
    spinFine([&] { return viewer.room.state() == media::room::Room::State::Connected; }, 10000);
    spinFor(1000);

    std::vector<double> start, encoder, recapture;
    for (int i = 0; i < runs; ++i) {
        // Back to 720p at 15 fps with default bitrate settings, since the previous run ended at 30
        // fps with a fixed bitrate.
        host.options = ScreenShareOptions{};
        host.options.settings.resolution = QStringLiteral("720p");
        host.options.settings.maxFps = 15;
        host.options.shareAudio = false;
        // Clearing the frames and dropping the renderer keeps a late frame of the previous share
        // from passing as the first frame of this one.
        viewer.frames.clear();
        viewer.renderer.reset();
        QElapsedTimer t;
        t.start();
        testsupport::await(share.toggleScreenShare());
        // The time covers both the toggle and the wait for the frame. A run without a frame in 10
        // s adds no sample, so fewer starts than runs can be reported.
        if (spinFine([&] { return !viewer.frames.empty(); }, 10000))
            start.push_back(double(t.nsecsElapsed()) / 1e6);
        spinFor(1500);

        // Copied from the running options with only the bitrate altered; resolution and frame rate
        // stay, so the capture need not change.
        ScreenShareOptions bitrate = host.options;
        bitrate.settings.bitrateAuto = false;
        bitrate.settings.bitrateKbps = 2000;
        t.restart();
        testsupport::await(share.applyScreenShareChange(bitrate));
        // Measured to the end of the call, not to an effect at the viewer.
        encoder.push_back(double(t.nsecsElapsed()) / 1e6);
        spinFor(1000);

        // Built on the bitrate change, not on host.options, so that the frame rate is the only
        // difference.
        ScreenShareOptions faster = bitrate;
        faster.settings.maxFps = 30;
        t.restart();
        testsupport::await(share.applyScreenShareChange(faster));
        // The figure includes the filling of the one-second window. Going from 15 to 30 fps
        // without a gap, 27 frames need about 0.8 s at the new rate: 0.2 * 15 + 0.8 * 30 = 27.
        if (spinFine([&] { return viewer.lastSecond() >= 27; }, 10000))
            recapture.push_back(double(t.nsecsElapsed()) / 1e6);
        // The second toggle ends the share, and the pause lets it wind down before the next run
        // clears the viewer.
        testsupport::await(share.toggleScreenShare());
        spinFor(1500);
    }
    std::printf("start_to_first_frame_ms %.1f\n", median(start));
    std::printf("encoder_change_ms %.1f\n", median(encoder));
    std::printf("recapture_to_rate_ms %.1f\n", median(recapture));
    // The lines printed above show -1 when no run gave a sample; here the same value is passed on
    // as missing.
    benchsupport::figure("start_to_first_frame_ms", benchsupport::missingIfNegative(median(start)), "ms");
    benchsupport::figure("encoder_change_ms", benchsupport::missingIfNegative(median(encoder)), "ms");
    benchsupport::figure("recapture_to_rate_ms", benchsupport::missingIfNegative(median(recapture)), "ms");
    // Encoder changes are not counted here, because every run adds a sample for them.
    std::printf("# runs %d, started %zu, recaptures seen %zu\n", runs, start.size(), recapture.size());
    sharerRoom->leave();
    spinFor(200);
    return 0;
}
