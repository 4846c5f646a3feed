// The program stack in a room of the media server: each client is a media plug-in with a native
// half of its own (test tone microphone), the room's peer connections over it and a room client,
// as the program joins a voice channel; the grants come from the local service.
#include "room_figures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <unistd.h>

#include "../support/process_time.h"
#include "../support/room_member.h"
#include "localsvc_fixture.h"
#include "reference_pair.h"

namespace roombench {

namespace {

using benchroom::Grant;
using benchroom::spinFine;
using benchroom::spinFor;
using svctest::Account;
using svctest::Raw;
using svctest::request;
using Client = benchroom::RoomMember;

constexpr int kCpuSpanMs = 10000; // each processor time figure's span
constexpr int kGapSpanMs = 1000;  // the steady tone after it was first heard, for lost sound
// From the microphones shut to a silent room's figures: a quiet sender goes on for two seconds
// before it stops sending.
constexpr int kSilenceSettleMs = 3000;

// A community of `people` accounts (the first owns it) with a voice channel.
struct Community
{
    svctest::ServiceFixture &fx;
    QList<Account> people;
    QString api;
    QString room;

    Community(svctest::ServiceFixture &service, int count) : fx(service)
    {
        for (int i = 0; i < count; ++i)
            people.append(fx.signUp(QStringLiteral("person%1").arg(i)));
        const Account &owner = people.first();
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Media"}, {"api_url", ""}, {"is_public", false}}, owner.access);
        api = json::text(created.body["server"]["api_url"]).value_or(QString());
        const QString voice = json::text(request("POST", api + QStringLiteral("/channels"),
                                                 Json{{"name", "Lounge"}, {"type", "voice"}}, owner.access)
                                             .body["id"])
                                  .value_or(QString());
        room = QStringLiteral("channel_") + voice;
        const Raw invite = request("POST", api + QStringLiteral("/invites"), Json::object(), owner.access);
        for (int i = 1; i < count; ++i)
            request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}},
                    people[i].access);
    }
    Grant grant(int person) const { return benchroom::grantFor(api, room, people[person]); }
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

using benchsupport::cpuSecondsOf;

// Processor time of this process's threads by name (digits dropped: "queue12:src" and
// "queue3:src" are one kind), in clock ticks.
std::map<QString, long long> threadTicks()
{
    std::map<QString, long long> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (open < 0 || close < open || fields.size() < 13)
            continue;
        QString name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        name.remove(QRegularExpression(QStringLiteral("[0-9]+")));
        out[name] += fields[11].toLongLong() + fields[12].toLongLong();
    }
    return out;
}

// The busiest kinds of thread between two readings, "name share%" a line, % of one core.
QString busiest(const std::map<QString, long long> &before, const std::map<QString, long long> &after, double seconds)
{
    std::vector<std::pair<double, QString>> shares;
    for (const auto &[name, ticks] : after) {
        const auto it = before.find(name);
        const double spent = double(ticks - (it == before.end() ? 0 : it->second)) / double(sysconf(_SC_CLK_TCK));
        shares.emplace_back(100.0 * spent / seconds, name);
    }
    std::sort(shares.rbegin(), shares.rend());
    QString out;
    for (std::size_t i = 0; i < shares.size() && i < 12 && shares[i].first >= 0.1; ++i)
        out += QStringLiteral("%1 %2%\n").arg(shares[i].second).arg(shares[i].first, 0, 'f', 1);
    return out;
}

// From the first one's join to its first sample of the other's tone, the other already publishing.
double joinOnce(const Community &c, int jitterBufferMs)
{
    Client other(jitterBufferMs, 660);
    const Grant g = c.grant(1);
    if (!other.room.connectTo(g.url, g.token) ||
        !spinFine([&] { return other.room.state() == media::room::Room::State::Connected; }, 10000))
        return -1;
    spinFor(1500); // its publisher connection is up
    Client joining(jitterBufferMs, 440);
    const Grant mine = c.grant(0);
    QElapsedTimer t;
    t.start();
    if (!joining.room.connectTo(mine.url, mine.token))
        return -1;
    return spinFine([&] { return joining.hears(0); }, 10000) ? double(t.nsecsElapsed()) / 1e6 : -1;
}

