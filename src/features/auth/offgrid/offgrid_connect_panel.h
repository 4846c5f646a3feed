#pragma once
// The offgrid card of the sign-in screen: the address step, then the sign-in or registration step
// for the server found, shown in place. The connect screen is built once and kept (hidden with
// its typed address) while a later step shows; sign-in and registration are built anew at each
// entry to their step. A session started here ends in the session entry's own navigation.
#include <QWidget>

#include <optional>

#include "core/models/offgrid_server_info.h"

class AppContext;
class ConnectServerScreen;
class OffgridFlowHost;
class QVBoxLayout;

class OffgridConnectPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Step { address, login, registration };

    explicit OffgridConnectPanel(AppContext &app, QWidget *parent = nullptr);

    Step step() const { return m_step; }
    OffgridFlowHost *host() const { return m_host; }
    ConnectServerScreen *connectScreen() const { return m_connect; }
    // The sign-in or registration screen of the current step, or nullptr.
    QWidget *stepScreen() const { return m_stepScreen; }
    const QString &inviteCode() const { return m_inviteCode; }

    // Moves to `step`; info and code replace the kept ones only when info is given.
    void goTo(Step step, std::optional<OffgridServerInfo> info = std::nullopt, QString inviteCode = {});

private:
    AppContext &m_app;
    OffgridFlowHost *m_host;
    QVBoxLayout *m_column;
    ConnectServerScreen *m_connect;
    QWidget *m_stepScreen = nullptr;
    Step m_step = Step::address;
    std::optional<OffgridServerInfo> m_info;
    QString m_inviteCode;
};
