// The bubble chart's widget offscreen: a double click on a bubble swings at it and the swing goes
// out on the link; bubbles are hit where they are drawn (spun and squashed ones too); the chart
// stops while hidden and starts again when shown; a change repaints only its bubble's box;
// members given before it has its size start in its middle; a right click opens another member's menu; and
// the pictures of a room, right to left and a finisher, dark and light.
#include <QtTest>

#include "core/base/json.h"
#include "core/voice_view/bubble_link.h"
#include "core/voice_view/bubble_transform.h"
#include "features/voice/voice_bubble_chart.h"
#include "kit/desktop/reduced_motion.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// Stands in for the room's connection and writes down what the chart sends. It keeps a plain
// pointer to the caller's list, so that list has to outlive the chart that owns the link; the
// tests declare it before the chart for this reason.
class BubbleViewLink final : public voice_view::ActivityLink
{
public:
    explicit BubbleViewLink(QStringList *sent) : m_sent(sent) {}
    // The second argument is ignored, so these tests see what was sent but not how.
    void send(const QString &text, bool) override { *m_sent << text; }
    void setReceiver(Receiver r) override { receiver = std::move(r); }
    void close() override { receiver = nullptr; }
    Receiver receiver;

private:
    QStringList *m_sent;
};

// The identity and the user id are the same string, so a test can use one id both for the chart's
// members and for the weapon lookup, which goes by user.
BubbleMember bubbleMember(const QString &id, const QString &name, bool local = false)
{
    BubbleMember m;
    m.identity = id;
    m.userId = id;
    m.name = name;
    m.local = local;
    return m;
}

// One local member and three others, each of the three in a different state: speaking, microphone
// off, camera on. Each call builds a new list, so a test can change its copy and hand it back
// through setMembers. Tests index into it, so the order matters: Bea is at 1.
QList<BubbleMember> bubbleRoom()
{
    QList<BubbleMember> list{bubbleMember(QStringLiteral("me"), QStringLiteral("Ada"), true),
                             bubbleMember(QStringLiteral("u2"), QStringLiteral("Bea")),
                             bubbleMember(QStringLiteral("u3"), QStringLiteral("Cy")),
                             bubbleMember(QStringLiteral("u4"), QStringLiteral("Dan with a rather long name"))};
    list[1].speaking = true;
    list[2].micOff = true;
    list[3].camera = true;
    return list;
}

// Remembered places spread the four bubbles over the 720 by 420 chart, so the tests can click, or
// read a pixel, at a known point. Bea's place, (420, 150), is written out again in the tests that
// read pixels.
std::shared_ptr<voice_view::BubbleMemory> bubblePlaced()
{
    auto memory = std::make_shared<voice_view::BubbleMemory>();
    memory->positions.insert(QStringLiteral("me"), QPointF(150, 200));
    memory->positions.insert(QStringLiteral("u2"), QPointF(420, 150));
    memory->positions.insert(QStringLiteral("u3"), QPointF(300, 300));
    memory->positions.insert(QStringLiteral("u4"), QPointF(560, 290));
    memory->energy.insert(QStringLiteral("u2"), 0.8);
    memory->energy.insert(QStringLiteral("u3"), 0.3);
    return memory;
}

} // namespace

// Most tests hold a ManualTimers, declared before the chart, and move the chart on by calling
// tick() or motionStep() themselves, so a picture or a position doesn't depend on how long the
// test took.
class TestVoiceBubbleChart : public QObject
{
    Q_OBJECT

    std::unique_ptr<VoiceBubbleChart> shown(QStringList *sent, const std::shared_ptr<voice_view::BubbleMemory> &memory)
    {
        auto chart = std::make_unique<VoiceBubbleChart>(testsupport::app(), memory);
        // Members are set before the chart is resized and shown, which is the order that
        // membersGivenBeforeTheLayoutStartInTheMiddle is about.
        chart->setMembers(bubbleRoom());
        chart->setWeaponOf([](const QString &user) -> std::optional<QString> {
            if (user == QLatin1String("me"))
                return QStringLiteral("sword");
            return std::nullopt;
        });
        chart->setLink(std::make_unique<BubbleViewLink>(sent));
        chart->resize(720, 420);
        chart->show();
        // QVERIFY returns without a value and so can't be used in a function that returns the
        // chart. A failed wait is only reported here.
        if (!QTest::qWaitForWindowExposed(chart.get()))
            qWarning("the chart was not exposed");
        return chart;
    }

private Q_SLOTS:
    // Fixes the setting before each test, so the result doesn't depend on the desktop it runs on.
    // cleanup() takes the override away again, also after a failed test.
    void init() { desktop::setReducedMotionForTesting(false); }
    void cleanup() { desktop::setReducedMotionForTesting(std::nullopt); }

