// Device routing on a recording host and ManualTimers: a burst of device events handled once, the
// output and microphone following unplugged and returning devices through the history or the
// system default, the default output moving, and the output switch restarting playout.
#include "await.h"
#include "core/voice/device_routing.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using voice::AudioDevice;
using voice::DeviceRouting;

namespace {

// Stands in for the application side of DeviceRouting: queries are answered from the public
// fields, which a test sets before the call, and each command is appended to a list the test
// compares afterwards. Its coroutines await nothing, so they have finished by the time they
// return, and a test decides through the manual timers when a delayed step goes on.
class FakeDeviceHost final : public voice::DeviceHost
{
public:
    bool isActive = true;
    QList<AudioDevice> devices;
    std::optional<QString> savedOutput, savedInput;
    std::optional<QString> outputHistory, inputHistory, defaultForCall;
    bool micPublished = true;
    QString micDevice;
    std::optional<QString> playing;

    int handled = 0;
    QStringList selected;
    QList<std::optional<QString>> micRestarts;
    int afterRestarts = 0;
    QStringList subscriptions;

    bool active() const override { return isActive; }
    QCoro::Task<QList<AudioDevice>> listDevices() override { co_return QList<AudioDevice>(devices); }
    QCoro::Task<std::optional<QString>> savedOutputId() override
    {
        // The burst test reads this count as the number of times a device change was handled,
        // which holds as long as one handling reads the saved output exactly once.
        ++handled;
        co_return std::optional<QString>(savedOutput);
    }
    QCoro::Task<std::optional<QString>> savedInputId() override { co_return std::optional<QString>(savedInput); }
    QCoro::Task<std::optional<QString>> historyFallback(QString kind, QString, QStringList available) override
    {
        // A kind other than "audiooutput" is answered from the input history.
        const std::optional<QString> answer = kind == QLatin1String("audiooutput") ? outputHistory : inputHistory;
        // A remembered device counts only while it is plugged in: with outputHistory "speaker" and
        // available {"headset"} the answer is nullopt, the same as having no history.
        co_return answer && available.contains(*answer) ? answer : std::nullopt;
    }
    QCoro::Task<std::optional<QString>> defaultOutputIdForCall() override { co_return std::optional<QString>(defaultForCall); }
    QCoro::Task<> selectAudioOutput(QString id) override
    {
        selected.push_back(id);
        co_return;
    }
    bool hasPublishedMic() const override { return micPublished; }
    QString micDeviceId() const override { return micDevice; }
    QCoro::Task<> restartMic(std::optional<QString> id) override
    {
        micRestarts.push_back(id);
        // No id means the default microphone, which micDeviceId() then reports as an empty string;
        // micRestarts keeps the optional itself, so a test can still tell "no id" from an empty
        // one.
        micDevice = id.value_or(QString());
        co_return;
    }
    void afterMicRestart() override { ++afterRestarts; }
    std::optional<QString> playingPublication() const override { return playing; }
    QCoro::Task<> setSubscribed(QString id, bool on) override
    {
        subscriptions.push_back(QStringLiteral("%1=%2").arg(id).arg(on));
        co_return;
    }
};

// Marks as default the entry whose id equals systemDefault; with the argument left empty, no named
// device matches and the list has no default at all.
QList<AudioDevice> outputs(const QStringList &ids, const QString &systemDefault = {})
{
    QList<AudioDevice> list;
    for (const QString &id : ids)
        list.push_back({id, QStringLiteral("audiooutput"), id == systemDefault});
    return list;
}

// Lets a plain QString table column carry an absent value. "-" is used for it because the empty
// string already has a meaning of its own in these tables.
std::optional<QString> maybe(const QString &text)
{
    return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
}

// The order of the members matters: routing is constructed from host and timers, so both must be
// declared before it, which also makes them outlive it on destruction.
struct Routing
{
    testsupport::ManualTimers timers;
    FakeDeviceHost host;
    DeviceRouting routing{host, timers};
};

} // namespace

