// The clip consent: read centrally with the device's copy as fallback, a local change that has
// not reached the central service winning until it has, offgrid on the device alone, a `set`
// winning over a read under way, and the retries at 5, 10 and 20 s.
#include <QtTest>

#include "await.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/soundboard/clip_opt_out.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using soundboard::ClipOptOut;
using testsupport::await;

namespace {

// The device's settings and the central service as the consent sees them.
struct ConsentWorld
{
    QHash<QString, QString> local;
    // nullopt means the service answers but holds no value, which is not the same as centralDown.
    std::optional<QString> central;
    bool centralDown = false;
    bool offgrid = false;
    // Holds only writes that arrived, since a refused one throws before it is noted.
    QStringList pushed;
    std::unique_ptr<async::CompletionSignal> gate; // a central read waits for it when set

    // The functions capture `this` and read the world anew on each call, so a test can change
    // centralDown or central between steps. The world has to outlive the consent built on it,
    // which is why each test declares it first.
    soundboard::ClipOptOutStore store()
    {
        soundboard::ClipOptOutStore s;
        s.readLocal = [this](QString key) -> QCoro::Task<std::optional<QString>> {
            if (const auto it = local.constFind(key); it != local.cend())
                co_return *it;
            co_return std::nullopt;
        };
        s.writeLocal = [this](QString key, QString value) -> QCoro::Task<bool> {
            local.insert(key, value);
            co_return true;
        };
        s.readCore = [this]() -> QCoro::Task<std::optional<QString>> {
            // The wait comes before centralDown and central are looked at, so a held read returns
            // what the world contains when the gate opens, not when the read began.
            if (gate)
                co_await gate->wait();
            if (centralDown)
                throw std::runtime_error("unreachable");
            co_return central;
        };
        // Does not wait for the gate, so a write can finish while a read is still held.
        s.writeCore = [this](QString value) -> QCoro::Task<> {
            if (centralDown)
                throw std::runtime_error("unreachable");
            pushed << value;
            central = value;
            co_return;
        };
        s.offgrid = [this] { return offgrid; };
        return s;
    }
};

void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestClipOptOut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loads_data()
    {
        QTest::addColumn<QString>("local"); // "" for none
        QTest::addColumn<bool>("unsynced");
        QTest::addColumn<QString>("central"); // "" for none
        QTest::addColumn<bool>("centralDown");
        // A plain int carries three states through the table: -1 becomes nullopt, meaning unknown.
        QTest::addColumn<int>("allow"); // -1 none, 0 false, 1 true
        QTest::addColumn<QStringList>("pushed");
        // Both places were asked and neither holds a value, which counts as a refusal. Compare the
        // last row: there the service could not be asked, so the answer stays unknown.
        QTest::newRow("nothing anywhere") << "" << false << "" << false << 0 << QStringList();
        QTest::newRow("set on another device") << "false" << false << "true" << false << 1 << QStringList();
        // An empty service does not reset the device's copy, and the copy is not pushed to it
        // either, as it is not marked unsynced.
        QTest::newRow("the central service holds none") << "true" << false << "" << false << 1 << QStringList();
        // The unsynced mark turns the order round: the device's "true" beats the service's "false"
        // and is sent there.
        QTest::newRow("a local change not yet sent wins")
            << "true" << true << "false" << false << 1 << QStringList{QStringLiteral("true")};
        QTest::newRow("unreachable, a local copy") << "false" << false << "true" << true << 0 << QStringList();
        QTest::newRow("unreachable, nothing local") << "" << false << "" << true << -1 << QStringList();
    }
    void loads()
    {
        QFETCH(QString, local);
        QFETCH(bool, unsynced);
        QFETCH(QString, central);
        QFETCH(bool, centralDown);
        QFETCH(int, allow);
        QFETCH(QStringList, pushed);
        ConsentWorld world;
        // An empty text in the table leaves the key out altogether, so readLocal returns nullopt
        // rather than an empty value.
        if (!local.isEmpty())
            world.local.insert(QStringLiteral("voice_allow_clip"), local);
        if (unsynced)
            world.local.insert(QStringLiteral("voice_allow_clip_unsynced"), QStringLiteral("true"));
        if (!central.isEmpty())
            world.central = central;
        world.centralDown = centralDown;
        testsupport::ManualTimers timers;
        ClipOptOut consent(timers, world.store());
        await(consent.load());
        // Lets work that goes on after load() has returned finish before `pushed` is compared.
        settle();
        QCOMPARE(consent.allow().value(), allow < 0 ? std::nullopt : std::optional<bool>(allow == 1));
        QCOMPARE(world.pushed, pushed);
        // After a successful push the mark is set to "false", not removed.
        if (!pushed.isEmpty())
            QCOMPARE(world.local.value(QStringLiteral("voice_allow_clip_unsynced")), QStringLiteral("false"));
    }

