// The strike host: it plays the session's queue one credit at a time on its frame ticker, the skip
// keys end a strike without reaching the focused control (other keys pass), and the counter's
// accessible name holds the whole line.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest>

#include "app/root/shell_hosts.h"
#include "core/context/session_context.h"
#include "core/sound/sound_notification_service.h"
#include "core/sparks/sparks_credits.h"
#include "core/theme/theme_palette.h"
#include "features/sparks/sparks_strike_view.h"
#include "features/sparks/strike_painter.h"
#include "kit/desktop/compositing.h"
#include "kit/desktop/reduced_motion.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {

SparksCredit credit(const QString &id, qint64 sparks, const QString &server = {})
{
    SparksCredit c;
    c.id = id;
    c.sparks = sparks;
    c.pack = QStringLiteral("s");
    c.source = QStringLiteral("pack");
    c.serverName = server;
    return c;
}

class RecordingSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &source, double, bool) override { played << source.asset; }
    void stop(const QString &) override { ++stops; }
    QStringList played;
    int stops = 0;
};

struct Rig
{
    testsupport::ManualTimers timers;
    qint64 now = 1'000'000;
    QLineEdit *field = nullptr;
    std::unique_ptr<SparksStrikeHost> host;

    explicit Rig(bool reducedMotion = true)
    {
        // Without motion a strike is 2000 ms of backdrop and counter and plays no sound.
        desktop::setReducedMotionForTesting(reducedMotion);
        desktop::setCompositingForTesting(false);
        testsupport::app().setTimers(&timers);
        testsupport::app().setClock([this] { return now; });
        field = new QLineEdit;
        host = std::make_unique<SparksStrikeHost>(testsupport::app(), field);
        host->resize(400, 300);
        host->show();
    }
    ~Rig()
    {
        host.reset();
        while (const auto left = queue().current()) // a failed check leaves nothing for the next
            queue().finish(*left);
        testsupport::app().setTimers(nullptr);
        testsupport::app().setClock({});
        desktop::setReducedMotionForTesting(std::nullopt);
        desktop::setCompositingForTesting(std::nullopt);
    }
    SparksCelebrations &queue() { return testsupport::session().sparksCelebrations(); }
    // Frames until `ms` into the strike on show (the first frame at or past it).
    void playTo(double ms)
    {
        while (host->strike() && host->strike()->elapsedMs() < ms) {
            now += 16;
            if (!timers.fire(16ms))
                break;
        }
    }
    // Frames until the strike on show is another (or none); how many ran.
    int playOut()
    {
        SparksStrikeView *playing = host->strike();
        int frames = 0;
        while (host->strike() == playing && frames < 1000) {
            now += 16;
            if (!timers.fire(16ms))
                break;
            ++frames;
        }
        return frames;
    }
};

} // namespace

class TestSparksStrikeHost : public QObject
{
    Q_OBJECT

private slots:
    void playsTheQueueOneAtATime()
    {
        Rig rig;
        QVERIFY(rig.queue().add(credit(QStringLiteral("a"), 30)));
        QVERIFY(rig.queue().add(credit(QStringLiteral("b"), 40, QStringLiteral("Guild"))));
        QVERIFY(rig.host->strike());
        QCOMPARE(rig.host->strike()->credit().id, QStringLiteral("a"));
        const int frames = rig.playOut();
        // 2000 ms of 16 ms frames; then the next credit starts from its own beginning.
        QCOMPARE(frames, 2000 / 16);
        QVERIFY(rig.host->strike());
        QCOMPARE(rig.host->strike()->credit().id, QStringLiteral("b"));
        QCOMPARE(rig.host->strike()->elapsedMs(), 0.0);
        rig.playOut();
        QVERIFY(!rig.host->strike());
        QVERIFY(rig.queue().isIdle());
    }

