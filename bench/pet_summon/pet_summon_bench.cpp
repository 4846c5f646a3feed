// The summon dialog of a server with 300 top-level channels (150 text, 150 voice): each run opens
// the dialog (which starts all 300 permission lookups at once), waits until the first answers are
// held, lets them go and times until the dialog lists its places, the remaining lookups' round
// trips on loopback included (target: median 150 ms). Against scripted servers.
//   ./bench_pet_summon [--runs N]
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

#include "../support/figure.h"
#include "../support/local_service_bench.h"
#include "core/pets/pet_states.h"
#include "features/pets/pet_summon_dialog.h"
#include "test_peer.h"

using namespace benchsupport;
using testpeer::Reply;

namespace {

constexpr int kChannels = 300;
constexpr int kDefaultRuns = 7;
constexpr double kTargetMs = 150;
constexpr int kOnTheWire = 6; // requests the network layer has open to one host

QByteArray channelList()
{
    Json list = Json::array();
    for (int i = 0; i < kChannels; ++i) {
        Json c = Json::object();
        c["id"] = "c" + std::to_string(i);
        c["name"] = "room " + std::to_string(i);
        c["type"] = i % 2 ? "voice" : "text";
        list.push_back(c);
    }
    Json reply = Json::object();
    reply["channels"] = list;
    return QByteArray::fromStdString(reply.dump());
}

int permissionAsks(const testpeer::TestPeer &peer)
{
    int n = 0;
    for (const testpeer::Request &r : peer.requests())
        n += r.path.endsWith(QLatin1String("/my-permissions"));
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    preferOffscreen();
    QApplication app(argc, argv);
    const int runs = runsOf(app.arguments(), kDefaultRuns);
    LocalBench bench;
    if (!bench.started)
        return 1;
    testpeer::TestPeer central;
    testpeer::TestPeer community;
    if (!central.listen() || !community.listen()) {
        std::fprintf(stderr, "the scripted servers could not listen\n");
        return 1;
    }
    central.route("GET", "/servers/s1/pet", Reply::json(200, "{}"));
    community.route("GET", "/pet",
                    Reply::json(200, R"({"remote":{"pet":{"name":"Miso","coat":"ginger"}},"place":{"kind":"hidden"},
                                         "can":{"summon":true}})"));
    community.route("GET", "/channels", Reply::json(200, channelList()));
    community.route("GET", "/voice/presence", Reply::json(200, R"({"channels":{"c1":[{"user_id":"a"}]}})"));
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), central.baseUrl()}});
    await(ApiConfig::initApiClients(testsupport::app()));
    await(testsupport::app().tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}),
                                                QStringLiteral("r")));
    SessionContext &session = bench.fx.session();
    session.pets().noteServerList({{QStringLiteral("s1"), community.baseUrl()}});
    const std::shared_ptr<PetWatch> pet = session.pets().watch(QStringLiteral("s1"));
    spinUntil([&] { return pet->state().read().hasView(); });
    if (!pet->state().read().hasView()) {
        std::fprintf(stderr, "the pet did not load\n");
        return 1;
    }

    QWidget window;
    window.resize(1200, 900);
    window.show();
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        auto gate = std::make_shared<testpeer::Gate>();
        for (int i = 0; i < kChannels; ++i)
            community.route("GET", QStringLiteral("/channels/c%1/my-permissions").arg(i),
                            Reply::json(200, R"({"permissions":131})").heldBy(gate));
        const int before = permissionAsks(community);
        auto *dialog = new pets_ui::PetSummonDialog(session, QStringLiteral("s1"), false, &window);
        dialog->resize(480, 860);
        dialog->show();
        // Every lookup is started at once; the network layer sends six to a host at a time, so
        // the clock starts once those six are held.
        spinUntil([&] { return permissionAsks(community) - before >= kOnTheWire; });
        if (permissionAsks(community) - before < kOnTheWire) {
            std::fprintf(stderr, "only %d permission lookups went out\n", permissionAsks(community) - before);
            return 1;
        }
        QElapsedTimer t;
        t.start();
        gate->open();
        spinUntil([&] {
            return dialog->places() && dialog->places()->size() == kChannels &&
                   dialog->findChild<QWidget *>(QStringLiteral("pet-summon-c%1").arg(kChannels - 1));
        });
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        delete dialog;
        spinUntil([] { return true; }, 0);
    }
    const double mid = median(ms);
    std::printf("summon of %d channels, after the answers: median %.1f ms over %d runs\n", kChannels, mid, runs);
    figure("pet_summon_300_after_answers_ms", mid, "ms", "<=150");
    return mid <= kTargetMs ? 0 : 2;
}
