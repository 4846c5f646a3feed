// The wave view offscreen on fake level taps and ManualTimers: waves painted for members who speak
// and nothing once the room falls silent, each frame repainting what it changes and little more,
// the stage taking the painting over and giving it back, waves that start at an avatar outside the
// view and leave it once it is scrolled away, the legend chips; pictures dark, light and right to
// left with lead-ins.
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/clock.h"
#include "core/theme/theme_palette.h"
#include "core/voice_view/wave_origins.h"
#include "features/voice/voice_wave_legend.h"
#include "features/voice/voice_wave_stage.h"
#include "features/voice/voice_wave_view.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {

class ViewTaps final : public voice_levels::VoiceLevelTaps
{
public:
    explicit ViewTaps(std::shared_ptr<QHash<QString, double>> levels) : m_levels(std::move(levels)) {}
    void sync(const QList<voice_levels::TapTrack> &) override {}
    std::optional<double> levelOf(const QString &identity, double) override
    {
        return m_levels->contains(identity) ? std::optional<double>(m_levels->value(identity)) : std::nullopt;
    }
    std::optional<double> pitchOf(const QString &identity) const override
    {
        return m_levels->value(identity) > 0 ? std::optional<double>(0.55) : std::nullopt;
    }
    void dispose() override {}

private:
    std::shared_ptr<QHash<QString, double>> m_levels;
};

const QColor kViewColors[] = {QColor(0xFF4FC3F7), QColor(0xFFFF8A65), QColor(0xFF81C784), QColor(0xFFBA68C8)};

VoiceWaveInputs viewRoom(int members)
{
    VoiceWaveInputs in;
    for (int i = 0; i < members; ++i) {
        VoiceWaveMemberInput m;
        m.identity = QStringLiteral("user-%1").arg(i);
        m.name = QStringList{"Ada", "Bram", "Cleo", "Dov"}.value(i, m.identity);
        m.color = kViewColors[i % 4];
        m.local = i == 0;
        m.muted = i == 3;
        in.members.append(m);
    }
    return in;
}

// Pixels of the picture inside `box` that differ from the background.
int viewInk(const QImage &picture, const QRect &box, QRgb background)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += picture.pixel(x, y) != background ? 1 : 0;
    return n;
}

QImage viewShot(QWidget *w)
{
    QImage out(w->size(), QImage::Format_ARGB32);
    out.fill(Qt::black);
    w->render(&out, {}, {}, QWidget::DrawChildren);
    return out;
}

struct ViewRig
{
    testsupport::ManualTimers timers;
    qint64 now = 10'000'000;
    std::shared_ptr<QHash<QString, double>> levels = std::make_shared<QHash<QString, double>>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    VoiceWaveView *view = nullptr;

    ViewRig()
    {
        testsupport::app().setClock([this] { return now; });
        window->resize(900, 420);
        view = new VoiceWaveView(testsupport::app(), std::make_unique<ViewTaps>(levels), window.get());
        view->setGeometry(200, 0, 700, 420);
        window->show();
    }
    ~ViewRig()
    {
        window.reset();
        testsupport::app().setClock({});
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            now += 16;
            timers.fire(16ms);
        }
        QCoreApplication::processEvents();
    }
};

// The regions painted in `view` and its children (in the view's coordinates) while on.
class PaintRegions : public QObject
{
public:
    explicit PaintRegions(QWidget *view) : m_view(view) { qApp->installEventFilter(this); }
    ~PaintRegions() override { qApp->removeEventFilter(this); }
    bool on = false;
    QRegion region;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        auto *w = qobject_cast<QWidget *>(o);
        if (on && e->type() == QEvent::Paint && w && (w == m_view || m_view->isAncestorOf(w)))
            region += static_cast<QPaintEvent *>(e)->region().translated(w->mapTo(m_view, QPoint(0, 0)));
        return false;
    }

private:
    QWidget *m_view;
};

// The pixels that differ between two pictures of the same size.
QRegion changedPixels(const QImage &a, const QImage &b)
{
    QRegion changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                changed += QRect(x, y, 1, 1);
    return changed;
}

} // namespace

