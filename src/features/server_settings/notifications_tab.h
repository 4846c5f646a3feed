#pragma once
// The notifications tab of a server's settings: what the server's push notifications carry
// (outside self-hosted mode) and whether members see voice activity on its icon. The switches
// show once the server's settings have been read (one read at a time; a failed one offers a
// retry). A switch saves its one key at once; a refused save turns it back and says so.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>

#include "core/server_settings/server_scope.h"
#include "features/server_settings/tab_page.h"

#include "kit/controls/toasts/dialog_toast_host.h"
class KitText;
class QPushButton;
class SessionContext;
class SettingsToggleRow;

namespace server_settings {


class NotificationsTab : public QWidget
{
    Q_OBJECT
public:
    enum Switch { kPush = 0, kContent, kSenderName, kVoiceActivity };

    NotificationsTab(const TabPageContext &context, QWidget *parent = nullptr);

    bool loaded() const { return m_loaded; }
    bool loading() const { return m_loading; }
    bool value(Switch which) const { return m_values[which]; }
    SettingsToggleRow *row(Switch which) const { return m_rows[which]; }
    QPushButton *retryButton() const { return m_retry; }
    QWidget *pushSection() const { return m_pushSection; }

    // Starts a read of the settings unless one is on its way.
    void load();
    // The user turned `which` to `on`.
    void setSwitch(Switch which, bool on);

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> read();
    QCoro::Task<> save(Switch which, bool on);
    void refresh();

    QPointer<SessionContext> m_session;
    QPointer<ServerScope> m_scope;
    QPointer<DialogToastHost> m_toasts;
    std::function<void()> m_onUpdated;
    bool m_offgrid = false;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_failed = false;
    std::array<bool, 4> m_values{true, true, true, true};
    std::array<bool, 4> m_chosen{false, false, false, false}; // set by the user here
    std::array<SettingsToggleRow *, 4> m_rows{};
    QWidget *m_waiting = nullptr;
    KitText *m_failure = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_switches = nullptr;
    QWidget *m_pushSection = nullptr;
};

} // namespace server_settings
