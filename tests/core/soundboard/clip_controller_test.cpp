// The clip controller against a scripted buffer and room: the buffer's calls in order for starts,
// changes, restarts and stops; three failures end a room; the member's two attributes, with an
// ordinary change tried four times (2, 4, 8 s apart) and a withdrawal tried until it holds; the
// channel's buffer and its readiness.
#include <QtTest>
#include <qcoro/qcorosignal.h>

#include "await.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/media/plugin/media_failure.h"
#include "core/media/plugin/voice_levels.h"
#include "core/soundboard/clip_controller.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using soundboard::ClipAttributes;
using soundboard::ClipCall;
using soundboard::ClipController;
using testsupport::await;

namespace {

// Records each call as text; a method named in `failing` throws (as often as it is named).
class ScriptedBuffer final : public soundboard::ClipBuffer
{
public:
    QStringList calls;
    // One entry stands for one failure: "start" listed three times fails three starts, and the
    // fourth succeeds.
    QStringList failing;
    bool isSupported = true;
    QVector<float> recorded{0.25f, -0.5f};

    // This query is not noted in `calls`, so the expected lists hold no entry for it.
    QCoro::Task<bool> supported() override { co_return isSupported; }
    QCoro::Task<> start() override { co_await note(QStringLiteral("start")); }
    QCoro::Task<> stop() override { co_await note(QStringLiteral("stop")); }
    QCoro::Task<> setLocalMuted(bool muted) override { co_await note(QStringLiteral("muted=%1").arg(int(muted))); }
    QCoro::Task<> setIncludeLocal(bool include) override
    {
        co_await note(QStringLiteral("local=%1").arg(int(include)));
    }
    QCoro::Task<> setIncluded(QStringList sids) override
    {
        // The ids come from a QSet, whose order is not fixed. Sorting makes the recorded text the
        // same in every run, so {b, a} reads "included=a,b".
        sids.sort();
        co_await note(QStringLiteral("included=") + sids.join(u','));
    }
    QCoro::Task<QVector<float>> snapshot() override
    {
        // The note comes first, so a scripted failure throws before samples are returned.
        co_await note(QStringLiteral("snapshot"));
        co_return QVector<float>(recorded);
    }
    void stopOnItsOwn() { Q_EMIT stoppedByItself(); }

private:
    // The text is taken by value because a coroutine keeps its parameters in its own frame; a
    // reference could outlive the temporary string built by the caller.
    QCoro::Task<> note(QString call)
    {
        // Recorded before the failure check, so a call that throws is still in the list and can be
        // counted.
        calls << call;
        // Cuts "muted=0" down to "muted", the form used in `failing`; a call without "=" such as
        // "start" stays whole.
        const QString method = call.section(u'=', 0, 0);
        // removeOne returns true when it found an entry and takes out just that one, which uses up
        // one scripted failure per call.
        if (failing.removeOne(method))
            throw std::runtime_error("native failure");
        // This is the one coroutine keyword in the function. Without it the body would be an
        // ordinary function that returns no task.
        co_return;
    }
};

// The room's view of the member's own attributes; publishing fails while `down`.
struct ScriptedRoom
{
    ClipAttributes attributes;
    bool down = false;
    // Holds each attempt, refused ones included, so its size is the number of tries.
    QList<ClipAttributes> published;
};

// "room=A allowed=a,b self=1 muted=0 on=1" (unnamed fields keep their defaults: on, room A,
// nobody allowed, consent none, muted).
struct Step
{
    bool enabled = true;
    QString room = QStringLiteral("A");
    QSet<QString> allowed;
    // Unset means the member has not answered yet, which differs from a refusal ("self=0").
    std::optional<bool> self;
    bool muted = true;
};

// Turns one line of a test table into a Step. "allowed=b,a self=1 muted=0" gives room A, enabled,
// {a, b} allowed, own consent true and not muted. An empty text gives the defaults, and "room="
// gives an empty room name, which Rooms::call turns into a call without a room. An unknown key is
// ignored.
Step parse(const QString &text)
{
    Step s;
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0), value = part.section(u'=', 1);
        if (key == u"on")
            s.enabled = value == u"1";
        else if (key == u"room")
            s.room = value;
        else if (key == u"allowed")
            for (const QString &sid : value.split(u',', Qt::SkipEmptyParts))
                s.allowed.insert(sid);
        else if (key == u"self")
            s.self = value == u"1";
        else if (key == u"muted")
            s.muted = value == u"1";
    }
    return s;
}

