// The audio device helpers: the history of chosen devices and the chosen output device.
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/base/preferences.h"
#include "core/utils/media/audio_devices.h"
#include "test_registry.h"

using namespace media;

// Checks how chosen audio devices are remembered in the preferences and which output device is
// reported as selected. Every test starts with a new temporary preferences file and a reset output
// cache, because the cached output id and the reader hook live outside the fixture and would
// otherwise carry over. The asynchronous helpers are run to completion through testsupport::await,
// and only then is the stored list or the returned id compared.
class TestAudioDevices : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The file does not exist yet in the new directory, so no history or device setting is
        // stored when a test begins.
        m_prefs = std::make_shared<Preferences>(m_dir->filePath(QStringLiteral("prefs.json")));
        resetAudioOutputCacheForTesting();
    }
    // The reader set in outputIdIsReadOnceAndCached captures a local variable by reference, so it
    // must be gone before another test asks for the output id.
    void cleanup() { setAudioOutputReader({}); }

    void noteKeepsRecentChoices()
    {
        const QString kind = QStringLiteral("audiooutput");
        testsupport::await(AudioDeviceHistory::note(*m_prefs, kind, QStringLiteral("A")));
        // The first note on an empty history puts the default device, stored as an empty id, ahead
        // of the chosen one.
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, kind), (QStringList{"", "A"}));
        QCOMPARE(m_prefs->value(QStringLiteral("audio_device_history_audiooutput"))->dump(),
                 std::string(R"(["","A"])"));
        // Choosing the newest device again changes nothing and adds no duplicate.
        testsupport::await(AudioDeviceHistory::note(*m_prefs, kind, QStringLiteral("A")));
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, kind), (QStringList{"", "A"}));
        // Five more ids would make seven entries with the two already there. The list holds six,
        // so the oldest one, the empty default id, drops out.
        for (const char *id : {"B", "C", "D", "E", "F"})
            testsupport::await(AudioDeviceHistory::note(*m_prefs, kind, QString::fromLatin1(id)));
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, kind), (QStringList{"A", "B", "C", "D", "E", "F"}));
        // A device that is chosen again moves to the end instead of appearing twice, so the length
        // stays at six.
        testsupport::await(AudioDeviceHistory::note(*m_prefs, kind, QStringLiteral("B")));
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, kind), (QStringList{"A", "C", "D", "E", "F", "B"}));
        // The input history is its own list; choosing the default first stores it once.
        testsupport::await(AudioDeviceHistory::note(*m_prefs, QStringLiteral("audioinput"), QString()));
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, QStringLiteral("audioinput")), QStringList{""});
    }

    void fallback_data()
    {
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QStringList>("available");
        // A marker is needed because an empty string is itself a valid id, the default device.
        QTest::addColumn<QString>("expected"); // "-" for none
        QTest::newRow("previous device") << QStringList{"", "A", "B"} << "B" << QStringList{"A", "C"} << "A";
        // The walk goes back from "B": "A" is not available, and the next older entry is the
        // default, which is reported as no answer.
        QTest::newRow("walk reaches the default") << QStringList{"", "A", "B"} << "B" << QStringList{"C"} << "-";
        QTest::newRow("nothing present") << QStringList{"A", "B"} << "B" << QStringList{"C"} << "-";
        // The default sits between "A" and "B", so the walk stops there and never reaches "A",
        // although "A" is available.
        QTest::newRow("default is newer") << QStringList{"A", "", "B"} << "B" << QStringList{"A"} << "-";
        QTest::newRow("empty history") << QStringList{} << "B" << QStringList{"A"} << "-";
    }
    void fallback()
    {
        QFETCH(QStringList, history);
        QFETCH(QString, missing);
        QFETCH(QStringList, available);
        QFETCH(QString, expected);
        Json stored = Json::array();
        for (const QString &id : history)
            stored.push_back(id);
        // The list is written directly, so a row can hold orders and lengths that do not depend on
        // how note() builds a history.
        QVERIFY(m_prefs->setValue(AudioDeviceHistory::keyFor(QStringLiteral("audioinput")), stored));
        const auto answer =
            testsupport::await(AudioDeviceHistory::fallback(*m_prefs, QStringLiteral("audioinput"), missing, available));
        QCOMPARE(answer.value_or(QStringLiteral("-")), expected);
    }

    // A stored value of the wrong type counts as an empty history: fallback gives no answer, and
    // the next note replaces the value with a proper list.
    void unreadableHistoryMeansDefault()
    {
        QVERIFY(
            m_prefs->setValue(AudioDeviceHistory::keyFor(QStringLiteral("audioinput")), "not a list"));
        QVERIFY(!testsupport::await(AudioDeviceHistory::fallback(*m_prefs, QStringLiteral("audioinput"), QString(), {"A"})));
        testsupport::await(AudioDeviceHistory::note(*m_prefs, QStringLiteral("audioinput"), QStringLiteral("A")));
        QCOMPARE(AudioDeviceHistory::entries(*m_prefs, QStringLiteral("audioinput")), (QStringList{"", "A"}));
    }

    void outputIdIsReadOnceAndCached()
    {
        int reads = 0;
        // The co_return after the throw is never reached, but it makes the lambda a coroutine, so
        // the exception arrives when the task is awaited and not when the lambda is called.
        setAudioOutputReader([&reads]() -> QCoro::Task<std::optional<QString>> {
            ++reads;
            throw std::runtime_error("settings unavailable");
            co_return std::nullopt;
        });
        // A failing reader yields the empty default id, and that result is cached too: the second
        // call leaves the counter at 1.
        QCOMPARE(testsupport::await(selectedAudioOutputId(m_prefs)), QString());
        QCOMPARE(testsupport::await(selectedAudioOutputId(m_prefs)), QString());
        QCOMPARE(reads, 1);
        // An id set by hand replaces the cached one without another read.
        setCachedAudioOutputId(QStringLiteral("speakers"));
        QCOMPARE(testsupport::await(selectedAudioOutputId(m_prefs)), QStringLiteral("speakers"));
        QCOMPARE(reads, 1);
    }

    void outputIdFromTheDeviceSetting()
    {
        // No reader is installed in this test, so the id has to come from this preference key.
        QVERIFY(m_prefs->setValue(QStringLiteral("setting.voice_output_device_id"), "headset"));
        QCOMPARE(testsupport::await(selectedAudioOutputId(m_prefs)), QStringLiteral("headset"));
    }

private:
    // Declared before m_prefs so that it is destroyed after it: the directory outlives the
    // fixture's hold on the preferences stored in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<Preferences> m_prefs;
};

VEBRIN_TEST(TestAudioDevices)
#include "audio_devices_test.moc"
