#pragma once
// The bots tab of a server's settings: the bots installed on that server, adding one (the
// user's own or a public one) with the permissions granted to it, changing those permissions,
// removing a bot, and above the list the import bridge's card for managers.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/json.h"
#include "features/server_settings/tab_page.h"

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SessionContext;
class SettingsSectionTitle;
class SettingsTabHeader;

namespace server_settings {

class BotsPage : public QWidget
{
    Q_OBJECT
public:
    BotsPage(const TabPageContext &ctx, QWidget *parent = nullptr);

    QPushButton *addButton() const { return m_add; }
    const QList<Json> &installed() const { return m_installed; }
    bool isLoading() const { return m_loading; }
    QWidget *bridgeCard() const { return m_bridgeCard; }

    // The steps behind the buttons.
    void requestAdd();
    void requestEdit(const Json &bot);
    void requestRemove(const Json &bot);

Q_SIGNALS:
    void messageShown(const QString &key);
    // A load or an action ended (whatever its outcome).
    void settled();
    // The bridge's state was read (the card then shows or stays hidden).
    void bridgeRead();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> addTask();
    QCoro::Task<> editTask(Json bot);
    QCoro::Task<> removeTask(Json bot);
    QCoro::Task<> loadBridge();
    QCoro::Task<> importTask();
    QCoro::Task<> disconnectTask();
    void rebuild();
    bool canManage() const;
    void showMessage(const QString &key);

    SessionContext &m_session;
    ServerScope &m_scope;
    QList<Json> m_installed;
    bool m_loading = true;
    bool m_canAdd = true;
    // The bridge: none while unread or unavailable (card hidden), "" when not linked, else the
    // linked server's name.
    std::optional<QString> m_bridge;
    QPushButton *m_add = nullptr;
    SettingsTabHeader *m_header = nullptr;
    SettingsTabHeader *m_bridgeHeader = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_bridgeCard = nullptr;
    SettingsSectionTitle *m_bridgeTitle = nullptr;
    QPushButton *m_disconnect = nullptr;
};

} // namespace server_settings
