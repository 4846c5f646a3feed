// The controller between a page, its adapter and the room: "init" waits for the local player and
// comes again after each "ready", speech is thinned to every 66 ms with one silent message, and
// peer messages go out on the link and come back only from others.
#include <QtTest>

#include "core/activities/activity_adapter.h"
#include "core/activities/activity_controller.h"
#include "core/voice_view/bubble_link.h"
#include "test_registry.h"

using namespace activities;

namespace {

// Drives a real ActivityController from both sides with fakes and reads what comes out. Rig joins
// the recording adapter, a port and a controller: text fed to the port plays the page, and what is
// posted back is parsed into a list in order. The fake link writes to a log owned by the test, so
// its closing can be read after the controller has let go of it. Time comes from a field of the
// Rig, so no test waits on a real clock. A test that expects the controller's own posts must give
// it a self and send "ready" first.
class RecordingAdapter final : public ActivityAdapter
{
public:
    void attach(Sender sender) override
    {
        // An empty sender is how the base class is told to detach, so one override logs both. The
        // check has to come before the move below, which leaves the sender in an unspecified
        // state.
        calls << (sender ? QStringLiteral("attach") : QStringLiteral("detach"));
        ActivityAdapter::attach(std::move(sender));
    }
    double musicVolume() const override { return volume; }
    Json initData() const override { return Json{{"round", round}}; }
    void onX(const QString &name, const Json &) override { calls << QStringLiteral("x:") + name; }
    void dispose() override { calls << QStringLiteral("dispose"); }

    QStringList calls;
    double volume = 0.6;
    int round = 1;
};

// The log is borrowed, not owned, and close() writes to it, so it must outlive whoever holds the
// link.
class FakeLink final : public voice_view::ActivityLink
{
public:
    explicit FakeLink(QStringList *log) : m_log(log) {}
    void send(const QString &text, bool reliable) override
    {
        *m_log << (reliable ? QStringLiteral("reliable ") : QStringLiteral("lossy ")) + text;
    }
    // Stored in a shared slot rather than in the link itself, so a test that kept receiverSlot()
    // can still see whether the receiver was cleared once the link is gone.
    void setReceiver(Receiver receiver) override { *m_receiver = std::move(receiver); }
    void close() override { *m_log << QStringLiteral("close"); }
    std::shared_ptr<Receiver> receiverSlot() const { return m_receiver; }

private:
    QStringList *m_log;
    std::shared_ptr<Receiver> m_receiver = std::make_shared<Receiver>();
};

ActivityPlayer player(const QString &id)
{
    ActivityPlayer p;
    p.id = id;
    p.name = id.toUpper();
    p.color = QStringLiteral("#112233");
    return p;
}

struct Rig
{
    explicit Rig(bool speech = false)
    {
        // Attached before the controller exists, so nothing it posts is left waiting in the port.
        // The dereference relies on each post being valid JSON.
        port.attach([this](const QString &text) { out.push_back(*json::parse(text.toUtf8())); });
        ActivityController::Options o;
        o.activity = QStringLiteral("chess");
        o.speech = speech;
        o.strings = Json{{"chess_title", "Chess"}};
        // Reads the field at each call, so time stands still until a test adds to `now`.
        o.clock = [this] { return now; };
        o.language = [] { return QStringLiteral("de"); };
        o.track = [this](const QString &name, const Json &props) { tracked << name + json::dumpText(props); };
        o.onExitFullscreen = [this] { ++exits; };
        controller = std::make_unique<ActivityController>(std::move(o), adapter, port);
    }
    // Wraps the text in a JSON string instead of parsing it, so the message still has to be
    // decoded on the way in.
    void page(const char *text) { port.receive(Json(std::string(text))); }
    // Reduces each post to its "t", with the name added for "x" messages:
    // {"t":"x","name":"deafen"} becomes "x:deafen", while "init" stays as it is.
    QStringList kinds() const
    {
        QStringList k;
        for (const Json &m : out) {
            QString kind = QString::fromStdString(m["t"].get<std::string>());
            if (kind == QLatin1String("x"))
                kind += QLatin1Char(':') + QString::fromStdString(m["name"].get<std::string>());
            k << kind;
        }
        return k;
    }