    // Changes that come sooner than the frame rate allows wait for one frame at the next slot: 60
    // a second up to eight speaking members, 30 above.
    void framesComeAtTheirRate_data()
    {
        QTest::addColumn<int>("speaking");
        QTest::addColumn<int>("gapMs");
        QTest::newRow("four speaking") << 4 << 16;
        QTest::newRow("eight speaking") << 8 << 16;
        QTest::newRow("nine speaking") << 9 << 33;
    }
    // The test owns the clock, counted in milliseconds, as well as the timers. It checks three
    // things in turn: a late change is painted at once, two early ones are held back together, and
    // one paint follows when their slot comes.
    void framesComeAtTheirRate()
    {
        QFETCH(int, speaking);
        QFETCH(int, gapMs);
        testsupport::ManualTimers timers;
        qint64 now = 50'000'000;
        // The clock reads a local variable by reference, so it has to be replaced before this
        // function ends; the last line does that, after the chart is gone.
        testsupport::app().setClock([&now] { return now; });
        auto memory = std::make_shared<voice_view::BubbleMemory>();
        QList<BubbleMember> list;
        for (int i = 0; i < speaking; ++i) {
            BubbleMember m = bubbleMember(QStringLiteral("m%1").arg(i), QStringLiteral("M%1").arg(i), i == 0);
            m.speaking = true;
            list << m;
            // Nine bubbles 70 px apart run from x = 40 to x = 600, so they all fit in the width of
            // 720.
            memory->positions.insert(m.identity, QPointF(40 + 70 * i, 200));
            memory->energy.insert(m.identity, 0.8);
        }
        // Counts the paint events that reach the widget. Returning false passes each one on, so
        // the chart still paints as usual.
        struct Paints : QObject
        {
            int count = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                count += e->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        } paints;
        auto chart = std::make_unique<VoiceBubbleChart>(testsupport::app(), memory);
        chart->setMembers(list);
        chart->resize(720, 420);
        chart->show();
        QVERIFY(QTest::qWaitForWindowExposed(chart.get()));
        // Installed only once the window is exposed, so the paints that come with showing it are
        // mostly behind us and the count starts from the steps below.
        chart->installEventFilter(&paints);
        // A full second is far longer than either gap, so the next change doesn't have to wait.
        now += 1000;
        chart->chart().motionStep(); // drawn at once
        QTRY_COMPARE(paints.count, 1);
        // Remembers how many timers had been started, so that only those started by the two early
        // steps are searched below.
        const std::size_t before = timers.started().size();
        now += 5;
        chart->chart().motionStep();
        chart->chart().motionStep();
        QCoreApplication::processEvents();
        QCOMPARE(paints.count, 1);
        // Five milliseconds of the gap have passed, so the wait is for the rest: 11 ms of 16, or
        // 28 ms of 33. Two changes must share one such timer.
        const auto held = std::count(timers.started().begin() + qsizetype(before), timers.started().end(),
                                     std::chrono::milliseconds(gapMs - 5));
        QCOMPARE(held, 1);
        // The clock moves to the slot before the timer fires, so the chart finds the full gap
        // behind it when it wakes.
        now += gapMs - 5;
        QVERIFY(timers.fire(std::chrono::milliseconds(gapMs - 5)));
        QTRY_COMPARE(paints.count, 2);
        chart.reset();
        testsupport::app().setClock({});
    }

