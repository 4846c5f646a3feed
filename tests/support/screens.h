#pragma once
// Widget tests: render a control in a dark and a light palette and keep the pictures in the build
// folder (screens/) so the look can be reviewed by eye.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QWidget>

#include <functional>
#include <memory>

#include "kit/theme/appearance_host.h"
#include "await.h"
#include "core/base/clock.h"
#include "core/base/preferences.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_palette.h"
#include "core/theme/theme_state.h"

namespace testsupport {

// The folder the pictures go to: $VEBRIN_TEST_OUTPUT (set by CTest to <build>/screens), else the
// working directory's screens/.
inline QString screensDir()
{
    QString dir = qEnvironmentVariable("VEBRIN_TEST_OUTPUT");
    if (dir.isEmpty())
        dir = QDir::current().filePath(QStringLiteral("screens"));
    QDir().mkpath(dir);
    return dir;
}

// Installs the app's style once for the whole test run (kept until the process ends), following a
// theme state of its own.
inline AppearanceHost &screensHost()
{
    static TimerSource *timers = makeQtTimerSource().release();
    static Preferences *prefs = new Preferences(QString());
    static ThemeState *theme = new ThemeState(ThemeStore{[]() -> Preferences & { return *prefs; }, *timers});
    static AppearanceHost *host = [] {
        auto *h = new AppearanceHost(*theme, qApp);
        h->install();
        return h;
    }();
    return *host;
}

// Delivers what is queued, then the layout requests that delivery posts: a scroll area's content,
// for one, is laid out only by the request its own first layout posts.
inline void settleLayouts()
{
    for (int round = 0; round < 3; ++round) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// The black theme, light or dark, applied and rebuilt (the host coalesces a change into one
// rebuild on a later turn of the event loop): what is drawn next is in its colours.
inline void applyTheme(bool light)
{
    AppearanceHost &host = screensHost();
    QSignalSpy applied(&host, &AppearanceHost::themeApplied);
    host.applyPalette(paletteFor(AppThemeType::black, light));
    if (applied.isEmpty())
        applied.wait(5000);
}

struct ThemedShots
{
    QImage dark;
    QImage light;
};

// Builds the control with `make` once per palette (the black theme, dark then light), lays it out
// at `size` (its size hint when empty), saves "<name>-dark.png" and "<name>-light.png" and returns
// both pictures. The control is destroyed afterwards.
inline ThemedShots saveScreens(const QString &name, const std::function<QWidget *()> &make, QSize size = {})
{
    ThemedShots shots;
    for (const bool light : {false, true}) {
        applyTheme(light);
        std::unique_ptr<QWidget> widget(make());
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->resize(size.isEmpty() ? widget->sizeHint().expandedTo(QSize(16, 16)) : size);
        widget->show();
        settleLayouts();
        const QImage image = widget->grab().toImage();
        image.save(
            QDir(screensDir()).filePath(name + (light ? QStringLiteral("-light.png") : QStringLiteral("-dark.png"))));
        (light ? shots.light : shots.dark) = image;
        widget.reset();
        deliverQueued(); // whatever waited on the control hears of its end
    }
    return shots;
}

// Saves a widget that is already on show, as it is, in the dark and the light palette.
inline void saveLive(const QString &name, QWidget *widget)
{
    for (const bool light : {false, true}) {
        applyTheme(light);
        settleLayouts();
        // Popups and menus of the window are windows of their own: drawn over it where they sit.
        QImage shot = widget->grab().toImage();
        QPainter painter(&shot);
        const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != widget && top->isVisible() && top->parentWidget() &&
                top->parentWidget()->window() == widget->window())
                painter.drawPixmap(top->mapToGlobal(QPoint(0, 0)) - origin, top->grab());
        painter.end();
        shot.save(
            QDir(screensDir()).filePath(name + (light ? QStringLiteral("-light.png") : QStringLiteral("-dark.png"))));
    }
}

} // namespace testsupport
