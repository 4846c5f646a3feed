/*
 * Changes theme, brightness and language while a window is open and checks that it takes on the
 * new look and texts in place. Each case installs an AppearanceHost on a ThemeState, shows a
 * window, changes a setting and compares grabbed pixels with the expected palette. The preferences
 * feed the theme state, which also follows a PlatformBrightness that the cases drive by hand.
 * Colours, translations and layout direction are process-wide, so they are put back after a case
 * to keep it from affecting the next.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "kit/theme/appearance_host.h"
#include "await.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_state.h"
#include "test_context.h"
#include "test_registry.h"
#include "theme_store.h"

using testsupport::await;

namespace {

// A custom-painted widget: fills itself with a colour role read at paint time.
class Swatch : public QWidget
{
public:
    using QWidget::QWidget;
    // Gives the layout a real area to assign, so that the sampled point (5, 5) lies inside the
    // swatch.
    QSize sizeHint() const override { return {40, 20}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // grab() paints the widget anew, so this pixel shows whether AppColors itself has
        // switched, independently of the widget palette.
        p.fillRect(rect(), AppColors::secondary());
    }
};

// A screen as the app writes them: texts come from the tables and are set again on every
// language change.
class SampleWindow : public QWidget
{
public:
    SampleWindow()
    {
        auto *layout = new QVBoxLayout(this);
        title = new QLabel(this);
        button = new QPushButton(this);
        swatch = new Swatch(this);
        layout->addWidget(title);
        layout->addWidget(button);
        layout->addWidget(swatch);
        // Creating a widget sends no LanguageChange, so the first texts are set here. This already
        // counts as one retranslation.
        retranslate();
    }

    QLabel *title;
    QPushButton *button;
    Swatch *swatch;
    // Includes the call from the constructor, so compare it with an earlier reading and not with
    // zero.
    int retranslations = 0;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        // The base class still needs the event for its own handling.
        QWidget::changeEvent(event);
    }

private:
    void retranslate()
    {
        ++retranslations;
        title->setText(i18n::tr(QStringLiteral("appearance_mode")));
        button->setText(i18n::tr(QStringLiteral("appearance_mode_dark")));
    }
};

// Renders the window and reads one pixel of a child. The image is in device pixels, hence the
// factor: at a ratio of 2 the window point (2, 2) is read at (4, 4).
QRgb pixelAt(QWidget *window, QWidget *child, QPoint inChild)
{
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPoint at = child->mapTo(window, inChild) * window->devicePixelRatioF();
    return image.pixel(at);
}

// Compares channel by channel and ignores alpha. With the default tolerance, 100 against 103
// passes and 100 against 104 does not.
bool near(QRgb a, QColor b, int tolerance = 3)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
           qAbs(qBlue(a) - b.blue()) <= tolerance;
}

QString rgb(QRgb c)
{
    return QColor::fromRgba(c).name();
}

} // namespace

class TestAppearanceHost : public QObject
{
    Q_OBJECT

private:
    // Shared by all cases of the class, which is why init() deletes the preferences file inside
    // it.
    QTemporaryDir m_dir;
    std::unique_ptr<PlatformBrightness> m_platform;
    std::unique_ptr<ThemeState> m_theme;

private Q_SLOTS:
    void init()
    {
        // Has to happen before Preferences opens the file, or a theme saved by the previous case
        // would be the starting point of this one.
        QFile::remove(m_dir.filePath(QStringLiteral("prefs.json")));
        testsupport::app().setPreferences(
            std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs.json"))));
        m_platform = std::make_unique<PlatformBrightness>();
        m_theme = std::make_unique<ThemeState>(testsupport::themeStore(testsupport::app()));
        // Ties the state to m_platform, so cleanup() releases the state first.
        m_theme->followPlatform(*m_platform);
        AppColors::resetForTesting();
        i18n::resetForTesting();
    }
    void cleanup()
    {
        m_theme.reset();
        m_platform.reset();
        AppColors::resetForTesting();
        i18n::resetForTesting();
        // A failed check leaves the test function at once. If that happens while Arabic is active,
        // the switch back to English is skipped and later cases would run right to left.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void switchesThemeAndLanguageOnAnOpenWindow()
    {
        await(loadThemePreference(*m_theme));
        AppearanceHost host(*m_theme);
        host.install();
        QSignalSpy applied(&host, &AppearanceHost::themeApplied);

        SampleWindow window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // With no saved preferences the theme is black in its dark palette.
        const ThemePalette black = paletteFor(AppThemeType::black);
        QVERIFY2(near(pixelAt(&window, &window, QPoint(2, 2)), black.background),
                 qPrintable(rgb(pixelAt(&window, &window, QPoint(2, 2)))));
        // Near the top edge, above the vertically centred label, so that the sample hits the
        // button's fill and not a letter.
        const QPoint face(window.button->width() / 2, 6);
        QVERIFY2(near(pixelAt(&window, window.button, face), black.primary),
                 qPrintable(rgb(pixelAt(&window, window.button, face))));
        QVERIFY(near(pixelAt(&window, window.swatch, QPoint(5, 5)), black.secondary));
        QCOMPARE(window.button->text(), QStringLiteral("Dark"));

        // Theme: same window, new colours.
        applied.clear();
        await(m_theme->theme().setTheme(AppThemeType::green));
        // The host may apply the change from the event loop, so the test waits. At least one
        // signal is enough; the number of passes is not fixed.
        QTRY_VERIFY(applied.count() >= 1);
        const ThemePalette green = paletteFor(AppThemeType::green);
        QTRY_VERIFY2(near(pixelAt(&window, &window, QPoint(2, 2)), green.background),
                     qPrintable(rgb(pixelAt(&window, &window, QPoint(2, 2)))));
        QVERIFY2(near(pixelAt(&window, window.button, face), green.primary),
                 qPrintable(rgb(pixelAt(&window, window.button, face))));
        QVERIFY(near(pixelAt(&window, window.swatch, QPoint(5, 5)), green.secondary));

        // Brightness: the light palette of the same theme.
        applied.clear();
        await(m_theme->brightness().setMode(AppBrightnessMode::light));
        QTRY_VERIFY(applied.count() >= 1);
        const ThemePalette greenLight = paletteFor(AppThemeType::green, true);
        QTRY_VERIFY(near(pixelAt(&window, &window, QPoint(2, 2)), greenLight.background));
        QVERIFY(near(pixelAt(&window, window.button, face), greenLight.primary));
        // Read from the palette because the pixels of antialiased text blend with the background.
        QCOMPARE(window.title->palette().color(QPalette::WindowText), QColor(0x1E, 0x1F, 0x22));

        // Language: texts change in place, the window is never reopened.
        const int before = window.retranslations;
        await(i18n::setLanguage(QStringLiteral("de")));
        QCOMPARE(window.title->text(), QStringLiteral("Hell oder dunkel"));
        QCOMPARE(window.button->text(), QStringLiteral("Dunkel"));
        // Exactly one more: one language change must reach the window as one event, not several.
        QCOMPARE(window.retranslations, before + 1);
        // A default-constructed QLocale is the application default, so number and date formats
        // follow the language too.
        QCOMPARE(QLocale().name(), QStringLiteral("de_DE"));

        await(i18n::setLanguage(QStringLiteral("ar")));
        QCOMPARE(window.button->text(), QStringLiteral("داكن"));
        // The window sets no direction of its own and inherits the application's.
        QCOMPARE(window.layoutDirection(), Qt::RightToLeft);
        await(i18n::setLanguage(QStringLiteral("en")));
        QCOMPARE(window.layoutDirection(), Qt::LeftToRight);
        QCOMPARE(window.button->text(), QStringLiteral("Dark"));
        QVERIFY(window.isVisible());
    }

    void desktopBrightnessFollowedInSystemMode()
    {
        await(loadThemePreference(*m_theme));
        AppearanceHost host(*m_theme);
        host.install();
        // A bare widget that knows nothing of themes, so its background can only come from what
        // the host applies to the application.
        QWidget window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // In system mode the platform's reports below decide between the light and the dark
        // palette.
        await(m_theme->brightness().setMode(AppBrightnessMode::system));
        m_platform->report(Brightness::light);
        QTRY_VERIFY(near(pixelAt(&window, &window, QPoint(5, 5)), paletteFor(AppThemeType::black, true).background));
        // The colours read by custom painting have to switch along with the widget palette.
        QVERIFY(AppColors::isLight());
        // A second report in the other direction shows that the link stays alive after the first.
        m_platform->report(Brightness::dark);
        QTRY_VERIFY(near(pixelAt(&window, &window, QPoint(5, 5)), paletteFor(AppThemeType::black).background));
    }
};

VEBRIN_TEST(TestAppearanceHost)

#include "appearance_host_test.moc"
