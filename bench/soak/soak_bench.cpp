// A half hour of ordinary use, played at ten times speed, with the program's resident memory read
// at every simulated minute. The owner is signed in through the program's windows (the local
// service in this process, a real media server, a test microphone); the member is the chat
// driver in a process of its own. Every minute the member sends two messages, types and reacts
// to the owner's newest message, and the owner answers through the composer. Every third minute
// opens an episode that the next one closes: a voice channel joined by both (by a click on its
// row), a share that a third person sends and the owner watches (minutes 10 and 22), or a direct
// call the owner places and the member answers (minutes 16 and 28).
//
// Printed: one line per simulated minute (resident memory; the heap in use and the heap the
// allocator holds, which tell a leak from memory it only keeps; the threads and widgets; what
// happened), then the least-squares slope of resident memory from minute five to the end and the
// end against minute five. Targets: a slope of at most 0.5 MB per simulated minute, the end
// within 1.3 times minute five. The local service runs in this process too; what it stores of a
// half hour's messages is a small part.
//
//   build-rel/bench/bench_soak [--minutes 30] [--speed 10] [--trim] [--held]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../../tests/support/screens.h" // before the media half's own screens.h
#include "../support/build_kind.h"
#include "../support/figure.h"
#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/base/heap.h"
#include "core/dm/dm_service.h"
#include "core/services/messaging/message_service.h"
#include "core/utils/permissions/permissions.h"
#include "features/chat/chat_view.h"
#include "features/composer/composer_field.h"
#include "features/voice/voice_channel_content.h"
#include "kit/theme/appearance_host.h"
#include "voice_e2e_fixture.h"

namespace {

constexpr int kMinutes = 30;
constexpr int kSpeed = 10;
constexpr int kRealMinuteMs = 60'000;
constexpr int kFirstCounted = 5;       // minutes of warm-up before the slope counts
constexpr double kSlopeTargetMb = 0.5; // MB per simulated minute
constexpr double kGrowthTarget = 1.3;  // the end against minute five
constexpr int kShareWidth = 1280;
constexpr int kShareHeight = 720;
constexpr int kShareFps = 15;
constexpr int kShareKbps = 1500;
constexpr const char *kEmoji[] = {"👍", "🎉", "😄"};

// Runs the event loop until `done` holds or `timeoutMs` passed, freeing what was let go with
// deleteLater() on the way as the program's own event loop does (processEvents alone never frees
// it outside a running loop, which would count as growth here).
void idleUntil(const std::function<bool()> &done, qint64 timeoutMs)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (!done() && t.elapsed() < timeoutMs);
}

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : -1;
}

