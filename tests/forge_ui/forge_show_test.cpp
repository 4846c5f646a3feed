// The forge show on manual frames: the rings at their strikes and the thunder with the third,
// a late frame playing every missed ring in order, what a skip stops, the keys it takes, the
// still version without motion, wearing from the caption, and stopping one sound's player only.
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/context/session_context.h"
#include "core/sound/sound_notification_service.h"
#include "features/forge/forge_celebration.h"
#include "features/forge/forge_show_art.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "manual_timers.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {

forge::CelebrationItem hatItem()
{
    return {QStringLiteral("hat"),  QStringLiteral("fedora"), QStringLiteral("Fedora"),
            QStringLiteral("Rare"), QColor(0x3b82f6),         false};
}

struct Show
{
    testsupport::ManualTimers timers;
    qint64 now = 5'000'000;
    Clock clock{[this] { return now; }};
    QList<SoundType> played;
    int stops = 0;
    bool wearAnswer = true;
    std::unique_ptr<ForgeCelebration> view;

    explicit Show(bool reduced = false, bool wearable = true)
    {
        ForgeCelebration::Hooks hooks;
        hooks.play = [this](SoundType s) { played << s; };
        hooks.stopOwn = [this] { ++stops; };
        if (wearable)
            hooks.wear = [this]() -> QCoro::Task<bool> { co_return wearAnswer; };
        view = std::make_unique<ForgeCelebration>(hatItem(), forge::CelebrationWearer{QStringLiteral("You")}, false,
                                                  timers, clock, reduced, std::move(hooks));
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(800, 700);
        view->show();
    }
    // One frame at `ms` since the start.
    void frameAt(qint64 ms)
    {
        now = 5'000'000 + ms;
        QVERIFY(timers.fire(16ms));
    }
};

const QList<SoundType> kAll{SoundType::forgeRing1, SoundType::forgeRing2, SoundType::forgeRing3,
                            SoundType::forgeThunder};

} // namespace

