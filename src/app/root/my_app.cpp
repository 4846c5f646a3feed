/*
 * Assembles the window's content: a navigator holding the first screen, with the banners stacked
 * above it and, outside offgrid mode, a further host around the whole column. The constructor goes
 * in a fixed order, with the palette first, then the navigator and its registration as root, then
 * the banners and layouts, and last the language. After that, deep links reach the stack through
 * the root navigator, and language changes set the locale and the title again.
 */
#include "app/root/my_app.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "app/root/auth_or_email_flow_gate.h"
#include "app/root/least_screens.h"
#include "app/root/shell_hosts.h"
#include "kit/theme/appearance_host.h"
#include "core/auth/email_verification.h"
#include "core/base/state.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_state.h"
#include "core/utils/links/deep_link_handler.h"
#include "app/root/auth_gate.h"
#include "features/auth/verify_email_banner.h"

namespace {

// The constructor reads the factory once, so it has to be installed before a MyApp is built; a
// later one does not change an existing window.
MyApp::BannerFactory &updateBannerFactory()
{
    static MyApp::BannerFactory factory;
    return factory;
}

MyApp::BannerFactory &webAppBannerFactory()
{
    static MyApp::BannerFactory factory;
    return factory;
}

// An empty slot until the banner's feature installs its factory.
QWidget *makeBanner(const MyApp::BannerFactory &factory, QWidget *parent)
{
    // A factory may also return null to show nothing. The slot then gets a widget of height 0, so
    // the layout has a widget to add in either case.
    if (factory)
        if (QWidget *banner = factory(parent))
            return banner;
    auto *empty = new QWidget(parent);
    empty->setFixedHeight(0);
    return empty;
}

} // namespace

void MyApp::setUpdateBannerFactory(BannerFactory factory)
{
    updateBannerFactory() = std::move(factory);
}

void MyApp::setInstalledWebAppBannerFactory(BannerFactory factory)
{
    webAppBannerFactory() = std::move(factory);
}

// The application context lives as long as the program (or the test), longer than any route.
Route MyApp::firstScreenRoute(AppContext &app)
{
    return {QStringLiteral("first_screen"), [&app] { return new AuthOrEmailFlowGate(app); }, RouteTransition::none};
}

Route MyApp::authGateRoute(AppContext &app)
{
    return {QStringLiteral("auth"), [&app] { return new AuthGate(app); }, RouteTransition::none};
}

MyApp::MyApp(AppContext &app, AppearanceHost *appearance, QWidget *parent) : QWidget(parent), m_app(app)
{
    // The palette in force follows the palette provider before anything below reads a colour.
    const QPointer<AppearanceHost> host(appearance);
    state::watch<ThemePalette>(m_app.ui().theme().palette(), this, [this, host](const ThemePalette &palette) {
        // Without an appearance host, or after it has been destroyed, the palette goes straight to
        // AppColors.
        if (host)
            host->applyPalette(palette);
        else
            AppColors::setPalette(palette);
        update();
    });

    m_navigator = new Navigator;
    // Pushed before setRoot, so whoever asks for the root finds a screen on its stack.
    m_navigator->push(firstScreenRoute(m_app));
    Navigator::setRoot(m_navigator);
    // The callback does not capture this window. It looks the root up on each call and returns
    // false when there is none, which is the case after the destructor has cleared it.
    m_app.deepLinks().setRootNavigator([app = QPointer<AppContext>(&m_app)] {
        Navigator *root = Navigator::root();
        if (!root || !app)
            return false;
        root->replaceAll(authGateRoute(*app));
        return true;
    });

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_updateBanner = makeBanner(updateBannerFactory(), column);
    m_webAppBanner = makeBanner(webAppBannerFactory(), column);
    m_verifyEmailHost = new VerifyEmailBannerHost(m_app, m_navigator, column);
    layout->addWidget(m_updateBanner);
    layout->addWidget(m_webAppBanner);
    // The stretch of 1 gives this host the height the banners leave over.
    layout->addWidget(m_verifyEmailHost, 1);

    QWidget *top = column;
    // Decided once, at construction; a later mode switch does not add or remove the host.
    if (!m_app.offgridMode())
        top = m_sparksHost = new SparksStrikeHost(m_app, column);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(top);

    state::watch<QString>(i18n::languageChanges(), this, [this](const QString &code) { applyLanguage(code); });
    retranslate();
}

MyApp::~MyApp()
{
    // Clears the root only if it is still this window's navigator, so a newer window that has
    // registered its own keeps it.
    if (Navigator::root() == m_navigator)
        Navigator::setRoot(nullptr);
}

void MyApp::applyLanguage(const QString &code)
{
    // Child widgets without a locale of their own take this one over.
    setLocale(QLocale(code));
    retranslate();
}

void MyApp::retranslate()
{
    setWindowTitle(i18n::tr(QStringLiteral("app_title")));
}

void MyApp::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed, a second path to a new title
    // besides applyLanguage.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
