// Figures for the people directory's cards:
// - hover: a 48-card grid (rows of equal height, three columns) on screen; the pointer enters
//   each card in turn and the hover glow is played frame by frame; every frame is timed, and the
//   paints of the other 47 cards are counted (they must stay at zero). Target: frames under 16 ms.
// - a cached card: a card built, laid out and painted for a person already parsed (its avatar
//   and banner colours cached), timed from construction to the end of its first paint. Target:
//   under 50 ms.
// - 1,000 friends: the friends view opened on its All tab with the friend store already loaded
//   (from a local scripted server), timed from construction to the end of its first painted frame.
//   Target: under 100 ms.
//   QT_QPA_PLATFORM=offscreen ./bench_people
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/env.h"
#include "core/services/friend_service.h"
#include "features/friends/friends_list.h"
#include "features/friends/friends_view.h"
#include "features/people/people_layouts.h"
#include "features/people/person_card.h"
#include "kit/controls/painted_list/painted_list_view.h"
#include "kit/theme/appearance_host.h"
#include "session_fixture.h"
#include "test_peer.h"

namespace {

constexpr int kCards = 48;
constexpr int kColumns = 3;
constexpr int kHoverFrames = 10; // frames of the 150 ms glow at 60 per second
constexpr int kCachedRounds = 50;
constexpr int kFriends = 1000;
constexpr int kFriendsRounds = 15;

QByteArray friendsReply()
{
    Json list = Json::array();
    for (int i = 0; i < kFriends; ++i) {
        const std::string n = std::to_string(i);
        list.push_back(Json{{"id", "f" + n},
                            {"user_id", "me"},
                            {"friend_id", "u" + n},
                            {"status", "accepted"},
                            {"created_at", "2026-01-01T00:00:00Z"},
                            {"friend", Json{{"id", "u" + n},
                                            {"username", "friend" + n},
                                            {"display_name", "Friend number " + n},
                                            {"tag", "0042"},
                                            {"status", i % 3 ? "online" : "offline"},
                                            {"last_seen", "2026-01-01T00:00:00Z"}}}});
    }
    return json::dump(Json{{"friends", list}});
}

Json answers(int i)
{
    const auto list = [](std::initializer_list<const char *> slugs, int weight) {
        Json out = Json::array();
        for (const char *s : slugs)
            out.push_back(Json{{"slug", s}, {"label", QString::fromLatin1(s) + QStringLiteral(" label")}, {"weight", weight}});
        return out;
    };
    return Json{{"langs", list({"en", "de", "fr"}, 0)},
                {"games", i % 2 ? list({"chess", "go", "poker", "bridge"}, 10 + i) : list({"chess"}, 5)},
                {"interests", list({"music", "film", "books", "hiking", "cooking"}, 0)}};
}

Person person(int i)
{
    return Person::fromJson(Json{{"id", QStringLiteral("u%1").arg(i)},
                                 {"username", QStringLiteral("person%1").arg(i)},
                                 {"display_name", QStringLiteral("Person number %1").arg(i)},
                                 {"tag", "0042"},
                                 {"status", i % 3 ? "online" : "away"},
                                 {"last_seen", "2026-01-01T00:00:00Z"},
                                 {"answers", answers(i)},
                                 {"shared_count", i % 4}});
}

struct Stats
{
    double mean = 0;
    double worst = 0;
};

Stats stats(const std::vector<double> &v)
{
    Stats s;
    for (double x : v)
        s.mean += x;
    s.mean /= double(v.size());
    s.worst = *std::max_element(v.begin(), v.end());
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Ends before the application object, with the requests it still holds (one made on first use
    // would end after main returns, under the network threads' state it closes).
    AppContext context;
    testsupport::setApp(&context);
    AppearanceHost host(testsupport::app().ui().theme());
    host.install();
    SessionContext &session = testsupport::session();
    const PersonAnswers mine = PersonAnswers::fromJson(answers(1));

    // ---- the grid
    QScrollArea window;
    window.resize(1200, 900);
    auto *grid = new QWidget;
    auto *column = new QVBoxLayout(grid);
    column->setSpacing(20);
    std::vector<people_ui::PersonCard *> cards;
    for (int r = 0; r < kCards / kColumns; ++r) {
        auto *rowBox = new QWidget(grid);
        auto *row = new people_ui::EqualHeightRow(20, 336, rowBox);
        for (int c = 0; c < kColumns; ++c) {
            auto *card = new people_ui::PersonCard(session, person(r * kColumns + c), mine, {}, rowBox);
            row->addWidget(card);
            cards.push_back(card);
        }
        column->addWidget(rowBox);
    }
    window.setWidget(grid);
    window.setWidgetResizable(true);
    window.show();
    // The window's first paints, to their end.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 20)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    std::vector<double> frames;
    long othersPainted = 0;
    for (int i = 0; i < kCards; ++i) {
        people_ui::PersonCard *card = cards[size_t(i)];
        std::vector<int> before;
        for (auto *c : cards)
            before.push_back(c->paintCount());
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), card->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(card, &enter);
        for (int f = 0; f < kHoverFrames; ++f) {
            QElapsedTimer timer;
            timer.start();
            QApplication::processEvents(); // the animation's update and its paint
            card->repaint();
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(card, &leave);
        // The card's own fade back (150 ms) ends before the next card is entered, so what the
        // next hover paints is only its own card.
        QElapsedTimer fade;
        fade.start();
        while (fade.elapsed() < 200)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        for (size_t k = 0; k < cards.size(); ++k)
            if (int(k) != i && cards[k]->paintCount() != before[k]) {
                othersPainted += cards[k]->paintCount() - before[k];
                if (qEnvironmentVariableIsSet("BENCH_PEOPLE_VERBOSE"))
                    std::printf("hovering %d painted %zu\n", i, k);
            }
    }
    const Stats hover = stats(frames);
    std::printf("hover, 48-card grid: %zu frames, mean %.3f ms, worst %.3f ms; other cards painted: %ld "
                "(target: frames under 16 ms, 0 other cards)\n",
                frames.size(), hover.mean, hover.worst, othersPainted);
    benchsupport::figure("hover_frame_worst_ms", hover.worst, "ms", "<16");
    benchsupport::figure("hover_other_cards_painted", double(othersPainted), "cards", "=0");

    // ---- a cached card
    std::vector<double> builds;
    const Person cached = person(7);
    for (int i = 0; i < kCachedRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto *card = new people_ui::PersonCard(session, cached, mine, {});
        card->resize(352, card->heightForWidth(352));
        const QPixmap shot = card->grab();
        builds.push_back(double(timer.nsecsElapsed()) / 1e6);
        delete card;
        if (shot.isNull())
            return 1;
    }
    const Stats built = stats(builds);
    std::printf("cached card built and painted: %d rounds, mean %.3f ms, worst %.3f ms (target: under 50 ms)\n",
                kCachedRounds, built.mean, built.worst);
    benchsupport::figure("cached_card_worst_ms", built.worst, "ms", "<50");

    // ---- 1,000 friends (the session's sign-in lines are not the view's work)
    QLoggingCategory::setFilterRules(QStringLiteral("vebrin.*=false"));
    testpeer::TestPeer peer;
    if (!peer.listen())
        return 1;
    peer.route("GET", "/friends", testpeer::Reply::json(200, friendsReply()));
    peer.route("GET", "/friends/requests/incoming", testpeer::Reply::json(200, R"({"requests":[]})"));
    peer.route("GET", "/friends/requests/outgoing", testpeer::Reply::json(200, R"({"requests":[]})"));
    peer.route("GET", "/friends/blocked", testpeer::Reply::json(200, R"({"blocked":[]})"));
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer.baseUrl()}});
    testsupport::await(ApiConfig::initApiClients(testsupport::app()));
    testsupport::await(
        testsupport::app().tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
    SessionContext &signedIn = testsupport::app().session();
    testsupport::await(signedIn.friends().ensureLoaded(), 30000);
    std::vector<double> opens;
    int shownRows = 0;
    for (int i = 0; i < kFriendsRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto *view = new friends_ui::FriendsView(signedIn, friends_ui::FriendsViewInputs{friends::FriendsTab::all});
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(1000, 800);
        view->show();
        QApplication::processEvents();
        view->repaint();
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        shownRows = int(view->list(friends::FriendsTab::all)->rows().size());
        delete view;
        QApplication::processEvents();
    }
    const Stats opened = stats(opens);
    std::sort(opens.begin(), opens.end());
    std::printf("1,000 friends opened on the All tab (%d rows): %d rounds, median %.3f ms, mean %.3f ms, "
                "worst %.3f ms (target: under 100 ms)\n",
                shownRows, kFriendsRounds, opens[opens.size() / 2], opened.mean, opened.worst);
    benchsupport::figure("friends_opened_median_ms", opens[opens.size() / 2], "ms", "<100");
    EnvFile::unload();
    return shownRows > kFriends ? 0 : 1; // the friends and their heading
}