class TestForgeShow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::app().renewSession(); }

    // The item flies to where the avatar shows it: a hat onto the worn hat, a weapon into the
    // avatar's hand, anything else onto its centre.
    void theItemLandsOnTheAvatar()
    {
        using namespace forge::show;
        QCOMPARE(kWearerBox.center(), kAvatarPoint);
        for (const char *id : {"fedora", "crown", "top_hat"}) {
            const std::optional<hat_art::Hat> hat = hat_art::hatById(QString::fromLatin1(id));
            QVERIFY2(hat, id);
            QVERIFY2(hat_art::hatBounds(kWearerBox, *hat).contains(flightOf(QStringLiteral("hat")).target), id);
        }
        QVERIFY(kWearerBox.contains(flightOf(QStringLiteral("weapon")).target));
        QCOMPARE(flightOf(QStringLiteral("vehicle")).target, kAvatarPoint);
    }

    // A whole show paints its glows from a few pictures made once, whatever their fade.
    void theStageKeepsAFewPictures()
    {
        forge::show::StagePainter painter;
        QImage stage(320, 310, QImage::Format_ARGB32_Premultiplied);
        const forge::show::StageLook look{QColor(0xe8c98a), true, false, false, QColor(0x7c3aed), QColor(0xa78bfa)};
        const auto play = [&] {
            for (double ms = 0; ms <= 3500; ms += 1000.0 / 60) {
                QPainter p(&stage);
                for (auto layer : {forge::show::Layer::back, forge::show::Layer::heat, forge::show::Layer::front})
                    painter.paint(p, layer, ms, look);
            }
        };
        play();
        const int made = painter.pictures();
        QVERIFY2(made > 0 && made <= 12, qPrintable(QString::number(made)));
        play();
        QCOMPARE(painter.pictures(), made);
    }

    void sounds_data()
    {
        QTest::addColumn<QList<qint64>>("frames");
        QTest::addColumn<int>("heard"); // how many of rings 1-3 and the thunder, in that order
        QTest::newRow("before the first strike") << QList<qint64>{16, 699} << 0;
        QTest::newRow("each at its strike") << QList<qint64>{700, 1300, 1999} << 2;
        QTest::newRow("the third with the thunder") << QList<qint64>{700, 1300, 2000} << 4;
        QTest::newRow("a 900 ms frame plays the missed") << QList<qint64>{500, 1400} << 2;
        QTest::newRow("one late frame plays all") << QList<qint64>{100, 3000} << 4;
    }
    void sounds()
    {
        QFETCH(QList<qint64>, frames);
        QFETCH(int, heard);
        Show show;
        for (qint64 ms : frames)
            show.frameAt(ms);
        QCOMPARE(show.played, kAll.mid(0, heard));
    }

    // A skip at 1500 stops the show's sounds and shows the end; at 500 nothing had sounded.
    void aSkip_data()
    {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("stops");
        QTest::newRow("1500") << qint64(1500) << 1;
        QTest::newRow("500") << qint64(500) << 0;
    }
    void aSkip()
    {
        QFETCH(qint64, at);
        QFETCH(int, stops);
        Show show;
        show.frameAt(at);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QVERIFY(QApplication::sendEvent(show.view.get(), &space));
        QCOMPARE(show.stops, stops);
        QCOMPARE(show.view->elapsedMs(), 3500.0);
        QVERIFY(!show.view->running());
        // Nothing plays after the skip, and Space is no longer taken.
        const qsizetype heard = show.played.size();
        QVERIFY(!show.timers.fire(16ms));
        QCOMPARE(show.played.size(), heard);
        QLineEdit field;
        field.setAttribute(Qt::WA_DontShowOnScreen);
        field.show();
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(&field, &again);
        QCOMPARE(field.text(), QStringLiteral(" "));
    }

    // Without motion the first frame is the last: no sounds, no skip, the caption ready.
    void reducedMotionIsStill()
    {
        Show show(true);
        QCOMPARE(show.view->elapsedMs(), 3500.0);
        QVERIFY(!show.view->running());
        QVERIFY(show.played.isEmpty());
        QTest::mouseClick(show.view.get(), Qt::LeftButton);
        QCOMPARE(show.stops, 0);
        auto *caption = show.view->findChild<QWidget *>(QStringLiteral("forge_celebration_caption"));
        QVERIFY(caption->isVisible());
        QVERIFY(!caption->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // The caption waits for the item's arrival and its buttons fade in with its lines; wearing
    // swaps the button for the worn row, and closing reports once.
    void wearingFromTheCaption()
    {
        Show show;
        auto *caption = show.view->findChild<QWidget *>(QStringLiteral("forge_celebration_caption"));
        show.frameAt(3000);
        QVERIFY(!caption->isVisible());
        show.frameAt(3350);
        QVERIFY(caption->isVisible());
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(caption->graphicsEffect());
        QVERIFY(fade);
        QCOMPARE(fade->opacity(), 0.5);
        show.frameAt(3600);
        QVERIFY(caption->isVisible());
        QVERIFY(!caption->graphicsEffect());
        auto *wear = show.view->findChild<QPushButton *>(QStringLiteral("forge_celebration_wear"));
        QVERIFY(wear && wear->isVisible());
        wear->click();
        QTRY_VERIFY(show.view->worn());
        QVERIFY(!wear->isVisible());
        QVERIFY(show.view->findChild<QWidget *>(QStringLiteral("forge_celebration_worn"))->isVisible());
        QSignalSpy finished(show.view.get(), &ForgeCelebration::finished);
        show.view->findChild<QPushButton *>(QStringLiteral("forge_celebration_close"))->click();
        show.view->close();
        QCOMPARE(finished.size(), 1);
    }

    void aBannerHasNoWearButton()
    {
        Show show(true, false);
        QVERIFY(!show.view->findChild<QPushButton *>(QStringLiteral("forge_celebration_wear")));
    }
};

// Stopping one sound stops its player only: a skipped show leaves other sounds playing.
class TestShowSoundStop : public QObject
{
    Q_OBJECT

    class Sink final : public SoundSink
    {
    public:
        void play(const QString &player, const sounds::SoundSource &, double, bool) override { started << player; }
        void stop(const QString &player) override { stopped << player; }
        QStringList started;
        QStringList stopped;
    };

private slots:
    void stopsOnlyThatPlayer()
    {
        Clock clock;
        auto sink = std::make_shared<Sink>();
        SoundNotificationService sounds(clock, sink);
        sounds.setVolume(1);
        QVERIFY(sounds.play(SoundType::forgeRing1));
        QVERIFY(sounds.play(SoundType::forgeRing2));
        QTRY_COMPARE(sink->started.size(), 2);
        sounds.stop(SoundType::forgeRing1);
        QCOMPARE(sink->stopped, QStringList{sounds::playerOf(SoundType::forgeRing1)});
        sounds.stop(SoundType::forgeThunder); // never started: nothing to stop
        QCOMPARE(sink->stopped.size(), 1);
    }
};

VEBRIN_TEST(TestForgeShow)
VEBRIN_TEST(TestShowSoundStop)
#include "forge_show_test.moc"
