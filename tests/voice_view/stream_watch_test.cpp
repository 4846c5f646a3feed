// The watch record of screen shares: volumes and mutes with what they store, the saved record read
// back, the floating window's share, pruning, and when a change is heard.
#include <QtTest>

#include "core/voice_view/stream_watch.h"
#include "metatypes.h"
#include "test_registry.h"

using voice_view::StreamWatch;

namespace {

// A watch on a store that keeps what was written.
struct StoredWatch
{
    StreamWatch watch;
    std::optional<QString> stored;
    QStringList writes;

    explicit StoredWatch(std::optional<QString> record = std::nullopt) : stored(std::move(record))
    {
        watch.setStore({[this] { return stored; },
                        [this](const QString &r) {
                            stored = r;
                            writes << r;
                        }});
    }
};

} // namespace

class TestStreamWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Steps on one share "a", then what it plays at, whether it is muted, what was stored last and
    // how many changes were heard. Steps: "v<x>" sets the volume, "m"/"u" mutes/unmutes, "t" toggles.
    void volumes_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("stored"); // "-" when nothing was written
        QTest::addColumn<int>("heard");
        QTest::newRow("1.0 drops the entry") << QStringList{"v0.5", "v1"} << 1.0 << false << R"({"v":{},"m":[]})" << 2;
        QTest::newRow("above 2 stores 2") << QStringList{"v5"} << 2.0 << false << R"({"v":{"a":2.0},"m":[]})" << 1;
        QTest::newRow("below 0 stores 0 and keeps the mute")
            << QStringList{"m", "v-1"} << 0.0 << true << R"({"v":{"a":0.0},"m":["a"]})" << 2;
        QTest::newRow("raising a muted share unmutes")
            << QStringList{"m", "v1.5"} << 1.5 << false << R"({"v":{"a":1.5},"m":[]})" << 2;
        QTest::newRow("the same volume changes nothing, not even the mute")
            << QStringList{"m", "v1"} << 1.0 << true << R"({"v":{},"m":["a"]})" << 1;
        QTest::newRow("muting twice is heard once")
            << QStringList{"m", "m"} << 1.0 << true << R"({"v":{},"m":["a"]})" << 1;
        QTest::newRow("unmuting what is not muted") << QStringList{"u"} << 1.0 << false << "-" << 0;
        QTest::newRow("toggle twice") << QStringList{"t", "t"} << 1.0 << false << R"({"v":{},"m":[]})" << 2;
    }
    void volumes()
    {
        QFETCH(QStringList, steps);
        QFETCH(double, volume);
        QFETCH(bool, muted);
        QFETCH(QString, stored);
        QFETCH(int, heard);
        StoredWatch s;
        QSignalSpy changes(&s.watch, &StreamWatch::changed);
        const QString a = QStringLiteral("a");
        for (const QString &step : steps) {
            if (step.startsWith('v'))
                s.watch.setVolume(a, step.mid(1).toDouble());
            else if (step == QLatin1String("m"))
                s.watch.setMuted(a, true);
            else if (step == QLatin1String("u"))
                s.watch.setMuted(a, false);
            else
                s.watch.toggleMuted(a);
        }
        QCOMPARE(s.watch.volumeOf(a), volume);
        QCOMPARE(s.watch.isMuted(a), muted);
        QCOMPARE(s.writes.isEmpty() ? QStringLiteral("-") : s.writes.last(), stored);
        QCOMPARE(int(changes.size()), heard);
        QCOMPARE(s.writes.size(), heard); // every change heard is written, nothing else
    }

    void load_data()
    {
        QTest::addColumn<std::optional<QString>>("record");
        QTest::addColumn<QString>("after"); // the record as it stands after loading
        QTest::addColumn<bool>("heard");
        QTest::newRow("mixed kinds") << std::optional<QString>(R"({"v":{"A":3,"B":"x","C":0.5},"m":["A",7]})")
                                     << R"({"v":{"A":2.0,"C":0.5},"m":["A"]})" << true;
        QTest::newRow("negative clamps to 0")
            << std::optional<QString>(R"({"v":{"A":-4}})") << R"({"v":{"A":0.0},"m":[]})" << true;
        QTest::newRow("not an object") << std::optional<QString>("[1,2]") << R"({"v":{},"m":[]})" << false;
        QTest::newRow("not JSON") << std::optional<QString>("{") << R"({"v":{},"m":[]})" << false;
        QTest::newRow("nothing stored") << std::optional<QString>() << R"({"v":{},"m":[]})" << false;
    }
    void load()
    {
        QFETCH(std::optional<QString>, record);
        QFETCH(QString, after);
        QFETCH(bool, heard);
        StoredWatch s(record);
        QSignalSpy changes(&s.watch, &StreamWatch::changed);
        s.watch.load();
        QCOMPARE(s.watch.record(), after);
        QCOMPARE(!changes.isEmpty(), heard);
        // Read once per watch, also after a failed read.
        s.stored = QStringLiteral(R"({"v":{"Z":0.3}})");
        s.watch.load();
        QCOMPARE(s.watch.record(), after);
        QVERIFY(s.writes.isEmpty());
    }

    // The floating window's share, and what popping out and in, stopping and pruning leave.
    void windowed()
    {
        StreamWatch w;
        QSignalSpy changes(&w, &StreamWatch::changed);
        QCOMPARE(w.windowed(), std::nullopt);
        w.watch(QStringLiteral("a"));
        w.watch(QStringLiteral("b"));
        QCOMPARE(w.windowed(), QStringLiteral("a"));
        w.popOut(QStringLiteral("x"));
        QCOMPARE(w.windowed(), QStringLiteral("x"));
        QCOMPARE(w.poppedOut(), QStringLiteral("x"));
        QVERIFY(w.isWatching(QStringLiteral("x")));
        w.popIn();
        QCOMPARE(w.windowed(), QStringLiteral("x")); // now as the focused share
        QCOMPARE(w.poppedOut(), std::nullopt);
        const qsizetype heard = changes.size();
        w.popIn();
        QCOMPARE(changes.size(), heard);
        w.stopWatching(QStringLiteral("x"));
        QCOMPARE(w.windowed(), QStringLiteral("a"));
        w.popOut(QStringLiteral("b"));
        w.keepOnly({QStringLiteral("a")});
        QCOMPARE(w.poppedOut(), std::nullopt);
        QCOMPARE(w.focused(), std::nullopt);
        QCOMPARE(w.windowed(), QStringLiteral("a"));
        w.clearWatched();
        QCOMPARE(w.windowed(), std::nullopt);
        const qsizetype quiet = changes.size();
        w.keepOnly({});
        QCOMPARE(changes.size(), quiet);
    }

    // Share sound: silent unless watched and not muted, else volume times master; the saved
    // master comes in unheard, a moved one is heard once.
    void gain()
    {
        StreamWatch w;
        QSignalSpy changes(&w, &StreamWatch::changed);
        const QString a = QStringLiteral("a");
        w.setVolume(a, 1.5);
        QCOMPARE(w.shareGain(a), 0.0);
        w.watch(a);
        w.syncMaster(0.5);
        QCOMPARE(w.shareGain(a), 0.75);
        const qsizetype before = changes.size();
        w.setMaster(0.5);
        QCOMPARE(changes.size(), before);
        w.setMaster(9);
        QCOMPARE(w.master(), 2.0);
        QCOMPARE(changes.size(), before + 1);
        w.setMuted(a, true);
        QCOMPARE(w.shareGain(a), 0.0);
    }
};

VEBRIN_TEST(TestStreamWatch)
#include "stream_watch_test.moc"
