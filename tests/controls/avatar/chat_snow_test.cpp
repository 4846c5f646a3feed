// The snow over a composer on manual timers: it ticks only in season, switched on and shown; a
// paste knocks the drift once; 60 s without input put it to sleep and a key wakes it; a send
// throws the drift up; the one-time introduction with its "Turn off"; pictures of a composer in the
// snow.
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "core/base/clock.h"
#include "core/base/preferences.h"
#include "core/boot_support/winter_snow.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/cosmetics/chat_snow.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_registry.h"

using cosmetics::ChatSnow;

namespace {

// Noon in local time keeps the date clear of a day boundary; inSeasonAt() is later handed a
// QDateTime that is local as well, so both agree on the month.
qint64 at(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0)).toMSecsSinceEpoch();
}

// A composer column: a stretch above a text box, the snow over all of it.
struct Composer
{
    // Held by value and declared first: the layout, the box and the snow become its children, so
    // its destructor deletes them and the two raw pointers below own nothing.
    QWidget host;
    QPlainTextEdit *box;
    ChatSnow *snow;
    // `toasts`: the window has a toast messenger on `timers`.
    Composer(WinterSnow &winter, Preferences &prefs, TimerSource &timers, bool toasts = false)
    {
        // The messenger goes in before the snow exists and before the window shows, so an
        // introduction asked for at first show already finds it through ToastMessenger::of().
        if (toasts)
            ToastMessenger::install(&host, &timers);
        host.resize(600, 200);
        auto *column = new QVBoxLayout(&host);
        // The stretch takes the spare height and pushes the 44 px box to the bottom, which leaves
        // room above it for flakes and drift.
        column->addStretch(1);
        box = new QPlainTextEdit;
        box->setFixedHeight(44);
        column->addWidget(box);
        snow = new ChatSnow(winter, prefs, timers, &host);
        // The snow is not in the layout, so it gets its size by hand: 600 by 200 at the host's
        // origin. Snow coordinates therefore equal host coordinates, which the tests use when they
        // compare the field with the box's geometry.
        snow->setGeometry(host.rect());
        snow->setTextBox(box);
        host.show();
        // Last in the stacking order, so that the flakes are drawn over the text box and not
        // behind it.
        snow->raise();
    }
};

} // namespace

// The tests here share one clock and one timer source, while the preferences are new for each run.
// A test makes its WinterSnow before its Composer, so the composer and the snow in it are
// destroyed first.
class TestChatSnow : public QObject
{
    Q_OBJECT

    qint64 m_now = at(2026, 12, 10);
    // The lambda reads m_now at each call, so a test can move the date after the clock has been
    // built.
    Clock m_clock{[this] { return m_now; }};
    // Not renewed in init(): a timer that an earlier test left running would still be counted
    // here, for instance by activeCount() in pasteSleepAndWake().
    testsupport::ManualTimers m_timers;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Preferences> m_prefs;