class TestVoiceWaveView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A chip keeps the picture of its pill while the waves repaint under it, and shows each change
    // of what it says the next time it is painted.
    void aChipShowsItsChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("loud") << 0;
        QTest::newRow("microphone off") << 1;
        QTest::newRow("renamed") << 2;
        QTest::newRow("another colour") << 3;
        QTest::newRow("light palette") << 4;
        QTest::newRow("right to left") << 5;
    }
    void aChipShowsItsChanges()
    {
        QFETCH(int, change);
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, false));
        WaveLegendChip chip(nullptr, QStringLiteral("user-1"));
        WaveChipState state;
        state.name = QStringLiteral("Bram");
        state.color = kViewColors[1];
        chip.setState(state);
        chip.resize(chip.sizeHint());
        const QImage first = viewShot(&chip);
        QCOMPARE(viewShot(&chip), first); // painted again from its picture
        switch (change) {
        case 0:
            state.loud = true;
            break;
        case 1:
            state.muted = true;
            break;
        case 2:
            state.name = QStringLiteral("Brandt");
            break;
        case 3:
            state.color = kViewColors[2];
            break;
        case 4:
            testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, true));
            break;
        default:
            chip.setLayoutDirection(Qt::RightToLeft);
        }
        chip.setState(state);
        chip.resize(chip.sizeHint());
        const QImage then = viewShot(&chip);
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, false));
        QVERIFY(then != first);
        // The pill drawn anew for that state, as a chip made with it draws it.
        WaveLegendChip fresh(nullptr, QStringLiteral("user-1"));
        if (change == 5)
            fresh.setLayoutDirection(Qt::RightToLeft);
        fresh.setState(state);
        fresh.resize(fresh.sizeHint());
        if (change == 4)
            testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, true));
        const QImage made = viewShot(&fresh);
        testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, false));
        QCOMPARE(then, made);
    }
    void wavesFollowSpeech()
    {
        ViewRig rig;
        rig.view->setInputs(viewRoom(3));
        QCOMPARE(rig.view->chips().size(), 3);
        rig.levels->insert(QStringLiteral("user-1"), 0.8);
        rig.frames(20);
        QVERIFY(rig.view->engine().member(QStringLiteral("user-1"))->loud);
        QVERIFY(rig.view->chips()[1]->highlighted());
        QVERIFY(!rig.view->chips()[0]->highlighted());
        const QRect area = rig.view->waveArea();
        const QImage loud = viewShot(rig.view);
        // Well above and below the mid-line: only a speaking wave reaches there.
        const QRect upper(0, area.height() / 10, area.width(), area.height() / 4);
        QVERIFY(viewInk(loud, upper, qRgb(0, 0, 0)) > 200);
        rig.levels->insert(QStringLiteral("user-1"), 0.0);
        rig.frames(60);
        QVERIFY(!rig.view->engine().ticking());
        QVERIFY(!rig.view->chips()[1]->highlighted());
        const QImage quiet = viewShot(rig.view);
        QCOMPARE(viewInk(quiet, upper, qRgb(0, 0, 0)), 0);
        // Asleep, a silent room asks for no paint at all.
        const int repaints = rig.view->engine().repaints();
        for (int i = 0; i < 5; ++i)
            rig.timers.fire(100ms);
        QCOMPARE(rig.view->engine().repaints(), repaints);
    }

    // A frame repaints what it changes and little more: a quiet speaker's frame the rows about the
    // middle its wave reaches (and its stem to the chip), not the whole view; every pixel a frame
    // changes lies inside what it repainted, while the wave swells and while it falls silent (the
    // last loud frame wiped).
    void framesRepaintWhatTheyChange()
    {
        ViewRig rig;
        rig.view->setInputs(viewRoom(3));
        rig.levels->insert(QStringLiteral("user-1"), 0.15);
        rig.frames(20);
        PaintRegions seen(rig.view);
        const int areaHeight = rig.view->waveArea().height();
        QVERIFY(areaHeight > 200);
        const auto frame = [&] {
            const QImage before = viewShot(rig.view);
            seen.region = {};
            seen.on = true;
            rig.frames(1);
            seen.on = false;
            return changedPixels(before, viewShot(rig.view));
        };
        for (int i = 0; i < 3; ++i) {
            const QRegion changed = frame();
            QVERIFY(!changed.isEmpty());
            QVERIFY2((changed - seen.region).isEmpty(), "a changed pixel left unpainted");
            // The top quarter of the view, far above the quiet wave, is left alone.
            QVERIFY2(!seen.region.intersects(QRect(0, 0, rig.view->width(), areaHeight / 4)),
                     qPrintable(QStringLiteral("repainted from row %1").arg(seen.region.boundingRect().top())));
        }
        rig.levels->insert(QStringLiteral("user-1"), 0.9);
        for (int i = 0; i < 8; ++i)
            QVERIFY2((frame() - seen.region).isEmpty(), "a changed pixel left unpainted as the wave swells");
        rig.levels->insert(QStringLiteral("user-1"), 0.0);
        for (int i = 0; i < 80 && rig.view->engine().ticking(); ++i)
            QVERIFY2((frame() - seen.region).isEmpty(), "a changed pixel left unpainted as the wave falls silent");
        QVERIFY(!rig.view->engine().ticking());
    }

    void hiddenStops()
    {
        ViewRig rig;
        rig.view->setInputs(viewRoom(2));
        QVERIFY(rig.view->engine().ticking());
        rig.view->hide();
        QVERIFY(!rig.view->engine().ticking());
        QVERIFY(!rig.view->engine().polling());
        rig.view->show();
        QVERIFY(rig.view->engine().ticking());
    }

    void stageTakesThePaintingOver()
    {
        ViewRig rig;
        rig.view->setInputs(viewRoom(2));
        rig.levels->insert(QStringLiteral("user-0"), 1.0);
        {
            auto &origins = testsupport::app().attachment<voice_wave::VoiceWaveOrigins>();
            auto *stage = new VoiceWaveStage(origins, rig.window.get());
            stage->show();
            QTRY_COMPARE(rig.view->hostingStage(), stage);
            QCOMPARE(stage->hosted(), rig.view);
            QVERIFY(stage->testAttribute(Qt::WA_TransparentForMouseEvents));
            rig.frames(10);
            // The view's own paint draws nothing now; the stage over the window does.
            QImage own(rig.view->size(), QImage::Format_ARGB32);
            own.fill(Qt::black);
            rig.view->render(&own, {}, {}, QWidget::RenderFlags());
            QCOMPARE(viewInk(own, rig.view->waveArea(), qRgb(0, 0, 0)), 0);
            QImage onStage(stage->size(), QImage::Format_ARGB32);
            onStage.fill(Qt::black);
            stage->render(&onStage, {}, {}, QWidget::RenderFlags());
            QVERIFY(viewInk(onStage, rig.view->geometry(), qRgb(0, 0, 0)) > 200);
            // Another painter hosted replaces it; releasing one that is not hosted changes nothing.
            stage->release(nullptr);
            QCOMPARE(stage->hosted(), rig.view);
            delete stage;
        }
        QTRY_VERIFY(!rig.view->hostingStage());
        rig.frames(2);
        QVERIFY(viewInk(viewShot(rig.view), rig.view->waveArea(), qRgb(0, 0, 0)) > 200);
    }

    void wavesLeaveAvatarsScrolledAway()
    {
        ViewRig rig;
        auto &origins = testsupport::app().attachment<voice_wave::VoiceWaveOrigins>();
        auto *stage = new VoiceWaveStage(origins, rig.window.get());
        stage->show();
        // A list of avatars left of the view, the second member's near its top.
        auto *list = new QScrollArea(rig.window.get());
        list->setGeometry(0, 0, 180, 200);
        auto *rows = new QWidget;
        rows->resize(160, 1200);
        auto *avatar = new QWidget(rows);
        avatar->setGeometry(20, 40, 20, 20);
        list->setWidget(rows);
        list->show();
        const auto registration = origins.add(QStringLiteral("user-1"), [avatar]() -> std::optional<QRectF> {
            voice_wave::VoiceWaveRect r;
            if (!probeVisibleRect(avatar, QRectF(avatar->rect()), r))
                return std::nullopt;
            return r.toRect();
        });
        rig.view->setInputs(viewRoom(2));
        rig.levels->insert(QStringLiteral("user-1"), 0.7);
        QTRY_COMPARE(rig.view->hostingStage(), stage);
        rig.frames(5);
        QImage picture(stage->size(), QImage::Format_ARGB32);
        stage->render(&picture, {}, {}, QWidget::RenderFlags());
        auto *m = rig.view->engine().member(QStringLiteral("user-1"));
        QCOMPARE(m->originWeight, 1.0);
        QCOMPARE(m->anchorWeight, 0.0);
        QVERIFY(m->x0 < -150); // the wave starts at the avatar, far left of the view
        // Scrolled away: the wave goes back to its legend chip.
        list->verticalScrollBar()->setValue(400);
        rig.frames(60);
        QCOMPARE(m->originWeight, 0.0);
        QCOMPARE(m->anchorWeight, 1.0);
        delete stage;
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void pictures()
    {
        QFETCH(bool, rtl);
        testsupport::ManualTimers timers;
        auto levels = std::make_shared<QHash<QString, double>>();
        levels->insert(QStringLiteral("user-0"), 0.9);
        levels->insert(QStringLiteral("user-1"), 0.5);
        levels->insert(QStringLiteral("user-2"), 0.25);
        qint64 now = 20'000'000;
        testsupport::app().setClock([&] { return now; });
        const auto shots = testsupport::saveScreens(
            QStringLiteral("voice_waves") + (rtl ? QStringLiteral("_rtl") : QString()),
            [&]() -> QWidget * {
                auto *frame = new QWidget;
                frame->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
                frame->resize(980, 420);
                auto &origins = testsupport::app().attachment<voice_wave::VoiceWaveOrigins>();
                // Avatars beside the view, as the channel list shows them.
                auto *side = new QWidget(frame);
                side->setGeometry(rtl ? 780 : 0, 0, 200, 420);
                for (int i = 0; i < 2; ++i) {
                    auto *avatar = new QWidget(side);
                    avatar->setGeometry(rtl ? 150 : 30, 60 + 40 * i, 20, 20);
                    avatar->setAutoFillBackground(true);
                    QPalette pal = avatar->palette();
                    pal.setColor(QPalette::Window, kViewColors[i]);
                    avatar->setPalette(pal);
                    auto *keep = new voice_wave::OriginRegistration(
                        origins.add(QStringLiteral("user-%1").arg(i), [avatar]() -> std::optional<QRectF> {
                            voice_wave::VoiceWaveRect r;
                            if (!probeVisibleRect(avatar, QRectF(avatar->rect()), r))
                                return std::nullopt;
                            return r.toRect();
                        }));
                    QObject::connect(avatar, &QObject::destroyed, [keep] { delete keep; });
                }
                auto *view = new VoiceWaveView(testsupport::app(), std::make_unique<ViewTaps>(levels), frame);
                view->setGeometry(rtl ? 0 : 200, 0, 780, 420);
                VoiceWaveInputs in = viewRoom(4);
                in.members[2].sharing = true;
                view->setInputs(in);
                new VoiceWaveStage(origins, frame);
                frame->show();
                QCoreApplication::processEvents();
                for (int i = 0; i < 30; ++i) {
                    now += 16;
                    timers.fire(16ms);
                }
                QCoreApplication::processEvents();
                return frame;
            },
            QSize(980, 420));
        testsupport::app().setClock({});
        QVERIFY(!shots.dark.isNull());
        QVERIFY(shots.dark != shots.light);
    }
};
VEBRIN_TEST(TestVoiceWaveView)
#include "wave_view_test.moc"
