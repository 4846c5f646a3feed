// Figures for the theme: a cached colour-role lookup, and a full restyle (new palette, new style
// record, application palette, repaint) of a window of a few hundred standard widgets, which
// should fit in one 16.7 ms frame.
//   QT_QPA_PLATFORM=offscreen ./bench_theme
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_state.h"
#include "kit/theme/appearance_host.h"
#include "kit/theme/style_roles.h"

namespace {
constexpr int kColumns = 6;
constexpr int kRowsOfEachKind = 10; // 6 kinds x 6 columns x 10 rows = 360 widgets
// Both the number of passes and the divisor of every mean below, so a timed loop has to run
// exactly this often.
constexpr int kTimedRestyles = 60;
} // namespace

// One window is built in initTestCase and shared by the slots after it, which Qt Test runs in the
// order they are declared. That order matters: fusionRepaintFloor destroys m_host, which
// fullRestyle and restyleFigures dereference, so it has to stay after them.
class BenchTheme : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // The preferences are handed over as a function, so each call gets the ones the app holds at
    // that moment; this member is constructed before initTestCase installs the temporary ones.
    ThemeState m_theme{ThemeStore{[]() -> Preferences & { return testsupport::app().preferences(); },
                                  testsupport::app().timers()}};
    // Built on m_theme, so it is declared after it and is destroyed first.
    std::unique_ptr<AppearanceHost> m_host;
    std::unique_ptr<QWidget> m_window;
    int m_widgetCount = 0;
    // Lookup results are folded in here so that the benchmark loops have a result that is used.
    quint32 m_sink = 0;

    // Two entries for each theme type, the second its light one, so stepping through the list
    // changes the palette every time.
    QList<ThemePalette> palettes() const
    {
        QList<ThemePalette> out;
        for (AppThemeType type : kAllThemeTypes)
            out << paletteFor(type) << paletteFor(type, true);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Keeps the preferences file in a folder that is deleted with this object; installed
        // before the host is made.
        testsupport::app().setPreferences(
            std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs.json"))));
        m_host = std::make_unique<AppearanceHost>(m_theme);
        m_host->install();

        m_window = std::make_unique<QWidget>();
        auto *grid = new QGridLayout(m_window.get());
        int row = 0;
        // Each r fills a band of six grid rows, one per kind: r = 2 starts at row 12 and puts its
        // sliders in row 16.
        for (int r = 0; r < kRowsOfEachKind; ++r, row += 6)
            for (int c = 0; c < kColumns; ++c) {
                auto *button = new QPushButton(QStringLiteral("Button"));
                // Columns 1 and 4, so 20 of the 60 buttons are outlined.
                if (c % 3 == 1)
                    setButtonVariant(button, ButtonVariant::outlined);
                grid->addWidget(button, row, c);
                grid->addWidget(new QLabel(QStringLiteral("Label text")), row + 1, c);
                grid->addWidget(new QLineEdit(QStringLiteral("Input")), row + 2, c);
                auto *box = new QCheckBox(QStringLiteral("Option"));
                // Columns 1, 3 and 5, so half of the check boxes are drawn as switches.
                if (c % 2)
                    setSwitchLook(box);
                grid->addWidget(box, row + 3, c);
                auto *slider = new QSlider(Qt::Horizontal);
                slider->setValue(40);
                grid->addWidget(slider, row + 4, c);
                auto *bar = new QProgressBar;
                bar->setValue(60);
                grid->addWidget(bar, row + 5, c);
                m_widgetCount += 6;
            }
        m_window->resize(1280, 1600);
        m_window->show();
        // repaint() does nothing on a hidden window, so the painting figures depend on this one
        // being shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        qInfo("window holds %d widgets", m_widgetCount);
    }

    void cleanupTestCase()
    {
        // The widgets go before the host that styles them; the host may already be gone, and
        // resetting an empty pointer is harmless.
        m_window.reset();
        m_host.reset();
    }

    void cachedRoleLookup_data()
    {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark") << false;
        QTest::newRow("light") << true;
    }
    void cachedRoleLookup()
    {
        QFETCH(bool, light);
        AppColors::setPalette(paletteFor(AppThemeType::pink, light));
        AppColors::textSecondary(); // the first read solves and caches
        QBENCHMARK
        {
            m_sink ^= AppColors::textSecondary().rgba();
        }
    }

    void cachedRoleTextLookup()
    {
        AppColors::setPalette(paletteFor(AppThemeType::blue, true));
        const QColor role(0xF4, 0x3F, 0x5E);
        // An untimed first call, so that its one-off work stays out of the figure.
        AppColors::roleText(role);
        QBENCHMARK
        {
            m_sink ^= AppColors::roleText(role).rgba();
        }
    }

    void fullRestyle()
    {
        // Built ahead of the loop, so making the palettes is not timed.
        const QList<ThemePalette> all = palettes();
        int next = 0;
        QBENCHMARK
        {
            m_host->applyPalette(all[next++ % all.size()]);
            m_host->rebuildNow();
            m_window->repaint();
        }
    }

    // Plain figures per run, read against the 16.7 ms frame: the restyle itself (palette, style
    // record, application palette delivered to every widget), the same followed by a synchronous
    // repaint of the whole window, and a repaint with nothing changed (the painting floor).
    void restyleFigures()
    {
        const QList<ThemePalette> all = palettes();
        struct Figure
        {
            qint64 total = 0, worst = 0;
            void add(qint64 ns) { total += ns, worst = std::max(worst, ns); }
            // Divides by the constant, not by a count of calls, so add() must run once per pass: a
            // total of 600 ms over 60 passes gives 10 ms.
            double meanMs() const { return total / 1e6 / kTimedRestyles; }
            double worstMs() const { return worst / 1e6; }
        } restyle, full, paint;
        QElapsedTimer timer;
        for (int i = 0; i < kTimedRestyles; ++i) {
            timer.start();
            m_host->applyPalette(all[i % all.size()]);
            m_host->rebuildNow();
            // The timer runs on after this reading, so the full figure includes the restyle: 4 ms
            // here and 9 ms after the repaint mean 5 ms of painting.
            const qint64 restyled = timer.nsecsElapsed();
            m_window->repaint();
            restyle.add(restyled);
            full.add(timer.nsecsElapsed());
            timer.start();
            m_window->repaint();
            paint.add(timer.nsecsElapsed());
        }
        qInfo("%d widgets, %d runs (frame: 16.7 ms)", m_widgetCount, kTimedRestyles);
        qInfo("  restyle without painting: mean %.2f ms, worst %.2f ms", restyle.meanMs(), restyle.worstMs());
        qInfo("  restyle and repaint:      mean %.2f ms, worst %.2f ms", full.meanMs(), full.worstMs());
        // The target is held against the worst run, since a good mean can hide single restyles
        // that miss the frame.
        benchsupport::figure("restyle_and_repaint_worst_ms", full.worstMs(), "ms", "<16.7");
        benchsupport::figure("restyle_without_painting_mean_ms", restyle.meanMs(), "ms");
        qInfo("  repaint alone:            mean %.2f ms, worst %.2f ms", paint.meanMs(), paint.worstMs());
    }

    // For comparison: the same window repainted by the toolkit's plain Fusion style.
    void fusionRepaintFloor()
    {
        m_host.reset();
        QApplication::setStyle(QStringLiteral("Fusion"));
        // Delivers events the style change left queued before the first timed repaint.
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        qint64 total = 0;
        for (int i = 0; i < kTimedRestyles; ++i) {
            timer.start();
            m_window->repaint();
            total += timer.nsecsElapsed();
        }
        qInfo("  plain Fusion repaint:     mean %.2f ms", total / 1e6 / kTimedRestyles);
        benchsupport::figure("fusion_repaint_mean_ms", total / 1e6 / kTimedRestyles, "ms");
    }
};

// The generated main creates the QApplication before the test object, whose members already use
// the app when they are initialised.
QTEST_MAIN(BenchTheme)

#include "theme_bench.moc"
