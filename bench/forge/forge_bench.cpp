// The forge and the rewards page offscreen, as processor time of every thread:
// - the forge with 200 items, from its creation over a shop that is ready at once to its first
//   whole picture (target: at most 150 ms);
// - a hover frame of its grid: the pointer moves onto a card and each frame of the 120 ms tint
//   is painted as the window does (target: at most 4 ms);
// - the forge show at 1920x1080 at 60 frames a second: a frame's 95th percentile (target: at most
//   8 ms) and the whole show as a share of one core (target: at most 40 %);
// - the rewards page with 300 catalogue items and 80 quests, from its creation over rewards
//   loaded already to its first whole picture (target: at most 100 ms);
// - buildQuests of 1,000 rules (target: at most 5 ms).
// Each figure is the median of the runs (the show's frame is the 95th percentile of all frames).
#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "../support/figure.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/rewards/quest_list.h"
#include "core/rewards/rewards_state.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/env.h"
#include "features/forge/forge_celebration.h"
#include "features/forge/forge_grid.h"
#include "features/forge/spark_forge_screen.h"
#include "features/rewards/quest_section.h"
#include "features/rewards/rewards_screen.h"
#include "session_fixture.h"
#include "test_peer.h"

using namespace std::chrono_literals;

namespace {

constexpr QSize kPage(960, 800);     // a settings page
constexpr QSize kWindow(1920, 1080); // the show's window
constexpr int kForgeItems = 200;
constexpr int kRewardItems = 300;
constexpr int kQuests = 80;
constexpr int kRules = 1000;
constexpr double kFrameMs = 1000.0 / 60;

double processMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double at(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

const char *kRarities[] = {"common", "uncommon", "rare", "legendary"};

// `n` catalogue items of the client's own catalogues (ids made unique), priced, hats first.
Json catalogueItems(int n, bool mixed)
{
    const auto &hats = cosmetics::hatCatalog();
    const auto &weapons = cosmetics::weaponCatalog();
    const auto &vehicles = cosmetics::vehicleCatalog();
    Json items = Json::array();
    for (int i = 0; i < n; ++i) {
        const int kind = mixed ? i % 3 : 0;
        const QString ref = kind == 0   ? hats[size_t(i) % hats.size()].id
                            : kind == 1 ? weapons[size_t(i) % weapons.size()].id
                                        : vehicles[size_t(i) % vehicles.size()].id;
        const char *kindName = kind == 0 ? "hat" : kind == 1 ? "weapon" : "vehicle";
        items.push_back(Json{{"id", QStringLiteral("%1:%2_%3").arg(QLatin1String(kindName), ref).arg(i)},
                             {"kind", kindName},
                             {"ref", ref},
                             {"name", ref},
                             {"rarity", kRarities[i % 4]},
                             {"sort_order", i},
                             {"price_sparks", 40 + 10 * (i % 30)}});
    }
    return items;
}

// `n` rules of distinct triggers, each for one of the hats among `items`.
Json rulesFor(const Json &items, int n)
{
    Json hats = Json::array();
    for (const Json &item : items)
        if (item["kind"] == "hat")
            hats.push_back(item["id"]);
    Json rules = Json::array();
    for (int i = 0; i < n; ++i)
        rules.push_back(Json{{"trigger", QStringLiteral("quest_%1").arg(i)},
                             {"item_id", hats[size_t(i) % hats.size()]},
                             {"is_enabled", true},
                             {"sparks", 10 * (i % 5)}});
    return rules;
}

// The rewards reply: `items`, every third owned, `quests` rules with progress on some.
Json rewardsJson(const Json &items, int quests)
{
    Json owned = Json::array();
    for (size_t i = 0; i < items.size(); i += 3)
        owned.push_back(Json{{"item_id", items[i]["id"]},
                             {"kind", items[i]["kind"]},
                             {"ref", items[i]["ref"]},
                             {"rarity", items[i]["rarity"]},
                             {"source", i % 2 ? "shop" : "feedback"},
                             {"is_new", i % 9 == 0}});
    const Json rules = rulesFor(items, quests);
    Json progress = Json::object();
    for (int i = 0; i < quests; i += 4)
        progress[QStringLiteral("quest_%1").arg(i).toStdString()] = Json{{"current", i % 7}, {"target", 10}};
    return Json{{"items", items},    {"owned", owned},       {"rules", rules},    {"worn_hat_id", items[0]["ref"]},
                {"unseen_count", 3}, {"progress", progress}, {"streak_days", 12}, {"onboarded", true}};
}

ShopState shopOf(int n)
{
    Json owned = Json::array();
    const Json items = catalogueItems(n, false); // all on the first shelf
    for (size_t i = 0; i < items.size(); i += 5)
        owned.push_back(items[i]["id"]);
    return ShopState::fromJson(Json{{"items", items}, {"owned", owned}, {"balance", 420}});
}

SparkForgeScreen::Calls readyForge(const ShopState &shop)
{
    SparkForgeScreen::Calls c;
    auto view = std::make_shared<rewards::ShopView>();
    c.load = [view, shop]() -> QCoro::Task<> {
        view->shop = shop;
        ++view->serial;
        co_return;
    };
    c.shown = [view] { return *view; };
    c.buy = [](RewardItem) -> QCoro::Task<BuyResult> { co_return BuyResult{}; };
    c.wear = [](RewardItem) -> QCoro::Task<bool> { co_return false; };
    c.packs = []() -> QCoro::Task<QList<SparksPack>> { co_return QList<SparksPack>{}; };
    c.checkout = [](QString) -> QCoro::Task<QString> { co_return QString(); };
    c.canBuy = [](QWidget *) -> QCoro::Task<bool> { co_return false; };
    c.openBrowser = [](QUrl) -> QCoro::Task<bool> { co_return false; };
    c.myProfile = []() -> QCoro::Task<std::optional<User>> { co_return std::nullopt; };
    c.track = [](QString, Json) {};
    c.now = [] { return QDateTime::currentDateTimeUtc(); };
    return c;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    testsupport::SessionFixture fx({.manualTimers = true});
    qint64 nowMs = 1'800'000'000'000;
    fx.app().setClock([&nowMs] { return nowMs; });
    testsupport::ManualTimers &timers = *fx.timers;
    testpeer::TestPeer peer;
    if (!peer.listen()) {
        std::fprintf(stderr, "the scripted server did not listen\n");
        return 1;
    }
    const Json rewardItems = catalogueItems(kRewardItems, true);
    peer.route("GET", QStringLiteral("/rewards/me"),
               testpeer::Reply::json(200, QByteArray::fromStdString(rewardsJson(rewardItems, kQuests).dump())));
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer.baseUrl()}});
    testsupport::await(ApiConfig::initApiClients(fx.app()));
    SessionContext &session = fx.session();
    // The rewards are loaded before any page opens, as after the home window's start.
    testsupport::await(session.rewards().reload());
    if (!session.rewards().rewards().read().rewards) {
        std::fprintf(stderr, "the rewards did not load\n");
        return 1;
    }

    // buildQuests of 1,000 rules.
    const Rewards many = Rewards::fromJson(rewardsJson(catalogueItems(kRules, false), kRules));
    std::vector<double> builds;
    qsizetype built = 0;
    for (int i = 0; i < std::max(runs, 20); ++i) {
        const double start = processMs();
        const QList<rewards::Quest> quests = rewards::buildQuests(many, {});
        const QList<rewards::QuestCategory> groups = rewards::buildQuestCategories(quests);
        builds.push_back(processMs() - start);
        built = quests.size();
        (void)groups;
    }

    // The forge with 200 items: created to first picture, then the hover frames.
    const ShopState shop = shopOf(kForgeItems);
    QImage page(kPage, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> opens;
    std::vector<double> hoverFrames;
    int cards = 0;
    for (int run = 0; run < runs; ++run) {
        const double start = processMs();
        auto forge = std::make_unique<SparkForgeScreen>(session, readyForge(shop), SparkForgeScreen::Options{});
        forge->setAttribute(Qt::WA_DontShowOnScreen);
        forge->resize(kPage);
        forge->show();
        for (int i = 0; i < 50 && !forge->shop(); ++i)
            QApplication::processEvents();
        QApplication::processEvents();
        forge->render(&page);
        opens.push_back(processMs() - start);
        ForgeGrid *grid = forge->grid();
        cards = int(grid->cards().size());
        settle();

        // The pointer onto a card in view, then each frame until the tint is full.
        const QPointF onto = grid->cardRect(run % 3).center();
        QMouseEvent move(QEvent::MouseMove, onto, grid->mapToGlobal(onto), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &move);
        const QString hovered = grid->cards().at(run % 3).item.id();
        for (int frame = 0; frame < 20 && grid->hover(hovered) < 1; ++frame) {
            const double begin = processMs();
            nowMs += 16;
            timers.fire(16ms);
            QApplication::processEvents();
            hoverFrames.push_back(processMs() - begin);
        }
    }

    // The forge show at 1920x1080, frame by frame at 60 fps.
    std::vector<double> showFrames;
    double showCpu = 0;
    QImage window(kWindow, QImage::Format_ARGB32_Premultiplied);
    std::vector<std::pair<double, double>> showAt; // (processor ms, show ms)
    for (int run = 0; run < runs; ++run) {
        forge::CelebrationItem item{QStringLiteral("hat"),   cosmetics::hatCatalog().front().id,
                                    QStringLiteral("Crown"), QStringLiteral("Legendary"),
                                    QColor(0xE8C98A),        true};
        ForgeCelebration::Hooks hooks;
        hooks.play = [](SoundType) {};
        hooks.stopOwn = [] {};
        hooks.wear = []() -> QCoro::Task<bool> { co_return true; };
        const double before = processMs();
        auto show = std::make_unique<ForgeCelebration>(item, forge::CelebrationWearer{QStringLiteral("You")}, false,
                                                       timers, fx.app().clock(), false, std::move(hooks));
        show->setAttribute(Qt::WA_DontShowOnScreen);
        show->resize(kWindow);
        show->show();
        QApplication::processEvents();
        const qint64 startMs = nowMs;
        for (double ms = kFrameMs; ms <= 3500 + kFrameMs; ms += kFrameMs) {
            const double begin = processMs();
            nowMs = startMs + qint64(ms);
            if (!timers.fire(16ms))
                break;
            show->render(&window); // the frame as the window paints it, without the platform's copy
            showFrames.push_back(processMs() - begin);
            showAt.emplace_back(showFrames.back(), ms);
        }
        showCpu += processMs() - before;
    }
    const double showShare = showCpu / runs / 3500 * 100;

    // The rewards page with 300 items and 80 quests: created to first picture.
    std::vector<double> rewardOpens;
    int shownItems = 0;
    int questCards = 0;
    for (int run = 0; run < runs; ++run) {
        const double start = processMs();
        auto screen = std::make_unique<RewardsScreen>(session);
        screen->setAttribute(Qt::WA_DontShowOnScreen);
        screen->resize(kPage);
        screen->show();
        QApplication::processEvents();
        screen->render(&page);
        rewardOpens.push_back(processMs() - start);
        shownItems = screen->shownItems();
        questCards = screen->questSection() ? screen->questSection()->questCount() : 0;
        settle();
    }

    std::printf("buildQuests of %d rules (%lld quests): median %.2f ms, worst %.2f ms (target <= 5)\n", kRules,
                qlonglong(built), at(builds, 0.5), at(builds, 1));
    std::printf("forge of %d items (%d cards on its first shelf) at %dx%d, created to first picture: median %.1f ms,"
                " worst %.1f ms (target <= 150)\n",
                kForgeItems, cards, kPage.width(), kPage.height(), at(opens, 0.5), at(opens, 1));
    std::printf("hover frame: median %.2f ms, p95 %.2f ms, worst %.2f ms over %zu frames (target <= 4)\n",
                at(hoverFrames, 0.5), at(hoverFrames, 0.95), at(hoverFrames, 1), hoverFrames.size());
    std::printf("show at %dx%d, %zu frames: median %.2f ms, p95 %.2f ms (target <= 8), worst %.2f ms\n",
                kWindow.width(), kWindow.height(), showFrames.size(), at(showFrames, 0.5), at(showFrames, 0.95),
                at(showFrames, 1));
    std::printf("whole show: %.1f %% of one core at 60 fps (target <= 40)\n", showShare);
    std::sort(showAt.begin(), showAt.end(), std::greater<>());
    std::printf("slowest show frames:");
    for (size_t i = 0; i < std::min<size_t>(12, showAt.size()); ++i)
        std::printf(" %.1f ms at %.0f;", showAt[i].first, showAt[i].second);
    std::printf("\n");
    std::printf("rewards page of %d items (%d shown) and %d rules (%d quests shown): median %.1f ms,"
                " worst %.1f ms (target <= 100)\n",
                kRewardItems, shownItems, kQuests, questCards, at(rewardOpens, 0.5), at(rewardOpens, 1));
    benchsupport::figure("forge_build_quests_1000_ms", at(builds, 0.5), "ms", "<=5");
    benchsupport::figure("forge_open_200_items_ms", at(opens, 0.5), "ms", "<=150");
    benchsupport::figure("forge_hover_frame_ms", at(hoverFrames, 0.5), "ms", "<=4");
    benchsupport::figure("forge_show_frame_p95_ms", at(showFrames, 0.95), "ms", "<=8");
    benchsupport::figure("forge_show_core_share", showShare, "%", "<=40");
    benchsupport::figure("rewards_open_300_items_80_quests_ms", at(rewardOpens, 0.5), "ms", "<=100");
    EnvFile::unload();
    return 0;
}