    void aNewSessionPlaysNothingOfTheOld()
    {
        Rig rig;
        QVERIFY(rig.queue().add(credit(QStringLiteral("old"), 30)));
        QPointer<SparksStrikeView> playing = rig.host->strike();
        QVERIFY(playing);
        testsupport::app().renewSession();
        QVERIFY(!rig.host->strike());
        QTRY_VERIFY(!playing); // the old strike's window goes
        // The new session's queue plays; frames of the old strike never reach it.
        QVERIFY(rig.queue().isIdle());
        QVERIFY(rig.queue().add(credit(QStringLiteral("new"), 30)));
        QVERIFY(rig.host->strike());
        QCOMPARE(rig.host->strike()->credit().id, QStringLiteral("new"));
    }

    // Each sound starts on the frame that crosses its moment; a skip stops the sounds only once
    // one has started.
    void soundsAndSkips_data()
    {
        QTest::addColumn<QString>("pack");
        QTest::addColumn<double>("skipAt");
        QTest::addColumn<int>("soundsBefore");
        QTest::addColumn<bool>("silenced");
        QTest::newRow("tier 0 before its thunder") << "s" << 100.0 << 0 << false;
        QTest::newRow("tier 0 after its thunder") << "s" << 300.0 << 1 << true;
        QTest::newRow("tier 1 in its rumble") << "m" << 500.0 << 1 << true;
        QTest::newRow("tier 1 after its strike") << "m" << 1300.0 << 2 << true;
    }
    void soundsAndSkips()
    {
        QFETCH(QString, pack);
        QFETCH(double, skipAt);
        QFETCH(int, soundsBefore);
        QFETCH(bool, silenced);
        auto sink = std::make_shared<RecordingSink>();
        SoundNotificationService &sounds = testsupport::app().sounds();
        sounds.setSink(sink);
        sounds.setVolume(0.5);
        Rig rig(false);
        SparksCredit c = credit(QStringLiteral("s-") + QLatin1String(QTest::currentDataTag()), 10);
        c.pack = pack;
        QVERIFY(rig.queue().add(c));
        rig.playTo(skipAt);
        QTRY_COMPARE(sink->played.size(), soundsBefore);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(rig.field, &escape);
        QVERIFY(rig.queue().isIdle());
        QCOMPARE(sink->stops > 0, silenced);
        sounds.setSink(nullptr);
    }

    // The strike window has its painter make the first frames' pictures before its first frame
    // and the rest during the charge: no frame from the strike on makes one.
    void picturesAreMadeAhead()
    {
        auto sink = std::make_shared<RecordingSink>();
        testsupport::app().sounds().setSink(sink);
        Rig rig(false);
        SparksCredit c = credit(QStringLiteral("ahead"), 500);
        c.pack = QStringLiteral("xl");
        QVERIFY(rig.queue().add(c));
        QVERIFY(rig.host->strike());
        const SparksStrikeTier &tier = sparks::strike::tierFor(c);
        QCOMPARE(rig.host->painter().grownBolts(), tier.bolts);
        QCOMPARE(rig.host->strike()->elapsedMs(), 0.0);
        rig.playTo(tier.chargeMs);
        const int made = rig.host->painter().pictures();
        QVERIFY(made > tier.bolts);
        rig.playTo(tier.chargeMs + 2600);
        QCOMPARE(rig.host->painter().pictures(), made);
        testsupport::app().sounds().setSink(nullptr);
    }

