// The kitten on the message box, as a user pays for it:
// - 10,000 pointer moves around its head: the step's mean cost (target 5 µs) and its redraws,
//   which must equal the changes of cell or swat;
// - one repaint of the perch (target 2 ms);
// - timers started by an idle perch in 5 s (target 0);
// - the pet card built and shown (target 60 ms).
// The times are processor time of all threads.
//   QT_QPA_PLATFORM=offscreen ./bench_pets
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/pets/pet_states.h"
#include "core/services/env.h"
#include "features/pets/pet_card.h"
#include "features/pets/pet_perch.h"
#include "kit/pets/pet_sheet_cache.h"
#include "session_fixture.h"
#include "test_peer.h"

namespace {

constexpr int kMoves = 10000;
constexpr int kPaints = 200;

// Qt's timers, counting each start.
class CountingTimers final : public TimerSource
{
public:
    std::shared_ptr<TimerHandle> start(QObject *context, std::chrono::milliseconds delay,
                                       std::function<void()> fn) override
    {
        ++started;
        return m_qt->start(context, delay, std::move(fn));
    }
    int started = 0;

private:
    std::unique_ptr<TimerSource> m_qt = makeQtTimerSource();
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    using benchsupport::figure;
    testsupport::SessionFixture fx;
    installPetPictures(testsupport::app());
    testpeer::TestPeer peer;
    if (!peer.listen())
        return 1;
    const Json pet{{"remote", {{"pet", {{"coat", "ginger"}, {"name", "Miso"}, {"food", 40}}}}},
                   {"place", {{"kind", "text"}, {"channel_id", "c1"}}},
                   {"my_bond", {{"hearts", 2}}},
                   {"can", {{"summon", true}}}};
    peer.route("GET", "/pet", testpeer::Reply::json(200, json::dump(pet)));
    peer.route("GET", "/servers/s1/pet", testpeer::Reply::json(200, "{}"));
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer.baseUrl()}});
    testsupport::await(ApiConfig::initApiClients(testsupport::app()));
    testsupport::await(
        fx.tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
    testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(fx.session(), peer.baseUrl()));
    SessionContext &session = fx.session();
    session.pets().noteServerList({{QStringLiteral("s1"), peer.baseUrl()}});
    const auto watch = session.pets().watch(QStringLiteral("s1"));
    QElapsedTimer wait;
    wait.start();
    while (!watch->state().read().hasView() && wait.elapsed() < 10000)
        runFor(10);
    if (!watch->state().read().hasView()) {
        std::fprintf(stderr, "the pet did not load\n");
        return 1;
    }

    CountingTimers timers;
    testsupport::app().setTimers(&timers);
    QWidget window;
    window.resize(900, 640);
    auto *column = new QVBoxLayout(&window);
    auto *list = new QWidget(&window);
    column->addWidget(list, 1);
    auto *composer = new QPushButton(QStringLiteral("Message"), &window);
    composer->setFixedHeight(56);
    column->addWidget(composer);
    pets_ui::PetPerch *perch =
        pets_ui::attachPetPerch(session, &window, composer, list, QStringLiteral("s1"), QStringLiteral("c1"), {});
    window.show();
    runFor(200);
    const std::optional<QPointF> head = perch->head();
    if (!head) {
        std::fprintf(stderr, "the kitten is not laid out\n");
        return 1;
    }

    // Pointer moves: a spiral in and out around the head, 8 ms apart on the perch's clock.
    {
        auto now = std::make_shared<std::chrono::microseconds>(0);
        perch->setClock([now] { return *now; });
        int redraws = 0;
        QObject::connect(&perch->rules(), &PetPerchRules::changed, [&redraws] { ++redraws; });
        int cellChanges = 0;
        PetCell lastCell = perch->rules().laser().cell;
        bool lastBatting = perch->rules().laser().batting;
        // The whole loop on one watch (reading the process's clock costs about as much as a step).
        benchsupport::Stopwatch t;
        t.start();
        for (int i = 0; i < kMoves; ++i) {
            *now += std::chrono::milliseconds(8);
            const double radius = 20 + 280 * std::abs(std::sin(i / 400.0));
            const double angle = i / 37.0;
            const QPointF at = *head + QPointF(radius * std::cos(angle), radius * std::sin(angle));
            perch->rules().mouseAt(at);
            const LaserState &laser = perch->rules().laser();
            if (laser.cell != lastCell || laser.batting != lastBatting)
                ++cellChanges;
            lastCell = laser.cell;
            lastBatting = laser.batting;
        }
        const double meanUs = t.processCpuMs() * 1000 / kMoves;
        std::printf("%d pointer moves: step %.2f µs mean; %d redraws, %d cell changes\n", kMoves, meanUs, redraws,
                    cellChanges);
        figure("pet_perch_step", meanUs, "us", "<=5");
        figure("pet_perch_redraws_minus_cell_changes", redraws - cellChanges, "", "==0");
        perch->rules().mouseAt(std::nullopt);
    }

    // One repaint of the perch, its cells cached.
    {
        QImage target(perch->size() * perch->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(perch->devicePixelRatioF());
        perch->render(&target);
        benchsupport::Stopwatch watch;
        watch.start();
        for (int i = 0; i < kPaints; ++i)
            perch->render(&target);
        const double ms = watch.processCpuMs() / kPaints;
        std::printf("perch repaint: %.3f ms\n", ms);
        figure("pet_perch_repaint", ms, "ms", "<=2");
    }

    // An idle perch: nothing starts a timer for 5 s.
    {
        runFor(100);
        const int before = timers.started;
        runFor(5000); // the idle time itself is what is measured
        std::printf("idle perch: %d timers started in 5 s\n", timers.started - before);
        figure("pet_perch_idle_wakeups", timers.started - before, "", "==0");
    }

    // The card, built and shown in the dialog form.
    {
        window.resize(1200, 800);
        runFor(50);
        benchsupport::Stopwatch watch;
        watch.start();
        const PetDialogOpened opened = pets_ui::openPetCard(&window, session, QStringLiteral("s1"));
        if (opened.content) {
            opened.content->grab();
        }
        const double ms = watch.processCpuMs();
        std::printf("pet card shown: %.1f ms\n", ms);
        figure("pet_card_show", ms, "ms", "<=60");
    }
    testsupport::app().setTimers(nullptr);
    return 0;
}