    // A change paints again only the boxes it touches: a level that leaves a member as lit as
    // before paints nothing; a microphone turned off paints around that member's bubble alone.
    void changesRepaintOnlyTheirBubble()
    {
        testsupport::ManualTimers timers;
        QStringList sent;
        auto chart = shown(&sent, bubblePlaced());
        struct Paints : QObject
        {
            QList<QRegion> regions;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    regions << static_cast<QPaintEvent *>(e)->region();
                // The region is copied out because the event ends with its delivery.
                return false;
            }
        } paints;
        // Lets the paints from showing the chart go through before the filter is installed, so
        // that the regions hold only what the changes below cause.
        QCoreApplication::processEvents();
        chart->installEventFilter(&paints);
        QList<BubbleMember> room = bubbleRoom();
        room[1].audioLevel = 0.6; // Bea speaks on, louder
        chart->setMembers(room);
        QCoreApplication::processEvents();
        QCOMPARE(paints.regions.size(), 0);
        room[1].micOff = true;
        chart->setMembers(room);
        QTRY_COMPARE(paints.regions.size(), 1);
        const QRegion painted = paints.regions.first();
        // The region must cover the centre of Bea's bubble but not those of two others. A repaint
        // of the whole widget would fail the two checks that follow.
        QVERIFY(painted.contains(chart->bubbleCenter(QStringLiteral("u2"))->toPoint()));
        QVERIFY(!painted.contains(chart->bubbleCenter(QStringLiteral("me"))->toPoint()));
        QVERIFY(!painted.contains(chart->bubbleCenter(QStringLiteral("u4"))->toPoint()));
    }

    void doubleClickSwingsAtTheBubble()
    {
        testsupport::ManualTimers timers;
        QStringList sent;
        auto chart = shown(&sent, bubblePlaced());
        const QPointF bea = *chart->bubbleCenter(QStringLiteral("u2"));
        QTest::mouseMove(chart.get(), bea.toPoint());
        QTest::mouseDClick(chart.get(), Qt::LeftButton, {}, bea.toPoint());
        // A double click also contains ordinary presses and releases, yet it must send one swing,
        // not one for each press.
        QCOMPARE(sent.size(), 1);
        // Parsing the text and writing it again removes differences in spacing, so only the
        // content of the message is compared.
        QCOMPARE(json::dumpText(json::parse(sent.first().toUtf8()).value_or(Json())),
                 QStringLiteral(R"({"t":"s","to":"u2","combo":1})"));
        QVERIFY(chart->chart().attackOf(QStringLiteral("me")));
        // Between bubbles nothing swings.
        QTest::mouseDClick(chart.get(), Qt::LeftButton, {}, QPoint(20, 400));
        QCOMPARE(sent.size(), 1);
    }

    // Guards against placing members while the widget still has some other size: their middle
    // would then lie away from the middle of the final 720 by 420.
    void membersGivenBeforeTheLayoutStartInTheMiddle()
    {
        testsupport::ManualTimers timers;
        QStringList sent;
        // Nothing remembered: the chart places everyone itself, once it has its size.
        auto chart = shown(&sent, std::make_shared<voice_view::BubbleMemory>());
        chart->chart().tick();
        // The first tick places them and starts pushing them apart: their middle stays put.
        QPointF sum;
        for (const BubbleMember &m : bubbleRoom()) {
            const auto at = chart->chart().positionOf(m.identity);
            QVERIFY2(at, qPrintable(m.identity));
            sum += *at;
        }
        // The four positions are averaged and compared with (360, 210). The 8 px leave room for
        // what the tick has already moved, and the message shows the average when it fails.
        QVERIFY2(QLineF(sum / 4, QPointF(360, 210)).length() < 8,
                 qPrintable(QStringLiteral("%1,%2").arg(sum.x() / 4).arg(sum.y() / 4)));
    }

    // Tests the shape first at rest and then in the middle of a bump, since a plain circle around
    // the centre would pass only the first part.
    void hitTestFollowsTheDrawnBubble()
    {
        testsupport::ManualTimers timers;
        QStringList sent;
        auto chart = shown(&sent, bubblePlaced());
        const QPointF cy = *chart->bubbleCenter(QStringLiteral("u3"));
        const double r = chart->chart().radiusFor(QStringLiteral("u3"));
        QCOMPARE(chart->bubbleAt(cy), std::optional<QString>(QStringLiteral("u3")));
        // At 95 % of the radius the point is still inside the resting bubble, which shows that the
        // hit area reaches almost to the rim.
        const QPointF rim = cy + QPointF(r * 0.95, 0);
        QCOMPARE(chart->bubbleAt(rim), std::optional<QString>(QStringLiteral("u3")));
        // A bump pulls the bubble back along its facing: its old rim is then outside it.
        chart->chart().startAttack(QStringLiteral("u3"), std::nullopt, {}, 1); // no target: no lunge
        // Eight steps of 0.016 s are 0.128 s, still before the middle of the 0.45 s bump.
        for (int i = 0; i < 8; ++i)
            chart->chart().motionStep();
        const BubbleAttack *bump = chart->chart().attackOf(QStringLiteral("u3"));
        QVERIFY(bump);
        // The centre is read again after the steps, and the point lies at 98 % of the radius in
        // the direction of the swing. At rest it would be inside the bubble.
        const QPointF ahead = *chart->bubbleCenter(QStringLiteral("u3")) + bump->dir * (r * 0.98);
        QVERIFY(chart->bubbleAt(ahead) != std::optional<QString>(QStringLiteral("u3")));
    }

    void stopsWhileHidden()
    {
        testsupport::ManualTimers timers;
        QStringList sent;
        auto chart = shown(&sent, bubblePlaced());
        QVERIFY(chart->chart().ticking());
        chart->hide();
        QVERIFY(!chart->chart().ticking());
        // Checks the timer itself as well as the chart's own flag, so a chart that only calls
        // itself stopped would fail.
        QCOMPARE(timers.activeCount(voice_view::BubbleChart::kTick), 0);
        chart->show();
        QVERIFY(chart->chart().ticking());
    }

    void reducedMotionDrawsBubblesAsTheyAre_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("the desktop animates") << false;
        QTest::newRow("the desktop reduces motion") << true;
    }
    // The setting has to be in place before the chart is made, as the chart takes it from the
    // desktop.
    void reducedMotionDrawsBubblesAsTheyAre()
    {
        QFETCH(bool, reduced);
        desktop::setReducedMotionForTesting(reduced);
        testsupport::ManualTimers timers;
        QStringList sent;
        auto chart = shown(&sent, bubblePlaced());
        QCOMPARE(chart->chart().reducedMotion(), reduced);
        // Gives the bubble a spin directly. The spin is accepted in both rows, but with reduced
        // motion it must lead to no transform at all.
        chart->chart().setSpin(QStringLiteral("u3"), {0.7, 1});
        QCOMPARE(voice_view::bubbleTransform(chart->chart(), QStringLiteral("u3")).has_value(), !reduced);
        // A shake asked for directly is dropped as well under reduced motion, so no time is left
        // on it.
        chart->chart().shake(5);
        QCOMPARE(chart->chart().shakeLeft() > 0, !reduced);
    }

    // Inside a window, away from its corner, the chart lands where the widget is, as it looks
    // alone, and leaves the window's pixels beyond it alone (a bubble at its edge included).
    void drawnWhereTheWidgetIs()
    {
        testsupport::ManualTimers timers;
        QStringList sent;
        auto memory = bubblePlaced();
        // Only 20 px from the right edge and 15 px from the bottom, so this bubble would run over
        // the widget's edge if its drawing weren't cut off there.
        memory->positions.insert(QStringLiteral("u4"), QPointF(700, 405));
        QPalette ground = QApplication::palette();
        ground.setColor(QPalette::Window, QColor(0xFF102030));
        auto shownAlone = shown(&sent, memory);
        shownAlone->setPalette(ground);
        const QImage alone = shownAlone->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QWidget window;
        window.setAutoFillBackground(true);
        window.setPalette(ground);
        window.resize(800, 500);
        // From release() to setParent() nobody owns the chart; after that the window deletes it
        // with its other children.
        VoiceBubbleChart *chart = shownAlone.release(); // the window's from here on
        chart->setParent(&window);
        // The chart then covers x from 37 to 756 and y from 23 to 442, which leaves a strip of the
        // window's background on all four sides to check.
        chart->move(37, 23);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage all = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect at(QPoint(37, 23), chart->size());
        const QImage inside = all.copy(at);
        int off = 0;
        for (int y = 0; y < inside.height(); ++y)
            for (int x = 0; x < inside.width(); ++x) {
                const QRgb a = inside.pixel(x, y), b = alone.pixel(x, y);
                // Counts a pixel when its largest channel difference is above 2, so small rounding
                // differences between the two pictures don't matter.
                off += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b))}) > 2;
            }
        QCOMPARE(off, 0);
        QVERIFY(inside.pixel(420, 150) != 0xFF102030u); // Bea's bubble, where she sits
        // Outside the widget the window must keep its exact colour, without the tolerance used
        // inside. The RGB32 format makes each pixel opaque, so the full value can be compared.
        for (int y = 0; y < all.height(); ++y)
            for (int x = 0; x < all.width(); ++x)
                if (!at.contains(x, y))
                    QCOMPARE(all.pixel(x, y), 0xFF102030u);
    }

    // Both clicks hit a bubble, but only the one on another member may reach the callback. The
    // list would hold two ids if the local member's own bubble opened a menu too.
    void rightClickOpensAnothersMenu()
    {
        testsupport::ManualTimers timers;
        QStringList sent;
        auto chart = shown(&sent, bubblePlaced());
        QStringList menus;
        chart->setMemberMenu([&](const QString &id, QPoint) { menus << id; });
        QTest::mouseClick(chart.get(), Qt::RightButton, {}, chart->bubbleCenter(QStringLiteral("u2"))->toPoint());
        QTest::mouseClick(chart.get(), Qt::RightButton, {}, chart->bubbleCenter(QStringLiteral("me"))->toPoint());
        QCOMPARE(menus, QStringList{QStringLiteral("u2")});
    }

    void pictures()
    {
        testsupport::ManualTimers timers;
        QStringList sent;
        // Returns a function that builds a fresh chart each time it is called. The direction and
        // the finisher flag are captured by value because they end with the outer call; the list
        // of sent texts outlives both.
        const auto make = [&](Qt::LayoutDirection direction, bool finisher) {
            return [&sent, direction, finisher]() -> QWidget * {
                auto *chart = new VoiceBubbleChart(testsupport::app(), bubblePlaced());
                chart->setLayoutDirection(direction);
                chart->setMembers(bubbleRoom());
                chart->setWeaponOf([](const QString &user) -> std::optional<QString> {
                    if (user == QLatin1String("me"))
                        return QStringLiteral("flail");
                    if (user == QLatin1String("u2"))
                        return QStringLiteral("katana");
                    return std::nullopt;
                });
                chart->setLink(std::make_unique<BubbleViewLink>(&sent));
                chart->resize(720, 420);
                if (finisher) {
                    // A fixed seed gives each chart built here the same random numbers, so the
                    // finisher looks the same from one picture to the next.
                    chart->chart().random().seed(11);
                    // This function doesn't show the chart, so it is started and unpaused by hand
                    // before the swing is stepped.
                    chart->chart().start();
                    chart->chart().setPaused(false);
                    chart->chart().startAttack(QStringLiteral("me"), QStringLiteral("u3"), {}, 3);
                    // Steps until the finisher has landed. The limit of 400 steps, or 6.4 s, keeps
                    // the loop from running forever if the daze never comes.
                    for (int i = 0; i < 400 && !chart->chart().dazes().contains(QStringLiteral("u3")); ++i)
                        chart->chart().motionStep();
                    // Twelve more steps are 0.192 s, longer than the 0.14 s hit stop of a flail
                    // finisher, so the picture shows the moment after the impact and not the
                    // impact itself.
                    for (int i = 0; i < 12; ++i)
                        chart->chart().motionStep();
                }
                return chart;
            };
        };
        const auto plain = testsupport::saveScreens(QStringLiteral("voice_bubble_chart"), make(Qt::LeftToRight, false),
                                                    QSize(720, 420));
        testsupport::saveScreens(QStringLiteral("voice_bubble_chart_rtl"), make(Qt::RightToLeft, false),
                                 QSize(720, 420));
        const auto finisher = testsupport::saveScreens(QStringLiteral("voice_bubble_chart_finisher"),
                                                       make(Qt::LeftToRight, true), QSize(720, 420));
        // Bea's bubble is drawn where the chart keeps it, and the finisher's frame differs.
        QVERIFY(plain.dark.pixel(420, 150) != plain.dark.pixel(5, 5));
        QVERIFY(finisher.dark != plain.dark);
    }
};

VEBRIN_TEST(TestVoiceBubbleChart)
#include "bubble_chart_view_test.moc"
