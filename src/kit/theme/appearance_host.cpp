#include "kit/theme/appearance_host.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include "kit/theme/vebrin_style.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_state.h"

namespace {

// Surfaces that sit on the panel colour instead of the window background.
QPalette onPanel(const QPalette &base, const QColor &panel)
{
    QPalette p = base;
    p.setColor(QPalette::Window, panel);
    return p;
}

} // namespace

AppearanceHost::AppearanceHost(ThemeState &state, QObject *parent) : QObject(parent), m_state(state) {}

AppearanceHost::~AppearanceHost()
{
    if (m_installed)
        setRebuildHandler({});
}

void AppearanceHost::install()
{
    m_installed = true;
    m_style = new VebrinStyle;
    QApplication::setStyle(m_style); // the application owns the style
    applyFonts();

    applyPalette(m_state.palette().value());
    m_state.palette().listen(this, [this](const ThemePalette &palette) { applyPalette(palette); });
    setRebuildHandler([this] { scheduleRebuild(); });

    m_language = i18n::currentLanguage();
    applyLanguage(m_language);
    i18n::languageChanges().listen(this, [this](const QString &code) { applyLanguage(code); });
}

void AppearanceHost::applyFonts()
{
    const AppTheme built = buildAppTheme(AppColors::palette());
    QApplication::setFont(built.font(TextStyle::bodyMedium));
    QApplication::setFont(built.buttonLabel.font(), "QPushButton");
    QApplication::setFont(built.popupMenu.label.font(), "QMenu");
    QApplication::setFont(built.tabBar.unselectedFont.font(), "QTabBar");
    QApplication::setFont(built.listRow.title.font(), "QListView");
    QToolTip::setFont(built.tooltip.text.font());
}

void AppearanceHost::applyPalette(const ThemePalette &palette)
{
    AppColors::setPalette(palette);
    if (m_theme && m_theme->palette == palette)
        return;
    m_theme = std::make_shared<const AppTheme>(buildAppTheme(palette));
    if (m_style)
        m_style->setTheme(m_theme);

    const QPalette &base = m_theme->qpalette;
    const QColor panel = m_theme->palette.panelBackground;
    // The global palette first: setting it drops every class palette set before.
    QApplication::setPalette(base);
    QApplication::setPalette(onPanel(base, m_theme->dialog.fill), "QDialog");
    QApplication::setPalette(onPanel(base, m_theme->popupMenu.fill), "QMenu");
    QApplication::setPalette(onPanel(base, m_theme->appBar.fill), "QMenuBar");
    QApplication::setPalette(onPanel(base, m_theme->appBar.fill), "QToolBar");
    QApplication::setPalette(onPanel(base, panel), "QStatusBar");
    QPalette tip = base;
    tip.setColor(QPalette::ToolTipBase, m_theme->tooltip.fill);
    tip.setColor(QPalette::ToolTipText, m_theme->tooltip.textColor);
    tip.setColor(QPalette::WindowText, m_theme->tooltip.textColor);
    QToolTip::setPalette(tip);
    scheduleRebuild();
}

void AppearanceHost::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // Coalesces the marks of one change: the palette, the theme state and the brightness may each
    // ask for a rebuild in the same turn of the event loop.
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuildNow();
    });
}

void AppearanceHost::rebuildNow()
{
    m_rebuildPending = false;
    // Palette changes reach the widgets as posted events; let them land before repainting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PaletteChange);
    // Marking each window dirty as a whole repaints every child once; marking every widget would
    // queue hundreds of separate regions for the same pixels.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->update();
    Q_EMIT themeApplied();
}

void AppearanceHost::applyLanguage(const QString &code)
{
    QLocale::setDefault(QLocale(i18n::getDateLocale()));
    QGuiApplication::setLayoutDirection(code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    m_language = code;
    // Each window passes the event down to all of its children, which retranslate in changeEvent.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &change);
    }
    Q_EMIT languageApplied(code);
}
