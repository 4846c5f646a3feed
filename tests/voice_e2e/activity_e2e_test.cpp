// Games beside the voice room end to end: the owner in the program's windows with the game's page
// in a real web view window, the member on the chat driver's voice engine with the program's own
// controller and adapter and the test as its page, over the real media server. Chess: the owner's
// moves are clicks on the board (mouse events into the web view's input widget), the member's are
// its page's peer messages; each reaches the other side; the owner's window closed and opened
// again mid-game gets a fresh "init" and the moves so far; the mate is attested once by each. The
// egg hunt: a round started by a click on the owner's page, each side told only its own role, one
// grab, the same result on both. The shared world: joined by a click, its tick on the page, and a
// round's forced end shown as one card and marked seen once. The call's kingdom resumes in a window
// opened again. The rhythm ride: a featured song previewed and picked, the start and, when the
// ride ends, the finish attested by both, and the owner's page showing the ride over.
#include <QPointer>
#include <QtTest>

#include <QAbstractButton>
#include <QApplication>

#include "core/activities/activity_window.h"
#include "core/activities/activity_window_module.h"
#include "core/activities/quorin_kingdom_adapter.h"
#include "core/api/api_client.h"
#include "core/home/home_controller.h"
#include "core/home/round_results.h"
#include "core/media/room/data_topics.h"
#include "features/shell/shell_hooks.h"
#include "features/voice/activities/voice_activity_view.h"
#include "features/voice/voice_channel_content.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "screens.h"
#include "test_registry.h"
#include "voice_e2e_fixture.h"

#include <unistd.h>

using voice_view::VoiceViewMode;
using voicee2e::VoiceRoomFixture;

namespace {

// As root, where the renderer's sandbox cannot start: no sandbox.
const bool webSetUp = [] {
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

// Hands the program the real window and keeps the newest, so the test can read its page.
class TapHost final : public activities::ActivityWindowHost
{
public:
    explicit TapHost(std::shared_ptr<activities::ActivityWindowHost> real) : m_real(std::move(real)) {}
    void open(const activities::ActivityWindowConfig &config, Opened opened) override
    {
        ++asked;
        m_real->open(config, [this, opened = std::move(opened)](std::unique_ptr<activities::ActivityWindow> w) {
            window = w.get();
            ++windows;
            opened(std::move(w));
        });
    }
    activities::ActivityWindow *window = nullptr;
    int windows = 0;
    int asked = 0;

private:
    std::shared_ptr<activities::ActivityWindowHost> m_real;
};

// One attestation the service answered.
struct Attest
{
    QByteArray path;
    Json body;
    int status = 0;
};

// Fool's mate: four moves, the last one mates.
struct Ply
{
    const char *from;
    const char *to;
    const char *san;
};
constexpr Ply kMate[] = {{"f2", "f3", "f3"}, {"e7", "e5", "e5"}, {"g2", "g4", "g4"}, {"d8", "h4", "Qh4#"}};

} // namespace

class TestActivityEndToEnd : public VoiceRoomFixture
{
    Q_OBJECT

    std::shared_ptr<TapHost> m_host;

    VoiceChannelContent *memberArea() const { return find<VoiceChannelContent>(QStringLiteral("voice-member-area")); }

    // The owner's page's answer to `script`, none when it gave none within 5 s.
    std::optional<QString> page(const QString &script)
    {
        if (!m_host->window)
            return std::nullopt;
        auto result = std::make_shared<std::optional<std::optional<QString>>>();
        m_host->window->evaluate(script, [result](std::optional<QString> r) { *result = std::move(r); });
        svctest::spinUntil([&] { return result->has_value(); }, 5000);
        return result->has_value() ? **result : std::nullopt;
    }
    // The owner's page's game: {"w", "b", "id", "sans", "self"}; none while the page is not up.
    std::optional<Json> game()
    {
        const auto text = page(QStringLiteral(
            "typeof game === 'undefined' ? '' : JSON.stringify({w: white, b: black, id: gameId(), sans: game.history(),"
            " self: self && self.id})"));
        return text && !text->isEmpty() ? json::parse(text->toUtf8()) : std::nullopt;
    }
    qsizetype plies()
    {
        const auto g = game();
        return g ? qsizetype((*g)["sans"].size()) : -1;
    }

