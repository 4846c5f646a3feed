/*
 * Swaps the steps of the offgrid sign-in card in place. The flow host's callbacks all lead to
 * goTo(), where the step, the visible screen and the host's back state change together and so stay
 * in agreement.
 */
#include "features/auth/offgrid/offgrid_connect_panel.h"

#include <QApplication>
#include <QVBoxLayout>

#include "features/auth/offgrid/connect_server_screen.h"
#include "features/auth/offgrid/offgrid_flow_host.h"
#include "features/auth/offgrid/server_auth_screens.h"

OffgridConnectPanel::OffgridConnectPanel(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_host(new OffgridFlowHost(this)), m_column(new QVBoxLayout(m_host)),
      m_connect(nullptr)
{
    setObjectName(QStringLiteral("offgrid_connect_panel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_host);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_host->onBack = [this] { goTo(Step::address); };
    m_host->onLogin = [this](const OffgridServerInfo &info, const QString &code) { goTo(Step::login, info, code); };
    m_host->onRegister = [this](const OffgridServerInfo &info, const QString &code) {
        goTo(Step::registration, info, code);
    };
    // Built inside the host, so it finds the host from the start.
    m_connect = new ConnectServerScreen(m_app, {}, m_host);
    m_column->addWidget(m_connect);
}

void OffgridConnectPanel::goTo(Step step, std::optional<OffgridServerInfo> info, QString inviteCode)
{
    // Qt passes the focus of a hidden widget on to another one; dropping it first keeps it from
    // landing in an arbitrary field.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    m_step = step;
    // goTo(Step::login) without info reuses the last server and code, while info with an empty
    // code wipes the old code.
    if (info) {
        m_info = std::move(info);
        m_inviteCode = std::move(inviteCode);
    }
    if (m_stepScreen) {
        m_column->removeWidget(m_stepScreen);
        m_stepScreen->hide();
        // The call can come from a button inside this very screen, as the header's back runs
        // onBack, so deletion waits for the event loop.
        m_stepScreen->deleteLater();
        m_stepScreen = nullptr;
    }
    // Set before the next screen is built, so that its header finds the right back state at its
    // first look.
    m_host->setCanGoBack(step != Step::address);
    m_connect->setVisible(step == Step::address);
    if (step != Step::address && m_info) {
        if (step == Step::login)
            m_stepScreen = new ServerLoginScreen(m_app, *m_info, m_inviteCode, {}, m_host);
        else
            m_stepScreen = new ServerRegisterScreen(m_app, *m_info, m_inviteCode, {}, m_host);
        m_column->addWidget(m_stepScreen);
        m_stepScreen->show();
    }
}