// What the allocator hands out now, and what it holds from the system (in use and free), MB.
struct Heap
{
    double inUse = 0;
    double held = 0;
};
Heap heapNow()
{
    const struct mallinfo2 m = mallinfo2();
    constexpr double kMb = 1024.0 * 1024.0;
    return {double(m.uordblks + m.hblkhd) / kMb, double(m.arena + m.hblkhd) / kMb};
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The least-squares slope of `ys` over their indices.
double slopeOf(const std::vector<double> &ys)
{
    const double n = double(ys.size());
    if (ys.size() < 2)
        return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < ys.size(); ++i) {
        const double x = double(i);
        sx += x;
        sy += ys[i];
        sxx += x * x;
        sxy += x * ys[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

enum class Episode { none, voice, share, call };

Episode episodeAt(int minute)
{
    if (minute % 3 != 1)
        return Episode::none;
    if (minute == 10 || minute == 22)
        return Episode::share;
    if (minute == 16 || minute == 28)
        return Episode::call;
    return Episode::voice;
}

const char *nameOf(Episode e)
{
    switch (e) {
    case Episode::voice:
        return "voice";
    case Episode::share:
        return "share";
    case Episode::call:
        return "call";
    case Episode::none:
        break;
    }
    return "";
}

class Soak : public voicee2e::VoiceRoomFixture
{
public:
    ~Soak() override
    {
        m_sharer.reset();
        endRoom();
    }

    // Everything before the first minute; empty when ready, else why not.
    QString setUp()
    {
        if (const QString failed = ownerSignedIn(); !failed.isEmpty())
            return failed;
        // The one who shares, a third person with the stream right: a second program of the
        // member's own would take over its media grant.
        cy = fx->signUp(QStringLiteral("cyra"));
        cyId = fx->userId(cy);
        joinCommunity(apiUrl, ada, cy);
        const svctest::Raw role =
            svctest::request("POST", apiUrl + QStringLiteral("/roles"),
                             Json{{"name", "streamers"}, {"permissions", permissions::kStream}}, ada.access);
        svctest::request("PUT",
                         apiUrl + QStringLiteral("/members/") + cyId + QStringLiteral("/roles/") +
                             json::text(role.body["id"]).value_or(QString()),
                         std::nullopt, ada.access);
        if (!member->signIn(fx->base(), bob,
                            Json{{"community_url", apiUrl}, {"channel_id", textId}, {"core_events", true}}))
            return QStringLiteral("the member did not sign in");
        const auto opened = ask(Json{{"cmd", "dm_open"}, {"user_id", adaId}}, "dm_opened");
        m_conversation = opened ? json::text(opened->value("conversation_id", Json())).value_or(QString()) : QString();
        if (m_conversation.isEmpty())
            return QStringLiteral("no conversation");
        if (svctest::request("POST", fx->base() + "/dm/conversations/" + m_conversation + "/accept", Json::object(),
                             ada.access)
                .status != 200)
            return QStringLiteral("the owner could not accept the conversation");
        if (!ask(Json{{"cmd", "voice_start"}}, "voice_started"))
            return QStringLiteral("the member's calls are not followed");
        if (!openChannel(serverId, textId))
            return QStringLiteral("the text channel did not open");
        return QString();
    }

    // One simulated minute's chat; what went wrong, if anything.
    QString chatMinute(int minute)
    {
        member->events.clear();
        QString notes;
        for (int i = 0; i < 2; ++i) {
            const auto sent =
                ask(Json{{"cmd", "send"},
                         {"content", QStringLiteral("minute %1, line %2").arg(minute).arg(i).toStdString()}},
                    "sent");
            if (!sent || sent->value("result", std::string()) != "ok")
                notes += QStringLiteral(" member-send-failed");
        }
        ask(Json{{"cmd", "typing"}}, "typed");
        ownerSays(QStringLiteral("answer %1").arg(minute));
        if (const auto heard = member->waitFor("new_message", "author_id", adaId)) {
            ask(Json{{"cmd", "react"},
                     {"message_id", heard->value("id", std::string())},
                     {"emoji", kEmoji[minute % 3]}},
                "reacted");
        } else {
            notes += QStringLiteral(" owner-message-unheard");
        }
        return notes;
    }

    QString begin(Episode e)
    {
        member->events.clear();
        switch (e) {
        case Episode::voice:
            if (const QString failed = ownerJoinsVoice(); !failed.isEmpty())
                return failed;
            if (const auto joined = ask(Json{{"cmd", "voice_connect"}, {"channel_id", voiceId}, {"tone_hz", memberHz}},
                                        "voice_connected");
                !joined || !joined->value("ok", false))
                return QStringLiteral("the member did not get into voice");
            return QString();
        case Episode::share:
            return beginShare();
        case Episode::call:
            return beginCall();
        case Episode::none:
            break;
        }
        return QString();
    }

    QString end(Episode e)
    {
        member->events.clear();
        switch (e) {
        case Episode::voice:
        case Episode::call:
            testsupport::await(home()->controller().leaveVoice());
            ask(Json{{"cmd", "voice_disconnect"}}, "voice_disconnected");
            break;
        case Episode::share:
            if (m_sharer) {
                m_sharer->events.clear();
                m_sharer->command(Json{{"cmd", "media_share"}, {"on", false}});
                m_sharer->waitFor("media_shared");
                m_sharer->command(Json{{"cmd", "media_leave"}});
                m_sharer->waitFor("media_left");
            }
            // The sharer is gone from the room before the next episode.
            svctest::spinUntil(
                [&] {
                    for (const voice::VoiceParticipant &p : engine()->state().participants)
                        if (p.identity == cyId)
                            return false;
                    return true;
                },
                svctest::kPatienceMs);
            testsupport::await(home()->controller().leaveVoice());
            break;
        case Episode::none:
            return QString();
        }
        if (!svctest::spinUntil([&] { return !engine()->isConnected() && !engine()->isJoining(); }))
            return QStringLiteral("the owner is still in voice");
        if (!openChannel(serverId, textId))
            return QStringLiteral("the text channel did not open again");
        return QString();
    }

private:
    void ownerSays(const QString &text)
    {
        if (ChatView *view = chat(); view && view->composer() && view->composer()->isVisible()) {
            ComposerField *composer = view->composer();
            composer->setFocus();
            QTest::keyClicks(composer, text);
            QTest::keyClick(composer, Qt::Key_Return);
            return;
        }
        OutgoingMessage message;
        message.target = CommunityTarget::atUrl(apiUrl, serverId);
        message.channelId = textId;
        message.content = text;
        testsupport::await(testsupport::app().session().messages().sendMessageDetailed(message));
    }

    QString ownerJoinsVoice()
    {
        if (!svctest::spinUntil([&] { return home()->rail()->shownOrder().contains(serverId); }) ||
            !testsupport::clickTile(home(), serverId) ||
            !svctest::spinUntil([&] { return testsupport::hasChannelRow(home(), voiceId); }) ||
            !testsupport::clickChannelRow(home(), voiceId))
            return QStringLiteral("the voice channel's row was not there to click");
        if (!svctest::spinUntil([&] { return engine()->isConnected() && !engine()->isJoining() && engine()->room(); },
                                svctest::kPatienceMs))
            return QStringLiteral("the owner did not get into the voice channel");
        return QString();
    }

    QString beginShare()
    {
        if (const QString failed = ownerJoinsVoice(); !failed.isEmpty())
            return failed;
        // The share comes from a media stack alone, in a driver of its own.
        if (!m_sharer) {
            m_sharer = std::make_unique<svctest::SecondClient>();
            if (!m_sharer->start({QStringLiteral("PULSE_SINK=other_speakers")}) ||
                !m_sharer->signIn(fx->base(), cy, Json{{"community_url", apiUrl}, {"channel_id", textId}}))
                return QStringLiteral("the sharing member did not sign in");
        }
        m_sharer->events.clear();
        m_sharer->command(Json{{"cmd", "media_join"}, {"channel_id", voiceId}, {"tone_hz", memberHz}});
        if (!m_sharer->waitFor("media_state", "state", QStringLiteral("connected")))
            return QStringLiteral("the member's media room did not connect");
        m_sharer->command(Json{{"cmd", "media_share"},
                               {"width", kShareWidth},
                               {"height", kShareHeight},
                               {"fps", kShareFps},
                               {"kbps", kShareKbps}});
        const auto shared = m_sharer->waitFor("media_shared");
        if (!shared || !shared->value("ok", false))
            return QStringLiteral("the member's share did not start");
        const auto sharing = [&] {
            for (const voice::VoiceParticipant &p : engine()->state().participants)
                if (p.identity == cyId && p.screenSharing)
                    return true;
            return false;
        };
        if (!svctest::spinUntil(sharing, svctest::kPatienceMs))
            return QStringLiteral("the owner does not see the share");
        if (auto *area = find<VoiceChannelContent>(QStringLiteral("voice-member-area")))
            area->setMode(voice_view::VoiceViewMode::list);
        engine()->streamWatch().watch(cyId);
        if (!svctest::spinUntil(
                [&] { return engine()->shareFrames().frameOf(cyId).size() == QSize(kShareWidth, kShareHeight); },
                svctest::kPatienceMs))
            return QStringLiteral("the owner's watch shows no picture");
        return QString();
    }

    QString beginCall()
    {
        SessionContext *session = home()->controller().session();
        if (!session)
            return QStringLiteral("no session");
        const std::optional<Conversation> talk = testsupport::await(session->dms().getOrCreateConversation(bobId));
        if (!talk)
            return QStringLiteral("no conversation with the member");
        async::detach(home(), home()->controller().startDmCall(*talk, false), "soak call");
        if (!member->waitFor("voice_ringing", "conversation_id", m_conversation))
            return QStringLiteral("the call did not ring");
        const auto answered = ask(
            Json{{"cmd", "voice_call"}, {"conversation_id", m_conversation}, {"tone_hz", memberHz}}, "voice_connected");
        if (!answered || !answered->value("ok", false))
            return QStringLiteral("the member could not answer");
        if (!svctest::spinUntil([&] { return engine()->isConnected() && !engine()->isJoining(); },
                                svctest::kPatienceMs))
            return QStringLiteral("the owner's call did not connect");
        return QString();
    }

    QString m_conversation;
    svctest::Account cy;
    QString cyId;
    std::unique_ptr<svctest::SecondClient> m_sharer;
};

int intOption(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? std::max(1, args.at(i + 1).toInt()) : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program's main does, before any thread starts.
    heap::boundRetention();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VEBRIN_MEDIA_SCRIPT"))
        qputenv("VEBRIN_MEDIA_SCRIPT", VEBRIN_MEDIA_SCRIPT_PATH);
    if (qEnvironmentVariableIsEmpty("VEBRIN_JANUS_SHIM"))
        qputenv("VEBRIN_JANUS_SHIM", VEBRIN_JANUS_SHIM_PATH);
    if (qEnvironmentVariableIsEmpty("VEBRIN_CHAT_DRIVER"))
        qputenv("VEBRIN_CHAT_DRIVER", VEBRIN_CHAT_DRIVER_PATH);
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "vebrin.media.native.debug=false");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int minutes = intOption(args, QStringLiteral("--minutes"), kMinutes);
    const int speed = intOption(args, QStringLiteral("--speed"), kSpeed);
    const qint64 minuteMs = kRealMinuteMs / speed;
    // --trim gives the allocator's free memory back before each reading: what then remains is
    // held, not merely kept free by the allocator.
    const bool trim = args.contains(QStringLiteral("--trim"));
    // --held ends without taking anything down: a heap profiler's list of what was never freed
    // is then what the run held at its end (two runs of different lengths, compared, show what
    // the minutes between them left behind).
    const bool held = args.contains(QStringLiteral("--held"));
    benchsupport::printBuildKind();
    std::printf("# %d simulated minutes at %dx (%lld ms each)\n", minutes, speed, static_cast<long long>(minuteMs));

    Soak soak;
    if (const QString failed = soak.setUp(); !failed.isEmpty()) {
        std::printf("# not started: %s\n", qPrintable(failed));
        benchsupport::figure("soak_slope_mb_per_min", benchsupport::kMissing, "MB/min", "<=0.5");
        return 1;
    }

    std::vector<double> rss;
    int failures = 0;
    const auto sample = [&](int minute, const QString &what) {
        idleUntil([] { return true; }, 0);
        if (trim)
            malloc_trim(0);
        rss.push_back(residentMb());
        const Heap heap = heapNow();
        std::printf("minute %2d  rss %7.1f MB  heap in use %6.1f MB, held %6.1f MB  threads %3d  widgets %5lld %s\n",
                    minute, rss.back(), heap.inUse, heap.held, threadCount(),
                    static_cast<long long>(QApplication::allWidgets().size()), qPrintable(what));
        std::fflush(stdout);
    };
    sample(0, QStringLiteral(" signed in"));
    QElapsedTimer clock;
    clock.start();
    Episode open = Episode::none;
    for (int minute = 0; minute < minutes; ++minute) {
        QString what = soak.chatMinute(minute);
        if (open != Episode::none) {
            if (const QString failed = soak.end(open); !failed.isEmpty()) {
                what += QStringLiteral(" END-FAILED(%1)").arg(failed);
                ++failures;
            }
            what += QStringLiteral(" %1 ended").arg(QString::fromLatin1(nameOf(open)));
            open = Episode::none;
        }
        // The last minute opens nothing it could not close.
        if (const Episode next = episodeAt(minute); next != Episode::none && minute + 1 < minutes) {
            if (const QString failed = soak.begin(next); !failed.isEmpty()) {
                what += QStringLiteral(" FAILED(%1)").arg(failed);
                ++failures;
                soak.end(next);
            } else {
                what += QStringLiteral(" %1 begun").arg(QString::fromLatin1(nameOf(next)));
                open = next;
            }
        }
        const qint64 due = (minute + 1) * minuteMs;
        if (clock.elapsed() > due)
            what += QStringLiteral(" (late by %1 ms)").arg(clock.elapsed() - due);
        idleUntil([&] { return clock.elapsed() >= due; }, minuteMs * 2);
        sample(minute + 1, what);
    }

    if (int(rss.size()) <= kFirstCounted + 1) {
        std::printf("# too few minutes for a slope\n");
        return 1;
    }
    const std::vector<double> counted(rss.begin() + kFirstCounted, rss.end());
    const double slope = slopeOf(counted);
    const double growth = rss.back() / rss[kFirstCounted];
    std::printf("# resident memory: minute 1 %.1f MB, minute %d %.1f MB, end %.1f MB\n", rss[1], kFirstCounted,
                rss[kFirstCounted], rss.back());
    benchsupport::figure("soak_slope_mb_per_min", slope, "MB/min", "<=0.5");
    benchsupport::figure("soak_end_to_minute5", growth, "x", "<=1.3");
    benchsupport::figure("soak_episode_failures", failures, "count", "=0");
    std::printf("soak %s\n", slope <= kSlopeTargetMb && growth <= kGrowthTarget && failures == 0 ? "met" : "NOT met");
    const int code = failures == 0 ? 0 : 1;
    if (held) {
        std::fflush(stdout);
        std::_Exit(code);
    }
    return code;
}