    // The web view of the owner's open page window.
    QWidget *webView() const
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            for (QWidget *child : top->findChildren<QWidget *>())
                if (child->inherits("QWebEngineView"))
                    return child;
        }
        return nullptr;
    }
    // The middle of `square` on the owner's board, where the page draws it.
    std::optional<QPoint> squareAt(const char *square)
    {
        const auto rect = page(QStringLiteral("JSON.stringify(document.querySelector('[data-square=%1]')"
                                              ".getBoundingClientRect())")
                                   .arg(QLatin1String(square)));
        const auto r = rect ? json::parse(rect->toUtf8()) : std::nullopt;
        if (!r || !r->is_object())
            return std::nullopt;
        return QPoint(int((*r)["x"].get<double>() + (*r)["width"].get<double>() / 2),
                      int((*r)["y"].get<double>() + (*r)["height"].get<double>() / 2));
    }
    // A left click at `at` on the owner's page, into the web view's input widget.
    bool click(QPoint at)
    {
        QWidget *view = webView();
        if (!view)
            return false;
        QTest::mouseClick(view->focusProxy() ? view->focusProxy() : view, Qt::LeftButton, {}, at);
        return true;
    }

    // The member's page messages of kind `t` since event `from`.
    QList<Json> memberPage(qsizetype from, const char *t) const
    {
        QList<Json> out;
        for (qsizetype i = from; i < member->events.size(); ++i) {
            const Json &e = member->events[i];
            if (e.value("event", std::string()) == "activity_page" && e["message"].value("t", std::string()) == t)
                out << e["message"];
        }
        return out;
    }
    // The member's page posts `message`.
    bool memberPosts(const Json &message)
    {
        return ask(Json{{"cmd", "activity_page"}, {"message", message}}, "activity_posted").has_value();
    }
    bool memberSends(const Json &data)
    {
        return memberPosts(Json{{"t", "net.send"}, {"data", json::dump(data).toStdString()}, {"reliable", true}});
    }
    // The peer data the member's page got from the owner since event `from`.
    QList<Json> memberHeard(qsizetype from) const
    {
        QList<Json> out;
        for (const Json &m : memberPage(from, "net.recv"))
            if (json::text(m.value("from", Json())) == adaId)
                if (const auto d = json::parse(QByteArray::fromStdString(m.value("data", std::string()))))
                    out << *d;
        return out;
    }

    // Both in "Voice", the member's game `activity` open and its page ready (its "init" came), the
    // owner's room in `mode` with the game's window open and `pageUp` true of its page. Empty, or
    // why not.
    QString bothInGame(const char *activity, VoiceViewMode mode, const std::function<bool()> &pageUp)
    {
        if (!webSetUp || qEnvironmentVariableIsEmpty("VEBRIN_ACTIVITY_MODULE"))
            return QStringLiteral("VEBRIN_ACTIVITY_MODULE names no web window module");
        m_host = std::make_shared<TapHost>(std::make_shared<activities::ModuleWindowHost>(
            qEnvironmentVariable("VEBRIN_ACTIVITY_MODULE"), QStringLiteral(":/activities")));
        // On the service's context, which the sign-in takes.
        const auto installHost = [this] { shellHooks(testsupport::app()).activityWindow = m_host; };
        if (const QString failed = bothInVoice(installHost); !failed.isEmpty())
            return failed;
        const qsizetype from = member->events.size();
        const auto opened = ask(Json{{"cmd", "activity_open"}, {"activity", activity}}, "activity_opened");
        if (!opened || !opened->value("ok", false))
            return whole(QStringLiteral("the member's game did not open: ") + why());
        if (!memberPosts(Json{{"t", "ready"}}) ||
            !svctest::spinUntil([&] { return !memberPage(from, "init").isEmpty(); }, 5000))
            return whole(QStringLiteral("the member's page got no init: ") + why());

        VoiceChannelContent *area = memberArea();
        if (!area)
            return QStringLiteral("no member area");
        area->setMode(mode);
        if (!qobject_cast<VoiceActivityView *>(area->body()))
            return QStringLiteral("the game's mode shows no activity view");
        if (!svctest::spinUntil(pageUp, scaledMs(30000)))
            return QStringLiteral("the owner's page did not come up (%1 windows)").arg(m_host->windows);
        return QString();
    }
    QString bothAtTheBoard()
    {
        return bothInGame("chess", VoiceViewMode::chess, [&] {
            const std::optional<Json> g = game();
            return g && (*g)["w"].is_string() && (*g)["b"].is_string() && (*g)["self"] == adaId.toStdString();
        });
    }
    // The owner's egg hunt page: {"self", "players", "round", "role", "result"}.
    std::optional<Json> hunt()
    {
        const auto text = page(QStringLiteral(
            "typeof round === 'undefined' ? '' : JSON.stringify({self: self && self.id, players: players.length,"
            " round: round && round.id, role: mine && mine.role, result: done && done.result,"
            " grabbed: done && done.grabbed, status: document.getElementById('status').textContent})"));
        return text && !text->isEmpty() ? json::parse(text->toUtf8()) : std::nullopt;
    }
    // A click on the owner's page on the element `selector` picks.
    bool clickOn(const QString &selector)
    {
        const auto rect =
            page(QStringLiteral("JSON.stringify(document.querySelector('%1').getBoundingClientRect())").arg(selector));
        const auto r = rect ? json::parse(rect->toUtf8()) : std::nullopt;
        if (!r || !r->is_object())
            return false;
        return click(QPoint(int((*r)["x"].get<double>() + (*r)["width"].get<double>() / 2),
                            int((*r)["y"].get<double>() + (*r)["height"].get<double>() / 2)));
    }
    // The member's adapter's "x" messages named `name` since event `from`.
    QList<Json> memberX(qsizetype from, const char *name) const
    {
        QList<Json> out;
        for (const Json &m : memberPage(from, "x"))
            if (m.value("name", std::string()) == name)
                out << m;
        return out;
    }
    static int scaledMs(int ms) { return testsupport::scaledMs(ms); }

    // Ply `i` of the mate by whoever is to move; empty when the other side saw it within 500 ms.
    QString play(int i, const Json &seat)
    {
        const Ply &ply = kMate[i];
        const bool ownerMoves = json::text(seat[i % 2 == 0 ? "w" : "b"]) == adaId;
        const QString gameId = json::text(seat["id"]).value_or(QString());
        QElapsedTimer since;
        if (ownerMoves) {
            const qsizetype from = member->events.size();
            const std::optional<QPoint> at = squareAt(ply.from), to = squareAt(ply.to);
            if (!at || !to)
                return QStringLiteral("the board has no %1 or %2").arg(QLatin1String(ply.from), QLatin1String(ply.to));
            if (!click(*at))
                return QStringLiteral("no page window");
            since.start();
            click(*to);
            const auto seen = [&] {
                for (const Json &d : memberHeard(from))
                    if (d.value("ply", 0) == i + 1 && d.value("san", std::string()) == ply.san &&
                        json::text(d.value("game", Json())) == gameId)
                        return true;
                return false;
            };
            if (!svctest::spinUntil(seen, scaledMs(5000)))
                return whole(QStringLiteral("the member did not see the owner's %1: ").arg(QLatin1String(ply.san)) +
                             why());
        } else {
            since.start();
            if (!memberSends(Json{{"game", gameId.toStdString()}, {"ply", i + 1}, {"san", ply.san}}))
                return QStringLiteral("the member's page could not post");
            if (!svctest::spinUntil([&] { return plies() == i + 1; }, scaledMs(5000)))
                return QStringLiteral("the owner did not see the member's ") + QLatin1String(ply.san);
        }
        if (since.elapsed() > scaledMs(500))
            return QStringLiteral("%1 took %2 ms to arrive").arg(QLatin1String(ply.san)).arg(since.elapsed());
        return QString();
    }