    // For review: a whole strike window at the strike and once the count is full, both palettes.
    void looks_data()
    {
        QTest::addColumn<QString>("pack");
        QTest::addColumn<int>("tier");
        QTest::newRow("tier 1") << "m" << 1;
        QTest::newRow("tier 3") << "xl" << 3;
    }
    void looks()
    {
        QFETCH(QString, pack);
        QFETCH(int, tier);
        auto sink = std::make_shared<RecordingSink>();
        testsupport::app().sounds().setSink(sink);
        Rig rig(false);
        SparksCredit c =
            credit(QStringLiteral("l-") + QLatin1String(QTest::currentDataTag()), 550, QStringLiteral("Guild"));
        c.pack = pack;
        QVERIFY(rig.queue().add(c));
        rig.host->strike()->resize(960, 540);
        const int charge = sparks::strike::tier(tier).chargeMs;
        for (const int at : {260, 1900}) {
            rig.playTo(charge + at);
            QVERIFY(rig.host->strike());
            for (const bool light : {false, true}) {
                testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, light));
                rig.host->strike()->grab().save(QDir(testsupport::screensDir())
                                                    .filePath(QStringLiteral("strike-window-tier%1-T%2-%3.png")
                                                                  .arg(tier)
                                                                  .arg(at)
                                                                  .arg(light ? "light" : "dark")));
            }
        }
        QCOMPARE(rig.host->strike()->findChild<QWidget *>(QStringLiteral("sparks_strike_count"))->accessibleName(),
                 QStringLiteral("+550 Sparks, for Guild"));
        testsupport::app().sounds().setSink(nullptr);
    }

    void skipKeysEndTheStrike_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("skips");
        QTest::newRow("escape") << int(Qt::Key_Escape) << true;
        QTest::newRow("return") << int(Qt::Key_Return) << true;
        QTest::newRow("enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("space") << int(Qt::Key_Space) << true;
        QTest::newRow("a letter") << int(Qt::Key_A) << false;
    }
    void skipKeysEndTheStrike()
    {
        QFETCH(int, key);
        QFETCH(bool, skips);
        Rig rig;
        QVERIFY(rig.queue().add(credit(QStringLiteral("k-") + QLatin1String(QTest::currentDataTag()), 30)));
        QVERIFY(rig.host->strike());
        const QString text = key == Qt::Key_A       ? QStringLiteral("a")
                             : key == Qt::Key_Space ? QStringLiteral(" ")
                                                    : QString();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(rig.field, &press);
        QCOMPARE(rig.queue().isIdle(), skips);
        QCOMPARE(bool(rig.host->strike()), !skips);
        // A skipped key never reaches the focused control.
        QCOMPARE(rig.field->text().isEmpty(), skips || text.isEmpty());
    }

    void counterLineForAssistiveTechnology_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("line");
        QTest::newRow("own pack") << QString() << QStringLiteral("+30 Sparks");
        QTest::newRow("for a server") << QStringLiteral("Guild") << QStringLiteral("+30 Sparks, for Guild");
    }
    // The count glows in the counter's colour: around the digits a falloff of that colour, far
    // wider than the few edge pixels of the text itself.
    void countGlowsInItsColour()
    {
        Rig rig; // without motion the counter is whole from the first frame
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, false));
        QVERIFY(rig.queue().add(credit(QStringLiteral("glow"), 30)));
        QVERIFY(rig.host->strike());
        rig.host->strike()->resize(960, 540);
        rig.playTo(500);
        const QImage shot = rig.host->strike()->grab().toImage();
        int falloff = 0; // pixels tinted towards the orange of the first pack, but only partly
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                const int warmth = c.red() - c.blue();
                falloff += warmth > 12 && warmth < 90 ? 1 : 0;
            }
        }
        QVERIFY2(falloff > 2000, qPrintable(QString::number(falloff))); // some 250 without the glow
        rig.host->strike()->finish(true);
    }

    void counterLineForAssistiveTechnology()
    {
        QFETCH(QString, server);
        QFETCH(QString, line);
        Rig rig;
        QVERIFY(rig.queue().add(credit(QStringLiteral("c-") + QLatin1String(QTest::currentDataTag()), 30, server)));
        QVERIFY(rig.host->strike());
        auto *counter = rig.host->strike()->findChild<QWidget *>(QStringLiteral("sparks_strike_count"));
        QVERIFY(counter);
        QCOMPARE(counter->accessibleName(), line);
        rig.host->strike()->finish(true);
        QVERIFY(rig.queue().isIdle());
    }
};

VEBRIN_TEST(TestSparksStrikeHost)
#include "strike_host_test.moc"