// As users hear it: the tone in the speaker's microphone, through its capture, the isolator (on,
// as the program starts, then off), the room, to the listener's output. Timed from the tone
// reaching the microphone, heard there the way the output is: the feed's own way into the sound
// server is the bench's stand-in for a mouth, not a part of the program's path.
void measureMicrophone(const Community &c, int runs, media::reference::SoundListener *listener, Figures &out)
{
    // Each try that gave no figure is counted by what failed, for a missing figure's reason.
    int neverQuiet = 0, unheardAtMicrophone = 0, unheardAtOutput = 0;
    media::reference::ToneFeed voice;
    if (!listener)
        out.micSkipped = QStringLiteral("no listener at the output");
    else if (!voice.start(kMicrophoneFeed))
        out.micSkipped = QStringLiteral("the tone feed did not start");
    else if (media::reference::SoundListener atMicrophone; !atMicrophone.start(kMicrophone))
        out.micSkipped = QStringLiteral("the microphone could not be listened to");
    else {
        Client a(50, 440, QString::fromLatin1(kMicrophone)), b(50, 660);
        b.setMic(false);
        const Grant ga = c.grant(0), gb = c.grant(1);
        a.room.connectTo(ga.url, ga.token);
        b.room.connectTo(gb.url, gb.token);
        if (spinFine([&] { return b.hears(0); }, 15000)) {
            for (const bool isolated : {true, false}) {
                a.setIsolation(isolated);
                for (int i = 0; i < runs; ++i) {
                    voice.setOn(false);
                    spinFor(100);
                    if (!listener->waitQuiet(0.005, 300, 3000)) {
                        ++neverQuiet;
                        continue;
                    }
                    listener->arm(0.05);
                    atMicrophone.arm(0.05);
                    voice.setOn(true);
                    const double ms = listener->waitLoud(3000);
                    const double fed = atMicrophone.waitLoud(3000);
                    unheardAtMicrophone += fed < 0 ? 1 : 0;
                    unheardAtOutput += fed >= 0 && ms < 0 ? 1 : 0;
                    if (ms < 0 || fed < 0)
                        continue;
                    (isolated ? out.micToEarMs : out.micToEarBareMs).push_back(ms - fed);
                    out.micFeedMs.push_back(fed);
                    // Sound lost on the way; the isolator takes much of a steady tone for noise.
                    if (!isolated)
                        out.micGapsPct = std::max(out.micGapsPct, listener->quietShare(0.05, kGapSpanMs));
                }
            }
        } else {
            out.micSkipped = QStringLiteral("the listener heard nothing of the speaker within 15 s");
        }
    }
    if (out.micSkipped.isEmpty() && (out.micToEarMs.empty() || out.micToEarBareMs.empty()))
        out.micSkipped = QStringLiteral("of %1 tries, %2 found the output never quiet, %3 heard no tone in the "
                                        "microphone, %4 heard it there but not at the output")
                             .arg(2 * runs)
                             .arg(neverQuiet)
                             .arg(unheardAtMicrophone)
                             .arg(unheardAtOutput);
}

} // namespace

QString makeMicrophone()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                          QStringLiteral("master=%1.monitor").arg(QLatin1String(kMicrophoneFeed)),
                                          QStringLiteral("source_name=%1").arg(QLatin1String(kMicrophone))});
    if (!pactl.waitForFinished(5000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return QStringLiteral("pactl could not make the microphone: ") +
               QString::fromLocal8Bit(pactl.readAllStandardError());
    return {};
}

Figures measure(int runs, media::reference::SoundListener *listener)
{
    Figures out;
    benchroom::MediaService ground;
    if (!ground.fx) {
        out.skipped = ground.why;
        return out;
    }
    svctest::ServiceFixture &fx = *ground.fx;
    Community c(fx, 4);

    for (int i = 0; i < runs; ++i)
        for (const int jitterMs : {200, 50})
            if (const double ms = joinOnce(c, jitterMs); ms >= 0)
                out.joinMs[jitterMs].push_back(ms);
            else
                ++out.joinsUnheard;

    if (listener) {
        Client a(50, 440), b(50, 660);
        const Grant ga = c.grant(0), gb = c.grant(1);
        a.room.connectTo(ga.url, ga.token);
        b.room.connectTo(gb.url, gb.token);
        if (spinFine([&] { return a.hears(0) && b.hears(0); }, 15000)) {
            for (int i = 0; i < runs; ++i) {
                a.setMic(false);
                b.setMic(false);
                spinFor(100);
                if (!listener->waitQuiet(0.005, 300, 3000))
                    continue;
                listener->arm(0.05);
                a.setMic(true); // heard through b's output only
                if (const double ms = listener->waitLoud(3000); ms >= 0)
                    out.mouthToEarMs.push_back(ms);
                spinFor(200);
            }
        }
    }

    measureMicrophone(c, runs, listener, out);

    // The listener is the bench's, not a member's: the processor time figures leave it out.
    if (listener)
        listener->stop();
    {
        std::vector<std::unique_ptr<Client>> four;
        for (int i = 0; i < 4; ++i) {
            four.push_back(std::make_unique<Client>(50, 440 + 110 * i));
            const Grant g = c.grant(i);
            four.back()->room.connectTo(g.url, g.token);
        }
        const auto heard = [&] {
            int n = 0;
            for (const auto &client : four)
                for (int r = 0; r < 3; ++r)
                    n += client->hears(r) ? 1 : 0;
            return n;
        };
        spinFine([&] { return heard() == 12; }, 20000);
        out.heardInFour = heard();
        spinFor(1000);
        QFile pidFile(ground.server.folder() + QStringLiteral("/janus.pid"));
        const qint64 serverPid = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
        // Over kCpuSpanMs: this process per client (% of one core), the media server, and the threads.
        const auto sample = [&](double &perClient, double &server, QString &threads) {
            const double ours = processCpuSeconds();
            const double serverBefore = serverPid > 0 ? cpuSecondsOf(serverPid) : -1;
            const std::map<QString, long long> ticks = threadTicks();
            QElapsedTimer wall;
            wall.start();
            // Waited in one loop: the program's own timers and events alone wake this thread.
            QEventLoop loop;
            QTimer::singleShot(kCpuSpanMs, &loop, &QEventLoop::quit);
            loop.exec();
            const double seconds = double(wall.nsecsElapsed()) / 1e9;
            perClient = 100.0 * (processCpuSeconds() - ours) / seconds / 4.0;
            if (serverBefore >= 0)
                server = 100.0 * (cpuSecondsOf(serverPid) - serverBefore) / seconds;
            threads = busiest(ticks, threadTicks(), seconds);
        };
        sample(out.cpuPerSpeakingPct, out.serverCpuPct, out.threadsSpeaking);
        for (const auto &client : four)
            client->setMic(false);
        spinFor(kSilenceSettleMs);
        sample(out.cpuPerSilentPct, out.serverSilentCpuPct, out.threadsSilent);
    }
    return out;
}

} // namespace roombench