private Q_SLOTS:
    void cleanup()
    {
        if (fx)
            shellHooks(testsupport::app()).activityWindow.reset();
        endRoom();
        m_host.reset();
    }

    // Four moves each way of the board, the owner's window opened again after the second: a fresh
    // "init", the page catches up on the member's moves, and the mate is attested by each account
    // with the same report.
    void chessPlaysOverTheRoom()
    {
        auto attests = std::make_shared<QList<Attest>>(); // the observer may outlive a failed check
        const QString failed = bothAtTheBoard();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        fx->service->setRequestObserver([attests](const localsvc::HttpRequest &request,
                                                  const localsvc::HttpResponse &response) {
            if (request.method == "POST" && request.path.contains("/chess/games/") && request.path.endsWith("/attest"))
                attests->append({request.path, json::parse(request.body).value_or(Json()), response.status});
        });
        const Json seat = *game();
        const QString gameId = json::text(seat["id"]).value_or(QString());
        QVERIFY(seat["sans"].empty());
        QVERIFY2((seat["w"] == adaId.toStdString()) != (seat["b"] == adaId.toStdString()),
                 qPrintable(QString::fromStdString(seat.dump())));

        for (int i = 0; i < 2; ++i) {
            const QString moved = play(i, seat);
            QVERIFY2(moved.isEmpty(), qPrintable(moved));
        }

        // The window closed mid-game: the button comes back, and the page opened by it starts anew
        // with an "init" of its own, asks for the moves so far and takes the member's answer.
        QWidget *window = webView() ? webView()->window() : nullptr;
        QVERIFY(window);
        window->close();
        auto *button = find<QAbstractButton>(QStringLiteral("activity-open-window"));
        QVERIFY(button);
        QVERIFY(svctest::spinUntil([&] { return button->isVisible(); }, 5000));
        const qsizetype beforeReopen = member->events.size();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(svctest::spinUntil([&] { return m_host->windows == 2; }, scaledMs(10000)));
        QVERIFY(svctest::spinUntil(
            [&] {
                const auto g = game();
                return g && (*g)["self"] == adaId.toStdString() && json::text((*g)["id"]) == gameId;
            },
            scaledMs(20000)));
        QVERIFY2(svctest::spinUntil(
                     [&] {
                         for (const Json &d : memberHeard(beforeReopen))
                             if (d.value("want", std::string()) == "moves")
                                 return true;
                         return false;
                     },
                     scaledMs(5000)),
                 "the reopened page did not ask for the moves");
        QVERIFY(memberSends(Json{{"game", gameId.toStdString()}, {"sans", Json::array({"f3", "e5"})}}));
        QVERIFY(svctest::spinUntil([&] { return plies() == 2; }, scaledMs(5000)));

        for (int i = 2; i < 4; ++i) {
            const QString moved = play(i, seat);
            QVERIFY2(moved.isEmpty(), qPrintable(moved));
        }
        // The member's page saw the same mate and reports it as the owner's did.
        const Json report{{"t", "x"},
                          {"name", "game.attest"},
                          {"gameId", gameId.toStdString()},
                          {"white", seat["w"]},
                          {"black", seat["b"]},
                          {"sans", Json::array({"f3", "e5", "g4", "Qh4#"})},
                          {"watchersAtStart", Json::array()},
                          {"watchersAtEnd", Json::array()}};
        QVERIFY(memberPosts(report));
        QVERIFY2(svctest::spinUntil([&] { return attests->size() == 2; }, scaledMs(10000)),
                 qPrintable(QString::number(attests->size())));
        QCOMPARE((*attests)[0].path, (*attests)[1].path);
        QVERIFY((*attests)[0].path.contains(voiceId.toUtf8()));
        QVERIFY2((*attests)[0].body == (*attests)[1].body,
                 qPrintable(QString::fromStdString((*attests)[0].body.dump())));
        QVERIFY((*attests)[0].body["sans"] == report["sans"]);
        QCOMPARE((*attests)[0].status, 201);
        QCOMPARE((*attests)[1].status, 201);
    }
    // An egg hunt round: the owner presses "Start a round" on its page, the member's page hears the
    // round and joins; each learns only its own role; the one who is not the fox grabs an egg (a
    // click on the owner's page or the member's page's request), and both read the same result.
    void anEggHuntRoundEndsTheSameForBoth()
    {
        const QString failed = bothInGame("kessotrail", VoiceViewMode::kessoTrail, [&] {
            const std::optional<Json> h = hunt();
            return h && (*h)["self"] == adaId.toStdString() && (*h)["players"] == 2;
        });
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const qsizetype from = member->events.size();
        QVERIFY(clickOn(QStringLiteral("#start")));
        QString roundId;
        QVERIFY2(svctest::spinUntil(
                     [&] {
                         for (const Json &d : memberHeard(from))
                             if (d.contains("round"))
                                 roundId = json::text(d["round"]).value_or(QString());
                         return !roundId.isEmpty();
                     },
                     scaledMs(5000)),
                 "the member did not hear the round");
        QVERIFY(memberPosts(Json{{"t", "x"}, {"name", "round.me"}, {"id", roundId.toStdString()}}));
        QVERIFY(svctest::spinUntil([&] { return !memberX(from, "round.mine").isEmpty(); }, scaledMs(5000)));
        const Json memberMine = memberX(from, "round.mine").first();
        std::optional<Json> h;
        QVERIFY(svctest::spinUntil([&] { return (h = hunt()) && (*h)["role"].is_string(); }, scaledMs(5000)));
        const std::string memberRole = memberMine.value("role", std::string());
        const std::string ownerRole = (*h)["role"].get<std::string>();
        // Two players: one fox, one guide; each sees only its own secret.
        QVERIFY2((memberRole == "fox") != (ownerRole == "fox"),
                 qPrintable(QString::fromStdString(memberRole + " " + ownerRole)));
        QCOMPARE(memberMine.contains("bomb"), memberRole == "fox");
        QCOMPARE(memberMine.contains("safe"), memberRole == "guide");
        QVERIFY(!memberMine["round"].contains("roles"));

        const qsizetype beforeGrab = member->events.size();
        if (ownerRole == "fox") {
            QVERIFY(memberPosts(Json{{"t", "x"}, {"name", "round.grab"}, {"id", roundId.toStdString()}, {"egg", 4}}));
        } else {
            QVERIFY(clickOn(QStringLiteral("[data-egg=\"4\"]")));
            // The owner's page says the round is over; the member's reads its result.
            QVERIFY(svctest::spinUntil(
                [&] {
                    for (const Json &d : memberHeard(beforeGrab))
                        if (json::text(d.value("over", Json())) == roundId)
                            return true;
                    return false;
                },
                scaledMs(5000)));
            QVERIFY(memberPosts(Json{{"t", "x"}, {"name", "round.result"}, {"id", roundId.toStdString()}}));
        }
        if (!svctest::spinUntil([&] { return !memberX(beforeGrab, "round.done").isEmpty(); }, scaledMs(5000)))
            QFAIL(qPrintable(whole(QStringLiteral("no result at the member (owner %1): ")
                                       .arg(QString::fromStdString(hunt().value_or(Json()).dump())) +
                                   why())));
        const Json memberDone = memberX(beforeGrab, "round.done").first();
        if (ownerRole == "fox")
            QVERIFY(memberSends(Json{{"over", roundId.toStdString()}}));
        QVERIFY(svctest::spinUntil([&] { return (h = hunt()) && (*h)["result"].is_string(); }, scaledMs(5000)));
        QVERIFY2((*h)["result"] == memberDone["result"], qPrintable(QString::fromStdString(h->dump())));
        QVERIFY((*h)["grabbed"] == Json(4));
        QVERIFY(memberDone["grabbed"] == Json(4));
    }
    // The shared world: the owner's click on "Join" joins it and the world's tick reaches the
    // page. Out of the call, the round's forced end announces one result; its card, opened from the
    // toast and closed, is marked seen once, and the next look for results finds nothing.
    void aWorldRoundsEndShowsOneCardSeenOnce()
    {
        if (!webSetUp || qEnvironmentVariableIsEmpty("VEBRIN_ACTIVITY_MODULE"))
            QFAIL("VEBRIN_ACTIVITY_MODULE names no web window module");
        m_host = std::make_shared<TapHost>(std::make_shared<activities::ModuleWindowHost>(
            qEnvironmentVariable("VEBRIN_ACTIVITY_MODULE"), QStringLiteral(":/activities")));
        const QString failed = bothInVoice([this] { shellHooks(testsupport::app()).activityWindow = m_host; });
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        auto seen = std::make_shared<QList<QByteArray>>(); // the observer may outlive a failed check
        fx->service->setRequestObserver([seen](const localsvc::HttpRequest &request, const localsvc::HttpResponse &) {
            if (request.method == "POST" && request.path.startsWith("/quorin-world/results/"))
                seen->append(request.path);
        });
        // The window's toasts (a test window has none of its own).
        ToastMessenger *toasts = ToastMessenger::of(home());
        if (!toasts)
            toasts = ToastMessenger::install(home()->window(), &testsupport::app().timers());

        VoiceChannelContent *area = memberArea();
        QVERIFY(area);
        area->setMode(VoiceViewMode::quorinWorld);
        const auto world = [&] {
            return page(QStringLiteral("typeof data === 'undefined' ? '' : data.mode + ' ' +"
                                       " document.getElementById('world').hidden + ' ' +"
                                       " document.getElementById('worldStatus').textContent"))
                .value_or(QString());
        };
        QVERIFY2(svctest::spinUntil([&] { return world().startsWith(QLatin1String("global false")); }, scaledMs(30000)),
                 qPrintable(world()));
        QVERIFY(clickOn(QStringLiteral("#join")));
        QVERIFY2(svctest::spinUntil([&] { return world().contains(QLatin1String("Tick 1")); }, scaledMs(10000)),
                 qPrintable(world()));

        // Out of the call (a result waits while the member talks), the round ends.
        testsupport::await(engine()->leaveVoice());
        QVERIFY(svctest::spinUntil([&] { return !engine()->isConnected(); }, 5000));
        fx->service->endQuorinWorldRound();
        // The round's own toast; the season's snow may have said hello first, and its toast is
        // closed as a user would.
        QVERIFY2(svctest::spinUntil(
                     [&] {
                         if (toasts->current() && toasts->current()->objectName() == QLatin1String("winter_snow_intro"))
                             toasts->hideCurrent();
                         return toasts->current() &&
                                toasts->current()->objectName() == QLatin1String("round_result_toast");
                     },
                     scaledMs(10000)),
                 qPrintable(home()->controller().roundResults().queuedIds().join(u' ')));
        auto *view = toasts->current()->findChild<QAbstractButton *>(QStringLiteral("round_result_view"));
        QVERIFY(view);
        QTest::mouseClick(view, Qt::LeftButton);
        const auto cards = [] {
            QList<QWidget *> out;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QLatin1String("round_result_card"))
                    out << w;
            return out;
        };
        QVERIFY(svctest::spinUntil([&] { return !cards().isEmpty(); }, scaledMs(5000)));
        QCOMPARE(cards().size(), 1);
        auto *close = cards().first()->findChild<QAbstractButton *>(QStringLiteral("round_result_close"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(svctest::spinUntil([&] { return seen->size() == 1; }, scaledMs(5000)));
        QVERIFY(seen->first().endsWith("/seen"));
        QVERIFY(cards().isEmpty());

        // The next look (as at a resume) finds it seen: no second card, no second mark.
        testsupport::await(home()->controller().roundResults().refresh());
        QApplication::processEvents();
        QVERIFY(cards().isEmpty());
        QCOMPARE(seen->size(), 1);
    }
    // The call's kingdom: two turns by clicks, the window closed and opened again by its button in
    // the same call, and the new page resumes at the third turn.
    void theKingdomResumesInTheSameCall()
    {
        if (!webSetUp || qEnvironmentVariableIsEmpty("VEBRIN_ACTIVITY_MODULE"))
            QFAIL("VEBRIN_ACTIVITY_MODULE names no web window module");
        m_host = std::make_shared<TapHost>(std::make_shared<activities::ModuleWindowHost>(
            qEnvironmentVariable("VEBRIN_ACTIVITY_MODULE"), QStringLiteral(":/activities")));
        const QString failed = bothInVoice([this] { shellHooks(testsupport::app()).activityWindow = m_host; });
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        VoiceChannelContent *area = memberArea();
        QVERIFY(area);
        area->setMode(VoiceViewMode::quorins);
        const auto turn = [&] {
            return page(QStringLiteral("typeof data === 'undefined' || document.getElementById('kingdom').hidden ? ''"
                                       " : document.getElementById('turn').textContent"))
                .value_or(QString());
        };
        QVERIFY(svctest::spinUntil([&] { return turn() == QLatin1String("1"); }, scaledMs(30000)));
        for (const char *after : {"2", "3"}) {
            QVERIFY(clickOn(QStringLiteral("#tax")));
            QVERIFY(svctest::spinUntil([&] { return turn() == QLatin1String(after); }, scaledMs(5000)));
        }
        // The save reaches the program with a drain; then the window goes.
        const auto saved = [&] {
            media::room::DataTopics *topics = engine()->roomTopics();
            return topics ? testsupport::app().session().kingdomSaves().of(topics->dataOwner()).value_or(QString())
                          : QString();
        };
        QVERIFY2(svctest::spinUntil([&] { return saved().contains(QLatin1String("\"turn\":3")); }, scaledMs(5000)),
                 qPrintable(saved()));
        QWidget *window = webView() ? webView()->window() : nullptr;
        QVERIFY(window);
        window->close();
        auto *button = find<QAbstractButton>(QStringLiteral("activity-open-window"));
        QVERIFY(button && svctest::spinUntil([&] { return button->isVisible(); }, 5000));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(svctest::spinUntil([&] { return m_host->windows == 2; }, scaledMs(10000)));
        QVERIFY2(svctest::spinUntil([&] { return turn() == QLatin1String("3"); }, scaledMs(20000)), qPrintable(turn()));
    }
    // The rhythm ride: the owner's "Pick a song" opens the picker, the first featured song's preview
    // plays into the sound server, a click on the song hands it to the page (and ends the preview),
    // and the ride's start is attested by each account (201 each); the ride runs to its end, its
    // finish is attested by each with their scores, and the owner's page says the ride is over.
    void aFeaturedSongRideIsAttestedByBoth()
    {
        auto attests = std::make_shared<QList<Attest>>(); // the observer may outlive a failed check
        const QString failed = bothInGame("tivrodash", VoiceViewMode::tivroDash, [&] {
            return page(QStringLiteral("typeof song === 'undefined' ? '' : String(self && self.id)")) == adaId;
        });
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        fx->service->setRequestObserver(
            [attests](const localsvc::HttpRequest &request, const localsvc::HttpResponse &response) {
                if (request.method == "POST" && request.path.contains("/tivro-dash/rounds/") &&
                    request.path.endsWith("/attest"))
                    attests->append({request.path, json::parse(request.body).value_or(Json()), response.status});
            });
        QVERIFY(clickOn(QStringLiteral("#pick")));
        QPointer<QWidget> picker;
        QAbstractButton *pick = nullptr;
        QVERIFY(svctest::spinUntil(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->objectName() == QLatin1String("tivrodash_picker"))
                        picker = w;
                if (picker)
                    for (QAbstractButton *b : picker->findChildren<QAbstractButton *>())
                        if (b->objectName().startsWith(QLatin1String("tivrodash_track_")) && b->isVisible())
                            pick = b;
                return pick != nullptr;
            },
            scaledMs(10000)));
        // A preview of the song plays into the sound server: a new stream while it plays, gone once
        // the song is picked. The page's own music (the web engine's streams) starts and stops as
        // the page likes, and the calls' streams may come and go: only the new one counts.
        const auto streams = [] {
            QHash<QString, QString> out; // sink input: its description
            const std::optional<QString> listed = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
            for (const QString &input :
                 listed.value_or(QString()).split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts))
                if (!input.contains(QLatin1String("application.process.binary = \"QtWebEngineProcess\"")))
                    out.insert(input.section(u'\n', 0, 0).trimmed(), input);
            return out;
        };
        const QHash<QString, QString> before = streams();
        // Each stream in short: its number, process, name and whether it is corked.
        const auto listing = [&](const QHash<QString, QString> &of) {
            QStringList out;
            for (auto it = of.cbegin(); it != of.cend(); ++it) {
                const auto property = [&](const char *key) {
                    return it->section(QLatin1String(key) + QStringLiteral(" = \""), 1).section(u'"', 0, 0);
                };
                out << QStringLiteral("#%1 %2/%3%4")
                           .arg(it.key(), property("application.process.binary"), property("application.name"),
                                it->contains(QLatin1String("Corked: yes")) ? QStringLiteral(" corked") : QString());
            }
            return out.join(QStringLiteral(", "));
        };
        const QString id = pick->objectName().mid(int(qstrlen("tivrodash_track_")));
        auto *preview = picker->findChild<QAbstractButton *>(QStringLiteral("tivrodash_preview_") + id);
        QVERIFY(preview);
        QTest::mouseClick(preview, Qt::LeftButton);
        QStringList previews;
        if (!svctest::spinUntil(
                [&] {
                    for (const QString &input : streams().keys())
                        if (!before.contains(input))
                            previews << input;
                    return !previews.isEmpty();
                },
                scaledMs(10000)))
            QFAIL(qPrintable(
                QStringLiteral("no new stream: before %1; now %2").arg(listing(before), listing(streams()))));
        // The picker's rows are made again as the preview starts: the song's row is found again.
        QVERIFY(picker);
        pick = picker->findChild<QAbstractButton *>(QStringLiteral("tivrodash_track_") + id);
        QVERIFY(pick);
        QTest::mouseClick(pick, Qt::LeftButton);
        // Picking stops the preview.
        if (!svctest::spinUntil(
                [&] {
                    const QHash<QString, QString> now = streams();
                    return std::ranges::none_of(previews, [&](const QString &s) { return now.contains(s); });
                },
                scaledMs(10000)))
            QFAIL(qPrintable(QStringLiteral("the preview plays on: ") + listing(streams())));
        const auto title = [&] {
            return page(QStringLiteral("song ? song.title + ' ' + song.source : ''")).value_or(QString());
        };
        QVERIFY2(svctest::spinUntil([&] { return title().endsWith(QLatin1String(" library")); }, scaledMs(5000)),
                 qPrintable(title()));
        QVERIFY(clickOn(QStringLiteral("#ride")));
        QString roundId;
        QVERIFY(svctest::spinUntil(
            [&] { return !(roundId = page(QStringLiteral("round || ''")).value_or(QString())).isEmpty(); }, 5000));
        QVERIFY(svctest::spinUntil([&] { return attests->size() == 1; }, scaledMs(5000)));
        // The member's page rides the same round.
        QVERIFY(memberPosts(Json{{"t", "x"},
                                 {"name", "round.attest"},
                                 {"roundId", roundId.toStdString()},
                                 {"phase", "start"},
                                 {"riders", Json::array({adaId.toStdString(), bobId.toStdString()})}}));
        QVERIFY2(svctest::spinUntil([&] { return attests->size() == 2; }, scaledMs(5000)),
                 qPrintable(QString::number(attests->size())));
        QCOMPARE((*attests)[0].path, (*attests)[1].path);
        QVERIFY((*attests)[0].path.contains(api::pathSegment(roundId).toUtf8()));
        QCOMPARE((*attests)[0].status, 201);
        QCOMPARE((*attests)[1].status, 201);
        QVERIFY((*attests)[0].body["phase"] == "start" && (*attests)[1].body["phase"] == "start");

        // The ride runs to its end on the owner's page: the finish is attested on the same round
        // with the owner's score; the member's page then finishes it too.
        QVERIFY2(svctest::spinUntil([&] { return attests->size() == 3; }, scaledMs(40000)),
                 qPrintable(QString::number(attests->size())));
        const Attest ownerFinish = (*attests)[2];
        QCOMPARE(ownerFinish.status, 201);
        QCOMPARE(ownerFinish.path, (*attests)[0].path);
        QVERIFY2(ownerFinish.body["phase"] == "finish" && ownerFinish.body["results"].is_array() &&
                     ownerFinish.body["results"].size() == 1 &&
                     ownerFinish.body["results"][0]["user"] == adaId.toStdString() &&
                     ownerFinish.body["results"][0]["score"] == 0,
                 ownerFinish.body.dump().c_str());
        QVERIFY(memberPosts(Json{{"t", "x"},
                                 {"name", "round.attest"},
                                 {"roundId", roundId.toStdString()},
                                 {"phase", "finish"},
                                 {"riders", Json::array({adaId.toStdString(), bobId.toStdString()})},
                                 {"results", Json::array({Json{{"user", bobId.toStdString()}, {"score", 3}}})}}));
        QVERIFY2(svctest::spinUntil([&] { return attests->size() == 4; }, scaledMs(5000)),
                 qPrintable(QString::number(attests->size())));
        const Attest memberFinish = (*attests)[3];
        QCOMPARE(memberFinish.status, 201);
        QCOMPARE(memberFinish.path, (*attests)[0].path);
        QVERIFY(memberFinish.body["phase"] == "finish" && memberFinish.body["results"][0]["score"] == 3);

        // The owner's window at the end: the ride is over with its score, the road is empty and
        // another ride can start.
        const std::optional<QString> end = page(QStringLiteral(
            "JSON.stringify({status: document.getElementById('status').textContent, round: round,"
            " beats: document.querySelectorAll('.beat').length, ride: !document.getElementById('ride').disabled})"));
        const std::optional<Json> shown = end ? json::parse(end->toUtf8()) : std::nullopt;
        QVERIFY2(shown && (*shown)["status"] == "Ride over \u00b7 score 0" && (*shown)["round"].is_null() &&
                     (*shown)["beats"] == 0 && (*shown)["ride"] == true,
                 qPrintable(end.value_or(QStringLiteral("no answer"))));
    }
};

VEBRIN_TEST(TestActivityEndToEnd)
#include "activity_e2e_test.moc"