    void setOfflineThenLoadSends()
    {
        ConsentWorld world;
        world.centralDown = true;
        testsupport::ManualTimers timers;
        ClipOptOut consent(timers, world.store());
        // The failed push does not reach the caller: set() completes, the new value holds at once,
        // and the device keeps it together with the unsynced mark.
        await(consent.set(true));
        QCOMPARE(consent.allow().value(), std::optional<bool>(true));
        QCOMPARE(world.local.value(QStringLiteral("voice_allow_clip")), QStringLiteral("true"));
        QCOMPARE(world.local.value(QStringLiteral("voice_allow_clip_unsynced")), QStringLiteral("true"));
        world.centralDown = false;
        // The service now holds an opposing value. Without the mark, load() would take this
        // "false" and lose the member's choice.
        world.central = QStringLiteral("false");
        await(consent.load());
        settle();
        QCOMPARE(world.pushed, QStringList{QStringLiteral("true")});
        QCOMPARE(world.local.value(QStringLiteral("voice_allow_clip_unsynced")), QStringLiteral("false"));
        QCOMPARE(consent.allow().value(), std::optional<bool>(true));
    }

    void offgridStaysOnTheDevice()
    {
        ConsentWorld world;
        world.offgrid = true;
        world.central = QStringLiteral("true");
        testsupport::ManualTimers timers;
        ClipOptOut consent(timers, world.store());
        await(consent.load());
        // The service's "true" is not consulted when offgrid, and nothing on the device means
        // false rather than unknown.
        QCOMPARE(consent.allow().value(), std::optional<bool>(false)); // the device holds none
        await(consent.set(true));
        QVERIFY(world.pushed.isEmpty());
        // The key is absent, not "false": offgrid there is nothing to send later, so the change is
        // not marked as waiting.
        QVERIFY(!world.local.contains(QStringLiteral("voice_allow_clip_unsynced")));
        await(consent.load());
        QCOMPARE(consent.allow().value(), std::optional<bool>(true));
    }

    void setWinsOverARunningRead()
    {
        ConsentWorld world;
        world.central = QStringLiteral("true");
        world.gate = std::make_unique<async::CompletionSignal>();
        testsupport::ManualTimers timers;
        ClipOptOut consent(timers, world.store());
        bool loaded = false;
        // The consent and the flag are passed as parameters, not captured. Parameters live in the
        // coroutine's frame, whereas captures would vanish with this temporary lambda while load()
        // is still waiting.
        async::detach(
            [](ClipOptOut &c, bool &done) -> QCoro::Task<> {
                co_await c.load();
                done = true;
            }(consent, loaded),
            "consent load");
        // Brings the read to the gate, so that the following set() really comes in the middle of
        // it.
        settle();
        await(consent.set(false));
        world.gate->complete();
        QTRY_VERIFY(loaded);
        // Checked after load() has finished, because it is the end of the read that could
        // overwrite the value just set.
        QCOMPARE(consent.allow().value(), std::optional<bool>(false));
    }

    void retriesAfterFiveTenTwenty()
    {
        ConsentWorld world;
        world.centralDown = true;
        testsupport::ManualTimers timers;
        ClipOptOut consent(timers, world.store());
        // This load is the first attempt; the three timers below bring further ones. Each failure
        // starts the next timer, so they have to be fired and settled one at a time.
        await(consent.load());
        QCOMPARE(consent.allow().value(), std::nullopt);
        QVERIFY(timers.fire(5s));
        settle();
        QVERIFY(timers.fire(10s));
        settle();
        QVERIFY(timers.fire(20s));
        settle();
        QVERIFY(!timers.fireNext()); // the third retry was the last
        // Giving up leaves the value unknown; it does not fall back to false.
        QCOMPARE(consent.allow().value(), std::nullopt);
        // A later load that reaches the service takes its value.
        world.centralDown = false;
        world.central = QStringLiteral("true");
        await(consent.load());
        QCOMPARE(consent.allow().value(), std::optional<bool>(true));
    }

    void valueFromAnswers()
    {
        // The entry is found by its key and not by its place: the "true" of "x" comes first and
        // must be passed over.
        QCOMPARE(
            ClipOptOut::valueFrom(Json{{"data", Json::array({Json{{"key", "x"}, {"value", "true"}},
                                                             Json{{"key", "voice_allow_clip"}, {"value", "false"}}})}}),
            std::optional<QString>(QStringLiteral("false")));
        // A null value counts as none, not as a text.
        QCOMPARE(
            ClipOptOut::valueFrom(Json{{"data", Json::array({Json{{"key", "voice_allow_clip"}, {"value", nullptr}}})}}),
            std::nullopt);
        // Neither a "data" that is no list nor a root that is no object may throw; both count as
        // no value.
        QCOMPARE(ClipOptOut::valueFrom(Json{{"data", "nope"}}), std::nullopt);
        QCOMPARE(ClipOptOut::valueFrom(Json::array()), std::nullopt);
    }
};

VEBRIN_TEST(TestClipOptOut)
#include "clip_opt_out_test.moc"