// Room objects by name: a name stands for one room object for the whole test.
struct Rooms
{
    // Entries are never removed, so a room's address stays the same through a test and "A" in two
    // steps is the same pointer.
    std::map<QString, std::unique_ptr<ScriptedRoom>> byName;
    ScriptedRoom *get(const QString &name)
    {
        // operator[] adds a null pointer for a name seen for the first time, and the room is then
        // made below.
        auto &r = byName[name];
        if (!r)
            r = std::make_unique<ScriptedRoom>();
        return r.get();
    }

    // Builds what the controller is handed in one sync. The attributes are those the room holds at
    // this moment, so a later publish becomes visible to the controller through the next call
    // built here. That is why several tests sync twice with the same step.
    ClipCall call(const Step &s)
    {
        ClipCall c;
        // Without a room the call stays as default-constructed, which the tables use for "the room
        // went".
        if (s.room.isEmpty())
            return c;
        ScriptedRoom *room = get(s.room);
        c.room = room;
        c.allowed = s.allowed;
        c.allowSelf = s.self;
        c.localMuted = s.muted;
        c.publisher = room;
        c.attributes = room->attributes;
        // The body contains no co_await, so it runs to its end within the call and does not read
        // the captured pointer after the closure is gone. Setting `down` later therefore affects
        // later publishes only.
        c.setAttributes = [room](ClipAttributes map) -> QCoro::Task<> {
            // Noted before the refusal, so that failed tries count as well.
            room->published << map;
            if (room->down)
                throw std::runtime_error("publish refused");
            // Merges key by key: attributes missing from the map keep their value. A withdrawal
            // therefore has to send the key with an empty text, since leaving it out would change
            // nothing here.
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                room->attributes.insert(it.key(), it.value());
            co_return;
        };
        return c;
    }
};

// Lets queued continuations run. One of them may queue the next, so a single pass could stop
// halfway through a chain. Retry delays do not elapse here, because they belong to ManualTimers
// and are fired by hand.
void settleClip()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// The scripted channel of the buffer: replies by method, failures thrown as given.
// Holds the native half's first answer until released.
class HeldReply : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void released();
};

class ScriptedChannel final : public soundboard::ClipChannel
{
public:
    // When set, "isSupported" stays unanswered until the object emits released(); null answers at
    // once.
    HeldReply *holdSupported = nullptr;
    QStringList sent;
    std::vector<Json> arguments;
    Json supportedReply = true;
    std::function<void()> supportedThrows; // throws when set
    Json snapshotReply;

    QCoro::Task<Json> invoke(QString method, Json args) override
    {
        // Recorded before any waiting, so a test can see that the question went out while its
        // answer is still held back.
        sent << method;
        arguments.push_back(args);
        if (method == u"isSupported") {
            // The coroutine is suspended here and goes on when the signal comes. The exception and
            // the reply below are thus chosen after the release, not when the question is asked.
            if (holdSupported)
                co_await qCoro(holdSupported, &HeldReply::released);
            if (supportedThrows)
                supportedThrows();
            co_return supportedReply;
        }
        if (method == u"snapshot")
            co_return snapshotReply;
        // The other methods get a null reply; what they were sent is checked through `arguments`.
        co_return Json(nullptr);
    }
};