    RecordingAdapter adapter;
    ActivityPort port;
    std::vector<Json> out;
    QStringList tracked;
    int exits = 0;
    std::chrono::microseconds now{1'000'000};
    // Kept as the last member so that it is destroyed first, while the adapter, the port and the
    // lists its callbacks write to are still alive.
    std::unique_ptr<ActivityController> controller;
};

} // namespace

class TestActivityController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init_waits_for_self()
    {
        Rig r;
        r.page(R"({"t":"ready"})");
        // The "ready" came first and is remembered: setSelf alone then releases the init, without
        // the page asking again.
        QVERIFY(r.out.empty());
        r.controller->setSelf(player(QStringLiteral("u1")));
        QCOMPARE(r.kinds(), QStringList{QStringLiteral("init")});
        const Json &init = r.out[0];
        QStringList keys;
        for (const auto &[key, value] : init.items())
            keys << QString::fromStdString(key);
        // List comparison is ordered, so this fixes the order of the keys as well as their set.
        // Adding a field to init means adding it here at the same place.
        QCOMPARE(keys, (QStringList{"t", "kit", "activity", "self", "players", "strings", "quality", "musicVolume",
                                    "mode", "data", "language"}));
        QCOMPARE(init["self"]["id"], Json("u1"));
        QCOMPARE(init["language"], Json("de"));
        QCOMPARE(init["mode"], Json("window"));
        // A later self is not sent on its own.
        r.controller->setSelf(player(QStringLiteral("u1b")));
        QCOMPARE(r.out.size(), std::size_t(1));
    }

    void each_ready_gets_a_fresh_init()
    {
        Rig r;
        r.controller->setSelf(player(QStringLiteral("u1")));
        r.page(R"({"t":"ready"})");
        r.controller->setPlayers({player(QStringLiteral("u2"))});
        // Changing the adapter posts nothing by itself. The new volume and round show up only
        // because each init asks the adapter for them again.
        r.adapter.volume = 0.2;
        r.adapter.round = 2;
        r.page(R"({"t":"ready"})");
        QCOMPARE(r.kinds(), (QStringList{"init", "players", "init"}));
        QCOMPARE(r.out[2]["players"].size(), std::size_t(1));
        QCOMPARE(r.out[2]["musicVolume"], Json(0.2));
        QCOMPARE(r.out[2]["data"]["round"], Json(2));
    }

    void state_changes_after_init()
    {
        Rig r;
        r.controller->setFullscreen(true);
        r.controller->setDeafened(true);
        r.controller->setPlayers({player(QStringLiteral("u2"))});
        QVERIFY(r.out.empty());
        r.controller->setSelf(player(QStringLiteral("u1")));
        r.page(R"({"t":"ready"})");
        // The player list set earlier travels inside init and gets no message of its own, while
        // fullscreen and deafen follow as separate "x" messages.
        QCOMPARE(r.kinds(), (QStringList{"init", "x:fullscreen", "x:deafen"}));
        // Repeating a value posts nothing. Players are compared by content, so a freshly built but
        // equal list counts as a repeat too.
        r.controller->setDeafened(true);
        r.controller->setPlayers({player(QStringLiteral("u2"))}); // equal, though a new list
        QCOMPARE(r.out.size(), std::size_t(3));
        r.controller->setDeafened(false);
        QCOMPARE(r.out.back(), (Json{{"t", "x"}, {"name", "deafen"}, {"on", false}}));
    }

    void page_messages()
    {
        Rig r;
        r.page(R"({"t":"x","name":"fullscreen.exit"})");
        r.page(R"({"t":"x","name":"game.attest","gameId":"g"})");
        r.page(R"({"t":"x","name":5})");
        r.page(R"({"t":"event","name":"opened","props":{"from":"menu"}})");
        r.page(R"({"t":"net.send","data":"no link"})");
        // Of the five messages, the first is handled by the controller, the second reaches the
        // adapter, the third is dropped because its name is not text, the fourth is tracked with
        // the activity's prefix, and the last has no link to go to. The "attach" dates from the
        // controller's construction.
        QCOMPARE(r.exits, 1);
        QCOMPARE(r.adapter.calls, (QStringList{"attach", "x:game.attest"}));
        QCOMPARE(r.tracked, QStringList{QStringLiteral(R"(chess_opened{"from":"menu"})")});
    }

    void adapter_posts_and_detaches()
    {
        Rig r;
        // A "t" inside the payload wins, so this leaves as "custom" with the name still beside it.
        r.adapter.postX(QStringLiteral("pet"), Json{{"a", 1}, {"t", "custom"}});
        QCOMPARE(r.out.back(), (Json{{"t", "custom"}, {"name", "pet"}, {"a", 1}}));
        r.controller->dispose();
        // The sender is taken away before the adapter is disposed. From then on both directions
        // are dead: the late post and the late page message change neither count.
        QCOMPARE(r.adapter.calls, (QStringList{"attach", "detach", "dispose"}));
        r.adapter.postX(QStringLiteral("late"));
        r.page(R"({"t":"x","name":"after"})");
        QCOMPARE(r.out.size(), std::size_t(1));
        QCOMPARE(r.adapter.calls.size(), 3);
    }

    void speech_is_thinned()
    {
        Rig r(true);
        const QHash<QString, double> loud{{QStringLiteral("u1"), 0.5}, {QStringLiteral("u2"), 0.0}};
        // 0.01 is not zero but counts as silence, and is sent as exactly 0.0 further down.
        const QHash<QString, double> quiet{{QStringLiteral("u1"), 0.01}, {QStringLiteral("u2"), 0.0}};
        r.controller->setSpeech(loud); // not ready: nothing
        r.controller->setSelf(player(QStringLiteral("u1")));
        r.page(R"({"t":"ready"})");
        r.out.clear();
        // Frames fall at 0, 33.3, 66.7, 100, 133.3 and 166.7 ms. The second is only 33.3 ms after
        // a sent one and is skipped, the third is 66.7 ms after it and passes, and so on in turn.
        for (int i = 0; i < 6; ++i) {
            r.controller->setSpeech(loud);
            r.now += std::chrono::microseconds(33'334);
        }
        QCOMPARE(r.out.size(), std::size_t(3)); // 0, 66.7 and 133.3 ms
        r.controller->setPaused(true);
        // Silence offered while paused is neither sent nor counted as sent, so the first quiet
        // frame after the pause still goes out.
        r.controller->setSpeech(quiet);
        QCOMPARE(r.out.size(), std::size_t(3));
        r.controller->setPaused(false);
        r.controller->setSpeech(quiet);
        r.controller->setSpeech(quiet);
        // Two quiet frames make one message. It still lists both members at zero, so the page can
        // lower each of them.
        QCOMPARE(r.out.size(), std::size_t(4));
        QCOMPARE(r.out.back()["levels"].size(), std::size_t(2));
        for (const auto &[id, level] : r.out.back()["levels"].items())
            QCOMPARE(level.get<double>(), 0.0);
        // Right after silence the next loud frame goes out at once.
        r.controller->setSpeech(loud);
        // The clock has not moved since the silent message, which shows that silence does not
        // start a new 66 ms wait.
        QCOMPARE(r.out.size(), std::size_t(5));
    }

    void speech_off_for_other_games()
    {
        Rig r(false);
        r.controller->setSelf(player(QStringLiteral("u1")));
        r.page(R"({"t":"ready"})");
        r.controller->setSpeech({{QStringLiteral("u1"), 0.9}});
        QCOMPARE(r.kinds(), QStringList{QStringLiteral("init")});
    }

    void relay_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("sent");
        // Only a JSON true asks for reliable delivery; a missing flag or the text "true" falls
        // back to lossy. Data that is not text is not sent at all.
        QTest::newRow("reliable") << R"({"t":"net.send","data":"m","reliable":true})" << QStringList{"reliable m"};
        QTest::newRow("no reliable") << R"({"t":"net.send","data":"m"})" << QStringList{"lossy m"};
        QTest::newRow("reliable as text")
            << R"({"t":"net.send","data":"m","reliable":"true"})" << QStringList{"lossy m"};
        QTest::newRow("data a number") << R"({"t":"net.send","data":5})" << QStringList();
        QTest::newRow("data an object") << R"({"t":"net.send","data":{"a":1}})" << QStringList();
        // 15 * 1024 + 1 = 15361 one-byte characters, a single byte over the limit.
        QTest::newRow("over 15 KiB") << QString(R"({"t":"net.send","data":"%1"})").arg(QString(15 * 1024 + 1, 'a'))
                                     << QStringList();
    }
    void relay()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, sent);
        QStringList log; // outlives the controller, which closes the link as it goes
        Rig r;
        // No self and no "ready" here: sending to peers does not wait for init, unlike receiving
        // from them.
        r.controller->setLink(std::make_unique<FakeLink>(&log), QStringLiteral("u1"));
        r.port.receive(Json(message.toStdString()));
        // Compared while the Rig is alive, before its end adds "close" to the log.
        QCOMPARE(log, sent);
        QCOMPARE(r.adapter.calls, QStringList{QStringLiteral("attach")}); // consumed, never an "x"
    }

    void peers_heard_only_when_ready_and_from_others()
    {
        QStringList log, log2;
        Rig r;
        auto link = std::make_unique<FakeLink>(&log);
        // Taken before the link is moved into the controller, after which `link` is null.
        const auto receiver = link->receiverSlot();
        r.controller->setLink(std::move(link), QStringLiteral("u1"));
        (*receiver)(QStringLiteral("u2"), QStringLiteral("early")); // not ready: lost
        r.controller->setSelf(player(QStringLiteral("u1")));
        r.page(R"({"t":"ready"})");
        (*receiver)(QStringLiteral("u1"), QStringLiteral("echo"));
        (*receiver)(QStringLiteral("u2"), QStringLiteral("e2e4"));
        r.controller->setPaused(true);
        (*receiver)(QStringLiteral("u2"), QStringLiteral("while hidden"));
        // Of four messages only "e2e4" arrives: "early" came before init, "echo" carries the own
        // id given to setLink, and the last came during a pause.
        QCOMPARE(r.kinds(), (QStringList{"init", "net.recv"}));
        QCOMPARE(r.out.back(), (Json{{"t", "net.recv"}, {"from", "u2"}, {"data", "e2e4"}}));

        // A new call's link replaces the old one, which is closed and stops delivering.
        r.controller->setPaused(false);
        r.controller->setLink(std::make_unique<FakeLink>(&log2), QStringLiteral("u1"));
        QCOMPARE(log, QStringList{QStringLiteral("close")});
        // The old receiver itself is emptied, so a late message from the old call has nothing left
        // to call.
        QVERIFY(!*receiver);
        r.controller->dispose();
        QCOMPARE(log2, QStringList{QStringLiteral("close")});
    }

    void port_keeps_what_waits_bounded()
    {
        ActivityPort port;
        port.post(Json{{"t", "speech"}, {"levels", {{"a", 0.5}}}});
        port.post(Json{{"t", "x"}, {"name", "one"}});
        port.post(Json{{"t", "speech"}, {"levels", {{"a", 0.0}}}});
        port.post(Json{{"t", "players"}, {"players", Json::array()}});
        port.post(Json{{"t", "players"}, {"players", Json::array({1})}});
        // Five posts leave three waiting. A newer "speech" or "players" replaces the waiting one
        // and takes its place at the end, which is why "x" is delivered first; "x" messages are
        // kept one by one.
        QCOMPARE(port.pendingCount(), 3);
        QStringList got;
        port.attach([&](const QString &t) { got << t; });
        QCOMPARE(got, (QStringList{R"({"t":"x","name":"one"})", R"({"t":"speech","levels":{"a":0.0}})",
                                   R"({"t":"players","players":[1]})"}));
        QCOMPARE(port.pendingCount(), 0);

        // An empty sender detaches, so posts collect again.
        port.attach({});
        for (int i = 0; i < 300; ++i)
            port.post(Json{{"t", "x"}, {"name", "n"}, {"i", i}});
        QCOMPARE(port.pendingCount(), ActivityPort::kMaxPending);
        got.clear();
        port.attach([&](const QString &t) { got << t; });
        // The oldest are dropped first: of 0 to 299, numbers 0 to 43 are gone and 44 to 299
        // remain, 256 in all.
        QCOMPARE(got.first(), QStringLiteral(R"({"t":"x","name":"n","i":44})"));
        QCOMPARE(got.last(), QStringLiteral(R"({"t":"x","name":"n","i":299})"));
    }
};

// The moc include has to follow, because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same file.
VEBRIN_TEST(TestActivityController)
#include "activity_controller_test.moc"