class TestDeviceRouting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aBurstOfDeviceEventsIsHandledOnce()
    {
        Routing r;
        r.routing.startWatch();
        for (int i = 0; i < 5; ++i) // within 300 ms: each restarts the 400 ms wait
            r.routing.deviceEvent(outputs({QStringLiteral("out-%1").arg(i)}));
        // Five events leave one pending timer, so a new event replaces the wait instead of adding
        // a second one.
        QCOMPARE(r.timers.activeCount(DeviceRouting::kDebounce), 1);
        r.host.defaultForCall = QStringLiteral("out-4");
        // Nothing is awaited after the fire, so the whole handling has to complete inside the
        // timer's callback for the next two checks to hold.
        QVERIFY(r.timers.fire(DeviceRouting::kDebounce));
        QCOMPARE(r.host.handled, 1);
        QCOMPARE(r.host.selected, QStringList{"out-4"}); // the last event's list
        r.routing.stopWatch();
        // Once the watch is stopped an event must not arm the timer again; otherwise a device
        // change would still be handled after the call.
        r.routing.deviceEvent(outputs({"x"}));
        QCOMPARE(r.timers.activeCount(DeviceRouting::kDebounce), 0);
    }

    void theOutputFollowsTheDevicesPresent_data()
    {
        QTest::addColumn<QString>("saved"); // "-": none saved
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("systemDefault");
        // The output in effect before the change; "selected" lists the ids passed to
        // selectAudioOutput, and "inEffect" is what outputDeviceId() gives afterwards.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("inEffect");

        QTest::newRow("saved headset present") << "headset" << QStringList{"headset", "speaker"} << "-" << ""
                                               << "" << QStringList{"headset"} << "headset";
        QTest::newRow("headset unplugged, speaker used before") << "headset" << QStringList{"speaker"} << "speaker"
                                                                << "" << "headset" << QStringList{"speaker"} << "speaker";
        // The speaker is present but neither remembered nor marked as default, so nothing is
        // selected and the id falls back to empty instead of keeping the unplugged headset.
        QTest::newRow("headset unplugged, no history") << "headset" << QStringList{"speaker"} << "-" << "" << "headset"
                                                       << QStringList{} << "";
        // The speaker in use is still plugged in, yet the output moves to usb, because without a
        // saved choice the system default decides.
        QTest::newRow("default chosen follows the system default")
            << "-" << QStringList{"usb", "speaker"} << "-" << "usb" << "speaker" << QStringList{"usb"} << "usb";
        QTest::newRow("already on it: nothing selected")
            << "headset" << QStringList{"headset"} << "-" << "" << "headset" << QStringList{} << "headset";
    }
    void theOutputFollowsTheDevicesPresent()
    {
        QFETCH(QString, saved);
        QFETCH(QStringList, present);
        QFETCH(QString, history);
        QFETCH(QString, systemDefault);
        QFETCH(QString, current);
        QFETCH(QStringList, selected);
        QFETCH(QString, inEffect);

        Routing r;
        r.host.savedOutput = maybe(saved);
        r.host.outputHistory = maybe(history);
        // With no microphone published, the rows concern the output alone.
        r.host.micPublished = false;
        const QList<AudioDevice> devices = outputs(present, systemDefault);
        // Derived from the same list the routing receives, so the two cannot disagree; it is
        // nullopt in the rows whose systemDefault is empty.
        r.host.defaultForCall = voice::systemDefaultOutput(devices);
        // The second argument says that the output follows the default, which is the case exactly
        // when the row has no saved id.
        r.routing.setOutput(current, saved == QLatin1String("-"));
        testsupport::await(r.routing.onDevicesChanged(devices));
        QCOMPARE(r.host.selected, selected);
        QCOMPARE(r.routing.outputDeviceId(), inEffect);
    }

    void aMovedSystemDefaultConcernsOnlyWhoChoseTheDefault_data()
    {
        QTest::addColumn<bool>("followsDefault");
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("default chosen") << true << QStringList{"usb"};
        QTest::newRow("explicit output") << false << QStringList{};
    }
    void aMovedSystemDefaultConcernsOnlyWhoChoseTheDefault()
    {
        QFETCH(bool, followsDefault);
        QFETCH(QStringList, selected);
        Routing r;
        // Both devices stay plugged in and only the default mark is on usb, so any selection comes
        // from the moved default and not from a missing device.
        r.host.devices = outputs({"speaker", "usb"}, "usb");
        r.host.defaultForCall = QStringLiteral("usb");
        r.host.savedOutput = followsDefault ? std::nullopt : std::optional<QString>(QStringLiteral("speaker"));
        r.routing.setOutput(QStringLiteral("speaker"), followsDefault);
        testsupport::await(r.routing.defaultOutputChanged(QStringLiteral("usb")));
        QCOMPARE(r.host.selected, selected);
        // Even for someone following the default, the same id again is no move, and neither is an
        // empty id in the last argument.
        QVERIFY(!DeviceRouting::defaultOutputMoved(true, QStringLiteral("usb"), QStringLiteral("usb")));
        QVERIFY(!DeviceRouting::defaultOutputMoved(true, QStringLiteral("usb"), QString()));
    }

    void theMicrophoneFollowsTheDevicesPresent_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("restartedOn"); // "-": no restart; "": the default

        QTest::newRow("chosen mic unplugged, last used present")
            << "usb-mic" << "usb-mic" << "laptop-mic" << QStringList{"laptop-mic"} << "laptop-mic";
        // The laptop microphone is the only one present, but the restart is still expected without
        // an id: the choice is left to the default rather than pinned to a device nobody picked.
        QTest::newRow("chosen mic unplugged, no history: default")
            << "usb-mic" << "usb-mic" << "-" << QStringList{"laptop-mic"} << "";
        // The empty current id means the call runs on the default microphone; the saved one
        // returning is enough to move back to it.
        QTest::newRow("chosen mic back") << "usb-mic" << "" << "-" << QStringList{"usb-mic", "laptop-mic"} << "usb-mic";
        QTest::newRow("already there") << "usb-mic" << "usb-mic" << "-" << QStringList{"usb-mic"} << "-";
    }
    void theMicrophoneFollowsTheDevicesPresent()
    {
        QFETCH(QString, saved);
        QFETCH(QString, current);
        QFETCH(QString, history);
        QFETCH(QStringList, present);
        QFETCH(QString, restartedOn);

        Routing r;
        r.host.savedInput = saved;
        r.host.micDevice = current;
        r.host.inputHistory = maybe(history);
        QList<AudioDevice> devices;
        for (const QString &id : present)
            devices.push_back({id, QStringLiteral("audioinput")});
        testsupport::await(r.routing.onDevicesChanged(devices));
        if (restartedOn == QLatin1String("-")) {
            QVERIFY(r.host.micRestarts.isEmpty());
            return;
        }
        // An empty table value is turned into "-" and from there into nullopt, so the check
        // demands a restart with no id, not one with an empty id.
        QVERIFY(r.host.micRestarts == (QList<std::optional<QString>>{maybe(restartedOn.isEmpty() ? "-" : restartedOn)}));
        // The follow-up hook has to run once for the one restart.
        QCOMPARE(r.host.afterRestarts, 1);
    }

    void theSoundServersDefaultOutputIsReadFromTheDeviceList()
    {
        // The microphone comes first and is flagged as default too, so a search that ignores the
        // kind would return "mic". The last entry has no isDefault and must still be accepted.
        const Json reply{{"sources",
                          Json::array({Json{{"deviceId", "mic"}, {"kind", "audioinput"}, {"isDefault", true}},
                                       Json{{"deviceId", "speaker"}, {"kind", "audiooutput"}, {"isDefault", false}},
                                       Json{{"deviceId", "usb"}, {"kind", "audiooutput"}, {"isDefault", true}},
                                       Json{{"kind", "audiooutput"}, {"isDefault", true}},
                                       Json{{"deviceId", "old"}, {"kind", "audiooutput"}}})}};
        const QList<AudioDevice> devices = voice::audioDevicesFrom(reply);
        QCOMPARE(devices.size(), 4); // the entry without an id is left out
        QVERIFY(voice::systemDefaultOutput(devices) == std::optional<QString>(QStringLiteral("usb")));
        // The first two entries are the default microphone and an unflagged speaker, so there is
        // no default output to report.
        QVERIFY(!voice::systemDefaultOutput(devices.mid(0, 2)));
        // A reply that is an array instead of an object with "sources" gives an empty list, not an
        // exception.
        QVERIFY(voice::audioDevicesFrom(Json::array()).isEmpty());
    }

    void switchingTheOutputRestartsPlayout()
    {
        Routing r;
        testsupport::await(r.routing.switchAudioOutput(QStringLiteral("headset")));
        QVERIFY(r.host.subscriptions.isEmpty()); // nobody sending: the choice is only kept
        QCOMPARE(r.routing.outputDeviceId(), QStringLiteral("headset"));
        QVERIFY(!r.routing.outputFollowsDefault());

        r.host.playing = QStringLiteral("pub-7");
        // An empty id chooses the default. The task is kept and not awaited yet, because it stops
        // at the gap between unsubscribing and subscribing again, which ends only when the test
        // fires the timer.
        auto task = r.routing.switchAudioOutput(QString());
        // The publication is already unsubscribed before the gap starts; the subscription returns
        // only after it.
        QCOMPARE(r.host.subscriptions, QStringList{"pub-7=0"});
        QVERIFY(r.timers.fire(DeviceRouting::kPlayoutRestartGap));
        testsupport::await(std::move(task));
        QCOMPARE(r.host.subscriptions, (QStringList{"pub-7=0", "pub-7=1"}));
        QVERIFY(r.routing.outputFollowsDefault());
    }
};

// The test class has Q_OBJECT inside a .cpp, so its moc output must be included at the end of this
// same file.
VEBRIN_TEST(TestDeviceRouting)
#include "device_routing_test.moc"