// Both error kinds carry the same text and differ in missingMethod alone: true for an absent
// plug-in, false for a platform error.
media::ChannelError channelError(bool missing)
{
    media::NativeError e;
    e.message = QStringLiteral("no such plug-in");
    e.missingMethod = missing;
    return media::ChannelError(QStringLiteral("clipBuffer/isSupported"), e);
}

} // namespace

class TestClipController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bufferCalls_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("calls"); // all the buffer received, in order
        // The settings go out before "start". The ids given as b,a arrive sorted, self=1 becomes
        // local=1 and muted=0 is passed on as it is.
        QTest::newRow("a fresh start sends its settings before start")
            << QStringList{QStringLiteral("allowed=b,a self=1 muted=0")}
            << QStringList{"included=a,b", "local=1", "muted=0", "start"};
        QTest::newRow("no room, no buffer") << QStringList{QStringLiteral("room=")} << QStringList{};
        QTest::newRow("not enabled, no buffer") << QStringList{QStringLiteral("on=0")} << QStringList{};
        QTest::newRow("the same call twice sends nothing new")
            << QStringList{QStringLiteral("allowed=a"), QStringLiteral("allowed=a")}
            << QStringList{"included=a", "local=0", "muted=1", "start"};
        // After the start only the setting that differs is sent again: {a} becomes {a, c}, while
        // the unchanged local and muted values are left out.
        QTest::newRow("a new voice: only setIncluded")
            << QStringList{QStringLiteral("allowed=a"), QStringLiteral("allowed=a,c")}
            << QStringList{"included=a", "local=0", "muted=1", "start", "included=a,c"};
        QTest::newRow("one who left: a shorter list")
            << QStringList{QStringLiteral("allowed=a,c"), QStringLiteral("allowed=c")}
            << QStringList{"included=a,c", "local=0", "muted=1", "start", "included=c"};
        QTest::newRow("mute: only setLocalMuted") << QStringList{QStringLiteral("muted=1"), QStringLiteral("muted=0")}
                                                  << QStringList{"included=", "local=0", "muted=1", "start", "muted=0"};
        QTest::newRow("own consent: only setIncludeLocal")
            << QStringList{QStringLiteral("self=0"), QStringLiteral("self=1")}
            << QStringList{"included=", "local=0", "muted=1", "start", "local=1"};
        // The settings are equal in both steps, yet the whole sequence is sent again after "stop",
        // because room B is another object. What was sent for room A does not count for it.
        QTest::newRow("a new room object restarts")
            << QStringList{QStringLiteral("allowed=a"), QStringLiteral("room=B allowed=a")}
            << QStringList{"included=a", "local=0", "muted=1", "start", "stop",
                           "included=a", "local=0", "muted=1", "start"};
        // An empty step means the defaults, that is room A and enabled. The second start repeats
        // the settings although nothing in them changed.
        QTest::newRow("disabled stops, enabled starts again")
            << QStringList{QStringLiteral(""), QStringLiteral("on=0"), QStringLiteral("")}
            << QStringList{"included=", "local=0", "muted=1", "start", "stop",
                           "included=", "local=0", "muted=1", "start"};
        QTest::newRow("the room went: stop") << QStringList{QStringLiteral(""), QStringLiteral("room=")}
                                             << QStringList{"included=", "local=0", "muted=1", "start", "stop"};
    }
    void bufferCalls()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, calls);
        testsupport::ManualTimers timers;
        ScriptedBuffer buffer;
        // The empty third argument leaves out the availability callback, so the controller has to
        // work without one. Buffer and timers are declared before the controller and thus outlive
        // it, since destruction runs in reverse.
        ClipController controller(buffer, timers, {});
        Rooms rooms;
        // The steps follow each other without settling in between. The expected list still shows a
        // complete start before a "stop", so the controller has to keep its calls in order even
        // when the next sync arrives early.
        for (const QString &s : steps)
            controller.sync(parse(s).enabled, rooms.call(parse(s)));
        settleClip();
        QCOMPARE(buffer.calls, calls);
    }

    // Each failed call stops the buffer and counts for the room; the third keeps it off until
    // another room comes, and "vebrin.clipping" is withdrawn each time.
    void threeFailuresEndTheRoom_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("start") << QStringLiteral("start");
        QTest::newRow("setIncluded") << QStringLiteral("included");
        QTest::newRow("setLocalMuted") << QStringLiteral("muted");
    }
    void threeFailuresEndTheRoom()
    {
        QFETCH(QString, failing);
        testsupport::ManualTimers timers;
        ScriptedBuffer buffer;
        // Three entries give exactly three failures. They are all used up in room A, so the later
        // start in room B meets none.
        buffer.failing = QStringList{failing, failing, failing};
        QList<bool> available;
        ClipController controller(buffer, timers, [&](bool a) { available << a; });
        Rooms rooms;
        for (int i = 1; i <= 3; ++i) {
            // The step is the same each round. After a failure an unchanged sync must therefore
            // try again rather than be skipped as nothing new.
            controller.sync(true, rooms.call(parse(QString())));
            settleClip();
            QVERIFY2(!controller.running(), qPrintable(QString::number(i)));
            // For a failing start the attempts themselves are counted. The other two calls fail
            // before "start" is reached, so there the "stop" after each failure is counted.
            QCOMPARE(buffer.calls.count(failing == u"start" ? QStringLiteral("start") : QStringLiteral("stop")), i);
        }
        const int sent = int(buffer.calls.size());
        controller.sync(true, rooms.call(parse(QString())));
        settleClip();
        QCOMPARE(buffer.calls.size(), sent); // the room is over for the buffer
        QVERIFY(!controller.running());
        // An attribute that was never set and one withdrawn with an empty text both compare equal
        // to QString(), so this holds for either.
        QCOMPARE(rooms.get("A")->attributes.value(soundboard::kClippingAttribute), QString());
        // Clipping was never reported as available, so there is no change to report when it fails:
        // the callback gets no false without a true before it.
        QVERIFY(available.isEmpty());
        // The failures count for the room they happened in. Room B begins anew and gets its start
        // although A is over.
        controller.sync(true, rooms.call(parse(QStringLiteral("room=B"))));
        settleClip();
        QVERIFY(controller.running() && controller.started());
        QCOMPARE(buffer.calls.last(), QStringLiteral("start"));
    }

    // Once started, the member's "vebrin.clipping" is published; when the room shows it, the
    // buffer counts as available. A spontaneous stop withdraws it.
    void clippingIsAnnouncedAndWithdrawn()
    {
        testsupport::ManualTimers timers;
        ScriptedBuffer buffer;
        QList<bool> available;
        ClipController controller(buffer, timers, [&](bool a) { available << a; });
        Rooms rooms;
        // self=1 makes the consent part of the published map, so this test sees both attributes
        // together.
        const Step s = parse(QStringLiteral("self=1"));
        controller.sync(true, rooms.call(s));
        settleClip();
        ScriptedRoom *room = rooms.get("A");
        const ClipAttributes both{{soundboard::kClipAttribute, "1"}, {soundboard::kClippingAttribute, "1"}};
        QCOMPARE(room->published.last(), both);
        QVERIFY(available.isEmpty()); // the room has not shown it yet
        // The first publish changed the room, and this second call carries the result back. Only
        // now does the controller see "vebrin.clipping" set, and it reports true before sync
        // returns, as no settling happens in between.
        controller.sync(true, rooms.call(s));
        QCOMPARE(available, QList<bool>{true});
        QVERIFY(controller.available());

        buffer.stopOnItsOwn();
        settleClip();
        // The outer parentheses are needed: without them the preprocessor would take the comma
        // inside the braces as a separator between macro arguments.
        QCOMPARE(available, (QList<bool>{true, false}));
        // The consent stays "1" while clipping becomes an empty text. A stop of the buffer does
        // not take back what the member allowed.
        QCOMPARE(room->published.last(),
                 (ClipAttributes{{soundboard::kClipAttribute, "1"}, {soundboard::kClippingAttribute, ""}}));
        // The controller also sends "stop" to a buffer that reported its own end.
        QCOMPARE(buffer.calls.last(), QStringLiteral("stop"));
    }

    // An ordinary change is tried 4 times, 2, 4 and 8 s apart; a withdrawn consent is tried until
    // it holds, at last every 32 s.
    void publishRetries_data()
    {
        QTest::addColumn<QString>("before"); // the room's "vebrin.clip" at the start
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("fires");
        QTest::addColumn<QList<int>>("delaysS");
        QTest::addColumn<int>("tries");
        QTest::addColumn<QString>("after"); // "vebrin.clip" once the room takes publishes again
        // The first try is made at once and the three delays lead to three more, four in all.
        // There are five fires for three timers, so the surplus ones show that nothing else is
        // scheduled. on=0 keeps the buffer out of it, which leaves the consent as the only thing
        // to publish.
        QTest::newRow("giving consent: four tries, then given up")
            << ""
            << "self=1 on=0" << 5 << QList<int>{2, 4, 8} << 4 << "";
        // Seven fires after the immediate first try make eight tries. Each failure schedules
        // another timer, hence eight delays: they double from 2 to 32 and then stay there. The
        // eighth is still pending when the delays are compared.
        QTest::newRow("withdrawing: on and on until it holds")
            << "1"
            << "self=0 on=0" << 7 << QList<int>{2, 4, 8, 16, 32, 32, 32, 32} << 8 << "";
    }
    void publishRetries()
    {
        QFETCH(QString, before);
        QFETCH(QString, step);
        QFETCH(int, fires);
        QFETCH(QList<int>, delaysS);
        QFETCH(int, tries);
        QFETCH(QString, after);
        testsupport::ManualTimers timers;
        ScriptedBuffer buffer;
        ClipController controller(buffer, timers, {});
        Rooms rooms;
        ScriptedRoom *room = rooms.get("A");
        // Sets the starting point directly, without a publish, so that `published` counts the
        // controller's tries alone. For the withdrawal row the room shows "1" while the step says
        // 0.
        room->attributes.insert(soundboard::kClipAttribute, before);
        room->down = true;
        const Step s = parse(step);
        controller.sync(s.enabled, rooms.call(s));
        settleClip();
        for (int i = 0; i < fires; ++i) {
            timers.fireNext();
            settleClip();
        }
        QList<int> delays;
        // started() lists the delays of fired timers as well as pending ones, in the order they
        // were started.
        for (const auto d : timers.started())
            delays << int(std::chrono::duration_cast<std::chrono::seconds>(d).count());
        QCOMPARE(delays, delaysS);
        QCOMPARE(room->published.size(), tries);
        // A withdrawal holds once the room takes it; nothing more is tried either way.
        room->down = false;
        // Fires what is still pending now that the room accepts publishes. For the withdrawal this
        // is the eighth timer, whose try succeeds; for the consent that was given up there is none
        // left.
        while (timers.fireNext())
            settleClip();
        controller.sync(s.enabled, rooms.call(s));
        settleClip();
        const qsizetype published = room->published.size();
        // Both rows end with an empty text for different reasons: the withdrawal went through,
        // while the consent given up is not tried again although the room is reachable and the
        // same call came once more.
        QCOMPARE(room->attributes.value(soundboard::kClipAttribute), after);
        // One more identical sync must neither publish nor start a timer, otherwise each sync
        // would add traffic after the matter is settled.
        controller.sync(s.enabled, rooms.call(s));
        QVERIFY(!timers.fireNext());
        QCOMPARE(room->published.size(), published);
    }

    void snapshots()
    {
        testsupport::ManualTimers timers;
        ScriptedBuffer buffer;
        ClipController controller(buffer, timers, {});
        QVERIFY(await(controller.snapshot()).isEmpty()); // not running: the buffer is not asked
        QVERIFY(buffer.calls.isEmpty());
        Rooms rooms;
        controller.sync(true, rooms.call(parse(QString())));
        QCOMPARE(await(controller.snapshot()), buffer.recorded);
        buffer.failing << QStringLiteral("snapshot");
        // The failure reaches the caller and also counts as a failed buffer call: the controller
        // stops the buffer and no longer runs, as checked below.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(controller.snapshot()));
        settleClip();
        QVERIFY(!controller.running());
        QCOMPARE(buffer.calls.last(), QStringLiteral("stop"));
    }

    void hasVoices_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("voices");
        QTest::newRow("nobody allows it, own consent unknown") << "" << false;
        QTest::newRow("nobody allows it, own consent refused") << "self=0" << false;
        QTest::newRow("own consent") << "self=1" << true;
        QTest::newRow("another allows it") << "allowed=a self=0" << true;
    }
    void hasVoices()
    {
        QFETCH(QString, step);
        QFETCH(bool, voices);
        testsupport::ManualTimers timers;
        ScriptedBuffer buffer;
        ClipController controller(buffer, timers, {});
        Rooms rooms;
        controller.sync(true, rooms.call(parse(step)));
        // Asked right after sync without settling, so the answer must follow from the consents in
        // the call and not wait for the buffer to start.
        QCOMPARE(controller.hasVoices(), voices);
    }

    void unsupportedPlatform()
    {
        testsupport::ManualTimers timers;
        ScriptedBuffer buffer;
        buffer.isSupported = false;
        ClipController controller(buffer, timers, {});
        Rooms rooms;
        controller.sync(true, rooms.call(parse(QStringLiteral("self=1"))));
        settleClip();
        // running() and started() differ here: the controller has taken up the room, but the
        // buffer was never started because it is not supported.
        QVERIFY(controller.running());
        QVERIFY(!controller.started());
        QCOMPARE(rooms.get("A")->attributes.value(soundboard::kClippingAttribute), QString());
        // The member's consent is published even where this device cannot record, while
        // "vebrin.clipping" stays unset.
        QCOMPARE(rooms.get("A")->attributes.value(soundboard::kClipAttribute), QStringLiteral("1"));
    }

    void attributeHelpers()
    {
        // "b" has the consent key with an empty text, the form a withdrawal takes, and "c" has no
        // keys at all. Neither may count as allowed.
        const QHash<QString, ClipAttributes> bySid{
            {"a", {{"vebrin.clip", "1"}}}, {"b", {{"vebrin.clip", ""}, {"vebrin.clipping", "1"}}}, {"c", {}}};
        QCOMPARE(soundboard::clipAllowed(bySid), QSet<QString>{"a"});
        QVERIFY(soundboard::anyoneClipping(bySid.values()));
        QVERIFY(!soundboard::anyoneClipping({bySid["a"], bySid["c"]}));
    }

    // The channel's buffer: readiness asked once, every call silent when unsupported, the voices
    // sorted, snapshot replies read as floats.
    void channelBuffer_data()
    {
        QTest::addColumn<int>("readiness"); // 0 true, 1 false, 2 null, 3 missing plug-in, 4 platform error
        QTest::addColumn<QStringList>("sent");
        const QStringList all{"isSupported", "setIncluded", "start", "snapshot"};
        QTest::newRow("supported") << 0 << all;
        QTest::newRow("false") << 1 << QStringList{"isSupported"};
        QTest::newRow("null counts as false") << 2 << QStringList{"isSupported"};
        QTest::newRow("no plug-in") << 3 << QStringList{"isSupported"};
        QTest::newRow("a platform error") << 4 << QStringList{"isSupported"};
    }
    void channelBuffer()
    {
        QFETCH(int, readiness);
        QFETCH(QStringList, sent);
        ScriptedChannel channel;
        // For 3 and 4 this reply is not used, because the exception set below is thrown before it
        // is returned.
        channel.supportedReply = readiness == 0 ? Json(true) : readiness == 1 ? Json(false) : Json(nullptr);
        if (readiness >= 3)
            channel.supportedThrows = [missing = readiness == 3] { throw channelError(missing); };
        // These values are exact in binary, so they can be compared for equality after the trip
        // through the reply.
        const std::vector<float> floats{0.5f, -1.0f, 0.25f};
        channel.snapshotReply = media::float32List(floats.data(), floats.size());
        soundboard::MethodChannelClipBuffer buffer(channel);
        // The first call is the one that triggers "isSupported". The answer is kept, so start and
        // snapshot do not ask again and `sent` holds the question once, in first place.
        await(buffer.setIncluded({QStringLiteral("z"), QStringLiteral("b"), QStringLiteral("m")}));
        await(buffer.start());
        const QVector<float> samples = await(buffer.snapshot());
        QCOMPARE(channel.sent, sent);
        // When unsupported, the calls above still complete without throwing, even for the platform
        // error, and the snapshot is simply empty.
        if (readiness != 0) {
            QVERIFY(samples.isEmpty());
            return;
        }
        QCOMPARE(samples, (QVector<float>{0.5f, -1.0f, 0.25f}));
        // Index 0 belongs to "isSupported", so 1 is setIncluded and 2 is start. The ids passed as
        // z, b, m arrive sorted.
        QCOMPARE(channel.arguments[1], (Json{{"participantSids", Json::array({"b", "m", "z"})}}));
        QCOMPARE(channel.arguments[2], (Json{{"seconds", 30}, {"sampleRate", 48000}}));
    }

    // The session (and its buffer) can go while the native half still weighs its first answer:
    // the calls that waited for it then send nothing.
    void aBufferGoneWhileAskingSendsNothing()
    {
        ScriptedChannel channel;
        HeldReply held;
        channel.holdSupported = &held;
        auto buffer = std::make_unique<soundboard::MethodChannelClipBuffer>(channel);
        // Both tasks run up to the open question and wait there. They share one answer, so
        // "isSupported" is sent once for the two of them.
        async::detach(buffer->start(), "clip start");
        async::detach(buffer->setIncluded({QStringLiteral("a")}), "clip voices");
        QCOMPARE(channel.sent, QStringList{QStringLiteral("isSupported")});
        // Destroys the buffer while both tasks are suspended. When they resume they have to find
        // out that it is gone before touching any of its members.
        buffer.reset();
        Q_EMIT held.released();
        // Gives the resumed tasks a chance to run; without this the check below could pass merely
        // because they had not continued yet.
        QCoreApplication::processEvents();
        QCOMPARE(channel.sent, QStringList{QStringLiteral("isSupported")});
    }

    void snapshotReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QVector<float>>("samples");
        QTest::newRow("numbers") << "[0.5, -1, 2]" << QVector<float>{0.5f, -1.0f, 2.0f};
        QTest::newRow("empty list") << "[]" << QVector<float>{};
        QTest::newRow("text") << "\"samples\"" << QVector<float>{};
        QTest::newRow("null") << "null" << QVector<float>{};
        // One entry that is not a number makes the whole list void; the 0.5 before it is not kept.
        QTest::newRow("a list with text") << "[0.5, \"x\"]" << QVector<float>{};
    }
    void snapshotReplies()
    {
        QFETCH(QString, reply);
        QFETCH(QVector<float>, samples);
        // A reply of the wrong shape gives an empty vector instead of an exception, and whole
        // numbers such as -1 are accepted as samples.
        QCOMPARE(soundboard::MethodChannelClipBuffer::samplesFrom(Json::parse(reply.toStdString())), samples);
    }
};

VEBRIN_TEST(TestClipController)
#include "clip_controller_test.moc"
