#pragma once
// The root view: the window's content. From top to bottom: the update banner, the installed
// web-app banner, then the verify-e-mail banner host around the navigator, whose first screen is
// AuthOrEmailFlowGate. In core mode the column sits inside the Sparks strike host. The view
// follows the palette in force and the language without being rebuilt.
#include <QWidget>

#include <functional>

#include "kit/navigation/navigator.h"

class AppContext;
class AppearanceHost;
class SparksStrikeHost;
class VerifyEmailBannerHost;

class MyApp : public QWidget
{
    Q_OBJECT

public:
    // Makes a banner of the frame; the banners' own feature installs these.
    using BannerFactory = std::function<QWidget *(QWidget *parent)>;
    static void setUpdateBannerFactory(BannerFactory factory);
    static void setInstalledWebAppBannerFactory(BannerFactory factory);

    // `appearance`, when given, restyles the windows on each palette change (it outlives the view).
    explicit MyApp(AppContext &app, AppearanceHost *appearance = nullptr, QWidget *parent = nullptr);
    ~MyApp() override;

    Navigator *navigator() const { return m_navigator; }
    QWidget *updateBanner() const { return m_updateBanner; }
    QWidget *installedWebAppBanner() const { return m_webAppBanner; }
    VerifyEmailBannerHost *verifyEmailHost() const { return m_verifyEmailHost; }
    // Null in offgrid mode.
    SparksStrikeHost *sparksStrikeHost() const { return m_sparksHost; }

    // The first screen's route (no transition) and the sign-in gate's, which deep links use.
    static Route firstScreenRoute(AppContext &app);
    static Route authGateRoute(AppContext &app);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void applyLanguage(const QString &code);

    AppContext &m_app;
    Navigator *m_navigator = nullptr;
    QWidget *m_updateBanner = nullptr;
    QWidget *m_webAppBanner = nullptr;
    VerifyEmailBannerHost *m_verifyEmailHost = nullptr;
    SparksStrikeHost *m_sparksHost = nullptr;
};
