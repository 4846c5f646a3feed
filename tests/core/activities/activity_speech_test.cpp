// The levels a game's page hears: bots left out, speech floored at 0.35 and capped at 1, the
// user's own voice activity counting for the local member only.
#include <QtTest>

#include "core/activities/activity_speech.h"
#include "test_registry.h"

using namespace activities;
using voice_view::SpeechSignals;

// Runs one member through activitySpeechLevels per table row, always beside a loud bot, and checks
// the single level that comes back. The rows cover the floor, the cap, silence, a value in
// between, and voice activity for the local and for a remote member.
class TestActivitySpeech : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void levels_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<double>("audio");
        QTest::addColumn<bool>("vad");
        QTest::addColumn<double>("level");
        QTest::newRow("0.05 is raised to the floor") << true << false << 0.05 << false << 0.35;
        QTest::newRow("0.5 is capped") << false << true << 0.5 << false << 1.0;
        QTest::newRow("silent") << false << false << 0.0 << false << 0.0;
        QTest::newRow("own voice activity") << true << false << 0.0 << true << 0.35;
        QTest::newRow("voice activity is the user's only") << false << false << 0.0 << true << 0.0;
        // 0.6 is three times 0.2 and lies between floor and cap, so neither applies.
        QTest::newRow("a third of the way") << false << true << 0.2 << false << 0.6;
    }
    void levels()
    {
        QFETCH(bool, local);
        QFETCH(bool, speaking);
        QFETCH(double, audio);
        QFETCH(bool, vad);
        QFETCH(double, level);
        const QHash<QString, double> out =
            activitySpeechLevels({{QStringLiteral("u1"), SpeechSignals{local, speaking, audio}},
                                  {QStringLiteral("bot:dj"), SpeechSignals{false, true, 0.9}}},
                                 vad);
        // The silent member must still be listed, at zero.
        QCOMPARE(out.keys(), QStringList{QStringLiteral("u1")}); // the bot is no player
        // qFuzzyCompare compares relatively and is no use against 0.0, so both sides are shifted
        // by 1.
        QVERIFY(qFuzzyCompare(1.0 + out.value(QStringLiteral("u1")), 1.0 + level));
    }
};

VEBRIN_TEST(TestActivitySpeech)
#include "activity_speech_test.moc"
