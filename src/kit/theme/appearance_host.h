#pragma once
// Keeps every open window in step with the theme, the brightness and the language: installs the
// application style, fonts and palette, restyles on each palette change, and retranslates on each
// language change, without reopening anything.
//
// Widgets take part in the usual Qt way: standard controls are painted by the style from the
// palette in force; custom-painted widgets read AppColors in paintEvent (every widget is
// repainted after a change, and themeApplied() is emitted for anything cached); texts are set in
// a retranslate function called from changeEvent(QEvent::LanguageChange).
#include <QObject>
#include <QPointer>

#include <memory>

#include "kit/theme/app_theme.h"
#include "kit/theme/vebrin_style.h"
#include "core/base/reactive.h"

class ThemeState;

class AppearanceHost : public QObject
{
    Q_OBJECT

public:
    // Follows `state` (it outlives the host) once installed.
    explicit AppearanceHost(ThemeState &state, QObject *parent = nullptr);
    ~AppearanceHost() override;

    // Installs the style, the fonts and the palette in force, then follows the theme state and the
    // language. Call once the boot has restored the preferences, with a QApplication running.
    void install();

    const AppTheme &theme() const { return *m_theme; }
    VebrinStyle *style() const { return m_style; }

    // Restyles now with `palette` (the palette provider's value).
    void applyPalette(const ThemePalette &palette);
    // Repaints every widget at once instead of on the next pass of the event loop.
    void rebuildNow();

Q_SIGNALS:
    // After a new palette is installed and every widget was asked to repaint.
    void themeApplied();
    // After every window received QEvent::LanguageChange for a new language.
    void languageApplied(const QString &code);

private:
    void applyFonts();
    void applyLanguage(const QString &code);
    void scheduleRebuild();

    ThemeState &m_state;
    bool m_installed = false;
    QPointer<VebrinStyle> m_style;
    std::shared_ptr<const AppTheme> m_theme;
    bool m_rebuildPending = false;
    QString m_language;
};
