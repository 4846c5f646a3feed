// The stream controls dialog over a watch: its sliders and switch edit the watch and follow it,
// the reset and stop watching, and the layout of a short window.
#include <QtTest>

#include <QPushButton>
#include <QSlider>

#include "core/voice_view/stream_watch.h"
#include "features/screen_share/stream_controls_dialog.h"
#include "kit/controls/settings/settings_row.h"
#include "screens.h"
#include "test_registry.h"

using voice_view::StreamWatch;

namespace {

const QString kSharer = QStringLiteral("u2");

// A dialog over a watch of "u2", shown; `shortWindow` as a 500 px high window gives.
struct ControlsRun
{
    StreamWatch watch;
    QPointer<StreamControlsDialog> dialog;
    int stopped = 0;

    explicit ControlsRun(bool shortWindow = false)
    {
        watch.watch(kSharer);
        dialog = new StreamControlsDialog(watch, kSharer, QStringLiteral("Ada"), shortWindow, [this] { ++stopped; });
        dialog->show();
    }
    ~ControlsRun() { delete dialog.data(); }

    // Moves a slider by keys to `steps` (5 % each) as a person does.
    void slide(QSlider *slider, int steps)
    {
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Home);
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(slider, Qt::Key_Right);
    }
    void tap(QAbstractButton *b)
    {
        QTest::mouseMove(b, b->rect().center());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
};

} // namespace

class TestStreamControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The share's slider from a start state to a position: the watch's volume, mute and the text.
    void shareSlider_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("mutedAfter");
        QTest::addColumn<QString>("text");
        QTest::newRow("muted to 40 % unmutes") << true << 8 << 0.4 << false << "40%";
        QTest::newRow("muted to 0 % stays muted") << true << 0 << 1.0 << true << "0%";
        QTest::newRow("unmuted to 0 % stays unmuted") << false << 0 << 0.0 << false << "0%";
        QTest::newRow("to 200 %") << false << 40 << 2.0 << false << "200%";
    }
    void shareSlider()
    {
        QFETCH(bool, muted);
        QFETCH(int, steps);
        QFETCH(double, volume);
        QFETCH(bool, mutedAfter);
        QFETCH(QString, text);
        ControlsRun run;
        run.watch.setMuted(kSharer, muted);
        QCOMPARE(run.dialog->volumeText(), muted ? QStringLiteral("0%") : QStringLiteral("100%"));
        QCOMPARE(run.dialog->muteRow()->value(), muted);
        run.slide(run.dialog->volumeSlider(), steps);
        QCOMPARE(run.watch.volumeOf(kSharer), volume);
        QCOMPARE(run.watch.isMuted(kSharer), mutedAfter);
        QCOMPARE(run.dialog->volumeText(), text);
        QCOMPARE(run.dialog->muteRow()->value(), mutedAfter);
    }

    // The switch and the master slider edit the watch; a change made elsewhere shows at once.
    void followsTheWatch()
    {
        ControlsRun run;
        run.tap(run.dialog->muteRow()->toggle());
        QVERIFY(run.watch.isMuted(kSharer));
        QCOMPARE(run.dialog->volumeSlider()->value(), 0);
        run.slide(run.dialog->allSlider(), 10);
        QCOMPARE(run.watch.master(), 0.5);
        QCOMPARE(run.dialog->allText(), QStringLiteral("50%"));
        run.watch.setMuted(kSharer, false);
        run.watch.setVolume(kSharer, 1.5);
        QCOMPARE(run.dialog->volumeText(), QStringLiteral("150%"));
        QCOMPARE(run.dialog->volumeSlider()->value(), 30);
        QVERIFY(!run.dialog->muteRow()->value());
        run.watch.setMaster(2.0);
        QCOMPARE(run.dialog->allText(), QStringLiteral("200%"));
    }

    // Reset: unmuted at 100 % with no stored volume.
    void reset()
    {
        ControlsRun run;
        run.watch.setVolume(kSharer, 1.5);
        run.watch.setMuted(kSharer, true);
        run.tap(run.dialog->resetButton());
        QVERIFY(!run.watch.isMuted(kSharer));
        QCOMPARE(run.watch.volumeOf(kSharer), 1.0);
        QCOMPARE(run.watch.record(), QStringLiteral(R"({"v":{},"m":[]})"));
        QCOMPARE(run.dialog->volumeText(), QStringLiteral("100%"));
    }

    // Stop watching closes the dialog and then calls back; close only closes.
    void closing_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("stop watching") << true;
        QTest::newRow("close") << false;
    }
    void closing()
    {
        QFETCH(bool, stop);
        ControlsRun run;
        run.tap(stop ? run.dialog->stopButton() : run.dialog->closeButton());
        QVERIFY(!run.dialog->isVisible());
        QCOMPARE(run.watch.isWatching(kSharer), !stop);
        QCOMPARE(run.stopped, stop ? 1 : 0);
    }

    // A short window: the volumes side by side, the reset among the actions.
    void layout_data()
    {
        QTest::addColumn<bool>("shortWindow");
        QTest::newRow("tall") << false;
        QTest::newRow("short") << true;
    }
    void layout()
    {
        QFETCH(bool, shortWindow);
        ControlsRun run(shortWindow);
        QTRY_VERIFY(run.dialog->allSlider()->isVisible());
        const QPoint own = run.dialog->volumeSlider()->mapTo(run.dialog, QPoint());
        const QPoint all = run.dialog->allSlider()->mapTo(run.dialog, QPoint());
        const QPoint reset = run.dialog->resetButton()->mapTo(run.dialog, QPoint());
        const QPoint stop = run.dialog->stopButton()->mapTo(run.dialog, QPoint());
        QCOMPARE(own.y() == all.y(), shortWindow);
        QCOMPARE(all.x() > own.x(), shortWindow);
        QCOMPARE(qAbs(reset.y() - stop.y()) < 8, shortWindow); // in the action row
    }

    void screens()
    {
        for (const bool shortWindow : {false, true}) {
            StreamWatch watch;
            watch.watch(kSharer);
            watch.setVolume(kSharer, 0.75);
            const auto shots = testsupport::saveScreens(
                shortWindow ? QStringLiteral("stream_controls_short") : QStringLiteral("stream_controls"),
                [&]() -> QWidget * {
                    return new StreamControlsDialog(watch, kSharer, QStringLiteral("Ada"), shortWindow);
                });
            QVERIFY(shots.dark != shots.light);
        }
    }
};

VEBRIN_TEST(TestStreamControls)
#include "stream_controls_test.moc"