    // Reads the stored flag, not the toast, so it tells whether the introduction was used up even
    // where no toast could appear.
    bool introSeen() const { return m_prefs->flag(QString::fromLatin1(WinterSnow::kIntroPreferenceKey)); }

private slots:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        // Qt Test calls init() before each test and each data row. The date has to be put back
        // because some rows move it to October.
        m_now = at(2026, 12, 10);
        // A new directory means an empty preferences file; otherwise the introduction flag set by
        // one test would silence the toast in the next.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_prefs = std::make_unique<Preferences>(m_dir->filePath(QStringLiteral("prefs.json")));
    }
    void cleanup()
    {
        // The preferences go before the directory that holds their file.
        m_prefs.reset();
        m_dir.reset();
    }

    void ticksOnlyWhenItShows_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("ticks");
        QTest::newRow("December, on") << at(2026, 12, 10) << true << true;
        QTest::newRow("December, switched off") << at(2026, 12, 10) << false << false;
        QTest::newRow("October, on") << at(2026, 10, 10) << true << false;
    }
    void ticksOnlyWhenItShows()
    {
        QFETCH(qint64, now);
        QFETCH(bool, on);
        QFETCH(bool, ticks);
        m_now = now;
        WinterSnow winter(m_clock);
        winter.enabled().set(on);
        Composer c(winter, *m_prefs, m_timers);
        QVERIFY(QTest::qWaitForWindowExposed(&c.host));
        // Ticking may start only after the window's events have been handled, so a row that
        // expects it waits. The other rows are compared at once.
        if (ticks)
            QTRY_VERIFY(c.snow->ticking());
        QCOMPARE(c.snow->ticking(), ticks);
        // The snow lies over the text box, so without this attribute it would take the clicks
        // meant for the box.
        QVERIFY(c.snow->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Turning the switch follows at once; hiding stops the ticks.
        winter.enabled().set(!on);
        // The switch now has the opposite value of the row. December on becomes off and expects no
        // ticks, December off becomes on and expects ticks at once, and October expects none
        // either way.
        QCOMPARE(c.snow->ticking(), !on && WinterSnow::inSeasonAt(QDateTime::fromMSecsSinceEpoch(now)));
        // Switched on again first, so that in the December rows the hiding alone accounts for the
        // ticks stopping.
        winter.enabled().set(true);
        c.host.hide();
        QVERIFY(!c.snow->ticking());
    }

    // A paste knocks once, 60 s without input sleep, a key wakes.
    void pasteSleepAndWake()
    {
        WinterSnow winter(m_clock);
        Composer c(winter, *m_prefs, m_timers);
        QVERIFY(QTest::qWaitForWindowExposed(&c.host));
        QTRY_VERIFY(c.snow->ticking());
        QVERIFY(m_timers.fire(ChatSnow::kTick));
        QVERIFY(!c.snow->sim().pile().empty()); // the text box was measured
        // The field is what the snow measured of the box on the tick above. Its top is where the
        // drift lies, so it must match the box's own top edge.
        QCOMPARE(c.snow->sim().field()->top(), QRectF(c.box->geometry()).top());
        // The 18 characters arrive as one change of the text, which gives a single knock of two
        // puffs and not one for each character.
        c.box->insertPlainText(QStringLiteral("pasted all at once"));
        QCOMPARE(int(c.snow->sim().puffs().size()), 2);
        // Taking text away knocks nothing.
        c.box->setPlainText(QStringLiteral("pasted"));
        QCOMPARE(int(c.snow->sim().puffs().size()), 2);

        // Whole ticks in the sleep time, plus one for a remainder lost in the division: with a
        // tick of 50 ms, 60000 / 50 + 1 = 1201. The bound lets the test fail instead of looping on
        // if the snow never falls asleep.
        const int ticks = int(ChatSnow::kSleepAfter / ChatSnow::kTick) + 1;
        for (int i = 0; i < ticks && !c.snow->asleep(); ++i)
            QVERIFY(m_timers.fire(ChatSnow::kTick));
        QVERIFY(c.snow->asleep());
        QVERIFY(!c.snow->ticking());
        // Sleep must leave no tick timer running, not merely ignore its ticks; an idle composer
        // then costs no wake-ups.
        QCOMPARE(m_timers.activeCount(ChatSnow::kTick), 0);
        // Remembered so that the end of the test can show the simulation itself moving on after
        // the wake, and not only the timer.
        const int steps = c.snow->sim().steps();
        QTest::keyClick(c.box, Qt::Key_A);
        QVERIFY(!c.snow->asleep());
        QVERIFY(c.snow->ticking());
        QVERIFY(m_timers.fire(ChatSnow::kTick));
        QVERIFY(c.snow->sim().steps() > steps);
    }

    void sendThrowsTheDrift()
    {
        WinterSnow winter(m_clock);
        Composer c(winter, *m_prefs, m_timers);
        QVERIFY(QTest::qWaitForWindowExposed(&c.host));
        QTRY_VERIFY(c.snow->ticking());
        QVERIFY(m_timers.fire(ChatSnow::kTick));
        // Only the growth counts, so the check does not depend on puffs that may already be there
        // after the first tick.
        const auto before = c.snow->sim().puffs().size();
        c.snow->sent();
        QVERIFY(c.snow->sim().puffs().size() > before);
        // No height in the pile may be above 4.2 after the throw; 1e-9 only absorbs rounding.
        for (size_t i = 0; i < c.snow->sim().pile().size(); ++i)
            QVERIFY(c.snow->sim().pile()[i] <= 4.2 + 1e-9);
    }

    // A tick paints again where snow was and is (every flake's place, the drift), not the whole
    // composer.
    void ticksPaintWhereTheSnowIs()
    {
        WinterSnow winter(m_clock);
        Composer c(winter, *m_prefs, m_timers);
        // A large window makes the difference clear: flakes and drift cover a small share of it,
        // while a full repaint would cover all of it.
        c.host.resize(1800, 1200);
        QVERIFY(QTest::qWaitForWindowExposed(&c.host));
        QTRY_VERIFY(c.snow->ticking());
        QVERIFY(m_timers.fire(ChatSnow::kTick)); // the first tick paints it all
        // Handles the pending full repaint now. If it came after the filter was installed, its
        // region would be added and the area check would fail.
        QApplication::processEvents();
        struct Painted : QObject
        {
            // The union of all paint regions seen, since one tick's updates may arrive in more
            // than one paint event.
            QRegion region;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent *>(e)->region();
                // False passes the event on, so the snow still paints while it is being watched.
                return false;
            }
        } painted;
        c.snow->installEventFilter(&painted);
        QVERIFY(m_timers.fire(ChatSnow::kTick));
        QTRY_VERIFY(!painted.region.isEmpty());
        c.snow->removeEventFilter(&painted);
        qint64 area = 0;
        // The rectangles of a QRegion do not overlap, so their areas add up without counting a
        // pixel twice. For an overlay of 1800 by 1200 the limit is 1,080,000 pixels.
        for (const QRect &r : painted.region)
            area += qint64(r.width()) * r.height();
        QVERIFY2(area < qint64(c.snow->width()) * c.snow->height() / 2, qPrintable(QString::number(area)));
        // Flakes outside the widget are skipped, as no paint region can contain them.
        for (const auto &f : c.snow->sim().flakes())
            if (c.snow->rect().contains(QPoint(int(f.x), int(f.y))))
                QVERIFY(painted.region.contains(QPoint(int(f.x), int(f.y))));
        // The drift is checked apart from the flakes, 5 px above the middle of the box's top edge.
        const QRectF box = *c.snow->sim().field();
        QVERIFY(painted.region.contains(QPoint(int(box.center().x()), int(box.top()) - 5)));
    }

    // The first composer in the snow says so in the window's toast for 12 s; neither another
    // composer nor a later start with the same preferences says it again.
    void introOnce()
    {
        WinterSnow winter(m_clock);
        {
            Composer c(winter, *m_prefs, m_timers, true);
            QVERIFY(QTest::qWaitForWindowExposed(&c.host));
            ToastMessenger *toasts = ToastMessenger::of(&c.host);
            QTRY_VERIFY(toasts->current());
            ToastView *intro = toasts->current();
            QCOMPARE(intro->objectName(), QStringLiteral("winter_snow_intro"));
            QCOMPARE(intro->text(), QStringLiteral("It's snowing in Vebrin until the end of December."));
            QVERIFY(intro->closeButton());
            QCOMPARE(intro->actionButton()->objectName(), QStringLiteral("winter_snow_intro_off"));
            QCOMPARE(intro->actionButton()->text(), QStringLiteral("Turn off"));
            // The flag is already set while the toast is still up, so closing the app during those
            // 12 s does not bring the introduction back.
            QVERIFY(introSeen());
            testsupport::saveLive(QStringLiteral("chat-snow-intro"), &c.host);
            // One millisecond less finds no timer to fire, which together with the next call pins
            // the exact duration.
            QVERIFY(!m_timers.fire(ChatSnow::kIntroFor - std::chrono::milliseconds(1)));
            QVERIFY(toasts->current());
            QVERIFY(m_timers.fire(ChatSnow::kIntroFor));
            QVERIFY(!toasts->current());
            Composer other(winter, *m_prefs, m_timers, true);
            QVERIFY(QTest::qWaitForWindowExposed(&other.host));
            // Waits until this snow really runs; a missing toast would prove little before that.
            QTRY_VERIFY(other.snow->ticking());
            QVERIFY(!ToastMessenger::of(&other.host)->current());
        }
        // A new WinterSnow on the same preferences stands for the next start: the stored flag is
        // what keeps the toast away.
        WinterSnow nextStart(m_clock);
        Composer later(nextStart, *m_prefs, m_timers, true);
        QVERIFY(QTest::qWaitForWindowExposed(&later.host));
        QTRY_VERIFY(later.snow->ticking());
        QVERIFY(!ToastMessenger::of(&later.host)->current());
    }

    // "Turn off" stops the snow, keeps the choice and says where to turn it back on, for 4 s.
    void turnOffFromTheIntro()
    {
        WinterSnow winter(m_clock);
        Composer c(winter, *m_prefs, m_timers, true);
        QVERIFY(QTest::qWaitForWindowExposed(&c.host));
        ToastMessenger *toasts = ToastMessenger::of(&c.host);
        QTRY_VERIFY(toasts->current() && toasts->current()->actionButton());
        // Waits for ticks first, so that the check after the click sees them stop and not merely
        // that they had not begun.
        QTRY_VERIFY(c.snow->ticking());
        QTest::mouseClick(toasts->current()->actionButton(), Qt::LeftButton);
        QVERIFY(!winter.enabled().value());
        QVERIFY(!c.snow->showing());
        QVERIFY(!c.snow->ticking());
        // The switch changes at once, but the stored choice may follow a little later, hence the
        // wait.
        QTRY_VERIFY(m_prefs->flag(QString::fromLatin1(WinterSnow::kOffPreferenceKey)));
        QTRY_VERIFY(toasts->current());
        QCOMPARE(toasts->current()->objectName(), QStringLiteral("winter_snow_turned_off"));
        QCOMPARE(toasts->current()->text(), QStringLiteral("Snow is off. You can turn it back on in Settings."));
        QVERIFY(toasts->current()->closeButton());
        QVERIFY(m_timers.fire(ChatSnow::kTurnedOffFor));
        QVERIFY(!toasts->current());
    }

    // No introduction is asked for while the snow does not show; a window without toasts takes
    // it and shows nothing.
    void noIntroWhileItDoesNotShow_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("toasts");
        QTest::addColumn<bool>("taken");
        QTest::newRow("October") << at(2026, 10, 10) << true << true << false;
        QTest::newRow("switched off") << at(2026, 12, 10) << false << true << false;
        // Here the introduction counts as seen although nobody saw it: the flag depends on the
        // snow showing, not on a messenger being there.
        QTest::newRow("no toasts in the window") << at(2026, 12, 10) << true << false << true;
    }
    void noIntroWhileItDoesNotShow()
    {
        QFETCH(qint64, now);
        QFETCH(bool, on);
        QFETCH(bool, toasts);
        QFETCH(bool, taken);
        m_now = now;
        WinterSnow winter(m_clock);
        winter.enabled().set(on);
        Composer c(winter, *m_prefs, m_timers, toasts);
        QVERIFY(QTest::qWaitForWindowExposed(&c.host));
        QCOMPARE(introSeen(), taken);
        // With no messenger installed of() gives null, so the last row has no toast to check.
        if (ToastMessenger *messenger = ToastMessenger::of(&c.host))
            QVERIFY(!messenger->current());
    }

    void atlasCells()
    {
        // The pictures lie in one row of 18 square cells: 18 * 96 = 1728. The last cell starts at
        // 17 * 96 = 1632, and its centre is at 1632 + 48 = 1680.
        const QImage atlas = ChatSnow::atlas();
        QCOMPARE(atlas.size(), QSize(1728, 96));
        for (int cell = 0; cell < 18; ++cell)
            QVERIFY(qAlpha(atlas.pixel(cell * 96 + 48, 48)) > 0); // every picture is drawn about its centre
        // Near the corner of the last cell nothing is drawn, so the background of the atlas is
        // transparent.
        QCOMPARE(qAlpha(atlas.pixel(1632 + 2, 2)), 0);
    }

    void screens()
    {
        WinterSnow winter(m_clock);
        testsupport::saveScreens(
            QStringLiteral("chat-snow"),
            [&] {
                // Built anew on each call of the lambda, so no picture inherits the state of
                // another.
                auto *host = new QWidget;
                host->setAutoFillBackground(true);
                auto *column = new QVBoxLayout(host);
                column->addStretch(1);
                auto *box = new QPlainTextEdit;
                box->setFixedHeight(44);
                box->setPlainText(QStringLiteral("Let it snow"));
                column->addWidget(box);
                auto *snow = new ChatSnow(winter, *m_prefs, m_timers, host);
                // Plain numbers, because the host gets its size only further down and its rect()
                // is not yet the final one.
                snow->setGeometry(0, 0, 600, 200);
                snow->setTextBox(box);
                host->resize(600, 200);
                // Showing activates the layout, so the box has its final place before the first
                // tick measures it.
                host->show();
                // The ticks are called directly, without the timers, so the picture shows snow
                // after a fixed number of steps.
                for (int i = 0; i < 80; ++i)
                    snow->tick();
                return host;
            },
            QSize(600, 200));
    }
};

VEBRIN_TEST(TestChatSnow)
#include "chat_snow_test.moc"
